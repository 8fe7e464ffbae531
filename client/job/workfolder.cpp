/*
 * Decides, from a work folder's lock, its record on disk and the process that record names,
 * whether a new job may start there, an earlier one be taken up again, or a running one be ended.
 * The object keeps only the path, the lock and the text of a failed lock; the record is read from
 * disk again when a judgement needs it. A job starts through openForJob, whose prepareStart locks
 * the folder before it asks mayStart. takeUp locks too, while status and cancelRecordedRun work
 * without taking the lock and may still rewrite the record.
 */
#include "client/job/workfolder.h"

#include "client/job/jobfiles.h"
#include "client/job/leftoverisos.h"
#include "platform/filelisting.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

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

// Although const, this can write to disk, and so can mayStart, status and cancelRecordedRun, which
// read through it. The result of the write is not looked at: the returned record names the keeper
// either way.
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

// Calling this again while the lock is held succeeds without a second attempt, so a folder locked
// by takeUp can go on into prepareStart.
bool WorkFolder::lock()
{
    if (isLocked())
        return true;
    // The new lock stays local until it is won, so a failed attempt never lands in held; its busy
    // text has to be copied out before it is destroyed.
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

// A record that is not live gives NotLaunched without any process being looked at. The verdicts
// map one to one, except NoProcess, which splits into NotLaunched, FilesMoving and Quiet.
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

// Only a run that is or may be going blocks a start. A stale one lets the job start and hands back
// a note; Quiet, Ended and NotLaunched pass silently.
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
    // Stored before the run is judged, so a RunAlive answer always comes with a record;
    // prepareStart relies on this when it reads the pid for its refusal.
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
    // A run without a process id counts as alive while its files still change; once they are quiet
    // it is neither alive nor stale.
    status.alive = found.run == Run::Alive || found.run == Run::FilesMoving;
    status.stale = found.run == Run::Stale;
    status.staleReason = found.staleReason;
    // The mark goes on a copy, so the returned status still shows the state the record had when it
    // was read, while the file says Stale.
    if (status.stale) {
        // Said once: the record is marked ended, and no process is touched.
        JobRecord ended = shown;
        ended.state = JobState::Stale;
        status.staleNotWritten = !writeRecord(ended);
    }
    return status;
}

// Everything that rules out a kill is settled first, and each such case returns with its own
// result; only the verdict Alive goes on to the kill below.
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
    // Kept because the record is overwritten with Cancelled before the outcome of the kill is
    // known.
    const JobState liveState = recorded.state;
    recorded.state = JobState::Cancelled;
    cancel.recordNotWritten = !writeRecord(recorded);
    // The identity goes along with the pid, since a pid alone may by now belong to another
    // process; NotOurs is the answer for that case.
    switch (control->killTree(recorded.pid, recorded.runIdentity)) {
    case Platform::KillResult::Ended: cancel.result = CancelResult::Cancelled; return cancel;
    case Platform::KillResult::Refused: cancel.result = CancelResult::Refused; break;
    case Platform::KillResult::Failed: cancel.result = CancelResult::Failed; break;
    case Platform::KillResult::NotOurs: cancel.result = CancelResult::NotOurs; break;
    }
    // Reached only when the kill was refused, failed or hit NotOurs. The run may still be going,
    // so the record gets its live state back; left as Cancelled, it would no longer be followed or
    // block a new start.
    recorded.state = liveState;
    writeRecord(recorded);
    return cancel;
}

