#include "client/job/workfolder.h"

#include "client/job/jobfiles.h"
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

WorkFolder::Preparation WorkFolder::prepareStart(const QString &outputDir, const FolderEnvironment &folders, qint64 nowMs)
{
    Preparation prepared;
    const auto refuse = [this, &prepared](const QString &text) {
        unlock();
        prepared.refusal = text;
        return prepared;
    };
    const QString problem = RunFolderRules::problem(dir, folders);
    if (!problem.isEmpty())
        return refuse(tr("%1：%2").arg(problem, dir));
    if (Platform::isLink(dir))
        return refuse(tr("工作目录是一个链接（或目录联接），Kilnworth 不会在链接指向的位置删除或改名文件：%1").arg(dir));
    if (!QDir().mkpath(dir))
        return refuse(tr("无法创建工作目录：%1").arg(dir));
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

WorkFolder::Leftovers WorkFolder::setAsideLeftoverIsos(const JobRecord &record, const QString &earlierExitCode) const
{
    Leftovers found;
    const QList<Platform::ListedFile> files = Platform::listFiles(dir);
    // Only the ISO of a run that ended with 0 is a result: one whose hand-off
    // failed, was cut short or cancelled, or one of a run that ended while no
    // program followed it. Any other is the partial of a run that did not
    // finish.
    const QString finishedName = finishedIso(record, earlierExitCode);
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
        const QString aside = JobFiles::freeFileName(name + JobFiles::partialSuffix(), [this](const QString &candidate) {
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
