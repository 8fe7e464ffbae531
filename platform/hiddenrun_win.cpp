// kilnworth-run.exe: starts cmd.exe with this program's own parameters and
// no console window at all, waits for it and ends with its exit code.
//
// The program is started elevated ("runas") in place of cmd.exe itself. A
// console program started that way gets a console of its own, and where
// Windows Terminal is the default terminal the terminal opens a window for
// it whatever the launch asked (SW_HIDE is not passed on); closing that
// window ends the run. This program is a GUI-subsystem process, so it gets
// no console, and it creates cmd.exe with CREATE_NO_WINDOW: a console
// process without a console window, which no terminal is asked to show.
//
// The run's processes are kept in a job object that is closed when this
// program ends, however it ends: a cancel that ends this program ends
// every process of the run with it, even one whose parent has already
// exited.
#include <windows.h>

#include <string>

namespace {

// The command line after this program's own name, as it was given.
const wchar_t *parametersOf(const wchar_t *commandLine)
{
    const wchar_t *at = commandLine;
    if (*at == L'"') {
        ++at;
        while (*at && *at != L'"')
            ++at;
        if (*at)
            ++at;
    } else {
        while (*at && *at != L' ' && *at != L'\t')
            ++at;
    }
    while (*at == L' ' || *at == L'\t')
        ++at;
    return at;
}

std::wstring systemCmd()
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return L"cmd.exe";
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

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::wstring cmd = systemCmd();
    std::wstring commandLine = L"\"" + cmd + L"\" " + parametersOf(GetCommandLineW());

    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof(process));
    // Suspended until it is in the job, so that nothing it starts escapes.
    if (!CreateProcessW(cmd.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process))
        return int(GetLastError() ? GetLastError() : 1);

    // Without a job the run still goes; a cancel then ends it by its tree.
    HANDLE job = runJob();
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (job)
        CloseHandle(job); // ends whatever of the run is left
    return int(code);
}
