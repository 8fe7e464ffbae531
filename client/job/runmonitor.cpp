// The run says it has ended by writing its exit code to the exit file; that
// file, not the ISO's size, decides how the job ends.
#include "client/job/runmonitor.h"
#include "client/job/leftoverisos.h"

#include "client/job/failurereason.h"
#include "client/job/jobfiles.h"
#include "client/job/workfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

// A long run that gets on is noted in the log at each multiple of this.
constexpr int LongRunNoteHours = 6;
constexpr qint64 HourMs = 60 * 60 * 1000;
// Enough of a download tool's control file to see it change.
constexpr qint64 ControlFileReadLimit = 256 * 1024;
// A run that ended without writing its exit file: an ISO and log that have
// not changed for this long, with no writer on the ISO, count as finished.
constexpr qint64 QuietCompletionMs = 60000;
// A gap this long between the wall clock and the awake clock is a sleep.
constexpr qint64 SleepNoticeMs = 60000;

} // namespace

RunMonitor::RunMonitor(Clock wall, Clock awake, RunControl *runControl, QObject *parent)
    : QObject(parent)
    , wallClock(std::move(wall))
    , awakeClock(std::move(awake))
    , control(runControl)
{
}

QString RunMonitor::filePath(const QString &name) const
{
    return workDir + QLatin1Char('/') + name;
}

void RunMonitor::setWorkDirectory(const QString &directory)
{
    workDir = directory;
    log.setPath(filePath(JobFiles::runLogFileName()));
}

void RunMonitor::note(const QString &line)
{
    Q_EMIT logText(line + QLatin1Char('\n'));
}

void RunMonitor::setFiles(const QList<UupFile> &files)
{
    setFilesList = files;
    progress.setFiles(files);
}

void RunMonitor::reset()
{
    log.reset();
    lastDownloadedBytes = 0;
    lastIsoSize = -1;
    lastLogSize = -1;
    unchangedSince = 0;
    readExitCode.reset();
    otherIsos.clear();
    setFilesList.clear();
    progress.clear();
    listFailed = false;
    convertingShown = false;
    setWhole = false;
    waitingForEnd = false;
    runPhase.reset();
}

void RunMonitor::follow(const Run &followed)
{
    run = followed;
    followedSince = wallClock();
    lastLookWall = followedSince;
    lastLookAwake = awakeClock();
    stallWatch.reset(lastLookAwake);
    progressWatch.reset(lastLookAwake);
    nextLongRunNoteHours = LongRunNoteHours;
    waitingForEnd = false;
}

void RunMonitor::restartTimeLimit()
{
    waitingForEnd = false;
    progressWatch.reset(awakeClock());
}

RunIdentity::Finding RunMonitor::checkRun() const
{
    return RunIdentity::check(run.pid, run.identity, *control);
}

void RunMonitor::showLog(const QString &text)
{
    if (text.isEmpty())
        return;
    runPhase.feed(text);
    Q_EMIT logText(text);
}

QString RunMonitor::findIso(qint64 *size)
{
    const QList<Platform::ListedFile> workFiles = Platform::listFiles(workDir);
    const QString name = JobFiles::runIsoName(workFiles, run.startedAt, run.build, run.lang, run.multiEdition);
    *size = 0;
    for (const Platform::ListedFile &file : workFiles) {
        if (file.name == name)
            *size = file.size;
        else if (file.name.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive) && !otherIsos.contains(file.name)) {
            otherIsos.insert(file.name);
            note(tr("[提示] 工作目录里的 %1 不是本次转换生成的 ISO，不会移动它").arg(file.name));
        }
    }
    return name;
}

void RunMonitor::showConverting()
{
    if (!convertingShown) {
        convertingShown = true;
        Q_EMIT stageChanged(tr("正在转换为 ISO…"));
    }
}

