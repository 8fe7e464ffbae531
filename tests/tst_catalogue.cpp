// The catalogue from the service to the window: parsers, sort, the build
// table's filters and the language and edition chain.
#include "client/uupclient.h"
#include "platform/platform.h"
#include "probes.h"
#include "loopbackservice.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray envelope(const QJsonObject &response)
{
    return QJsonDocument(QJsonObject{ { "response", response }, { "jsonApiVersion", "0.2.1" } }).toJson();
}

QJsonObject buildJson(const QString &title, const QString &build, const QString &arch, const QString &uuid,
                      const QJsonValue &created)
{
    return QJsonObject{ { "title", title }, { "build", build }, { "arch", arch }, { "uuid", uuid }, { "created", created } };
}

QList<UupBuild> makeBuilds(int count)
{
    QList<UupBuild> list;
    const char *archs[] = { "amd64", "arm64", "x86" };
    for (int i = 0; i < count; ++i) {
        UupBuild b;
        b.title = QStringLiteral("Windows 11, version 22H2 (22621.%1) %2").arg(i).arg(archs[i % 3]);
        b.build = QStringLiteral("22621.%1").arg(i);
        b.arch = QString::fromLatin1(archs[i % 3]);
        b.uuid = QStringLiteral("uuid-%1").arg(i);
        b.created = 1700000000 - i;
        list << b;
    }
    return list;
}

} // namespace

class tst_Catalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void parseBuilds_data();
    void parseBuilds();
    void langsAndEditions();
    void failedQueryEmitsNoReadySignal();

    void filter_data();
    void filter();
    void dateColumn();
    void refreshKeepsFilters();
    void headerModesAfterRefill();

    void selectionChain();
    void languageDefaults_data();
    void languageDefaults();
    void editionDefaults();
    void emptyLanguageList();
    void handPickedLanguage();
    void failedLanguageQuery();

private:
    LoopbackService service;
    QTemporaryDir settingsDir;
    BoxCloser *boxes = nullptr; // every error box of the suite is closed and recorded
};

void tst_Catalogue::initTestCase()
{
    qRegisterMetaType<QList<UupBuild>>();
    // The window's settings go to a folder of the test's own.
    QVERIFY(settingsDir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QVERIFY(service.start());
    qputenv("KILNWORTH_API_URL", service.baseUrl().toUtf8());
    qputenv("KILNWORTH_SITE_URL", service.baseUrl().toUtf8());
    Platform::forceClientAreaAnimation(false);
    boxes = new BoxCloser(this);
}

void tst_Catalogue::init()
{
    QSettings().clear(); // each case starts from the defaults
    boxes->seen.clear();
    service.clear();
    service.setResponse("/listid.php", LoopbackService::json(envelope({ { "builds", QJsonArray() } })));
}

void tst_Catalogue::parseBuilds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("uuids");
    QTest::addColumn<QList<qint64>>("created");

    QTest::newRow("no builds key") << envelope({}) << QStringList() << QList<qint64>();
    QTest::newRow("newest first") << envelope({ { "builds", QJsonArray{ buildJson("a", "1", "amd64", "a", 100),
                                                                       buildJson("b", "2", "amd64", "b", 300),
                                                                       buildJson("c", "3", "amd64", "c", 200) } } })
                                  << QStringList{ "b", "c", "a" } << QList<qint64>{ 300, 200, 100 };
    QTest::newRow("created of other types") << envelope({ { "builds", QJsonArray{
                                                                   buildJson("s", "", "", "s", "1700000000"),
                                                                   buildJson("n", "", "", "n", QJsonValue::Null),
                                                                   buildJson("f", "", "", "f", 12.9),
                                                                   buildJson("m", "", "", "m", -12.9),
                                                                   buildJson("h", "", "", "h", 1e300) } } })
                                            << QStringList{ "h", "f", "s", "n", "m" }
                                            << QList<qint64>{ std::numeric_limits<qint64>::max(), 12, 0, 0, -12 };
    QTest::newRow("elements that are not objects") << envelope({ { "builds", QJsonArray{ 5, "x", buildJson("a", "1", "x86", "a", 1) } } })
                                                  << QStringList{ "a", "", "" } << QList<qint64>{ 1, 0, 0 };
}

