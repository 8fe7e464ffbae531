// The end of a job: the ISO handed to the output directory, or a cancel.
#include "client/uupclient.h"

#include "client/jobfiles.h"
#include "client/uupfilelist.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTimer>

QString UupClient::moveIsoToOutput(const QString &isoPath)
{
    if (!QFileInfo::exists(isoPath))
        return isoPath;

    const QString target = QDir::cleanPath(outputDir);
    if (!QDir().mkpath(target)) {
        appendLog(tr("[警告] 无法创建输出目录：%1").arg(target));
        return isoPath;
    }
    const QString name = JobFiles::freeFileName(QFileInfo(isoPath).fileName(), [&target](const QString &candidate) {
        return QFileInfo::exists(target + QLatin1Char('/') + candidate);
    });
    const QString dest = target + QLatin1Char('/') + name;

    Q_EMIT stageChanged(tr("正在移动到输出目录…"));
    Q_EMIT detailChanged(name);

    // QFile::rename copies and deletes by itself across file systems.
    if (QFile::rename(isoPath, dest)) {
        appendLog(tr("ISO 已移动到：%1").arg(dest));
        return dest;
    }

    Q_EMIT stageChanged(tr("正在复制到输出目录（跨盘，请稍候）…"));
    if (QFile::copy(isoPath, dest)) {
        QFile::remove(isoPath);
        appendLog(tr("ISO 已复制到：%1").arg(dest));
        return dest;
    }
    appendLog(tr("[警告] ISO 已生成在 %1，但无法移动到 %2（检查权限或剩余空间）").arg(isoPath, target));
    return isoPath;
}

void UupClient::cancel()
{
    fileList->abort();
    if (reply) {
        // The pack request is part of the job: nothing is saved, extracted
        // or launched once it is aborted.
        QNetworkReply *pending = reply;
        reply = nullptr;
        pending->abort();
        appendLog(tr("任务已取消"));
        return;
    }
    if (!running)
        return;

    monitorTimer->stop();
    running = false;
    if (scriptPid != 0) {
        Platform::killRunTree(scriptPid);
        scriptPid = 0;
    }
    appendLog(tr("任务已取消"));
}
