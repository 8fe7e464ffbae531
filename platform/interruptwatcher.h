#ifndef KILNWORTH_INTERRUPTWATCHER_H
#define KILNWORTH_INTERRUPTWATCHER_H

#include <QObject>

// Turns the console's interrupt requests (SIGINT, SIGTERM and SIGHUP, the
// terminal closed; on Windows the console control events: Ctrl+C,
// Ctrl+Break, closing the console, logoff, shutdown) into a signal on the thread that created the watcher, so that
// the program can end what it started before it exits. Only one watcher may
// exist at a time.
class InterruptWatcher : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

Q_SIGNALS:
    void interrupted();

private:
    void install();
    void uninstall();
};

#endif
