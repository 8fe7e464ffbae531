// Linux substitutes for the Windows facilities: the pack expanded in process
// (libzip), a POSIX script run detached below a keeper that leads a session
// of its own, and that keeper's whole tree ended on cancel. Processes are
// known by id and start time (/proc/<pid>/stat) within one boot.
#include "platform/platform.h"

#include "platform/launchscripts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace Platform {

std::optional<bool> queryClientAreaAnimation()
{
    return std::nullopt; // no such setting: animations run
}

QVariant queryAccentColorValue()
{
    return {};
}

bool runsAutorunCmd()
{
    return false;
}

QString packScriptName()
{
    return QStringLiteral("uup_download_linux.sh");
}

bool writeLaunchHelpers(const QString &workDir)
{
    QFile script(workDir + QStringLiteral("/uup_autorun.sh"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The script the run starts: 0755 whatever the umask or an older file said.
    if (::fchmod(script.handle(), 0755) != 0)
        return false;
    const QByteArray text = LaunchScripts::posixAutorunScript(workDir);
    const bool written = script.write(text) == text.size();
    script.close();
    return written && script.error() == QFileDevice::NoError;
}

namespace {

// The numeric entries of /proc: one per process.
QStringList processEntries(const QDir &proc)
{
    QStringList pids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    pids.erase(std::remove_if(pids.begin(), pids.end(),
                              [](const QString &entry) {
                                  bool isPid = false;
                                  entry.toInt(&isPid);
                                  return !isPid;
                              }),
               pids.end());
    return pids;
}

// One line of /proc/<pid>/stat, the fields the run's control needs.
struct ProcStat
{
    pid_t pid = 0;
    char state = '?';
    pid_t ppid = 0;
    pid_t pgrp = 0;
    pid_t session = 0;
    quint64 startTime = 0; // field 22: clock ticks after boot
};

// Parses "pid (comm) state ppid pgrp session ... starttime ...": comm may
// hold blanks and parentheses, so the fields are counted from the last ')'.
std::optional<ProcStat> parseStat(const QByteArray &line)
{
    const int close = line.lastIndexOf(')');
    const int open = line.indexOf(" (");
    if (close < 0 || open <= 0 || close + 2 >= line.size())
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields.at(0).size() != 1)
        return std::nullopt;
    ProcStat stat;
    bool ok[5] = {};
    stat.pid = pid_t(line.left(open).toInt(&ok[0]));
    stat.state = fields.at(0).at(0);
    stat.ppid = pid_t(fields.at(1).toInt(&ok[1]));
    stat.pgrp = pid_t(fields.at(2).toInt(&ok[2]));
    stat.session = pid_t(fields.at(3).toInt(&ok[3]));
    stat.startTime = fields.at(19).toULongLong(&ok[4]);
    for (bool fine : ok) {
        if (!fine)
            return std::nullopt;
    }
    return stat;
}

enum class StatRead { Gone, Read, Unreadable };

StatRead readStat(pid_t pid, ProcStat *stat)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)) ? StatRead::Unreadable : StatRead::Gone;
    const std::optional<ProcStat> parsed = parseStat(file.read(4096));
    if (!parsed)
        return StatRead::Unreadable;
    *stat = *parsed;
    return StatRead::Read;
}

// A zombie has ended; it only waits for its parent to collect it.
bool ended(const ProcStat &stat)
{
    return stat.state == 'Z' || stat.state == 'X' || stat.state == 'x';
}

QString bootId()
{
    static const QString id = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(64)).trimmed() : QString();
    }();
    return id;
}

quint32 largestPid()
{
    static const quint32 largest = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/pid_max"));
        bool ok = false;
        const quint32 value = file.open(QIODevice::ReadOnly) ? QByteArray(file.read(32)).trimmed().toUInt(&ok) : 0;
        // The kernel's own ceiling where the setting cannot be read.
        return ok && value > 1 ? value : quint32(4194304);
    }();
    return largest;
}

