// The console control events. Windows calls the handler on a thread of its
// own; the request is queued to the watcher's thread.
#include "platform/interruptwatcher.h"

#include <QMetaObject>

#include <atomic>

#include <qt_windows.h>

namespace {

std::atomic<InterruptWatcher *> current{nullptr};

BOOL WINAPI onControl(DWORD event)
{
    InterruptWatcher *watcher = current.load();
    if (!watcher)
        return FALSE;
    QMetaObject::invokeMethod(watcher, &InterruptWatcher::interrupted, Qt::QueuedConnection);
    // The system ends the process as soon as the handler returns from a close,
    // logoff or shutdown event: give the program the time to end the run
    // (it exits by itself before this sleep is over).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(8000);
    return TRUE;
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent)
    : QObject(parent)
{
    install();
}

InterruptWatcher::~InterruptWatcher()
{
    uninstall();
}

void InterruptWatcher::install()
{
    current.store(this);
    SetConsoleCtrlHandler(onControl, TRUE);
}

void InterruptWatcher::uninstall()
{
    SetConsoleCtrlHandler(onControl, FALSE);
    current.store(nullptr);
}
