// Linux (and other POSIX) substitutes for the Windows facilities: unzip as
// the expander, a POSIX script run detached in a session of its own, and the
// process group of that session ended on cancel. The window calls do nothing.
#include "platform/platform.h"

#ifndef Q_OS_WIN

#include "client/jobfiles.h"
#include "platform/zipcheck.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStorageInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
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
    ExtractResult result;

    // unzip strips "../" and leading "/" with only a warning and follows
    // symbolic links it has just created; refuse such packs outright.
    QFile zip(zipPath);
    if (!zip.open(QIODevice::ReadOnly)) {
        result.errorText = zip.errorString();
        return result;
    }
    const QByteArray archive = zip.readAll();
    zip.close();
    const QString refusal = ZipCheck::unsafeEntry(archive);
    if (!refusal.isEmpty()) {
        result.errorText = refusal;
        return result;
    }
    // A pack that would fill the disk is refused before anything is written;
    // no single file the expander writes may grow beyond the free space
    // either, whatever the archive declares.
    const qint64 available = QStorageInfo(destDir).bytesAvailable();
    const qint64 declared = ZipCheck::declaredSize(archive);
    if (available >= 0 && declared > available) {
        result.errorText = QStringLiteral("refused: the archive expands to %1 bytes, more than the %2 bytes free")
                                   .arg(declared)
                                   .arg(available);
        return result;
    }

    QProcess unzip;
    if (available > 0) {
        unzip.setChildProcessModifier([available]() {
            const struct rlimit limit = { rlim_t(available), rlim_t(available) };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
        });
    }
    unzip.start(QStringLiteral("unzip"),
                { QStringLiteral("-o"), QStringLiteral("-q"), zipPath,
                  QStringLiteral("-d"), destDir });
    const bool started = unzip.waitForStarted(10000);
    const bool finished = started && unzip.waitForFinished(60000);
    result.ok = finished && unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
    if (!result.ok && started)
        result.errorText = QString::fromLocal8Bit(unzip.readAllStandardError());
    return result;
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
    const QByteArray text = JobFiles::posixAutorunScript(workDir);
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

// Whether any live (not zombie) process is in the process group. Zombies are
// dead already; they wait only for their parent to collect them.
bool groupHasLiveProcess(pid_t group)
{
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return ::kill(-group, 0) == 0;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid)
            continue;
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

void killRunTree(quint32 pid)
{
    if (pid == 0)
        return;
    const pid_t group = pid_t(pid);
    if (::kill(-group, SIGKILL) != 0)
        return;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && groupHasLiveProcess(group))
        QThread::msleep(20);
}

bool setupNativeFrame(WId) { return false; }
void applyDarkCaption(WId) { }
void applyPopupAttributes(WId) { }
int resizeBorderThickness() { return 0; }
void leaveMaximizedStyle(WId) { }
void writeNormalPlacement(WId, const QRect &, qreal) { }
void setTaskbarProgress(WId, TaskbarState, qint64, qint64) { }
void flashWindow(WId) { }

} // namespace Platform

#endif // !Q_OS_WIN
