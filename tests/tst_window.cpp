// The window's widget tree, its status display and its job controls.
#include "platform/platform.h"
#include "client/job/logtext.h"
#include "probes.h"
#include "app/editionspopup.h"
#include "loopbackservice.h"

#include "client/job/jobfiles.h"
#include "client/proxysettings.h"
#include "client/job/worklock.h"
#include "i18n/uilanguage.h"
#include "client/catalogue/cataloguecache.h"
#include "client/serviceurls.h"
#include "testhelpers.h"

#include <QGroupBox>
#include <QSettings>
#include <QHeaderView>
#include <QSettings>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>
#include <QAccessible>
#include <QTcpServer>
#include <QCollator>
#include <QtTest>

#ifdef KILNWORTH_TEST_DBUS
#include <QDBusConnection>
#include <QProcess>
#include <QSystemTrayIcon>

// The desktop's notification service, as a test stands it up on a bus of
// its own.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities;
    QStringList shown; // summary, body of each notification

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        shown << summary << body;
        return uint(shown.size() / 2);
    }
};
#endif

class tst_Window : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void initialState();
    void splitterPanesNeverCollapse();
    void clearedTableSelectsNothing();
    void keyboardArrivingChoosesNothing();
    void popupPlacement_data();
    void popupPlacement();
    void logKeepsLastBlocks();
    void logContinuesWithoutLineFeed();
    void logWithoutLineFeedsStaysBounded();

    void progress_data();
    void progress();
    void progressAnimates();
    void errorShowsBoxAndGoesIdle();
    void serviceTextStaysPlain();
    void serviceErrorStaysPlain();
    void keptListAtStart();
    void retryAfterFailure();
    void summaryNamesFurtherEditions();
    void packFailureSaysWhatToDo();
    void retryAfterRestartShowsItsRequest();
    void logShowsNoEscapeSequences();

    void startChecks_data();
    void startChecks();
    void refusedJobLeavesWindowIdle();
    void finishAndCancelBar();
    void lateSignalsAfterCancelAreShown();
    void workFolderChoice_data();
    void workFolderChoice();
    void notifiesWhenInactive_data();
    void notifiesWhenInactive();
    void notifiesThroughDesktopService();
    void finishBoxShowsChecksumAndFreesSpace();
    void finishBoxDeletesOnlyItsJobsFiles_data();
    void finishBoxDeletesOnlyItsJobsFiles();
    void rememberedWorkFolderFollowsRule_data();
    void rememberedWorkFolderFollowsRule();
    void proxyFieldChecked();
    void interfaceLanguage_data();
    void interfaceLanguage();
    void accessibleTree_data();
    void accessibleTree();
    void languagesInReadingOrder_data();
    void languagesInReadingOrder();

private:
    void waitForCatalogue(MainWindowProbe &probe);
    void chooseBuild(MainWindowProbe &probe);

    LoopbackService service;
    BoxCloser *boxes = nullptr;
    QTemporaryDir settingsDir;
#ifdef KILNWORTH_TEST_DBUS
    // A session bus of the suite's own with a stand-in notification service:
    // no test's notification reaches the desktop the tests run on.
    QProcess busDaemon;
    QByteArray busAddress;
    FakeNotifications notifications;
#endif
};

void tst_Window::initTestCase()
{
    // The ISO language of a first-time user follows the locale: a known one
    // here, whatever the machine's (Wine's is English).
    QLocale::setDefault(QLocale(QLocale::C));
    QVERIFY(service.start());
    service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"builds":[]}})"));
    // A chosen build's languages stay on their way: the suite fills the
    // lists itself, and no late answer or failure may land inside a test.
    LoopbackService::Response pending = LoopbackService::json(R"({"response":{"langList":[]}})");
    pending.delayMs = 600000;
    service.setResponse("/listlangs.php", pending);
    qputenv("KILNWORTH_API_URL", service.baseUrl().toUtf8());
    qputenv("KILNWORTH_SITE_URL", service.baseUrl().toUtf8());
    boxes = new BoxCloser(this);
    // The window's settings go to a folder of the test's own.
    QVERIFY(settingsDir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
#ifdef KILNWORTH_TEST_DBUS
    // Set before anything reaches for the session bus: Qt keeps the first.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kilnworth-test-bus");
    busDaemon.start(QStringLiteral("dbus-daemon"), { "--session", "--nofork", "--print-address=1" });
    if (busDaemon.waitForStarted() && busDaemon.waitForReadyRead() && busDaemon.canReadLine()) {
        busAddress = busDaemon.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress);
        QDBusConnection serviceBus = QDBusConnection::connectToBus(QString::fromLatin1(busAddress),
                                                                   QStringLiteral("fake-notifications"));
        QVERIFY(serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
#endif
}

void tst_Window::cleanupTestCase()
{
#ifdef KILNWORTH_TEST_DBUS
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    busDaemon.kill();
    busDaemon.waitForFinished();
#endif
}

void tst_Window::init()
{
    QSettings().clear();
    // Each case starts as a first visit: no build list kept from another.
    QFile::remove(CatalogueCache(QString(), ServiceUrls::apiBaseUrl()).filePath());
    // Nor a job record another case left in the default work folder: the
    // window would offer that job's retry when it opens.
    QFile::remove(JobFiles::workDirectory() + QLatin1Char('/') + JobFiles::recordFileName());
    boxes->seen.clear();
    Platform::forceClientAreaAnimation(false);
}

void tst_Window::cleanup()
{
    Platform::forceClientAreaAnimation(std::nullopt);
}

void tst_Window::initialState()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    // 1220 x 860 and at least 900 x 620, but never beyond the screen.
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    QCOMPARE(window.size(), QSize(1220, 860).boundedTo(available));
    QVERIFY(window.minimumSize().width() >= qMin(900, available.width()));
    QVERIFY(window.minimumSize().height() >= qMin(620, available.height()));
    QVERIFY(window.minimumSize().boundedTo(available) == window.minimumSize());
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window.windowTitle(), QStringLiteral("Kilnworth — Official Windows Images"));

    QCOMPARE(probe.archCombo()->count(), 4);
    QCOMPARE(probe.archCombo()->currentText(), QStringLiteral("全部架构"));
    QCOMPARE(probe.archCombo()->currentData().toString(), QStringLiteral("all"));
    QCOMPARE(probe.archCombo()->itemData(1).toString(), QStringLiteral("amd64"));
    QCOMPARE(probe.buildTable()->model()->columnCount(), 4);
    QCOMPARE(probe.rowCount(), 0);
    QCOMPARE(probe.buildTable()->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("收录时间"));
    QCOMPARE(probe.buildTable()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!probe.buildTable()->verticalHeader()->isVisible());
    QCOMPARE(probe.langCombo()->count(), 0);
    QCOMPARE(probe.editionCombo()->count(), 0);
    QVERIFY(probe.updatesCheck()->isChecked());
    QVERIFY(!probe.esdCheck()->isChecked());
    // The user's Downloads folder on every system, never a fixed drive.
    QCOMPARE(probe.outputEdit()->text(),
             QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QStringLiteral("/Kilnworth/ISO"));
    QVERIFY(probe.startButton()->isEnabled());
    QVERIFY(!probe.cancelButton()->isEnabled());
    QCOMPARE(probe.startButton()->objectName(), QStringLiteral("start"));
    // The build list is requested by the constructor, which reports it at once.
    QCOMPARE(probe.stageLabel()->text(), QStringLiteral("正在获取构建列表…"));
    QCOMPARE(probe.detailLabel()->text(), QString());
    QCOMPARE(probe.progressBar()->width(), 220);
    QVERIFY(probe.logView()->isReadOnly());
    for (const char *name : { "centralWidget", "sub", "selected", "stage", "detail", "notice", "logLabel" })
        QVERIFY2(window.findChild<QWidget *>(QLatin1String(name)), name);
    QVERIFY(window.findChild<QGroupBox *>());
    QVERIFY(!window.styleSheet().isEmpty());
}

