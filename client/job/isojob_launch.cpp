// The run as the job sees it: launched once the pack is ready, or taken up
// from the record a work folder holds, then followed by the session until
// it completes or ends otherwise.
#include "client/job/isojob.h"

#include "client/job/jobfiles.h"
#include "client/proxysettings.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>

void IsoJob::launchRun()
{
    if (!QFileInfo(filePath(Platform::packScriptName())).isFile()) {
        finish(Outcome::Failed, tr("转换包中没有本系统可用的脚本 %1，无法开始转换").arg(Platform::packScriptName()));
        return;
    }

    // The converter takes every file in "UUPs": only the chosen set's stay.
    KeptUups keeper(workDir, KeptUups::selectionOf(record));
    for (const QString &line : keeper.prepare(monitor->files(), previousSelection))
        appendLog(line);

    // Nothing is downloaded for a job that cannot fit.
    const QString room = session->roomProblem(outputDir, int(pendingStart.editions.size()),
                                              int(pendingStart.extraEditions.size()));
    if (!room.isEmpty()) {
        finish(Outcome::Failed, room);
        return;
    }

    Q_EMIT stageChanged(tr("正在下载 UUP 文件并制作 ISO…"));
    // Only Windows asks for elevation; elsewhere the run starts as the user.
    if (Platform::runsAutorunCmd()) {
        Q_EMIT detailChanged(tr("已请求管理员权限，请在 UAC 提示中点击「是」"));
        appendLog(tr("[4/4] 启动官方下载/转换脚本（需管理员权限）…"));
    } else {
        Q_EMIT detailChanged(QString());
        appendLog(tr("[4/4] 启动官方下载/转换脚本…"));
    }

    const QString proxyNotice = ProxySettings::runNotice(proxyUrl);
    if (!proxyNotice.isEmpty())
        appendLog(tr("[提示] %1").arg(proxyNotice));
    // The launch waits for the elevation prompt's answer on a worker; the
    // job goes on in onRunLaunched.
    session->launch(ProxySettings::runEnvironment(proxyUrl));
}

void IsoJob::onRunLaunched(const Platform::LaunchResult &launched)
{
    if (jobState != Preparing)
        return;
    if (!launched.ok) {
        const bool cancelled = cancelPending;
        cancelPending = false;
        if (cancelled)
            finish(Outcome::Cancelled, tr("任务已取消"));
        else
            finish(Outcome::Failed, RunSession::launchFailureText(launched));
        return;
    }
    if (launched.keepsAwake)
        appendLog(tr("[提示] 转换期间电脑不会自动睡眠（显示器仍可关闭），转换结束后恢复"));
    beginMonitoring();
    // Cancelled while the prompt was open: the run that has just started is
    // ended as any other.
    if (cancelPending) {
        cancelPending = false;
        cancel();
    }
}

void IsoJob::beginMonitoring()
{
    RunMonitor::Run run;
    run.pid = session->pid();
    run.identity = session->identity();
    run.startedAt = startedAt;
    run.build = record.build();
    run.lang = record.lang();
    run.multiEdition = record.multiEdition();
    setState(Running);
    session->follow(run);
}

bool IsoJob::attach()
{
    if (jobState != Idle)
        return false;
    const WorkFolder::TakeUp found = takeFolder().takeUp();
    for (const QString &note : found.notes)
        appendLog(note);
    if (found.action == WorkFolder::TakeUpAction::Nothing)
        return false;
    record = found.record;
    ending = JobOutcome();
    session->setRun(record.pid, record.runIdentity);
    startedAt = record.startedAt;
    outputDir = record.outputDir;
    monitor->reset();
    // What the job was asked to make and the set's files, as the record
    // kept them: the request for the front ends (and a retry), the files
    // for the download's percent, speed and time left. Without a list none
    // will come: the download shows its bytes alone.
    if (record.hasWholeRequest()) {
        pendingStart = record.request;
        requestFromRecord = true;
    }
    monitor->setFiles(record.files);
    monitor->setFileListFailed(record.files.isEmpty());
    if (found.action == WorkFolder::TakeUpAction::FinishHandOff) {
        complete(found.isoPath);
        return true;
    }
    Q_EMIT stageChanged(tr("正在下载 UUP 文件并制作 ISO…"));
    beginMonitoring();
    tick(); // a run that ended while no window watched it ends here
    return true;
}

bool IsoJob::restoreEndedRequest()
{
    if (jobState != Idle)
        return false;
    const std::optional<JobRecord> recorded = WorkFolder(workDir, control).record().value;
    if (!recorded || !recorded->hasWholeRequest() || !JobStates::mayRetry(recorded->state))
        return false;
    pendingStart = recorded->request;
    requestFromRecord = true;
    retryable = true;
    return true;
}

void IsoJob::tick()
{
    if (jobState == Running)
        session->look();
}

void IsoJob::complete(const QString &isoPath)
{
    session->stopLooking();
    record.isoName = QFileInfo(isoPath).fileName();
    setState(HandingOff);
    beginHandOff(isoPath, HandOffFor::Completion);
}
