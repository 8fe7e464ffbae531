#ifndef KILNWORTH_RUNMONITOR_H
#define KILNWORTH_RUNMONITOR_H

#include "client/job/downloadprogress.h"
#include "client/job/runcontrol.h"
#include "client/job/runidentity.h"
#include "client/job/runlogreader.h"
#include "client/job/runphase.h"
#include "client/job/stallwatch.h"
#include "client/job/uupfilelist.h"
#include "platform/filelisting.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

// Follows a launched run through its work folder, one look at a time: the
// run log's new text, how far the download or the conversion is, the stall
// notice, the no-progress limit, and whether the run has ended (its exit
// file, its process, or, failing both, an ISO gone quiet). It acts on
// nothing: what a look finds comes out as signals, and the job decides.
// Its clocks and its view of processes are handed in, so that a look can
// be made in a test with a fake clock, a fake run and files in a folder.
class RunMonitor : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>; // ms

    // What the progress figures belong to while a run is followed.
    enum class Step { SizeList, Download, Conversion };
    Q_ENUM(Step)

    // The run a job launched (or a record names) and what it was asked to
    // make, which names the ISO it writes.
    struct Run
    {
        quint32 pid = 0;
        Platform::ProcessIdentity identity;
        qint64 startedAt = 0; // ms since the epoch; 0 when unknown
        QString build;
        QString lang;
        bool multiEdition = false;
    };

    // wall: ms since the epoch; awake: time the machine was awake, which
    // every limit is measured on. control is not owned.
    RunMonitor(Clock wall, Clock awake, RunControl *control, QObject *parent = nullptr);

    void setWorkDirectory(const QString &directory);
    void setRunControl(RunControl *runControl) { control = runControl; }

    // The set's files as the service lists them; the percentage, the time
    // left and the room check follow them.
    void setFiles(const QList<UupFile> &files);
    // No list will come: the download shows its bytes alone.
    void setFileListFailed(bool failed) { listFailed = failed; }
    bool fileListFailed() const { return listFailed; }
    const QList<UupFile> &files() const { return setFilesList; }
    const DownloadProgress &download() const { return progress; }
    // The bytes of the set downloaded so far (of the whole "UUPs" folder
    // while the set's files are unknown), as the last look found them.
    qint64 downloadedBytes() const { return lastDownloadedBytes; }
    // The exit code the run wrote, once a look has read its exit file (empty
    // text: the file is there without a code).
    std::optional<QString> exitCode() const { return readExitCode; }

    // Forgets what was learnt of an earlier run, the set's files included.
    void reset();
    // Follows run from now on: its limits are measured from this moment.
    void follow(const Run &run);
    // One look at the run. Says at most one ending per call, and nothing
    // after it.
    void look();
    // The no-progress limit is measured afresh from now: a run that could
    // not be ended goes on, and is judged again once the limit has passed
    // again.
    void restartTimeLimit();


    // What the job says when the run went hours without progress and was
    // gone before anything could end it.
    static QString goneBeforeLimitText(qint64 idleHours);

Q_SIGNALS:
    // New run log text, and the monitor's own notes (each a whole line).
    void logText(QString text);
    void stageChanged(QString stage);
    void detailChanged(QString detail);
    // total > 0: done of total bytes; total 0: only busy, done being what
    // is known (bytes without a size list, the ISO's size while converting).
    void progressChanged(RunMonitor::Step step, qlonglong done, qlonglong total);

    // The endings a look can find.
    void completed(QString isoPath);
    void failed(QString message);
    // Ended from outside by the console program's cancel, which records it.
    void cancelledElsewhere(QString message);
    void timedOut(QString message);
    // No progress for the limit, and the run still runs: ending it is for
    // the job (on a worker, as a cancel is). Nothing more is looked at
    // until restartTimeLimit() or the job's end.
    void timeLimitReached(qint64 idleHours);

private:
    QString filePath(const QString &name) const;
    // Whether the run's process is still the run.
    RunIdentity::Finding checkRun() const;
    void note(const QString &line);
    // New run log text: into the log, and to the run's phase.
    void showLog(const QString &text);
    // The ISO this run writes in the work folder (empty when there is none
    // yet), and its size; any other ISO is noted once and left alone.
    QString findIso(qint64 *size);
    void showProgress(const QList<Platform::ListedFile> &files, qint64 isoSize);
    void showConverting();
    // What changes whenever the download gets on: the chosen set's bytes
    // and the download tool's records of its unfinished pieces, not the log
    // (a download retried in a loop grows the log, not the set).
    quint64 downloadMark(const QList<Platform::ListedFile> &uupFiles) const;
    // What changes whenever the conversion gets on: its output in the log,
    // the files in the work folder and the ISO.
    quint64 conversionMark(qint64 logSize, qint64 isoSize) const;
    // The pack script retries a failed download for ever: says so when
    // nothing has moved for long, and leaves the decision to the user.
    void watchForStall(quint64 mark);
    // Says an ending once the run has made no progress for the limit; notes
    // a long run that gets on.
    void applyTimeLimit(quint64 mark);

    Clock wallClock;
    Clock awakeClock;
    RunControl *control = nullptr;
    QString workDir;
    Run run;

    qint64 followedSince = 0; // wall clock
    qint64 lastLookWall = 0;
    qint64 lastLookAwake = 0;
    int nextLongRunNoteHours = 0;
    bool waitingForEnd = false; // timeLimitReached said, the job is ending the run
    qint64 lastDownloadedBytes = 0;
    qint64 lastIsoSize = -1;
    qint64 lastLogSize = -1;
    qint64 unchangedSince = 0;
    std::optional<QString> readExitCode;
    StallWatch stallWatch;
    StallWatch progressWatch{ RunIdentity::NoProgressLimitMs };
    QSet<QString> otherIsos; // ISOs in the work folder not made by this run, noted once

    QList<UupFile> setFilesList;
    DownloadProgress progress;
    bool listFailed = false;
    bool convertingShown = false;
    bool setWhole = false; // every file of the set was there at the last look
    RunPhase runPhase; // the run log's own word that the conversion has begun
    RunLogReader log;
};

#endif