void tst_Window::splitterPanesNeverCollapse()
{
    MainWindow window;
    window.show();
    auto *splitter = window.findChild<QSplitter *>();
    QVERIFY(splitter);
    QVERIFY(!splitter->childrenCollapsible());
    splitter->setSizes({ 0, 2000 });
    QVERIFY(splitter->sizes().at(0) > 0);
    splitter->setSizes({ 2000, 0 });
    QVERIFY(splitter->sizes().at(1) > 0);
}

void tst_Window::clearedTableSelectsNothing()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    UupBuild build;
    build.uuid = QStringLiteral("u1");
    const int before = int(service.requestsFor("/listlangs.php").size());
    probe.onBuilds({ build });
    probe.chooseRow(0, 0);
    // The chosen build's languages have been asked for, however slowly.
    QTRY_COMPARE(service.requestsFor("/listlangs.php").size(), before + 1);
    probe.onBuilds({}); // the current cell goes to no row
    QCOMPARE(probe.currentRow(), -1);
    QTest::qWait(50); // time for a wrong request to show
    QCOMPARE(service.requestsFor("/listlangs.php").size(), before + 1);
}

// Tab into the build list highlights the chosen build or none and asks the
// service nothing; an arrow key or Enter chooses.
void tst_Window::keyboardArrivingChoosesNothing()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    waitForCatalogue(probe);
    UupBuild first;
    first.uuid = QStringLiteral("u1");
    first.build = QStringLiteral("26100.1");
    first.arch = QStringLiteral("arm64");
    UupBuild second = first;
    second.uuid = QStringLiteral("u2");
    second.build = QStringLiteral("22631.1");
    probe.onBuilds({ first, second });
    QTableView *table = probe.buildTable();
    const int asked = service.requestsFor("/listlangs.php").size();

    probe.searchEdit()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(probe.searchEdit()->hasFocus());
    QTest::keyClick(probe.searchEdit(), Qt::Key_Tab);
    QTRY_VERIFY(table->hasFocus());
    QCOMPARE(probe.selectedBuild().uuid, QString());
    QVERIFY(!table->selectionModel()->hasSelection());
    QVERIFY(!table->currentIndex().isValid());
    QCOMPARE(probe.selectedLabel()->text(), QStringLiteral("请选择上方构建（优先选 Feature Update，不要选 Cumulative Update）"));
    QCOMPARE(service.requestsFor("/listlangs.php").size(), asked);

    // The first arrow key chooses the first row.
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(probe.selectedBuild().uuid, QStringLiteral("u1"));
    QTRY_COMPARE(service.requestsFor("/listlangs.php").size(), asked + 1);

    // Leaving and coming back keeps the choice, highlighted, and asks nothing.
    probe.searchEdit()->setFocus(Qt::BacktabFocusReason);
    table->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(table->hasFocus());
    QCOMPARE(probe.selectedBuild().uuid, QStringLiteral("u1"));
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().first().row(), 0);

    // Enter on another row chooses it.
    table->selectionModel()->setCurrentIndex(table->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(probe.selectedBuild().uuid, QStringLiteral("u1"));
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(probe.selectedBuild().uuid, QStringLiteral("u2"));
    QCOMPARE(table->selectionModel()->selectedRows().first().row(), 1);
}

void tst_Window::popupPlacement_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("window"); // invalid: maximized
    QTest::addColumn<QRect>("placed");
    // A 1366 x 768 screen with a 40 pixel task bar.
    const QRect window(100, 20, 1220, 700);
    QTest::newRow("under the anchor") << QRect(300, 400, 120, 30) << QSize(400, 200) << window
                                      << QRect(300, 430, 400, 200);
    QTest::newRow("kept within the window") << QRect(1200, 100, 100, 30) << QSize(400, 200) << window
                                            << QRect(920, 130, 400, 200);
    QTest::newRow("kept within the screen") << QRect(1300, 100, 60, 30) << QSize(400, 200) << QRect()
                                            << QRect(966, 130, 400, 200);
    QTest::newRow("wider than the window") << QRect(1200, 100, 60, 30) << QSize(400, 200) << QRect(1100, 20, 300, 700)
                                           << QRect(966, 130, 400, 200);
    QTest::newRow("over the anchor") << QRect(300, 650, 120, 30) << QSize(400, 300) << window
                                     << QRect(300, 350, 400, 300);
    QTest::newRow("room on neither side") << QRect(300, 300, 120, 30) << QSize(400, 600) << window
                                          << QRect(300, 128, 400, 600);
    QTest::newRow("taller than the screen") << QRect(300, 300, 120, 30) << QSize(400, 1000) << window
                                            << QRect(300, 0, 400, 728);
    QTest::newRow("wider than the screen") << QRect(300, 300, 120, 30) << QSize(1500, 200) << window
                                           << QRect(0, 330, 1366, 200);
}

void tst_Window::popupPlacement()
{
    QFETCH(QRect, anchor);
    QFETCH(QSize, wanted);
    QFETCH(QRect, window);
    QFETCH(QRect, placed);
    const QRect available(0, 0, 1366, 728);
    const QRect result = ::popupPlacement(anchor, wanted, available, window);
    QCOMPARE(result, placed);
    QVERIFY(available.contains(result));
}

void tst_Window::logKeepsLastBlocks()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    QString text;
    for (int i = 0; i < 4100; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    probe.onLog(text);
    QTextDocument *document = probe.logView()->document();
    QVERIFY(document->blockCount() <= 4000);
    QVERIFY(document->firstBlock().text().startsWith(QStringLiteral("line 1")));
    QVERIFY(document->toPlainText().contains(QStringLiteral("line 4099\n")));
}

void tst_Window::logContinuesWithoutLineFeed()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onLog(QStringLiteral("abc"));
    probe.logView()->moveCursor(QTextCursor::Start); // the user clicked elsewhere
    probe.onLog(QStringLiteral("def\n"));
    QCOMPARE(probe.logView()->toPlainText(), QStringLiteral("abcdef\n"));
}

void tst_Window::logWithoutLineFeedsStaysBounded()
{
    // A run that writes megabytes without a line feed: the view keeps lines
    // of bounded length, so its block limit bounds what it holds.
    MainWindow window;
    MainWindowProbe probe(&window);
    const QString piece(1024 * 1024, QLatin1Char('x'));
    for (int i = 0; i < 6; ++i)
        probe.onLog(piece);
    probe.onLog(QStringLiteral("end\n"));
    QTextDocument *document = probe.logView()->document();
    QVERIFY(document->blockCount() <= 4000);
    int longest = 0;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        longest = qMax(longest, int(block.length()) - 1);
    QVERIFY2(longest <= LogText::DisplayLineLimit, qPrintable(QString::number(longest)));
    QVERIFY(probe.logView()->toPlainText().endsWith(QStringLiteral("xend\n")));
}

