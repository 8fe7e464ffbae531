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
#include <QStandardPaths>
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
#include <time.h>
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
    QByteArray name;       // comm: the first 15 bytes of the program's name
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
    stat.name = line.mid(open + 2, close - open - 2);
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

// The name the keeper gives itself; the kernel keeps 15 bytes of it.
constexpr char KeeperName[] = "kilnworth-run";

bool isKeeper(const ProcStat &stat)
{
    return stat.name == KeeperName && stat.session == stat.pid;
}

// The variable every process of a run inherits: the keeper's number and
// identity, so that what a killed keeper leaves behind is still known as
// its run's, wherever it has moved in the process tree.
constexpr char RunMarkName[] = "KILNWORTH_RUN";

QByteArray runMark(quint32 pid, const ProcessIdentity &identity)
{
    return QByteArray(RunMarkName) + '=' + identity.bootId.toLatin1() + ':' + QByteArray::number(pid) + ':'
            + QByteArray::number(identity.startTime);
}

// Whether the environment of pid holds mark as one whole entry. An
// environment larger than any a run is given is not read to its end.
bool carriesMark(pid_t pid, const QByteArray &mark)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly))
        return false;
    const QByteArray block = environ.read(4 * 1024 * 1024);
    qsizetype at = 0;
    while ((at = block.indexOf(mark, at)) >= 0) {
        const qsizetype end = at + mark.size();
        if ((at == 0 || block.at(at - 1) == '\0') && (end == block.size() || block.at(end) == '\0'))
            return true;
        at = end;
    }
    return false;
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