void tst_Catalogue::parseBuilds()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, uuids);
    QFETCH(QList<qint64>, created);
    service.setResponse("/listid.php", LoopbackService::json(body));

    UupClient client;
    QSignalSpy ready(&client, &UupClient::buildsReady);
    QSignalSpy stages(&client, &UupClient::stageChanged);
    client.fetchBuilds();
    QCOMPARE(stages.size(), 1);
    QCOMPARE(stages.at(0).at(0).toString(), QStringLiteral("正在获取构建列表…"));
    QTRY_COMPARE(ready.size(), 1);
    const auto builds = ready.at(0).at(0).value<QList<UupBuild>>();
    QStringList gotUuids;
    QList<qint64> gotCreated;
    for (const UupBuild &b : builds) {
        gotUuids << b.uuid;
        gotCreated << b.created;
    }
    // Equal dates have no defined order; compare those as sets.
    if (uuids.count(QString()) > 1) {
        QCOMPARE(QSet<QString>(gotUuids.begin(), gotUuids.end()), QSet<QString>(uuids.begin(), uuids.end()));
    } else {
        QCOMPARE(gotUuids, uuids);
    }
    QCOMPARE(gotCreated, created);
    QCOMPARE(stages.size(), 2);
    QCOMPARE(stages.at(1).at(0).toString(), QStringLiteral("已获取 %1 个构建").arg(uuids.size()));
    QCOMPARE(service.requests().first().target, QByteArray("/listid.php?sortByDate=1"));
}

void tst_Catalogue::langsAndEditions()
{
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray{ "en-us", 3, "zh-cn" } },
                                                                      { "langFancyNames", QJsonArray() } })));
    service.setResponse("/listeditions.php", LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE", "PROFESSIONAL" } },
                                                                         { "editionFancyNames", QJsonObject{ { "CORE", "Windows Home" } } } })));
    UupClient client;
    QSignalSpy langs(&client, &UupClient::langsReady);
    QSignalSpy editions(&client, &UupClient::editionsReady);
    client.fetchLangs("abc-123");
    client.fetchEditions("abc-123", "zh-cn");
    QTRY_COMPARE(langs.size(), 1);
    QTRY_COMPARE(editions.size(), 1);
    QCOMPARE(langs.at(0).at(0).toStringList(), (QStringList{ "en-us", "", "zh-cn" }));
    QCOMPARE(langs.at(0).at(1).toJsonObject(), QJsonObject());
    QCOMPARE(editions.at(0).at(0).toStringList(), (QStringList{ "CORE", "PROFESSIONAL" }));
    QCOMPARE(editions.at(0).at(1).toJsonObject().value("CORE").toString(), QStringLiteral("Windows Home"));
    QCOMPARE(service.requestsFor("/listlangs.php").first().target, QByteArray("/listlangs.php?id=abc-123"));
    QCOMPARE(service.requestsFor("/listeditions.php").first().target, QByteArray("/listeditions.php?id=abc-123&lang=zh-cn"));
}

void tst_Catalogue::failedQueryEmitsNoReadySignal()
{
    service.setResponse("/listid.php", LoopbackService::json("oops"));
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "error", "UNKNOWN_BUILD" } })));
    UupClient client;
    QSignalSpy builds(&client, &UupClient::buildsReady);
    QSignalSpy langs(&client, &UupClient::langsReady);
    QSignalSpy stages(&client, &UupClient::stageChanged);
    QSignalSpy errors(&client, &UupClient::errorOccurred);
    client.fetchBuilds();
    client.fetchLangs("x");
    QTRY_COMPARE(errors.size(), 2);
    QTest::qWait(50);
    QCOMPARE(builds.size(), 0);
    QCOMPARE(langs.size(), 0);
    QCOMPARE(stages.size(), 1); // only "fetching"
}

void tst_Catalogue::filter_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("archIndex");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstBuild");

    QTest::newRow("unfiltered cap") << 1000 << 0 << "" << 400 << "22621.0";
    QTest::newRow("blank search still capped") << 1000 << 0 << "   " << 400 << "22621.0";
    QTest::newRow("architecture uncapped") << 1500 << 1 << "" << 500 << "22621.0";
    QTest::newRow("x86") << 30 << 3 << "" << 10 << "22621.2";
    QTest::newRow("search uncapped, case-insensitive") << 1000 << 0 << "h2" << 1000 << "22621.0";
    QTest::newRow("search build number") << 1000 << 0 << "22621.99" << 11 << "22621.99";
    QTest::newRow("arch text is not searched") << 30 << 0 << "arm64)" << 0 << "";
    QTest::newRow("uuid is not searched") << 30 << 0 << "uuid-1" << 0 << "";
    QTest::newRow("empty list") << 0 << 0 << "" << 0 << "";
}

