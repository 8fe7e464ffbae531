// The job's frame (state, record, lock, ending) and its first steps: start
// and the download of the conversion pack.
#include "client/isojob.h"

#include "client/cataloguecheck.h"
#include "client/catalogueoffer.h"
#include "client/jobfiles.h"
#include "client/packexpansion.h"
#include "client/backgroundstep.h"
#include "client/serviceerrors.h"
#include "client/serviceurls.h"
#include "client/uupfilelist.h"
#include "client/runfolderrules.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Real packs are a few hundred KiB; an answer this large is not a pack.
constexpr qint64 PackSizeLimit = 64 * 1024 * 1024;
constexpr qint64 PackReadBufferSize = 1024 * 1024;
// Enough of an error page to find its message.
constexpr qsizetype ErrorPageLimit = 256 * 1024;
// An error answer longer than this is no page that says why: the request
// ends there rather than reading it for ever.
constexpr qint64 ErrorPageReadLimit = 4 * 1024 * 1024;

// What the record says while the job is in state (not Idle).
JobState recordStateOf(IsoJob::State state)
{
    switch (state) {
    case IsoJob::RequestingPack: break;
    case IsoJob::Preparing: return JobState::Preparing;
    case IsoJob::Running: return JobState::Running;
    case IsoJob::HandingOff: return JobState::HandingOff;
    case IsoJob::Idle: break;
    }
    return JobState::Requesting;
}

} // namespace

IsoJob::IsoJob(const QString &directory, Clock jobClock, QNetworkAccessManager *networkManager, QObject *parent)
    : QObject(parent)
    , workDir(QDir::cleanPath(directory))
    , clock(std::move(jobClock))
    , manager(networkManager)
    , siteBaseUrl(ServiceUrls::siteBaseUrl())
    , apiBaseUrl(ServiceUrls::apiBaseUrl())
    , packIdleTimer(new QTimer(this))
    , monitorTimer(new QTimer(this))
{
    packIdleTimer->setSingleShot(true);
    connect(packIdleTimer, &QTimer::timeout, this, &IsoJob::onPackIdle);
    connect(monitorTimer, &QTimer::timeout, this, &IsoJob::tick);
    catalogueCheck = new CatalogueCheck(manager, this);
    connect(catalogueCheck, &CatalogueCheck::checked, this, &IsoJob::start);
    connect(catalogueCheck, &CatalogueCheck::failed, this, &IsoJob::failed);
    fileList = new UupFileList(manager, this);
    connect(fileList, &UupFileList::ready, this, &IsoJob::onFileList);
    connect(fileList, &UupFileList::failed, this, &IsoJob::onFileListFailed);
}

// A running job is not stopped here: the run goes on by itself and its
// record lets a later start pick it up.
IsoJob::~IsoJob()
{
    // A copy in progress stops after its chunk and leaves the ISO in the
    // work folder; the record (handing off) lets a later start finish it.
    delete handoff;
    handoff = nullptr;
    dropPackRequest();
}

void IsoJob::setWorkDirectory(const QString &directory)
{
    if (jobState == Idle)
        workDir = QDir::cleanPath(directory);
}

void IsoJob::setClock(Clock jobClock)
{
    clock = std::move(jobClock);
}

void IsoJob::setRunControl(RunControl *runControl)
{
    control = runControl ? runControl : &platformControl;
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
    if (!downloadProgress.hasFiles()) {
        // Without the list the download's total is unknown: busy, never full.
        reportProgress(fileListFailed ? Step::Download : Step::SizeList, 0, 0);
        return;
    }
    QHash<QString, qint64> listing;
    for (const Platform::ListedFile &file : Platform::listFiles(filePath(QStringLiteral("UUPs"))))
        listing.insert(file.name, file.size);
    reportProgress(Step::Download, downloadProgress.presentBytes(listing), downloadProgress.total());
}

