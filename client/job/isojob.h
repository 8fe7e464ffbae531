#ifndef KILNWORTH_ISOJOB_H
#define KILNWORTH_ISOJOB_H

#include "client/job/isohandoff.h"
#include "client/job/joboutcome.h"
#include "client/job/jobrecord.h"
#include "client/job/jobrequest.h"
#include "client/job/keptuups.h"
#include "client/job/runcontrol.h"
#include "client/job/runsession.h"
#include "client/job/workfolder.h"

#include <QObject>

#include <functional>
#include <memory>

class CatalogueCheck;
class IsoDelivery;
class PackStep;
class QNetworkAccessManager;

// One ISO job in one work directory, from the request to the ISO and its
// checksum in the output folder. The job coordinates its steps and keeps
// its state, record and ending; each step is a class of its own: the work
// folder (WorkFolder: may a job start or be taken up here), the pack
// (PackStep: requested, expanded, its run prepared), the run (RunSession:
// launched, followed by RunMonitor, ended) and the ISO's way out
// (IsoDelivery: handed off, then hashed). Its own files: start and the
// job's frame (isojob.cpp), the launch and taking up a recorded run
// (isojob_launch.cpp), a cancel (isojob_cancel.cpp), and what a hand-off
// and a checksum mean for the job (isojob_handoff.cpp).
class IsoJob : public QObject
{
    Q_OBJECT

public:
    // Hashing: the ISO is made and handed off (its record says completed);
    // its SHA-256 and sum file are being computed.
    enum State { Idle, RequestingPack, Preparing, Running, HandingOff, Hashing };
    Q_ENUM(State)
    // What the progress figures belong to, in the order a job goes through
    // them: the pack's download, the wait for the set's size list, the UUP
    // download, the conversion, and the ISO's checksum. A figure of one step
    // is never shown under another.
    enum class Step { None, Pack, SizeList, Download, Conversion, Hashing };
    Q_ENUM(Step)

    using Clock = std::function<qint64()>; // ms since the epoch