void tst_Catalogue::filter()
{
    QFETCH(int, count);
    QFETCH(int, archIndex);
    QFETCH(QString, search);
    QFETCH(int, rows);
    QFETCH(QString, firstBuild);

    MainWindow window;
    MainWindowProbe probe(&window);
    probe.archCombo()->setCurrentIndex(archIndex);
    probe.searchEdit()->setText(search);
    probe.onBuilds(makeBuilds(count));

    QTableWidget *table = probe.buildTable();
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(probe.visibleBuilds().size(), rows);
    if (rows > 0)
        QCOMPARE(table->item(0, 1)->text(), firstBuild);
    for (int row = 0; row < rows; ++row) {
        const UupBuild &b = probe.visibleBuilds().at(row);
        QCOMPARE(table->item(row, 0)->text(), b.title);
        QCOMPARE(table->item(row, 2)->text(), b.arch);
        if (row > 0)
            QVERIFY(probe.visibleBuilds().at(row - 1).created > b.created); // list order kept
    }
}

void tst_Catalogue::dateColumn()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    UupBuild dated;
    dated.created = 1700000000;
    UupBuild zero;
    UupBuild negative;
    negative.created = -5;
    probe.onBuilds({ dated, zero, negative });
    QCOMPARE(probe.buildTable()->item(0, 3)->text(),
             QDateTime::fromSecsSinceEpoch(1700000000).toLocalTime().toString("yyyy-MM-dd"));
    QCOMPARE(probe.buildTable()->item(1, 3)->text(), QStringLiteral("—"));
    QCOMPARE(probe.buildTable()->item(2, 3)->text(), QStringLiteral("—"));
}

void tst_Catalogue::refreshKeepsFilters()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onBuilds(makeBuilds(30));
    probe.archCombo()->setCurrentIndex(2); // ARM64
    QCOMPARE(probe.buildTable()->rowCount(), 10);
    probe.searchEdit()->setText("22621.1");
    QCOMPARE(probe.buildTable()->rowCount(), 5); // 22621.1, .10, .13, .16 and .19 are arm64
    probe.onBuilds(makeBuilds(60));
    QCOMPARE(probe.archCombo()->currentData().toString(), QStringLiteral("arm64"));
    QCOMPARE(probe.searchEdit()->text(), QStringLiteral("22621.1"));
    for (const UupBuild &b : probe.visibleBuilds()) {
        QCOMPARE(b.arch, QStringLiteral("arm64"));
        QVERIFY(b.build.contains("22621.1"));
    }
}

void tst_Catalogue::headerModesAfterRefill()
{
    MainWindow window;
    window.show();
    MainWindowProbe probe(&window);
    probe.onBuilds(makeBuilds(50));
    QHeaderView *header = probe.buildTable()->horizontalHeader();
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Stretch);
    for (int column = 1; column <= 3; ++column)
        QCOMPARE(header->sectionResizeMode(column), QHeaderView::ResizeToContents);
    // Sized to the contents once the refill is over.
    QVERIFY(header->sectionSize(1) >= QFontMetrics(probe.buildTable()->font()).horizontalAdvance("22621.49"));
}

