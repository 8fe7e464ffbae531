// Launch the prepared run and follow it through the work directory.
#include "client/uupclient.h"

#include "client/jobfiles.h"
#include "client/proxysettings.h"
#include "client/roomcheck.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

constexpr qint64 IsoMinimumSize = 52428800;     // 50 MiB: smaller files are not the image
constexpr int StableTicksNeeded = 3;
constexpr qint64 JobTimeLimitMs = 21600000;     // 6 hours
constexpr double GiB = 1073741824.0;

} // namespace

void UupClient::launchRun(const QString &workDir)
{
    if (!QFileInfo(workDir + QLatin1Char('/') + Platform::packScriptName()).isFile()) {
        failJob(tr("转换包中没有本系统可用的脚本 %1，无法开始转换").arg(Platform::packScriptName()));
        return;
    }

    // Nothing is downloaded for a job that cannot fit.
    const QString room = roomProblem(workDir);
    if (!room.isEmpty()) {
        failJob(room);
        return;
    }

    Q_EMIT stageChanged(tr("正在下载 UUP 文件并制作 ISO…"));
    Q_EMIT detailChanged(tr("已请求管理员权限，请在 UAC 提示中点击「是」"));
    appendLog(tr("[4/4] 启动官方下载/转换脚本（需管理员权限）…"));

    const Platform::LaunchResult launched =
            Platform::launchRun(workDir, ProxySettings::runEnvironment(proxyUrl));
    if (!launched.ok) {
        failJob(tr("无法以管理员身份启动（UAC 被拒绝或失败，错误码 %1）").arg(launched.errorCode));
        return;
    }
    scriptPid = launched.pid;
    monitorTimer->start(1000);
}

void UupClient::onMonitor()
{
    if (!running)
        return;

    // Run log: only the bytes beyond what was already shown are read.
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly)) {
        const qint64 size = log.size();
        if (size > logOffset && log.seek(logOffset)) {
            const QByteArray tail = log.read(size - logOffset);
            logOffset += tail.size();
            const QString text = logDecoder.decode(tail);
            if (!text.isEmpty())
                Q_EMIT logText(text);
        }
    }

    // Download size
    const QString workDir = QFileInfo(logPath).path();
    const QFileInfoList uups = QDir(workDir + QStringLiteral("/UUPs")).entryInfoList(QDir::Files);
    const QStringList isos = QDir(workDir).entryList({ QStringLiteral("*.iso") }, QDir::Files,
                                                     QDir::Name | QDir::IgnoreCase);
    reportDownload(uups, isos.isEmpty() ? -1 : QFileInfo(workDir + QLatin1Char('/') + isos.first()).size());

    // ISO: complete once its size has held for three further ticks.
    if (isos.isEmpty()) {
        // An ISO that vanished starts over when it comes back.
        lastIsoSize = 0;
        stableTicks = 0;
    } else {
        const QString isoPath = workDir + QLatin1Char('/') + isos.first();
        const qint64 size = QFileInfo(isoPath).size();
        if (size <= IsoMinimumSize) {
            lastIsoSize = size;
            stableTicks = 0;
        } else if (size == lastIsoSize) {
            if (++stableTicks >= StableTicksNeeded) {
                completeJob(isoPath);
                return;
            }
        } else {
            lastIsoSize = size;
            stableTicks = 0;
        }
    }

    // Exit file without an ISO: the script gave up.
    if (isos.isEmpty() && QFileInfo::exists(flagPath)) {
        monitorTimer->stop();
        running = false;
        QString code;
        QFile flag(flagPath);
        if (flag.open(QIODevice::ReadOnly))
            code = QString::fromLocal8Bit(flag.readAll()).trimmed();
        if (code.isEmpty())
            code = QStringLiteral("?");
        Q_EMIT errorOccurred(tr("转换脚本已退出（退出码 %1），但未检测到 ISO。请查看日志。").arg(code));
        return;
    }

    if (currentTime() - startedAt > JobTimeLimitMs) {
        failJob(tr("任务超时（6 小时），已停止监控"));
        return;
    }
}

void UupClient::reportDownload(const QFileInfoList &uups, qint64 isoSize)
{
    if (!downloadProgress.hasFiles()) {
        qint64 downloaded = 0;
        for (const QFileInfo &file : uups)
            downloaded += file.size();
        if (isoSize >= 0 && !convertingShown) {
            convertingShown = true;
            Q_EMIT stageChanged(tr("正在转换为 ISO…"));
        }
        Q_EMIT progressChanged(downloaded, 0);
        if (downloaded > 0)
            Q_EMIT detailChanged(tr("已下载 UUP 文件 %1 GiB").arg(QString::number(downloaded / GiB, 'f', 2)));
        return;
    }

    QHash<QString, qint64> listing;
    listing.reserve(uups.size());
    for (const QFileInfo &file : uups)
        listing.insert(file.fileName(), file.size());
    const DownloadProgress::Snapshot shot = downloadProgress.update(currentTime(), listing, isoSize);
    if (shot.phase == DownloadProgress::Phase::Converting) {
        if (!convertingShown) {
            convertingShown = true;
            Q_EMIT stageChanged(tr("正在转换为 ISO…"));
        }
        // How long the conversion takes is not known: the bar only shows
        // that it is busy.
        Q_EMIT progressChanged(qMax<qint64>(1, isoSize), 0);
    } else {
        Q_EMIT progressChanged(shot.done, shot.total);
    }
    Q_EMIT detailChanged(shot.detail);
}

QString UupClient::roomProblem(const QString &workDir)
{
    if (!downloadProgress.hasFiles()) {
        appendLog(fileListFailed ? tr("[警告] 不知道 UUP 文件的大小，跳过磁盘空间检查")
                                 : tr("[警告] UUP 文件列表尚未返回，跳过磁盘空间检查"));
        return {};
    }
    QHash<QString, qint64> listing;
    const QFileInfoList uups = QDir(workDir + QStringLiteral("/UUPs")).entryInfoList(QDir::Files);
    for (const QFileInfo &file : uups)
        listing.insert(file.fileName(), file.size());
    RoomCheck::Folder work{ workDir, 0, RoomCheck::freeBytes(workDir) };
    RoomCheck::Folder output{ QDir::cleanPath(outputDir), 0, RoomCheck::freeBytes(outputDir) };
    RoomCheck::needs(downloadProgress.total(), downloadProgress.presentBytes(listing),
                     RoomCheck::sameVolume(workDir, outputDir), &work, &output);
    return RoomCheck::problem(work, output);
}

void UupClient::completeJob(const QString &isoPath)
{
    monitorTimer->stop();
    running = false;
    const QString finalPath = moveIsoToOutput(isoPath);
    Q_EMIT stageChanged(tr("ISO 制作完成"));
    Q_EMIT detailChanged(QFileInfo(finalPath).fileName());
    appendLog(tr("ISO 已生成：%1").arg(finalPath));
    Q_EMIT finished(finalPath);
}
