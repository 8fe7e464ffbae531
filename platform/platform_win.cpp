// Windows implementation of the platform layer.
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <qt_windows.h>
#include <objbase.h>
#include <restartmanager.h>
#include <sddl.h>
#include <shellapi.h>

#include <atomic>

#include <string>
#include <vector>

namespace {

// The process handle of the latest run, kept open so that its process id is
// not handed to another process before a cancel uses it, and so that the
// cancel can see the run end: this program has no right to open an elevated
// process by id for anything but waiting, and not always even for that.
HANDLE runProcess = nullptr;
DWORD runProcessId = 0;

void forgetRun()
{
    if (runProcess)
        CloseHandle(runProcess);
    runProcess = nullptr;
    runProcessId = 0;
}

constexpr DWORD KillWaitMs = 5000;

// The window the elevation prompt belongs to: with it the prompt comes to
// the front over the program instead of only flashing in the taskbar.
std::atomic<quintptr> elevationOwner{ 0 };

// ShellExecuteEx may hand the verb to shell extensions, which need COM on
// the calling thread (a worker, for the launch).
struct ComForShell
{
    const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    ~ComForShell()
    {
        if (initialised)
            CoUninitialize();
    }
};

// cmd.exe with the given parameters, elevated through "runas" (the one UAC
// prompt, or none when already elevated) and without a console window. The
// parameters and the program must outlive the call that uses the result.
// program: the helper that starts cmd.exe in its place, or empty for
// cmd.exe itself.
SHELLEXECUTEINFOW hiddenElevatedCmd(const std::wstring &parameters, ULONG mask,
                                    const std::wstring &program = std::wstring())
{
    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = mask;
    info.hwnd = reinterpret_cast<HWND>(elevationOwner.load());
    info.lpVerb = L"runas";
    info.lpFile = program.empty() ? L"cmd.exe" : program.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_HIDE;
    return info;
}

quint64 creationTime(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The keeper beside this program, as the system spells image paths.
std::wstring keeperPath()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/kilnworth-run.exe"))
            .toStdWString();
}

// Whether process runs the keeper beside this program: the proof that a
// process under a recorded id is this program's run, not only one with
// the recorded creation time.
bool runsKeeper(HANDLE process)
{
    std::vector<wchar_t> image(32768);
    DWORD size = DWORD(image.size());
    if (!QueryFullProcessImageNameW(process, 0, image.data(), &size))
        return false;
    const std::wstring expected = keeperPath();
    return CompareStringOrdinal(image.data(), int(size), expected.c_str(), int(expected.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

namespace Platform {

ProcessLookup lookUpProcess(quint32 pid)
{
    ProcessLookup lookup;
    if (pid == 0)
        return lookup;
    // Limited query rights are granted across integrity levels, so an
    // elevated run can be identified from this unelevated program.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        if (GetLastError() != ERROR_INVALID_PARAMETER)
            lookup.state = ProcessLookup::Unreadable;
        return lookup;
    }
    DWORD code = 0;
    const quint64 created = creationTime(process);
    if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE) {
        lookup.state = created ? ProcessLookup::Running : ProcessLookup::Unreadable;
        lookup.identity.startTime = created;
        lookup.keeper = runsKeeper(process);
    }
    CloseHandle(process);
    return lookup;
}

PidProblem pidProblem(quint32 pid)
{
    // 0 is the idle process and 4 the system; ids are DWORDs, all in range.
    if (pid <= 4)
        return PidProblem::Reserved;
    if (pid == GetCurrentProcessId())
        return PidProblem::Own;
    return PidProblem::None;
}

std::optional<bool> queryClientAreaAnimation()
{
    BOOL enabled = TRUE;
    if (!SystemParametersInfoW(0x1042 /* SPI_GETCLIENTAREAANIMATION */, 0, &enabled, 0))
        return std::nullopt;
    return enabled != FALSE;
}

QVariant queryAccentColorValue()
{
    QSettings dwm(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\DWM"),
                  QSettings::NativeFormat);
    return dwm.value(QStringLiteral("AccentColor"));
}

bool runsAutorunCmd()
{
    return true;
}

QString packScriptName()
{
    return QStringLiteral("uup_download_windows.cmd");
}

bool writeLaunchHelpers(const QString &)
{
    return true;
}

int endRunRemains(quint32, const ProcessIdentity &)
{
    // The keeper's job object ends every process of the run when the
    // keeper ends, however it ends.
    return 0;
}

qint64 awakeMs()
{
    // Interrupt time without the time spent in sleep or hibernation.
    ULONGLONG unbiased = 0;
    QueryUnbiasedInterruptTime(&unbiased);
    return qint64(unbiased / 10000);
}

void forceSleepInhibitor(std::optional<QString>)
{
    // The keeper keeps the machine awake itself (SetThreadExecutionState).
}

void setElevationOwner(quintptr window)
{
    elevationOwner = window;
}

// The SID of the user this program runs as, in its string form: the keeper
// grants that user its cancel channel and the right to look at it.
QString ownUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return QString();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    QString sid;
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

LaunchResult launchRun(const QString &workDir, const RunEnvironment &environment)
{
    LaunchResult result;
    // The run goes only through its keeper, kilnworth-run.exe beside the
    // program: a plain cmd.exe would show a console window (closing it ends
    // the run), could not be cancelled without a second prompt, and could
    // outlive whatever follows it.
    const QString keeper = QCoreApplication::applicationDirPath() + QStringLiteral("/kilnworth-run.exe");
    if (!QFileInfo(keeper).isFile()) {
        result.missingFile = keeper;
        result.errorCode = ERROR_FILE_NOT_FOUND;
        return result;
    }
    const QString sid = ownUserSid();
    if (sid.isEmpty()) {
        result.errorCode = static_cast<qint64>(GetLastError());
        return result;
    }
    const QString exitFile = QDir::toNativeSeparators(workDir + QStringLiteral("/uup_done.flag"));
    const std::wstring parameters =
            QStringLiteral("%1 \"%2\" %3")
                    .arg(sid, exitFile,
                         elevatedCmdParameters(workDir + QStringLiteral("/uup_autorun.cmd"), environment))
                    .toStdWString();
    const std::wstring program = QDir::toNativeSeparators(keeper).toStdWString();
    // NOASYNC: the calling thread may end as soon as this returns.
    const ComForShell com;
    SHELLEXECUTEINFOW info = hiddenElevatedCmd(parameters, SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC, program);
    if (!ShellExecuteExW(&info)) {
        result.errorCode = static_cast<qint64>(GetLastError());
        result.refused = result.errorCode == ERROR_CANCELLED;
        return result;
    }
    // The handle the launch returned is the one kept: no look-up by id,
    // which another account's process may refuse.
    if (!info.hProcess) {
        result.errorCode = ERROR_INVALID_HANDLE;
        return result;
    }
    result.ok = true;
    result.keepsAwake = true;
    forgetRun();
    result.pid = GetProcessId(info.hProcess);
    result.identity.startTime = creationTime(info.hProcess);
    runProcess = info.hProcess;
    runProcessId = result.pid;
    return result;
}

KillResult killRunTree(quint32 pid, const ProcessIdentity &identity)
{
    if (pidProblem(pid) != PidProblem::None || identity.isNull())
        return KillResult::NotOurs;

    // A handle held from here to the end keeps the id from being given to
    // another process while taskkill looks it up: the handle kept from the
    // launch, or one opened by id with the limited rights that reach an
    // elevated process too.
    HANDLE process = pid == runProcessId ? runProcess
                                         : OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    const bool openedHere = process && process != runProcess;
    if (!process && GetLastError() == ERROR_INVALID_PARAMETER)
        return KillResult::Ended; // no such process any more
    if (!process)
        return KillResult::Failed; // not seen, so not seen to end: it may go on
    if (creationTime(process) != identity.startTime || !runsKeeper(process)) {
        if (openedHere)
            CloseHandle(process);
        return KillResult::NotOurs;
    }
    const auto done = [&](KillResult outcome) {
        if (openedHere)
            CloseHandle(process);
        else if (process && outcome == KillResult::Ended)
            forgetRun();
        return outcome;
    };
    if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
        return done(KillResult::Ended); // the run has ended by itself: no prompt

    // The keeper's cancel channel: set by this unelevated program, no prompt.
    const std::wstring channel = QStringLiteral("Local\\KilnworthRunCancel-%1").arg(pid).toStdWString();
    if (HANDLE cancel = OpenEventW(EVENT_MODIFY_STATE, FALSE, channel.c_str())) {
        const bool set = SetEvent(cancel);
        CloseHandle(cancel);
        if (set && WaitForSingleObject(process, KillWaitMs) == WAIT_OBJECT_0)
            return done(KillResult::Ended);
    }
    // A keeper that does not answer is ended the only other way there is.

    // The run is elevated and this program is not, so only an elevated
    // taskkill may end it. Where this program is elevated already, or UAC is
    // off, "runas" starts it without a prompt; otherwise the user sees the
    // one prompt the system requires, while this call waits for the answer.
    const std::wstring parameters = QStringLiteral("/D /C taskkill /PID %1 /T /F").arg(pid).toStdWString();
    SHELLEXECUTEINFOW info = hiddenElevatedCmd(parameters, SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC);
    if (!ShellExecuteExW(&info))
        return done(GetLastError() == ERROR_CANCELLED ? KillResult::Refused : KillResult::Failed);

    bool killerEnded = false;
    DWORD killerExit = 1;
    if (info.hProcess) {
        // A taskkill still running after the wait is left to end by itself:
        // this program has no right to end an elevated process.
        killerEnded = WaitForSingleObject(info.hProcess, KillWaitMs) == WAIT_OBJECT_0
                && GetExitCodeProcess(info.hProcess, &killerExit);
        CloseHandle(info.hProcess);
    }

    // The run counts as gone only when it is seen gone; without a handle
    // to wait on, taskkill's own verdict (0: ended, 128: no such process)
    // is all there is.
    if (process) {
        const bool gone = WaitForSingleObject(process, killerEnded ? 1000 : 0) == WAIT_OBJECT_0;
        return done(gone ? KillResult::Ended : KillResult::Failed);
    }
    return done(killerEnded && (killerExit == 0 || killerExit == 128) ? KillResult::Ended
                                                                       : KillResult::Failed);
}

MoveResult moveFile(const QString &from, const QString &to)
{
    // Without MOVEFILE_COPY_ALLOWED the move fails across volumes, and
    // without MOVEFILE_REPLACE_EXISTING it never replaces a file.
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return MoveResult::Moved;
    switch (GetLastError()) {
    case ERROR_NOT_SAME_DEVICE: return MoveResult::OtherVolume;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return MoveResult::SharingViolation;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return MoveResult::TargetExists;
    case ERROR_ACCESS_DENIED: return MoveResult::AccessDenied;
    default: return MoveResult::Failed;
    }
}

bool moveWithinVolume(const QString &from, const QString &to)
{
    return moveFile(from, to) == MoveResult::Moved;
}

QStringList programsHolding(const QString &path)
{
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS)
        return {};
    QStringList names;
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    LPCWSTR files[] = { file.c_str() };
    if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        // The list may grow between the two calls; a few tries are enough.
        std::vector<RM_PROCESS_INFO> processes;
        for (int attempt = 0; attempt < 3; ++attempt) {
            UINT needed = 0;
            UINT count = UINT(processes.size());
            DWORD reasons = 0;
            const DWORD answer = RmGetList(session, &needed, &count, processes.empty() ? nullptr : processes.data(),
                                           &reasons);
            if (answer == ERROR_SUCCESS) {
                for (UINT i = 0; i < count && i < processes.size(); ++i) {
                    const QString name = QString::fromWCharArray(processes[i].strAppName).trimmed();
                    if (!name.isEmpty() && !names.contains(name))
                        names << name;
                }
                break;
            }
            if (answer != ERROR_MORE_DATA)
                break;
            processes.resize(needed);
        }
    }
    RmEndSession(session);
    return names;
}

FileSystemInfo fileSystemOf(const QString &path)
{
    // FAT32 keeps sizes in 32 bits; FAT (FAT16) volumes hold files below 2 GiB.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    const std::wstring native = QDir::toNativeSeparators(existing).toStdWString();
    WCHAR root[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(native.c_str(), root, MAX_PATH))
        return {};
    WCHAR fileSystem[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH))
        return {};
    const QString name = QString::fromWCharArray(fileSystem);
    if (name.compare(QLatin1String("FAT32"), Qt::CaseInsensitive) == 0)
        return { name, 4294967295LL };
    if (name.compare(QLatin1String("FAT"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("FAT16"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("FAT12"), Qt::CaseInsensitive) == 0)
        return { name, 2147483647LL };
    return { name, -1 };
}

bool noWriterHolds(const QString &isoPath)
{
    // Share mode 0 fails while any other handle to the file is open.
    const std::wstring path = QDir::toNativeSeparators(isoPath).toStdWString();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace Platform
