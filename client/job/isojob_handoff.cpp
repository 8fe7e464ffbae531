// The ISO handed to the output directory, and the ISOs an earlier job left
// in the work directory. A hand-off never leaves a file under an ISO's name
// that is not the whole ISO.
#include "client/job/isojob.h"

#include "client/job/jobfiles.h"
#include "client/catalogue/servicenames.h"
#include "client/job/workfolderrule.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr double GiB = 1073741824.0;

QString gibText(qint64 bytes)
{
    return QString::number(bytes / GiB, 'f', 2);
}

} // namespace

bool IsoJob::clearLeftoverIsos(const QString &earlierExitCode, QString *finishedIso)
{
    finishedIso->clear();
    const QList<Platform::ListedFile> files = Platform::listFiles(workDir);
    // Only the ISO of a run that ended with 0 is a result: one whose hand-off
    // failed, was cut short or cancelled, or one of a run that ended while no
    // program followed it. Any other is the partial of a run that did not
    // finish.
    const QString finishedName = folder->finishedIso(record, earlierExitCode);
    // A finished ISO already copied out, whose original could not be removed
    // then: it is set aside like a partial, never handed off a second time.
    const QString copiedTo = finishedName.isEmpty() ? QString() : record.isoCopiedTo;

    QStringList leftovers;
    for (const Platform::ListedFile &file : files) {
        if (file.name.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive))
            leftovers << file.name;
    }
    std::sort(leftovers.begin(), leftovers.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &name : std::as_const(leftovers)) {
        const QString isoPath = filePath(name);
        if (!finishedName.isEmpty() && name == finishedName && copiedTo.isEmpty()) {
            if (record.state != JobState::Completed)
                appendLog(tr("[提示] 上次的任务已完成，但它的 ISO 还在工作目录里，现在移到输出目录：%1").arg(name));
            *finishedIso = isoPath;
            continue;
        }
        const QString aside = JobFiles::freeFileName(name + JobFiles::partialSuffix(), [this](const QString &candidate) {
            return QFileInfo::exists(filePath(candidate));
        });
        const bool setAside = Platform::moveWithinVolume(isoPath, filePath(aside));
        if (!copiedTo.isEmpty() && name == finishedName) {
            // Its copy is the result; this one may still be held, and is
            // left where it is rather than keep the job from starting.
            appendLog(setAside ? tr("[提示] 工作目录里的 %1 已复制到 %2，不会再次移动，已改名为 %3").arg(name, copiedTo, aside)
                               : tr("[提示] 工作目录里的 %1 已复制到 %2，不会再次移动；它仍无法改名，可在确认复制完好后手动删除")
                                         .arg(name, copiedTo));
            continue;
        }
        if (!setAside) {
            Q_EMIT failed(tr("工作目录里有上次未完成的 ISO，无法改名，请手动处理后再开始：%1").arg(isoPath));
            return false;
        }
        appendLog(tr("[提示] 工作目录里有上次未完成的 ISO，已改名为 %1，不会当作本次结果").arg(aside));
    }
    return true;
}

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
