#ifndef KILNWORTH_NATIVEWINDOW_H
#define KILNWORTH_NATIVEWINDOW_H

// The window side of the platform layer: the native frame calls of the
// frameless window (no-ops where there is no Windows window manager). Kept
// apart from platform.h so that the job code needs no Qt Gui.

#include <QRect>
#include <QString>

#include <functional>
#include <qwindowdefs.h>

namespace Platform {

// Caption and thick-frame style bits, frame recalculation, DWM frame extension
// and rounded corners. Returns false when there is no native window yet.
bool setupNativeFrame(WId window);
// The dark caption attributes of the main window.
void applyDarkCaption(WId window);
// The DWM attributes of a combo popup: dark, no border, not rounded.
void applyPopupAttributes(WId window);
// Width of the resize border in physical pixels (padded border + frame).
int resizeBorderThickness();
// Clears the maximized style bit so that the window can glide out of it.
void leaveMaximizedStyle(WId window);
// Physical pixels per logical pixel for the window's DPI, or fallback when
// the window's DPI cannot be read.
qreal windowScale(WId window, qreal fallback);
// Writes edges (physical; right and bottom name the last pixel inside) as the
// window's normal placement.
void writeNormalPlacement(WId window, const QRect &edges);

// Shows a file in the desktop's file manager, selected where the platform
// can (Explorer), else by opening the folder that holds it. Returns false
// when nothing could be opened.
bool showInFolder(const QString &filePath);

// ---- Telling the user (no-ops where there is no taskbar button) ----------

enum class TaskbarState { None, Busy, Normal, Error };
// The progress shown on the window's taskbar button; done and total are
// only read in the Normal state.
void setTaskbarProgress(WId window, TaskbarState state, qint64 done, qint64 total);
// Flashes the window's taskbar button until the window comes to the front.
void flashWindow(WId window);
// Sends a notification through the desktop's notification service (the
// freedesktop service over D-Bus, where the build has Qt DBus; none on
// Windows). Returns at once, false when there is no session bus to ask; the
// text is always shown as plain text. When the bus is there but no service
// on it answers (or takes the notification), unanswered is called later, on
// the event loop, so that the caller can show it another way.
bool sendDesktopNotification(const QString &title, const QString &text,
                             const std::function<void()> &unanswered = {});
// Whether the tray's message balloon reads its text as markup (Qt's own
// balloon does; Windows' shows plain text).
bool trayMessageIsMarkup();

} // namespace Platform

#endif
