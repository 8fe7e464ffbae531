// Without the Windows window manager the native window calls do nothing.
#include "platform/nativewindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#ifdef KILNWORTH_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int NotificationTimeoutMs = 10000;
constexpr int ServiceAnswerMs = 5000;

} // namespace
#endif

namespace Platform {

bool setupNativeFrame(WId) { return false; }
void applyDarkCaption(WId) { }
void applyPopupAttributes(WId) { }
int resizeBorderThickness() { return 0; }
void leaveMaximizedStyle(WId) { }
qreal windowScale(WId, qreal fallback) { return fallback; }
void writeNormalPlacement(WId, const QRect &) { }

bool showInFolder(const QString &filePath)
{
    // No common way to select a file across Linux file managers: the folder.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

void setTaskbarProgress(WId, TaskbarState, qint64, qint64) { }
void flashWindow(WId) { }

bool sendDesktopNotification(const QString &title, const QString &text, const std::function<void()> &unanswered)
{
#ifdef KILNWORTH_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // A service that announces "body-markup" reads the body as markup; the
    // text (a run's last log line, say) must stay text there. Both calls
    // are answered on the event loop, never waited for.
    const QDBusMessage ask = QDBusMessage::createMethodCall(NotificationService, NotificationPath,
                                                            NotificationService, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, ServiceAnswerMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [title, text, unanswered](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<QStringList> capabilities = *done;
        if (capabilities.isError()) {
            // No notification service on this desktop.
            if (unanswered)
                unanswered();
            return;
        }
        const bool markup = capabilities.value().contains(QStringLiteral("body-markup"));
        QDBusMessage notify = QDBusMessage::createMethodCall(NotificationService, NotificationPath,
                                                             NotificationService, QStringLiteral("Notify"));
        notify << QStringLiteral("Kilnworth") << uint(0) << QString() << title
               << (markup ? text.toHtmlEscaped() : text) << QStringList() << QVariantMap()
               << NotificationTimeoutMs;
        auto *sent = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify, ServiceAnswerMs));
        QObject::connect(sent, &QDBusPendingCallWatcher::finished, sent, [unanswered](QDBusPendingCallWatcher *answer) {
            answer->deleteLater();
            if (answer->isError() && unanswered)
                unanswered();
        });
    });
    return true;
#else
    Q_UNUSED(title)
    Q_UNUSED(text)
    Q_UNUSED(unanswered)
    return false;
#endif
}

bool trayMessageIsMarkup()
{
    return true;
}

} // namespace Platform