void IsoJob::writeRecord(JobState recordState)
{
    record.state = recordState;
    record.pid = pid;
    record.runIdentity = runIdentity;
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
    monitorTimer->stop();
    packIdleTimer->stop();
    dropPackRequest();
    fileList->abort();
    // An expansion still under way stops before the folder is let go
    // (waiting for one piece of one file at most).
    delete expansion;
    expansion = nullptr;
    cancelPending = false;
    if (recordState)
        writeRecord(*recordState);
    else switch (outcome) {
    case Outcome::Completed: writeRecord(JobState::Completed); break;
    case Outcome::Failed: writeRecord(JobState::Failed); break;
    case Outcome::Cancelled: writeRecord(JobState::Cancelled); break;
    case Outcome::TimedOut: writeRecord(JobState::TimedOut); break;
    }
    releaseFolder();
    pid = 0;
    runIdentity = Platform::ProcessIdentity();
    setState(Idle);
    // The status line tells how the job ended, not the step it was on; it
    // comes after the state, so that a listener that reports only what a
    // running job says (the console program) does not say the ending twice.
    switch (outcome) {
    case Outcome::Completed: break;
    case Outcome::Failed:
    case Outcome::TimedOut:
        Q_EMIT stageChanged(tr("任务失败"));
        Q_EMIT detailChanged(QString());
        break;
    case Outcome::Cancelled:
        Q_EMIT stageChanged(tr("任务已取消"));
        Q_EMIT detailChanged(QString());
        break;
    }
    switch (outcome) {
    case Outcome::Completed: Q_EMIT finished(text); break;
    case Outcome::Cancelled:
        appendLog(text);
        Q_EMIT cancelled(text);
        break;
    case Outcome::Failed:
    case Outcome::TimedOut: Q_EMIT failed(text); break;
    }
}

