// A hand-off never leaves a file under an ISO's name that is not the whole
// ISO; the checksum is of the ISO where it ended up.
#include "client/job/isodelivery.h"

#include "client/job/downloadprogress.h"
#include "client/job/isohasher.h"

#include <QFileInfo>

// The one hasher serves every ISO, so its signals are connected once here, while each hand-off
// gets an object and connections of its own in handOff().
IsoDelivery::IsoDelivery(QObject *parent)
    : QObject(parent)
    , hasher(new IsoHasher(this))
{
    connect(hasher, &IsoHasher::progressChanged, this, [this](qint64 done, qint64 total) {
        Q_EMIT hashProgress(done, total);
        Q_EMIT detailChanged(tr("%1 / %2 GiB").arg(DownloadProgress::gibText(done), DownloadProgress::gibText(total)));
    });
    connect(hasher, &IsoHasher::finished, this, &IsoDelivery::onHashed);
}

IsoDelivery::~IsoDelivery()
{
    // Deleted here rather than left to QObject's child cleanup, so that its thread has ended while
    // this object's members still exist. The wait can last as long as the chunk being copied.
    delete handoff;
    handoff = nullptr;
}

void IsoDelivery::note(const QString &line)
{
    Q_EMIT logText(line + QLatin1Char('\n'));
}

void IsoDelivery::handOff(const QString &isoPath, const QString &output)
{
    // Kept because the log lines are written only when the hand-off ends, in onHandOffDone().
    outputDir = output;
    auto *started = new IsoHandoff(isoPath, outputDir, this);
    handoff = started;
    Q_EMIT stageChanged(tr("正在移动到输出目录…"));
    Q_EMIT detailChanged(QFileInfo(isoPath).fileName());
    // What the hand-off's thread tells comes queued; a hand-off that is no
    // longer the current one says nothing.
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
        // The progress signal carries only byte counts; copying is emitted before the first of
        // them, so the name is known by then.
        copyName = name;
        Q_EMIT stageChanged(tr("正在复制到输出目录（跨盘，请稍候）…"));
    });
    connect(started, &IsoHandoff::progress, this, [this, started](qlonglong copied, qlonglong total) {
        if (started != handoff)
            return;
        Q_EMIT copyProgress(copied, total);
        Q_EMIT detailChanged(tr("%1：已复制 %2 / %3 GiB")
                                     .arg(copyName, DownloadProgress::gibText(copied), DownloadProgress::gibText(total)));
    });
    connect(started, &IsoHandoff::done, this, [this, started] { onHandOffDone(started); });
    // Started last: a signal the thread emitted before its connection was made would be lost.
    started->start();
}

void IsoDelivery::onHandOffDone(IsoHandoff *finished)
{
    if (finished != handoff)
        return;
    // Cleared before handedOff is emitted, so that a receiver finds isHandingOff() false and a
    // cancel() from then on reaches the hasher.
    handoff = nullptr;
    // This runs inside a signal of finished itself, so it can't be deleted directly; it stays
    // valid for the calls below.
    finished->deleteLater();
    const IsoHandoff::Result result = finished->result();
    // A cancelled hand-off yields no lines, so the log stays silent about it.
    for (const QString &line : IsoHandoff::logLines(result, finished->isoPath(), outputDir))
        note(line);
    Q_EMIT handedOff(result, finished->isoPath());
}

void IsoDelivery::hash(const QString &isoPath, const QStringList &editions)
{
    const QFileInfo iso(isoPath);
    // This path calls onHashed() directly, so hashed is emitted before hash() returns; a folder at
    // that path ends here too.
    if (!iso.isFile()) {
        // The hand-off kept nothing to hash.
        onHashed(QString(), QString(), tr("找不到 ISO 文件：%1").arg(isoPath));
        return;
    }
    Q_EMIT hashingStarted();
    Q_EMIT stageChanged(tr("正在校验 ISO（SHA-256）…"));
    Q_EMIT detailChanged(iso.fileName());
    Q_EMIT hashProgress(0, iso.size());
    hasher->start(isoPath, editions);
}

void IsoDelivery::onHashed(const QString &hex, const QString &sumFile, const QString &error)
{
    // One error text serves two cases: with hex empty it explains the missing checksum, with only
    // sumFile empty the unwritten sum file.
    if (hex.isEmpty())
        note(tr("[警告] 无法计算 ISO 的 SHA-256：%1").arg(error));
    else
        note(tr("SHA-256：%1").arg(hex));
    if (!hex.isEmpty() && sumFile.isEmpty())
        note(tr("[警告] 无法写入校验文件：%1").arg(error));
    else if (!sumFile.isEmpty())
        note(tr("校验文件已写入：%1").arg(sumFile));
    Q_EMIT hashed(hex, sumFile, error);
}

void IsoDelivery::cancel()
{
    // The pointer stays set, since the hand-off still emits done. onHandOffDone() then reports
    // what really happened, which may be Moved if the rename was already through.
    if (handoff)
        handoff->cancel();
    else
        hasher->cancel(); // reports nothing more
}
