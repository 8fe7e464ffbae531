#include "client/job/leftoverisos.h"

#include "client/job/jobfiles.h"
#include "platform/filelisting.h"
#include "platform/platform.h"

#include <QFileInfo>

#include <algorithm>

QString LeftoverIsos::finishedIso(const QString &dir, const JobRecord &record, const QString &earlierExitCode)
{
    // Only the ISO of a run that ended with 0 is a result: one whose
    // hand-off failed, was cut short or cancelled, or one of a run that
    // ended while no program followed it.
    const bool handedOff = record.state == JobState::Completed || record.state == JobState::HandingOff
            || (record.state == JobState::Cancelled && !record.isoName.isEmpty());
    if (handedOff && (record.exitCode.isEmpty() || record.exitCode == QLatin1String("0")))
        return record.isoName;
    if (!record.live() || earlierExitCode != QLatin1String("0"))
        return QString();
    const QList<Platform::ListedFile> files = Platform::listFiles(dir);
    const QString name = JobFiles::runIsoName(files, record.startedAt, record.build(), record.lang(),
                                              record.multiEdition());
    for (const Platform::ListedFile &file : files) {
        if (file.name == name && file.size <= IsoMinimumSize)
            return QString();
    }
    return name;
}

LeftoverIsos::Sorted LeftoverIsos::sort(const QString &dir, const JobRecord &record, const QString &earlierExitCode)
{
    Sorted found;
    const QList<Platform::ListedFile> files = Platform::listFiles(dir);
    // Only the ISO of a run that ended with 0 is a result: one whose hand-off
    // failed, was cut short or cancelled, or one of a run that ended while no
    // program followed it. Any other is the partial of a run that did not
    // finish.
    const QString finishedName = finishedIso(dir, record, earlierExitCode);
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
        const QString isoPath = dir + QLatin1Char('/') + name;
        if (!finishedName.isEmpty() && name == finishedName && copiedTo.isEmpty()) {
            if (record.state != JobState::Completed)
                found.notes << tr("[提示] 上次的任务已完成，但它的 ISO 还在工作目录里，现在移到输出目录：%1").arg(name);
            found.finishedIso = isoPath;
            continue;
        }
        const QString aside = JobFiles::freeFileName(name + JobFiles::partialSuffix(), [&dir](const QString &candidate) {
            return QFileInfo::exists(dir + QLatin1Char('/') + candidate);
        });
        const bool setAside = Platform::moveWithinVolume(isoPath, dir + QLatin1Char('/') + aside);
        if (!copiedTo.isEmpty() && name == finishedName) {
            // Its copy is the result; this one may still be held, and is
            // left where it is rather than keep the job from starting.
            found.notes << (setAside ? tr("[提示] 工作目录里的 %1 已复制到 %2，不会再次移动，已改名为 %3").arg(name, copiedTo, aside)
                               : tr("[提示] 工作目录里的 %1 已复制到 %2，不会再次移动；它仍无法改名，可在确认复制完好后手动删除")
                                         .arg(name, copiedTo));
            continue;
        }
        if (!setAside) {
            found.refusal = tr("工作目录里有上次未完成的 ISO，无法改名，请手动处理后再开始：%1").arg(isoPath);
            return found;
        }
        found.notes << tr("[提示] 工作目录里有上次未完成的 ISO，已改名为 %1，不会当作本次结果").arg(aside);
    }
    return found;
}
