#include "testhelpers.h"

#include "client/jobrecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>

#ifdef Q_OS_WIN
#include "processtree_win.h"
#endif

namespace TestHelpers {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

bool sparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size);
}

quint32 deadPid()
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("-functions") });
    if (!process.waitForStarted(30000))
        return 0;
    const quint32 pid = quint32(process.processId());
    process.waitForFinished(60000);
    return pid;
}

Platform::ProcessIdentity identityOf(quint32 pid)
{
    return Platform::lookUpProcess(pid).identity;
}

bool recordRunningJob(const QString &workDir, const QString &outputDir, quint32 pid, qint64 startedAt,
                      const Platform::ProcessIdentity &identity)
{
    JobRecord record;
    record.state = QStringLiteral("running");
    record.build = QStringLiteral("22621.1");
    record.lang = QStringLiteral("zh-cn");
    record.edition = QStringLiteral("PROFESSIONAL");
    record.pid = pid;
    record.runIdentity = identity;
    record.startedAt = startedAt;
    record.outputDir = outputDir;
    return QDir().mkpath(workDir) && record.write(workDir);
}

bool processGroupAlive(quint32 group)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(entry));
        const int close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toUInt() == group && fields.at(0) != "Z")
            return true;
    }
    return false;
}

#ifdef Q_OS_WIN
namespace {

bool processAlive(DWORD pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process)
        return false;
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

} // namespace

bool runAlive(quint32 pid)
{
    const QList<ProcessTree::Member> tree = ProcessTree::of(pid);
    return std::any_of(tree.cbegin(), tree.cend(),
                       [](const ProcessTree::Member &member) { return processAlive(member.pid); });
}

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
#else
bool runAlive(quint32 pid)
{
    return processGroupAlive(pid);
}

bool underWine()
{
    return false;
}
#endif

} // namespace TestHelpers