void tst_Catalogue::selectionChain()
{
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray{ "en-us", "zh-cn" } },
                                                                      { "langFancyNames", QJsonObject{ { "zh-cn", "Chinese (Simplified)" } } } })));
    service.setResponse("/listeditions.php", LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE", "PROFESSIONAL" } },
                                                                         { "editionFancyNames", QJsonObject() } })));
    MainWindow window;
    MainWindowProbe probe(&window);
    QTRY_VERIFY(!service.requestsFor("/listid.php").isEmpty());
    QTest::qWait(50);
    probe.onBuilds(makeBuilds(5));
    service.clear();
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray{ "en-us", "zh-cn" } },
                                                                      { "langFancyNames", QJsonObject{ { "zh-cn", "Chinese (Simplified)" } } } })));
    service.setResponse("/listeditions.php", LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE", "PROFESSIONAL" } },
                                                                         { "editionFancyNames", QJsonObject() } })));
    probe.langCombo()->addItem("stale", "old");

    probe.buildTable()->setCurrentCell(2, 0);
    QCOMPARE(probe.selectedBuild().uuid, QStringLiteral("uuid-2"));
    QCOMPARE(probe.selectedLabel()->text(),
             QStringLiteral("已选：Windows 11, version 22H2 (22621.2) x86  |  22621.2  |  x86"));
    QCOMPARE(probe.langCombo()->count(), 0);
    QCOMPARE(probe.editionCombo()->count(), 0);

    QTRY_COMPARE(probe.editionCombo()->count(), 2);
    QTest::qWait(50);
    QCOMPARE(service.requestsFor("/listlangs.php").size(), 1);
    QCOMPARE(service.requestsFor("/listeditions.php").size(), 1);
    QCOMPARE(service.requestsFor("/listeditions.php").first().target, QByteArray("/listeditions.php?id=uuid-2&lang=zh-cn"));
    QCOMPARE(probe.langCombo()->currentText(), QStringLiteral("Chinese (Simplified) (zh-cn)"));
    QCOMPARE(probe.langCombo()->itemText(0), QStringLiteral("en-us"));
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("PROFESSIONAL"));

    // Another cell of the same row runs the chain again.
    probe.buildTable()->setCurrentCell(2, 1);
    QTRY_COMPARE(service.requestsFor("/listlangs.php").size(), 2);
    // Changing the edition triggers nothing.
    QTRY_COMPARE(service.requestsFor("/listeditions.php").size(), 2);
    probe.editionCombo()->setCurrentIndex(0);
    QTest::qWait(50);
    QCOMPARE(service.requests().size(), 4);
}

void tst_Catalogue::languageDefaults_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("current");
    QTest::newRow("zh-cn anywhere") << QStringList{ "de-de", "en-us", "zh-cn", "fr-fr" } << "zh-cn";
    QTest::newRow("first without zh-cn") << QStringList{ "de-de", "en-us" } << "de-de";
    QTest::newRow("case differs") << QStringList{ "en-us", "ZH-CN" } << "en-us";
}

void tst_Catalogue::languageDefaults()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, current);
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onLangs(codes, QJsonObject{ { "de-de", 5 } }); // a name that is not a string
    QCOMPARE(probe.langCombo()->currentData().toString(), current);
    QCOMPARE(probe.langCombo()->itemText(0), codes.first());
}

void tst_Catalogue::editionDefaults()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onEditions({ "CORE", "PROFESSIONAL" }, QJsonObject{ { "PROFESSIONAL", "Windows Pro" } });
    QCOMPARE(probe.editionCombo()->currentText(), QStringLiteral("Windows Pro (PROFESSIONAL)"));
    probe.onEditions({ "CORE", "professional" }, {});
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("CORE"));
}

void tst_Catalogue::emptyLanguageList()
{
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray() } })));
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onBuilds(makeBuilds(3));
    probe.buildTable()->setCurrentCell(0, 0);
    QTRY_COMPARE(service.requestsFor("/listlangs.php").size(), 1);
    QTest::qWait(100);
    QCOMPARE(probe.langCombo()->count(), 0);
    QCOMPARE(probe.editionCombo()->count(), 0);
    QCOMPARE(service.requestsFor("/listeditions.php").size(), 0);
}

void tst_Catalogue::handPickedLanguage()
{
    service.setResponse("/listeditions.php", LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE" } } })));
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onBuilds(makeBuilds(3));
    probe.buildTable()->setCurrentCell(1, 0); // the language query fails (404): combos stay empty
    QTRY_COMPARE(service.requestsFor("/listlangs.php").size(), 1);
    probe.onLangs({ "en-us", "zh-cn" }, {});
    QTRY_COMPARE(service.requestsFor("/listeditions.php").size(), 1);
    probe.langCombo()->setCurrentIndex(0);
    QTRY_COMPARE(service.requestsFor("/listeditions.php").size(), 2);
    QCOMPARE(service.requestsFor("/listeditions.php").last().target, QByteArray("/listeditions.php?id=uuid-1&lang=en-us"));
}

void tst_Catalogue::failedLanguageQuery()
{
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "error", "UNKNOWN_BUILD" } }), 400));
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onBuilds(makeBuilds(3));
    probe.buildTable()->setCurrentCell(0, 0);
    QTRY_COMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, QStringLiteral("出错了"));
    QVERIFY(boxes->seen.first().text.startsWith(QStringLiteral("网络请求失败：")));
    QCOMPARE(probe.langCombo()->count(), 0);
    QVERIFY(probe.startButton()->isEnabled());
    QVERIFY(!probe.cancelButton()->isEnabled());
}

QTEST_MAIN(tst_Catalogue)
#include "tst_catalogue.moc"
