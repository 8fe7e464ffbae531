// Ending a run before it ends by itself: a cancel, or a run past the
// no-progress limit. The run's tree is ended on a worker (on Windows it may
// ask for elevation); the job ends, or says why it could not, once that has
// come back.
#include "client/job/isojob.h"

#include "client/backgroundstep.h"
#include "client/job/isohasher.h"
#include "client/job/packexpansion.h"
#include "platform/platform.h"

void IsoJob::cancel()
{
    // The run has ended: the hand-off stops, and ends the job when it has.
    if (jobState == HandingOff && handoff) {
        handoff->cancel();
        return;
    }
    switch (jobState) {
    case Idle:
        return;
    case Hashing:
        // The ISO is made and in place: a cancel gives up only its checksum.
        // The job completes on the next turn of the event loop, once the
        // caller has done with the cancel itself.
        hasher->cancel();
        QMetaObject::invokeMethod(
                this, [this] { if (jobState == Hashing) skipHashing(); }, Qt::QueuedConnection);
        return;
    case RequestingPack:
    case Preparing:
        // The pack request is part of the job: nothing is saved, extracted
        // or launched once it is aborted. An expansion under way is stopped
        // first, and the job ends once it has: nothing writes into the work
        // folder after the job has let it go.
        if (expansion) {
            cancelPending = true;
            expansion->cancel();
            return;
        }
        // An elevation prompt cannot be taken back: the job ends once the
        // launch has come back, and a run it started is ended then.
        if (launching) {
            cancelPending = true;
            appendLog(tr("[提示] 正在等待管理员权限提示的结果，之后结束任务"));
            return;
        }
        break;
    case Running:
    case HandingOff: {
        const RunIdentity::Finding found = checkRun();
        if (found.verdict == RunIdentity::Verdict::NoProcess) {
            // Nothing names the run: it cannot be ended from here, and the
            // job goes on following it through its files.
            const QString text = Platform::runsAutorunCmd()
                    ? tr("无法取消：系统没有给出转换进程的进程号。请在任务管理器中结束以管理员身份运行的 kilnworth-run.exe 和 cmd.exe（%1）")
                    : tr("无法取消：系统没有给出转换进程的进程号。请在系统监视器中结束运行 %1 的进程");
            const QString shown = text.arg(Platform::runsAutorunCmd() ? QStringLiteral("uup_autorun.cmd")
                                                                      : QStringLiteral("uup_autorun.sh"));
            Q_EMIT failed(shown);
            return;
        }
        // A run that is no longer this job's (ended, or its id taken by
        // another process) is not signalled: there is nothing of it to end.
        if (found.verdict != RunIdentity::Verdict::Alive)
            break;
        if (killing)
            return; // the first cancel's answer is on its way
        endRun([this](Platform::KillResult result) { onRunKilled(result); });
        return;
    }
    }
    finish(Outcome::Cancelled, tr("任务已取消"));
}

void IsoJob::endRun(const std::function<void(Platform::KillResult)> &then)
{
    const auto ended = std::make_shared<Platform::KillResult>(Platform::KillResult::Failed);
    killing = new BackgroundStep(this);
    connect(killing, &BackgroundStep::finished, this, [this, ended, then] {
        killing->deleteLater();
        killing = nullptr;
        if (jobState == Running || jobState == HandingOff)
            then(*ended);
    });
    killing->start([ended, control = control, runPid = pid, identity = runIdentity] {
        *ended = control->killTree(runPid, identity);
    });
}

void IsoJob::onRunKilled(Platform::KillResult result)
{
    const QString refusal = killRunText(result);
    if (!refusal.isEmpty()) {
        // The run goes on, and so does the job: it is still followed, and
        // the user may try again.
        appendLog(refusal);
        Q_EMIT failed(refusal);
        return;
    }
    finish(Outcome::Cancelled, tr("任务已取消"));
}

void IsoJob::onTimeLimitReached(qint64 idleHours)
{
    // Ended on a worker, as a cancel is; the looks wait for it. The message
    // says what became of the run.
    endRun([this, idleHours](Platform::KillResult result) {
        switch (result) {
        case Platform::KillResult::Ended:
            finish(Outcome::TimedOut, tr("转换已 %1 小时没有任何进展，已结束转换进程").arg(idleHours));
            return;
        case Platform::KillResult::NotOurs:
            finish(Outcome::TimedOut, RunMonitor::goneBeforeLimitText(idleHours));
            return;
        case Platform::KillResult::Refused:
        case Platform::KillResult::Failed:
            break;
        }
        // A run that could not be ended goes on, and so does the job: it is
        // followed as before, and the limit tries again once it has passed
        // again.
        const QString text = tr("转换已 %1 小时没有任何进展，但无法结束它（%2）；任务仍在运行，可稍后再取消")
                                     .arg(QString::number(idleHours), killRunText(result));
        appendLog(tr("[警告] %1").arg(text));
        Q_EMIT detailChanged(text);
        monitor->restartTimeLimit();
    });
}

QString IsoJob::killRunText(Platform::KillResult result)
{
    switch (result) {
    case Platform::KillResult::Ended: break;
    case Platform::KillResult::Refused: return tr("取消需要管理员权限，脚本仍在运行");
    case Platform::KillResult::Failed: return tr("无法确认转换脚本已结束，脚本可能仍在运行");
    // The run's process is gone and its id taken by another since the
    // last look: the run has ended, and the other process is left alone.
    case Platform::KillResult::NotOurs: break;
    }
    return QString();
}
