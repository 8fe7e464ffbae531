// The last step of a completed job: the ISO's SHA-256, and the sum file
// beside it, computed on the hasher's thread.
#include "client/job/isojob.h"

#include "client/job/isohasher.h"

#include <QFileInfo>

// Needs ending.isoPath and ending.editions filled in beforehand, as both go to the hasher.
void IsoJob::beginHashing()
{
    const QFileInfo iso(ending.isoPath);
    if (!iso.isFile()) {
        // The hand-off kept nothing to hash.
        onHashed(QString(), QString(), tr("找不到 ISO 文件：%1").arg(ending.isoPath));
        return;
    }
    // Set before the hasher starts, because cancel() skips the checksum only while the job is in
    // Hashing.
    setState(Hashing);
    Q_EMIT stageChanged(tr("正在校验 ISO（SHA-256）…"));
    Q_EMIT detailChanged(iso.fileName());
    reportProgress(Step::Hashing, 0, iso.size());
    hasher->start(ending.isoPath, ending.editions);
}

// A missing checksum does not fail the job: every path here ends as Completed, with the reason in
// checksumError.
void IsoJob::onHashed(const QString &hex, const QString &sumFile, const QString &error)
{
    ending.sha256 = hex;
    ending.sumFile = sumFile;
    // A hash without a sum file keeps the error; with both present it is cleared.
    ending.checksumError = hex.isEmpty() || sumFile.isEmpty() ? error : QString();
    if (hex.isEmpty())
        appendLog(tr("[警告] 无法计算 ISO 的 SHA-256：%1").arg(error));
    else
        appendLog(tr("SHA-256：%1").arg(hex));
    // Without a hash the error is already logged above, so it is not repeated for the sum file.
    if (!hex.isEmpty() && sumFile.isEmpty())
        appendLog(tr("[警告] 无法写入校验文件：%1").arg(error));
    else if (!sumFile.isEmpty())
        appendLog(tr("校验文件已写入：%1").arg(sumFile));
    Q_EMIT stageChanged(sourceKept ? tr("ISO 制作完成（工作目录里的原文件未能删除）") : tr("ISO 制作完成"));
    Q_EMIT detailChanged(QFileInfo(ending.isoPath).fileName());
    finish(Outcome::Completed, ending.isoPath);
}

void IsoJob::skipHashing()
{
    // Stopped before finish(), so that no late result ends the job a second time through onHashed.
    hasher->cancel(); // reports nothing more
    const QString why = tr("校验已取消");
    appendLog(tr("[提示] 已跳过 ISO 的 SHA-256 校验"));
    ending.checksumError = why;
    Q_EMIT stageChanged(sourceKept ? tr("ISO 制作完成（工作目录里的原文件未能删除）") : tr("ISO 制作完成"));
    Q_EMIT detailChanged(QFileInfo(ending.isoPath).fileName());
    finish(Outcome::Completed, ending.isoPath);
}
