// SIGINT, SIGTERM and SIGHUP (the terminal closed) through a self-pipe: the
// handler only writes one byte, and the event loop reads it and emits.
#include "platform/interruptwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int wakeFds[2] = { -1, -1 };
struct sigaction previousInt;
struct sigaction previousTerm;
struct sigaction previousHup;

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!::write(wakeFds[1], &byte, 1);
    errno = saved;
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
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return;
    // A burst of signals must never block the handler.
    ::fcntl(wakeFds[1], F_SETFL, ::fcntl(wakeFds[1], F_GETFL) | O_NONBLOCK);
    auto *notifier = new QSocketNotifier(qintptr(wakeFds[0]), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this]() {
        char buffer[64];
        (void)!::read(wakeFds[0], buffer, sizeof(buffer));
        Q_EMIT interrupted();
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGHUP, &action, &previousHup);
}

void InterruptWatcher::uninstall()
{
    if (wakeFds[0] < 0)
        return;
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGHUP, &previousHup, nullptr);
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}
