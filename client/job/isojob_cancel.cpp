// A cancel, at whatever step the job is on: the step is stopped, or, where
// it cannot be taken back (an elevation prompt, the run itself), the job
// ends once it has come back.
#include "client/job/isojob.h"

#include "client/job/isodelivery.h"
#include "client/job/packstep.h"
#include "platform/platform.h"

void IsoJob::cancel()
{
    // The run has ended: the hand-off stops, and ends the job when it has.
    if (jobState == HandingOff && delivery->isHandingOff()) {
        delivery->cancel();
        return;
    }
    switch (jobState) {
    case Idle:
        return;
    case Hashing:
        // The ISO is made and in place: a cancel gives up only its checksum.
        // The job completes on the next turn of the event loop, once the
        // caller has done with the cancel itself.
        delivery->cancel();
        QMetaObject::invokeMethod(
                this, [this] { if (jobState == Hashing) skipHashing(); }, Qt::QueuedConnection);
        return;
    case RequestingPack:
    case Preparing:
        // The pack request is part of the job: nothing is saved, extracted
        // or launched once it is aborted. An expansion under way is stopped
        // first, and the job ends once it has: nothing writes into the work
        // folder after the job has let it go.
        if (packStep->isExpanding()) {
            packStep->cancelExpansion();
            return;
        }
        // An elevation prompt cannot be taken back: the job ends once the
        // launch has come back, and a run it started is ended then.
        if (session->isLaunching()) {
            cancelPending = true;
            appendLog(tr("[提示] 正在等待管理员权限提示的结果，之后结束任务"));
            return;
        }
        break;
    case Running:
    case HandingOff:
        // Ended on a worker; the session says how it went.
        session->cancel();
        return;
    }
    finish(Outcome::Cancelled, tr("任务已取消"));
}