// A descriptor that names one process for good: a signal through it can
// never reach a later process that is given the same id.
int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

// One process of the run's tree, held for signalling.
struct HeldProcess
{
    pid_t pid = 0;
    quint64 startTime = 0;
    int pidfd = -1; // -1 where the kernel has no pidfd: then signalled by id
};

bool signalHeld(const HeldProcess &process, int signal)
{
#ifdef SYS_pidfd_send_signal
    if (process.pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, process.pidfd, signal, nullptr, 0) == 0;
#endif
    // Without a pidfd the identity is checked just before the signal.
    ProcStat stat;
    if (readStat(process.pid, &stat) != StatRead::Read || stat.startTime != process.startTime)
        return false;
    return ::kill(process.pid, signal) == 0;
}

bool heldHasEnded(const HeldProcess &process)
{
    if (process.pidfd >= 0) {
        pollfd watch = { process.pidfd, POLLIN, 0 };
        return ::poll(&watch, 1, 0) > 0;
    }
    ProcStat stat;
    return readStat(process.pid, &stat) != StatRead::Read || stat.startTime != process.startTime || ended(stat);
}

// Opens a pidfd for the process seen as stat and checks that the pidfd
// names that very process (the id may have been given to another since).
std::optional<HeldProcess> hold(const ProcStat &seen)
{
    HeldProcess held{ seen.pid, seen.startTime, openPidfd(seen.pid) };
    if (held.pidfd < 0 && errno != ENOSYS)
        return std::nullopt; // gone already
    ProcStat now;
    if (readStat(seen.pid, &now) != StatRead::Read || now.startTime != seen.startTime || ended(now)) {
        if (held.pidfd >= 0)
            ::close(held.pidfd);
        return std::nullopt;
    }
    return held;
}

QList<ProcStat> allProcesses()
{
    QList<ProcStat> processes;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return processes;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        ProcStat stat;
        if (readStat(pid_t(pid), &stat) == StatRead::Read && !ended(stat))
            processes << stat;
    }
    ::closedir(proc);
    return processes;
}

// Every live process below root (by parent links), and where root leads its
// process group or session, every member of them: helpers that left the
// group with setsid stay below the keeper, which adopts them as orphans.
QList<ProcStat> treeOf(const ProcStat &root, const QList<ProcStat> &processes)
{
    QList<ProcStat> members;
    QSet<pid_t> inTree{ root.pid };
    bool grew = true;
    while (grew) {
        grew = false;
        for (const ProcStat &process : processes) {
            if (inTree.contains(process.pid) || process.pid <= 1 || process.pid == ::getpid())
                continue;
            const bool below = inTree.contains(process.ppid);
            const bool inGroup = root.pgrp == root.pid && process.pgrp == root.pid;
            const bool inSession = root.session == root.pid && process.session == root.pid;
            if (below || inGroup || inSession) {
                inTree.insert(process.pid);
                members << process;
                grew = true;
            }
        }
    }
    return members;
}

constexpr int KillWaitMs = 5000;

// Closes every descriptor above the standard three but keep1 and keep2.
// Runs in a forked process: system calls only.
void closeDescriptorsBut(int keep1, int keep2, int limit)
{
    const int low = qMin(keep1, keep2);
    const int high = qMax(keep1, keep2);
    const auto closeRange = [limit](int first, int last) {
        if (first > last)
            return;
#ifdef SYS_close_range
        if (::syscall(SYS_close_range, unsigned(first), unsigned(last), 0) == 0)
            return;
#endif
        for (int fd = first; fd <= last && fd < limit; ++fd)
            ::close(fd);
    };
    closeRange(3, low - 1);
    closeRange(low + 1, high - 1);
    closeRange(high + 1, INT_MAX);
}

void writeAll(int fd, const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        size -= size_t(n);
    }
}

