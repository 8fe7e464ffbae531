// The end of a job told outside the window: where no notification service
// answers on the session bus (or there is no bus), the tray carries it.
#include "app/jobnotifier.h"

#include <QProcess>
#include <QWidget>
#include <QtTest>

class tst_Notifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void trayWhereNoServiceAnswers();

private:
    // A session bus of the suite's own, with no notification service on it.
    QProcess busDaemon;
};

void tst_Notifier::initTestCase()
{
    // Set before anything reaches for the session bus: Qt keeps the first.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kilnworth-test-bus");
    busDaemon.start(QStringLiteral("dbus-daemon"), { "--session", "--nofork", "--print-address=1" });
    if (busDaemon.waitForStarted() && busDaemon.waitForReadyRead() && busDaemon.canReadLine())
        qputenv("DBUS_SESSION_BUS_ADDRESS", busDaemon.readLine().trimmed());
}

void tst_Notifier::cleanupTestCase()
{
    if (busDaemon.state() != QProcess::NotRunning) {
        busDaemon.kill();
        busDaemon.waitForFinished();
    }
}

void tst_Notifier::trayWhereNoServiceAnswers()
{
    QWidget window;
    JobNotifier notifier(&window);
    QStringList shown;
    notifier.trayMessage = [&shown](const QString &title, const QString &text) { shown << title << text; };
    // A window that is not the active one is told through the desktop.
    notifier.ended(false, QStringLiteral("转换脚本失败（退出码 1）：<b>x</b>"));
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 10000);
    QCOMPARE(shown, (QStringList{ QStringLiteral("Kilnworth：任务失败"), QStringLiteral("转换脚本失败（退出码 1）：<b>x</b>") }));
}

QTEST_MAIN(tst_Notifier)
#include "tst_notifier.moc"