void IsoJob::failAtService(const QString &text)
{
    serviceFailure = true;
    finish(Outcome::Failed, text);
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
    serviceFailure = false;
    if (jobState != Idle) {
        Q_EMIT failed(tr("已有任务正在运行"));
        return;
    }
    const QString refusal = CatalogueOffer::requestProblem(request);
    if (!refusal.isEmpty()) {
        Q_EMIT failed(refusal);
        return;
    }
    const QString outputDirectory = request.outputDir;
    // A folder the run cannot use (a path its script cannot spell, a network
    // folder the elevated run does not see) would make it write its log and
    // exit file nowhere, and the job would wait for nothing.
    const FolderEnvironment folders = FolderEnvironment::current();
    const QString problem = RunFolderRules::problem(workDir, folders);
    if (!problem.isEmpty()) {
        Q_EMIT failed(tr("%1：%2").arg(problem, workDir));
        return;
    }
    // A link would carry every deletion and rename in the folder to wherever
    // it points.
    if (Platform::isLink(workDir)) {
        Q_EMIT failed(tr("工作目录是一个链接（或目录联接），Kilnworth 不会在链接指向的位置删除或改名文件：%1").arg(workDir));
        return;
    }
    if (!QDir().mkpath(workDir)) {
        Q_EMIT failed(tr("无法创建工作目录：%1").arg(workDir));
        return;
    }
    // An ISO left in the work directory is set aside or handed off at the
    // next start, so the output must lie elsewhere.
    if (!outputDirectory.isEmpty() && JobRecord::isInside(workDir, outputDirectory)) {
        Q_EMIT failed(tr("输出目录不能是工作目录或其中的文件夹：%1").arg(outputDirectory));
        return;
    }
    if (outputDirectory.isEmpty() || !QDir().mkpath(outputDirectory)) {
        Q_EMIT failed(tr("无法创建输出目录：%1").arg(outputDirectory));
        return;
    }
    WorkFolder &here = takeFolder();
    if (!here.lock()) {
        Q_EMIT failed(here.lockProblem());
        return;
    }
    const QString uups = filePath(QStringLiteral("UUPs"));
    if (Platform::isLink(uups)) {
        releaseFolder();
        Q_EMIT failed(tr("工作目录中的 UUPs 是一个链接（或目录联接），Kilnworth 不会在链接指向的位置下载或删除文件，"
                         "请删除这个链接后重试：%1").arg(uups));
        return;
    }
    const WorkFolder::StartCheck check = here.mayStart(clock());
    switch (check.block) {
    case WorkFolder::StartBlock::None: break;
    case WorkFolder::StartBlock::UnreadableRecord:
        // It may describe a run that still goes on: nothing is started over
        // it until the user has looked and removed it.
        releaseFolder();
        Q_EMIT failed(tr("工作目录中的任务记录无法识别，它可能属于仍在运行的转换，因此没有开始任务。"
                         "确认没有转换在运行后删除这个文件再开始：%1")
                              .arg(QDir::toNativeSeparators(here.recordPath())));
        return;
    case WorkFolder::StartBlock::RunAlive:
        releaseFolder();
        Q_EMIT failed(tr("工作目录中上次启动的转换仍在运行（进程 %1），请等它结束或先取消：%2")
                              .arg(QString::number(check.earlier->pid), workDir));
        return;
    case WorkFolder::StartBlock::RunWithoutPidGoing:
        releaseFolder();
        Q_EMIT failed(tr("工作目录中上次启动的转换没有进程号，它的文件在两小时内仍有变化，可能仍在运行；"
                         "请等它结束，或在任务管理器中结束它：%1").arg(workDir));
        return;
    }
    const std::optional<JobRecord> &earlier = check.earlier;
    if (!check.staleNote.isEmpty())
        appendLog(staleRecordText(check.staleNote));
    outputDir = outputDirectory;
    // Read before the clean-up deletes it: with the record it tells whether
    // an ISO left here is finished.
    const QString earlierExitCode = JobFiles::readExitCode(filePath(JobFiles::exitFileName()));
    const QString outputNotice = RunFolderRules::outputNotice(outputDir, folders);
    if (!outputNotice.isEmpty())
        appendLog(tr("[提示] %1").arg(outputNotice));

    // Clean up an earlier run; downloaded UUP files stay for the next one.
    // A link among the old files goes as a link.
    QDir work(workDir);
    const QStringList oldFiles = work.entryList({ QStringLiteral("uup_*") }, QDir::Files | QDir::System);
    for (const QString &name : oldFiles)
        work.remove(name);
    work.rmdir(QStringLiteral("UUPs"));

    record = earlier.value_or(JobRecord());
    previousSelection = KeptUups::selectionOf(record);
    QString finishedIso;
    if (!clearLeftoverIsos(earlierExitCode, &finishedIso)) {
        releaseFolder();
        return;
    }
    pendingStart = request;
    requestFromRecord = false;
    if (!finishedIso.isEmpty()) {
        // The earlier job's ISO goes out first, on the hand-off's thread; the
        // record says so meanwhile, as the earlier job's own hand-off would.
        pid = record.pid;
        runIdentity = record.runIdentity;
        startedAt = record.startedAt;
        record.isoName = QFileInfo(finishedIso).fileName();
        if (record.exitCode.isEmpty())
            record.exitCode = earlierExitCode;
        setState(HandingOff);
        beginHandOff(finishedIso, HandOffFor::Leftover);
        return;
    }
    startNewJob();
}

void IsoJob::startNewJob()
{
    const UupBuild build = pendingStart.build;
    const QString lang = pendingStart.lang;
    const QString edition = pendingStart.edition();
    record = JobRecord();
    // What a later start shows and may make again; the request's offered
    // lists are the catalogue's of the moment and are not kept.
    record.request = pendingStart;
    resetRunState();
    startedAt = clock();
    pid = 0;
    runIdentity = Platform::ProcessIdentity();
    fileListFailed = false;
    uupFiles.clear();

    zipPath = filePath(JobFiles::zipFileName(build.build, lang, edition));
    setState(RequestingPack);
    reportProgress(Step::Pack, 0, 0);
    requestPack(pendingStart);
    // The set's size, asked for at the same time; the job never waits for it.
    if (jobState != Idle)
        fileList->fetch(apiBaseUrl, build.uuid, lang, pendingStart.editions);
}

