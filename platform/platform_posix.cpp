// Linux (and other POSIX) substitutes for the Windows facilities: the pack
// expanded in process (libzip), a POSIX script run detached in a session of
// its own, and the process group of that session ended on cancel.
#include "platform/platform.h"

#include "platform/launchscripts.h"
#include "platform/zipexpander.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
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

ExtractResult extractZip(const QString &zipPath, const QString &destDir)
{
    return ZipExpander::expand(zipPath, destDir);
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

    // Double fork: the run becomes a grandchild that leads a session of its
    // own (so its process group id is its pid) and is adopted by init, so it
    // outlives this program and never lingers here as a zombie. The pipe
    // carries the grandchild's pid, then an errno if exec fails; it closes on
    // a successful exec.
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        result.errorCode = errno;
        return result;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        result.errorCode = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return result;
    }
    if (middle == 0) {
        ::close(channel[0]);
        const pid_t run = ::fork();
        if (run == 0) {
            ::setsid();
            ::execve(argv[0], argv, envp.data());
            const int error = errno;
            (void)!::write(channel[1], &error, sizeof(error));
            ::_exit(127);
        }
        const qint64 reported = run;
        const int error = errno;
        (void)!::write(channel[1], &reported, sizeof(reported));
        if (run < 0)
            (void)!::write(channel[1], &error, sizeof(error));
        ::_exit(0);
    }
    ::close(channel[1]);

    qint64 runPid = -1;
    int execError = 0;
    bool gotPid = false;
    bool gotError = false;
    {
        char buffer[sizeof(qint64) + sizeof(int)];
        size_t filled = 0;
        for (;;) {
            const ssize_t n = ::read(channel[0], buffer + filled, sizeof(buffer) - filled);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            filled += size_t(n);
            if (filled == sizeof(buffer))
                break;
        }
        if (filled >= sizeof(qint64)) {
            memcpy(&runPid, buffer, sizeof(qint64));
            gotPid = true;
        }
        if (filled >= sizeof(buffer)) {
            memcpy(&execError, buffer + sizeof(qint64), sizeof(int));
            gotError = true;
        }
    }
    ::close(channel[0]);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) { }

    if (!gotPid || runPid <= 0 || gotError) {
        result.errorCode = gotError ? execError : ECHILD;
        return result;
    }
    result.ok = true;
    result.pid = quint32(runPid);
    return result;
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

// Whether any live (not zombie) process is in the process group. Zombies are
// dead already; they wait only for their parent to collect them.
bool groupHasLiveProcess(pid_t group)
{
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return ::kill(-group, 0) == 0;
    const QStringList entries = processEntries(proc);
    for (const QString &entry : entries) {
        QFile stat(proc.filePath(entry) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid pgrp ...": comm may hold blanks and parentheses.
        const int close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 3)
            continue;
        if (fields.at(2).toLongLong() == group && fields.at(0) != "Z" && fields.at(0) != "X")
            return true;
    }
    return false;
}

} // namespace

KillResult killRunTree(quint32 pid)
{
    if (pid == 0)
        return KillResult::Failed;
    const pid_t group = pid_t(pid);
    if (::kill(-group, SIGKILL) != 0)
        return errno == ESRCH ? KillResult::Ended : KillResult::Failed;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && groupHasLiveProcess(group))
        QThread::msleep(20);
    return groupHasLiveProcess(group) ? KillResult::Failed : KillResult::Ended;
}

bool moveWithinVolume(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a new hard link cannot replace anything.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    return ::unlink(source.constData()) == 0;
}

bool processAlive(quint32 pid)
{
    if (pid == 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // A zombie has ended; it only waits for its parent to collect it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.read(4096);
    const int close = line.lastIndexOf(')');
    const char state = close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
    return state != 'Z' && state != 'X';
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
