// The catalogue from the service to the window: parsers, sort, the build
// list kept on disk, the build table's filters and the language and edition
// chain.
#include "client/catalogue/buildlist.h"
#include "client/catalogue/cataloguecache.h"
#include "client/catalogue/catalogueoffer.h"
#include "client/job/jobfiles.h"
#include "client/job/jobrequest.h"
#include "client/serviceerrors.h"
#include "client/serviceurls.h"
#include "client/catalogue/catalogueclient.h"
#include "demo/demopack.h"
#include "platform/platform.h"
#include "probes.h"
#include "loopbackservice.h"
#include "testhelpers.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Puts a response object into the outer object the service's answers have. Errors travel the same
// way: envelope({ { "error", "X" } }) is an answer whose response holds an error code instead of
// data.
QByteArray envelope(const QJsonObject &response)
{
    return QJsonDocument(QJsonObject{ { "response", response }, { "jsonApiVersion", "0.2.1" } }).toJson();
}

// The date is a QJsonValue rather than a number so that a case can send a string, null or a
// fraction where the date belongs.
QJsonObject buildJson(const QString &title, const QString &build, const QString &arch, const QString &uuid,
                      const QJsonValue &created)
{
    return QJsonObject{ { "title", title }, { "build", build }, { "arch", arch }, { "uuid", uuid }, { "created", created } };
}

// Makes a list whose rows can be worked out by hand: build i is number 22621.i with uuid-i, and
// its architecture goes round amd64, arm64, x86 by i % 3. Thirty builds therefore hold ten of
// each, and build 12 is amd64. Many cases below rely on these numbers in their expected rows.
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
        // One second older for each step, so the list is already newest first and, unfiltered, row
        // i shows build i.
        b.created = 1700000000 - i;
        list << b;
    }
    return list;
}

} // namespace

// Drives the catalogue client, the filter rules and the main window against an HTTP service inside
// this process. The service, the settings folder and the box recorder are shared by all cases, and
// init() puts them back to a known state before each one. Cases that need a window reach its
// widgets through MainWindowProbe and mostly put in their own builds with onBuilds(), after
// waitForCatalogue() has seen the window's own first query finish.
class tst_Catalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it made; init() runs before each of those rows too.
    void parseBuilds_data();
    void parseBuilds();
    void langsAndEditions();
    void failedQueryEmitsNoReadySignal();
    void keptBuildList_data();
    void keptBuildList();
    void keptListNotAFile_data();
    void keptListNotAFile();
    void keptListRoundTrip_data();
    void keptListRoundTrip();
    void keptListReplacedWhileRead_data();
    void keptListReplacedWhileRead();
    void buildListFailureStage_data();
    void buildListFailureStage();

    void serviceErrors_data();
    void serviceErrors();
    void htmlMessage_data();
    void htmlMessage();
    void isoOffer();
    void additionalOffer_data();
    void additionalOffer();
    void severalEditionsRefused_data();
    void severalEditionsRefused();
    void demoServiceForms_data();
    void demoServiceForms();

    void filter_data();
    void filter();
    void dateColumn();
    void refreshKeepsFilters();
    void headerModesAfterRefill();

    void selectionChain();
    void choiceFollowsRow_data();
    void choiceFollowsRow();
    void languageChangeKeepsEdition();
    void lateAnswersAreDropped();
    void failedEditionQueryEmptiesList();
    void languageDefaults_data();
    void languageDefaults();
    void buildListRule_data();
    void buildListRule();
    void firstUseLanguage_data();
    void firstUseLanguage();
    void wheelLeavesUnfocusedChoice();
    void editionDefaults();
    void emptyLanguageList();
    void demoServiceOffers();
    void handPickedLanguage();
    void failedLanguageQuery();

private:
    void waitForCatalogue(MainWindowProbe &probe);

    // Both service addresses in the environment point here, so a window made without further
    // settings asks this object.
    LoopbackService service;
    // The folder is removed with the test object, after the last case has used its settings.
    QTemporaryDir settingsDir;
    BoxCloser *boxes = nullptr; // every error box of the suite is closed and recorded
};

// Runs once, before the first case. Settings, standard paths and service addresses are redirected
// here because the cases create windows and clients that use them from their first moment.
void tst_Catalogue::initTestCase()
{
    // The spies keep signal arguments as QVariant, and the cases take the build lists out again
    // with value<QList<UupBuild>>().
    qRegisterMetaType<QList<UupBuild>>();
    // The window's settings go to a folder of the test's own.
    QVERIFY(settingsDir.isValid());
    // setPath() below works for the INI format on every platform, while the native format on
    // Windows is the registry and cannot be moved to a folder. Both calls are needed for a plain
    // QSettings() to land in settingsDir.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // The build lists the windows keep go to a test folder, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(service.start());
    // The address is taken after start(), when the service is up.
    qputenv("KILNWORTH_API_URL", service.baseUrl().toUtf8());
    qputenv("KILNWORTH_SITE_URL", service.baseUrl().toUtf8());
    Platform::forceClientAreaAnimation(false);
    // The ISO language of a first-time user follows the locale: a known one
    // here, whatever the machine's.
    QLocale::setDefault(QLocale(QLocale::C));
    boxes = new BoxCloser(this);
}

// Runs before every case and before every row of a case, so a row cannot see settings, boxes,
// requests or answers of the row before it.
void tst_Catalogue::init()
{
    QSettings().clear(); // each case starts from the defaults
    // Nor a job record an earlier case left in the default work folder: the
    // window would show that job's retry in the form when it opens.
    QFile::remove(JobFiles::workDirectory() + QLatin1Char('/') + JobFiles::recordFileName());
    boxes->seen.clear();
    service.clear();
    // Set after clear(), so that each case begins with an empty build list as the answer. A case
    // that needs other builds replaces this answer or hands builds straight to the window.
    service.setResponse("/listid.php", LoopbackService::json(envelope({ { "builds", QJsonArray() } })));
}

// The window asks for the build list as it opens; its (empty) answer must
// not replace a list a test has put in.
void tst_Catalogue::waitForCatalogue(MainWindowProbe &probe)
{
    // The text says that 0 builds were fetched, which is the answer init() sets up. A case that
    // lets the service send builds cannot wait with this method, as demoServiceOffers() shows.
    QTRY_COMPARE(probe.stageLabel()->text(), QStringLiteral("已获取 0 个构建"));
}

// Each row is a raw answer with the uuids and dates expected from it in the client's order. The
// number of uuids also gives the count expected in the stage text.
void tst_Catalogue::parseBuilds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("uuids");
    QTest::addColumn<QList<qint64>>("created");

    // An answer without the "builds" key counts as a list of no builds, not as a failure.
    QTest::newRow("no builds key") << envelope({}) << QStringList() << QList<qint64>();
    // Sent as 100, 300, 200 and expected as 300, 200, 100: the client sorts for itself and does
    // not rely on the order of the answer.
    QTest::newRow("newest first") << envelope({ { "builds", QJsonArray{ buildJson("a", "1", "amd64", "a", 100),
                                                                       buildJson("b", "2", "amd64", "b", 300),
                                                                       buildJson("c", "3", "amd64", "c", 200) } } })
                                  << QStringList{ "b", "c", "a" } << QList<qint64>{ 300, 200, 100 };
    // A date that is not a number becomes 0, even the text "1700000000". Fractions are cut towards
    // zero, so 12.9 gives 12 and -12.9 gives -12, and 1e300 is held at the largest qint64. Sorted
    // newest first, that puts h before f, then the two zeros, then m.
    QTest::newRow("created of other types") << envelope({ { "builds", QJsonArray{
                                                                   buildJson("s", "", "", "s", "1700000000"),
                                                                   buildJson("n", "", "", "n", QJsonValue::Null),
                                                                   buildJson("f", "", "", "f", 12.9),
                                                                   buildJson("m", "", "", "m", -12.9),
                                                                   buildJson("h", "", "", "h", 1e300) } } })
                                            << QStringList{ "h", "f", "s", "n", "m" }
                                            << QList<qint64>{ std::numeric_limits<qint64>::max(), 12, 0, 0, -12 };
    // The 5 and the "x" are not skipped: each becomes a build with empty fields and date 0, so the
    // one real build, dated 1, comes first of three.
    QTest::newRow("elements that are not objects") << envelope({ { "builds", QJsonArray{ 5, "x", buildJson("a", "1", "x86", "a", 1) } } })
                                                  << QStringList{ "a", "", "" } << QList<qint64>{ 1, 0, 0 };
}

// Sends one row's answer through a whole fetch and checks what the signals carry. The first stage
// text is there as soon as fetchBuilds() returns; the list and the second stage come later through
// the event loop.
void tst_Catalogue::parseBuilds()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, uuids);
    QFETCH(QList<qint64>, created);
    service.setResponse("/listid.php", LoopbackService::json(body));

    CatalogueClient client;
    QSignalSpy ready(&client, &CatalogueClient::buildsReady);
    QSignalSpy stages(&client, &CatalogueClient::stageChanged);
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
        // Taken by the row with two empty uuids. The set folds { "a", "", "" } into two members
        // and so loses the count, which the comparison of the dates below still covers.
        QCOMPARE(QSet<QString>(gotUuids.begin(), gotUuids.end()), QSet<QString>(uuids.begin(), uuids.end()));
    } else {
        QCOMPARE(gotUuids, uuids);
    }
    QCOMPARE(gotCreated, created);
    QCOMPARE(stages.size(), 2);
    QCOMPARE(stages.at(1).at(0).toString(), QStringLiteral("已获取 %1 个构建").arg(uuids.size()));
    // The query asks for the sorted list although the client sorts the answer again.
    QCOMPARE(service.requests().first().target, QByteArray("/listid.php?sortByDate=1"));
}

// Sends both queries without waiting in between, so the answers may come in either order. Each
// ready signal therefore carries the build id it was asked for, and the one for editions the
// language as well; the window needs these to tell a current answer from an old one.
void tst_Catalogue::langsAndEditions()
{
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray{ "en-us", 3, "zh-cn" } },
                                                                      { "langFancyNames", QJsonArray() } })));
    service.setResponse("/listeditions.php", LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE", "PROFESSIONAL" } },
                                                                         { "editionFancyNames", QJsonObject{ { "CORE", "Windows Home" } } } })));
    CatalogueClient client;
    QSignalSpy langs(&client, &CatalogueClient::langsReady);
    QSignalSpy editions(&client, &CatalogueClient::editionsReady);
    client.fetchLangs("abc-123");
    client.fetchEditions("abc-123", "zh-cn");
    QTRY_COMPARE(langs.size(), 1);
    QTRY_COMPARE(editions.size(), 1);
    // The 3 in the list turns into an empty string and keeps its place, so the codes after it do
    // not move.
    QCOMPARE(langs.at(0).at(0).toStringList(), (QStringList{ "en-us", "", "zh-cn" }));
    // The names came as an array where an object is expected, which counts as no names at all.
    QCOMPARE(langs.at(0).at(1).toJsonObject(), QJsonObject());
    QCOMPARE(langs.at(0).at(2).toString(), QStringLiteral("abc-123"));
    QCOMPARE(editions.at(0).at(2).toString(), QStringLiteral("abc-123"));
    QCOMPARE(editions.at(0).at(3).toString(), QStringLiteral("zh-cn"));
    QCOMPARE(editions.at(0).at(0).toStringList(), (QStringList{ "CORE", "PROFESSIONAL" }));
    QCOMPARE(editions.at(0).at(1).toJsonObject().value("CORE").toString(), QStringLiteral("Windows Home"));
    QCOMPARE(service.requestsFor("/listlangs.php").first().target, QByteArray("/listlangs.php?id=abc-123"));
    QCOMPARE(service.requestsFor("/listeditions.php").first().target, QByteArray("/listeditions.php?id=abc-123&lang=zh-cn"));
}

