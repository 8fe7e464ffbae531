// The ISO handed to the output directory: the job's own, or an earlier
// job's finished one that was still in the work directory. A hand-off never
// leaves a file under an ISO's name that is not the whole ISO.
#include "client/job/isojob.h"

#include "client/catalogue/servicenames.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr double GiB = 1073741824.0;

QString gibText(qint64 bytes)
{
    return QString::number(bytes / GiB, 'f', 2);
}

} // namespace

void IsoJob::beginHandOff(const QString &isoPath, HandOffFor purpose)
{
    handOffPurpose = purpose;
    auto *started = new IsoHandoff(isoPath, outputDir, this);
    handoff = started;
    Q_EMIT stageChanged(tr("正在移动到输出目录…"));
    Q_EMIT detailChanged(QFileInfo(isoPath).fileName());
    // What the hand-off's thread tells comes queued; a hand-off that is no
    // longer the job's says nothing.
    connect(started, &IsoHandoff::moving, this, [this, started](const QString &name) {
        if (started == handoff)
            Q_EMIT detailChanged(name);
    });
    connect(started, &IsoHandoff::waitingForHolder, this, [this, started](int limitSeconds) {
        if (started == handoff)
            Q_EMIT stageChanged(tr("ISO 正被其他程序占用，正在等它释放（最多 %1 秒）…").arg(limitSeconds));
    });
    connect(started, &IsoHandoff::copying, this, [this, started](const QString &name) {
        if (started != handoff)
            return;
        copyName = name;
        Q_EMIT stageChanged(tr("正在复制到输出目录（跨盘，请稍候）…"));
    });
    connect(started, &IsoHandoff::progress, this, [this, started](qlonglong copied, qlonglong total) {
        if (started != handoff)
            return;
        Q_EMIT progressChanged(copied, total);
        Q_EMIT detailChanged(tr("%1：已复制 %2 / %3 GiB").arg(copyName, gibText(copied), gibText(total)));
    });
    connect(started, &IsoHandoff::done, this, [this, started] { onHandOffDone(started); });
    started->start();
}

void IsoJob::onHandOffDone(IsoHandoff *finished)
{
    if (finished != handoff)
        return;
    handoff = nullptr;
    finished->deleteLater();
    const IsoHandoff::Result result = finished->result();
    const QString isoPath = finished->isoPath();
    const bool leftover = handOffPurpose == HandOffFor::Leftover;
    // An earlier job's ISO that stays in the work folder is still that job's
    // finished ISO: its record says so, for the next start.
    const std::optional<JobState> keptRecordState = leftover ? std::optional(JobState::Completed) : std::nullopt;

    for (const QString &line : IsoHandoff::logLines(result, isoPath, outputDir))
        appendLog(line);
    switch (result.outcome) {
    case IsoHandoff::Result::Moved: break;
    case IsoHandoff::Result::Copied:
        if (result.sourceKept)
            record.isoCopiedTo = result.dest;
        break;
    case IsoHandoff::Result::Cancelled:
        finish(Outcome::Cancelled, tr("任务已取消，ISO 仍在工作目录中：%1").arg(isoPath), keptRecordState);
        return;
    case IsoHandoff::Result::Failed:
        if (leftover) {
            finish(Outcome::Failed,
                   tr("工作目录里还有上次生成的 ISO，无法移动到输出目录，请手动处理后再开始：%1").arg(isoPath),
                   keptRecordState);
            return;
        }
        break;
    }
    if (leftover) {
        startNewJob();
        return;
    }
    const bool placed = result.outcome != IsoHandoff::Result::Failed;
    const QString finalPath = placed ? result.dest : isoPath;
    appendLog(tr("ISO 已生成：%1").arg(finalPath));
    if (record.multiEdition())
        appendLog(tr("ISO 包含的版本：%1").arg(ServiceNames::editionsText(isoEditions())));
    ending = JobOutcome();
    ending.isoPath = finalPath;
    ending.delivered = placed;
    ending.editions = isoEditions();
    sourceKept = result.sourceKept;
    beginHashing();
}
