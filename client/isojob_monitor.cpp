// Launch the prepared run and follow it through the work directory. The run
// says it has ended by writing its exit code to the exit file; that file,
// not the ISO's size, decides how the job ends.
#include "client/isojob.h"

#include "client/jobfiles.h"
#include "client/backgroundstep.h"
#include "client/failurereason.h"
#include "client/logtext.h"
#include "client/proxysettings.h"
#include "client/roomcheck.h"
#include "platform/filelisting.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

namespace {

// A long run that gets on is noted in the log at each multiple of this.
constexpr int LongRunNoteHours = 6;
constexpr qint64 HourMs = 60 * 60 * 1000;
// Enough of a download tool's control file to see it change.
constexpr qint64 ControlFileReadLimit = 256 * 1024;
// A run that ended without writing its exit file: an ISO and log that have
// not changed for this long, with no writer on the ISO, count as finished.
constexpr qint64 QuietCompletionMs = 60000;
// The run log read in one tick; a burst beyond it is shown over later ticks.
constexpr qint64 LogChunkPerTick = 1024 * 1024;
// A gap this long between the wall clock and the awake clock is a sleep.
constexpr qint64 SleepNoticeMs = 60000;

} // namespace

void IsoJob::launchRun()
{
    if (!QFileInfo(filePath(Platform::packScriptName())).isFile()) {
        finish(Outcome::Failed, tr("转换包中没有本系统可用的脚本 %1，无法开始转换").arg(Platform::packScriptName()));
        return;
    }

    // The converter takes every file in "UUPs": only the chosen set's stay.
    KeptUups keeper(workDir, KeptUups::selectionOf(record));
    for (const QString &line : keeper.prepare(uupFiles, previousSelection))
        appendLog(line);

    // Nothing is downloaded for a job that cannot fit.
    const QString room = roomProblem();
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
    const auto launched = std::make_shared<Platform::LaunchResult>();
    launching = new BackgroundStep(this);
    connect(launching, &BackgroundStep::finished, this, [this, launched] { onRunLaunched(*launched); });
    launching->start([launched, control = control, dir = workDir, environment = ProxySettings::runEnvironment(proxyUrl)] {
        *launched = control->launch(dir, environment);
    });
}