void IsoJob::onFileList(const QList<UupFile> &files)
{
    if (jobState == Idle)
        return; // the job ended before the answer came
    setUupFiles(files);
    // Kept for a later start that follows the run: its progress then still
    // has the set's total.
    record.files = files;
    writeRecord(recordStateOf(jobState));
    appendLog(tr("UUP 文件共 %1 个，合计 %2 GiB", nullptr, int(files.size()))
                      .arg(files.size())
                      .arg(DownloadProgress::gibText(downloadProgress.total())));
    // The pack's figures stay while it downloads; after it, the set's.
    if (jobState == Preparing)
        reportWaitingStep();
}

void IsoJob::onFileListFailed(const QString &reason)
{
    fileListFailed = true;
    if (jobState == Idle)
        return;
    appendLog(tr("[警告] 未能获取 UUP 文件列表（%1），进度只显示已下载的大小").arg(reason));
    if (jobState == Preparing)
        reportWaitingStep();
}

void IsoJob::requestPack(const JobRequest &job)
{
    // Several base editions go in one value, lower case, joined by ";" as
    // the site's own form sends them.
    const QUrl url = ServiceUrls::endpoint(siteBaseUrl, QStringLiteral("/get.php"),
                                           { { QStringLiteral("id"), job.build.uuid },
                                             { QStringLiteral("pack"), job.lang },
                                             { QStringLiteral("edition"), job.editions.join(QLatin1Char(';')).toLower() } },
                                           QByteArrayLiteral(";"));
    // Additional editions make it the other kind of conversion pack, whose
    // list the site reads from the body only.
    QByteArray body = job.extraEditions.isEmpty() ? QByteArrayLiteral("autodl=2") : QByteArrayLiteral("autodl=3");
    if (job.updates)
        body += QByteArrayLiteral("&updates=1");
    if (job.esd)
        body += QByteArrayLiteral("&esd=1");
    for (const QString &extra : job.extraEditions)
        body += QByteArrayLiteral("&virtualEditions[]=") + QUrl::toPercentEncoding(extra);

    Q_EMIT stageChanged(tr("正在生成 UUP 转换包…"));
    appendLog(tr("[1/4] 请求官方转换包：%1").arg(url.toString()));

    packBytes = 0;
    packHead.clear();
    errorPage.clear();
    errorPageBytes = 0;
    packRefused = false;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kilnworth/1.0 (Qt6)"));
    // A slow pack is waited for as long as bytes keep coming; the idle
    // timer, not an overall limit, ends a request that has stalled.
    request.setTransferTimeout(0);
    reply = manager->post(request, body);
    // Qt stops reading from the network while this much waits unread: a
    // body faster than the window takes it queues no more than this.
    reply->setReadBufferSize(PackReadBufferSize);
    connect(reply, &QNetworkReply::readyRead, this, &IsoJob::onPackReadyRead);
    connect(reply, &QNetworkReply::finished, this, &IsoJob::onPackFinished);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        packIdleTimer->start(packIdleTimeoutMs);
        reportProgress(Step::Pack, received, total);
        const QString totalText = total > 0 ? QString::number(total / 1024) : QStringLiteral("?");
        // Both figures in whole KiB, rounded the same way, so that the
        // count never passes the total.
        Q_EMIT detailChanged(tr("转换包 %1 / %2").arg(QString::number(received / 1024), totalText));
    });
    packIdleTimer->start(packIdleTimeoutMs);
}

