/*
 * Decides whether a process id still stands for the recorded run by comparing the recorded
 * identity with what the system reports now. Tests that need no lookup come first, and a finding
 * starts as Stale, so an early return that sets just a reason permits no action. Records and noted
 * keepers go through the same check; runs without an id are judged by file times instead.
 */
#include "client/job/runidentity.h"

#include "client/job/jobfiles.h"
#include "client/job/jobrecord.h"
#include "platform/filelisting.h"

#include <QDir>
#include <QFileInfo>

// More than a query: once the keeper is gone, a call also ends what it left, so repeated calls can
// move from Alive to Ended.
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
    // Must precede the lookup, so that endRunRemains() is never handed a null identity.
    if (identity.isNull()) {
        finding.reason = tr("记录中没有进程 %1 的启动时间，无法确认它是转换进程").arg(pid);
        return finding;
    }
    const Platform::ProcessLookup found = control.lookUp(pid);
    switch (found.state) {
    case Platform::ProcessLookup::Gone: {
        // A keeper that was killed may have left processes of its run: they
        // are ended now, and until none is left the run is not over.
        const int remains = control.endRunRemains(pid, identity);
        if (remains > 0) {
            finding.verdict = Verdict::Alive;
            finding.reason = tr("转换的守护进程（进程 %1）已结束，正在结束它留下的 %n 个进程", nullptr, remains).arg(pid);
            return finding;
        }
        finding.verdict = Verdict::Ended;
        return finding;
    }
    case Platform::ProcessLookup::Unreadable:
        // Not being let look is no sign that it has ended: the run may be
        // going under another account, and is treated as going.
        finding.verdict = Verdict::Alive;
        finding.reason = Platform::runsAutorunCmd()
                ? tr("无法读取进程 %1 的信息（没有权限），转换可能仍在运行；如需结束它，请在任务管理器中结束以管理员身份运行的 kilnworth-run.exe").arg(pid)
                : tr("无法读取进程 %1 的信息（没有权限），转换可能仍在运行；如需结束它，请以有权限的用户结束进程 %1（kilnworth-run）").arg(pid);
        return finding;
    case Platform::ProcessLookup::Running:
        break;
    }
    // Compared before the keeper test, because a reused id may belong to the keeper of a different
    // run.
    if (found.identity != identity) {
        finding.reason = tr("进程号 %1 现在属于另一个进程（启动时间不同）").arg(pid);
        return finding;
    }
    if (!found.keeper) {
        finding.reason = tr("进程号 %1 属于另一个程序，不是 Kilnworth 的转换守护进程 kilnworth-run").arg(pid);
        return finding;
    }
    finding.verdict = Verdict::Alive;
    return finding;
}

RunIdentity::Finding RunIdentity::check(const JobRecord &record, RunControl &control)
{
    // The keeper is recorded as soon as it is launched: a run recorded as
    // launched without one has nothing behind it to follow.
    if (record.pid == 0 && record.launched()) {
        Finding finding;
        finding.reason = tr("记录说转换已经启动，却没有记下它的进程号");
        return finding;
    }
    // A record without an id that was not launched also comes here and gets NoProcess.
    return check(record.pid, record.runIdentity, control);
}

bool RunIdentity::adoptNotedKeeper(JobRecord *record, const QString &workDir, RunControl &control)
{
    // A record that already names a process is never overwritten.
    if (record->state != JobState::Preparing || record->pid != 0)
        return false;
    quint32 notedPid = 0;
    Platform::ProcessIdentity noted;
    if (!Platform::readKeeperNote(workDir, &notedPid, &noted))
        return false;
    if (check(notedPid, noted, control).verdict != Verdict::Alive)
        return false;
    // Changes the record in memory; saving it is left to the caller.
    record->state = JobState::Running;
    record->pid = notedPid;
    record->runIdentity = noted;
    return true;
}

bool RunIdentity::filesShowRunGoing(const QString &workDir, qint64 nowMs)
{
    // Its mere existence settles the matter, even while it is still empty.
    if (QFileInfo::exists(workDir + QLatin1Char('/') + JobFiles::exitFileName()))
        return false;
    const QFileInfo log(workDir + QLatin1Char('/') + JobFiles::runLogFileName());
    // A missing log counts as 0, so a folder with none of these files ends with newest at 0 and is
    // not going.
    qint64 newest = log.exists() ? log.lastModified().toMSecsSinceEpoch() : 0;
    for (const Platform::ListedFile &file : Platform::listFiles(workDir + QStringLiteral("/UUPs")))
        newest = qMax(newest, file.modifiedMs);
    const QStringList isos = QDir(workDir).entryList({ QStringLiteral("*.iso") }, QDir::Files);
    for (const QString &iso : isos)
        newest = qMax(newest, QFileInfo(workDir + QLatin1Char('/') + iso).lastModified().toMSecsSinceEpoch());
    // The limit is 7,200,000 ms: a change 1 h 59 min ago still counts as going, one exactly two
    // hours ago does not. A file time later than nowMs gives a negative age and counts as going.
    return newest > 0 && nowMs - newest < NoProgressLimitMs;
}
