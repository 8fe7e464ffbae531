// The job's frame (state, record, lock, ending), how it hears its steps,
// and its start: the work folder opened, an earlier job's finished ISO
// handed off first, then the pack requested beside the set's file list.
#include "client/job/isojob.h"

#include "client/catalogue/cataloguecheck.h"
#include "client/catalogue/catalogueoffer.h"
#include "client/job/isodelivery.h"
#include "client/job/jobfiles.h"
#include "client/job/packstep.h"
#include "client/proxysettings.h"
#include "client/serviceurls.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>

namespace {

// What the record says while the job is in state (not Idle).
JobState recordStateOf(IsoJob::State state)
{
    switch (state) {
    case IsoJob::RequestingPack: break;
    case IsoJob::Preparing: return JobState::Preparing;
    case IsoJob::Running: return JobState::Running;
    case IsoJob::HandingOff: return JobState::HandingOff;
    // The ISO is where it goes; only its checksum is still to come.
    case IsoJob::Hashing: return JobState::Completed;
    case IsoJob::Idle: break;
    }
    return JobState::Requesting;
}

} // namespace

IsoJob::IsoJob(QObject *parent)
    : IsoJob(JobFiles::workDirectory(), &QDateTime::currentMSecsSinceEpoch, nullptr, parent)
{
    // Time asleep counts for none of the run's limits.
    awakeClock = &Platform::awakeMs;
}

IsoJob::IsoJob(const QString &directory, Clock jobClock, QNetworkAccessManager *networkManager, QObject *parent)
    : QObject(parent)
    , workDir(QDir::cleanPath(directory))
    , clock(std::move(jobClock))
    , manager(networkManager ? networkManager : new QNetworkAccessManager(this))
    , ownsManager(!networkManager)
    , siteBaseUrl(ServiceUrls::siteBaseUrl())
    , apiBaseUrl(ServiceUrls::apiBaseUrl())
    , packStep(new PackStep(manager, this))
    , delivery(new IsoDelivery(this))
{
    awakeClock = clock;
    // The run's looks read the job's clocks as they are set now or later.
    session = new RunSession([this] { return clock(); }, [this] { return awakeClock(); }, control, manager, this);
    session->setWorkDirectory(workDir);
    monitor = session->monitor();
    connect(session, &RunSession::launched, this, &IsoJob::onRunLaunched);
    connect(session, &RunSession::logText, this, &IsoJob::logText);
    connect(session, &RunSession::stageChanged, this, &IsoJob::stageChanged);
    connect(session, &RunSession::detailChanged, this, &IsoJob::detailChanged);
    connect(session, &RunSession::progressChanged, this, [this](RunMonitor::Step step, qlonglong done, qlonglong total) {
        switch (step) {
        case RunMonitor::Step::SizeList: reportProgress(Step::SizeList, done, total); return;
        case RunMonitor::Step::Download: reportProgress(Step::Download, done, total); return;
        case RunMonitor::Step::Conversion: reportProgress(Step::Conversion, done, total); return;
        }
    });
    connect(session, &RunSession::completed, this, [this](const QString &isoPath) {
        record.exitCode = monitor->exitCode().value_or(record.exitCode);
        complete(isoPath);
    });
    connect(session, &RunSession::ended, this, [this](Outcome outcome, const QString &message) {
        if (outcome == Outcome::Failed)
            record.exitCode = monitor->exitCode().value_or(record.exitCode);
        finish(outcome, message);
    });
    connect(session, &RunSession::cancelRefused, this, &IsoJob::failed);
    connect(session, &RunSession::filesSettled, this, [this](bool known) {
        // Kept for a later start that follows the run: its progress then
        // still has the set's total.
        if (known) {
            record.files = monitor->files();
            writeRecord(recordStateOf(jobState));
        }
        // The pack's figures stay while it downloads; after it, the set's.
        if (jobState == Preparing)
            reportWaitingStep();
    });
    connect(packStep, &PackStep::stageChanged, this, &IsoJob::stageChanged);
    connect(packStep, &PackStep::detailChanged, this, &IsoJob::detailChanged);
    connect(packStep, &PackStep::logText, this, &IsoJob::logText);
    connect(packStep, &PackStep::progress, this,
            [this](qlonglong received, qlonglong total) { reportProgress(Step::Pack, received, total); });
    connect(packStep, &PackStep::saved, this, [this] {
        setState(Preparing);
        reportWaitingStep();
    });
    connect(packStep, &PackStep::ready, this, &IsoJob::launchRun);
    connect(packStep, &PackStep::failed, this, [this](const QString &message, bool atService) {
        ending.atService = atService;
        finish(Outcome::Failed, message);
    });
    connect(packStep, &PackStep::cancelled, this, [this] { finish(Outcome::Cancelled, tr("任务已取消")); });
    connect(delivery, &IsoDelivery::stageChanged, this, &IsoJob::stageChanged);
    connect(delivery, &IsoDelivery::detailChanged, this, &IsoJob::detailChanged);
    connect(delivery, &IsoDelivery::logText, this, &IsoJob::logText);
    connect(delivery, &IsoDelivery::copyProgress, this, &IsoJob::progressChanged);
    connect(delivery, &IsoDelivery::hashingStarted, this, [this] { setState(Hashing); });
    connect(delivery, &IsoDelivery::hashProgress, this, [this](qlonglong done, qlonglong total) {
        if (jobState == Hashing)
            reportProgress(Step::Hashing, done, total);
    });
    connect(delivery, &IsoDelivery::handedOff, this, &IsoJob::onHandedOff);
    connect(delivery, &IsoDelivery::hashed, this, &IsoJob::onHashed);
    catalogueCheck = new CatalogueCheck(manager, this);
    connect(catalogueCheck, &CatalogueCheck::checked, this, &IsoJob::start);
    connect(catalogueCheck, &CatalogueCheck::failed, this, &IsoJob::failed);
    if (ownsManager)
        ProxySettings::apply(manager, QString());
}

