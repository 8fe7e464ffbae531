// A run is launched and ended on workers: on Windows both may wait for an
// elevation prompt, and the job goes on meanwhile.
#include "client/job/runsession.h"

#include "client/backgroundstep.h"
#include "client/job/roomcheck.h"
#include "client/job/uupfilelist.h"
#include "platform/filelisting.h"

#include <QDir>
#include <QHash>
#include <QTimer>

#include <memory>

namespace {

QHash<QString, qint64> uupsListing(const QString &workDir)
{
    QHash<QString, qint64> listing;
    for (const Platform::ListedFile &file : Platform::listFiles(workDir + QStringLiteral("/UUPs")))
        listing.insert(file.name, file.size);
    return listing;
}

} // namespace

RunSession::RunSession(Clock wall, Clock awake, RunControl *runControl, QNetworkAccessManager *manager,
                       QObject *parent)
    : QObject(parent)
    , control(runControl)
    , runMonitor(new RunMonitor(std::move(wall), std::move(awake), runControl, this))
    , fileList(new UupFileList(manager, this))
    , lookTimer(new QTimer(this))
{
    connect(fileList, &UupFileList::ready, this, [this](const QList<UupFile> &files) {
        runMonitor->setFiles(files);
        note(tr("UUP 文件共 %1 个，合计 %2 GiB", nullptr, int(files.size()))
                     .arg(files.size())
                     .arg(DownloadProgress::gibText(runMonitor->download().total())));
        Q_EMIT filesSettled(true);
    });
    connect(fileList, &UupFileList::failed, this, [this](const QString &reason) {
        runMonitor->setFileListFailed(true);
        note(tr("[警告] 未能获取 UUP 文件列表（%1），进度只显示已下载的大小").arg(reason));
        Q_EMIT filesSettled(false);
    });
    connect(lookTimer, &QTimer::timeout, this, &RunSession::look);
    connect(runMonitor, &RunMonitor::timeLimitReached, this, &RunSession::onTimeLimitReached);
    connect(runMonitor, &RunMonitor::logText, this, &RunSession::logText);
    connect(runMonitor, &RunMonitor::stageChanged, this, &RunSession::stageChanged);
    connect(runMonitor, &RunMonitor::detailChanged, this, &RunSession::detailChanged);
    connect(runMonitor, &RunMonitor::progressChanged, this, &RunSession::progressChanged);
    connect(runMonitor, &RunMonitor::completed, this, &RunSession::completed);
    connect(runMonitor, &RunMonitor::failed, this,
            [this](const QString &message) { Q_EMIT ended(JobOutcome::Kind::Failed, message); });
    connect(runMonitor, &RunMonitor::cancelledElsewhere, this,
            [this](const QString &message) { Q_EMIT ended(JobOutcome::Kind::Cancelled, message); });
    connect(runMonitor, &RunMonitor::timedOut, this,
            [this](const QString &message) { Q_EMIT ended(JobOutcome::Kind::TimedOut, message); });
}

RunSession::~RunSession()
{
    delete fileList;
    fileList = nullptr;
}

void RunSession::fetchFiles(const QString &apiBaseUrl, const JobRequest &request)
{
    fileList->fetch(apiBaseUrl, request.build.uuid, request.lang, request.editions);
}

void RunSession::setRunControl(RunControl *runControl)
{
    control = runControl;
    runMonitor->setRunControl(runControl);
}

void RunSession::setWorkDirectory(const QString &directory)
{
    workDir = directory;
    runMonitor->setWorkDirectory(directory);
}

void RunSession::setRun(quint32 pid, const Platform::ProcessIdentity &identity)
{
    runPid = pid;
    runIdentity = identity;
}

void RunSession::note(const QString &line)
{
    Q_EMIT logText(line + QLatin1Char('\n'));
}

void RunSession::launch(const Platform::RunEnvironment &environment)
{
    const auto result = std::make_shared<Platform::LaunchResult>();
    launching = new BackgroundStep(this);
    connect(launching, &BackgroundStep::finished, this, [this, result] {
        launching->deleteLater();
        launching = nullptr;
        if (result->ok)
            setRun(result->pid, result->identity);
        Q_EMIT launched(*result);
    });
    launching->start([result, control = control, dir = workDir, environment] {
        *result = control->launch(dir, environment);
    });
}

QString RunSession::launchFailureText(const Platform::LaunchResult &launched)
{
    if (!launched.missingFile.isEmpty())
        return tr("缺少 %1：转换由它以管理员身份运行并看管到结束，没有它无法开始。"
                  "请重新安装 Kilnworth，或从杀毒软件的隔离区恢复这个文件。尚未下载任何 UUP 文件")
                .arg(QDir::toNativeSeparators(launched.missingFile));
    if (launched.refused)
        return tr("制作 ISO 需要一次管理员权限，UAC 提示中选择了「否」，任务没有开始。"
                  "尚未下载任何 UUP 文件；再次开始并在提示中点击「是」即可");
    return tr("无法以管理员身份启动（UAC 被拒绝或失败，错误码 %1）").arg(launched.errorCode);
}