WorkFolder::TakeUp WorkFolder::takeUp()
{
    TakeUp found;
    // Read without adopting the keeper's note, because adopting there writes the record and the
    // folder is not locked yet; the note is taken in below, under the lock.
    const Record read = record();
    if (read.unreadable)
        found.notes << tr("[提示] 工作目录中的任务记录无法识别，已忽略：%1").arg(QDir::toNativeSeparators(recordPath()));
    // The order of the tests matters: the lock is tried last, so a folder with nothing to take up
    // is not locked by looking at it.
    if (!read.value || !read.value->live() || !lock())
        return found; // nothing to take up, or another program follows it
    JobRecord &taken = found.record;
    taken = *read.value;
    // Launched after the window that asked for it had closed: the keeper's
    // own note names the run.
    const bool adopted = RunIdentity::adoptNotedKeeper(&taken, dir, *control);
    // Closes the record with an end state and gives the folder back. The action stays Nothing, so
    // the caller gets the notes but no job to go on with.
    const auto mark = [this, &found](JobState state) {
        found.record.state = state;
        if (!writeRecord(found.record))
            found.notes << tr("[警告] 无法写入任务记录：%1").arg(recordPath());
        unlock();
        return found;
    };
    // The program ended during the request or the preparation: no run was
    // launched, and nothing is left to follow.
    if (!taken.launched())
        return mark(JobState::Failed);
    // Only Stale stops here. Ended and NoProcess go on like Alive, so a run that finished while no
    // window was open is still handed to the caller to follow.
    const RunIdentity::Finding run = RunIdentity::check(taken, *control);
    if (run.verdict == RunIdentity::Verdict::Stale) {
        found.notes << staleRecordNote(run.reason);
        return mark(JobState::Stale);
    }
    const QString iso = taken.isoName.isEmpty() ? QString() : dir + QLatin1Char('/') + taken.isoName;
    // isFile() follows links, so a link to a file would pass it; hence the separate link test. A
    // HandingOff record whose ISO is not there falls through to FollowRun.
    if (taken.state == JobState::HandingOff && !iso.isEmpty() && QFileInfo(iso).isFile() && !Platform::isLink(iso)) {
        // The program ended while it moved a finished ISO out: the move is
        // finished now, the ISO never taken for an unfinished one.
        found.notes << tr("[提示] 上次的任务已完成，但在移出 ISO 时中断，现在继续：%1").arg(taken.isoName);
        found.action = TakeUpAction::FinishHandOff;
        found.isoPath = iso;
        return found;
    }
    if (adopted)
        found.notes << tr("[提示] 上次的窗口在管理员权限提示打开时关闭，之后启动的转换（进程 %1）现在继续跟踪").arg(taken.pid);
    else if (taken.pid == 0)
        found.notes << tr("[提示] 继续跟踪上次启动的转换（没有进程号，只能根据工作目录中的文件判断）");
    else
        found.notes << tr("[提示] 继续跟踪上次启动的转换（进程 %1）").arg(taken.pid);
    found.action = TakeUpAction::FollowRun;
    return found;
}