void IsoJob::onPackReadyRead()
{
    if (!reply || packRefused)
        return;
    packIdleTimer->start(packIdleTimeoutMs);
    const QByteArray chunk = reply->readAll();
    // An error answer is a page that says why, not a pack: a bounded start
    // of it is kept for the message and nothing is saved.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        errorPage += chunk.left(ErrorPageLimit - errorPage.size());
        errorPageBytes += chunk.size();
        if (errorPageBytes > ErrorPageReadLimit) {
            packRefused = true;
            failAtService(tr("下载转换包失败：%1")
                                  .arg(ServiceErrors::htmlMessage(errorPage, QStringLiteral("HTTP %1").arg(status))));
        }
        return;
    }
    if (packBytes + chunk.size() > PackSizeLimit) {
        packRefused = true;
        failAtService(tr("转换包超过 64 MiB，已停止下载（服务返回的内容异常）"));
        return;
    }
    if (packHead.size() < 2)
        packHead += chunk.left(2 - packHead.size());
    // The pack goes to its file as it arrives; nothing holds the whole body.
    if (!packFile) {
        packFile = new QFile(zipPath, this);
        if (!packFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            packRefused = true;
            finish(Outcome::Failed, tr("无法保存转换包：%1").arg(zipPath));
            return;
        }
    }
    if (packFile->write(chunk) != chunk.size()) {
        packRefused = true;
        finish(Outcome::Failed, tr("无法保存转换包：%1").arg(zipPath));
        return;
    }
    packBytes += chunk.size();
}

void IsoJob::onPackIdle()
{
    if (!reply)
        return;
    failAtService(tr("下载转换包失败：%1 秒内没有收到任何数据").arg(packIdleTimeoutMs / 1000.0));
}

// Aborts the pack request, if any, and removes what it saved: a partial pack
// is never left for a later step to expand.
void IsoJob::dropPackRequest()
{
    if (reply) {
        QNetworkReply *pending = reply;
        reply = nullptr;
        pending->disconnect(this);
        pending->abort();
        pending->deleteLater();
    }
    if (packFile) {
        packFile->close();
        QFile::remove(zipPath);
        delete packFile;
        packFile = nullptr;
    }
}

void IsoJob::onPackFinished()
{
    QNetworkReply *source = reply;
    if (!source)
        return;
    packIdleTimer->stop();
    onPackReadyRead(); // whatever arrived with the end
    if (!reply)
        return; // refused while reading
    reply = nullptr;
    source->deleteLater();

    if (source->error() != QNetworkReply::NoError) {
        failAtService(tr("下载转换包失败：%1").arg(ServiceErrors::htmlMessage(errorPage, source->errorString())));
        return;
    }
    // A connection that ends early is not always reported as an error: a
    // body shorter than its announced length is a cut download, whatever
    // the reply says. (A compressed body is announced at its compressed
    // size, so only an uncompressed one can be measured this way.)
    bool lengthKnown = false;
    const qint64 announced = source->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthKnown);
    const QByteArray encoding = source->rawHeader("Content-Encoding").trimmed().toLower();
    if (lengthKnown && announced > packBytes && (encoding.isEmpty() || encoding == "identity")) {
        failAtService(tr("下载转换包失败：%1")
                              .arg(tr("连接提前断开（收到 %1 字节，应为 %2 字节）")
                                           .arg(QString::number(packBytes), QString::number(announced))));
        return;
    }
    if (!packFile || packBytes < 1024 || !packHead.startsWith("PK")) {
        failAtService(tr("转换包内容异常（不是有效 ZIP，大小 %1 字节）").arg(packBytes));
        return;
    }
    const bool flushed = packFile->flush();
    packFile->close();
    if (!flushed || packFile->error() != QFileDevice::NoError) {
        finish(Outcome::Failed, tr("无法保存转换包：%1").arg(zipPath));
        return;
    }
    delete packFile;
    packFile = nullptr;
    appendLog(tr("[2/4] 转换包已保存：%1（%2 字节）").arg(zipPath, QString::number(packBytes)));

    setState(Preparing);
    reportWaitingStep();
    extractPackage();
}

