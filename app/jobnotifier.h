#ifndef KILNWORTH_JOBNOTIFIER_H
#define KILNWORTH_JOBNOTIFIER_H

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QSystemTrayIcon;
class QWidget;

// Tells the user how a job goes when they are looking elsewhere: progress on
// the taskbar button during the run, and at its end, if the window is not
// the active one, a flash of the button and a desktop notification.
class JobNotifier : public QObject
{
    Q_OBJECT

public:
    explicit JobNotifier(QWidget *window);

    void progress(qint64 done, qint64 total);
    void ended(bool success, const QString &text);
    void reset();

    // Shows a desktop notification. Defaults to the desktop's notification
    // service, and a message from a tray icon where none answers (Windows,
    // a desktop without the service, a session without a bus); tests put
    // their own function here to see the request.
    std::function<void(const QString &title, const QString &text)> notify;
    // The tray message of the default; tests put their own function here to
    // see the fallback.
    std::function<void(const QString &title, const QString &text)> trayMessage;

private:
    void desktopMessage(const QString &title, const QString &text);
    void showTrayMessage(const QString &title, const QString &text);

    QWidget *window = nullptr;
    QSystemTrayIcon *tray = nullptr;
};

#endif