WorkFolder::Preparation WorkFolder::prepareStart(const QString &outputDir, const FolderEnvironment &folders, qint64 nowMs)
{
    Preparation prepared;
    // Every refusal releases the lock, including one this object already held before the call. The
    // lock's busy text survives unlock(), so it can still be passed in as the reason.
    const auto refuse = [this, &prepared](const QString &text) {
        unlock();
        prepared.refusal = text;
        return prepared;
    };
    const QString problem = RunFolderRules::problem(dir, folders);
    if (!problem.isEmpty())
        return refuse(tr("%1：%2").arg(problem, dir));
    // Tested before the folder is created or locked, so that nothing is written through the link.
    if (Platform::isLink(dir))
        return refuse(tr("工作目录是一个链接（或目录联接），Kilnworth 不会在链接指向的位置删除或改名文件：%1").arg(dir));
    if (!QDir().mkpath(dir))
        return refuse(tr("无法创建工作目录：%1").arg(dir));
    // Tested before the output folder is made, or a refused start would leave a new folder inside
    // the work folder. An empty outputDir skips this test and is refused by the next one.
    if (!outputDir.isEmpty() && JobRecord::isInside(dir, outputDir))
        return refuse(tr("输出目录不能是工作目录或其中的文件夹：%1").arg(outputDir));
    if (outputDir.isEmpty() || !QDir().mkpath(outputDir))
        return refuse(tr("无法创建输出目录：%1").arg(outputDir));
    if (!lock())
        return refuse(lockProblem());
    const QString uups = dir + QStringLiteral("/UUPs");
    if (Platform::isLink(uups))
        return refuse(tr("工作目录中的 UUPs 是一个链接（或目录联接），Kilnworth 不会在链接指向的位置下载或删除文件，"
                         "请删除这个链接后重试：%1").arg(uups));
    // Asked only once the lock is held, so that no other program using the lock can start a job
    // between this judgement and ours.
    prepared.check = mayStart(nowMs);
    const StartCheck &check = prepared.check;
    switch (check.block) {
    case StartBlock::None: break;
    case StartBlock::UnreadableRecord:
        // It may describe a run that still goes on: nothing is started over
        // it until the user has looked and removed it.
        return refuse(tr("工作目录中的任务记录无法识别，它可能属于仍在运行的转换，因此没有开始任务。"
                         "确认没有转换在运行后删除这个文件再开始：%1")
                              .arg(QDir::toNativeSeparators(recordPath())));
    case StartBlock::RunAlive:
        return refuse(check.aliveReason.isEmpty()
                              ? tr("工作目录中上次启动的转换仍在运行（进程 %1），请等它结束或先取消：%2")
                                        .arg(QString::number(check.earlier->pid), dir)
                              : tr("工作目录中上次启动的转换仍在运行：%1。请等它结束后再开始：%2")
                                        .arg(check.aliveReason, dir));
    case StartBlock::RunWithoutPidGoing:
        return refuse(tr("工作目录中上次启动的转换没有进程号，它的文件在两小时内仍有变化，可能仍在运行；"
                         "请等它结束，或在任务管理器中结束它：%1").arg(dir));
    }
    return prepared;
}

WorkFolder::Opening WorkFolder::openForJob(const QString &outputDir, const FolderEnvironment &folders, qint64 nowMs)
{
    Opening opened;
    const Preparation prepared = prepareStart(outputDir, folders, nowMs);
    if (!prepared.refusal.isEmpty()) {
        opened.refusal = prepared.refusal;
        return opened;
    }
    if (!prepared.check.staleNote.isEmpty())
        opened.notes << staleRecordNote(prepared.check.staleNote);
    const QString outputNotice = RunFolderRules::outputNotice(outputDir, folders);
    if (!outputNotice.isEmpty())
        opened.notes << tr("[提示] %1").arg(outputNotice);
    // Read before the clean-up deletes it: with the record it tells whether
    // an ISO left here is finished.
    opened.earlierExitCode = JobFiles::readExitCode(dir + QLatin1Char('/') + JobFiles::exitFileName());

    // The earlier run's files go; its downloaded UUP files stay for the next
    // one. A link among the old files goes as a link.
    QDir work(dir);
    // System is needed to list links whose target is gone, which Files alone leaves out. The
    // pattern takes scripts such as uup_autorun.cmd, but not ConvertConfig.ini.
    const QStringList oldFiles = work.entryList({ QStringLiteral("uup_*") }, QDir::Files | QDir::System);
    for (const QString &name : oldFiles)
        work.remove(name);
    // rmdir removes only an empty folder, which is what keeps the downloaded files: with even one
    // file in UUPs it does nothing.
    work.rmdir(QStringLiteral("UUPs"));

    opened.earlier = prepared.check.earlier.value_or(JobRecord());
    const LeftoverIsos::Sorted leftovers = LeftoverIsos::sort(dir, opened.earlier, opened.earlierExitCode);
    opened.notes << leftovers.notes;
    opened.finishedIso = leftovers.finishedIso;
    // The notes and finishedIso are already filled in at this point, so a caller must look at
    // refusal first. The old uup_ files are gone by then, even though the job does not start.
    if (!leftovers.refusal.isEmpty()) {
        unlock();
        opened.refusal = leftovers.refusal;
    }
    return opened;
}

QString WorkFolder::staleRecordNote(const QString &reason)
{
    return tr("[提示] 任务记录已过时：%1。记录已标记为结束，没有对任何进程操作").arg(reason);
}
