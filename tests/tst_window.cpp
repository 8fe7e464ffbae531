// The window's widget tree, its status display and its job controls.
#include "platform/platform.h"
#include "probes.h"
#include "loopbackservice.h"

#include "client/isohasher.h"
#include "client/jobfiles.h"
#include "client/proxysettings.h"
#include "testhelpers.h"

#include <QGroupBox>
#include <QSettings>
#include <QHeaderView>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

class tst_Window : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void initialState();
    void splitterPanesNeverCollapse();
    void clearedTableSelectsNothing();
    void logKeepsLastBlocks();
    void logContinuesWithoutLineFeed();

    void progress_data();
    void progress();
    void progressAnimates();
    void errorShowsBoxAndGoesIdle();

    void startChecks_data();
    void startChecks();
    void refusedJobLeavesWindowIdle();
    void finishAndCancelBar();
    void lateSignalsAfterCancelAreShown();
    void notifiesWhenInactive_data();
    void notifiesWhenInactive();
    void finishBoxShowsChecksumAndFreesSpace();
    void proxyFieldChecked();

private:
    void waitForCatalogue(MainWindowProbe &probe);
    void chooseBuild(MainWindowProbe &probe);

    LoopbackService service;
    BoxCloser *boxes = nullptr;
    QTemporaryDir settingsDir;
};

void tst_Window::initTestCase()
{
    QVERIFY(service.start());
    service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"builds":[]}})"));
    qputenv("KILNWORTH_API_URL", service.baseUrl().toUtf8());
    qputenv("KILNWORTH_SITE_URL", service.baseUrl().toUtf8());
    boxes = new BoxCloser(this);
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
}

void tst_Window::init()
{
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
    QCOMPARE(window.size(), QSize(1220, 860));
    QCOMPARE(window.minimumSize(), QSize(900, 620));
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window.windowTitle(), QStringLiteral("Kilnworth — Official Windows Images"));

    QCOMPARE(probe.archCombo()->count(), 4);
    QCOMPARE(probe.archCombo()->currentText(), QStringLiteral("全部架构"));
    QCOMPARE(probe.archCombo()->currentData().toString(), QStringLiteral("all"));
    QCOMPARE(probe.archCombo()->itemData(1).toString(), QStringLiteral("amd64"));
    QCOMPARE(probe.buildTable()->columnCount(), 4);
    QCOMPARE(probe.buildTable()->rowCount(), 0);
    QCOMPARE(probe.buildTable()->horizontalHeaderItem(3)->text(), QStringLiteral("收录时间"));
    QCOMPARE(probe.buildTable()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!probe.buildTable()->verticalHeader()->isVisible());
    QCOMPARE(probe.langCombo()->count(), 0);
    QCOMPARE(probe.editionCombo()->count(), 0);
    QVERIFY(probe.updatesCheck()->isChecked());
    QVERIFY(!probe.esdCheck()->isChecked());
#ifdef Q_OS_WIN
    QCOMPARE(probe.outputEdit()->text(), QStringLiteral("D:/Project/Qt/Kilnworth/ISO"));
#else
    // Elsewhere the field starts in the user's home, never at a relative "D:".
    QVERIFY(QDir::isAbsolutePath(probe.outputEdit()->text()));
    QVERIFY(probe.outputEdit()->text().startsWith(QDir::homePath()));
    QVERIFY(probe.outputEdit()->text().endsWith(QStringLiteral("/Kilnworth/ISO")));
#endif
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
    QTest::qWait(50);
    UupBuild build;
    build.uuid = QStringLiteral("u1");
    probe.onBuilds({ build });
    probe.buildTable()->setCurrentCell(0, 0);
    QTest::qWait(50);
    const int before = service.requestsFor("/listlangs.php").size();
    probe.onBuilds({}); // the current cell goes to no row
    QCOMPARE(probe.buildTable()->currentRow(), -1);
    QTest::qWait(50);
    QCOMPARE(service.requestsFor("/listlangs.php").size(), before);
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

void tst_Window::progress_data()
{
    QTest::addColumn<QList<qlonglong>>("calls"); // pairs of done, total
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::newRow("reset") << QList<qlonglong>{ 50, 200, 0, 0 } << 0 << 100 << 0;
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
    probe.buildTable()->setCurrentCell(0, 0);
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
    QSignalSpy stages(probe.client(), &UupClient::stageChanged);
    probe.onStart();
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, title);
    QCOMPARE(boxes->seen.first().text, text);
    QVERIFY(probe.startButton()->isEnabled());
    QVERIFY(!probe.cancelButton()->isEnabled());
    QCOMPARE(probe.logView()->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(stages.size(), 0); // nothing reached the client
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
    Q_EMIT probe.client()->finished(QStringLiteral("/out/late.iso"));
    Q_EMIT probe.client()->errorOccurred(QStringLiteral("late"));
    QCOMPARE(boxes->seen.size(), 2);
    QCOMPARE(boxes->seen.at(0).title, QStringLiteral("完成"));
    QCOMPARE(boxes->seen.at(1).title, QStringLiteral("出错了"));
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
    probe.startButton()->setEnabled(!jobRunning);
    probe.cancelButton()->setEnabled(jobRunning);
    if (success)
        probe.onFinished(QStringLiteral("/out/x.iso"));
    else
        probe.onError(QStringLiteral("断网了"));
    QTRY_VERIFY(!boxes->seen.isEmpty());
    if (title.isEmpty())
        QCOMPARE(requests, QStringList());
    else
        QCOMPARE(requests, (QStringList{ title, success ? QStringLiteral("/out/x.iso") : QStringLiteral("断网了") }));
}

void tst_Window::finishBoxShowsChecksumAndFreesSpace()
{
    QTemporaryDir out;
    const QString iso = out.path() + QStringLiteral("/x.iso");
    QVERIFY(TestHelpers::writeFile(iso, QByteArray(3 * 1024 * 1024 + 5, 'k')));
    const QString uups = JobFiles::workDirectory() + QStringLiteral("/UUPs");
    QVERIFY(QDir().mkpath(uups));
    QVERIFY(TestHelpers::sparseFile(uups + QStringLiteral("/core.esd"), 1536LL * 1024 * 1024));
    QSettings(QStringLiteral("Kilnworth"), QStringLiteral("Kilnworth")).setValue(QStringLiteral("deleteUupsAfterSuccess"), true);

    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onFinished(iso);
    QTRY_COMPARE(boxes->seen.size(), 1);
    const QString hex = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(3 * 1024 * 1024 + 5, 'k'), QCryptographicHash::Sha256).toHex());
    QCOMPARE(boxes->seen.first().title, QStringLiteral("完成"));
    QCOMPARE(boxes->seen.first().text, QStringLiteral("ISO 已制作完成：\n%1\n\nSHA-256：%2").arg(iso, hex));
    QCOMPARE(TestHelpers::readFile(IsoHasher::sumFilePath(iso)), (hex + QStringLiteral("  x.iso\n")).toLatin1());
    const QString log = probe.logView()->toPlainText();
    QVERIFY(log.contains(QStringLiteral("SHA-256：%1\n").arg(hex)));
    // The remembered choice was to delete the downloaded files.
    QVERIFY(log.contains(QStringLiteral("已删除 UUP 文件，释放 1.50 GiB")));
    QVERIFY(!QFileInfo::exists(uups));
    QCOMPARE(probe.stageLabel()->text(), QStringLiteral("ISO 制作完成"));
    QCOMPARE(probe.progressBar()->value(), 100);
    QDir(JobFiles::workDirectory()).removeRecursively();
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

QTEST_MAIN(tst_Window)
#include "tst_window.moc"