// Every live process of a run whose keeper is gone: those that carry its
// mark and started no earlier than the keeper.
QList<ProcStat> remainsOf(const QByteArray &mark, quint64 keeperStart, const QList<ProcStat> &processes)
{
    QList<ProcStat> remains;
    for (const ProcStat &process : processes) {
        if (process.pid <= 1 || process.pid == ::getpid() || process.startTime < keeperStart)
            continue;
        if (carriesMark(process.pid, mark))
            remains << process;
    }
    return remains;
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

size_t readFully(int fd, void *data, size_t size);

// The keeper, in the forked process: system calls only, no allocation. It
// waits for the go-ahead (so that the program can read its identity before
// anything runs), starts the run and collects every process that ends below
// it; once none is left it exits.
// markValue: where the run's mark goes in its environment, markRoom bytes
// long; the program sends the mark with the go-ahead, once it has read the
// keeper's identity.
// notePath: where the keeper writes its note (see keeperNoteName).
[[noreturn]] void runKeeper(int report, int go, int descriptorLimit, char *const argv[], char *const envp[],
                            char *markValue, size_t markRoom, const char *notePath)
{
    ::setsid();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    ::prctl(PR_SET_NAME, KeeperName, 0, 0, 0);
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

    unsigned char markSize = 0;
    ssize_t n;
    while ((n = ::read(go, &markSize, 1)) < 0 && errno == EINTR) { }
    if (n != 1 || markSize == 0 || markSize >= markRoom)
        ::_exit(1); // the program went away before the run was recorded
    if (readFully(go, markValue, markSize) != markSize)
        ::_exit(1);
    markValue[markSize] = '\0';
    ::close(go);
    // The mark is the keeper's own number and identity: its note.
    const int note = ::open(notePath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (note >= 0) {
        writeAll(note, markValue, markSize);
        ::close(note);
    }

    const pid_t keeper = ::getpid();
    const pid_t run = ::fork();
    if (run == 0) {
        // The run's first process dies with its keeper, however the keeper
        // ends; what it started is found by the mark.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (::getppid() != keeper)
            ::_exit(1);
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
    lookup.keeper = isKeeper(stat);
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

namespace {

std::optional<QString> forcedInhibitor;

// systemd-inhibit where logind runs: it takes the sleep lock, runs the
// command and lets the lock go when the command ends.
QString sleepInhibitor()
{
    if (forcedInhibitor)
        return *forcedInhibitor;
    // Asked once whether the lock can be had at all (logind answers, the
    // user may take it): one that cannot would keep the run from starting.
    static const QString usable = [] {
        if (!QFileInfo::exists(QStringLiteral("/run/systemd/system")))
            return QString();
        const QString program = QStandardPaths::findExecutable(QStringLiteral("systemd-inhibit"));
        if (program.isEmpty())
            return QString();
        QProcess probe;
        probe.start(program, { QStringLiteral("--what=sleep"), QStringLiteral("--who=Kilnworth"),
                               QStringLiteral("--why=Kilnworth checks that it may keep the computer awake"),
                               QStringLiteral("--mode=block"), QStringLiteral("true") });
        const bool held = probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit
                && probe.exitCode() == 0;
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(1000);
        }
        return held ? program : QString();
    }();
    return usable;
}

} // namespace

void forceSleepInhibitor(std::optional<QString> program)
{
    forcedInhibitor = std::move(program);
}

qint64 awakeMs()
{
    // CLOCK_MONOTONIC stands still while the system is suspended
    // (CLOCK_BOOTTIME is the one that goes on).
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

LaunchResult launchRun(const QString &workDir, const RunEnvironment &environment)
{
    LaunchResult result;
    const QByteArray shell = QByteArrayLiteral("/bin/sh");
    const QByteArray scriptPath = QFile::encodeName(workDir + QStringLiteral("/uup_autorun.sh"));
    const QByteArray notePath = QFile::encodeName(workDir + QLatin1Char('/') + keeperNoteName());
    // Kept awake by the run's first process: the lock goes with it.
    const QByteArray inhibitor = QFile::encodeName(sleepInhibitor());
    QList<QByteArray> arguments;
    if (!inhibitor.isEmpty())
        arguments << inhibitor << "--what=sleep" << "--who=Kilnworth"
                  << "--why=Kilnworth is downloading and converting a Windows image" << "--mode=block";
    arguments << shell << scriptPath;
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The run's environment is built before the fork: nothing between fork
    // and exec may allocate. The mark's entry has its room reserved; the
    // keeper fills it in.
    QProcessEnvironment runEnvironment = QProcessEnvironment::systemEnvironment();
    runEnvironment.remove(QString::fromLatin1(RunMarkName));
    for (const auto &variable : environment)
        runEnvironment.insert(QString::fromLocal8Bit(variable.first), QString::fromLocal8Bit(variable.second));
    QList<QByteArray> envStrings;
    const QStringList envList = runEnvironment.toStringList();
    for (const QString &entry : envList)
        envStrings << entry.toLocal8Bit();
    constexpr size_t MarkRoom = 160;
    const QByteArray markPrefix = QByteArray(RunMarkName) + '=';
    envStrings << markPrefix + QByteArray(MarkRoom, '\0');
    char *const markValue = envStrings.last().data() + markPrefix.size();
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
            runKeeper(report[1], go[0], descriptorLimit, argv.data(), envp.data(), markValue, MarkRoom,
                      notePath.constData());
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
    // The go-ahead is the run's mark, made of the keeper's identity.
    const QByteArray mark = runMark(quint32(keeperPid), keeper.identity).mid(markPrefix.size());
    const unsigned char markSize = uchar(qMin<qsizetype>(mark.size(), MarkRoom - 1));
    writeAll(go[1], &markSize, 1);
    writeAll(go[1], mark.constData(), markSize);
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
    result.keepsAwake = !inhibitor.isEmpty();
    return result;
}

namespace {

// Kills the given processes of a run whose keeper is gone, each held by a
// pidfd and checked against what was seen. Returns how many were there.
int killRemains(const QList<ProcStat> &remains, QList<HeldProcess> *held)
{
    for (const ProcStat &process : remains) {
        if (const std::optional<HeldProcess> one = hold(process)) {
            signalHeld(*one, SIGKILL);
            held->append(*one);
        }
    }
    return int(remains.size());
}

void releaseHeld(const QList<HeldProcess> &held)
{
    for (const HeldProcess &process : held) {
        if (process.pidfd >= 0)
            ::close(process.pidfd);
    }
}

// Ends what a gone keeper left and waits, until deadline, for all of it
// to be gone.
KillResult sweepRemains(quint32 pid, const ProcessIdentity &identity, const QDeadlineTimer &deadline)
{
    const QByteArray mark = runMark(pid, identity);
    for (;;) {
        QList<HeldProcess> held;
        const int found = killRemains(remainsOf(mark, identity.startTime, allProcesses()), &held);
        bool allEnded = false;
        while (!(allEnded = std::all_of(held.cbegin(), held.cend(), heldHasEnded)) && !deadline.hasExpired())
            QThread::msleep(10);
        releaseHeld(held);
        if (found == 0)
            return KillResult::Ended;
        if (!allEnded || deadline.hasExpired())
            return KillResult::Failed;
    }
}

} // namespace

int endRunRemains(quint32 pid, const ProcessIdentity &identity)
{
    if (pidProblem(pid) != PidProblem::None || identity.isNull() || identity.bootId != bootId())
        return 0;
    // Only a keeper that is gone leaves remains: a live one owns its run.
    ProcStat keeper;
    switch (readStat(pid_t(pid), &keeper)) {
    case StatRead::Gone:
        break;
    case StatRead::Unreadable:
        return 0; // not seen gone: it may own its run still
    case StatRead::Read:
        if (keeper.startTime == identity.startTime && !ended(keeper))
            return 0;
        break;
    }
    QList<HeldProcess> held;
    const int found = killRemains(remainsOf(runMark(pid, identity), identity.startTime, allProcesses()), &held);
    releaseHeld(held);
    return found;
}

KillResult killRunTree(quint32 pid, const ProcessIdentity &identity)
{
    if (pidProblem(pid) != PidProblem::None || identity.isNull())
        return KillResult::NotOurs;
    const QDeadlineTimer deadline(KillWaitMs);
    ProcStat rootStat;
    switch (readStat(pid_t(pid), &rootStat)) {
    case StatRead::Gone:
        // The keeper is gone; what it left of its run goes now.
        return identity.bootId == bootId() ? sweepRemains(pid, identity, deadline) : KillResult::Ended;
    case StatRead::Unreadable:
        // Not seen, so not ended: the run may well go on.
        return KillResult::Failed;
    case StatRead::Read:
        break;
    }
    if (rootStat.startTime != identity.startTime || bootId() != identity.bootId)
        return ended(rootStat) ? KillResult::Ended : KillResult::NotOurs;
    if (ended(rootStat))
        return sweepRemains(pid, identity, deadline);
    // The process under the id has the recorded start time but is no
    // keeper of this program: whoever copied that time, it is not ended.
    if (!isKeeper(rootStat))
        return KillResult::NotOurs;
    const std::optional<HeldProcess> root = hold(rootStat);
    if (!root)
        return sweepRemains(pid, identity, deadline);

    // Everything is stopped first, the root before its tree, so that nothing
    // can start a process that the next look would miss; then killed.
    QList<HeldProcess> held;
    signalHeld(*root, SIGSTOP);
    QSet<pid_t> seen{ root->pid };
    const QByteArray mark = runMark(pid, identity);
    for (int round = 0; round < 100 && !deadline.hasExpired(); ++round) {
        bool added = false;
        const QList<ProcStat> processes = allProcesses();
        const QList<ProcStat> members = treeOf(rootStat, processes) + remainsOf(mark, identity.startTime, processes);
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
    releaseHeld(held);
    if (!allEnded)
        return KillResult::Failed;
    // Whatever slipped past the stop (started by a process between the
    // looks) still carries the mark.
    return sweepRemains(pid, identity, deadline);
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