QString IsoJob::killRunText(Platform::KillResult result)
{
    switch (result) {
    case Platform::KillResult::Ended: break;
    case Platform::KillResult::Refused: return tr("取消需要管理员权限，脚本仍在运行");
    case Platform::KillResult::Failed: return tr("无法确认转换脚本已结束，脚本可能仍在运行");
    // The run's process is gone and its id taken by another since the
    // last look: the run has ended, and the other process is left alone.
    case Platform::KillResult::NotOurs: break;
    }
    return QString();
}

QString IsoJob::staleRecordText(const QString &reason)
{
    return tr("[提示] 任务记录已过时：%1。记录已标记为结束，没有对任何进程操作").arg(reason);
}

RunIdentity::Finding IsoJob::checkRun()
{
    return RunIdentity::check(pid, runIdentity, *control);
}

void IsoJob::cancel()
{
    // The run has ended: the hand-off stops, and ends the job when it has.
    if (jobState == HandingOff && handoff) {
        handoff->cancel();
        return;
    }
    switch (jobState) {
    case Idle:
        return;
    case RequestingPack:
    case Preparing:
        // The pack request is part of the job: nothing is saved, extracted
        // or launched once it is aborted. An expansion under way is stopped
        // first, and the job ends once it has: nothing writes into the work
        // folder after the job has let it go.
        if (expansion) {
            cancelPending = true;
            expansion->cancel();
            return;
        }
        // An elevation prompt cannot be taken back: the job ends once the
        // launch has come back, and a run it started is ended then.
        if (launching) {
            cancelPending = true;
            appendLog(tr("[提示] 正在等待管理员权限提示的结果，之后结束任务"));
            return;
        }
        break;
    case Running:
    case HandingOff: {
        const RunIdentity::Finding found = checkRun();
        if (found.verdict == RunIdentity::Verdict::NoProcess) {
            // Nothing names the run: it cannot be ended from here, and the
            // job goes on following it through its files.
            const QString text = Platform::runsAutorunCmd()
                    ? tr("无法取消：系统没有给出转换进程的进程号。请在任务管理器中结束以管理员身份运行的 kilnworth-run.exe 和 cmd.exe（%1）")
                    : tr("无法取消：系统没有给出转换进程的进程号。请在系统监视器中结束运行 %1 的进程");
            const QString shown = text.arg(Platform::runsAutorunCmd() ? QStringLiteral("uup_autorun.cmd")
                                                                      : QStringLiteral("uup_autorun.sh"));
            Q_EMIT failed(shown);
            return;
        }
        // A run that is no longer this job's (ended, or its id taken by
        // another process) is not signalled: there is nothing of it to end.
        if (found.verdict != RunIdentity::Verdict::Alive)
            break;
        if (killing)
            return; // the first cancel's answer is on its way
        endRun([this](Platform::KillResult result) { onRunKilled(result); });
        return;
    }
    }
    finish(Outcome::Cancelled, tr("任务已取消"));
}

void IsoJob::endRun(const std::function<void(Platform::KillResult)> &then)
{
    const auto ended = std::make_shared<Platform::KillResult>(Platform::KillResult::Failed);
    killing = new BackgroundStep(this);
    connect(killing, &BackgroundStep::finished, this, [this, ended, then] {
        killing->deleteLater();
        killing = nullptr;
        if (jobState == Running || jobState == HandingOff)
            then(*ended);
    });
    killing->start([ended, control = control, runPid = pid, identity = runIdentity] {
        *ended = control->killTree(runPid, identity);
    });
}

void IsoJob::onRunKilled(Platform::KillResult result)
{
    const QString refusal = killRunText(result);
    if (!refusal.isEmpty()) {
        // The run goes on, and so does the job: it is still followed, and
        // the user may try again.
        appendLog(refusal);
        Q_EMIT failed(refusal);
        return;
    }
    finish(Outcome::Cancelled, tr("任务已取消"));
}