void IsoJob::onRunLaunched(const Platform::LaunchResult &launched)
{
    launching->deleteLater();
    launching = nullptr;
    if (jobState != Preparing)
        return;
    if (!launched.ok) {
        if (cancelPending) {
            cancelPending = false;
            finish(Outcome::Cancelled, tr("任务已取消"));
            return;
        }
        if (!launched.missingFile.isEmpty())
            finish(Outcome::Failed, tr("缺少 %1：转换由它以管理员身份运行并看管到结束，没有它无法开始。"
                                       "请重新安装 Kilnworth，或从杀毒软件的隔离区恢复这个文件。尚未下载任何 UUP 文件")
                                            .arg(QDir::toNativeSeparators(launched.missingFile)));
        else if (launched.refused)
            finish(Outcome::Failed, tr("制作 ISO 需要一次管理员权限，UAC 提示中选择了「否」，任务没有开始。"
                                       "尚未下载任何 UUP 文件；再次开始并在提示中点击「是」即可"));
        else
            finish(Outcome::Failed, tr("无法以管理员身份启动（UAC 被拒绝或失败，错误码 %1）").arg(launched.errorCode));
        return;
    }
    pid = launched.pid;
    runIdentity = launched.identity;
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

QString IsoJob::roomProblem()
{
    if (!downloadProgress.hasFiles()) {
        appendLog(fileListFailed ? tr("[警告] 不知道 UUP 文件的大小，跳过磁盘空间检查")
                                 : tr("[警告] UUP 文件列表尚未返回，跳过磁盘空间检查"));
        return QString();
    }
    QHash<QString, qint64> listing;
    for (const Platform::ListedFile &file : Platform::listFiles(filePath(QStringLiteral("UUPs"))))
        listing.insert(file.name, file.size);
    RoomCheck::Folder work{ workDir, 0, RoomCheck::freeBytes(workDir), RoomCheck::fileSystem(workDir), 0 };
    RoomCheck::Folder output{ QDir::cleanPath(outputDir), 0, RoomCheck::freeBytes(outputDir),
                              RoomCheck::fileSystem(outputDir), 0 };
    RoomCheck::needs(downloadProgress.total(), downloadProgress.presentBytes(listing),
                     RoomCheck::sameVolume(workDir, outputDir), &work, &output, int(pendingStart.editions.size()),
                     int(pendingStart.extraEditions.size()));
    return RoomCheck::problem(work, output);
}

void IsoJob::resetRunState()
{
    // What the monitor learnt of the previous run.
    logOffset = 0;
    lastDownloadedBytes = 0;
    lastIsoSize = -1;
    lastLogSize = -1;
    unchangedSince = 0;
    logDecoder.reset();
    otherIsos.clear();
    downloadProgress.clear();
    convertingShown = false;
    runPhase.reset();
}

void IsoJob::beginMonitoring()
{
    followedSince = clock();
    lastTickWall = followedSince;
    lastTickAwake = awakeClock();
    stallWatch.reset(lastTickAwake);
    progressWatch.reset(lastTickAwake);
    nextLongRunNoteHours = LongRunNoteHours;
    setState(Running);
    monitorTimer->start(1000);
}

bool IsoJob::attach()
{
    if (jobState != Idle)
        return false;
    WorkFolder &work = takeFolder();
    const WorkFolder::Record read = work.record();
    // A record that is not one this program could have written is left as
    // it is: nothing it names is moved, hashed or signalled.
    if (read.unreadable)
        appendLog(tr("[提示] 工作目录中的任务记录无法识别，已忽略：%1").arg(QDir::toNativeSeparators(work.recordPath())));
    const std::optional<JobRecord> &recorded = read.value;
    if (!recorded || !recorded->live())
        return false;
    if (!work.lock())
        return false; // another window follows it
    record = *recorded;
    // Launched after the window that asked for it had closed: the keeper's
    // own note names the run.
    const bool adopted = RunIdentity::adoptNotedKeeper(&record, workDir, *control);
    pid = record.pid;
    runIdentity = record.runIdentity;
    startedAt = record.startedAt;
    outputDir = record.outputDir;
    const auto release = [this](JobState recordState) {
        writeRecord(recordState);
        releaseFolder();
        pid = 0;
        runIdentity = Platform::ProcessIdentity();
    };
    const WorkFolder::Restart restart = work.restartFor(record);
    switch (restart.follow) {
    case WorkFolder::Follow::Run: break;
    case WorkFolder::Follow::MarkFailed:
        // The program ended during the request or the preparation: no run
        // was launched, and nothing is left to follow.
        release(JobState::Failed);
        return false;
    case WorkFolder::Follow::MarkStale:
        appendLog(staleRecordText(restart.staleReason));
        release(JobState::Stale);
        return false;
    }
    resetRunState();
    // What the job was asked to make and the set's files, as the record
    // kept them: the request for the front ends (and a retry), the files
    // for the download's percent, speed and time left. Without a list none
    // will come: the download shows its bytes alone.
    if (record.hasWholeRequest()) {
        pendingStart = record.request;
        requestFromRecord = true;
    }
    uupFiles = record.files;
    downloadProgress.setFiles(record.files);
    fileListFailed = record.files.isEmpty();
    const QString recordedIso = record.isoName.isEmpty() ? QString() : filePath(record.isoName);
    if (record.state == JobState::HandingOff && !recordedIso.isEmpty()
        && QFileInfo(recordedIso).isFile() && !Platform::isLink(recordedIso)) {
        // The program ended while it moved a finished ISO out: the move is
        // finished here, the ISO never taken for an unfinished one.
        appendLog(tr("[提示] 上次的任务已完成，但在移出 ISO 时中断，现在继续：%1").arg(record.isoName));
        complete(recordedIso);
        return true;
    }
    Q_EMIT stageChanged(tr("正在下载 UUP 文件并制作 ISO…"));
    if (adopted)
        appendLog(tr("[提示] 上次的窗口在管理员权限提示打开时关闭，之后启动的转换（进程 %1）现在继续跟踪").arg(pid));
    else if (pid == 0)
        appendLog(tr("[提示] 继续跟踪上次启动的转换（没有进程号，只能根据工作目录中的文件判断）"));
    else
        appendLog(tr("[提示] 继续跟踪上次启动的转换（进程 %1）").arg(pid));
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
    return true;
}

void IsoJob::readLogChunk()
{
    // Only the bytes beyond what was already shown are read, at most one
    // chunk per tick.
    QFile log(filePath(JobFiles::runLogFileName()));
    if (!log.open(QIODevice::ReadOnly))
        return;
    const qint64 size = log.size();
    if (size <= logOffset || !log.seek(logOffset))
        return;
    const QByteArray tail = log.read(qMin(size - logOffset, LogChunkPerTick));
    logOffset += tail.size();
    const QString text = logDecoder.decode(tail);
    if (text.isEmpty())
        return;
    runPhase.feed(text);
    Q_EMIT logText(text);
}

void IsoJob::showProgress(const QList<Platform::ListedFile> &files, qint64 isoSize)
{
    qint64 bytes = 0;
    QHash<QString, qint64> listing;
    listing.reserve(files.size());
    for (const Platform::ListedFile &file : files) {
        bytes += file.size;
        listing.insert(file.name, file.size);
    }
    auto showConverting = [this] {
        if (!convertingShown) {
            convertingShown = true;
            Q_EMIT stageChanged(tr("正在转换为 ISO…"));
        }
    };

    if (!downloadProgress.hasFiles()) {
        lastDownloadedBytes = bytes;
        if (isoSize >= 0 || runPhase.converting()) {
            showConverting();
            reportProgress(Step::Conversion, qMax<qint64>(0, isoSize), 0);
            Q_EMIT detailChanged(isoSize >= 0 ? tr("ISO 已写入 %1 GiB").arg(DownloadProgress::gibText(isoSize))
                                              : tr("UUP 文件已下载完成（%1 GiB），正在转换").arg(DownloadProgress::gibText(bytes)));
            return;
        }
        // The total comes with the size list: until then, or without one,
        // the download is busy with what is there so far.
        reportProgress(fileListFailed ? Step::Download : Step::SizeList, bytes, 0);
        if (bytes > 0)
            Q_EMIT detailChanged(tr("已下载 UUP 文件 %1 GiB").arg(DownloadProgress::gibText(bytes)));
        return;
    }

    if (runPhase.converting())
        downloadProgress.setConverting();
    const DownloadProgress::Snapshot shot = downloadProgress.update(awakeClock(), listing, isoSize);
    lastDownloadedBytes = shot.done;
    if (shot.phase == DownloadProgress::Phase::Converting) {
        showConverting();
        // How long the conversion takes is not known: the bar only shows
        // that it is busy.
        reportProgress(Step::Conversion, qMax<qint64>(0, isoSize), 0);
    } else {
        reportProgress(Step::Download, shot.fetched, shot.toFetch);
    }
    Q_EMIT detailChanged(shot.detail);
}

quint64 IsoJob::downloadMark(const QList<Platform::ListedFile> &uupFiles) const
{
    QHash<QString, qint64> listing;
    listing.reserve(uupFiles.size());
    qint64 allBytes = 0;
    for (const Platform::ListedFile &file : uupFiles) {
        listing.insert(file.name, file.size);
        allBytes += file.size;
    }
    size_t mark = qHash(downloadProgress.hasFiles() ? downloadProgress.presentBytes(listing) : allBytes);
    // A file the tool has reserved in full grows only in its control file,
    // which it rewrites as pieces arrive (and leaves alone while it retries
    // the same piece).
    for (const Platform::ListedFile &file : uupFiles) {
        if (!file.name.endsWith(QLatin1String(".aria2"), Qt::CaseInsensitive))
            continue;
        QFile control(filePath(QStringLiteral("UUPs/") + file.name));
        if (control.open(QIODevice::ReadOnly))
            mark = qHashMulti(mark, file.name, control.read(ControlFileReadLimit));
    }
    return quint64(mark);
}

quint64 IsoJob::conversionMark(qint64 logSize, qint64 isoSize) const
{
    size_t mark = qHashMulti(0, logSize, isoSize);
    // The conversion works in folders of its own in the work folder; a
    // folder's time changes with what is added to it or taken from it.
    const QFileInfoList entries = QDir(workDir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                              | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries)
        mark = qHashMulti(mark, entry.fileName(), entry.size(), entry.lastModified().toMSecsSinceEpoch());
    return quint64(mark);
}

void IsoJob::watchForStall(quint64 mark)
{
    const qint64 now = awakeClock();
    const bool wasStalled = stallWatch.isStalled();
    if (!stallWatch.update(now, mark))
        return;
    if (!wasStalled)
        appendLog(tr("[提示] UUP 文件已 30 分钟没有增加，下载似乎已停滞；任务仍在运行"));
    Q_EMIT detailChanged(tr("下载似乎已停滞：%1 分钟没有任何进展（任务仍在运行，可自行决定是否取消）")
                                 .arg((now - stallWatch.lastChangeAt()) / 60000));
}

bool IsoJob::applyTimeLimit(quint64 mark)
{
    const qint64 now = awakeClock();
    if (!progressWatch.update(now, mark)) {
        // However long it takes, a run that gets on is left to go on.
        const qint64 wallNow = clock();
        const qint64 since = startedAt > 0 && startedAt <= wallNow ? startedAt : followedSince;
        const qint64 hours = (wallNow - since) / HourMs;
        if (hours >= nextLongRunNoteHours) {
            appendLog(tr("[提示] 转换已运行 %1 小时，仍有进展，继续等待").arg(hours));
            nextLongRunNoteHours = int(hours / LongRunNoteHours + 1) * LongRunNoteHours;
        }
        return false;
    }
    const qint64 idleHours = (now - progressWatch.lastChangeAt()) / HourMs;
    switch (checkRun().verdict) {
    case RunIdentity::Verdict::Alive:
        // Ended on a worker, as a cancel is; the ticks wait for it. The
        // message says what became of the run.
        endRun([this, idleHours](Platform::KillResult result) {
            switch (result) {
            case Platform::KillResult::Ended:
                finish(Outcome::TimedOut, tr("转换已 %1 小时没有任何进展，已结束转换进程").arg(idleHours));
                return;
            case Platform::KillResult::NotOurs:
                finish(Outcome::TimedOut, tr("转换已 %1 小时没有任何进展；转换进程在结束它之前已不在运行").arg(idleHours));
                return;
            case Platform::KillResult::Refused:
            case Platform::KillResult::Failed:
                break;
            }
            // A run that could not be ended goes on, and so does the job:
            // it is followed as before, and the limit tries again once it
            // has passed again.
            const QString text = tr("转换已 %1 小时没有任何进展，但无法结束它（%2）；任务仍在运行，可稍后再取消")
                                         .arg(QString::number(idleHours), killRunText(result));
            appendLog(tr("[警告] %1").arg(text));
            Q_EMIT detailChanged(text);
            progressWatch.reset(awakeClock());
        });
        return true;
    case RunIdentity::Verdict::NoProcess:
        finish(Outcome::TimedOut, tr("转换已 %1 小时没有任何进展，已停止跟踪；%2")
                                          .arg(QString::number(idleHours), tr("系统没有给出转换进程的进程号，无法结束它")));
        return true;
    case RunIdentity::Verdict::Ended:
    case RunIdentity::Verdict::Stale:
        break; // nothing of the run is left to end
    }
    finish(Outcome::TimedOut, tr("转换已 %1 小时没有任何进展；转换进程在结束它之前已不在运行").arg(idleHours));
    return true;
}

QString IsoJob::logTail() const
{
    QFile log(filePath(JobFiles::runLogFileName()));
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    const qint64 tailSize = 64 * 1024;
    if (log.size() > tailSize)
        log.seek(log.size() - tailSize);
    return RunOutputDecoder::decodeAll(log.read(tailSize));
}

void IsoJob::tick()
{
    // While a cancel ends the run, its end is the cancel's to report.
    if (jobState != Running || killing)
        return;

    // The wall clock runs on while the machine sleeps, the awake clock does
    // not: a gap between them is time asleep, which counts for no limit.
    const qint64 wallNow = clock();
    const qint64 awakeNow = awakeClock();
    const qint64 asleepMs = (wallNow - lastTickWall) - (awakeNow - lastTickAwake);
    lastTickWall = wallNow;
    lastTickAwake = awakeNow;
    const bool wokeFromSleep = asleepMs >= SleepNoticeMs;
    if (wokeFromSleep)
        appendLog(tr("[提示] 电脑睡眠了约 %1 分钟，睡眠的时间不计入无进展的时限").arg(asleepMs / 60000));

    readLogChunk();

    // Only the ISO this run wrote counts; any other is left where it is.
    const auto findIso = [this](qint64 *size) {
        const QList<Platform::ListedFile> workFiles = Platform::listFiles(workDir);
        const QString name = JobFiles::runIsoName(workFiles, startedAt, record.build(), record.lang(),
                                                       record.multiEdition());
        *size = 0;
        for (const Platform::ListedFile &file : workFiles) {
            if (file.name == name)
                *size = file.size;
            else if (file.name.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive) && !otherIsos.contains(file.name)) {
                otherIsos.insert(file.name);
                appendLog(tr("[提示] 工作目录里的 %1 不是本次转换生成的 ISO，不会移动它").arg(file.name));
            }
        }
        return name;
    };
    qint64 isoSize = 0;
    QString isoName = findIso(&isoSize);
    // One listing of "UUPs" serves the progress, the stall notice and the
    // time limit.
    const QList<Platform::ListedFile> uupListing = Platform::listFiles(filePath(QStringLiteral("UUPs")));
    showProgress(uupListing, isoName.isEmpty() ? -1 : isoSize);
    const bool isoLargeEnough = isoSize > WorkFolder::IsoMinimumSize;
    const QString flagPath = filePath(JobFiles::exitFileName());

    // One look at the run per tick, through the identity check: an id alone
    // may name another process by now.
    const RunIdentity::Verdict run = checkRun().verdict;
    const bool runAlive = run == RunIdentity::Verdict::Alive;
    // The run creates its exit file before it writes the code into it: an
    // empty one from a run that is still going is judged on a later tick.
    const bool exitWritten = QFileInfo::exists(flagPath) && !(JobFiles::readExitCode(flagPath).isEmpty() && runAlive);
    if (exitWritten) {
        const QString code = JobFiles::readExitCode(flagPath);
        record.exitCode = code;
        if (!code.isEmpty() && code != QLatin1String("0")) {
            // A failed run's ISO is never handed off, whatever its size. The
            // message says why in the log's words, what may help, and where
            // the log is.
            finish(Outcome::Failed,
                   FailureReason::runFailure(code, logTail(), filePath(JobFiles::runLogFileName())));
            return;
        }
        // Code 0, or a code the run could not write: the ISO decides. The
        // run writes its exit file after its last step, so an ISO that came
        // between the listing above and the exit file is there by now.
        if (!isoLargeEnough)
            isoName = findIso(&isoSize);
        if (isoSize > WorkFolder::IsoMinimumSize) {
            complete(filePath(isoName));
            return;
        }
        finish(Outcome::Failed, tr("转换脚本已退出（退出码 %1），但未检测到 ISO。请查看日志。")
                                        .arg(code.isEmpty() ? QStringLiteral("?") : code));
        return;
    }

    // Without a process id only the files tell: the run is followed until
    // they say it has ended, or until it has made no progress for too long.
    const bool runGone = !runAlive && run != RunIdentity::Verdict::NoProcess;
    if (runGone) {
        // The exit file is written just before the run ends; one that
        // appeared since the look above is judged on the next tick.
        if (QFileInfo::exists(flagPath))
            return;
        // Ended from outside by the console program's cancel, which records
        // it as cancelled.
        const std::optional<JobRecord> onDisk = folder->record().value;
        if (onDisk && onDisk->pid == pid && onDisk->runIdentity == runIdentity
            && onDisk->state == JobState::Cancelled) {
            finish(Outcome::Cancelled, tr("任务已取消（转换进程已在别处结束）"));
            return;
        }
        if (!isoLargeEnough) {
            finish(Outcome::Failed,
                   tr("转换进程已结束，但没有写下退出码（%1）：它可能被关闭，或被其他程序结束。请查看日志。").arg(JobFiles::exitFileName()));
            return;
        }
    }

    // A run that ended without its exit file: its ISO counts as finished
    // once it and the log have been quiet for a minute and no process holds
    // the ISO for writing. While the run lives, its exit file decides: a
    // converter may pause for minutes in the middle of an image.
    const qint64 now = awakeClock();
    const qint64 logSize = QFileInfo(filePath(JobFiles::runLogFileName())).size();
    // Once the conversion has begun (the run's word, the whole set, or the
    // ISO) its own output is progress; before, only the download's is.
    const bool converting = !isoName.isEmpty() || convertingShown || runPhase.converting();
    const quint64 download = downloadMark(uupListing);
    if (!converting)
        watchForStall(download);
    if (isoSize != lastIsoSize || logSize != lastLogSize) {
        lastIsoSize = isoSize;
        lastLogSize = logSize;
        unchangedSince = now;
    } else if (runGone && now - unchangedSince >= QuietCompletionMs && control->noWriterHolds(filePath(isoName))) {
        appendLog(tr("[提示] 转换进程已结束，ISO 与日志已一分钟没有变化，且没有进程在写入它，视为已完成"));
        complete(filePath(isoName));
        return;
    }

    // The first tick after a sleep only takes in what the run has now: its
    // download needs a moment to get going again before it is judged.
    if (!wokeFromSleep)
        applyTimeLimit(converting ? qHashMulti(download, conversionMark(logSize, isoSize)) : download);
}

void IsoJob::complete(const QString &isoPath)
{
    monitorTimer->stop();
    record.isoName = QFileInfo(isoPath).fileName();
    setState(HandingOff);
    beginHandOff(isoPath, HandOffFor::Completion);
}
