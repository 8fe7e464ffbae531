#include "client/runidentity.h"

#include "client/jobfiles.h"
#include "client/jobrecord.h"
#include "platform/filelisting.h"

#include <QDir>
#include <QFileInfo>

RunIdentity::Finding RunIdentity::check(quint32 pid, const Platform::ProcessIdentity &identity,
                                        RunControl &control)
{
    Finding finding;
    if (pid == 0) {
        finding.verdict = Verdict::NoProcess;
        return finding;
    }
    switch (control.pidProblem(pid)) {
    case Platform::PidProblem::None:
        break;
    case Platform::PidProblem::Reserved:
        finding.reason = tr("进程号 %1 属于系统，不可能是转换进程").arg(pid);
        return finding;
    case Platform::PidProblem::OutOfRange:
        finding.reason = tr("进程号 %1 超出系统的进程号范围").arg(pid);
        return finding;
    case Platform::PidProblem::Own:
        finding.reason = tr("进程号 %1 是本程序自己的进程").arg(pid);
        return finding;
    }
    if (identity.isNull()) {
        finding.reason = tr("记录中没有进程 %1 的启动时间，无法确认它是转换进程").arg(pid);
        return finding;
    }
    const Platform::ProcessLookup found = control.lookUp(pid);
    switch (found.state) {
    case Platform::ProcessLookup::Gone:
        finding.verdict = Verdict::Ended;
        return finding;
    case Platform::ProcessLookup::Unreadable:
        finding.reason = tr("无法读取进程 %1 的信息，无法确认它是转换进程").arg(pid);
        return finding;
    case Platform::ProcessLookup::Running:
        break;
    }
    if (found.identity != identity) {
        finding.reason = tr("进程号 %1 现在属于另一个进程（启动时间不同）").arg(pid);
        return finding;
    }
    finding.verdict = Verdict::Alive;
    return finding;
}

RunIdentity::Finding RunIdentity::check(const JobRecord &record, RunControl &control)
{
    return check(record.pid, record.runIdentity, control);
}

bool RunIdentity::filesShowRunGoing(const QString &workDir, qint64 nowMs)
{
    if (QFileInfo::exists(workDir + QLatin1Char('/') + JobFiles::exitFileName()))
        return false;
    const QFileInfo log(workDir + QLatin1Char('/') + JobFiles::runLogFileName());
    qint64 newest = log.exists() ? log.lastModified().toMSecsSinceEpoch() : 0;
    for (const Platform::ListedFile &file : Platform::listFiles(workDir + QStringLiteral("/UUPs")))
        newest = qMax(newest, file.modifiedMs);
    const QStringList isos = QDir(workDir).entryList({ QStringLiteral("*.iso") }, QDir::Files);
    for (const QString &iso : isos)
        newest = qMax(newest, QFileInfo(workDir + QLatin1Char('/') + iso).lastModified().toMSecsSinceEpoch());
    return newest > 0 && nowMs - newest < NoProgressLimitMs;
}