// Covers two kinds of failure in one go: a build list that is no JSON, and a language list that is
// well formed but holds an error code. Both must end in their failed signal and the shared error
// signal, and neither in a ready signal.
void tst_Catalogue::failedQueryEmitsNoReadySignal()
{
    service.setResponse("/listid.php", LoopbackService::json("oops"));
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "error", "UNKNOWN_BUILD" } })));
    CatalogueClient client;
    QSignalSpy builds(&client, &CatalogueClient::buildsReady);
    QSignalSpy langs(&client, &CatalogueClient::langsReady);
    QSignalSpy stages(&client, &CatalogueClient::stageChanged);
    QSignalSpy errors(&client, &CatalogueClient::errorOccurred);
    QSignalSpy langsFailed(&client, &CatalogueClient::langsFailed);
    QSignalSpy buildsFailed(&client, &CatalogueClient::buildsFailed);
    client.fetchBuilds();
    client.fetchLangs("x");
    QTRY_COMPARE(errors.size(), 2);
    // Gives a ready signal sent by mistake the time to arrive; without the wait the two zero
    // counts below would prove little.
    QTest::qWait(50);
    QCOMPARE(builds.size(), 0);
    QCOMPARE(langs.size(), 0);
    QCOMPARE(langsFailed.size(), 1);
    QCOMPARE(langsFailed.first().at(0).toString(), QStringLiteral("x"));
    // Each failure ends in a result with its reason: the service's own code
    // where it gave one.
    const auto langsResult = langsFailed.first().at(1).value<CatalogueResult>();
    QVERIFY(!langsResult.ok);
    QCOMPARE(langsResult.error, QStringLiteral("UNKNOWN_BUILD"));
    // The same words the shared error signal carried, whichever came first.
    QVERIFY(errors.at(0).at(0).toString() == langsResult.errorString
            || errors.at(1).at(0).toString() == langsResult.errorString);
    QCOMPARE(buildsFailed.size(), 1);
    const auto buildsResult = buildsFailed.first().at(0).value<CatalogueResult>();
    // "invalid" is the client's own reason for an answer it cannot read, in the field that
    // otherwise holds the service's code.
    QCOMPARE(buildsResult.error, QStringLiteral("invalid"));
    QVERIFY(buildsResult.errorString.startsWith(QStringLiteral("API 返回无效数据")));
    QCOMPARE(stages.size(), 2); // "fetching", then the failure instead of a count
    QCOMPARE(stages.at(1).at(0).toString(), QStringLiteral("获取构建列表失败"));
}

namespace {

constexpr qint64 HourMs = 3600 * 1000;

// Makes the text of a kept list in the format the cache accepts, version 2. A double holds the
// time exactly, as today's milliseconds, around 1.7e12, are far below 2^53.
QByteArray keptFile(qint64 fetchedAt, const QJsonArray &builds)
{
    // The test puts the address it asks in place of "@service@".
    return QJsonDocument(QJsonObject{ { "version", 2 },
                                      { "service", "@service@" },
                                      { "fetchedAt", double(fetchedAt) },
                                      { "builds", builds } })
            .toJson(QJsonDocument::Compact);
}

// The second build has UNKNOWN texts and the date 0. It must still be accepted: missing details do
// not spoil a kept list, while an empty uuid does, as a row below shows.
QJsonArray twoKeptBuilds()
{
    return QJsonArray{ buildJson("Windows 11 kept", "26100.1", "amd64", "kept-1", 1733875200),
                       buildJson("UNKNOWN", "UNKNOWN", "UNKNOWN", "kept-2", 0) };
}

} // namespace

// The list kept from the last fetch: shown at once with its age while the
// fresh one comes, replaced by it on disk, still in use when the service
// cannot be reached, and never used when anything in the file is wrong.
void tst_Catalogue::keptBuildList_data()
{
    QTest::addColumn<QByteArray>("file");          // empty: no file at all
    QTest::addColumn<bool>("online");
    QTest::addColumn<QStringList>("kept");         // the uuids shown from the file
    QTest::addColumn<bool>("reported");            // an unusable file is named
    QTest::addColumn<QString>("stage");            // while the fresh list is on its way
    QTest::addColumn<QString>("endStage");

    // Taken once for the whole table, a little before the rows run. The ages must therefore leave
    // room: three hours plus a minute still reads as three hours when the row is reached.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QStringList both{ "kept-1", "kept-2" };
    QTest::newRow("fresh") << keptFile(now - 5 * 60 * 1000, twoKeptBuilds()) << true << both << false
                           << "显示的是保存的构建列表（5 分钟前），正在更新…" << "已获取 1 个构建";
    QTest::newRow("stale") << keptFile(now - 3 * HourMs - 60000, twoKeptBuilds()) << true << both << false
                           << "显示的是保存的构建列表（3 小时前），正在更新…" << "已获取 1 个构建";
    // Ages are cut down to whole units: 50 hours are 2 days and 2 hours and are shown as 2 days.
    QTest::newRow("days old") << keptFile(now - 50 * HourMs, twoKeptBuilds()) << true << both << false
                              << "显示的是保存的构建列表（2 天前），正在更新…" << "已获取 1 个构建";
    // With the service out of reach the kept list stays in use, and the end stage says so with its
    // age.
    QTest::newRow("offline start") << keptFile(now - 3 * HourMs - 60000, twoKeptBuilds()) << false << both << false
                                   << "显示的是保存的构建列表（3 小时前），正在更新…"
                                   << "无法更新构建列表，正在使用保存的列表（3 小时前，离线）";
    QTest::newRow("missing") << QByteArray() << true << QStringList() << false << "正在获取构建列表…"
                             << "已获取 1 个构建";
    QTest::newRow("missing, offline") << QByteArray() << false << QStringList() << false << "正在获取构建列表…"
                                      << "获取构建列表失败";
    const QString fetching = QStringLiteral("正在获取构建列表…");
    const QString fetched = QStringLiteral("已获取 1 个构建");
    // Cut off in the middle, as a file would be whose writing was interrupted.
    QTest::newRow("corrupt: not JSON") << QByteArray("{\"version\":1,\"fetchedAt\":") << true << QStringList() << true
                                       << fetching << fetched;
    QTest::newRow("corrupt: a build without uuid")
            << keptFile(now - HourMs, QJsonArray{ buildJson("a", "1", "amd64", "", 1) }) << true << QStringList()
            << true << fetching << fetched;
    QTest::newRow("corrupt: a date as text")
            << keptFile(now - HourMs, QJsonArray{ buildJson("a", "1", "amd64", "x", "2024") }) << true << QStringList()
            << true << fetching << fetched;
    // The kept file is judged more strictly than the service: parseBuilds() cuts a sent 12.9 down
    // to 12, while here a date of 1.5 makes the whole file unusable.
    QTest::newRow("corrupt: a fraction of a second")
            << keptFile(now - HourMs, QJsonArray{ buildJson("a", "1", "amd64", "x", 1.5) }) << true << QStringList()
            << true << fetching << fetched;
    QTest::newRow("corrupt: a title too long")
            << keptFile(now - HourMs, QJsonArray{ buildJson(QString(5000, 'x'), "1", "amd64", "x", 1) }) << true
            << QStringList() << true << fetching << fetched;
    // 400 days ahead of the clock. An age cannot be told for such a time, so the list is not used.
    QTest::newRow("corrupt: fetched next year") << keptFile(now + 400 * 24 * HourMs, twoKeptBuilds()) << true
                                               << QStringList() << true << fetching << fetched;
    // Run offline, so the end stage also shows that a refused file is not fallen back on when the
    // fetch fails.
    QTest::newRow("corrupt: another format")
            << QJsonDocument(QJsonObject{ { "version", 3 }, { "service", "@service@" }, { "fetchedAt", double(now) },
                                          { "builds", twoKeptBuilds() } })
                       .toJson()
            << false << QStringList() << true << fetching << "获取构建列表失败";
    QTest::newRow("corrupt: the format before the service was named")
            << QJsonDocument(QJsonObject{ { "version", 1 }, { "fetchedAt", double(now) }, { "builds", twoKeptBuilds() } })
                       .toJson()
            << true << QStringList() << true << fetching << fetched;
    // The file lies under the name that belongs to the service being asked, but names another one
    // inside. The placeholder is already replaced here, so the replace() in the test finds nothing
    // to change.
    QTest::newRow("another service's list")
            << keptFile(now - HourMs, twoKeptBuilds()).replace("@service@", "https://mirror.example") << false
            << QStringList() << true << fetching << "获取构建列表失败";
    QTest::newRow("corrupt: builds not a list")
            << QJsonDocument(QJsonObject{ { "version", 2 }, { "service", "@service@" }, { "fetchedAt", double(now) },
                                          { "builds", "x" } })
                       .toJson()
            << true << QStringList() << true << fetching << fetched;
    // Spaces after the end of a JSON text are still valid JSON, so the size alone is what makes
    // this file unusable.
    QTest::newRow("corrupt: larger than any list")
            << keptFile(now - HourMs, twoKeptBuilds()) + QByteArray(CatalogueCache::SizeLimit, ' ') << true
            << QStringList() << true << fetching << fetched;
}

// Plays the start of a program: put the file in place, load it, then fetch. Online, the fresh list
// must arrive and replace the file; offline, the fetch fails and the kept list, if it was usable,
// remains.
void tst_Catalogue::keptBuildList()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, online);
    QFETCH(QStringList, kept);
    QFETCH(bool, reported);
    QFETCH(QString, stage);
    QFETCH(QString, endStage);

    service.setResponse("/listid.php", LoopbackService::json(envelope(
            { { "builds", QJsonArray{ buildJson("Windows 11 fresh", "26100.3", "amd64", "fresh-1", 1733900000) } } })));
    QString base = service.baseUrl();
    // Lives until the end of the case, so the port keeps refusing through the whole fetch. Rows
    // that are online leave it unused.
    const TestHelpers::RefusingAddress refusing;
    if (!online) {
        QVERIFY(refusing.isValid());
        base = refusing.url();
    }
    QTemporaryDir cacheDir;
    QVERIFY(cacheDir.isValid());
    // The path depends on the folder and on the service address, so base must have its final value
    // before this line.
    const QString path = CatalogueCache(cacheDir.path(), base).filePath();
    if (!file.isEmpty()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The loopback port is chosen at run time, which is why the rows can only hold a
        // placeholder.
        file.replace("@service@", base.toUtf8());
        QCOMPARE(out.write(file), file.size());
    }

    CatalogueClient client;
    // Address and folder are both set before loading, as together they decide which file is looked
    // for.
    client.setApiBaseUrl(base);
    client.setCacheFolder(cacheDir.path());
    QSignalSpy cached(&client, &CatalogueClient::cachedBuildsReady);
    QSignalSpy unavailable(&client, &CatalogueClient::cachedBuildsUnavailable);
    QSignalSpy fresh(&client, &CatalogueClient::buildsReady);
    QSignalSpy stages(&client, &CatalogueClient::stageChanged);
    QSignalSpy errors(&client, &CatalogueClient::errorOccurred);
    QSignalSpy written(&client, &CatalogueClient::keptListWritten);
    client.loadCachedBuilds();
    // Loading ends in exactly one of the two signals: the list, or the news that there is none.
    QTRY_COMPARE(cached.size() + unavailable.size(), 1);
    QStringList shown;
    if (!cached.isEmpty()) {
        for (const UupBuild &build : cached.first().at(0).value<QList<UupBuild>>())
            shown << build.uuid;
    }
    QCOMPARE(shown, kept);
    if (!unavailable.isEmpty()) {
        const QString reason = unavailable.first().at(0).toString();
        // An empty reason means that there was no file, which is no fault worth telling; a file
        // that was found and refused gives a reason with its path.
        QCOMPARE(!reason.isEmpty(), reported);
        if (reported)
            QVERIFY2(reason.contains(QDir::toNativeSeparators(path)), qPrintable(reason));
    }

    client.fetchBuilds();
    // Sent during the call itself, and its words already depend on whether a kept list is on show.
    // The count of 2 below also shows that loading the file sends no stage text of its own.
    QCOMPARE(stages.first().at(0).toString(), stage);
    QTRY_COMPARE(stages.size(), 2);
    QCOMPARE(stages.last().at(0).toString(), endStage);
    QCOMPARE(fresh.size(), online ? 1 : 0);
    // Offline, the job's requests and the list still fail in the usual words.
    QCOMPARE(errors.size(), online ? 0 : 1);
    // Nothing is written after a failed fetch, so the checks of the file that follow are for the
    // online rows.
    if (!online) {
        QVERIFY(errors.first().at(0).toString().startsWith(QStringLiteral("无法连接到 UUP dump 服务")));
        return;
    }
    // The fresh list replaces the file, with the time it came. The write
    // runs on a worker: its end is the event to wait for, however busy the
    // machine.
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 120000);
    QVERIFY2(written.first().at(0).toBool(), qPrintable(written.first().at(1).toString()));
    // Read back through a second cache object made from the same folder and address, which finds
    // the same file.
    const std::optional<CatalogueCache::Contents> stored =
            CatalogueCache(cacheDir.path(), base).read(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(stored.has_value());
    QCOMPARE(stored->builds.size(), 1);
    QCOMPARE(stored->builds.first().uuid, QStringLiteral("fresh-1"));
    QVERIFY(QDateTime::currentMSecsSinceEpoch() - stored->fetchedAtMs < HourMs);
    QCOMPARE(stored->builds.first().created, qint64(1733900000));
}