// The keeper, in the forked process: system calls only, no allocation. It
// waits for the go-ahead (so that the program can read its identity before
// anything runs), starts the run and collects every process that ends below
// it; once none is left it exits.
[[noreturn]] void runKeeper(int report, int go, int descriptorLimit, char *const argv[], char *const envp[])
{
    ::setsid();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    ::prctl(PR_SET_NAME, "kilnworth-run", 0, 0, 0);
    // Nothing of this program's descriptors (its terminal, its lock, its
    // sockets) stays open in the run. A program started with its standard
    // descriptors closed may have been given the pipes there.
    if (report <= 2)
        report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
    if (go <= 2)
        go = ::fcntl(go, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    closeDescriptorsBut(report, go, descriptorLimit);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE })
        ::sigaction(signal, &ignore, nullptr);
    // Whatever this program's handler for SIGCHLD does, the keeper collects
    // its children itself (and an ignored SIGCHLD would collect them unseen).
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &standard, nullptr);

    char start = 0;
    ssize_t n;
    while ((n = ::read(go, &start, 1)) < 0 && errno == EINTR) { }
    if (n != 1)
        ::_exit(1); // the program went away before the run was recorded
    ::close(go);

    const pid_t run = ::fork();
    if (run == 0) {
        for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD })
            ::sigaction(signal, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv, envp);
        const int error = errno;
        writeAll(report, &error, sizeof(error));
        ::_exit(127);
    }
    if (run < 0) {
        const int error = errno;
        writeAll(report, &error, sizeof(error));
        ::_exit(1);
    }
    ::close(report);
    for (;;) {
        const pid_t collected = ::waitpid(-1, nullptr, 0);
        if (collected < 0 && errno == EINTR)
            continue;
        if (collected < 0)
            break; // no child left: the whole tree has ended
    }
    ::_exit(0);
}

// Reads exactly size bytes unless the other end closes first.
size_t readFully(int fd, void *data, size_t size)
{
    char *bytes = static_cast<char *>(data);
    size_t filled = 0;
    while (filled < size) {
        const ssize_t n = ::read(fd, bytes + filled, size - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += size_t(n);
    }
    return filled;
}

} // namespace

ProcessLookup lookUpProcess(quint32 pid)
{
    ProcessLookup lookup;
    if (pid == 0 || pid > quint32(INT_MAX))
        return lookup;
    ProcStat stat;
    switch (readStat(pid_t(pid), &stat)) {
    case StatRead::Gone:
        return lookup;
    case StatRead::Unreadable:
        lookup.state = ProcessLookup::Unreadable;
        return lookup;
    case StatRead::Read:
        break;
    }
    if (ended(stat))
        return lookup;
    lookup.state = ProcessLookup::Running;
    lookup.identity.startTime = stat.startTime;
    lookup.identity.bootId = bootId();
    return lookup;
}

PidProblem pidProblem(quint32 pid)
{
    if (pid <= 1)
        return PidProblem::Reserved;
    if (pid > largestPid() || pid > quint32(INT_MAX))
        return PidProblem::OutOfRange;
    const pid_t id = pid_t(pid);
    if (id == ::getpid() || id == ::getpgrp() || id == ::getsid(0))
        return PidProblem::Own;
    // Nor any process this program runs under: ending a tree there would
    // end this program and whatever started it.
    pid_t ancestor = ::getppid();
    for (int depth = 0; ancestor > 1 && depth < 256; ++depth) {
        if (ancestor == id)
            return PidProblem::Own;
        ProcStat stat;
        if (readStat(ancestor, &stat) != StatRead::Read)
            break;
        ancestor = stat.ppid;
    }
    return PidProblem::None;
}

void setElevationOwner(quintptr)
{
    // Nothing is elevated here.
}

