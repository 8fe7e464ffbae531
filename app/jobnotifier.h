#ifndef KILNWORTH_JOBNOTIFIER_H
#define KILNWORTH_JOBNOTIFIER_H

#include <QObject>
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

    // Shows a desktop notification. Defaults to a message from a tray icon,
    // or the desktop's notification service where there is no tray; tests
    // put their own function here to see the request.
    std::function<void(const QString &title, const QString &text)> notify;

private:
    void desktopMessage(const QString &title, const QString &text);

    QWidget *window = nullptr;
    QSystemTrayIcon *tray = nullptr;
};

#endif