// Whatever stands where the kept list belongs is read only if it is a
// regular file, and a write puts a file of its own there: a link's target,
// a user's file, is never read nor replaced, and a FIFO never waited on.
void tst_Catalogue::keptListNotAFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("writable"); // a write puts the list in its place
    QTest::newRow("a link to a user's file") << "link" << true;
    QTest::newRow("a FIFO") << "fifo" << true;
    QTest::newRow("a folder") << "folder" << false;
}

// Puts something other than a regular file at the list's path, then checks in turn that reading
// refuses it, that writing replaces it or fails with a reason, and that the user's file beside it
// has kept its bytes.
void tst_Catalogue::keptListNotAFile()
{
    QFETCH(QString, what);
    QFETCH(bool, writable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const CatalogueCache cache(dir.path(), QStringLiteral("https://api.example"));
    const QString userFile = dir.filePath(QStringLiteral("thesis.docx"));
    QByteArray userBytes("the user's own words");
    {
        QFile out(userFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(userBytes);
    }
    if (what == "link") {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, not a link");
#else
        // The user's file even holds a valid list of this service: a link
        // is still not followed to it.
        const CatalogueCache elsewhere(dir.filePath(QStringLiteral("elsewhere")), QStringLiteral("https://api.example"));
        // A real list is written to another folder, and the file is then moved over the user's
        // file. Followed through the link it would be read without complaint, so only a refusal of
        // the link itself lets the case pass.
        QVERIFY(elsewhere.write({ UupBuild{ QStringLiteral("Windows 11"), QStringLiteral("26100.1"),
                                            QStringLiteral("amd64"), QStringLiteral("kept-1"), 1733875200 } },
                                QDateTime::currentMSecsSinceEpoch()));
        QFile user(elsewhere.filePath());
        QVERIFY(user.open(QIODevice::ReadOnly));
        // The bytes expected at the end are now those of the list, as it takes the place of the
        // first content.
        userBytes = user.readAll();
        user.close();
        QVERIFY(QFile::remove(userFile));
        QVERIFY(QFile::rename(elsewhere.filePath(), userFile));
        // Makes an entry at the cache's path that points to the user's file.
        QVERIFY(QFile::link(userFile, cache.filePath()));
#endif
    } else if (what == "fifo") {
#ifdef Q_OS_UNIX
        // Opening a FIFO to read waits until someone opens it to write. Nobody does here, so a
        // reader that tried would hang the case.
        QCOMPARE(::mkfifo(QFile::encodeName(cache.filePath()).constData(), 0600), 0);
#else
        QSKIP("no FIFO in the file system here");
#endif
    } else {
        // A folder takes the list's name, and a file cannot be renamed over a folder; this is the
        // row in which the write has to fail.
        QVERIFY(QDir().mkpath(cache.filePath()));
    }

    bool ignored = false;
    // The flag tells a file that was refused from a file that is not there, since read() returns
    // no value for both.
    QVERIFY(!cache.read(QDateTime::currentMSecsSinceEpoch(), &ignored).has_value());
    QVERIFY(ignored); // said, with the file's name, rather than taken as no list

    const QList<UupBuild> fresh{ UupBuild{ QStringLiteral("Windows 11 fresh"), QStringLiteral("26100.3"),
                                           QStringLiteral("amd64"), QStringLiteral("fresh-1"), 1733900000 } };
    QString failure;
    // For the link and the FIFO the entry itself is replaced, so the link's target is left alone.
    QCOMPARE(cache.write(fresh, QDateTime::currentMSecsSinceEpoch(), &failure), writable);
    if (writable) {
        QVERIFY(!QFileInfo(cache.filePath()).isSymLink());
        const auto stored = cache.read(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(stored.has_value());
        QCOMPARE(stored->builds.first().uuid, QStringLiteral("fresh-1"));
    } else {
        QVERIFY2(failure.contains(QDir::toNativeSeparators(cache.filePath())), qPrintable(failure));
    }
    QFile user(userFile);
    QVERIFY(user.open(QIODevice::ReadOnly));
    // Checked for every row, the failing write included.
    QCOMPARE(user.readAll(), userBytes);
    // Nothing half-written is left beside the list.
    QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("*.part") }, QDir::Files), QStringList());
}

// Whatever text the service sent comes back from the kept list as it was:
// the file is JSON whatever the characters, and a date out of range is
// kept at its bound.
void tst_Catalogue::keptListRoundTrip_data()
{
    // Each row gives a title, a service address and a date, with the date expected back. The last
    // two rows show the bounds: -5 comes back as 0, and 40000000000 as 32503680000, the first
    // second of the year 3000 in UTC.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("service");
    QTest::addColumn<qint64>("created");
    QTest::addColumn<qint64>("readCreated");
    QTest::newRow("plain") << "Windows 11, version 24H2 (26100.1) amd64" << "https://api.example" << qint64(1733875200)
                           << qint64(1733875200);
    // Both the title and the address hold quotes and backslashes, so each of them has to be
    // escaped in the file.
    QTest::newRow("quotes and backslashes") << R"(a "quoted" \server\share\ " title)"
                                            << R"(https://api.example/"x"\y)" << qint64(1) << qint64(1);
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\rd\x01e\x1f\x7f") << "https://api.example"
                                        << qint64(0) << qint64(0);
    QTest::newRow("outside ASCII") << QStringLiteral("Windows 11 预览版 \u00e9\U0001F600 \u2028") << "https://api.example"
                                   << qint64(1733875200) << qint64(1733875200);
    QTest::newRow("a date before 1970") << "t" << "https://api.example" << qint64(-5) << qint64(0);
    QTest::newRow("a date after the year 3000") << "t" << "https://api.example" << qint64(40000000000)
                                                << qint64(32503680000);
}

// Writes and reads without a network. The fetched name service is a local text here and hides the
// loopback service of the class.
void tst_Catalogue::keptListRoundTrip()
{
    QFETCH(QString, title);
    QFETCH(QString, service);
    QFETCH(qint64, created);
    QFETCH(qint64, readCreated);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const CatalogueCache cache(dir.path(), service);
    // The title goes into the number and the uuid as well, so its special characters pass through
    // those fields too; the architecture has a quote of its own.
    const UupBuild build{ title, title + QStringLiteral(".1"), QStringLiteral("am\"d64"), QStringLiteral("uuid-") + title,
                          created };
    // One second in the past, so the time of fetching is not ahead of the clock when the file is
    // read.
    const qint64 fetchedAt = QDateTime::currentMSecsSinceEpoch() - 1000;
    QString failure;
    // The same build twice: the list must come back with both, as the cache does not merge equal
    // entries.
    QVERIFY2(cache.write({ build, build }, fetchedAt, &failure), qPrintable(failure));
    bool ignored = false;
    const auto stored = cache.read(QDateTime::currentMSecsSinceEpoch(), &ignored);
    QVERIFY(!ignored);
    QVERIFY(stored.has_value());
    QCOMPARE(stored->fetchedAtMs, fetchedAt);
    QCOMPARE(stored->builds.size(), 2);
    for (const UupBuild &read : stored->builds) {
        QCOMPARE(read.title, build.title);
        QCOMPARE(read.build, build.build);
        QCOMPARE(read.arch, build.arch);
        QCOMPARE(read.uuid, build.uuid);
        QCOMPARE(read.created, readCreated);
    }
}

// The kept list is replaced while others read it: another window or the
// console program reading it at that moment (through the same reader), or a
// program that opened it without letting it be replaced, as an antivirus
// scanner may. Windows refuses to rename over a file held that way.
void tst_Catalogue::keptListReplacedWhileRead_data()
{
    QTest::addColumn<bool>("foreignReader");
    QTest::newRow("read again and again by the program's own reader") << false;
    QTest::newRow("held open by a program that does not share it") << true;
}

// A worker thread writes a list of one build several times while this thread reads the old one of
// 2000 builds, or holds the file open. The two sizes make the outcome easy to tell: a whole list
// has 1 or 2000 builds, and any other number would be a mixture.
void tst_Catalogue::keptListReplacedWhileRead()
{
    QFETCH(bool, foreignReader);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const CatalogueCache cache(dir.path(), QStringLiteral("https://api.example"));
    QList<UupBuild> kept;
    for (int i = 0; i < 2000; ++i)
        kept << UupBuild{ QStringLiteral("Windows 11 kept %1").arg(i), QStringLiteral("26100.%1").arg(i),
                          QStringLiteral("amd64"), QStringLiteral("kept-%1").arg(i), 1733875200 };
    QVERIFY(cache.write(kept, QDateTime::currentMSecsSinceEpoch()));
    const QList<UupBuild> fresh{ UupBuild{ QStringLiteral("Windows 11 fresh"), QStringLiteral("26100.3"),
                                           QStringLiteral("amd64"), QStringLiteral("fresh-1"), 1733900000 } };

    // Opened before the writer starts and closed after it has ended, so in that row each write
    // meets the open file.
    QFile held(cache.filePath());
    if (foreignReader)
        QVERIFY(held.open(QIODevice::ReadOnly));
    // Several writes, each racing the reads below.
    constexpr int Writes = 5;
    // Filled by the worker and read here only after wait(), so the arrays need no lock.
    bool written[Writes] = {};
    QString failures[Writes];
    QThread *writer = QThread::create([&]() {
        for (int i = 0; i < Writes; ++i)
            written[i] = cache.write(fresh, QDateTime::currentMSecsSinceEpoch(), &failures[i]);
    });
    writer->start();
    int reads = 0;
    while (!writer->isFinished()) {
        if (!foreignReader) {
            // The same cache object serves the worker's write() and this read() at once.
            const auto seen = cache.read(QDateTime::currentMSecsSinceEpoch());
            // The old list or the new one, never a part of either.
            QVERIFY(seen.has_value());
            QVERIFY(seen->builds.size() == 1 || seen->builds.size() == kept.size());
            ++reads;
        }
        QThread::yieldCurrentThread();
    }
    // Must come before the results are read and before the locals the worker refers to go out of
    // use.
    writer->wait();
    delete writer;
    held.close();

    const auto stored = cache.read(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(stored.has_value());
    // Windows renames over an open file only once every handle is closed,
    // even one that shares delete: a write that meets reads on every try is
    // refused, and says so with the file's name. Either way the list read
    // back is whole, and the next write with no reader puts the new one in.
    for (int i = 0; i < Writes; ++i) {
        if (!written[i])
            QVERIFY2(failures[i].contains(QDir::toNativeSeparators(cache.filePath())), qPrintable(failures[i]));
    }
    const bool anyWritten = std::any_of(std::begin(written), std::end(written), [](bool w) { return w; });
    // One successful write is enough for the new list of one build. If each was refused, all 2000
    // old builds must still be there.
    QCOMPARE(stored->builds.size(), anyWritten ? 1 : kept.size());
    QString failure;
    // With the file closed and the worker gone nothing is in the way any more, so this write has
    // to succeed on every system.
    QVERIFY2(cache.write(fresh, QDateTime::currentMSecsSinceEpoch(), &failure), qPrintable(failure));
    QCOMPARE(cache.read(QDateTime::currentMSecsSinceEpoch())->builds.size(), 1);
    QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("*.part") }, QDir::Files), QStringList());
    qDebug("%d reads during the writes", reads);
}

