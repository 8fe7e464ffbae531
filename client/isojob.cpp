// The job's frame (state, record, lock, ending) and its first steps: start
// and the download of the conversion pack.
#include "client/isojob.h"

#include "client/jobfiles.h"
#include "client/serviceerrors.h"
#include "client/serviceurls.h"
#include "client/uupfilelist.h"
#include "client/workfolderrules.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Real packs are a few hundred KiB; an answer this large is not a pack.
constexpr qint64 PackSizeLimit = 64 * 1024 * 1024;
// Enough of an error page to find its message.
constexpr qsizetype ErrorPageLimit = 256 * 1024;

QString recordStateOf(IsoJob::State state)
{
    switch (state) {
    case IsoJob::RequestingPack: return QStringLiteral("requesting");
    case IsoJob::Preparing: return QStringLiteral("preparing");
    case IsoJob::Running: return QStringLiteral("running");
    case IsoJob::HandingOff: return QStringLiteral("handing-off");
    case IsoJob::Idle: break;
    }
    return QString();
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
    fileList = new UupFileList(manager, this);
    connect(fileList, &UupFileList::ready, this, &IsoJob::onFileList);
    connect(fileList, &UupFileList::failed, this, &IsoJob::onFileListFailed);
}

// A running job is not stopped here: the run goes on by itself and its
// record lets a later start pick it up.
IsoJob::~IsoJob()
{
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

void IsoJob::writeRecord(const QString &recordState)
{
    record.state = recordState;
    record.pid = pid;
    record.startedAt = startedAt;
    record.outputDir = outputDir;
    if (!record.write(workDir))
        appendLog(tr("[警告] 无法写入任务记录：%1").arg(filePath(JobFiles::recordFileName())));
}

bool IsoJob::lockWorkDirectory()
{
    auto workLock = std::make_unique<QLockFile>(filePath(JobFiles::lockFileName()));
    // Only a lock whose owner has died is stale, however old it is.
    workLock->setStaleLockTime(0);
    if (!workLock->tryLock(0))
        return false;
    lock = std::move(workLock);
    return true;
}

void IsoJob::finish(Outcome outcome, const QString &text)
{
    monitorTimer->stop();
    packIdleTimer->stop();
    dropPackRequest();
    fileList->abort();
    switch (outcome) {
    case Outcome::Completed: writeRecord(QStringLiteral("completed")); break;
    case Outcome::Failed: writeRecord(QStringLiteral("failed")); break;
    case Outcome::Cancelled: writeRecord(QStringLiteral("cancelled")); break;
    case Outcome::TimedOut: writeRecord(QStringLiteral("timed-out")); break;
    }
    lock.reset();
    pid = 0;
    // The status line tells how the job ended, not the step it was on.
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
    setState(Idle);
    switch (outcome) {
    case Outcome::Completed: Q_EMIT finished(text); break;
    case Outcome::Cancelled: appendLog(text); break;
    case Outcome::Failed:
    case Outcome::TimedOut: Q_EMIT failed(text); break;
    }
}

void IsoJob::start(const UupBuild &build, const QString &lang, const QString &edition, bool updates, bool esd,
                   const QString &outputDirectory)
{
    if (jobState != Idle) {
        Q_EMIT failed(tr("已有任务正在运行"));
        return;
    }
    if (build.uuid.isEmpty() || lang.isEmpty() || edition.isEmpty()) {
        Q_EMIT failed(tr("请先选择构建、语言和版本"));
        return;
    }
    // A folder the run cannot use (a path its script cannot spell, a network
    // folder the elevated run does not see) would make it write its log and
    // exit file nowhere, and the job would wait six hours for nothing.
    const FolderEnvironment folders = FolderEnvironment::current();
    const QString problem = WorkFolderRules::problem(workDir, folders);
    if (!problem.isEmpty()) {
        Q_EMIT failed(tr("%1：%2").arg(problem, workDir));
        return;
    }
    if (!QDir().mkpath(workDir)) {
        Q_EMIT failed(tr("无法创建工作目录：%1").arg(workDir));
        return;
    }
    // An ISO left in the work directory is set aside or handed off at the
    // next start, so the output must lie elsewhere.
    if (!outputDirectory.isEmpty() && outputInsideWorkDirectory(outputDirectory)) {
        Q_EMIT failed(tr("输出目录不能是工作目录或其中的文件夹：%1").arg(outputDirectory));
        return;
    }
    if (outputDirectory.isEmpty() || !QDir().mkpath(outputDirectory)) {
        Q_EMIT failed(tr("无法创建输出目录：%1").arg(outputDirectory));
        return;
    }
    if (!lockWorkDirectory()) {
        Q_EMIT failed(tr("工作目录正被另一个 Kilnworth 窗口使用：%1").arg(workDir));
        return;
    }
    const std::optional<JobRecord> earlier = JobRecord::read(workDir);
    if (earlier && earlier->live() && control->alive(earlier->pid)) {
        lock.reset();
        Q_EMIT failed(tr("工作目录中上次启动的转换仍在运行（进程 %1），请等它结束或先取消：%2")
                              .arg(QString::number(earlier->pid), workDir));
        return;
    }
    outputDir = outputDirectory;
    const QString outputNotice = WorkFolderRules::outputNotice(outputDir, folders);
    if (!outputNotice.isEmpty())
        appendLog(tr("[提示] %1").arg(outputNotice));

    // Clean up an earlier run; downloaded UUP files stay for the next one.
    QDir work(workDir);
    const QStringList oldFiles = work.entryList({ QStringLiteral("uup_*") }, QDir::Files);
    for (const QString &name : oldFiles)
        work.remove(name);
    work.rmdir(QStringLiteral("UUPs"));

    record = earlier.value_or(JobRecord());
    if (!clearLeftoverIsos()) {
        lock.reset();
        return;
    }

    record = JobRecord();
    record.build = build.build;
    record.lang = lang;
    record.edition = edition;
    resetRunState();
    startedAt = clock();
    pid = 0;
    fileListFailed = false;

    zipPath = filePath(JobFiles::zipFileName(build.build, lang, edition));
    setState(RequestingPack);
    requestPack(build, lang, edition, updates, esd);
    // The set's size, asked for at the same time; the job never waits for it.
    if (jobState != Idle)
        fileList->fetch(apiBaseUrl, build.uuid, lang, edition);
}

void IsoJob::onFileList(const QList<UupFile> &files)
{
    if (jobState == Idle)
        return; // the job ended before the answer came
    setUupFiles(files);
    appendLog(tr("UUP 文件共 %1 个，合计 %2 GiB", nullptr, int(files.size()))
                      .arg(files.size())
                      .arg(DownloadProgress::gibText(downloadProgress.total())));
}

void IsoJob::onFileListFailed(const QString &reason)
{
    fileListFailed = true;
    if (jobState == Idle)
        return;
    appendLog(tr("[警告] 未能获取 UUP 文件列表（%1），进度只显示已下载的大小").arg(reason));
}

void IsoJob::requestPack(const UupBuild &build, const QString &lang, const QString &edition, bool updates,
                         bool esd)
{
    const QUrl url = ServiceUrls::endpoint(siteBaseUrl, QStringLiteral("/get.php"),
                                           { { QStringLiteral("id"), build.uuid },
                                             { QStringLiteral("pack"), lang },
                                             { QStringLiteral("edition"), edition.toLower() } });
    QByteArray body = QByteArrayLiteral("autodl=2");
    if (updates)
        body += QByteArrayLiteral("&updates=1");
    if (esd)
        body += QByteArrayLiteral("&esd=1");

    Q_EMIT stageChanged(tr("正在生成 UUP 转换包…"));
    appendLog(tr("[1/4] 请求官方转换包：%1").arg(url.toString()));

    packBytes = 0;
    packHead.clear();
    errorPage.clear();
    packRefused = false;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kilnworth/1.0 (Qt6)"));
    // A slow pack is waited for as long as bytes keep coming; the idle
    // timer, not an overall limit, ends a request that has stalled.
    request.setTransferTimeout(0);
    reply = manager->post(request, body);
    connect(reply, &QNetworkReply::readyRead, this, &IsoJob::onPackReadyRead);
    connect(reply, &QNetworkReply::finished, this, &IsoJob::onPackFinished);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        packIdleTimer->start(packIdleTimeoutMs);
        Q_EMIT progressChanged(received, total);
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
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400) {
        errorPage += chunk.left(ErrorPageLimit - errorPage.size());
        return;
    }
    if (packBytes + chunk.size() > PackSizeLimit) {
        packRefused = true;
        finish(Outcome::Failed, tr("转换包超过 64 MiB，已停止下载（服务返回的内容异常）"));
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
    finish(Outcome::Failed, tr("下载转换包失败：%1 秒内没有收到任何数据").arg(packIdleTimeoutMs / 1000.0));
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
        finish(Outcome::Failed, tr("下载转换包失败：%1").arg(ServiceErrors::htmlMessage(errorPage, source->errorString())));
        return;
    }
    if (!packFile || packBytes < 1024 || !packHead.startsWith("PK")) {
        finish(Outcome::Failed, tr("转换包内容异常（不是有效 ZIP，大小 %1 字节）").arg(packBytes));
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
    extractPackage();
}

QString IsoJob::killRunText(Platform::KillResult result)
{
    switch (result) {
    case Platform::KillResult::Ended: break;
    case Platform::KillResult::Refused: return tr("取消需要管理员权限，脚本仍在运行");
    case Platform::KillResult::Failed: return tr("无法确认转换脚本已结束，脚本可能仍在运行");
    }
    return QString();
}

void IsoJob::cancel()
{
    switch (jobState) {
    case Idle:
        return;
    case RequestingPack:
    case Preparing:
        // The pack request is part of the job: nothing is saved, extracted
        // or launched once it is aborted.
        break;
    case Running:
    case HandingOff: {
        const QString refusal = killRunText(control->killTree(pid));
        if (!refusal.isEmpty()) {
            // The run goes on, and so does the job: it is still followed,
            // and the user may try again.
            appendLog(refusal);
            Q_EMIT failed(refusal);
            return;
        }
        break;
    }
    }
    finish(Outcome::Cancelled, tr("任务已取消"));
}