void RunMonitor::showProgress(const QList<Platform::ListedFile> &files, qint64 isoSize)
{
    qint64 bytes = 0;
    QHash<QString, qint64> listing;
    listing.reserve(files.size());
    for (const Platform::ListedFile &file : files) {
        bytes += file.size;
        listing.insert(file.name, file.size);
    }

    if (!progress.hasFiles()) {
        lastDownloadedBytes = bytes;
        if (isoSize >= 0 || runPhase.converting()) {
            showConverting();
            Q_EMIT progressChanged(Step::Conversion, qMax<qint64>(0, isoSize), 0);
            Q_EMIT detailChanged(isoSize >= 0 ? tr("ISO 已写入 %1 GiB").arg(DownloadProgress::gibText(isoSize))
                                              : tr("UUP 文件已下载完成（%1 GiB），正在转换").arg(DownloadProgress::gibText(bytes)));
            return;
        }
        // The total comes with the size list: until then, or without one,
        // the download is busy with what is there so far.
        Q_EMIT progressChanged(listFailed ? Step::Download : Step::SizeList, bytes, 0);
        if (bytes > 0)
            Q_EMIT detailChanged(tr("已下载 UUP 文件 %1 GiB").arg(DownloadProgress::gibText(bytes)));
        return;
    }

    if (runPhase.converting())
        progress.setConverting();
    const DownloadProgress::Snapshot shot = progress.update(awakeClock(), listing, isoSize);
    setWhole = shot.total > 0 && shot.done >= shot.total;
    lastDownloadedBytes = shot.done;
    if (shot.phase == DownloadProgress::Phase::Converting) {
        showConverting();
        // How long the conversion takes is not known: the bar only shows
        // that it is busy.
        Q_EMIT progressChanged(Step::Conversion, qMax<qint64>(0, isoSize), 0);
    } else {
        Q_EMIT progressChanged(Step::Download, shot.fetched, shot.toFetch);
    }
    Q_EMIT detailChanged(shot.detail);
}

quint64 RunMonitor::downloadMark(const QList<Platform::ListedFile> &uupFiles) const
{
    QHash<QString, qint64> listing;
    listing.reserve(uupFiles.size());
    qint64 allBytes = 0;
    for (const Platform::ListedFile &file : uupFiles) {
        listing.insert(file.name, file.size);
        allBytes += file.size;
    }
    size_t mark = qHash(progress.hasFiles() ? progress.presentBytes(listing) : allBytes);
    // A file the tool has reserved in full grows only in its control file,
    // which it rewrites as pieces arrive (and leaves alone while it retries
    // the same piece).
    for (const Platform::ListedFile &file : uupFiles) {
        if (!file.name.endsWith(QLatin1String(".aria2"), Qt::CaseInsensitive))
            continue;
        QFile controlFile(filePath(QStringLiteral("UUPs/") + file.name));
        if (controlFile.open(QIODevice::ReadOnly))
            mark = qHashMulti(mark, file.name, controlFile.read(ControlFileReadLimit));
    }
    return quint64(mark);
}

quint64 RunMonitor::conversionMark(qint64 logSize, qint64 isoSize) const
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

void RunMonitor::watchForStall(quint64 mark)
{
    const qint64 now = awakeClock();
    const bool wasStalled = stallWatch.isStalled();
    if (!stallWatch.update(now, mark))
        return;
    if (!wasStalled)
        note(tr("[提示] UUP 文件已 30 分钟没有增加，下载似乎已停滞；任务仍在运行"));
    Q_EMIT detailChanged(tr("下载似乎已停滞：%1 分钟没有任何进展（任务仍在运行，可自行决定是否取消）")
                                 .arg((now - stallWatch.lastChangeAt()) / 60000));
}

void RunMonitor::applyTimeLimit(quint64 mark)
{
    const qint64 now = awakeClock();
    if (!progressWatch.update(now, mark)) {
        // However long it takes, a run that gets on is left to go on.
        const qint64 wallNow = wallClock();
        const qint64 since = run.startedAt > 0 && run.startedAt <= wallNow ? run.startedAt : followedSince;
        const qint64 hours = (wallNow - since) / HourMs;
        if (hours >= nextLongRunNoteHours) {
            note(tr("[提示] 转换已运行 %1 小时，仍有进展，继续等待").arg(hours));
            nextLongRunNoteHours = int(hours / LongRunNoteHours + 1) * LongRunNoteHours;
        }
        return;
    }
    const qint64 idleHours = (now - progressWatch.lastChangeAt()) / HourMs;
    switch (checkRun().verdict) {
    case RunIdentity::Verdict::Alive:
        waitingForEnd = true;
        Q_EMIT timeLimitReached(idleHours);
        return;
    case RunIdentity::Verdict::NoProcess:
        Q_EMIT timedOut(tr("转换已 %1 小时没有任何进展，已停止跟踪；%2")
                                .arg(QString::number(idleHours), tr("系统没有给出转换进程的进程号，无法结束它")));
        return;
    case RunIdentity::Verdict::Ended:
    case RunIdentity::Verdict::Stale:
        break; // nothing of the run is left to end
    }
    Q_EMIT timedOut(goneBeforeLimitText(idleHours));
}

QString RunMonitor::goneBeforeLimitText(qint64 idleHours)
{
    return tr("转换已 %1 小时没有任何进展；转换进程在结束它之前已不在运行").arg(idleHours);
}