void RunSession::follow(const RunMonitor::Run &run)
{
    runPid = run.pid;
    runIdentity = run.identity;
    runMonitor->follow(run);
    lookTimer->start(1000);
}

void RunSession::look()
{
    // While a cancel or the limit ends the run, its end is theirs to report.
    if (killing)
        return;
    runMonitor->look();
}

void RunSession::stopLooking()
{
    lookTimer->stop();
}

void RunSession::stop()
{
    lookTimer->stop();
    fileList->abort();
    ++runNumber;
    runPid = 0;
    runIdentity = Platform::ProcessIdentity();
}

void RunSession::cancel()
{
    const RunIdentity::Finding found = RunIdentity::check(runPid, runIdentity, *control);
    if (found.verdict == RunIdentity::Verdict::NoProcess) {
        // Nothing names the run: it cannot be ended from here, and the job
        // goes on following it through its files.
        const QString text = Platform::runsAutorunCmd()
                ? tr("无法取消：系统没有给出转换进程的进程号。请在任务管理器中结束以管理员身份运行的 kilnworth-run.exe 和 cmd.exe（%1）")
                : tr("无法取消：系统没有给出转换进程的进程号。请在系统监视器中结束运行 %1 的进程");
        Q_EMIT cancelRefused(text.arg(Platform::runsAutorunCmd() ? QStringLiteral("uup_autorun.cmd")
                                                                 : QStringLiteral("uup_autorun.sh")));
        return;
    }
    // A run that is no longer this job's (ended, or its id taken by another
    // process) is not signalled: there is nothing of it to end.
    if (found.verdict != RunIdentity::Verdict::Alive) {
        Q_EMIT ended(JobOutcome::Kind::Cancelled, tr("任务已取消"));
        return;
    }
    if (killing)
        return; // the first cancel's answer is on its way
    endRun([this](Platform::KillResult result) {
        const QString refusal = killRunText(result);
        if (refusal.isEmpty()) {
            Q_EMIT ended(JobOutcome::Kind::Cancelled, tr("任务已取消"));
            return;
        }
        // The run goes on, and so does the job: it is still followed, and
        // the user may try again.
        note(refusal);
        Q_EMIT cancelRefused(refusal);
    });
}

void RunSession::endRun(const std::function<void(Platform::KillResult)> &then)
{
    const auto ended = std::make_shared<Platform::KillResult>(Platform::KillResult::Failed);
    killing = new BackgroundStep(this);
    connect(killing, &BackgroundStep::finished, this, [this, ended, then, number = runNumber] {
        killing->deleteLater();
        killing = nullptr;
        if (number == runNumber)
            then(*ended);
    });
    killing->start([ended, control = control, pid = runPid, identity = runIdentity] {
        *ended = control->killTree(pid, identity);
    });
}

void RunSession::onTimeLimitReached(qint64 idleHours)
{
    // Ended on a worker, as a cancel is; the looks wait for it. The message
    // says what became of the run.
    endRun([this, idleHours](Platform::KillResult result) {
        switch (result) {
        case Platform::KillResult::Ended:
            Q_EMIT ended(JobOutcome::Kind::TimedOut, tr("转换已 %1 小时没有任何进展，已结束转换进程").arg(idleHours));
            return;
        case Platform::KillResult::NotOurs:
            Q_EMIT ended(JobOutcome::Kind::TimedOut, RunMonitor::goneBeforeLimitText(idleHours));
            return;
        case Platform::KillResult::Refused:
        case Platform::KillResult::Failed:
            break;
        }
        // A run that could not be ended goes on, and so is it followed: the
        // limit tries again once it has passed again.
        const QString text = tr("转换已 %1 小时没有任何进展，但无法结束它（%2）；任务仍在运行，可稍后再取消")
                                     .arg(QString::number(idleHours), killRunText(result));
        note(tr("[警告] %1").arg(text));
        Q_EMIT detailChanged(text);
        runMonitor->restartTimeLimit();
    });
}

QString RunSession::killRunText(Platform::KillResult result)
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

QString RunSession::roomProblem(const QString &outputDir, int baseImages, int extraImages)
{
    const DownloadProgress &progress = runMonitor->download();
    if (!progress.hasFiles()) {
        note(runMonitor->fileListFailed() ? tr("[警告] 不知道 UUP 文件的大小，跳过磁盘空间检查")
                                          : tr("[警告] UUP 文件列表尚未返回，跳过磁盘空间检查"));
        return QString();
    }
    RoomCheck::Folder work{ workDir, 0, RoomCheck::freeBytes(workDir), RoomCheck::fileSystem(workDir), 0 };
    RoomCheck::Folder output{ QDir::cleanPath(outputDir), 0, RoomCheck::freeBytes(outputDir),
                              RoomCheck::fileSystem(outputDir), 0 };
    RoomCheck::needs(progress.total(), progress.presentBytes(uupsListing(workDir)),
                     RoomCheck::sameVolume(workDir, outputDir), &work, &output, baseImages, extraImages);
    return RoomCheck::problem(work, output);
}

qint64 RunSession::stillToDownload() const
{
    const DownloadProgress &progress = runMonitor->download();
    if (!progress.hasFiles())
        return 0;
    return progress.total() - progress.presentBytes(uupsListing(workDir));
}