// A failed build list reaches the window's stage and box in words with
// advice, whatever the network did.
void tst_Catalogue::buildListFailureStage_data()
{
    // The texts are patterns. The round brackets in them are full-width characters and match
    // themselves, and ".+" stands for the words the system gives for the refusal, which differ
    // between machines.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text"); // a regular expression
    QTest::newRow("nothing listens") << "refused" << "^无法连接到 UUP dump 服务（.+）。请检查网络连接或代理设置，然后重试。$";
    QTest::newRow("no data in time") << "stalled" << "^UUP dump 服务长时间没有响应，请求已超时。请检查网络连接或代理设置";
    QTest::newRow("service error") << "rate" << "^UUP dump 服务：请求过于频繁，请稍等一分钟后再试。（USER_RATE_LIMITED）$";
}

// Lets the window finish its first fetch, then makes the next one fail in the row's way and
// compares the box with the pattern. The stage label is read twice, while the box is open and
// after it has closed.
void tst_Catalogue::buildListFailureStage()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    // A first visit: no list kept by an earlier window to fall back on.
    QFile::remove(CatalogueCache(QString(), ServiceUrls::apiBaseUrl()).filePath());
    MainWindow window;
    MainWindowProbe probe(&window);
    // The window's own query must be over before the address changes, or its answer and the
    // failing one could not be told apart.
    waitForCatalogue(probe);
    QString base = service.baseUrl();
    const TestHelpers::RefusingAddress refusing;
    if (how == "refused") {
        QVERIFY(refusing.isValid());
        base = refusing.url();
    } else if (how == "stalled") {
        LoopbackService::Response stalled = LoopbackService::json(envelope({}));
        stalled.stallAfter = 3;
        service.setResponse("/listid.php", stalled);
        // Cuts the first of the two times to 300 ms and passes the other back unchanged, so the
        // row does not have to sit through the usual wait.
        probe.client()->setCatalogueTimeouts(300, probe.client()->catalogueDeadline());
    } else {
        service.setResponse("/listid.php", LoopbackService::json(envelope({ { "error", "USER_RATE_LIMITED" } }), 429));
    }
    probe.client()->setApiBaseUrl(base);
    probe.job()->setServiceUrls(base, base);
    // Behind the box the stage already tells the failure, not "fetching".
    QString stageBehindBox;
    // The function refers to a local variable, while boxes lives on for later cases; that is why
    // it is taken out again as soon as the box has been seen.
    boxes->whileShown = [&]() { stageBehindBox = probe.stageLabel()->text(); };
    probe.client()->fetchBuilds();
    QTRY_COMPARE(boxes->seen.size(), 1);
    boxes->whileShown = nullptr;
    QVERIFY2(QRegularExpression(text).match(boxes->seen.first().text).hasMatch(), qPrintable(boxes->seen.first().text));
    QCOMPARE(stageBehindBox, QStringLiteral("获取构建列表失败"));
    QCOMPARE(probe.stageLabel()->text(), QStringLiteral("获取构建列表失败"));
}

// A status of 0 stands for a request that got no HTTP answer. "REPLY TEXT" takes the place of the
// reply's own error string, so a row shows whether that string ends up in the message.
void tst_Catalogue::serviceErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    const int protocol = QNetworkReply::ProtocolInvalidOperationError; // what Qt reports for a 400
    QTest::newRow("known code in a 400")
            << 400 << protocol << QByteArray(R"({"response":{"error":"UNSUPPORTED_LANG"},"jsonApiVersion":"1"})")
            << "UUP dump 服务：此构建不提供所选语言，请换一种语言。（UNSUPPORTED_LANG）";
    QTest::newRow("unknown code stays visible") << 400 << protocol << QByteArray(R"({"response":{"error":"NEW_THING"}})")
                                                << "UUP dump 服务返回错误：NEW_THING";
    // The raw string leaves the escapes to the JSON parser. The colour sequence disappears as a
    // whole, CR LF becomes one space and the bell is dropped, so "NEW", "_", a space and "THING"
    // remain.
    QTest::newRow("unknown code with controls") << 400 << protocol
                                                << QByteArray(R"({"response":{"error":"NEW\u001b[31m_\r\nTHING\u0007"}})")
                                                << "UUP dump 服务返回错误：NEW_ THING";
    // The code in the body decides the words, even when the status is that of a general server
    // error.
    QTest::newRow("code in a 500") << 500 << int(QNetworkReply::InternalServerError)
                                   << QByteArray(R"({"response":{"error":"WU_REQUEST_FAILED"}})")
                                   << "UUP dump 服务：服务向 Windows 更新请求失败，请稍后重试。（WU_REQUEST_FAILED）";
    // A code of 7 is not a text, so the message says that the service gave no reason.
    QTest::newRow("code that is no text") << 400 << protocol << QByteArray(R"({"response":{"error":7}})")
                                          << "UUP dump 服务返回了错误，但没有说明原因。请稍后重试。";
    // The status alone is enough here: an empty 429 is described with the same code the service
    // would have sent.
    QTest::newRow("429 without a body") << 429 << int(QNetworkReply::UnknownContentError) << QByteArray()
                                        << "UUP dump 服务：请求过于频繁，请稍等一分钟后再试。（USER_RATE_LIMITED）";
    // The words come from the heading in the body; the page's title, "x", is not part of them.
    QTest::newRow("HTML error page") << 503 << int(QNetworkReply::ServiceUnavailableError)
                                     << QByteArray("<html><head><title>x</title></head><body><h1>Down for maintenance</h1></body></html>")
                                     << "UUP dump 服务返回 HTTP 503 错误：Down for maintenance";
    QTest::newRow("plain 404") << 404 << int(QNetworkReply::ContentNotFoundError) << QByteArray("{}")
                               << "UUP dump 服务返回 HTTP 404 错误（REPLY TEXT），请稍后重试。";
    QTest::newRow("refused") << 0 << int(QNetworkReply::ConnectionRefusedError) << QByteArray()
                             << "无法连接到 UUP dump 服务（REPLY TEXT）。请检查网络连接或代理设置，然后重试。";
    QTest::newRow("proxy") << 0 << int(QNetworkReply::ProxyNotFoundError) << QByteArray()
                           << "无法连接到 UUP dump 服务（REPLY TEXT）。请检查网络连接或代理设置，然后重试。";
    // Qt reports a transfer that ran out of time as a cancelled operation, so this error has to be
    // worded as a time-out.
    QTest::newRow("time-out is not a cancel") << 0 << int(QNetworkReply::OperationCanceledError) << QByteArray()
                                              << "UUP dump 服务长时间没有响应，请求已超时。请检查网络连接或代理设置，然后重试。";
    QTest::newRow("other failure keeps the reply's text") << 0 << int(QNetworkReply::ProtocolFailure) << QByteArray()
                                                         << "网络请求失败：REPLY TEXT";
}

void tst_Catalogue::serviceErrors()
{
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(ServiceErrors::describe(status, QNetworkReply::NetworkError(error), QStringLiteral("REPLY TEXT"), body), text);
}

// The first row is not a fixed text: a demo service is started and asked for a pack with an
// unknown id, and its error page becomes the row's input. The data step therefore needs the event
// loop and does its own checks.
void tst_Catalogue::htmlMessage_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("text");

    // What get.php sends for a bad selection: navigation, a heading and the reason.
    LoopbackService demo;
    DemoPack::serve(demo);
    QVERIFY(demo.start());
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.post(QNetworkRequest(QUrl(demo.baseUrl() + "/get.php?id=nope&pack=zh-cn&edition=core")),
                                        QByteArray("autodl=2"));
    QTRY_VERIFY(reply->isFinished());
    // Makes sure that the page is the refusal the row is about before its text is used.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    QTest::newRow("service error page") << reply->readAll() << "Error The language and edition combination is not correct.";
    delete reply;

    // The tags have to be removed before the entities are decoded, or "&lt;ok&gt;" would turn into
    // a tag and vanish. The two number entities, one decimal and one hexadecimal, give 格 and 式,
    // and a name that is not known stays as it was written.
    QTest::newRow("entities and comments") << QByteArray("<p>A &amp; B &lt;ok&gt; &#26684;&#x5F0F;<!-- <b>hidden</b> --> x&nbsp;y &bogus;</p>")
                                           << "A & B <ok> 格式 x y &bogus;";
    QTest::newRow("scripts and styles are not text") << QByteArray("<SCRIPT>alert(1)</SCRIPT><style>p{}</style><div>shown</div>")
                                                     << "shown";
    QTest::newRow("nothing readable") << QByteArray("<html><head><title>t</title></head><body> </body></html>") << "";
    // 5000 letters come back as the first 300 and an ellipsis.
    QTest::newRow("long page is cut") << "<p>" + QByteArray(5000, 'a') + "</p>" << QString(300, 'a') + "…";
}

// The second call shows when the fallback is used: just for a page without readable text, never in
// place of a text that was found.
void tst_Catalogue::htmlMessage()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, text);
    QCOMPARE(ServiceErrors::htmlMessage(page), text);
    QCOMPARE(ServiceErrors::htmlMessage(page, QStringLiteral("fallback")), text.isEmpty() ? QStringLiteral("fallback") : text);
}

// "neutral" is dropped in either case of its letters. Among the editions "APP" and names beginning
// with "app_" go, while "APPX" stays, so a bare comparison of the first three letters would drop
// too much.
void tst_Catalogue::isoOffer()
{
    QCOMPARE(CatalogueOffer::isoLanguages({ "en-us", "neutral", "zh-cn", "Neutral" }), (QStringList{ "en-us", "zh-cn" }));
    QCOMPARE(CatalogueOffer::isoEditions({ "APP", "CORE", "app_moment", "PROFESSIONAL", "APPX" }),
             (QStringList{ "CORE", "PROFESSIONAL", "APPX" }));
}