void RunMonitor::look()
{
    // While the job ends a run past its limit, the end is the job's to say.
    if (waitingForEnd)
        return;

    // The wall clock runs on while the machine sleeps, the awake clock does
    // not: a gap between them is time asleep, which counts for no limit.
    const qint64 wallNow = wallClock();
    const qint64 awakeNow = awakeClock();
    const qint64 asleepMs = (wallNow - lastLookWall) - (awakeNow - lastLookAwake);
    lastLookWall = wallNow;
    lastLookAwake = awakeNow;
    const bool wokeFromSleep = asleepMs >= SleepNoticeMs;
    if (wokeFromSleep)
        note(tr("[提示] 电脑睡眠了约 %1 分钟，睡眠的时间不计入无进展的时限").arg(asleepMs / 60000));

    showLog(log.readChunk());

    // Only the ISO this run writes counts; any other is left where it is.
    qint64 isoSize = 0;
    QString isoName = findIso(&isoSize);
    // One listing of "UUPs" serves the progress, the stall notice and the
    // time limit.
    const QList<Platform::ListedFile> uupListing = Platform::listFiles(filePath(QStringLiteral("UUPs")));
    showProgress(uupListing, isoName.isEmpty() ? -1 : isoSize);
    const bool isoLargeEnough = isoSize > LeftoverIsos::IsoMinimumSize;
    const QString flagPath = filePath(JobFiles::exitFileName());

    // One look at the run per tick, through the identity check: an id alone
    // may name another process by now.
    const RunIdentity::Verdict verdict = checkRun().verdict;
    const bool runAlive = verdict == RunIdentity::Verdict::Alive;
    // The run creates its exit file before it writes the code into it: an
    // empty one from a run that is still going is judged on a later look.
    const bool exitWritten = QFileInfo::exists(flagPath) && !(JobFiles::readExitCode(flagPath).isEmpty() && runAlive);
    if (exitWritten) {
        showLog(log.readRest());
        const QString code = JobFiles::readExitCode(flagPath);
        readExitCode = code;
        if (!code.isEmpty() && code != QLatin1String("0")) {
            // A failed run's ISO is never handed off, whatever its size. The
            // message says why in the log's words, what may help, and where
            // the log is.
            Q_EMIT failed(FailureReason::runFailure(code, log.tail(), log.path()));
            return;
        }
        // Code 0, or a code the run could not write: the ISO decides. The
        // run writes its exit file after its last step, so an ISO that came
        // between the listing above and the exit file is there by now.
        if (!isoLargeEnough)
            isoName = findIso(&isoSize);
        if (isoSize > LeftoverIsos::IsoMinimumSize) {
            Q_EMIT completed(filePath(isoName));
            return;
        }
        Q_EMIT failed(tr("转换脚本已退出（退出码 %1），但未检测到 ISO。请查看日志。")
                              .arg(code.isEmpty() ? QStringLiteral("?") : code));
        return;
    }

    // Without a process id only the files tell: the run is followed until
    // they say it has ended, or until it has made no progress for too long.
    const bool runGone = !runAlive && verdict != RunIdentity::Verdict::NoProcess;
    if (runGone) {
        // The exit file is written just before the run ends; one that
        // appeared since the look above is judged on the next look.
        if (QFileInfo::exists(flagPath))
            return;
        showLog(log.readRest());
        const std::optional<JobRecord> onDisk = WorkFolder(workDir, control).record().value;
        if (onDisk && onDisk->pid == run.pid && onDisk->runIdentity == run.identity
            && onDisk->state == JobState::Cancelled) {
            Q_EMIT cancelledElsewhere(tr("任务已取消（转换进程已在别处结束）"));
            return;
        }
        if (!isoLargeEnough) {
            Q_EMIT failed(tr("转换进程已结束，但没有写下退出码（%1）：它可能被关闭，或被其他程序结束。请查看日志。")
                                  .arg(JobFiles::exitFileName()));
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
    // ISO) its own output is progress; before, only the download's is. A set
    // found whole stays "downloading" on screen until the run says it
    // converts, but nothing is left to download: its work in the folder
    // counts, and no stall is told.
    const bool converting = !isoName.isEmpty() || convertingShown || runPhase.converting() || setWhole;
    const quint64 download = downloadMark(uupListing);
    if (!converting)
        watchForStall(download);
    if (isoSize != lastIsoSize || logSize != lastLogSize) {
        lastIsoSize = isoSize;
        lastLogSize = logSize;
        unchangedSince = now;
    } else if (runGone && now - unchangedSince >= QuietCompletionMs && control->noWriterHolds(filePath(isoName))) {
        note(tr("[提示] 转换进程已结束，ISO 与日志已一分钟没有变化，且没有进程在写入它，视为已完成"));
        Q_EMIT completed(filePath(isoName));
        return;
    }

    // The first look after a sleep only takes in what the run has now: its
    // download needs a moment to get going again before it is judged.
    if (!wokeFromSleep)
        applyTimeLimit(converting ? qHashMulti(download, conversionMark(logSize, isoSize)) : download);
}
