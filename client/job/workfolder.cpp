#include "client/job/workfolder.h"

#include "client/job/jobfiles.h"
#include "platform/filelisting.h"

#include <QDir>

WorkFolder::WorkFolder(const QString &directory, RunControl *runControl)
    : dir(QDir::cleanPath(directory))
    , control(runControl)
{
}

QString WorkFolder::recordPath() const
{
    return dir + QLatin1Char('/') + JobFiles::recordFileName();
}

WorkFolder::Record WorkFolder::record() const
{
    Record read;
    read.value = JobRecord::read(dir, &read.unreadable);
    return read;
}

WorkFolder::Record WorkFolder::recordAdoptingKeeper() const
{
    Record read = record();
    // A run launched after its window had closed is found by its keeper's
    // note, and the record then names it.
    if (read.value && RunIdentity::adoptNotedKeeper(&*read.value, dir, *control))
        writeRecord(*read.value);
    return read;
}

bool WorkFolder::writeRecord(const JobRecord &record) const
{
    return record.write(dir);
}

bool WorkFolder::lock()
{
    if (isLocked())
        return true;
    auto workLock = std::make_unique<WorkLock>(dir);
    if (!workLock->tryLock()) {
        busyText = workLock->busyText();
        return false;
    }
    busyText.clear();
    held = std::move(workLock);
    return true;
}

void WorkFolder::unlock()
{
    held.reset();
}

WorkFolder::RunFinding WorkFolder::judgeRun(const JobRecord &record, qint64 nowMs) const
{
    RunFinding finding;
    if (!record.live())
        return finding;
    const RunIdentity::Finding found = RunIdentity::check(record, *control);
    switch (found.verdict) {
    case RunIdentity::Verdict::Alive:
        finding.run = Run::Alive;
        finding.aliveReason = found.reason;
        break;
    case RunIdentity::Verdict::Ended: finding.run = Run::Ended; break;
    case RunIdentity::Verdict::Stale:
        finding.run = Run::Stale;
        finding.staleReason = found.reason;
        break;
    case RunIdentity::Verdict::NoProcess:
        // Before the launch there is no run; after it, only its files tell.
        if (!record.launched())
            finding.run = Run::NotLaunched;
        else
            finding.run = RunIdentity::filesShowRunGoing(dir, nowMs) ? Run::FilesMoving : Run::Quiet;
        break;
    }
    return finding;
}

WorkFolder::StartCheck WorkFolder::mayStart(qint64 nowMs) const
{
    StartCheck check;
    Record read = recordAdoptingKeeper();
    if (read.unreadable) {
        // It may describe a run that still goes on: it is never taken for
        // no job.
        check.block = StartBlock::UnreadableRecord;
        return check;
    }
    check.earlier = read.value;
    if (!read.value)
        return check;
    const RunFinding found = judgeRun(*read.value, nowMs);
    switch (found.run) {
    case Run::Alive:
        check.block = StartBlock::RunAlive;
        check.aliveReason = found.aliveReason;
        break;
    case Run::FilesMoving: check.block = StartBlock::RunWithoutPidGoing; break;
    case Run::Stale: check.staleNote = found.staleReason; break;
    case Run::NotLaunched:
    case Run::Quiet:
    case Run::Ended: break;
    }
    return check;
}

WorkFolder::Status WorkFolder::status(qint64 nowMs) const
{
    Status status;
    status.read = recordAdoptingKeeper();
    if (!status.read.value)
        return status;
    JobRecord &shown = *status.read.value;
    const RunFinding found = judgeRun(shown, nowMs);
    status.alive = found.run == Run::Alive || found.run == Run::FilesMoving;
    status.stale = found.run == Run::Stale;
    status.staleReason = found.staleReason;
    if (status.stale) {
        // Said once: the record is marked ended, and no process is touched.
        JobRecord ended = shown;
        ended.state = JobState::Stale;
        status.staleNotWritten = !writeRecord(ended);
    }
    return status;
}

WorkFolder::Cancel WorkFolder::cancelRecordedRun() const
{
    Cancel cancel;
    const Record read = recordAdoptingKeeper();
    if (read.unreadable) {
        cancel.result = CancelResult::Unreadable;
        return cancel;
    }
    if (!read.value || !read.value->live()) {
        cancel.result = read.value ? CancelResult::NotLive : CancelResult::NoRecord;
        return cancel;
    }
    JobRecord recorded = *read.value;
    cancel.pid = recorded.pid;
    const RunIdentity::Finding found = RunIdentity::check(recorded, *control);
    switch (found.verdict) {
    case RunIdentity::Verdict::NoProcess:
        cancel.result = recorded.launched() ? CancelResult::NoProcess : CancelResult::NotLaunched;
        return cancel;
    case RunIdentity::Verdict::Ended:
        cancel.result = CancelResult::Ended;
        return cancel;
    case RunIdentity::Verdict::Stale: {
        JobRecord ended = recorded;
        ended.state = JobState::Stale;
        writeRecord(ended);
        cancel.result = CancelResult::Stale;
        cancel.staleReason = found.reason;
        return cancel;
    }
    case RunIdentity::Verdict::Alive:
        break;
    }
    const JobState liveState = recorded.state;
    recorded.state = JobState::Cancelled;
    cancel.recordNotWritten = !writeRecord(recorded);
    switch (control->killTree(recorded.pid, recorded.runIdentity)) {
    case Platform::KillResult::Ended: cancel.result = CancelResult::Cancelled; return cancel;
    case Platform::KillResult::Refused: cancel.result = CancelResult::Refused; break;
    case Platform::KillResult::Failed: cancel.result = CancelResult::Failed; break;
    case Platform::KillResult::NotOurs: cancel.result = CancelResult::NotOurs; break;
    }
    recorded.state = liveState;
    writeRecord(recorded);
    return cancel;
}

WorkFolder::Restart WorkFolder::restartFor(const JobRecord &record) const
{
    Restart restart;
    if (!record.launched())
        return restart; // the program ended before it launched a run
    const RunIdentity::Finding found = RunIdentity::check(record, *control);
    if (found.verdict == RunIdentity::Verdict::Stale) {
        restart.follow = Follow::MarkStale;
        restart.staleReason = found.reason;
        return restart;
    }
    restart.follow = Follow::Run;
    return restart;
}

QString WorkFolder::finishedIso(const JobRecord &record, const QString &earlierExitCode) const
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