// The offer depends on the number before the dot in the build and on the base editions. The rows
// stand on both sides of each limit: 17106 and 17107 for the offer itself, 18276 and 18277 for
// IoTEnterprise, 25981 and 25982 for IoTEnterpriseK.
void tst_Catalogue::additionalOffer_data()
{
    QTest::addColumn<QStringList>("bases");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QStringList>("offered");
    // The order matters, as the lists are compared element by element.
    const QStringList pro{ "ProfessionalWorkstation", "ProfessionalEducation", "Education", "Enterprise", "ServerRdsh" };
    QTest::newRow("before 17107") << QStringList{ "PROFESSIONAL" } << "17106.1000" << QStringList{};
    QTest::newRow("17107") << QStringList{ "PROFESSIONAL" } << "17107.1" << pro;
    QTest::newRow("18276: no IoT") << QStringList{ "PROFESSIONAL" } << "18276.1" << pro;
    QTest::newRow("18277: IoT") << QStringList{ "PROFESSIONAL" } << "18277.1" << pro + QStringList{ "IoTEnterprise" };
    // Also covers a base edition in small letters and a build number without a dot.
    QTest::newRow("25981: no IoT K") << QStringList{ "professional" } << "25981" << pro + QStringList{ "IoTEnterprise" };
    QTest::newRow("25982: IoT K") << QStringList{ "PROFESSIONAL" } << "25982.1"
                                  << pro + QStringList{ "IoTEnterprise", "IoTEnterpriseK" };
    QTest::newRow("Home") << QStringList{ "CORE" } << "26100.1" << QStringList{ "CoreSingleLanguage" };
    QTest::newRow("Home and Pro, in their order")
            << QStringList{ "CORE", "PROFESSIONAL" } << "22621.1"
            << QStringList{ "CoreSingleLanguage" } + pro + QStringList{ "IoTEnterprise" };
    // An N base gives N editions only, and neither ServerRdsh nor the IoT ones, even on a new
    // build.
    QTest::newRow("N editions") << QStringList{ "PROFESSIONALN" } << "26100.1"
                                << QStringList{ "ProfessionalWorkstationN", "ProfessionalEducationN", "EducationN", "EnterpriseN" };
    QTest::newRow("Pro twice: each name once") << QStringList{ "PROFESSIONAL", "PROFESSIONAL" } << "17134.1" << pro;
    QTest::newRow("server editions") << QStringList{ "SERVERSTANDARD", "SERVERDATACENTER" } << "26100.1" << QStringList{};
    QTest::newRow("Home China") << QStringList{ "CORECOUNTRYSPECIFIC" } << "26100.1" << QStringList{};
    // A number that cannot be read offers nothing instead of being taken for a new build.
    QTest::newRow("unknown build number") << QStringList{ "PROFESSIONAL" } << "UNKNOWN" << QStringList{};
}

void tst_Catalogue::additionalOffer()
{
    QFETCH(QStringList, bases);
    QFETCH(QString, build);
    QFETCH(QStringList, offered);
    QCOMPARE(CatalogueOffer::additionalEditions(bases, build), offered);
}

// Each row is a selection with the exact message that refuses it, or an empty text when it may be
// sent. Messages are compared whole, so the names in them and their order are part of what is
// checked.
void tst_Catalogue::severalEditionsRefused_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QStringList>("editions");
    QTest::addColumn<QStringList>("extras");
    QTest::addColumn<QString>("problem"); // empty: the request may go to the service
    const QString client = QStringLiteral("Windows 11, version 24H2 (26100.1)");
    QTest::newRow("Pro and Home with theirs") << client << "26100.1" << QStringList{ "PROFESSIONAL", "CORE" }
                                              << QStringList{ "Enterprise", "Education", "CoreSingleLanguage" } << "";
    // The additional edition is matched without regard to case.
    QTest::newRow("names in another case") << client << "26100.1" << QStringList{ "PROFESSIONAL" }
                                           << QStringList{ "enterprise" } << "";
    QTest::newRow("build before 17107") << "Windows 10 (16299.15)" << "16299.15" << QStringList{ "PROFESSIONAL" }
                                        << QStringList{ "Enterprise" }
                                        << "构建 16299.15 不能添加附加版本：UUP dump 只为 17107 及更新的构建制作附加版本";
    // The limit of 17107 concerns additional editions; two base editions of an older build remain
    // allowed.
    QTest::newRow("before 17107 without additional editions") << "Windows 10 (16299.15)" << "16299.15"
                                                              << QStringList{ "PROFESSIONAL", "CORE" } << QStringList{} << "";
    QTest::newRow("server edition") << client << "26100.1" << QStringList{ "SERVERSTANDARD" }
                                    << QStringList{ "Enterprise" } << "服务器构建和服务器版本不能添加附加版本";
    // The edition is an ordinary Professional here, so it is the build's title that marks it as a
    // server build.
    QTest::newRow("server build") << "Windows Server 2025 (26100.1742)" << "26100.1742" << QStringList{ "PROFESSIONAL" }
                                  << QStringList{ "Enterprise" } << "服务器构建和服务器版本不能添加附加版本";
    QTest::newRow("Store apps") << client << "26100.1" << QStringList{ "APP" } << QStringList{ "Enterprise" }
                                << "版本 APP 是应用商店应用包，不能制作 ISO，请选择一个 Windows 版本";
    // Of the two additional editions one fits. The message names just the other one and then lists
    // what could be had.
    QTest::newRow("not derived from Home") << client << "26100.1" << QStringList{ "CORE" }
                                           << QStringList{ "CoreSingleLanguage", "Enterprise" }
                                           << "版本 CORE 不能添加附加版本 Enterprise，可添加的附加版本：CoreSingleLanguage";
    QTest::newRow("IoT Enterprise K before 25982") << QStringLiteral("Windows 11, version 22H2 (22621.1)") << "22621.1"
            << QStringList{ "PROFESSIONAL" } << QStringList{ "IoTEnterpriseK" }
            << "版本 PROFESSIONAL 不能添加附加版本 IoTEnterpriseK，可添加的附加版本："
               "ProfessionalWorkstation、ProfessionalEducation、Education、Enterprise、ServerRdsh、IoTEnterprise";
    // With two base editions the offer is what they give together. CORECOUNTRYSPECIFIC adds
    // nothing, so CoreSingleLanguage, from CORE, is all there is.
    QTest::newRow("nothing to derive") << client << "26100.1" << QStringList{ "CORECOUNTRYSPECIFIC", "CORE" }
                                       << QStringList{ "Enterprise" }
                                       << "版本 CORECOUNTRYSPECIFIC、CORE 不能添加附加版本 Enterprise，可添加的附加版本：CoreSingleLanguage";
    QTest::newRow("China only") << client << "26100.1" << QStringList{ "CORECOUNTRYSPECIFIC" } << QStringList{ "Enterprise" }
                                << "版本 CORECOUNTRYSPECIFIC 没有可添加的附加版本";
    // Names that differ only in case count as the same edition, and the message shows the second
    // spelling.
    QTest::newRow("base edition twice") << client << "26100.1" << QStringList{ "CORE", "core" } << QStringList{}
                                        << "版本 core 选择了不止一次，每个版本只能选择一次";
    QTest::newRow("additional edition twice") << client << "26100.1" << QStringList{ "PROFESSIONAL" }
                                              << QStringList{ "Enterprise", "Enterprise" }
                                              << "版本 Enterprise 选择了不止一次，每个版本只能选择一次";
    // A name may not stand in both lists either: base editions and additional ones are checked for
    // repeats together.
    QTest::newRow("base and additional alike") << client << "26100.1" << QStringList{ "PROFESSIONAL", "ENTERPRISE" }
                                               << QStringList{ "Enterprise" }
                                               << "版本 Enterprise 选择了不止一次，每个版本只能选择一次";
}

// Everything but the row's own values is filled in properly, so that a problem can only come from
// the choice of editions.
void tst_Catalogue::severalEditionsRefused()
{
    QFETCH(QString, title);
    QFETCH(QString, build);
    QFETCH(QStringList, editions);
    QFETCH(QStringList, extras);
    QFETCH(QString, problem);
    JobRequest request;
    request.build.title = title;
    request.build.build = build;
    request.build.uuid = QStringLiteral("0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f");
    request.lang = QStringLiteral("zh-cn");
    request.editions = editions;
    request.extraEditions = extras;
    request.outputDir = QDir::tempPath() + QStringLiteral("/iso"); // a full path on every system
    QCOMPARE(CatalogueOffer::requestProblem(request), problem);
}

// The rows fix how the service reads its forms. A size query takes several editions as a repeated
// "edition[]" and refuses them joined by a semicolon, while a pack request takes both. PK followed
// by the bytes 3 and 4 is how a ZIP file begins.
void tst_Catalogue::demoServiceForms_data()
{
    QTest::addColumn<QByteArray>("target"); // with the demo's newest build's id, or the server build's
    QTest::addColumn<QByteArray>("body");   // empty: a GET
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer"); // what the body holds: the set's files, a ZIP, a refusal
    const QByteArray list = "/get.php?id=d3mo0001-26100-2605-amd64&lang=zh-cn&";
    const QByteArray pack = "/get.php?id=d3mo0001-26100-2605-amd64&pack=zh-cn&";
    QTest::newRow("size query, list form") << list + "edition[]=PROFESSIONAL&edition[]=CORE&noLinks=1" << QByteArray()
                                           << 200 << QByteArray("\"demo-part-14.esd\""); // the larger set
    QTest::newRow("size query, joined") << list + "edition=PROFESSIONAL;CORE&noLinks=1" << QByteArray() << 400
                                        << QByteArray("UNSUPPORTED_COMBINATION");
    QTest::newRow("pack, joined") << pack + "edition=professional;core" << QByteArray("autodl=2") << 200
                                  << QByteArray("PK\x03\x04");
    QTest::newRow("pack, list form") << pack + "edition[]=core&edition[]=professional" << QByteArray("autodl=2") << 200
                                     << QByteArray("PK\x03\x04");
    QTest::newRow("pack, language in capitals") << QByteArray("/get.php?id=d3mo0001-26100-2605-amd64&pack=zh-CN&edition=core")
                                                << QByteArray("autodl=2") << 400
                                                << QByteArray("The language and edition combination is not correct.");
    QTest::newRow("additional editions") << pack + "edition=professional"
                                         << QByteArray("autodl=3&virtualEditions[]=Enterprise") << 200 << QByteArray("PK\x03\x04");
    QTest::newRow("additional editions, none chosen") << pack + "edition=professional" << QByteArray("autodl=3") << 400
                                                      << QByteArray("You have not selected any additional editions.");
    // The additional editions stand in the address while the body holds another field, and the
    // request is refused: the list is looked for in the posted form.
    QTest::newRow("the list in the query does not count")
            << pack + "edition=professional&autodl=3&virtualEditions[]=Enterprise" << QByteArray("updates=1") << 400
            << QByteArray("You have not selected any additional editions.");
    QTest::newRow("additional editions of a server edition")
            << QByteArray("/get.php?id=d3mo0007-26100-1742-amd64&pack=zh-cn&edition=serverstandard")
            << QByteArray("autodl=3&virtualEditions[]=Enterprise") << 400
            << QByteArray("Additional editions are not supported for this selection.");
}

// The demo service answers the forms of several editions as the real one
// does, its refusals included.
void tst_Catalogue::demoServiceForms()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    LoopbackService demo;
    DemoPack::serve(demo);
    QVERIFY(demo.start());
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(demo.baseUrl() + QString::fromLatin1(target)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // A row without a body is a size query, sent as a GET; the others post their form.
    QNetworkReply *reply = body.isEmpty() ? manager.get(request) : manager.post(request, body);
    QTRY_VERIFY(reply->isFinished());
    const QByteArray received = reply->readAll();
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // On a mismatch the first 300 bytes of the answer are printed, enough to see which refusal
    // came instead.
    QVERIFY2(received.contains(answer), received.left(300).constData());
    delete reply;
}

