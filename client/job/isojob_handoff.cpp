// The ISO's way out, as the job sees it: its own finished ISO, or an
// earlier job's finished one that was still in the work folder, handed to
// the output folder; the job's own is then hashed where it went.
#include "client/job/isojob.h"

#include "client/catalogue/servicenames.h"
#include "client/job/isodelivery.h"

#include <QFileInfo>

void IsoJob::beginHandOff(const QString &isoPath, HandOffFor purpose)
{
    handOffPurpose = purpose;
    delivery->handOff(isoPath, outputDir);
}

void IsoJob::onHandedOff(const IsoHandoff::Result &result, const QString &isoPath)
{
    const bool leftover = handOffPurpose == HandOffFor::Leftover;
    // An earlier job's ISO that stays in the work folder is still that job's
    // finished ISO: its record says so, for the next start.
    const std::optional<JobState> keptRecordState = leftover ? std::optional(JobState::Completed) : std::nullopt;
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
    delivery->hash(finalPath, ending.editions);
}

void IsoJob::onHashed(const QString &hex, const QString &sumFile, const QString &error)
{
    ending.sha256 = hex;
    ending.sumFile = sumFile;
    ending.checksumError = hex.isEmpty() || sumFile.isEmpty() ? error : QString();
    completeDelivered();
}

void IsoJob::skipHashing()
{
    // Again here: a cancel heard as the job entered Hashing came before the
    // hasher had started.
    delivery->cancel(); // the checksum reports nothing more
    appendLog(tr("[提示] 已跳过 ISO 的 SHA-256 校验"));
    ending.checksumError = tr("校验已取消");
    completeDelivered();
}

void IsoJob::completeDelivered()
{
    Q_EMIT stageChanged(sourceKept ? tr("ISO 制作完成（工作目录里的原文件未能删除）") : tr("ISO 制作完成"));
    Q_EMIT detailChanged(QFileInfo(ending.isoPath).fileName());
    finish(Outcome::Completed, ending.isoPath);
}