// A running job is not stopped here: the run goes on by itself and its
// record lets a later start pick it up.
IsoJob::~IsoJob()
{
    // A copy in progress stops after its chunk and leaves the ISO in the
    // work folder; the record (handing off) lets a later start finish it.
    delete delivery;
    delivery = nullptr;
    // Their requests in flight are the manager's replies: they let go of
    // them before the manager, when it is the job's own, deletes them.
    delete packStep;
    delete session;
    session = nullptr;
    delete catalogueCheck;
    if (ownsManager)
        delete manager;
}

void IsoJob::setServiceUrls(const QString &apiBase, const QString &siteBase)
{
    apiBaseUrl = apiBase;
    siteBaseUrl = siteBase;
}

void IsoJob::setProxy(const QString &url)
{
    proxyUrl = url.trimmed();
    if (ownsManager)
        ProxySettings::apply(manager, proxyUrl);
}

void IsoJob::setPackIdleTimeout(int ms)
{
    packStep->setIdleTimeout(ms);
}

void IsoJob::setWorkDirectory(const QString &directory)
{
    if (jobState == Idle) {
        workDir = QDir::cleanPath(directory);
        session->setWorkDirectory(workDir);
    }
}

void IsoJob::setClock(Clock jobClock)
{
    clock = std::move(jobClock);
}

void IsoJob::setRunControl(RunControl *runControl)
{
    control = runControl ? runControl : &platformControl;
    session->setRunControl(control);
}

QString IsoJob::filePath(const QString &name) const
{
    return workDir + QLatin1Char('/') + name;
}

void IsoJob::appendLog(const QString &line)
{
    Q_EMIT logText(line + QLatin1Char('\n'));
}

void IsoJob::setState(State state)
{
    if (state == jobState)
        return;
    jobState = state;
    if (state != Idle)
        ranSinceEnding = true;
    if (state != Idle)
        writeRecord(recordStateOf(state));
    Q_EMIT stateChanged(state);
}

void IsoJob::reportProgress(Step step, qint64 done, qint64 total)
{
    currentStep = step;
    total = qMax<qint64>(0, total);
    done = qMax<qint64>(0, done);
    Q_EMIT stepProgress(step, done, total);
    Q_EMIT progressChanged(done, total);
}

void IsoJob::reportWaitingStep()
{
    const DownloadProgress &progress = monitor->download();
    if (!progress.hasFiles()) {
        // Without the list the download's total is unknown: busy, never full.
        reportProgress(monitor->fileListFailed() ? Step::Download : Step::SizeList, 0, 0);
        return;
    }
    // The bar measures what this job still has to fetch: files an earlier
    // job left are not part of it.
    reportProgress(Step::Download, 0, session->stillToDownload());
}

void IsoJob::writeRecord(JobState recordState)
{
    record.state = recordState;
    record.pid = session->pid();
    record.runIdentity = session->identity();
    record.startedAt = startedAt;
    record.outputDir = outputDir;
    if (!record.write(workDir))
        appendLog(tr("[警告] 无法写入任务记录：%1").arg(filePath(JobFiles::recordFileName())));
}

WorkFolder &IsoJob::takeFolder()
{
    releaseFolder();
    folder = std::make_unique<WorkFolder>(workDir, control);
    return *folder;
}

void IsoJob::releaseFolder()
{
    if (folder)
        folder->unlock();
}