void tst_Window::progress_data()
{
    QTest::addColumn<QList<qlonglong>>("calls"); // pairs of done, total
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    // A step whose total is not known yet is busy, never full or empty.
    QTest::newRow("nothing known yet is busy") << QList<qlonglong>{ 50, 200, 0, 0 } << 0 << 0 << -1;
    QTest::newRow("known total") << QList<qlonglong>{ 50, 200 } << 0 << 200 << 50;
    QTest::newRow("unknown total is busy") << QList<qlonglong>{ 50, 200, 7, 0 } << 0 << 0 << -1; // QProgressBar resets itself
    QTest::newRow("total -1 is busy") << QList<qlonglong>{ 7, -1 } << 0 << 0 << -1;
    QTest::newRow("above int range scales") << QList<qlonglong>{ 3000000000LL, 6000000000LL } << 0 << 2000000000 << 1000000000;
}

void tst_Window::progress()
{
    QFETCH(QList<qlonglong>, calls);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    MainWindow window;
    MainWindowProbe probe(&window);
    for (qsizetype i = 0; i + 1 < calls.size(); i += 2)
        probe.onProgress(calls.at(i), calls.at(i + 1));
    QCOMPARE(probe.progressBar()->minimum(), minimum);
    QCOMPARE(probe.progressBar()->maximum(), maximum);
    QCOMPARE(probe.progressBar()->value(), value);
    QVERIFY(!probe.progressAnimation()); // animations off: jumps, no animation object
}

void tst_Window::progressAnimates()
{
    Platform::forceClientAreaAnimation(true);
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onProgress(50, 200);
    QVERIFY(probe.progressAnimation());
    QCOMPARE(probe.progressAnimation()->endValue().toInt(), 50);
    QCOMPARE(probe.progressAnimation()->duration(), 320);
    QTRY_COMPARE(probe.progressBar()->value(), 50);
    QPropertyAnimation *animation = probe.progressAnimation();
    probe.onProgress(150, 200);
    QCOMPARE(probe.progressAnimation(), animation); // reused
    QCOMPARE(animation->startValue().toInt(), 50);
    QTRY_COMPARE(probe.progressBar()->value(), 150);
}

void tst_Window::errorShowsBoxAndGoesIdle()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onProgress(5, 0); // busy
    probe.startButton()->setEnabled(false);
    probe.cancelButton()->setEnabled(true);
    probe.onLog(QStringLiteral("before\n"));
    probe.onError(QStringLiteral("坏了"));
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, QStringLiteral("出错了"));
    QCOMPARE(boxes->seen.first().text, QStringLiteral("坏了"));
    QCOMPARE(probe.logView()->toPlainText(), QStringLiteral("before\n[错误] 坏了\n"));
    QVERIFY(probe.startButton()->isEnabled());
    QVERIFY(!probe.cancelButton()->isEnabled());
    QCOMPARE(probe.progressBar()->maximum(), 0); // the busy indicator stays
}

void tst_Window::serviceTextStaysPlain()
{
    // Markup in a title and in language and edition names is shown as the
    // characters it is made of (codes unknown to the program, so that the
    // service's own names show).
    const QString title = QStringLiteral("<b><font color=red size=6>Windows 11</font></b><img src=\"file:///x.png\">");
    const QString link = QStringLiteral("<a href=\"file:///tmp/payload.sh\">中文</a>");
    const auto restore = qScopeGuard([this]() {
        service.clear();
        service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"builds":[]}})"));
    });
    QJsonObject build{ { "title", title }, { "build", "<i>22621.1</i>" }, { "arch", "amd64" }, { "uuid", "u1" } };
    service.setResponse("/listid.php", LoopbackService::json(QJsonDocument(QJsonObject{
            { "response", QJsonObject{ { "builds", QJsonArray{ build } } } } }).toJson()));
    service.setResponse("/listlangs.php", LoopbackService::json(QJsonDocument(QJsonObject{
            { "response", QJsonObject{ { "langList", QJsonArray{ "xx-yy" } },
                                       { "langFancyNames", QJsonObject{ { "xx-yy", link } } } } } }).toJson()));
    service.setResponse("/listeditions.php", LoopbackService::json(QJsonDocument(QJsonObject{
            { "response", QJsonObject{ { "editionList", QJsonArray{ "PRO" } },
                                       { "editionFancyNames", QJsonObject{ { "PRO", "<h1>Pro</h1>" } } } } } })
                                                                            .toJson()));
    MainWindow window;
    MainWindowProbe probe(&window);
    QTRY_COMPARE(probe.stageLabel()->text(), QStringLiteral("已获取 1 个构建"));
    probe.chooseRow(0, 0);
    QTRY_COMPARE(probe.editionCombo()->count(), 1);

    QCOMPARE(probe.cell(0, 0), title);
    QCOMPARE(probe.selectedLabel()->text(), QStringLiteral("已选：%1  |  <i>22621.1</i>  |  amd64").arg(title));
    QCOMPARE(probe.langCombo()->itemText(0), link + QStringLiteral(" (xx-yy)"));
    QCOMPARE(probe.editionCombo()->itemText(0), QStringLiteral("<h1>Pro</h1> (PRO)"));
    for (QLabel *label : { probe.selectedLabel(), probe.stageLabel(), probe.detailLabel() }) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!label->openExternalLinks());
    }
}

// A returning user sees the builds kept from the last visit at once, with
// their age; offline, they stay in use, and the failure is a note, not a box.
void tst_Window::keptListAtStart()
{
    UupBuild kept;
    kept.title = QStringLiteral("Windows 11 (26100.1)");
    kept.build = QStringLiteral("26100.1");
    kept.arch = QStringLiteral("amd64");
    kept.uuid = QStringLiteral("kept-uuid");
    kept.created = 1700000000;
    // Many more besides, so that the service's quick refusal usually comes
    // back before the kept list is read: either order ends the same way.
    QList<UupBuild> list{ kept };
    for (int i = 0; i < 20000; ++i) {
        UupBuild other = kept;
        other.build = QStringLiteral("1.%1").arg(i);
        other.uuid = QStringLiteral("other-%1").arg(i);
        other.arch = QStringLiteral("x86");
        other.created = 1600000000 - i;
        list << other;
    }
    QVERIFY(CatalogueCache(QString(), ServiceUrls::apiBaseUrl()).write(list, QDateTime::currentMSecsSinceEpoch() - 3 * 3600 * 1000));
    service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"error":"WU_REQUEST_FAILED"}})", 500));
    const auto restore = qScopeGuard([this]() {
        service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"builds":[]}})"));
    });
    MainWindow window;
    MainWindowProbe probe(&window);
    QTRY_COMPARE(probe.rowCount(), 20001);
    QCOMPARE(probe.cell(0, 1), QStringLiteral("26100.1"));
    QTRY_COMPARE(probe.stageLabel()->text(), QStringLiteral("无法更新构建列表，正在使用保存的列表（3 小时前，离线）"));
    QVERIFY(boxes->seen.isEmpty());
    QVERIFY(probe.logView()->toPlainText().contains(QStringLiteral("[提示] 无法更新构建列表：")));
    QCOMPARE(probe.rowCount(), 20001);
}