// The index of the architecture box is 0 for all, 1 for amd64, 2 for arm64 and 3 for x86. The
// expected rows follow from makeBuilds(), where each architecture has every third build.
void tst_Catalogue::filter_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("archIndex");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstBuild");
    QTest::addColumn<QString>("countText"); // the text beside the search field

    // Every match is a row: the oldest builds are reached by scrolling.
    QTest::newRow("unfiltered, every row") << 1000 << 0 << "" << 1000 << "22621.0" << "共 1000 个构建";
    QTest::newRow("blank search") << 1000 << 0 << "   " << 1000 << "22621.0" << "共 1000 个构建";
    QTest::newRow("architecture") << 1500 << 1 << "" << 500 << "22621.0" << "共 500 个构建";
    QTest::newRow("x86") << 30 << 3 << "" << 10 << "22621.2" << "共 10 个构建";
    // "h2" is found in the "22H2" that every title made here contains.
    QTest::newRow("search, case-insensitive") << 1000 << 0 << "h2" << 1000 << "22621.0" << "共 1000 个构建";
    // Found in 22621.99 and in 22621.990 to 22621.999, which makes 11.
    QTest::newRow("search build number") << 1000 << 0 << "22621.99" << 11 << "22621.99" << "共 11 个构建";
    // The titles end in the architecture, so "arm64" alone would match them. With the bracket the
    // text occurs in no title.
    QTest::newRow("arch text is not searched") << 30 << 0 << "arm64)" << 0 << "" << "共 0 个构建";
    QTest::newRow("uuid is not searched") << 30 << 0 << "uuid-1" << 0 << "" << "共 0 个构建";
    QTest::newRow("empty list") << 0 << 0 << "" << 0 << "" << "共 0 个构建";
}

// Sets the filters first and hands over the builds afterwards, so the refill itself has to apply
// them. Then every visible row is compared with the build the probe reports for it.
void tst_Catalogue::filter()
{
    QFETCH(int, count);
    QFETCH(int, archIndex);
    QFETCH(QString, search);
    QFETCH(int, rows);
    QFETCH(QString, firstBuild);
    QFETCH(QString, countText);

    MainWindow window;
    MainWindowProbe probe(&window);
    probe.archCombo()->setCurrentIndex(archIndex);
    probe.searchEdit()->setText(search);
    probe.onBuilds(makeBuilds(count));

    QCOMPARE(probe.rowCount(), rows);
    const QList<UupBuild> shown = probe.visibleBuilds();
    QCOMPARE(shown.size(), rows);
    QCOMPARE(probe.matchLabel()->text(), countText);
    if (rows > 0)
        QCOMPARE(probe.cell(0, 1), firstBuild);
    for (int row = 0; row < rows; ++row) {
        const UupBuild &b = shown.at(row);
        QCOMPARE(probe.cell(row, 0), b.title);
        // The tooltip is rich text because of its <qt> tag, so the title has to be escaped to be
        // shown as it is.
        QCOMPARE(probe.cellToolTip(row, 0), QStringLiteral("<qt>%1</qt>").arg(b.title.toHtmlEscaped()));
        QCOMPARE(probe.cell(row, 2), b.arch);
        if (row > 0)
            QVERIFY(shown.at(row - 1).created > b.created); // list order kept
    }
}

// The three builds are already newest first (1700000000, 0 and -5), so they keep these rows. A
// date of zero or below is shown as a dash, not as a day around 1970.
void tst_Catalogue::dateColumn()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    UupBuild dated;
    dated.created = 1700000000;
    dated.title = QStringLiteral("<b>Windows</b> & co"); // shown as it is, never as markup
    UupBuild zero;
    UupBuild negative;
    negative.created = -5;
    probe.onBuilds({ dated, zero, negative });
    // The expected day is worked out in local time, as the cell is, so the result does not depend
    // on the machine's time zone.
    QCOMPARE(probe.cell(0, 3),
             QDateTime::fromSecsSinceEpoch(1700000000).toLocalTime().toString("yyyy-MM-dd"));
    QCOMPARE(probe.cell(1, 3), QStringLiteral("—"));
    QCOMPARE(probe.cell(2, 3), QStringLiteral("—"));
    QCOMPARE(probe.cellToolTip(0, 0), QStringLiteral("<qt>&lt;b&gt;Windows&lt;/b&gt; &amp; co</qt>"));
    probe.chooseRow(0, 0);
    QCOMPARE(probe.selectedLabel()->textFormat(), Qt::PlainText);
    // The label is plain text and takes the title unescaped, unlike the tooltip above, where the
    // same title had to be escaped.
    QVERIFY(probe.selectedLabel()->text().startsWith(QStringLiteral("已选：<b>Windows</b> & co  |")));
}

// A refresh brings new builds while the user has filters set: the controls must keep their values,
// and the new list must be shown through them.
void tst_Catalogue::refreshKeepsFilters()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onBuilds(makeBuilds(30));
    probe.archCombo()->setCurrentIndex(2); // ARM64
    QCOMPARE(probe.rowCount(), 10);
    probe.searchEdit()->setText("22621.1");
    QCOMPARE(probe.rowCount(), 5); // 22621.1, .10, .13, .16 and .19 are arm64
    probe.onBuilds(makeBuilds(60));
    QCOMPARE(probe.archCombo()->currentData().toString(), QStringLiteral("arm64"));
    QCOMPARE(probe.searchEdit()->text(), QStringLiteral("22621.1"));
    for (const UupBuild &b : probe.visibleBuilds()) {
        QCOMPARE(b.arch, QStringLiteral("arm64"));
        QVERIFY(b.build.contains("22621.1"));
    }
}

// The title column takes the space that is left, and the other three follow their contents. The
// window is shown so that the table has a real layout whose widths can be measured.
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
    // Sized to the contents of the rows in view once the refill is over.
    const QString firstRow = probe.cell(0, 1);
    QVERIFY(header->sectionSize(1) >= QFontMetrics(probe.buildTable()->font()).horizontalAdvance(firstRow));
}

// Follows one choice through the window: picking a build asks for its languages, the default
// language then asks for the editions, and nothing more is sent after that. The exact number of
// requests is the point of the case.
void tst_Catalogue::selectionChain()
{
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray{ "en-us", "zh-cn" } },
                                                                      { "langFancyNames", QJsonObject{ { "zh-cn", "Chinese (Simplified)" } } } })));
    service.setResponse("/listeditions.php", LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE", "PROFESSIONAL" } },
                                                                         { "editionFancyNames", QJsonObject() } })));
    MainWindow window;
    window.show();
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    probe.onBuilds(makeBuilds(5));
    // Forgets the window's first query, so that the counts below start at zero. The answers go
    // with it and are set again.
    service.clear();
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray{ "en-us", "zh-cn" } },
                                                                      { "langFancyNames", QJsonObject{ { "zh-cn", "Chinese (Simplified)" } } } })));
    service.setResponse("/listeditions.php", LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE", "PROFESSIONAL" } },
                                                                         { "editionFancyNames", QJsonObject() } })));
    // An entry that belongs to no build; it must be gone once a row is chosen.
    probe.langCombo()->addItem("stale", "old");

    probe.chooseRow(2, 0);
    QCOMPARE(probe.selectedBuild().uuid, QStringLiteral("uuid-2"));
    QCOMPARE(probe.selectedLabel()->text(),
             QStringLiteral("已选：Windows 11, version 22H2 (22621.2) x86  |  22621.2  |  x86"));
    // Read before the event loop has run again, so the boxes are emptied by the choice itself and
    // not by the answer to it.
    QCOMPARE(probe.langCombo()->count(), 0);
    QCOMPARE(probe.editionCombo()->count(), 0);

    QTRY_COMPARE(probe.editionCombo()->count(), 2);
    // Time for a surplus request to show up before they are counted.
    QTest::qWait(50);
    QCOMPARE(service.requestsFor("/listlangs.php").size(), 1);
    QCOMPARE(service.requestsFor("/listeditions.php").size(), 1);
    QCOMPARE(service.requestsFor("/listeditions.php").first().target, QByteArray("/listeditions.php?id=uuid-2&lang=zh-cn"));
    // Known codes are named in the interface language, whatever the service calls them.
    QCOMPARE(probe.langCombo()->currentText(), QStringLiteral("中文（简体） (zh-cn)"));
    QCOMPARE(probe.langCombo()->itemText(probe.langCombo()->findData(QStringLiteral("en-us"))),
             QStringLiteral("英语（美国） (en-us)"));
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("PROFESSIONAL"));

    // Another cell of the same row, or a click on it, keeps the choices and sends nothing.
    probe.editionCombo()->setCurrentIndex(0); // changing the edition triggers nothing either
    probe.chooseRow(2, 1);
    QTest::mouseClick(probe.buildTable()->viewport(), Qt::LeftButton, {},
                      probe.buildTable()->visualRect(probe.buildTable()->model()->index(2, 2)).center());
    QTest::qWait(50);
    // One request for the languages and one for the editions, both from the first choice.
    QCOMPARE(service.requests().size(), 2);
    QCOMPARE(probe.langCombo()->currentData().toString(), QStringLiteral("zh-cn"));
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("CORE"));
}

// After every move of the filters, the search, a refresh or a sort, the
// highlighted row is the chosen build, or nothing is chosen at all; a kept
// choice is not asked for again.
void tst_Catalogue::choiceFollowsRow_data()
{
    // A move is a name and a value joined by a colon. The chosen row in the unfiltered list is
    // also the build's number, so row 3 is uuid-3, an amd64 build, which "arch:1" keeps and
    // "arch:2" hides.
    QTest::addColumn<int>("chosen");       // row chosen in the unfiltered list of 30
    QTest::addColumn<QStringList>("moves"); // arch:<index>, search:<text>, refresh:<count>, sort:<column>
    QTest::addColumn<QString>("kept");     // uuid still chosen afterwards; empty: choice given up

    QTest::newRow("architecture keeps it") << 3 << QStringList{ "arch:1" } << "uuid-3";
    QTest::newRow("architecture hides it") << 3 << QStringList{ "arch:2" } << "";
    QTest::newRow("search keeps it") << 12 << QStringList{ "search:22621.12" } << "uuid-12";
    // The text matches the builds 1 and 10 to 19, so build 12 moves from row 12 to row 3, and the
    // highlight has to move with it.
    QTest::newRow("search moves past it") << 12 << QStringList{ "search:22621.1" } << "uuid-12";
    QTest::newRow("search hides it") << 12 << QStringList{ "search:22621.3" } << "";
    QTest::newRow("search finds nothing") << 1 << QStringList{ "search:zzz" } << "";
    // Clearing the search shows the build again but does not choose it again: a choice once given
    // up stays so.
    QTest::newRow("hidden stays given up") << 1 << QStringList{ "search:zzz", "search:" } << "";
    QTest::newRow("shorter refresh keeps it") << 5 << QStringList{ "refresh:10" } << "uuid-5";
    QTest::newRow("shorter refresh drops it") << 20 << QStringList{ "refresh:10" } << "";
    // Two clicks on the same header, so the order is turned round while the build stays chosen.
    QTest::newRow("sort by build number") << 2 << QStringList{ "sort:1", "sort:1" } << "uuid-2";
    QTest::newRow("sort then filter") << 9 << QStringList{ "sort:0", "arch:1", "search:22621" } << "uuid-9";
}

