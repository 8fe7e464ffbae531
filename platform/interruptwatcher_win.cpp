// The console control events. Windows calls the handler on a thread of its
// own; the request is queued to the watcher's thread.
#include "platform/interruptwatcher.h"

#include <QMetaObject>

#include <atomic>

#include <qt_windows.h>

namespace {

std::atomic<InterruptWatcher *> current{nullptr};
// Set when the watcher goes, that is when the program has ended what it
// started and is about to exit.
HANDLE ended = nullptr;

// The system ends a process this long after a close event whatever its
// handler does; the handler returns a little before, so that what the
// program managed (the run ended, its record written) is kept.
constexpr DWORD CloseLimitMs = 4500;

BOOL WINAPI onControl(DWORD event)
{
    InterruptWatcher *watcher = current.load();
    if (!watcher)
        return FALSE;
    QMetaObject::invokeMethod(watcher, &InterruptWatcher::interrupted, Qt::QueuedConnection);
    // The system ends the process as soon as the handler returns from a close,
    // logoff or shutdown event: the program gets until its own exit, within
    // the system's limit, to end the run and write the record.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(ended, CloseLimitMs);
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
    if (!ended)
        ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    else
        ResetEvent(ended);
    current.store(this);
    SetConsoleCtrlHandler(onControl, TRUE);
}

void InterruptWatcher::uninstall()
{
    SetConsoleCtrlHandler(onControl, FALSE);
    current.store(nullptr);
    SetEvent(ended);
}