LaunchResult launchRun(const QString &workDir, const RunEnvironment &environment)
{
    LaunchResult result;
    const QByteArray shell = QByteArrayLiteral("/bin/sh");
    const QByteArray scriptPath = QFile::encodeName(workDir + QStringLiteral("/uup_autorun.sh"));
    char *const argv[] = { const_cast<char *>(shell.constData()),
                           const_cast<char *>(scriptPath.constData()), nullptr };

    // The run's environment is built before the fork: nothing between fork
    // and exec may allocate.
    QProcessEnvironment runEnvironment = QProcessEnvironment::systemEnvironment();
    for (const auto &variable : environment)
        runEnvironment.insert(QString::fromLocal8Bit(variable.first), QString::fromLocal8Bit(variable.second));
    QList<QByteArray> envStrings;
    const QStringList envList = runEnvironment.toStringList();
    for (const QString &entry : envList)
        envStrings << entry.toLocal8Bit();
    std::vector<char *> envp;
    for (QByteArray &entry : envStrings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int descriptorLimit = int(qBound(1024L, long(::sysconf(_SC_OPEN_MAX)), 65536L));

    // Double fork: the keeper is a grandchild adopted by init, so it outlives
    // this program and never lingers here as a zombie. "report" carries the
    // keeper's pid, then an errno if the run could not start (it closes on
    // a successful exec); "go" lets the keeper start the run once its
    // identity has been read.
    int report[2];
    int go[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.errorCode = errno;
        return result;
    }
    if (::pipe2(go, O_CLOEXEC) != 0) {
        result.errorCode = errno;
        ::close(report[0]);
        ::close(report[1]);
        return result;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        result.errorCode = errno;
        for (int fd : { report[0], report[1], go[0], go[1] })
            ::close(fd);
        return result;
    }
    if (middle == 0) {
        const pid_t keeper = ::fork();
        if (keeper == 0)
            runKeeper(report[1], go[0], descriptorLimit, argv, envp.data());
        const qint64 reported = keeper;
        writeAll(report[1], &reported, sizeof(reported));
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(go[0]);

    qint64 keeperPid = -1;
    const bool gotPid = readFully(report[0], &keeperPid, sizeof(keeperPid)) == sizeof(keeperPid);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) { }
    if (!gotPid || keeperPid <= 0) {
        result.errorCode = ECHILD;
        ::close(report[0]);
        ::close(go[1]);
        return result;
    }
    // The keeper waits for the go-ahead, so it is there to be identified.
    const ProcessLookup keeper = lookUpProcess(quint32(keeperPid));
    if (keeper.state != ProcessLookup::Running) {
        result.errorCode = ESRCH;
        ::close(report[0]);
        ::close(go[1]); // the keeper, if any, exits without running anything
        return result;
    }
    const char start = 1;
    writeAll(go[1], &start, 1);
    ::close(go[1]);
    int execError = 0;
    const bool failed = readFully(report[0], &execError, sizeof(execError)) == sizeof(execError);
    ::close(report[0]);
    if (failed) {
        result.errorCode = execError;
        return result;
    }
    result.ok = true;
    result.pid = quint32(keeperPid);
    result.identity = keeper.identity;
    return result;
}

KillResult killRunTree(quint32 pid, const ProcessIdentity &identity)
{
    if (pidProblem(pid) != PidProblem::None || identity.isNull())
        return KillResult::NotOurs;
    ProcStat rootStat;
    switch (readStat(pid_t(pid), &rootStat)) {
    case StatRead::Gone:
        return KillResult::Ended;
    case StatRead::Unreadable:
        return KillResult::NotOurs;
    case StatRead::Read:
        break;
    }
    if (rootStat.startTime != identity.startTime || bootId() != identity.bootId)
        return ended(rootStat) ? KillResult::Ended : KillResult::NotOurs;
    if (ended(rootStat))
        return KillResult::Ended;
    const std::optional<HeldProcess> root = hold(rootStat);
    if (!root)
        return KillResult::Ended;

    // Everything is stopped first, the root before its tree, so that nothing
    // can start a process that the next look would miss; then killed.
    QList<HeldProcess> held;
    signalHeld(*root, SIGSTOP);
    QSet<pid_t> seen{ root->pid };
    const QDeadlineTimer deadline(KillWaitMs);
    for (int round = 0; round < 100 && !deadline.hasExpired(); ++round) {
        bool added = false;
        const QList<ProcStat> members = treeOf(rootStat, allProcesses());
        for (const ProcStat &member : members) {
            if (seen.contains(member.pid))
                continue;
            seen.insert(member.pid);
            if (const std::optional<HeldProcess> process = hold(member)) {
                signalHeld(*process, SIGSTOP);
                held << *process;
                added = true;
            }
        }
        if (!added)
            break;
    }
    for (const HeldProcess &process : std::as_const(held))
        signalHeld(process, SIGKILL);
    // The root is stopped and cannot have ended, so its group id still names
    // its group: whatever joined the group unseen goes with it.
    if (rootStat.pgrp == rootStat.pid)
        ::kill(-rootStat.pid, SIGKILL);
    signalHeld(*root, SIGKILL);
    held << *root;

    bool allEnded = false;
    while (!(allEnded = std::all_of(held.cbegin(), held.cend(), heldHasEnded)) && !deadline.hasExpired())
        QThread::msleep(10);
    for (const HeldProcess &process : std::as_const(held)) {
        if (process.pidfd >= 0)
            ::close(process.pidfd);
    }
    return allEnded ? KillResult::Ended : KillResult::Failed;
}

MoveResult moveFile(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const auto failure = [](int error) {
        switch (error) {
        case EXDEV: return MoveResult::OtherVolume;
        case EEXIST: return MoveResult::TargetExists;
        default: return MoveResult::Failed;
        }
    };
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    if (errno != EINVAL && errno != ENOSYS)
        return failure(errno);
    // A file system without the flag: a new hard link cannot replace anything.
    if (::link(source.constData(), target.constData()) != 0)
        return failure(errno);
    return ::unlink(source.constData()) == 0 ? MoveResult::Moved : MoveResult::Failed;
}

bool moveWithinVolume(const QString &from, const QString &to)
{
    return moveFile(from, to) == MoveResult::Moved;
}

QStringList programsHolding(const QString &)
{
    // Nothing here keeps a file from being renamed while it is open.
    return {};
}

FileSystemInfo fileSystemOf(const QString &path)
{
    // FAT's file sizes are 32 bits; exFAT, like the others, has no limit
    // that an image comes near.
    constexpr long MsdosMagic = 0x4d44;
    constexpr qint64 FatLargestFile = 4294967295LL;
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    struct statfs facts {};
    if (::statfs(QFile::encodeName(existing).constData(), &facts) != 0)
        return {};
    if (long(facts.f_type) == MsdosMagic)
        return { QStringLiteral("vfat"), FatLargestFile };
    return { QString::fromUtf8(QStorageInfo(existing).fileSystemType()), -1 };
}

bool noWriterHolds(const QString &isoPath)
{
    const QString target = QFileInfo(isoPath).canonicalFilePath();
    const QDir proc(QStringLiteral("/proc"));
    if (target.isEmpty() || !proc.exists())
        return true;
    const QStringList entries = processEntries(proc);
    for (const QString &entry : entries) {
        const QString fdDir = proc.filePath(entry) + QStringLiteral("/fd");
        const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            if (QFile::symLinkTarget(fdDir + QLatin1Char('/') + fd) != target)
                continue;
            // The open mode is in the fdinfo flags: O_WRONLY or O_RDWR.
            QFile info(proc.filePath(entry) + QStringLiteral("/fdinfo/") + fd);
            if (!info.open(QIODevice::ReadOnly))
                return false;
            const QList<QByteArray> lines = info.read(4096).split('\n');
            for (const QByteArray &line : lines) {
                if (line.startsWith("flags:")) {
                    bool ok = false;
                    const int flags = line.mid(6).trimmed().toInt(&ok, 8);
                    if (!ok || (flags & O_ACCMODE) != O_RDONLY)
                        return false;
                }
            }
        }
    }
    return true;
}

} // namespace Platform
