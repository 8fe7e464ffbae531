// The pack is saved as it arrives and expanded on a worker thread, so that
// neither its size nor its expansion holds up the job's thread.
#include "client/job/packstep.h"

#include "client/job/jobfiles.h"
#include "client/job/packexpansion.h"
#include "client/job/unattendedrun.h"

#include <QFileInfo>

PackStep::PackStep(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent)
    , download(new PackDownload(manager, this))
{
    connect(download, &PackDownload::finished, this, &PackStep::onDownloaded);
    // A total of zero or less, such as the -1 Qt reports for an unknown length, is shown as "?".
    // With 300000 of 512000 bytes received the text reads 292 / 500.
    connect(download, &PackDownload::progress, this, [this](qlonglong received, qlonglong total) {
        Q_EMIT progress(received, total);
        const QString totalText = total > 0 ? QString::number(total / 1024) : QStringLiteral("?");
        // Both figures in whole KiB, rounded the same way, so that the
        // count never passes the total.
        Q_EMIT detailChanged(tr("转换包 %1 / %2").arg(QString::number(received / 1024), totalText));
    });
}

PackStep::~PackStep()
{
    abort();
}

void PackStep::note(const QString &line)
{
    Q_EMIT logText(line + QLatin1Char('\n'));
}

void PackStep::start(const QString &siteBaseUrl, const JobRequest &request, const QString &directory)
{
    // Clears away an earlier download or expansion first, while zipPath and workDir still belong
    // to it.
    abort();
    workDir = directory;
    // A pack for several editions is named as one, not after its first.
    zipPath = workDir + QLatin1Char('/')
            + JobFiles::zipFileName(request.build.build, request.lang,
                                    request.multiEdition() ? QStringLiteral("multi") : request.edition());
    Q_EMIT stageChanged(tr("正在生成 UUP 转换包…"));
    note(tr("[1/4] 请求官方转换包：%1").arg(PackDownload::requestUrl(siteBaseUrl, request).toString()));
    download->start(siteBaseUrl, request, zipPath);
}

void PackStep::abort()
{
    download->abort();
    // The destructor sets the cancel flag and waits for the worker, so no file is written into
    // workDir after this returns. With the object gone, its finished signal can no longer reach
    // onExpanded either.
    delete expansion;
    expansion = nullptr;
    cancelling = false;
}

void PackStep::cancelExpansion()
{
    if (!expansion)
        return;
    // Set before the request to stop, because onExpanded tells a cancel from a failure by this
    // flag alone, not by the error text.
    cancelling = true;
    expansion->cancel();
}

void PackStep::onDownloaded(const PackDownload::Result &result)
{
    switch (result.outcome) {
    case PackDownload::Result::Outcome::Saved: break;
    case PackDownload::Result::Outcome::AtService:
        Q_EMIT failed(result.text, true);
        return;
    case PackDownload::Result::Outcome::NotSaved:
        Q_EMIT failed(result.text, false);
        return;
    }
    note(tr("[2/4] 转换包已保存：%1（%2 字节）").arg(zipPath, QString::number(result.bytes)));
    Q_EMIT saved();
    Q_EMIT stageChanged(tr("正在解压转换包…"));
    cancelling = false;
    expansion = new PackExpansion(this);
    connect(expansion, &PackExpansion::finished, this, &PackStep::onExpanded);
    expansion->start(zipPath, workDir);
}

void PackStep::onExpanded(bool ok, const QString &errorText)
{
    // This runs inside the expansion's own signal, so the object is deleted later from the event
    // loop. The pointer is cleared at once: isExpanding is then false for whoever handles the
    // signals below, and a new start finds nothing left to delete.
    expansion->deleteLater();
    expansion = nullptr;
    // Looked at before ok, so an expansion that completed just before the cancel reached it still
    // ends in cancelled and not in ready.
    if (cancelling) {
        cancelling = false;
        Q_EMIT cancelled();
        return;
    }
    if (!ok) {
        Q_EMIT failed(tr("解压失败：%1").arg(errorText), false);
        return;
    }
    // An archive can expand without an error and still not hold the script the run depends on.
    if (!QFileInfo(workDir + QStringLiteral("/uup_download_windows.cmd")).isFile()) {
        Q_EMIT failed(tr("解压后未找到 uup_download_windows.cmd"), false);
        return;
    }
    note(tr("[3/4] 转换包已解压，正在准备无人值守运行…"));
    // An empty string means the folder is prepared; anything else is the message to show.
    const QString problem = UnattendedRun::prepare(workDir);
    if (!problem.isEmpty()) {
        Q_EMIT failed(problem, false);
        return;
    }
    Q_EMIT ready();
}
