#include "testhelpers.h"

#include "client/job/jobrecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "processtree_win.h"

#include <winioctl.h>

#include <cstring>
#include <vector>
#endif

namespace TestHelpers {

JobRequest jobRequest(const UupBuild &build, const QString &lang, const QString &edition, bool updates, bool esd,
                      const QString &outputDir)
{
    JobRequest request;
    request.build = build;
    request.lang = lang;
    if (!edition.isEmpty())
        request.editions = { edition };
    request.updates = updates;
    request.esd = esd;
    request.outputDir = outputDir;
    return request;
}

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

QString keeperStandIn(const QString &folder, const QString &program)
{
    const QString original = QStandardPaths::findExecutable(program);
    const QString copy = folder + QStringLiteral("/kilnworth-run");
    if (original.isEmpty() || !(QFile::exists(copy) || QFile::copy(original, copy)))
        return QString();
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return copy;
}

bool namedAsKeeper(quint32 pid)
{
    return readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() == "kilnworth-run";
}

bool recordRunningJob(const QString &workDir, const QString &outputDir, quint32 pid, qint64 startedAt,
                      const Platform::ProcessIdentity &identity)
{
    JobRecord record;
    record.state = JobState::Running;
    // The names alone, as a record from before the whole request was kept.
    record.request.build.build = QStringLiteral("22621.1");
    record.request.lang = QStringLiteral("zh-cn");
    record.request.editions = { QStringLiteral("PROFESSIONAL") };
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

namespace {

// The layout of a mount point's reparse data (a junction), which the
// MinGW headers do not declare for user mode.
struct MountPointReparse
{
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
};

bool makeJunction(const std::wstring &target, const std::wstring &link)
{
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    const std::wstring substitute = L"\\??\\" + target;
    const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
    const size_t printBytes = target.size() * sizeof(wchar_t);
    // Both names, each with its terminating zero.
    const size_t pathBytes = substituteBytes + sizeof(wchar_t) + printBytes + sizeof(wchar_t);
    std::vector<char> buffer(sizeof(MountPointReparse) + pathBytes, 0);
    MountPointReparse header{};
    header.tag = IO_REPARSE_TAG_MOUNT_POINT;
    header.dataLength = WORD(sizeof(MountPointReparse) - 8 + pathBytes);
    header.substituteLength = WORD(substituteBytes);
    header.printOffset = WORD(substituteBytes + sizeof(wchar_t));
    header.printLength = WORD(printBytes);
    std::memcpy(buffer.data(), &header, sizeof header);
    char *paths = buffer.data() + sizeof(MountPointReparse);
    std::memcpy(paths, substitute.c_str(), substituteBytes);
    std::memcpy(paths + header.printOffset, target.c_str(), printBytes);

    const HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    if (folder != INVALID_HANDLE_VALUE) {
        DWORD returned = 0;
        made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr, 0,
                               &returned, nullptr);
        CloseHandle(folder);
    }
    if (!made)
        RemoveDirectoryW(link.c_str());
    return made;
}

} // namespace

bool makeFolderLink(const QString &target, const QString &link)
{
    const std::wstring nativeTarget = QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()).toStdWString();
    const std::wstring nativeLink = QDir::toNativeSeparators(QFileInfo(link).absoluteFilePath()).toStdWString();
    // Some systems answer success and make nothing: only a reparse point
    // where the link should be counts.
    const auto isLink = [&nativeLink]() {
        const DWORD attributes = GetFileAttributesW(nativeLink.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    if (CreateSymbolicLinkW(nativeLink.c_str(), nativeTarget.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
        && isLink())
        return true;
    RemoveDirectoryW(nativeLink.c_str());
    return makeJunction(nativeTarget, nativeLink) && isLink();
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

bool makeFolderLink(const QString &target, const QString &link)
{
    return QFile::link(target, link);
}

bool underWine()
{
    return false;
}
#endif

} // namespace TestHelpers
