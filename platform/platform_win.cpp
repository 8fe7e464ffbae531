// Windows implementation of the platform layer.
#include "platform/platform.h"

#ifdef Q_OS_WIN

#include "chrome/windowgeometry.h"
#include "client/jobfiles.h"

#include <QFile>
#include <QProcess>
#include <QSettings>

#include <qt_windows.h>
#include <dwmapi.h>
#include <shellapi.h>
#include <shobjidl.h>

namespace {

void addNoWindowFlag(QProcess &process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW;
    });
}

void setDwmInt(HWND hwnd, DWORD attribute, DWORD value)
{
    DwmSetWindowAttribute(hwnd, attribute, &value, sizeof(value));
}

} // namespace

namespace Platform {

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

ExtractResult extractZip(const QString &zipPath, const QString &destDir)
{
    ExtractResult result;
    QProcess powershell;
    addNoWindowFlag(powershell);
    powershell.start(QStringLiteral("powershell.exe"),
                     { QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                       QStringLiteral("Bypass"), QStringLiteral("-Command"),
                       JobFiles::expandArchiveCommand(zipPath, destDir) });
    const bool started = powershell.waitForStarted(10000);
    const bool finished = started && powershell.waitForFinished(60000);
    result.ok = finished && powershell.exitStatus() == QProcess::NormalExit
            && powershell.exitCode() == 0;
    if (!result.ok && started)
        result.errorText = QString::fromLocal8Bit(powershell.readAllStandardError());
    return result; // a PowerShell still running is killed with the QProcess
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

LaunchResult launchRun(const QString &workDir, const RunEnvironment &environment)
{
    LaunchResult result;
    const std::wstring parameters =
            elevatedCmdParameters(workDir + QStringLiteral("/uup_autorun.cmd"), environment).toStdWString();

    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = L"runas";
    info.lpFile = L"cmd.exe";
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_HIDE;

    if (!ShellExecuteExW(&info)) {
        result.errorCode = static_cast<qint64>(GetLastError());
        return result;
    }
    result.ok = true;
    if (info.hProcess) {
        result.pid = GetProcessId(info.hProcess);
        CloseHandle(info.hProcess);
    }
    return result;
}

void killRunTree(quint32 pid)
{
    QProcess cmd;
    addNoWindowFlag(cmd);
    cmd.setProgram(QStringLiteral("cmd.exe"));
    cmd.setNativeArguments(QStringLiteral("/C taskkill /PID %1 /T /F").arg(pid));
    cmd.start();
    cmd.waitForFinished(5000); // still running afterwards: killed with the QProcess
}

bool setupNativeFrame(WId window)
{
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd)
        return false;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style | 0xCF0000);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, 0x37);
    const MARGINS margins = { -1, -1, -1, -1 };
    DwmExtendFrameIntoClientArea(hwnd, &margins);
    setDwmInt(hwnd, 33 /* DWMWA_WINDOW_CORNER_PREFERENCE */, 2 /* DWMWCP_ROUND */);
    return true;
}

void applyDarkCaption(WId window)
{
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd)
        return;
    setDwmInt(hwnd, 20, 1);        // DWMWA_USE_IMMERSIVE_DARK_MODE
    setDwmInt(hwnd, 19, 1);        // the same before Windows 10 20H1
    setDwmInt(hwnd, 35, 0x202020); // DWMWA_CAPTION_COLOR
    setDwmInt(hwnd, 36, 0xF3F3F3); // DWMWA_TEXT_COLOR
}

void applyPopupAttributes(WId window)
{
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd)
        return;
    setDwmInt(hwnd, 20, 1);
    setDwmInt(hwnd, 19, 1);
    setDwmInt(hwnd, 34, 0xFFFFFFFE); // DWMWA_BORDER_COLOR = DWMWA_COLOR_NONE
    setDwmInt(hwnd, 33, 1);          // DWMWCP_DONOTROUND: the sheet draws the corners
}

int resizeBorderThickness()
{
    return GetSystemMetrics(SM_CXPADDEDBORDER) + GetSystemMetrics(SM_CXFRAME);
}

void leaveMaximizedStyle(WId window)
{
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd)
        return;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    if (style & WS_MAXIMIZE) {
        SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_MAXIMIZE));
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, 0x37);
    }
}

void writeNormalPlacement(WId window, const QRect &savedGeometry, qreal devicePixelRatio)
{
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd || !savedGeometry.isValid())
        return;
    WINDOWPLACEMENT placement;
    ZeroMemory(&placement, sizeof(placement));
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(hwnd, &placement))
        return;
    const UINT dpi = GetDpiForWindow(hwnd);
    const qreal scale = dpi ? dpi / 96.0 : devicePixelRatio;
    const QRect edges = WindowGeometry::normalPlacementRect(savedGeometry, scale);
    placement.rcNormalPosition.left = edges.left();
    placement.rcNormalPosition.top = edges.top();
    placement.rcNormalPosition.right = edges.right();
    placement.rcNormalPosition.bottom = edges.bottom();
    SetWindowPlacement(hwnd, &placement);
}

void setTaskbarProgress(WId window, TaskbarState state, qint64 done, qint64 total)
{
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd)
        return;
    // Created once and kept: Qt has set up COM on the GUI thread, the only
    // thread that calls this.
    static ITaskbarList3 *taskbar = []() -> ITaskbarList3 * {
        ITaskbarList3 *list = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                    reinterpret_cast<void **>(&list))))
            return nullptr;
        if (FAILED(list->HrInit())) {
            list->Release();
            return nullptr;
        }
        return list;
    }();
    if (!taskbar)
        return;
    switch (state) {
    case TaskbarState::None:
        taskbar->SetProgressState(hwnd, TBPF_NOPROGRESS);
        break;
    case TaskbarState::Busy:
        taskbar->SetProgressState(hwnd, TBPF_INDETERMINATE);
        break;
    case TaskbarState::Error:
        taskbar->SetProgressState(hwnd, TBPF_ERROR);
        taskbar->SetProgressValue(hwnd, 100, 100);
        break;
    case TaskbarState::Normal:
        taskbar->SetProgressState(hwnd, TBPF_NORMAL);
        taskbar->SetProgressValue(hwnd, ULONGLONG(qMax<qint64>(0, done)), ULONGLONG(qMax<qint64>(1, total)));
        break;
    }
}

void flashWindow(WId window)
{
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd)
        return;
    FLASHWINFO info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    info.hwnd = hwnd;
    info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    FlashWindowEx(&info);
}

} // namespace Platform

#endif // Q_OS_WIN