void tst_Window::serviceErrorStaysPlain()
{
    const QByteArray error = R"(<h1>维护中</h1><a href='https://example.invalid/update.exe'>更新</a>)";
    service.setResponse("/listid.php",
                        LoopbackService::json(R"({"response":{"error":")" + error + R"("}})"));
    const auto restore = qScopeGuard([this]() {
        service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"builds":[]}})"));
    });
    MainWindow window;
    MainWindowProbe probe(&window);
    QTRY_COMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, QStringLiteral("出错了"));
    const QString shown = QStringLiteral("UUP dump 服务返回错误：") + QString::fromUtf8(error);
    QCOMPARE(boxes->seen.first().text, shown);
    QCOMPARE(boxes->seen.first().format, Qt::PlainText);
    QCOMPARE(probe.logView()->toPlainText(), QStringLiteral("[错误] %1\n").arg(shown));

    // The box at the end of a job shows a path that the run named.
    probe.onFinished(QStringLiteral("/iso/<b>x</b>.iso"));
    QTRY_COMPARE(boxes->seen.size(), 2);
    QCOMPARE(boxes->seen.last().format, Qt::PlainText);
}

void tst_Window::logShowsNoEscapeSequences()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    // A colour sequence cut between two pieces of the run log.
    probe.onLog(QStringLiteral("\x1b[1;32mNOTICE\x1b[0m Download complete\n\x1b[1;3"));
    probe.onLog(QStringLiteral("1mERROR\x1b[0m \x1b]0;aria2c\x07" "done\n"));
    QCOMPARE(probe.logView()->toPlainText(), QStringLiteral("NOTICE Download complete\nERROR done\n"));
}

// The window asks for the build list as it opens; its answer must not land
// in the middle of a test (a message box runs the event loop).
void tst_Window::waitForCatalogue(MainWindowProbe &probe)
{
    QTRY_COMPARE(probe.stageLabel()->text(), QStringLiteral("已获取 0 个构建"));
}

void tst_Window::chooseBuild(MainWindowProbe &probe)
{
    waitForCatalogue(probe);
    UupBuild build;
    build.uuid = QStringLiteral("u1");
    build.build = QStringLiteral("1");
    probe.onBuilds({ build });
    probe.chooseRow(0, 0);
}

void tst_Window::startChecks_data()
{
    QTest::addColumn<bool>("build");
    QTest::addColumn<bool>("lists");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing chosen") << false << false << "" << "未选择构建" << "请先在列表中选择一个 Windows 构建。";
    QTest::newRow("no build, lists and output set") << false << true << "/tmp/x" << "未选择构建"
                                                    << "请先在列表中选择一个 Windows 构建。";
    QTest::newRow("lists not loaded") << true << false << "" << "配置未完成" << "语言和版本列表尚未加载完成，请稍候重试。";
    QTest::newRow("blank output directory") << true << true << "   " << "未设置输出目录" << "请设置 ISO 输出目录。";
}

void tst_Window::startChecks()
{
    QFETCH(bool, build);
    QFETCH(bool, lists);
    QFETCH(QString, output);
    QFETCH(QString, title);
    QFETCH(QString, text);

    MainWindow window;
    MainWindowProbe probe(&window);
    if (build)
        chooseBuild(probe);
    else
        waitForCatalogue(probe);
    if (lists) {
        probe.onLangs({ "zh-cn" }, {});
        probe.onEditions({ "PROFESSIONAL" }, {});
    }
    probe.outputEdit()->setText(output);
    probe.logView()->setPlainText(QStringLiteral("kept"));
    QSignalSpy stages(probe.job(), &IsoJob::stageChanged);
    probe.onStart();
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, title);
    QCOMPARE(boxes->seen.first().text, text);
    QVERIFY(probe.startButton()->isEnabled());
    QVERIFY(!probe.cancelButton()->isEnabled());
    QCOMPARE(probe.logView()->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(stages.size(), 0); // nothing reached the job
}

// A job the service failed can be made again in one click: the same
// request goes out again, and the button goes while it runs.
void tst_Window::retryAfterFailure()
{
    service.setResponse("/get.php", LoopbackService::html("<html><head><title>Down</title></head></html>", 503));
    const auto restore = qScopeGuard([this]() { service.setResponse("/get.php", LoopbackService::Response()); });
    QTemporaryDir out;
    MainWindow window;
    MainWindowProbe probe(&window);
    chooseBuild(probe);
    probe.onLangs({ "zh-cn" }, {});
    probe.onEditions({ "PROFESSIONAL" }, {});
    probe.outputEdit()->setText(out.path());
    auto *retry = window.findChild<QPushButton *>(QStringLiteral("retry"));
    QVERIFY(retry->isHidden());
    probe.onStart();
    QTRY_VERIFY(!retry->isHidden());
    QVERIFY(probe.startButton()->isEnabled());
    const auto packRequests = [this]() {
        int count = 0;
        for (const LoopbackService::Request &request : service.requestsFor("/get.php"))
            count += LoopbackService::isFileListQuery(request) ? 0 : 1;
        return count;
    };
    QCOMPARE(packRequests(), 1);
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_COMPARE(packRequests(), 2);
    // Failed again: offered again.
    QTRY_VERIFY(!retry->isHidden());
}

// Ticks the given checks in the edition box's "多版本…" popup and closes it.
static void tickFurtherEditions(MainWindowProbe &probe, const QStringList &names)
{
    auto *button = probe.selectionPane()->findChild<QPushButton *>(QStringLiteral("moreEditions"));
    QVERIFY(button && button->isEnabled());
    button->click();
    QPointer<EditionsPopup> popup = probe.selectionPane()->findChild<EditionsPopup *>();
    QVERIFY(popup);
    for (const QString &name : names) {
        auto *box = popup->findChild<QCheckBox *>(name);
        QVERIFY2(box, qPrintable(name));
        box->setChecked(true);
    }
    popup->close();
    QTRY_VERIFY(!popup);
}

// A pack that cannot be fetched for the network's sake gets the same next
// step as a build list that cannot.
void tst_Window::packFailureSaysWhatToDo()
{
    QTemporaryDir out;
    MainWindow window;
    MainWindowProbe probe(&window);
    // A port nothing listens on: the connection is refused.
    const TestHelpers::RefusingAddress refusing;
    QVERIFY(refusing.isValid());
    const QString refused = refusing.url();
    probe.client()->setApiBaseUrl(service.baseUrl());
    probe.job()->setServiceUrls(service.baseUrl(), refused);
    chooseBuild(probe);
    probe.onLangs({ "zh-cn" }, {});
    probe.onEditions({ "PROFESSIONAL" }, {});
    probe.outputEdit()->setText(out.path());
    probe.onStart();
    const auto packFailure = [this]() {
        for (const BoxCloser::Box &box : std::as_const(boxes->seen)) {
            if (box.text.startsWith(QStringLiteral("下载转换包失败：")))
                return box.text;
        }
        return QString();
    };
    QTRY_VERIFY(!packFailure().isEmpty());
    QVERIFY2(packFailure().contains(QStringLiteral("请检查网络连接或代理设置")), qPrintable(packFailure()));
}

// What Start makes can be read before it is pressed: the line under the
// list names the editions added to the edition box's choice.
void tst_Window::summaryNamesFurtherEditions()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    window.show();
    waitForCatalogue(probe);
    UupBuild build;
    build.uuid = QStringLiteral("u1");
    build.build = QStringLiteral("26100.1");
    build.arch = QStringLiteral("amd64");
    build.title = QStringLiteral("Windows 11");
    probe.onBuilds({ build });
    probe.chooseRow(0);
    probe.onLangs({ "zh-cn" }, {});
    probe.onEditions({ "CORE", "PROFESSIONAL" }, {});
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("PROFESSIONAL"));
    QCOMPARE(probe.selectedLabel()->text(), QStringLiteral("已选：Windows 11  |  26100.1  |  amd64"));
    tickFurtherEditions(probe, { "CORE", "Enterprise" });
    QCOMPARE(probe.selectedLabel()->text(), QStringLiteral("已选：Windows 11  |  26100.1  |  amd64  |  另含 家庭版、企业版"));
}

