// Extract the pack and prepare its script for an unattended run.
#include "client/job/isojob.h"

#include "client/job/packexpansion.h"
#include "client/job/unattendedrun.h"

#include <QFileInfo>

// The pack is expanded on a worker thread; the job waits in Preparing and
// goes on in onPackExpanded.
void IsoJob::extractPackage()
{
    Q_EMIT stageChanged(tr("正在解压转换包…"));
    cancelPending = false;
    expansion = new PackExpansion(this);
    connect(expansion, &PackExpansion::finished, this, &IsoJob::onPackExpanded);
    expansion->start(zipPath, workDir);
}

void IsoJob::onPackExpanded(bool ok, const QString &errorText)
{
    expansion->deleteLater();
    expansion = nullptr;
    if (cancelPending) {
        cancelPending = false;
        finish(Outcome::Cancelled, tr("任务已取消"));
        return;
    }
    if (jobState != Preparing)
        return;
    if (!ok) {
        finish(Outcome::Failed, tr("解压失败：%1").arg(errorText));
        return;
    }
    if (!QFileInfo(workDir + QStringLiteral("/uup_download_windows.cmd")).isFile()) {
        finish(Outcome::Failed, tr("解压后未找到 uup_download_windows.cmd"));
        return;
    }
    appendLog(tr("[3/4] 转换包已解压，正在准备无人值守运行…"));
    prepareAndRun();
}

void IsoJob::prepareAndRun()
{
    const QString problem = UnattendedRun::prepare(workDir);
    if (!problem.isEmpty()) {
        finish(Outcome::Failed, problem);
        return;
    }
    launchRun();
}