    // A job in JobFiles::workDirectory() on the wall clock, its limits on
    // the time the machine was awake, with a network manager of its own.
    explicit IsoJob(QObject *parent = nullptr);
    // manager: the one its requests go through (not owned); nullptr: its own.
    IsoJob(const QString &workDir, Clock clock, QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~IsoJob() override;

    State state() const { return jobState; }
    // The step the last progress belonged to; None while no job runs.
    Step step() const { return jobState == Idle ? Step::None : currentStep; }
    QString workDirectory() const { return workDir; }
    // Takes effect for the next job; ignored while one runs.
    void setWorkDirectory(const QString &directory);
    void setClock(Clock clock);
    // The clock every limit of the run is measured on: time the machine was
    // awake, in ms (Platform::awakeMs). Until set, the job's clock.
    void setAwakeClock(Clock clock) { awakeClock = std::move(clock); }
    // The service the job asks: the JSON API's base (the set's file list, the
    // catalogue check of a recorded request) and the site's (the pack). By
    // default ServiceUrls' addresses; a change takes effect for the next job.
    void setServiceUrls(const QString &apiBase, const QString &siteBase);
    // The proxy for the job's requests, when it has a network manager of its
    // own, and for the run (an http:// or socks5:// URL; only an HTTP proxy
    // is handed to the run); empty: the system's settings for the requests,
    // and none beyond what the run finds itself. The run's takes effect at
    // the next launch.
    void setProxy(const QString &url);
    // The run's processes; not owned, nullptr returns to the platform's.
    void setRunControl(RunControl *control);
    // How long the pack request may go without a byte before it fails.
    void setPackIdleTimeout(int ms);
    quint32 runPid() const { return session->pid(); }
    // How the last job ended (kind None while the first still runs): for a
    // completed one its ISO, where it went and its checksum. Set before
    // finished, failed or cancelled is emitted.
    JobOutcome outcome() const { return ending; }
    Platform::ProcessIdentity runProcessIdentity() const { return session->identity(); }
    // The set's files as the service lists them, from the size query that
    // start() sends beside the pack; progress and the room check follow them.
    void setUupFiles(const QList<UupFile> &files) { monitor->setFiles(files); }

    // Refuses (failed) a request the catalogue's rules do not allow, before
    // anything is downloaded.
    void start(const JobRequest &request);
    // Starts request() again. One read back from the record (after attach()
    // or restoreEndedRequest()) is first held to the catalogue again, as a
    // choice made now would be: a build the service no longer lists, or a
    // language or edition it does not offer for it, is refused (failed).
    void startAgain();
    // Whether the last job ran and then failed, was cancelled or timed out
    // (in this session, or before a restart, as restoreEndedRequest found
    // it), and nothing runs now: retry() would make it again.
    bool canRetry() const;
    // Starts the last job's request again (startAgain), in the same work
    // folder: the UUP files it downloaded there count as done and are not
    // downloaded again. False when there is nothing to retry.
    bool retry();
    // What the current or last job was asked to make; after attach(), what
    // the record says it was asked to make (empty when it does not say).
    JobRequest request() const { return pendingStart; }
    // The editions the job's ISO holds, base and additional, as its record
    // names them (a followed run's too): for the finish box and the sum file.
    QStringList isoEditions() const { return record.isoEditions(); }
    // When the job began (ms since the epoch; 0 while none ran).
    qint64 startedAtMs() const { return startedAt; }
    // How long the running job has run on the job's clock; 0 while idle.
    qint64 runningMs() const;
    // "已下载 2.3 GiB，取消后可稍后重试" once the job has run for
    // CancelQuestionAfterMs and a cancel would lose that much; empty when a
    // cancel needs no question.
    QString cancelQuestion() const;
    static constexpr qint64 CancelQuestionAfterMs = 60000;
    // The bytes of the set downloaded so far (of the whole "UUPs" folder
    // while the set's files are unknown), as the last look found them.
    qint64 downloadedBytes() const { return monitor->downloadedBytes(); }
    // Follows the run that the work directory's record shows as not ended,
    // as if this job had started it. False when there is none to follow.
    bool attach();
    // Takes the request of the job the record shows as failed, cancelled or
    // timed out, as request() then gives it, and makes it retryable. False
    // (nothing changed) when the record shows no such job, or no whole
    // request. A front end opening on a work folder calls attach(), then
    // this when there is nothing to follow.
    bool restoreEndedRequest();
    // Ends the job. The run's end, like its launch, is waited for on a
    // worker (on Windows it asks for elevation): the job ends, or says why
    // it could not, once that has come back.
    void cancel();
    // One look at the run (RunMonitor::look) while it is followed and no
    // cancel is ending it. The monitor timer calls it every second.
    void tick();

Q_SIGNALS:
    void stateChanged(IsoJob::State state);
    void stageChanged(QString stage);
    void detailChanged(QString detail);
    void logText(QString text);
    void progressChanged(qlonglong done, qlonglong total);
    // The same progress with its step. total > 0: done of total (bytes);
    // total 0: the amount is unknown and the step only busy, done then
    // being what is known of it (bytes downloaded without a size list, the
    // ISO's size so far while converting, 0 for nothing).
    void stepProgress(IsoJob::Step step, qlonglong done, qlonglong total);
    // The ISO is made, handed off and hashed: outcome is what outcome()
    // then gives, its ISO, where it went and its checksum.
    void finished(JobOutcome outcome);
    void failed(QString message);
    // The job ended by a cancel, here or from elsewhere (its log has said so).
    void cancelled(QString message);

private:
    using Outcome = JobOutcome::Kind;

    void setState(State state);
    // Every progress report goes through here: stepProgress, and
    // progressChanged with the same figures.
    void reportProgress(Step step, qint64 done, qint64 total);
    // What the progress is once the pack is in and the run not yet
    // followed: the size list still awaited, or the set's bytes present.
    void reportWaitingStep();
    // Every ending goes through here: timers stopped, the record written,
    // the work directory released, one signal.
    // recordState: what the record says instead of the outcome's own state.
    void finish(Outcome outcome, const QString &text, std::optional<JobState> recordState = std::nullopt);
    // A start refused before anything ran: the outcome says why.
    void refuse(const QString &text);
    void writeRecord(JobState recordState);
    // The work folder of the job about to start or follow, made anew so
    // that it follows the directory and run control set since the last.
    WorkFolder &takeFolder();
    // Lets go of the work folder's lock, if any.
    void releaseFolder();
    void appendLog(const QString &line);
    QString filePath(const QString &name) const;

    // isojob.cpp
    // The rest of start(), once no earlier ISO is left in the work folder.
    void startNewJob();

    // isojob_launch.cpp
    void launchRun();
    void onRunLaunched(const Platform::LaunchResult &launched);
    void beginMonitoring();
    void complete(const QString &isoPath);

    // isojob_handoff.cpp
    enum class HandOffFor { Completion, Leftover };
    // Hands isoPath to the output folder; the job stays HandingOff until
    // onHandedOff.
    void beginHandOff(const QString &isoPath, HandOffFor purpose);
    // The job's own ISO handed off goes on to its checksum (Hashing).
    void onHandedOff(const IsoHandoff::Result &result, const QString &isoPath);
    void onHashed(const QString &hex, const QString &sumFile, const QString &error);
    // The checksum given up (a cancel): the job completes without it.
    void skipHashing();
    // The ISO is in place (ending says where, and its checksum): the job
    // completes.
    void completeDelivered();

    QString workDir;
    Clock clock;
    QNetworkAccessManager *manager = nullptr;
    bool ownsManager = false; // made by the job: its proxy is the job's to set
    RunControl platformControl;
    RunControl *control = &platformControl;
    QString siteBaseUrl;
    QString apiBaseUrl;
    QString proxyUrl;

    State jobState = Idle;
    Step currentStep = Step::None;
    JobRecord record;
    std::unique_ptr<WorkFolder> folder; // of the current or last job, with its lock while one runs
    QString outputDir;

    PackStep *packStep = nullptr; // the pack: requested, expanded, its run prepared
    JobOutcome ending; // of the last job; see outcome()
    bool cancelPending = false; // a cancel waits for the launch

    IsoDelivery *delivery = nullptr; // the hand-off, then the checksum
    HandOffFor handOffPurpose = HandOffFor::Completion;
    bool sourceKept = false;     // the hand-off copied the ISO and could not delete it
    // A start that waits for the earlier job's ISO to be handed off.
    JobRequest pendingStart;
    // pendingStart came from the record, not from a choice made in this
    // session: it is held to the catalogue before it is made again.
    bool requestFromRecord = false;
    bool ranSinceEnding = false; // a job has run since the last ending
    bool retryable = false;      // the last job ran and did not complete
    CatalogueCheck *catalogueCheck = nullptr;

    RunSession *session = nullptr; // the run: launched, followed, ended
    RunMonitor *monitor = nullptr; // the session's: each look at the run, and what it learnt
    qint64 startedAt = 0;
    Clock awakeClock; // see setAwakeClock

    KeptUups::Selection previousSelection; // what the job before this one downloaded
};

#endif