// After a restart, the job a Retry would make again is the one the form
// shows: build, language, editions, options and output folder.
void tst_Window::retryAfterRestartShowsItsRequest()
{
    service.setResponse("/get.php", LoopbackService::html("<html><head><title>Down</title></head></html>", 503));
    const auto restore = qScopeGuard([this]() { service.setResponse("/get.php", LoopbackService::Response()); });
    QTemporaryDir out;
    // A work folder of the case's own: the default one is shared with the
    // suites that run beside this one.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    UupBuild build;
    build.uuid = QStringLiteral("u1");
    build.build = QStringLiteral("26100.1");
    build.arch = QStringLiteral("arm64");
    build.title = QStringLiteral("Windows 11");
    {
        MainWindow window;
        MainWindowProbe probe(&window);
        window.show();
        waitForCatalogue(probe);
        QVERIFY(probe.chooseWorkDirectory(work.path()));
        probe.onBuilds({ build });
        probe.chooseRow(0);
        probe.onLangs({ "zh-cn", "en-us" }, {});
        probe.onEditions({ "CORE", "PROFESSIONAL" }, {});
        tickFurtherEditions(probe, { "CORE" });
        probe.esdCheck()->setChecked(true);
        probe.outputEdit()->setText(out.path());
        probe.onStart();
        auto *retry = window.findChild<QPushButton *>(QStringLiteral("retry"));
        QTRY_VERIFY(!retry->isHidden());
    }
    // The next visit's options differ from the job's until it is shown.
    QSettings().setValue(QStringLiteral("useEsd"), false);
    QSettings().setValue(QStringLiteral("outputDirectory"), QDir::tempPath());

    MainWindow window;
    MainWindowProbe probe(&window);
    auto *retry = window.findChild<QPushButton *>(QStringLiteral("retry"));
    QVERIFY(!retry->isHidden());
    const QString request = QStringLiteral("Windows 11  |  26100.1  |  arm64  |  中文（简体）  |  专业版、家庭版");
    QCOMPARE(probe.selectedLabel()->text(), QStringLiteral("任务：") + request);
    QCOMPARE(retry->accessibleDescription(), QStringLiteral("再次制作：") + request);
    QVERIFY(probe.esdCheck()->isChecked());
    QCOMPARE(probe.outputEdit()->text(), QDir::toNativeSeparators(out.path()));
    // Once the list holds the build, it is the chosen one, with its editions.
    waitForCatalogue(probe);
    probe.onBuilds({ build });
    QCOMPARE(probe.selectedBuild().uuid, build.uuid);
    QCOMPARE(probe.selectedLabel()->text(), QStringLiteral("已选：Windows 11  |  26100.1  |  arm64  |  另含 家庭版"));
    probe.onLangs({ "zh-cn", "en-us" }, {});
    QCOMPARE(probe.langCombo()->currentData().toString(), QStringLiteral("zh-cn"));
    probe.onEditions({ "CORE", "PROFESSIONAL" }, {});
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("PROFESSIONAL"));
    QCOMPARE(probe.selectedLabel()->text(), QStringLiteral("已选：Windows 11  |  26100.1  |  arm64  |  另含 家庭版"));
}

void tst_Window::refusedJobLeavesWindowIdle()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    chooseBuild(probe);
    probe.onLangs({ "zh-cn" }, {});
    probe.onEditions({ "PROFESSIONAL" }, {});
    // A folder cannot be made inside a file, on any system.
    QTemporaryFile file;
    QVERIFY(file.open());
    const QString impossible = file.fileName() + QStringLiteral("/iso");
    probe.outputEdit()->setText(impossible);
    probe.onStart();
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, QStringLiteral("出错了"));
    QCOMPARE(boxes->seen.first().text, QStringLiteral("无法创建输出目录：%1").arg(impossible));
    QVERIFY(probe.startButton()->isEnabled());
    QVERIFY(!probe.cancelButton()->isEnabled());
}

void tst_Window::finishAndCancelBar()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onProgress(5, 0);
    probe.startButton()->setEnabled(false);
    probe.cancelButton()->setEnabled(true);
    probe.onFinished(QStringLiteral("/out/x.iso"));
    QCOMPARE(probe.progressBar()->maximum(), 100);
    QCOMPARE(probe.progressBar()->value(), 100);
    QVERIFY(probe.startButton()->isEnabled());
    QVERIFY(!probe.cancelButton()->isEnabled());
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, QStringLiteral("完成"));
    QCOMPARE(boxes->seen.first().text, QStringLiteral("ISO 已制作完成：\n/out/x.iso"));

    probe.startButton()->setEnabled(false);
    probe.cancelButton()->setEnabled(true);
    probe.onCancel();
    QCOMPARE(probe.progressBar()->maximum(), 100);
    QCOMPARE(probe.progressBar()->value(), 0);
    QVERIFY(probe.startButton()->isEnabled());
    QVERIFY(!probe.cancelButton()->isEnabled());
}

void tst_Window::lateSignalsAfterCancelAreShown()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onCancel();
    probe.onFinished(QStringLiteral("/out/late.iso"));
    Q_EMIT probe.job()->failed(QStringLiteral("late"));
    QCOMPARE(boxes->seen.size(), 2);
    QCOMPARE(boxes->seen.at(0).title, QStringLiteral("完成"));
    QCOMPARE(boxes->seen.at(1).title, QStringLiteral("出错了"));
}

void tst_Window::workFolderChoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("userFiles");
    QTest::addColumn<QString>("used");    // below the chosen folder; empty when refused
    QTest::addColumn<QString>("refusal"); // a piece of the box's text
    QTest::newRow("empty folder") << "plain" << false << "" << "";
    QTest::newRow("folder of the user's files") << "stuff" << true << "/KilnworthWork" << "";
    QTest::newRow("blank") << "my work" << false << "" << QString::fromUtf8("空格");
#ifdef Q_OS_WIN
    // Letters and signs the batch files cannot spell.
    QTest::newRow("Chinese name") << QString::fromUtf8("张三") << false << "" << QString::fromUtf8("「张」");
    QTest::newRow("percent") << "50%off" << false << "" << QString::fromUtf8("「%」");
#else
    // The POSIX script reads them as they are.
    QTest::newRow("Chinese name") << QString::fromUtf8("张三") << false << "" << "";
    QTest::newRow("percent") << "50%off" << false << "" << "";
#endif
    QTest::newRow("a link to a folder") << "@link" << false << "" << QString::fromUtf8("链接");
}