// Chooses a build, plays the row's moves and checks after each single move that highlight, label
// and boxes agree with the choice. The final uuid alone would not reveal a step in which they
// differed.
void tst_Catalogue::choiceFollowsRow()
{
    QFETCH(int, chosen);
    QFETCH(QStringList, moves);
    QFETCH(QString, kept);

    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray{ "zh-cn" } } })));
    service.setResponse("/listeditions.php", LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE" } } })));
    MainWindow window;
    window.show();
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    probe.onBuilds(makeBuilds(30));
    QTableView *table = probe.buildTable();
    probe.chooseRow(chosen, 0);
    QTRY_COMPARE(probe.editionCombo()->count(), 1);
    // Lets requests still under way arrive, so that the number noted next is the final one for the
    // choice.
    QTest::qWait(20);
    const int sent = int(service.requests().size());

    for (const QString &move : std::as_const(moves)) {
        // The part before the first colon is the move and the rest its value. "search:" has an
        // empty value and so clears the field.
        const QString what = move.section(':', 0, 0);
        const QString value = move.section(':', 1);
        if (what == "arch")
            probe.archCombo()->setCurrentIndex(value.toInt());
        else if (what == "search")
            probe.searchEdit()->setText(value);
        else if (what == "refresh")
            probe.onBuilds(makeBuilds(value.toInt()));
        else if (what == "sort")
            QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {},
                              QPoint(table->horizontalHeader()->sectionViewportPosition(value.toInt()) + 5, 5));

        const int row = probe.currentRow();
        // No chosen build means no current row, no selected row, the label's request to choose
        // one, and both boxes empty.
        if (probe.selectedBuild().uuid.isEmpty()) {
            QCOMPARE(row, -1);
            QVERIFY(table->selectionModel()->selectedRows().isEmpty());
            QVERIFY(probe.selectedLabel()->text().startsWith(QStringLiteral("请选择上方构建")));
            QCOMPARE(probe.langCombo()->count(), 0);
            QCOMPARE(probe.editionCombo()->count(), 0);
        } else {
            QVERIFY2(row >= 0, qPrintable(move));
            QCOMPARE(probe.visibleBuilds().at(row).uuid, probe.selectedBuild().uuid);
            QVERIFY(table->selectionModel()->isRowSelected(row, QModelIndex()));
            QVERIFY(probe.selectedLabel()->text().contains(probe.selectedBuild().build));
        }
    }
    QCOMPARE(probe.selectedBuild().uuid, kept);
    QTest::qWait(20);
    QCOMPARE(service.requests().size(), sent); // nothing asked again
    if (kept.isEmpty()) {
        // Starting without a choice must end in a box that names the reason.
        probe.onStart();
        QCOMPARE(boxes->seen.size(), 1);
        QCOMPARE(boxes->seen.last().title, QStringLiteral("未选择构建"));
    }
}

// The handler offers CORE for each language but ja-jp, so the edition picked by hand can be kept
// once and is lost once. The three edition requests counted at the end are the ones for zh-cn,
// en-us and ja-jp; the languages are asked for just once.
void tst_Catalogue::languageChangeKeepsEdition()
{
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray{ "en-us", "zh-cn", "ja-jp" } } })));
    service.setHandler("/listeditions.php", [](const LoopbackService::Request &request) {
        const QJsonArray list = request.target.contains("ja-jp") ? QJsonArray{ "PROFESSIONAL", "ENTERPRISE" }
                                                                 : QJsonArray{ "CORE", "PROFESSIONAL" };
        return LoopbackService::json(envelope({ { "editionList", list } }));
    });
    MainWindow window;
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    probe.onBuilds(makeBuilds(3));
    probe.chooseRow(0, 0);
    QTRY_COMPARE(probe.editionCombo()->count(), 2);
    probe.editionCombo()->setCurrentIndex(0); // CORE by hand
    probe.langCombo()->setCurrentIndex(probe.langCombo()->findData(QStringLiteral("en-us")));
    QCOMPARE(probe.editionCombo()->count(), 0); // the old language's editions are gone at once
    QCOMPARE(probe.editionCombo()->placeholderText(), QStringLiteral("正在加载…"));
    QTRY_COMPARE(probe.editionCombo()->count(), 2);
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("CORE"));
    probe.langCombo()->setCurrentIndex(probe.langCombo()->findData(QStringLiteral("ja-jp"))); // no CORE: the default again
    QTRY_COMPARE(probe.editionCombo()->count(), 2);
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("PROFESSIONAL"));
    QCOMPARE(service.requestsFor("/listlangs.php").size(), 1);
    QCOMPARE(service.requestsFor("/listeditions.php").size(), 3);
}

// Slow answers for an earlier build or language arrive after the answers
// for the current one and must not replace them.
void tst_Catalogue::lateAnswersAreDropped()
{
    // Answers for uuid-0 come 400 ms late and name a language the other builds do not have, so a
    // late answer that got through would show in the box.
    service.setHandler("/listlangs.php", [](const LoopbackService::Request &request) {
        const bool slow = request.target.contains("uuid-0");
        LoopbackService::Response answer = LoopbackService::json(envelope(
                { { "langList", slow ? QJsonArray{ "de-de" } : QJsonArray{ "en-us", "ja-jp" } } }));
        answer.delayMs = slow ? 400 : 0;
        return answer;
    });
    service.setHandler("/listeditions.php", [](const LoopbackService::Request &request) {
        // Slow for en-us as well: its CORE arrives after the EDUCATION of ja-jp, which is asked
        // for later.
        const bool slow = request.target.contains("uuid-0") || request.target.contains("en-us");
        LoopbackService::Response answer = LoopbackService::json(envelope(
                { { "editionList", slow ? QJsonArray{ "CORE" } : QJsonArray{ "EDUCATION" } } }));
        answer.delayMs = slow ? 400 : 0;
        return answer;
    });
    MainWindow window;
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    // The spies listen to the client, which still reports late answers; it is the window that has
    // to drop them.
    QSignalSpy langs(probe.client(), &CatalogueClient::langsReady);
    QSignalSpy editions(probe.client(), &CatalogueClient::editionsReady);
    probe.onBuilds(makeBuilds(3));
    probe.chooseRow(0, 0);
    QCOMPARE(probe.langCombo()->placeholderText(), QStringLiteral("正在加载…"));
    // Chosen before the languages of the first build can have arrived.
    probe.chooseRow(1, 0);
    QTRY_COMPARE(probe.langCombo()->count(), 2);
    probe.langCombo()->setCurrentIndex(probe.langCombo()->findData(QStringLiteral("en-us"))); // slow editions
    probe.langCombo()->setCurrentIndex(probe.langCombo()->findData(QStringLiteral("ja-jp"))); // fast editions
    // Every slow answer has come, whatever else a busy machine let through
    // first (the editions of the language chosen by default, for one).
    const auto answered = [](const QSignalSpy &spy, int column, const QString &value) {
        for (const QList<QVariant> &arguments : spy)
            if (arguments.at(column).toString() == value)
                return true;
        return false;
    };
    // The checks below mean something only after the late answers have really come; before that
    // they would hold in any case.
    QTRY_VERIFY(answered(langs, 2, QStringLiteral("uuid-0")));
    QTRY_VERIFY(answered(editions, 3, QStringLiteral("en-us")));
    QTRY_VERIFY(answered(editions, 3, QStringLiteral("ja-jp")));

    QCOMPARE(probe.selectedBuild().uuid, QStringLiteral("uuid-1"));
    QVERIFY(probe.langCombo()->findData(QStringLiteral("en-us")) >= 0);
    QCOMPARE(probe.langCombo()->currentData().toString(), QStringLiteral("ja-jp"));
    QCOMPARE(probe.editionCombo()->count(), 1);
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("EDUCATION"));
    // The dropped language list of uuid-0 must not have led to a query for its editions either.
    for (const auto &request : service.requestsFor("/listeditions.php"))
        QVERIFY2(request.target.contains("id=uuid-1"), request.target.constData());
}

// The first language works and fills the edition box; changing to en-us then fails with a 400. The
// old editions must not stay, since they belong to another language, and a start has to be refused
// with advice to click the build again.
void tst_Catalogue::failedEditionQueryEmptiesList()
{
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray{ "en-us", "zh-cn" } } })));
    service.setHandler("/listeditions.php", [](const LoopbackService::Request &request) {
        if (request.target.contains("en-us"))
            return LoopbackService::json(envelope({ { "error", "UNSUPPORTED_LANG" } }), 400);
        return LoopbackService::json(envelope({ { "editionList", QJsonArray{ "PROFESSIONAL" } } }));
    });
    MainWindow window;
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    probe.onBuilds(makeBuilds(3));
    probe.chooseRow(0, 0);
    QTRY_COMPARE(probe.editionCombo()->count(), 1);
    probe.langCombo()->setCurrentIndex(probe.langCombo()->findData(QStringLiteral("en-us")));
    QTRY_COMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().text, QStringLiteral("UUP dump 服务：此构建不提供所选语言，请换一种语言。（UNSUPPORTED_LANG）"));
    QCOMPARE(probe.editionCombo()->count(), 0);
    QCOMPARE(probe.editionCombo()->placeholderText(), QStringLiteral("加载失败"));
    probe.onStart();
    QCOMPARE(boxes->seen.size(), 2);
    QCOMPARE(boxes->seen.last().text, QStringLiteral("语言或版本列表加载失败，请再次点击所选构建重试。"));
}

// zh-cn is preferred wherever it stands in the list, and only in this spelling: "ZH-CN" counts as
// another code, so the first language shown is taken.
void tst_Catalogue::languageDefaults_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("current"); // empty: the first language the list shows
    QTest::newRow("zh-cn anywhere") << QStringList{ "de-de", "en-us", "zh-cn", "fr-fr" } << "zh-cn";
    QTest::newRow("first without zh-cn") << QStringList{ "de-de", "en-us" } << "";
    QTest::newRow("case differs") << QStringList{ "en-us", "ZH-CN" } << "";
}

// Hands the codes straight to the window, so no service is involved.
void tst_Catalogue::languageDefaults()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, current);
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onLangs(codes, QJsonObject{ { "de-de", 5 } }); // a name that is not a string
    // The order is the interface language's reading order, which is the
    // system's collation: only the default is checked here.
    QCOMPARE(probe.langCombo()->count(), codes.size());
    QCOMPARE(probe.langCombo()->currentData().toString(),
             current.isEmpty() ? probe.langCombo()->itemData(0).toString() : current);
    // The name 5 must not appear in the entry. In the row that has no de-de, findData() gives -1
    // and the text is empty, so the check holds there as well.
    QVERIFY(!probe.langCombo()->itemText(probe.langCombo()->findData(QStringLiteral("de-de"))).contains(QLatin1Char('5')));
}

// PROFESSIONAL is the default although it comes second, but only in capitals; in small letters the
// first edition is taken. The entry shows the window's own name for the code and not the "Windows
// Pro" that was passed in.
void tst_Catalogue::editionDefaults()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onEditions({ "CORE", "PROFESSIONAL" }, QJsonObject{ { "PROFESSIONAL", "Windows Pro" } });
    QCOMPARE(probe.editionCombo()->currentText(), QStringLiteral("专业版 (PROFESSIONAL)"));
    probe.onEditions({ "CORE", "professional" }, {});
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("CORE"));
}

// A build without languages is not an error: the language box explains it in its placeholder, no
// box appears until the user tries to start, and no editions are asked for, as there is no
// language to ask with.
void tst_Catalogue::emptyLanguageList()
{
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray() } })));
    MainWindow window;
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    probe.onBuilds(makeBuilds(3));
    probe.chooseRow(0, 0);
    QTRY_COMPARE(probe.langCombo()->placeholderText(), QStringLiteral("此构建不提供 ISO，请选择 Feature Update"));
    QTest::qWait(100); // time for a wrong request to show
    QCOMPARE(service.requestsFor("/listlangs.php").size(), 1);
    QCOMPARE(probe.langCombo()->count(), 0);
    QCOMPARE(probe.editionCombo()->count(), 0);
    QCOMPARE(service.requestsFor("/listeditions.php").size(), 0);
    QCOMPARE(probe.langCombo()->placeholderText(), QStringLiteral("此构建不提供 ISO，请选择 Feature Update"));
    probe.onStart();
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, QStringLiteral("此构建不提供 ISO"));
    QVERIFY(boxes->seen.first().text.contains(QStringLiteral("Feature Update")));
}

