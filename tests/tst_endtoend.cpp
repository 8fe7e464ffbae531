// The whole road in the real window: catalogue, selection, start, run,
// the "完成" box; a cancel from the window; and the offline demo service.
#include "app/editionspopup.h"
#include "client/job/jobfiles.h"
#include "demo/demopack.h"
#include "loopbackservice.h"
#include "platform/platform.h"
#include "probes.h"
#include "testhelpers.h"
#include "testpack.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QSettings>
#include <QtTest>

namespace {

// The stubbed endpoints wrap their payload in a top-level "response" object, so { "builds": [...]
// } goes out as {"response":{"builds":[...]}}. Compact form keeps the body on one line.
QByteArray envelope(const QJsonObject &response)
{
    return QJsonDocument(QJsonObject{ { "response", response } }).toJson(QJsonDocument::Compact);
}

} // namespace

class tst_EndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void wholeRoadTwice();
    void cancelFromWindow();
    void demoServiceSmoke();
    void severalEditionsFromWindow();

private:
    // Needs a window whose catalogue comes from the two builds stubbed in initTestCase; it leaves
    // the first build, zh-cn and PROFESSIONAL selected, ready for a start.
    void chooseFirstBuild(MainWindowProbe &probe);

    LoopbackService service;
    QTemporaryDir output;
    QTemporaryDir settingsDir;
    // Owned by the test object through Qt parenting. Its seen list records the message boxes that
    // came up, and the tests poll that list to learn that a job has ended.
    BoxCloser *boxes = nullptr;
    TestPack pack;
};

void tst_EndToEnd::initTestCase()
{
    QVERIFY(service.start());
    QVERIFY(output.isValid());
    // Two of the tests construct MainWindow without a client or job, so these variables are what
    // lead it to the loopback service. They must be set before the first such window exists.
    qputenv("KILNWORTH_API_URL", service.baseUrl().toUtf8());
    qputenv("KILNWORTH_SITE_URL", service.baseUrl().toUtf8());
    Platform::forceClientAreaAnimation(false);
    boxes = new BoxCloser(this);
    // The window's settings go to a folder of the test's own.
    QVERIFY(settingsDir.isValid());
    // The default format governs QSettings objects created without an explicit format, and setPath
    // has no effect on objects that already exist, so both calls come before any window is built.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // The ISO language of a first-time user follows the locale: a known one
    // here, whatever the machine's (Wine's is English).
    QLocale::setDefault(QLocale(QLocale::C));

    // Two builds of different architecture and date, the newer one first. Only the first is ever
    // chosen, and its 22621.1 and amd64 reappear in the expected ISO name.
    const QJsonArray builds{
        QJsonObject{ { "title", "Windows 11, version 22H2 (22621.1)" }, { "build", "22621.1" }, { "arch", "amd64" },
                     { "uuid", "0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f" }, { "created", 1700000000 } },
        QJsonObject{ { "title", "Windows 10 (19045.1)" }, { "build", "19045.1" }, { "arch", "x86" },
                     { "uuid", "older" }, { "created", 1600000000 } },
    };
    service.setResponse("/listid.php", LoopbackService::json(envelope({ { "builds", builds } })));
    // zh-cn and PROFESSIONAL are deliberately second in their lists: chooseFirstBuild expects them
    // to be preselected, which merely taking the first entry would not achieve.
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray{ "en-us", "zh-cn" } },
                                                                          { "langFancyNames", QJsonObject() } })));
    service.setResponse("/listeditions.php", LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE", "PROFESSIONAL" } },
                                                                             { "editionFancyNames", QJsonObject() } })));
}

void tst_EndToEnd::init()
{
    boxes->seen.clear();
    // A work folder left by an earlier job would let files of that run pass for results of the
    // next one.
    QDir(JobFiles::workDirectory()).removeRecursively();
}