// The work folder is checked when chosen; a good one is used by the job,
// remembered for the next start and shown with what it holds.
void tst_Window::workFolderChoice()
{
    QFETCH(QString, name);
    QFETCH(bool, userFiles);
    QFETCH(QString, used);
    QFETCH(QString, refusal);
    QSettings().remove(QStringLiteral("workDirectory"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString chosen = dir.path() + QLatin1Char('/') + name;
    if (name.startsWith(QLatin1Char('@'))) {
        chosen = dir.path() + QLatin1Char('/') + name.mid(1);
        QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/target")));
        if (!TestHelpers::makeFolderLink(dir.path() + QStringLiteral("/target"), chosen))
            QSKIP("This system makes no folder links");
    }
    QVERIFY(QDir().mkpath(chosen));
    if (userFiles) {
        QFile file(chosen + QStringLiteral("/photo.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    MainWindow window;
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    const QString before = probe.job()->workDirectory();
    const bool accepted = probe.chooseWorkDirectory(chosen);
    QCOMPARE(accepted, refusal.isEmpty());
    if (!accepted) {
        QCOMPARE(probe.job()->workDirectory(), before);
        QVERIFY(!QSettings().contains(QStringLiteral("workDirectory")));
        QCOMPARE(boxes->seen.size(), 1);
        QVERIFY2(boxes->seen.first().text.contains(refusal), qPrintable(boxes->seen.first().text));
        return;
    }
    const QString folder = chosen + used;
    QCOMPARE(probe.job()->workDirectory(), folder);
    QTRY_VERIFY2(probe.workDirLabel()->text().contains(QString::fromUtf8("已占用")),
                 qPrintable(probe.workDirLabel()->text()));
    QVERIFY(probe.workDirLabel()->text().startsWith(QDir::toNativeSeparators(folder)));

    MainWindow next;
    QCOMPARE(MainWindowProbe(&next).job()->workDirectory(), folder);
    QSettings().remove(QStringLiteral("workDirectory"));
}

void tst_Window::notifiesWhenInactive_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("jobRunning");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("title");

    QTest::newRow("done, looking elsewhere") << false << true << true << "Kilnworth：ISO 已制作完成";
    QTest::newRow("failed, looking elsewhere") << false << true << false << "Kilnworth：任务失败";
    QTest::newRow("done, looking at it") << true << true << true << "";
    QTest::newRow("catalogue error is no job") << false << false << false << "";
}

void tst_Window::notifiesWhenInactive()
{
    QFETCH(bool, active);
    QFETCH(bool, jobRunning);
    QFETCH(bool, success);
    QFETCH(QString, title);

    MainWindow window;
    MainWindowProbe probe(&window);
    QStringList requests;
    probe.notifier()->notify = [&requests](const QString &t, const QString &text) { requests << t << text; };
    if (active) {
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // A job's failure comes from the job itself (here one refused at its
    // start); a catalogue error reaches only the window.
    const QString jobFailure = QStringLiteral("请先选择构建、语言和版本");
    if (success)
        probe.onFinished(QStringLiteral("/out/x.iso"));
    else if (jobRunning)
        probe.job()->start(TestHelpers::jobRequest(UupBuild(), QString(), QString(), false, false, QStringLiteral("/out")));
    else
        Q_EMIT probe.client()->buildsFailed(CatalogueResult::failure(QStringLiteral("network"), QStringLiteral("断网了")));
    QTRY_VERIFY(!boxes->seen.isEmpty());
    if (title.isEmpty())
        QCOMPARE(requests, QStringList());
    else
        QCOMPARE(requests, (QStringList{ title, success ? QStringLiteral("/out/x.iso") : jobFailure }));
}

void tst_Window::finishBoxShowsChecksumAndFreesSpace()
{
    QTemporaryDir out;
    const QString iso = out.path() + QStringLiteral("/x.iso");
    QVERIFY(TestHelpers::writeFile(iso, QByteArray(3 * 1024 * 1024 + 5, 'k')));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString uups = work.path() + QStringLiteral("/UUPs");
    QVERIFY(QDir().mkpath(uups));
    QVERIFY(TestHelpers::sparseFile(uups + QStringLiteral("/core.esd"), 1536LL * 1024 * 1024));
    QSettings().setValue(QStringLiteral("deleteUupsAfterSuccess"), true);

    MainWindow window;
    MainWindowProbe probe(&window);
    // The build list's answer would say its own stage over the finish's.
    waitForCatalogue(probe);
    QVERIFY(probe.chooseWorkDirectory(work.path()));
    const QString hex = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(3 * 1024 * 1024 + 5, 'k'), QCryptographicHash::Sha256).toHex());
    probe.onFinished(iso, hex);
    QTRY_COMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, QStringLiteral("完成"));
    QCOMPARE(boxes->seen.first().text, QStringLiteral("ISO 已制作完成：\n%1\n\nSHA-256：%2").arg(iso, hex));
    const QString log = probe.logView()->toPlainText();
    // The remembered choice was to delete the downloaded files.
    QVERIFY(log.contains(QStringLiteral("已删除 UUP 文件，释放 1.50 GiB")));
    QVERIFY(!QFileInfo::exists(uups));
    // The work folder's row counts again, without the deleted GB.
    QTRY_VERIFY2(!probe.workDirLabel()->text().contains(QStringLiteral("GiB")), qPrintable(probe.workDirLabel()->text()));
    QCOMPARE(probe.stageLabel()->text(), QStringLiteral("ISO 制作完成"));
    QCOMPARE(probe.progressBar()->value(), 100);
}

void tst_Window::finishBoxDeletesOnlyItsJobsFiles_data()
{
    QTest::addColumn<bool>("uupsLinked");  // "UUPs" a link to the user's folder
    QTest::addColumn<bool>("newerJob");    // a newer job writes while the box is up
    QTest::addColumn<bool>("heldElsewhere"); // another job holds the folder, its files untouched so far
    QTest::addColumn<QStringList>("left"); // in "UUPs" (or the user's folder) afterwards
    QTest::newRow("its own files") << false << false << false << QStringList();
    QTest::newRow("a newer job's files") << false << true << false << QStringList{ "B_part24.cab", "core.esd" };
    QTest::newRow("a newer job using the same files")
            << false << false << true << QStringList{ "A_part1.cab", "core.esd" };
    QTest::newRow("UUPs a link") << true << false << false << QStringList{ "core.esd", "photos", "thesis.txt" };
}

// The finish box deletes the files its job left, as they were when the job
// ended: not a newer job's downloads, and nothing behind a link. Start stays
// off until the box is answered.
void tst_Window::finishBoxDeletesOnlyItsJobsFiles()
{
    QFETCH(bool, uupsLinked);
    QFETCH(bool, newerJob);
    QFETCH(bool, heldElsewhere);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString work = dir.path() + QStringLiteral("/work");
    const QString uups = work + QStringLiteral("/UUPs");
    const QString decoy = dir.path() + QStringLiteral("/decoy");
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QDir().mkpath(decoy + QStringLiteral("/photos")));
    QVERIFY(TestHelpers::writeFile(decoy + QStringLiteral("/thesis.txt"), "mine"));
    QVERIFY(TestHelpers::writeFile(decoy + QStringLiteral("/photos/holiday.jpg"), "jpg"));
    if (uupsLinked) {
        if (!TestHelpers::makeFolderLink(decoy, uups))
            QSKIP("This system makes no folder links");
        QVERIFY(TestHelpers::writeFile(decoy + QStringLiteral("/core.esd"), QByteArray(4096, 'u')));
    } else {
        QVERIFY(QDir().mkpath(uups));
        QVERIFY(TestHelpers::writeFile(uups + QStringLiteral("/core.esd"), QByteArray(4096, 'a')));
        QVERIFY(TestHelpers::writeFile(uups + QStringLiteral("/A_part1.cab"), QByteArray(2048, 'a')));
    }
    QSettings().setValue(QStringLiteral("deleteUupsAfterSuccess"), true);

    MainWindow window;
    MainWindowProbe probe(&window);
    QVERIFY(probe.chooseWorkDirectory(work));
    QCOMPARE(probe.job()->workDirectory(), work);
    bool startWhileShown = true;
    WorkLock otherJob(work);
    boxes->whileShown = [&]() {
        startWhileShown = probe.startButton()->isEnabled();
        if (heldElsewhere)
            QVERIFY(otherJob.tryLock());
        if (!newerJob)
            return;
        // Job B replaces a file of the same name and adds its own.
        QFile::remove(uups + QStringLiteral("/core.esd"));
        TestHelpers::writeFile(uups + QStringLiteral("/core.esd"), QByteArray(1024, 'b'));
        TestHelpers::writeFile(uups + QStringLiteral("/B_part24.cab"), QByteArray(1024, 'b'));
    };
    probe.onFinished(dir.path() + QStringLiteral("/gone.iso"));
    boxes->whileShown = nullptr;
    QCOMPARE(boxes->seen.size(), 1);
    QVERIFY(!startWhileShown);
    QVERIFY(probe.startButton()->isEnabled());

    QStringList remaining = QDir(uupsLinked ? decoy : uups).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    remaining.sort();
    QCOMPARE(remaining, left);
    if (newerJob)
        QCOMPARE(TestHelpers::readFile(uups + QStringLiteral("/core.esd")), QByteArray(1024, 'b'));
    QCOMPARE(TestHelpers::readFile(decoy + QStringLiteral("/photos/holiday.jpg")), QByteArray("jpg"));
    QCOMPARE(QFileInfo::exists(uups), !left.isEmpty());
    if (heldElsewhere)
        QVERIFY2(probe.logView()->toPlainText().contains(QStringLiteral("工作目录正被另一个任务使用")),
                 qPrintable(probe.logView()->toPlainText()));
}

void tst_Window::rememberedWorkFolderFollowsRule_data()
{
    QTest::addColumn<QString>("stored"); // "@" stands for a temporary root
    QTest::addColumn<QString>("used");   // below the root; empty: the default folder
    QTest::addColumn<QString>("logged"); // a piece of what the log says
    QTest::newRow("a link to the user's folder") << "@/link" << "" << QString::fromUtf8("记住的工作目录无法使用");
    QTest::newRow("'..' to the user's folder") << "@/work/../victim" << "/victim/KilnworthWork" << "KilnworthWork";
    QTest::newRow("a work folder") << "@/work" << "/work" << "";
}

// A work folder from the settings file passes the rule a chosen one passes:
// a link or a folder of the user's files is never used as it is, and the
// log says why.
void tst_Window::rememberedWorkFolderFollowsRule()
{
    QFETCH(QString, stored);
    QFETCH(QString, used);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(QDir().mkpath(root + QStringLiteral("/work/UUPs")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/victim")));
    QVERIFY(TestHelpers::writeFile(root + QStringLiteral("/victim/uup_notes.txt"), "mine"));
    if (stored.contains(QStringLiteral("/link"))
        && !TestHelpers::makeFolderLink(root + QStringLiteral("/victim"), root + QStringLiteral("/link")))
        QSKIP("This system makes no folder links");
    QSettings().setValue(QStringLiteral("workDirectory"), QString(stored).replace(QLatin1Char('@'), root));

    MainWindow window;
    MainWindowProbe probe(&window);
    const QString folder = probe.job()->workDirectory();
    if (used.isEmpty())
        QVERIFY2(!folder.startsWith(root), qPrintable(folder));
    else
        QCOMPARE(folder, root + used);
    if (!logged.isEmpty())
        QVERIFY2(probe.logView()->toPlainText().contains(logged), qPrintable(probe.logView()->toPlainText()));
    QCOMPARE(TestHelpers::readFile(root + QStringLiteral("/victim/uup_notes.txt")), QByteArray("mine"));
    QSettings().remove(QStringLiteral("workDirectory"));
}

void tst_Window::proxyFieldChecked()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    chooseBuild(probe);
    probe.onLangs({ "zh-cn" }, {});
    probe.onEditions({ "PROFESSIONAL" }, {});
    QTemporaryDir out;
    probe.outputEdit()->setText(out.path());
    probe.proxyEdit()->setText(QStringLiteral("http://a&calc:80"));
    probe.onStart();
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, QStringLiteral("代理设置有误"));
    QVERIFY(probe.startButton()->isEnabled());

    // A usable proxy is remembered and carries the job's requests: nothing
    // listens there, so the pack request fails at the proxy.
    probe.proxyEdit()->setText(QStringLiteral(" socks5://127.0.0.1:1 "));
    probe.onStart();
    QCOMPARE(ProxySettings::load(), QStringLiteral("socks5://127.0.0.1:1"));
    auto packFailure = [this]() {
        for (const BoxCloser::Box &box : std::as_const(boxes->seen)) {
            if (box.text.startsWith(QStringLiteral("下载转换包失败：")))
                return box.text;
        }
        return QString();
    };
    QTRY_VERIFY(!packFailure().isEmpty());
    QVERIFY2(packFailure().contains(QStringLiteral("proxy"), Qt::CaseInsensitive), qPrintable(packFailure()));
    MainWindow second;
    QCOMPARE(MainWindowProbe(&second).proxyEdit()->text(), QStringLiteral("socks5://127.0.0.1:1"));
    ProxySettings::save(QString());
}

void tst_Window::interfaceLanguage_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("captionTips");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("errorTitle");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("ok"); // Qt's own button
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << "zh" << QStringLiteral("Microsoft 官方 UUP → ISO  ·  一键下载制作")
                             << QStringLiteral("开始下载并制作 ISO") << QStringList{ "最小化", "最大化", "关闭" }
                             << QStringLiteral("获取构建列表失败") << QStringLiteral("出错了")
                             << QStringLiteral("UUP dump 服务：请求过于频繁，请稍等一分钟后再试。（USER_RATE_LIMITED）")
                             << QStringLiteral("确定") << QStringLiteral("中文（简体） (zh-cn)");
    QTest::newRow("English") << "en" << "Official Microsoft UUP → ISO  ·  Download and build in one click"
                             << "Download and make ISO" << QStringList{ "Minimize", "Maximize", "Close" }
                             << "Failed to fetch the build list" << "Something went wrong"
                             << "UUP dump service: Too many requests; wait a minute, then try again. (USER_RATE_LIMITED)"
                             << "OK" << "Chinese (Simplified) (zh-cn)";
}