// Against the demo service, which answers as the real one does: a
// cumulative update offers nothing, and the pseudo-language "neutral" is
// listed but never offered.
void tst_Catalogue::buildListRule_data()
{
    // Columns are numbered as in the table: 0 is the title, 1 the build number, 2 the architecture
    // and 3 the date. The architecture filter takes "all" or an empty text for no filter, and its
    // case does not matter.
    QTest::addColumn<QString>("arch");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("builds"); // the build numbers shown, in order

    const int down = Qt::DescendingOrder;
    const int up = Qt::AscendingOrder;
    QTest::newRow("catalogue order") << "all" << "" << 3 << down << QStringList{ "26100.10", "26100.9", "22621.1", "19045.1" };
    QTest::newRow("oldest first") << "all" << "" << 3 << up << QStringList{ "19045.1", "22621.1", "26100.9", "26100.10" };
    // The parts of the number are compared as numbers, so 26100.9 comes before 26100.10; as text
    // it would come after it.
    QTest::newRow("numbers as numbers") << "" << "" << 1 << up << QStringList{ "19045.1", "22621.1", "26100.9", "26100.10" };
    // One title begins with a small "w". Compared by character codes it would come last; folded,
    // it stands between "Windows 11 23H2" and "Windows 11 Insider".
    QTest::newRow("title, folded") << "all" << "" << 0 << up << QStringList{ "19045.1", "22621.1", "26100.10", "26100.9" };
    QTest::newRow("architecture") << "ARM64" << "" << 3 << down << QStringList{ "26100.9", "22621.1" };
    // The two arm64 builds are equal in this column and appear newest first, 26100.9 before
    // 22621.1.
    QTest::newRow("architecture sorted") << "all" << "" << 2 << up << QStringList{ "26100.10", "26100.9", "22621.1", "19045.1" };
    // The spaces around the text are ignored as well as its case.
    QTest::newRow("search in the title, any case") << "all" << "  WINDOWS 11 " << 3 << down
                                                   << QStringList{ "26100.10", "26100.9", "22621.1" };
    QTest::newRow("search in the number") << "all" << "26100" << 1 << down << QStringList{ "26100.10", "26100.9" };
    QTest::newRow("both") << "arm64" << "26100" << 3 << down << QStringList{ "26100.9" };
    QTest::newRow("arch is not searched") << "all" << "arm64" << 3 << down << QStringList{};
}

// One rule for the window's table and the console program's list.
void tst_Catalogue::buildListRule()
{
    QFETCH(QString, arch);
    QFETCH(QString, search);
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, builds);
    const auto make = [](const char *title, const char *number, const char *arch, qint64 created) {
        UupBuild build;
        build.title = QString::fromUtf8(title);
        build.build = QString::fromUtf8(number);
        build.arch = QString::fromUtf8(arch);
        build.uuid = QStringLiteral("uuid-") + build.build;
        build.created = created;
        return build;
    };
    // Handed over newest first. The titles leave out the architecture, so a search for "arm64"
    // could only match through the architecture field.
    const QList<UupBuild> catalogue{ make("windows 11 24H2", "26100.10", "amd64", 400),
                                     make("Windows 11 Insider", "26100.9", "arm64", 300),
                                     make("Windows 11 23H2", "22621.1", "arm64", 200),
                                     make("Windows 10 22H2", "19045.1", "x86, amd64", 100) };
    // First the list alone, sorted and filtered by direct calls.
    BuildList list;
    list.setBuilds(catalogue);
    list.setSort(column, Qt::SortOrder(order));
    list.setFilter(arch, search);
    QStringList shown;
    for (const UupBuild &build : list.matching())
        shown << build.build;
    QCOMPARE(shown, builds);

    // The window's table: the same rows through its own controls.
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onBuilds(catalogue);
    const int archIndex = probe.archCombo()->findData(arch.toLower());
    // A text that the box does not hold gives -1, which becomes entry 0, the one without a filter.
    probe.archCombo()->setCurrentIndex(qMax(0, archIndex));
    probe.searchEdit()->setText(search);
    probe.buildTable()->horizontalHeader()->setSortIndicator(column, Qt::SortOrder(order));
    QStringList inTable;
    for (int row = 0; row < probe.rowCount(); ++row)
        inTable << probe.cell(row, 1);
    QCOMPARE(inTable, builds);
}

// The rows show the order of the rules: the remembered language, then the system's, then zh-cn,
// then the first one shown. In the last row en-us would fit the system, yet zh-cn is chosen: a
// remembered language sets the system's aside even when it is not offered.
void tst_Catalogue::firstUseLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("current");
    const QStringList usual{ "de-de", "en-us", "zh-cn", "zh-tw" };
    QTest::newRow("English system") << "en_US" << usual << "" << "en-us";
    QTest::newRow("Chinese system") << "zh_CN" << usual << "" << "zh-cn";
    QTest::newRow("Taiwanese system") << "zh_TW" << usual << "" << "zh-tw";
    QTest::newRow("system language not offered") << "fr_FR" << usual << "" << "zh-cn";
    QTest::newRow("neither offered: the first") << "fr_FR" << QStringList{ "de-de", "en-us" } << "" << "de-de";
    QTest::newRow("remembered choice wins") << "en_US" << usual << "de-de" << "de-de";
    QTest::newRow("remembered but not offered") << "en_US" << usual << "ja-jp" << "zh-cn";
}

// Setting and locale are in place before the window is made, as they would be when a user starts
// the program.
void tst_Catalogue::firstUseLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, offered);
    QFETCH(QString, remembered);
    QFETCH(QString, current);
    if (!remembered.isEmpty())
        QSettings().setValue("language", remembered);
    QLocale::setDefault(QLocale(locale));
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray::fromStringList(offered) } })));
    MainWindow window;
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    probe.onBuilds(makeBuilds(3));
    probe.chooseRow(0, 0);
    QTRY_COMPARE(probe.langCombo()->count(), offered.size());
    // Both are put back before the comparison, because a failing QCOMPARE leaves the function at
    // once and the next case expects the C locale.
    QLocale::setDefault(QLocale(QLocale::C));
    QSettings().remove("language");
    QCOMPARE(probe.langCombo()->currentData().toString(), current);
    // Waits for the query that the default language starts, so that it falls into this case and
    // not into the next one.
    QTRY_VERIFY(!service.requestsFor("/listeditions.php").isEmpty());
}

// A page scrolled with the pointer passing over a box scrolls on; the box
// keeps its choice until the user gives it the focus.
void tst_Catalogue::wheelLeavesUnfocusedChoice()
{
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "langList", QJsonArray{ "en-us", "zh-cn", "zh-tw" } } })));
    service.setResponse("/listeditions.php", LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE" } } })));
    MainWindow window;
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, and the second half of the case
    // depends on it.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    probe.onBuilds(makeBuilds(3));
    probe.chooseRow(0, 0);
    QTRY_COMPARE(probe.langCombo()->count(), 3);
    QTRY_VERIFY(!service.requestsFor("/listeditions.php").isEmpty());
    FluentCombo *combo = probe.langCombo();
    QCOMPARE(combo->currentData().toString(), QStringLiteral("zh-cn"));
    // Towards the neighbour the list has (the languages are in reading order).
    const int step = combo->currentIndex() + 1 < combo->count() ? 1 : -1;
    const QString neighbour = combo->itemData(combo->currentIndex() + step).toString();
    const auto turnWheel = [combo, step]() {
        const QPoint inside = combo->rect().center();
        // 120 is one notch of an ordinary wheel. Turning it towards the user gives a negative
        // value and moves to the next entry, hence the minus sign in front of step.
        QWheelEvent wheel(inside, combo->mapToGlobal(inside), QPoint(), QPoint(0, -120 * step), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
        return wheel.isAccepted();
    };
    probe.searchEdit()->setFocus();
    QVERIFY(!turnWheel()); // left to the page behind it
    QCOMPARE(combo->currentData().toString(), QStringLiteral("zh-cn"));
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    turnWheel();
    QCOMPARE(combo->currentData().toString(), neighbour);
    // One query for the default and one for the neighbour, so the wheel turn without focus has
    // sent none.
    QTRY_COMPARE(service.requestsFor("/listeditions.php").size(), 2);
}

// Uses the demo's answers for the whole window. They replace the empty list of init() before the
// window opens, so waitForCatalogue() would not see its text and the case waits for rows instead.
void tst_Catalogue::demoServiceOffers()
{
    service.clear();
    DemoPack::serve(service);
    MainWindow window;
    MainWindowProbe probe(&window); // its own build list comes from the demo now
    QTRY_VERIFY(probe.visibleBuilds().size() > 5);
    int cumulative = -1;
    for (int row = 0; row < probe.visibleBuilds().size(); ++row) {
        if (probe.visibleBuilds().at(row).title.startsWith(QStringLiteral("Cumulative Update")))
            cumulative = row;
    }
    // The update must be found, and not in row 0, which is chosen first as the build that does
    // offer languages.
    QVERIFY(cumulative > 0);

    probe.chooseRow(0, 0);
    QTRY_COMPARE(probe.editionCombo()->count(), 3);
    QCOMPARE(probe.langCombo()->count(), 6);
    QCOMPARE(probe.langCombo()->findData(QStringLiteral("neutral")), -1);
    QCOMPARE(probe.langCombo()->currentData().toString(), QStringLiteral("zh-cn"));

    // Changing from a build with languages to one without must empty both boxes and open no error
    // box.
    probe.chooseRow(cumulative, 0);
    QTRY_COMPARE(probe.langCombo()->placeholderText(), QStringLiteral("此构建不提供 ISO，请选择 Feature Update"));
    QCOMPARE(probe.langCombo()->count(), 0);
    QCOMPARE(probe.editionCombo()->count(), 0);
    QVERIFY(boxes->seen.isEmpty());
}

// Sets no answer for the languages, so that query fails, and then hands the window a list
// directly. The window must carry on from there: it asks for the editions of the default language,
// and again when another one is picked, each time for the build still chosen.
void tst_Catalogue::handPickedLanguage()
{
    service.setResponse("/listeditions.php", LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE" } } })));
    MainWindow window;
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    probe.onBuilds(makeBuilds(3));
    probe.chooseRow(1, 0); // the language query fails (404): combos stay empty
    QTRY_COMPARE(probe.langCombo()->placeholderText(), QStringLiteral("加载失败"));
    QCOMPARE(service.requestsFor("/listlangs.php").size(), 1);
    probe.onLangs({ "en-us", "zh-cn" }, {});
    QTRY_COMPARE(service.requestsFor("/listeditions.php").size(), 1);
    probe.langCombo()->setCurrentIndex(probe.langCombo()->findData(QStringLiteral("en-us")));
    QTRY_COMPARE(service.requestsFor("/listeditions.php").size(), 2);
    QCOMPARE(service.requestsFor("/listeditions.php").last().target, QByteArray("/listeditions.php?id=uuid-1&lang=en-us"));
}

// The language query fails with a code the program has no words for, so the box shows the code
// itself. Afterwards the start button must be usable and the cancel button not, since a failed
// query leaves no job going.
void tst_Catalogue::failedLanguageQuery()
{
    service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "error", "UNKNOWN_BUILD" } }), 400));
    MainWindow window;
    MainWindowProbe probe(&window);
    waitForCatalogue(probe);
    probe.onBuilds(makeBuilds(3));
    probe.chooseRow(0, 0);
    QTRY_COMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, QStringLiteral("出错了"));
    QCOMPARE(boxes->seen.first().text, QStringLiteral("UUP dump 服务返回错误：UNKNOWN_BUILD"));
    QCOMPARE(probe.langCombo()->count(), 0);
    QCOMPARE(probe.langCombo()->placeholderText(), QStringLiteral("加载失败"));
    QVERIFY(probe.startButton()->isEnabled());
    QVERIFY(!probe.cancelButton()->isEnabled());
}

// Makes the main() that runs the suite with an application object. The moc output included after
// it is needed because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(tst_Catalogue)
#include "tst_catalogue.moc"
