// Launch the prepared run and follow it through the work directory. The run
// says it has ended by writing its exit code to the exit file; that file,
// not the ISO's size, decides how the job ends.
#include "client/isojob.h"

#include "client/jobfiles.h"
#include "client/logtext.h"
#include "client/proxysettings.h"
#include "client/roomcheck.h"
#include "platform/filelisting.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

namespace {

constexpr qint64 IsoMinimumSize = 52428800;     // 50 MiB: smaller files are not the image
constexpr qint64 JobTimeLimitMs = 21600000;     // 6 hours
// A run that can no longer write its exit file: an ISO and log that have not
// changed for this long, with no writer on the ISO, count as finished.
constexpr qint64 QuietCompletionMs = 60000;
// The run log read in one tick; a burst beyond it is shown over later ticks.
constexpr qint64 LogChunkPerTick = 1024 * 1024;
constexpr double GiB = 1073741824.0;

// The exit code as the run wrote it, or an empty string when the file is
// empty or holds no number (Wine's cmd.exe can leave it empty).
QString readExitCode(const QString &path)
{
    QFile flag(path);
    if (!flag.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromLatin1(flag.read(64)).trimmed();
    bool isNumber = false;
    text.toLongLong(&isNumber);
    return isNumber ? text : QString();
}

} // namespace

void IsoJob::launchRun()
{
    if (!QFileInfo(filePath(Platform::packScriptName())).isFile()) {
        finish(Outcome::Failed, tr("转换包中没有本系统可用的脚本 %1，无法开始转换").arg(Platform::packScriptName()));
        return;
    }

    // Nothing is downloaded for a job that cannot fit.
    const QString room = roomProblem();
    if (!room.isEmpty()) {
        finish(Outcome::Failed, room);
        return;
    }

    Q_EMIT stageChanged(tr("正在下载 UUP 文件并制作 ISO…"));
    // Only Windows asks for elevation; elsewhere the run starts as the user.
    if (Platform::runsAutorunCmd()) {
        Q_EMIT detailChanged(tr("已请求管理员权限，请在 UAC 提示中点击「是」"));
        appendLog(tr("[4/4] 启动官方下载/转换脚本（需管理员权限）…"));
    } else {
        Q_EMIT detailChanged(QString());
        appendLog(tr("[4/4] 启动官方下载/转换脚本…"));
    }

    const QString proxyNotice = ProxySettings::runNotice(proxyUrl);
    if (!proxyNotice.isEmpty())
        appendLog(tr("[提示] %1").arg(proxyNotice));
    const Platform::LaunchResult launched = control->launch(workDir, ProxySettings::runEnvironment(proxyUrl));
    if (!launched.ok) {
        finish(Outcome::Failed, tr("无法以管理员身份启动（UAC 被拒绝或失败，错误码 %1）").arg(launched.errorCode));
        return;
    }
    pid = launched.pid;
    beginMonitoring();
}

QString IsoJob::roomProblem()
{
    if (!downloadProgress.hasFiles()) {
        appendLog(fileListFailed ? tr("[警告] 不知道 UUP 文件的大小，跳过磁盘空间检查")
                                 : tr("[警告] UUP 文件列表尚未返回，跳过磁盘空间检查"));
        return QString();
    }
    QHash<QString, qint64> listing;
    for (const Platform::ListedFile &file : Platform::listFiles(filePath(QStringLiteral("UUPs"))))
        listing.insert(file.name, file.size);
    RoomCheck::Folder work{ workDir, 0, RoomCheck::freeBytes(workDir) };
    RoomCheck::Folder output{ QDir::cleanPath(outputDir), 0, RoomCheck::freeBytes(outputDir) };
    RoomCheck::needs(downloadProgress.total(), downloadProgress.presentBytes(listing),
                     RoomCheck::sameVolume(workDir, outputDir), &work, &output);
    return RoomCheck::problem(work, output);
}

void IsoJob::resetRunState()
{
    // What the monitor learnt of the previous run.
    logOffset = 0;
    lastIsoSize = -1;
    lastLogSize = -1;
    unchangedSince = 0;
    logDecoder.reset();
    downloadProgress.clear();
    convertingShown = false;
    runPhase.reset();
}

void IsoJob::beginMonitoring()
{
    stallWatch.reset(clock());
    setState(Running);
    monitorTimer->start(1000);
}

bool IsoJob::attach()
{
    if (jobState != Idle)
        return false;
    const std::optional<JobRecord> recorded = JobRecord::read(workDir);
    if (!recorded || !recorded->live())
        return false;
    if (!lockWorkDirectory())
        return false; // another window follows it
    record = *recorded;
    pid = record.pid;
    startedAt = record.startedAt;
    outputDir = record.outputDir;
    if (record.state != QLatin1String("running") && record.state != QLatin1String("handing-off")) {
        // The program ended during the request or the preparation: no run
        // was launched, and nothing is left to follow.
        lock.reset();
        writeRecord(QStringLiteral("failed"));
        pid = 0;
        return false;
    }
    resetRunState();
    Q_EMIT stageChanged(tr("正在下载 UUP 文件并制作 ISO…"));
    appendLog(tr("[提示] 继续跟踪上次启动的转换（进程 %1）").arg(pid));
    beginMonitoring();
    tick(); // a run that ended while no window watched it ends here
    return true;
}

void IsoJob::readLogChunk()
{
    // Only the bytes beyond what was already shown are read, at most one
    // chunk per tick.
    QFile log(filePath(JobFiles::runLogFileName()));
    if (!log.open(QIODevice::ReadOnly))
        return;
    const qint64 size = log.size();
    if (size <= logOffset || !log.seek(logOffset))
        return;
    const QByteArray tail = log.read(qMin(size - logOffset, LogChunkPerTick));
    logOffset += tail.size();
    const QString text = logDecoder.decode(tail);
    if (text.isEmpty())
        return;
    runPhase.feed(text);
    Q_EMIT logText(text);
}

IsoJob::UupFolderState IsoJob::showProgress(const QList<Platform::ListedFile> &files, qint64 isoSize)
{
    UupFolderState uups;
    QHash<QString, qint64> listing;
    listing.reserve(files.size());
    for (const Platform::ListedFile &file : files) {
        uups.bytes += file.size;
        uups.newestMs = qMax(uups.newestMs, file.modifiedMs);
        listing.insert(file.name, file.size);
    }
    auto showConverting = [this] {
        if (!convertingShown) {
            convertingShown = true;
            Q_EMIT stageChanged(tr("正在转换为 ISO…"));
        }
    };

    if (!downloadProgress.hasFiles()) {
        if (isoSize >= 0 || runPhase.converting())
            showConverting();
        Q_EMIT progressChanged(uups.bytes, 0);
        if (uups.bytes > 0)
            Q_EMIT detailChanged(tr("已下载 UUP 文件 %1 GiB").arg(QString::number(uups.bytes / GiB, 'f', 2)));
        return uups;
    }

    if (runPhase.converting())
        downloadProgress.setConverting();
    const DownloadProgress::Snapshot shot = downloadProgress.update(clock(), listing, isoSize);
    if (shot.phase == DownloadProgress::Phase::Converting) {
        showConverting();
        // How long the conversion takes is not known: the bar only shows
        // that it is busy.
        Q_EMIT progressChanged(qMax<qint64>(1, isoSize), 0);
    } else {
        Q_EMIT progressChanged(shot.done, shot.total);
    }
    Q_EMIT detailChanged(shot.detail);
    return uups;
}

void IsoJob::watchForStall(const UupFolderState &uups, qint64 logSize, bool isoSeen)
{
    const qint64 now = clock();
    const bool wasStalled = stallWatch.isStalled();
    // Once the ISO is being written the download is over.
    if (!stallWatch.update(now, uups.bytes, uups.newestMs, logSize) || isoSeen)
        return;
    if (!wasStalled)
        appendLog(tr("[提示] UUP 文件和运行日志已 30 分钟没有变化，下载似乎已停滞；任务仍在运行"));
    Q_EMIT detailChanged(tr("下载似乎已停滞：%1 分钟没有任何进展（任务仍在运行，可自行决定是否取消）")
                                 .arg((now - stallWatch.lastChangeAt()) / 60000));
}

QString IsoJob::lastLogLine() const
{
    QFile log(filePath(JobFiles::runLogFileName()));
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    const qint64 tailSize = 64 * 1024;
    if (log.size() > tailSize)
        log.seek(log.size() - tailSize);
    const QStringList lines = RunOutputDecoder::decodeAll(log.read(tailSize)).split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        // The line goes into a message: without the run's colours and
        // control characters.
        const QString text = LogText::forDisplay(*line).trimmed();
        if (!text.isEmpty())
            return text.left(500);
    }
    return QString();
}

