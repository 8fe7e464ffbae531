// kilnworth-run.exe: the run's keeper on Windows. Started elevated ("runas")
// by the program, once per job, it owns the run for its whole life:
//
//   kilnworth-run.exe <launching user's SID> "<exit file>" <cmd.exe parameters>
//
// - It starts cmd.exe with the given parameters and no console window at
//   all. A console program started through "runas" gets a console of its
//   own, and where Windows Terminal is the default terminal a window opens
//   for it whatever the launch asked; closing that window ends the run.
//   This program is a GUI-subsystem process, so it gets no console, and it
//   creates cmd.exe with CREATE_NO_WINDOW.
// - The run's processes are kept in a job object that is closed when this
//   program ends, however it ends: the run never outlives its keeper.
// - It takes the cancel from the launching user, who is not elevated, with
//   no second UAC prompt: a named event that only that user (and the
//   system and administrators) may set, labelled so that a medium-integrity
//   process may set it.
// - It lets the launching user identify it and wait for it, whichever
//   account answered the prompt: an entry in its own process's DACL.
// - It keeps the machine awake (the display may sleep) until the run ends.
// - It writes the run's exit code to the exit file itself where the run
//   did not.
//
// Elevated code must load nothing from the program's folder, which the user
// can write to: the program is linked statically and loads DLLs only from
// System32.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace {

// One argument of the command line from at: quoted or up to a blank.
std::wstring nextArgument(const wchar_t *&at)
{
    while (*at == L' ' || *at == L'\t')
        ++at;
    std::wstring argument;
    if (*at == L'"') {
        ++at;
        while (*at && *at != L'"')
            argument += *at++;
        if (*at)
            ++at;
    } else {
        while (*at && *at != L' ' && *at != L'\t')
            argument += *at++;
    }
    return argument;
}

std::wstring systemCmd()
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return std::wstring(folder, length) + L"\\cmd.exe";
}

HANDLE runJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    ZeroMemory(&limits, sizeof(limits));
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Lets user open this process to identify it and wait for it.
void grantQueryRights(PSID user)
{
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &current, nullptr, &descriptor) != ERROR_SUCCESS)
        return;
    EXPLICIT_ACCESSW access;
    ZeroMemory(&access, sizeof(access));
    access.grfAccessPermissions = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(user);
    PACL updated = nullptr;
    if (SetEntriesInAclW(1, &access, current, &updated) == ERROR_SUCCESS) {
        SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, updated,
                        nullptr);
        LocalFree(updated);
    }
    LocalFree(descriptor);
}

// The cancel channel: a manual-reset event named after this process, which
// the launching user may set and wait on (and the system and the
// administrators may use fully). Its medium label lets the unelevated
// program write to it: an elevated process's objects are labelled high,
// and a lower process may not write up to them.
HANDLE cancelChannel(const std::wstring &userSid)
{
    const std::wstring sddl = L"D:(A;;0x00100002;;;" + userSid + L")(A;;GA;;;SY)(A;;GA;;;BA)S:(ML;;NW;;;ME)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    SECURITY_ATTRIBUTES attributes;
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = FALSE;
    const std::wstring name = L"Local\\KilnworthRunCancel-" + std::to_wstring(GetCurrentProcessId());
    HANDLE event = CreateEventW(&attributes, TRUE, FALSE, name.c_str());
    LocalFree(descriptor);
    return event;
}

// Writes code to the exit file unless the run has written one there.
void writeExitCode(const std::wstring &path, DWORD code)
{
    if (path.empty())
        return;
    WIN32_FILE_ATTRIBUTE_DATA present;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &present)
        && (present.nFileSizeHigh != 0 || present.nFileSizeLow != 0))
        return;
    // Never through a link planted in the work folder.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string text = std::to_string(code) + "\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Writes this keeper's number and creation time beside the exit file
// (":<pid>:<creation time>"), so that the program finds the run even when
// the window that asked for it closed while the prompt was open.
void writeNote(const std::wstring &exitFile)
{
    const size_t slash = exitFile.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return;
    const std::wstring path = exitFile.substr(0, slash) + L"\\uup_keeper.txt";
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return;
    const unsigned long long creation = (static_cast<unsigned long long>(created.dwHighDateTime) << 32)
            | created.dwLowDateTime;
    const std::string text = ":" + std::to_string(GetCurrentProcessId()) + ":" + std::to_string(creation) + "\r\n";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // First of all: no DLL from the program's folder, which the user can
    // write to, is ever loaded into this elevated process.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    const wchar_t *at = GetCommandLineW();
    nextArgument(at); // this program
    const std::wstring userSid = nextArgument(at);
    const std::wstring exitFile = nextArgument(at);
    while (*at == L' ' || *at == L'\t')
        ++at;
    const std::wstring cmd = systemCmd();
    PSID user = nullptr;
    if (cmd.empty() || !ConvertStringSidToSidW(userSid.c_str(), &user))
        return int(ERROR_INVALID_PARAMETER);
    grantQueryRights(user);
    LocalFree(user);
    HANDLE cancel = cancelChannel(userSid);
    // Without a job the run could outlive its keeper: it does not start.
    HANDLE job = runJob();
    if (!cancel || !job)
        return int(GetLastError() ? GetLastError() : 1);
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    writeNote(exitFile);

    std::wstring commandLine = L"\"" + cmd + L"\" " + at;
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof(process));
    // Suspended until it is in the job, so that nothing it starts escapes.
    if (!CreateProcessW(cmd.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process))
        return int(GetLastError() ? GetLastError() : 1);
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        const DWORD error = GetLastError();
        TerminateProcess(process.hProcess, 1);
        return int(error ? error : 1);
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    const HANDLE waits[] = { process.hProcess, cancel };
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    DWORD code = 1;
    if (woken == WAIT_OBJECT_0 + 1) {
        // Cancelled: the whole run ends, and no exit code is claimed for it.
        TerminateJobObject(job, ERROR_CANCELLED);
        WaitForSingleObject(process.hProcess, 5000);
        code = ERROR_CANCELLED;
    } else {
        GetExitCodeProcess(process.hProcess, &code);
        writeExitCode(exitFile, code);
    }
    CloseHandle(process.hProcess);
    CloseHandle(job); // ends whatever of the run is left
    SetThreadExecutionState(ES_CONTINUOUS);
    CloseHandle(cancel);
    return int(code);
}
