#include "app/jobnotifier.h"

#include "platform/nativewindow.h"

#include <QApplication>
#include <QTextDocument>
#include <QSystemTrayIcon>
#include <QWidget>

JobNotifier::JobNotifier(QWidget *parentWindow)
    : QObject(parentWindow)
    , window(parentWindow)
{
    notify = [this](const QString &title, const QString &text) { desktopMessage(title, text); };
    trayMessage = [this](const QString &title, const QString &text) { showTrayMessage(title, text); };
}

void JobNotifier::progress(qint64 done, qint64 total)
{
    // Only a window that has its native handle already: asking for one here
    // would create it.
    const WId id = window->internalWinId();
    if (total > 0)
        Platform::setTaskbarProgress(id, Platform::TaskbarState::Normal, done, total);
    else if (done > 0)
        Platform::setTaskbarProgress(id, Platform::TaskbarState::Busy, 0, 0);
}

void JobNotifier::reset()
{
    Platform::setTaskbarProgress(window->internalWinId(), Platform::TaskbarState::None, 0, 0);
}

void JobNotifier::ended(bool success, const QString &text)
{
    const WId id = window->internalWinId();
    Platform::setTaskbarProgress(id, success ? Platform::TaskbarState::None : Platform::TaskbarState::Error, 0, 0);
    if (window->isActiveWindow())
        return;
    Platform::flashWindow(id);
    if (notify)
        notify(success ? tr("Kilnworth：ISO 已制作完成") : tr("Kilnworth：任务失败"), text);
}

void JobNotifier::desktopMessage(const QString &title, const QString &text)
{
    // The desktop's notification service first, where there is one: it is
    // told to show the text as text. Where no service answers, the tray
    // carries the message instead, later, once the bus has said so.
    QPointer<JobNotifier> self(this);
    const auto fallBack = [self, title, text]() {
        if (self && self->trayMessage)
            self->trayMessage(title, text);
    };
    if (!Platform::sendDesktopNotification(title, text, fallBack))
        fallBack();
}

void JobNotifier::showTrayMessage(const QString &title, const QString &text)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!tray) {
        tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        connect(tray, &QSystemTrayIcon::messageClicked, window, [this]() {
            window->showNormal();
            window->activateWindow();
            tray->hide();
        });
        // A click on the icon itself is the user's answer too.
        connect(tray, &QSystemTrayIcon::activated, window, [this]() {
            window->showNormal();
            window->activateWindow();
            tray->hide();
        });
    }
    tray->show();
    // The text can be a run's log line: Qt's own balloon reads what looks
    // like markup as markup (and the rest as text), Windows' shows it as it
    // is.
    const bool escape = Platform::trayMessageIsMarkup() && Qt::mightBeRichText(text);
    tray->showMessage(title, escape ? QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()) : text,
                      QApplication::windowIcon(), 10000);
    // The icon carries the message and stays while it does: on Windows a
    // notice whose icon is removed leaves the notification centre, and the
    // user who was away (or in Do Not Disturb) would never see it. It goes
    // when the notice or the icon is clicked, or with the window; the next
    // notice replaces this one on the same icon.
}
