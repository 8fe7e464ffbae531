#include "client/job/worklock.h"

#include "client/job/jobfiles.h"
#include "platform/filelisting.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// A lock holds a process number and a program name: far less than this.
constexpr qint64 LockReadLimit = 4096;

struct Holder
{
    quint32 pid = 0; // 0: the file names no process
    QString program;
    Platform::ProcessIdentity identity; // null when the file names none
};

const QByteArray IdentityTag("identity:");

// "identity:<start time>:<boot id>", so that a lock left by a crash is not
// taken for the work of whatever process later got its number.
QByteArray identityLine(const Platform::ProcessIdentity &identity)
{
    return IdentityTag + QByteArray::number(identity.startTime) + ':' + identity.bootId.toLatin1();
}

Platform::ProcessIdentity parseIdentity(const QByteArray &line)
{
    Platform::ProcessIdentity identity;
    if (!line.startsWith(IdentityTag))
        return identity;
    const QList<QByteArray> parts = line.mid(IdentityTag.size()).split(':');
    bool ok = false;
    const quint64 start = parts.value(0).toULongLong(&ok);
    const QByteArray boot = parts.value(1).trimmed();
    if (!ok || parts.size() != 2 || boot.size() > 64)
        return identity;
    for (const char c : boot) {
        if (!QChar::isLetterOrNumber(uchar(c)) && c != '-')
            return identity;
    }
    identity.startTime = start;
    identity.bootId = QString::fromLatin1(boot);
    return identity;
}

// Whether the process the lock names still runs: the same one, as the lock
// says by its identity line (a number alone may belong to another process
// by now, so a lock without one proves nothing and is stale). One this
// program may not look at counts as running.
bool holderRuns(const Holder &holder)
{
    const Platform::ProcessLookup found = Platform::lookUpProcess(holder.pid);
    switch (found.state) {
    case Platform::ProcessLookup::Gone:
        return false;
    case Platform::ProcessLookup::Unreadable:
        return true;
    case Platform::ProcessLookup::Running:
        break;
    }
    return !holder.identity.isNull() && holder.identity == found.identity;
}

Holder readHolder(const QString &path)
{
    Holder holder;
    QFile lock(path);
    if (Platform::isLink(path) || !lock.open(QIODevice::ReadOnly))
        return holder;
    const QList<QByteArray> lines = lock.read(LockReadLimit).split('\n');
    bool ok = false;
    const qulonglong pid = lines.value(0).trimmed().toULongLong(&ok);
    if (ok && pid > 0 && pid <= 0xFFFFFFFFULL)
        holder.pid = quint32(pid);
    // Only a plain program name is shown back to the user.
    const QString program = QString::fromUtf8(lines.value(1).trimmed()).left(64);
    static const QLatin1String allowed("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");
    bool plain = !program.isEmpty();
    for (const QChar c : program)
        plain = plain && QString(allowed).contains(c);
    if (plain)
        holder.program = program;
    holder.identity = parseIdentity(lines.value(2).trimmed());
    return holder;
}

// This program's name as the lock records it.
QString ownProgram()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

bool isConsoleProgram(const QString &program)
{
    return program.endsWith(QLatin1String("-cli"), Qt::CaseInsensitive);
}

} // namespace

WorkLock::WorkLock(const QString &directory)
    : path(directory + QLatin1Char('/') + JobFiles::lockFileName())
    , workDir(directory)
    , file(path)
{
}

WorkLock::~WorkLock()
{
    unlock();
}

bool WorkLock::tryLock()
{
    if (file.isOpen())
        return true;
    busy.clear();
    const QString shownLock = QDir::toNativeSeparators(path);
    const QString shownWork = QDir::toNativeSeparators(workDir);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // NewOnly creates the file only when nothing is there: of two
        // programs that try at once, one wins.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const quint32 ownPid = quint32(QCoreApplication::applicationPid());
            const QByteArray content = QByteArray::number(ownPid) + '\n' + ownProgram().toUtf8() + '\n'
                    + identityLine(Platform::lookUpProcess(ownPid).identity) + '\n';
            if (file.write(content) == content.size() && file.flush())
                return true;
            file.close();
            file.remove();
            break;
        }
        const Holder holder = readHolder(path);
        if (holder.pid != 0 && holderRuns(holder)) {
            const QString text = isConsoleProgram(holder.program)
                    ? tr("工作目录正被另一个 Kilnworth 任务使用（进程 %1，锁文件 %2）：%3")
                    : tr("工作目录正被另一个 Kilnworth 窗口使用（进程 %1，锁文件 %2）：%3");
            busy = text.arg(QString::number(holder.pid), shownLock, shownWork);
            return false;
        }
        if (holder.pid == 0) {
            const QDateTime written = QFileInfo(path).lastModified();
            if (written.isValid() && qAbs(written.msecsTo(QDateTime::currentDateTime())) < UnnamedGraceMs) {
                busy = tr("工作目录的锁文件刚刚被创建，可能有另一个 Kilnworth 正在启动任务，请稍后重试（锁文件 %1）：%2")
                               .arg(shownLock, shownWork);
                return false;
            }
        }
        // Its process is gone, or it names none: stale. A link in its place
        // goes as a link; a folder in its place is nobody's lock to remove.
        if ((QFileInfo(path).isDir() && !Platform::isLink(path)) || !Platform::removeTree(path))
            break;
    }
    busy = tr("无法创建工作目录的锁文件（%1）：%2").arg(shownLock, shownWork);
    return false;
}

void WorkLock::unlock()
{
    if (!file.isOpen())
        return;
    file.close();
    file.remove();
}