void tst_Window::interfaceLanguage()
{
    QFETCH(QString, choice);
    QFETCH(QString, subtitle);
    QFETCH(QString, start);
    QFETCH(QStringList, captionTips);
    QFETCH(QString, stage);
    QFETCH(QString, errorTitle);
    QFETCH(QString, errorText);
    QFETCH(QString, ok);
    QFETCH(QString, language);

    // The language the user chose in the header, at the next start.
    UiLanguage::saveChoice(choice);
    UiLanguage::apply();
    const auto restore = qScopeGuard([this]() {
        service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"builds":[]}})"));
        // The rest of the suite runs on the source texts, without translators.
        const QList<QTranslator *> translators = QCoreApplication::instance()->findChildren<QTranslator *>();
        for (QTranslator *translator : translators) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    });
    if (choice == QLatin1String("zh") && QCoreApplication::translate("QPlatformTheme", "OK") != ok)
        ok.clear(); // Qt's Chinese translation (qt6-translations-l10n) is not installed
    service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"error":"USER_RATE_LIMITED"}})"));

    MainWindow window;
    MainWindowProbe probe(&window);
    QTRY_COMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, errorTitle);
    QCOMPARE(boxes->seen.first().text, errorText);
    if (!ok.isEmpty())
        QCOMPARE(boxes->seen.first().okText, ok);
    QTRY_COMPARE(probe.stageLabel()->text(), stage);
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("sub"))->text(), subtitle);
    QCOMPARE(probe.startButton()->text(), start);
    QStringList tips;
    for (const QAbstractButton *button : probe.titleBar()->findChildren<QAbstractButton *>())
        tips << button->toolTip();
    QCOMPARE(tips, captionTips);
    // A language the program knows is named in the interface language,
    // whatever the service calls it.
    probe.onLangs({ QStringLiteral("zh-cn") }, QJsonObject{ { "zh-cn", "Chinese (Simplified)" } });
    QCOMPARE(probe.langCombo()->currentText(), language);
}