void tst_EndToEnd::chooseFirstBuild(MainWindowProbe &probe)
{
    // The catalogue arrives over HTTP after the window is shown, so the row count is polled rather
    // than compared once. The same holds for the two combo boxes, which fill only after the click
    // on a row.
    QTRY_COMPARE(probe.rowCount(), 2);
    QTableView *table = probe.buildTable();
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // table itself.
    const QRect cell = table->visualRect(table->model()->index(0, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_COMPARE(probe.langCombo()->count(), 2);
    QTRY_COMPARE(probe.editionCombo()->count(), 2);
    QCOMPARE(probe.langCombo()->currentData().toString(), QStringLiteral("zh-cn"));
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("PROFESSIONAL"));
}

void tst_EndToEnd::wholeRoadTwice()
{
    LoopbackService::Response zip;
    zip.body = pack.zip();
    service.setResponse("/get.php", zip);

    MainWindow window;
    MainWindowProbe probe(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    chooseFirstBuild(probe);
    // The path is padded with spaces, while the ISO is looked for under the bare path below, so
    // the window has to trim what was typed.
    probe.outputEdit()->setText(QStringLiteral("  %1  ").arg(output.path()));

    // Both rounds use the same window and selection. The first ISO is still in the folder when the
    // second round starts, so the second must get the " (2)" name instead of overwriting it.
    for (const QString &expected : { pack.isoName, QStringLiteral("22621.1_PRO_X64_ZH-CN (2).ISO") }) {
        // Without this, the box of the first round would satisfy the wait of the second at once.
        boxes->seen.clear();
        QTest::mouseClick(probe.startButton(), Qt::LeftButton);
        // Checked without waiting: the buttons must change over within the click itself, so that a
        // second click cannot start another job.
        QVERIFY(!probe.startButton()->isEnabled());
        QVERIFY(probe.cancelButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!boxes->seen.isEmpty(), 30000);
        QCOMPARE(boxes->seen.first().title, QStringLiteral("完成"));
        const QString iso = output.path() + "/" + expected;
        // The box comes once the checksum is known, and shows it; the sum
        // file lies beside the ISO.
        const QByteArray sum = TestHelpers::readFile(iso + ".sha256");
        // 64 hex digits, two separator characters, the file name in UTF-8 bytes and a newline. For
        // the 29-byte name "22621.1_PRO_X64_ZH-CN (2).ISO" that is 64 + 2 + 29 + 1 = 96.
        QCOMPARE(sum.size(), 64 + 2 + expected.toUtf8().size() + 1);
        QCOMPARE(boxes->seen.first().text,
                 QStringLiteral("ISO 已制作完成：\n%1\n\nSHA-256：%2").arg(iso, QString::fromLatin1(sum.left(64))));
        QVERIFY(QFileInfo(iso).size() > 50 * 1024 * 1024);
        QCOMPARE(probe.stageLabel()->text(), QStringLiteral("ISO 制作完成"));
        QCOMPARE(probe.detailLabel()->text(), expected);
        const QString log = probe.logView()->toPlainText();
        for (const QString step : { "[1/4]", "[2/4]", "[3/4]", "[4/4]", "Retrieving aria2 script...", "Downloading UUP files...", "Done." })
            QVERIFY2(log.contains(step), qPrintable(step));
        QCOMPARE(probe.progressBar()->value(), 100);
        QVERIFY(probe.startButton()->isEnabled());
        QVERIFY(!probe.cancelButton()->isEnabled());
    }
}

void tst_EndToEnd::cancelFromWindow()
{
    TestPack running;
    // The run must still be going when Cancel is clicked; a pack that finished by itself would
    // leave nothing to stop.
    running.keepRunning = true;
    LoopbackService::Response zip;
    zip.body = running.zip();
    service.setResponse("/get.php", zip);

    MainWindow window;
    MainWindowProbe probe(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    chooseFirstBuild(probe);
    probe.outputEdit()->setText(output.path());
    QTest::mouseClick(probe.startButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(probe.job()->runPid() != 0, 20000);
    // Kept in a local so that the check after the cancel asks about this very process, whatever
    // the job reports by then.
    const quint32 pid = probe.job()->runPid();
    QTRY_VERIFY_WITH_TIMEOUT(probe.logView()->toPlainText().contains("Converting"), 10000);
    // Gives the later check its meaning: the process was alive before the cancel and is gone after
    // it.
    QVERIFY(TestHelpers::runAlive(pid));

    QTest::mouseClick(probe.cancelButton(), Qt::LeftButton);
    // The start button coming back marks the end of the cancel, so the process, progress and log
    // are examined only after it.
    QTRY_VERIFY_WITH_TIMEOUT(probe.startButton()->isEnabled(), 20000);
    QVERIFY(!TestHelpers::runAlive(pid));
    QVERIFY(!probe.cancelButton()->isEnabled());
    QCOMPARE(probe.progressBar()->value(), 0);
    QVERIFY(probe.logView()->toPlainText().endsWith(QStringLiteral("任务已取消\n")));
    QTest::qWait(1500); // no tick acts after the cancel
    QVERIFY(boxes->seen.isEmpty());
}

void tst_EndToEnd::demoServiceSmoke()
{
    QProcess demo;
    demo.start(QStringLiteral(KILNWORTH_DEMO_SERVICE), { QStringLiteral("0") });
    QVERIFY(demo.waitForStarted());
    QTRY_VERIFY(demo.canReadLine());
    // The demo prints its base URL as its first line of output, so the test takes the address from
    // there instead of fixing a port.
    const QString url = QString::fromUtf8(demo.readLine()).trimmed();
    QVERIFY(url.startsWith(QStringLiteral("http://127.0.0.1:")));

    CatalogueClient client;
    client.setApiBaseUrl(url);
    IsoJob job;
    job.setServiceUrls(url, url);
    QSignalSpy builds(&client, &CatalogueClient::buildsReady);
    QSignalSpy langs(&client, &CatalogueClient::langsReady);
    QSignalSpy editions(&client, &CatalogueClient::editionsReady);
    QSignalSpy errors(&client, &CatalogueClient::errorOccurred);
    QSignalSpy failures(&job, &IsoJob::failed);
    client.fetchBuilds();
    QTRY_COMPARE(builds.size(), 1);
    const auto list = builds.at(0).at(0).value<QList<UupBuild>>();
    QVERIFY(list.size() >= 5);
    QSet<QString> archs;
    bool undated = false;
    for (const UupBuild &b : list) {
        // The set folds repeated architectures together; the demo catalogue must offer at least
        // three different ones, and at least one build with a created value of 0.
        archs << b.arch;
        undated = undated || b.created == 0;
    }
    QVERIFY(archs.size() >= 3);
    QVERIFY(undated);
    client.fetchLangs(list.first().uuid);
    client.fetchEditions(list.first().uuid, QStringLiteral("zh-cn"));
    QTRY_COMPARE(langs.size(), 1);
    QTRY_COMPARE(editions.size(), 1);
    QVERIFY(langs.at(0).at(0).toStringList().contains(QStringLiteral("zh-cn")));
    QVERIFY(editions.at(0).at(0).toStringList().contains(QStringLiteral("PROFESSIONAL")));

    // The pack is accepted, expanded, prepared and launched; then cancelled.
    job.start(TestHelpers::jobRequest(list.first(), QStringLiteral("zh-cn"), QStringLiteral("PROFESSIONAL"), true, false, output.path()));
    // Waiting for either outcome ends the wait as soon as the job fails, and the next check then
    // shows the failure's own text instead of a bare timeout.
    QTRY_VERIFY_WITH_TIMEOUT(job.runPid() != 0 || !failures.isEmpty(), 20000);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.value(0).value(0).toString()));
    const QString work = JobFiles::workDirectory();
    QVERIFY(QFile(work + "/uup_autorun.cmd").size() > 0);
    QVERIFY(QFile::exists(work + "/uup_download_linux.sh"));
    job.cancel();
    // The demo process is killed only once the job is idle again, so the cancel runs its course
    // with the service still up.
    QTRY_COMPARE_WITH_TIMEOUT(job.state(), IsoJob::Idle, 20000);
    demo.kill();
    demo.waitForFinished();
}

QTEST_MAIN(tst_EndToEnd)
// Pro and Home with Enterprise and Education, chosen in the window against
// the demo service: one MULTI ISO whose sum file names them, from the forms
// the service reads.
void tst_EndToEnd::severalEditionsFromWindow()
{
    LoopbackService demo;
    DemoPack::serve(demo);
    QVERIFY(demo.start());
    CatalogueClient client;
    client.setApiBaseUrl(demo.baseUrl());
    IsoJob job;
    job.setServiceUrls(demo.baseUrl(), demo.baseUrl());
    // The window works with the client and job passed in, which already point at the demo service.
    // They are declared before it, so they are destroyed after it.
    MainWindow window(&client, &job);
    MainWindowProbe probe(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(probe.rowCount() > 0);
    probe.chooseRow(0, 0);
    QTRY_VERIFY(probe.editionCombo()->count() > 1);
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("PROFESSIONAL"));
    auto *more = window.findChild<QPushButton *>(QStringLiteral("moreEditions"));
    QCOMPARE(more->text(), QStringLiteral("多版本…"));
    QCOMPARE(more->toolTip(), QStringLiteral("<qt>只含所选版本</qt>"));

    QTest::mouseClick(more, Qt::LeftButton);
    auto *popup = window.findChild<EditionsPopup *>();
    QVERIFY(popup);
    QVERIFY(!popup->findChild<QCheckBox *>(QStringLiteral("CoreSingleLanguage"))); // Home is not chosen yet
    popup->findChild<QCheckBox *>(QStringLiteral("CORE"))->click();
    // The CoreSingleLanguage box exists only while CORE is chosen, so it has to appear in the open
    // popup straight after the click.
    QVERIFY(popup->findChild<QCheckBox *>(QStringLiteral("CoreSingleLanguage")));
    popup->findChild<QCheckBox *>(QStringLiteral("Enterprise"))->click();
    popup->findChild<QCheckBox *>(QStringLiteral("Education"))->click();
    popup->close();
    // The count covers the editions added to the one in the combo box: CORE, Enterprise and
    // Education on top of PROFESSIONAL.
    QCOMPARE(more->text(), QStringLiteral("多版本（+3）"));
    QVERIFY(more->toolTip().startsWith(QStringLiteral("<qt>同时包含 ")));

    probe.outputEdit()->setText(output.path());
    QTest::mouseClick(probe.startButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes->seen.isEmpty(), 60000);
    QCOMPARE(boxes->seen.first().title, QStringLiteral("完成"));
    const QString iso = output.path() + QStringLiteral("/26100.2605_MULTI_amd64_zh-cn.iso");
    QVERIFY(QFileInfo(iso).size() > 50 * 1024 * 1024);
    const QByteArray sum = TestHelpers::readFile(iso + ".sha256");
    // In the order the service offers them.
    QVERIFY2(sum.startsWith("# Editions: PROFESSIONAL, CORE, Education, Enterprise\n"), sum.constData());
    LoopbackService::Request pack;
    for (const LoopbackService::Request &request : demo.requestsFor("/get.php")) {
        // /get.php also answers file list queries; skipping those leaves the last request for the
        // pack itself.
        if (!LoopbackService::isFileListQuery(request))
            pack = request;
    }
    // The selection is split in two: PROFESSIONAL and CORE go into the query string in lower case,
    // joined by a semicolon, while Education and Enterprise go into the form body as repeated
    // virtualEditions[] fields.
    QVERIFY(pack.target.endsWith("&edition=professional;core"));
    QVERIFY(pack.body.startsWith("autodl=3&"));
    QVERIFY(pack.body.endsWith("&virtualEditions[]=Education&virtualEditions[]=Enterprise"));
}

#include "tst_endtoend.moc"