void IsoJob::finish(Outcome outcome, const QString &text, std::optional<JobState> recordState)
{
    session->stopLooking();
    // An expansion still under way stops before the folder is let go
    // (waiting for one piece of one file at most).
    packStep->abort();
    cancelPending = false;
    if (recordState)
        writeRecord(*recordState);
    else switch (outcome) {
    case Outcome::None:
    case Outcome::Completed: writeRecord(JobState::Completed); break;
    case Outcome::Failed: writeRecord(JobState::Failed); break;
    case Outcome::Cancelled: writeRecord(JobState::Cancelled); break;
    case Outcome::TimedOut: writeRecord(JobState::TimedOut); break;
    }
    releaseFolder();
    session->stop();
    ending.kind = outcome;
    if (outcome != Outcome::Completed)
        ending.text = text;
    // A job that ran and then failed or was cancelled may be made again.
    if (ranSinceEnding)
        retryable = outcome != Outcome::Completed;
    ranSinceEnding = false;
    setState(Idle);
    // The status line tells how the job ended, not the step it was on; it
    // comes after the state, so that a listener that reports only what a
    // running job says (the console program) does not say the ending twice.
    switch (outcome) {
    case Outcome::None:
    case Outcome::Completed: Q_EMIT finished(ending); break;
    case Outcome::Cancelled:
        Q_EMIT stageChanged(tr("任务已取消"));
        Q_EMIT detailChanged(QString());
        appendLog(text);
        Q_EMIT cancelled(text);
        break;
    case Outcome::Failed:
    case Outcome::TimedOut:
        Q_EMIT stageChanged(tr("任务失败"));
        Q_EMIT detailChanged(QString());
        Q_EMIT failed(text);
        break;
    }
}

void IsoJob::refuse(const QString &text)
{
    ending = JobOutcome();
    ending.kind = JobOutcome::Kind::Failed;
    ending.text = text;
    Q_EMIT failed(text);
}

bool IsoJob::canRetry() const
{
    return retryable && jobState == Idle && !catalogueCheck->isRunning() && !pendingStart.build.uuid.isEmpty();
}

bool IsoJob::retry()
{
    if (!canRetry())
        return false;
    retryable = false;
    startAgain();
    return true;
}

qint64 IsoJob::runningMs() const
{
    if (jobState == Idle || startedAt <= 0)
        return 0;
    return qMax<qint64>(0, clock() - startedAt);
}

QString IsoJob::cancelQuestion() const
{
    // While the ISO is hashed a cancel loses nothing but its checksum.
    if (jobState == Idle || jobState == Hashing || runningMs() <= CancelQuestionAfterMs)
        return QString();
    // The figure the status line shows for the same bytes, written the same
    // way: one job is never told as two amounts.
    return tr("已下载 %1 GiB，取消后可稍后重试").arg(DownloadProgress::gibText(downloadedBytes()));
}

void IsoJob::startAgain()
{
    if (jobState != Idle || catalogueCheck->isRunning())
        return;
    if (!requestFromRecord) {
        start(pendingStart);
        return;
    }
    catalogueCheck->check(apiBaseUrl, pendingStart);
}

void IsoJob::start(const JobRequest &request)
{
    catalogueCheck->abort();
    if (jobState != Idle) {
        Q_EMIT failed(tr("已有任务正在运行"));
        return;
    }
    retryable = false;
    ending = JobOutcome();
    const QString refusal = CatalogueOffer::requestProblem(request);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    const WorkFolder::Opening opened = takeFolder().openForJob(request.outputDir, FolderEnvironment::current(), clock());
    for (const QString &note : opened.notes)
        appendLog(note);
    if (!opened.refusal.isEmpty()) {
        refuse(opened.refusal);
        return;
    }
    outputDir = request.outputDir;
    record = opened.earlier;
    previousSelection = KeptUups::selectionOf(record);
    const QString finishedIso = opened.finishedIso;
    pendingStart = request;
    requestFromRecord = false;
    if (!finishedIso.isEmpty()) {
        // The earlier job's ISO goes out first, on the hand-off's thread; the
        // record says so meanwhile, as the earlier job's own hand-off would.
        session->setRun(record.pid, record.runIdentity);
        startedAt = record.startedAt;
        record.isoName = QFileInfo(finishedIso).fileName();
        if (record.exitCode.isEmpty())
            record.exitCode = opened.earlierExitCode;
        setState(HandingOff);
        beginHandOff(finishedIso, HandOffFor::Leftover);
        return;
    }
    startNewJob();
}

void IsoJob::startNewJob()
{
    record = JobRecord();
    // What a later start shows and may make again; the request's offered
    // lists are the catalogue's of the moment and are not kept.
    record.request = pendingStart;
    monitor->reset();
    startedAt = clock();
    session->setRun(0, Platform::ProcessIdentity());

    setState(RequestingPack);
    reportProgress(Step::Pack, 0, 0);
    packStep->start(siteBaseUrl, pendingStart, workDir);
    // The set's size, asked for at the same time; the job never waits for it.
    if (jobState != Idle)
        session->fetchFiles(apiBaseUrl, pendingStart);
}