// Every control a keyboard reaches (and every one of the caption's) reads
// out a name: what a screen reader says when it gets there.
static void unnamedControls(QAccessibleInterface *node, QStringList *found, int *headers)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (!child || child->state().invisible)
            continue;
        const bool control = child->state().focusable || child->role() == QAccessible::Button;
        const QString name = child->text(QAccessible::Name).trimmed();
        if (child->role() == QAccessible::ColumnHeader && !name.isEmpty())
            ++*headers;
        if (control && name.isEmpty()) {
            QObject *object = child->object();
            *found << QStringLiteral("%1 %2 (role %3)")
                              .arg(object ? QLatin1String(object->metaObject()->className()) : QLatin1String("?"),
                                   object ? object->objectName() : QString())
                              .arg(int(child->role()));
        }
        unnamedControls(child, found, headers);
    }
}

void tst_Window::accessibleTree_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("closeName");
    QTest::addColumn<QString>("progressName");
    QTest::newRow("Chinese") << "zh" << QStringLiteral("关闭") << QStringLiteral("进度");
    QTest::newRow("English") << "en" << "Close" << "Progress";
}

void tst_Window::accessibleTree()
{
    QFETCH(QString, choice);
    QFETCH(QString, closeName);
    QFETCH(QString, progressName);
    UiLanguage::saveChoice(choice);
    UiLanguage::apply();
    const auto restore = qScopeGuard([]() {
        const QList<QTranslator *> translators = QCoreApplication::instance()->findChildren<QTranslator *>();
        for (QTranslator *translator : translators) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    });

    MainWindow window;
    MainWindowProbe probe(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    UupBuild build;
    build.uuid = QStringLiteral("u1");
    build.build = QStringLiteral("26100.1");
    build.arch = QStringLiteral("amd64");
    build.title = QStringLiteral("Windows 11");
    probe.onBuilds({ build });
    probe.chooseRow(0);
    probe.onLangs({ "zh-cn", "en-us" }, {});
    probe.onEditions({ "CORE", "PROFESSIONAL" }, {});

    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(root);
    QStringList unnamed;
    int headers = 0;
    unnamedControls(root, &unnamed, &headers);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    // The build list reads as a table of rows under named headers.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(probe.buildTable());
    QVERIFY(table && table->tableInterface());
    QCOMPARE(table->tableInterface()->rowCount(), 1);
    QCOMPARE(table->tableInterface()->columnCount(), 4);
    QCOMPARE(headers, 4);
    QVERIFY(!table->text(QAccessible::Name).isEmpty());
    // The caption's buttons.
    QStringList captionNames;
    for (QAbstractButton *button : probe.titleBar()->findChildren<QAbstractButton *>())
        captionNames << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
    QVERIFY2(captionNames.contains(closeName), qPrintable(captionNames.join(QLatin1Char(' '))));

    // The progress: its value, as a figure and as text, and the status.
    probe.onProgress(50, 100);
    Q_EMIT probe.job()->stageChanged(QStringLiteral("S"));
    Q_EMIT probe.job()->detailChanged(QStringLiteral("D"));
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(probe.progressBar());
    QVERIFY(bar && bar->valueInterface());
    QCOMPARE(bar->text(QAccessible::Name), progressName);
    QTRY_COMPARE(bar->valueInterface()->currentValue().toInt(), 50);
    QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 100);
    QCOMPARE(bar->text(QAccessible::Value), QStringLiteral("50"));
    const QString status = bar->text(QAccessible::Description);
    QVERIFY2(status.startsWith(QLatin1String("50%")) && status.contains(QLatin1String("S"))
                     && status.contains(QLatin1String("D")),
             qPrintable(status));

    // The editions popup's checks and button too.
    auto *more = window.findChild<QPushButton *>(QStringLiteral("moreEditions"));
    QVERIFY(more && more->isEnabled());
    more->click();
    QPointer<EditionsPopup> popup = window.findChild<EditionsPopup *>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    unnamed.clear();
    unnamedControls(QAccessible::queryAccessibleInterface(popup), &unnamed, &headers);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    popup->close();
}

void tst_Window::languagesInReadingOrder_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("order");
    // By pinyin in Chinese, by the English names in English.
    QTest::newRow("Chinese") << "zh" << QStringList{ "de-de", "fr-fr", "ja-jp", "en-us", "zh-cn" };
    QTest::newRow("English") << "en" << QStringList{ "zh-cn", "en-us", "fr-fr", "de-de", "ja-jp" };
}

// The languages in the order a reader looks for them: by the names shown,
// sorted for the interface language (not by the service's codes).
void tst_Window::languagesInReadingOrder()
{
    QFETCH(QString, choice);
    QFETCH(QStringList, order);
    UiLanguage::saveChoice(choice);
    UiLanguage::apply();
    const auto restore = qScopeGuard([]() {
        const QList<QTranslator *> translators = QCoreApplication::instance()->findChildren<QTranslator *>();
        for (QTranslator *translator : translators) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    });
    // Chinese names in reading order are their pinyin order, which the
    // system's collation gives on Windows and with ICU; Wine's orders Han
    // characters by code point.
    if (choice == QLatin1String("zh")
        && QCollator(QLocale(QLocale::Chinese, QLocale::China)).compare(QStringLiteral("德语"), QStringLiteral("中文")) > 0)
        QSKIP("this system's collation does not order Chinese by pinyin");
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onLangs({ "en-us", "zh-cn", "de-de", "fr-fr", "ja-jp" }, {});
    QStringList shown;
    for (int i = 0; i < probe.langCombo()->count(); ++i)
        shown << probe.langCombo()->itemData(i).toString();
    QCOMPARE(shown, order);
}

// The message goes to the desktop's notification service (tray or not),
// and stays plain text where that service would read markup.
void tst_Window::notifiesThroughDesktopService()
{
#ifndef KILNWORTH_TEST_DBUS
    QSKIP("built without Qt DBus");
#else
    if (busAddress.isEmpty())
        QSKIP("no dbus-daemon on this system");
    notifications.shown.clear();
    notifications.capabilities.clear();

    QWidget window; // never shown, so never the active window
    auto *notifier = new JobNotifier(&window);
    const QString text = QStringLiteral("转换脚本失败（退出码 1）：<b>x</b> & y");
    notifier->ended(false, text);
    QTRY_COMPARE(notifications.shown, (QStringList{ QStringLiteral("Kilnworth：任务失败"), text }));

    notifications.capabilities = QStringList{ QStringLiteral("body"), QStringLiteral("body-markup") };
    notifier->ended(true, text);
    QTRY_COMPARE(notifications.shown.size(), 4);
    QCOMPARE(notifications.shown.mid(2),
             (QStringList{ QStringLiteral("Kilnworth：ISO 已制作完成"),
                           QStringLiteral("转换脚本失败（退出码 1）：&lt;b&gt;x&lt;/b&gt; &amp; y") }));
#endif
}

QTEST_MAIN(tst_Window)
#include "tst_window.moc"
