#ifndef KILNWORTH_RUNSESSION_H
#define KILNWORTH_RUNSESSION_H

#include "client/job/joboutcome.h"
#include "client/job/jobrequest.h"
#include "client/job/runcontrol.h"
#include "client/job/runidentity.h"
#include "client/job/runmonitor.h"

#include <QObject>

#include <functional>

class BackgroundStep;
class QNetworkAccessManager;
class QTimer;
class UupFileList;

// The conversion run of one job: launched on a worker (on Windows the
// worker waits for the elevation prompt's answer), looked at every second
// by its monitor, and ended on a worker when a cancel or the no-progress
// limit asks for it. It says what happened; the job decides what that
// means for it.
class RunSession : public QObject
{
    Q_OBJECT

public:
    using Clock = RunMonitor::Clock;

    // wall: ms since the epoch; awake: the clock every limit is measured on.
    // control and manager (the set's file list goes through it) are not
    // owned.
    RunSession(Clock wall, Clock awake, RunControl *control, QNetworkAccessManager *manager,
               QObject *parent = nullptr);
    // The file list's request in flight is let go before the manager.
    ~RunSession() override;

    // Each look at the run, and what it learnt (the set's files, the
    // download, the run's exit code).
    RunMonitor *monitor() const { return runMonitor; }
    void setRunControl(RunControl *control);
    void setWorkDirectory(const QString &directory);

    quint32 pid() const { return runPid; }
    Platform::ProcessIdentity identity() const { return runIdentity; }
    // Takes a recorded run's facts without following it.
    void setRun(quint32 pid, const Platform::ProcessIdentity &identity);
    bool isLaunching() const { return launching != nullptr; }

    // Asks the service at apiBaseUrl for the files of request's set and
    // their sizes, which progress and the room check follow; filesSettled
    // follows. The run never waits for them.
    void fetchFiles(const QString &apiBaseUrl, const JobRequest &request);

    // Launches the work directory's prepared run with environment added;
    // launched follows once the launch (and its prompt) has come back.
    void launch(const Platform::RunEnvironment &environment);
    // Follows the run from now on, a look every second.
    void follow(const RunMonitor::Run &run);
    // One look, unless a cancel or the limit is ending the run.
    void look();
    // Ends the run: ended (cancelled) once it is gone (or no longer this job's),
    // cancelRefused when it cannot be ended, and it is then still followed.
    void cancel();
    // No more looks; the run's facts stay (for the record of a hand-off).
    void stopLooking();
    // No more looks, and the run forgotten: an answer still on its way from
    // a worker or the service is dropped.
    void stop();

    // Empty when the job fits on the disks (or the set's size is unknown),
    // else why it does not.
    QString roomProblem(const QString &outputDir, int baseImages, int extraImages);
    // The bytes of the set not yet in "UUPs": what this job still has to
    // fetch. 0 while the set's files are unknown.
    qint64 stillToDownload() const;

    // What the user is told when the launch did not start the run.
    static QString launchFailureText(const Platform::LaunchResult &launched);
    // Empty when an attempt to end the run left its tree gone, else what
    // the user is told: the run goes on. The console program's cancel says
    // the same.
    static QString killRunText(Platform::KillResult result);

Q_SIGNALS:
    void launched(Platform::LaunchResult result);
    // The set's files are known (the monitor has them), or will not be.
    void filesSettled(bool known);
    // The run made its ISO at isoPath.
    void completed(QString isoPath);
    // The run ended otherwise: it failed, was cancelled (here or from
    // elsewhere) or timed out, message says how.
    void ended(JobOutcome::Kind kind, QString message);
    // A cancel could not end the run: it goes on, and is still followed.
    void cancelRefused(QString message);
    void logText(QString text);
    void stageChanged(QString stage);
    void detailChanged(QString detail);
    void progressChanged(RunMonitor::Step step, qlonglong done, qlonglong total);

private:
    void note(const QString &line);
    // Ends the run's tree on a worker, then calls then with the result
    // unless the run has been stopped meanwhile.
    void endRun(const std::function<void(Platform::KillResult)> &then);
    void onTimeLimitReached(qint64 idleHours);

    RunControl *control = nullptr;
    QString workDir;
    RunMonitor *runMonitor = nullptr;
    UupFileList *fileList = nullptr;
    QTimer *lookTimer = nullptr;
    BackgroundStep *launching = nullptr; // while the run is being launched
    BackgroundStep *killing = nullptr;   // while a cancel or the limit ends the run
    quint32 runPid = 0;
    Platform::ProcessIdentity runIdentity;
    int runNumber = 0; // counts stop(): a worker's answer for an earlier run is dropped
};

#endif