void IsoJob::tick()
{
    if (jobState != Running)
        return;

    readLogChunk();

    const QStringList isos = QDir(workDir).entryList({ QStringLiteral("*.iso") }, QDir::Files,
                                                     QDir::Name | QDir::IgnoreCase);
    const QString isoPath = isos.isEmpty() ? QString() : filePath(isos.first());
    const qint64 isoSize = isos.isEmpty() ? 0 : QFileInfo(isoPath).size();
    // One listing of "UUPs" serves the progress and the stall notice.
    const UupFolderState uups = showProgress(Platform::listFiles(filePath(QStringLiteral("UUPs"))),
                                             isos.isEmpty() ? -1 : isoSize);
    const bool isoLargeEnough = isoSize > IsoMinimumSize;
    const QString flagPath = filePath(JobFiles::exitFileName());

    // The run creates its exit file before it writes the code into it: an
    // empty one from a run that is still going is judged on a later tick.
    const bool exitWritten = QFileInfo::exists(flagPath)
            && !(readExitCode(flagPath).isEmpty() && control->alive(pid));
    if (exitWritten) {
        const QString code = readExitCode(flagPath);
        record.exitCode = code;
        if (!code.isEmpty() && code != QLatin1String("0")) {
            // A failed run's ISO is never handed off, whatever its size.
            const QString line = lastLogLine();
            finish(Outcome::Failed, line.isEmpty()
                           ? tr("转换脚本失败（退出码 %1）。请查看日志。").arg(code)
                           : tr("转换脚本失败（退出码 %1）：%2").arg(code, line));
            return;
        }
        // Code 0, or a code the run could not write: the ISO decides.
        if (isoLargeEnough) {
            complete(isoPath);
            return;
        }
        finish(Outcome::Failed, tr("转换脚本已退出（退出码 %1），但未检测到 ISO。请查看日志。")
                                        .arg(code.isEmpty() ? QStringLiteral("?") : code));
        return;
    }

    if (!control->alive(pid)) {
        // The exit file is written just before the run ends; one that
        // appeared since the look above is judged on the next tick.
        if (QFileInfo::exists(flagPath))
            return;
        // Ended from outside by the console program's cancel, which records
        // it as cancelled.
        const std::optional<JobRecord> onDisk = JobRecord::read(workDir);
        if (onDisk && onDisk->pid == pid && onDisk->state == QLatin1String("cancelled")) {
            finish(Outcome::Cancelled, tr("任务已取消（转换进程已在别处结束）"));
            return;
        }
        finish(Outcome::Failed, tr("转换进程已结束，但没有写下退出码（%1）。请查看日志。").arg(JobFiles::exitFileName()));
        return;
    }

    // A run that is alive but can no longer write its exit file: the ISO may
    // count as finished once it and the log have been quiet for a minute and
    // no process holds the ISO for writing.
    const qint64 now = clock();
    const qint64 logSize = QFileInfo(filePath(JobFiles::runLogFileName())).size();
    watchForStall(uups, logSize, !isos.isEmpty());
    if (isoSize != lastIsoSize || logSize != lastLogSize) {
        lastIsoSize = isoSize;
        lastLogSize = logSize;
        unchangedSince = now;
    } else if (isoLargeEnough && now - unchangedSince >= QuietCompletionMs && control->noWriterHolds(isoPath)) {
        appendLog(tr("[提示] ISO 与日志已一分钟没有变化，且没有进程在写入它，视为已完成"));
        complete(isoPath);
        return;
    }

    if (now - startedAt > JobTimeLimitMs) {
        const QString refusal = killRunText(control->killTree(pid));
        if (!refusal.isEmpty())
            appendLog(refusal);
        finish(Outcome::TimedOut, refusal.isEmpty() ? tr("任务超时（6 小时），已结束转换进程")
                                                    : tr("任务超时（6 小时），已停止监控；%1").arg(refusal));
        return;
    }
}

void IsoJob::complete(const QString &isoPath)
{
    monitorTimer->stop();
    record.isoName = QFileInfo(isoPath).fileName();
    setState(HandingOff);
    const QString finalPath = handOff(isoPath);
    Q_EMIT stageChanged(tr("ISO 制作完成"));
    Q_EMIT detailChanged(QFileInfo(finalPath).fileName());
    appendLog(tr("ISO 已生成：%1").arg(finalPath));
    finish(Outcome::Completed, finalPath);
}
