// Windows implementation of the native window calls.
#include "platform/nativewindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <qt_windows.h>
#include <dwmapi.h>
#include <shobjidl.h>

namespace {

// The result of the call is dropped, so an attribute that the running Windows does not know is
// simply left unset.
void setDwmInt(HWND hwnd, DWORD attribute, DWORD value)
{
    DwmSetWindowAttribute(hwnd, attribute, &value, sizeof(value));
}

} // namespace

namespace Platform {

bool setupNativeFrame(WId window)
{
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd)
        return false;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    // The bits are added to the style read above, so what the window already has is kept.
    SetWindowLongPtrW(hwnd, GWL_STYLE, style | 0xCF0000);
    // Windows caches frame data, so a changed style needs this call after it to take effect.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, 0x37);
    // Negative margins extend the DWM frame over the whole client area.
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
    // These values hold blue, green and red from the high byte down; in greys such as 0x202020 the
    // three are equal, so the order does not show.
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
    // Both metrics belong to the system, not to a window: a padded border of 4 and a frame of 4
    // give 8.
    return GetSystemMetrics(SM_CXPADDEDBORDER) + GetSystemMetrics(SM_CXFRAME);
}

void leaveMaximizedStyle(WId window)
{
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd)
        return;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    // The bit is cleared directly because a normal restore would move the window to its normal
    // rectangle at once. A window that is not maximized is left untouched.
    if (style & WS_MAXIMIZE) {
        SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_MAXIMIZE));
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, 0x37);
    }
}

qreal windowScale(WId window, qreal fallback)
{
    const UINT dpi = GetDpiForWindow(reinterpret_cast<HWND>(window));
    // 96 DPI is a scale of 100 %, so 144 gives 1.5. GetDpiForWindow returns 0 for an invalid
    // window, and then fallback is used.
    return dpi ? dpi / 96.0 : fallback;
}

void writeNormalPlacement(WId window, const QRect &edges)
{
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (!hwnd)
        return;
    WINDOWPLACEMENT placement;
    ZeroMemory(&placement, sizeof(placement));
    // GetWindowPlacement needs length set beforehand, or it fails.
    placement.length = sizeof(placement);
    // The current placement is read first so that the show state and the minimized and maximized
    // positions are written back unchanged.
    if (!GetWindowPlacement(hwnd, &placement))
        return;
    placement.rcNormalPosition.left = edges.left();
    placement.rcNormalPosition.top = edges.top();
    placement.rcNormalPosition.right = edges.right();
    placement.rcNormalPosition.bottom = edges.bottom();
    SetWindowPlacement(hwnd, &placement);
}

bool showInFolder(const QString &filePath)
{
    // Explorer selects the file in its folder; its "/select," takes the path
    // quoted as a whole, which QProcess's own quoting does not produce.
    if (QFileInfo(filePath).isFile()) {
        QProcess explorer;
        explorer.setProgram(QStringLiteral("explorer.exe"));
        explorer.setNativeArguments(
                QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(QFileInfo(filePath).absoluteFilePath())));
        // Explorer runs detached, so it outlives the local QProcess. If it does not start, control
        // falls through to opening the folder, as it does for a missing file.
        if (explorer.startDetached())
            return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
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
        // The taskbar object must be initialised before its other methods are used. On failure it
        // is released and null is kept in the static, so later calls return early without another
        // try.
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
        // A full bar, 100 of 100, lets the error colour fill the whole button.
        taskbar->SetProgressValue(hwnd, 100, 100);
        break;
    case TaskbarState::Normal:
        taskbar->SetProgressState(hwnd, TBPF_NORMAL);
        // The limits keep the unsigned casts from turning a negative into a huge number, and the
        // total from being zero: -5 of 0 is shown as 0 of 1.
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
    // Flashes caption and taskbar button until the window comes to the foreground; no count is
    // needed, so uCount stays zero.
    info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    FlashWindowEx(&info);
}

// Windows notifies through the tray; there is no other service to ask.
bool sendDesktopNotification(const QString &, const QString &, const std::function<void()> &)
{
    // The caller learns of this from the result alone; the callback is not called.
    return false;
}

bool trayMessageIsMarkup()
{
    return false;
}

} // namespace Platform
