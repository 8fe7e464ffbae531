// The JSON request helper against the local test service, and the base URLs.
#include "client/job/packdownload.h"
#include "client/serviceurls.h"
#include "client/catalogue/catalogueclient.h"
#include "client/catalogue/jsonquery.h"
#include "demo/demopack.h"
#include "platform/zipexpander.h"
#include "probes.h"
#include "loopbackservice.h"
#include "testhelpers.h"

#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtTest>

namespace {

// A file that cannot be opened gives an empty array and no failure here, so a missing certificate
// or key first shows where the bytes are used.
QByteArray readTestData(const char *name)
{
    // KILNWORTH_TEST_DATA has to be a plain string literal: it is joined to the "/" at compile
    // time.
    QFile file(QStringLiteral(KILNWORTH_TEST_DATA "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits (bounded) until no thread of this process has the given name.
// QThread::wait() returns once the thread's event loop is done, before the
// native thread has ended and run the per-thread clean-ups of the libraries
// it used: OpenSSL frees a thread's error queue only then. A process that
// exits in between (OpenSSL's exit handler deletes the thread-local keys
// first) loses that queue, and the leak checker reports libcrypto memory
// with no frame of ours. Elsewhere than Linux there is nothing to wait for.
bool threadsNamedGone(const QByteArray &name, int timeoutMs = 30000)
{
#ifdef Q_OS_LINUX
    // The wait keeps the event loop turning between two looks, so pending deletions that end the
    // thread can still run. It returns false when the time is up, and the caller has to check
    // that.
    return QTest::qWaitFor([&name]() {
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            // A thread may end between the listing and this open. The open then fails and the
            // thread counts as gone, which is the answer wanted. The kernel ends the name with a
            // newline, hence trimmed().
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
                return false;
        }
        return true;
    }, timeoutMs);
#else
    Q_UNUSED(name);
    Q_UNUSED(timeoutMs);
    return true;
#endif
}

// The thread a QNetworkAccessManager does its HTTP and TLS work in, as the
// kernel names it (15 characters).
const QByteArray networkThreadName("QNetworkAccessM");

// What the callback of one request delivered. With calls at 0 the other fields are just their
// defaults, so a false ok means a failed request only once calls is 1.
struct Outcome
{
    // Counted rather than kept as a flag, so that a callback that comes twice for one request is
    // seen.
    int calls = 0;
    bool ok = false;
    QJsonObject response;
};

} // namespace

// The tests share no service: each one that needs the network starts its own LoopbackService, so
// requests and prepared responses do not carry over between rows. The process-wide default TLS
// configuration is the one thing changed outside a test's own objects, in tls().
class tst_Requests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
    void twoRequestsInFlight();
    void stalledTransferTimesOut();
    void programTimeoutIsThirtySeconds();
    void hostileBodies_data();
    void hostileBodies();
    void tls();
    void baseUrlOverride_data();
    void baseUrlOverride();
    void queryValuesAreEncoded();
    void demoNamesIsoAfterRequest_data();
    void demoNamesIsoAfterRequest();

private:
    // Makes one GET with a manager of its own and blocks until the callback has come. A text is
    // appended to errors for a failed answer only, so an empty list means success once calls is 1.
    Outcome run(const QUrl &url, QStringList *errors, const JsonQuery::Limits &limits = JsonQuery::Limits());
};

Outcome tst_Requests::run(const QUrl &url, QStringList *errors, const JsonQuery::Limits &limits)
{
    Outcome outcome;
    // Declared after outcome and so destroyed before it, together with the reply it owns. A fresh
    // manager for each call also means that no connection is reused from an earlier one.
    QNetworkAccessManager manager;
    JsonQuery::get(&manager, url, limits, this, [&outcome, errors](const JsonQuery::Answer &answer) {
        ++outcome.calls;
        outcome.ok = answer.result.ok;
        outcome.response = answer.response;
        if (!answer.result.ok)
            *errors << answer.result.errorString;
    });
    // On failure the macro leaves by a bare return, which a function returning an Outcome cannot
    // contain; the lambda takes it. After a timeout run() therefore still goes on and returns,
    // with calls at 0 and the failure already recorded. The 40 s leave room for the program's own
    // 30 s idle limit to strike first.
    [&]() { QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, 40000); }();
    QTest::qWait(20); // a second callback would show here
    return outcome;
}

void tst_Requests::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    // Success rows pass a null QString(), and answers() tells them apart by isNull().
    QTest::addColumn<QString>("error"); // a regular expression; empty: no error
    QTest::addColumn<QByteArray>("responseJson");

    // The answer handed on is the inner "response" object; its sibling "jsonApiVersion" is
    // dropped.
    QTest::newRow("data") << 200 << QByteArray(R"({"response":{"builds":[]},"jsonApiVersion":"0.2"})") << true
                          << QString() << QByteArray(R"({"builds":[]})");
    // A missing "response", like one of the wrong type in the next row, is a success with an empty
    // object, not an error.
    QTest::newRow("empty object") << 200 << QByteArray("{}") << true << QString() << QByteArray("{}");
    QTest::newRow("response not an object") << 200 << QByteArray(R"({"response":[1]})") << true << QString()
                                            << QByteArray("{}");
    // An error code in the body wins over the HTTP status: the text explains UNSUPPORTED_LANG and
    // does not mention the 400. The code itself stays at the end in brackets.
    QTest::newRow("service error") << 400 << QByteArray(R"({"response":{"error":"UNSUPPORTED_LANG"}})") << false
                                   << QStringLiteral("^UUP dump 服务：此构建不提供所选语言，请换一种语言。（UNSUPPORTED_LANG）$")
                                   << QByteArray("{}");
    // The status does not make a success either: an error code under 200 still fails. The wording
    // is left open here, the code is not.
    QTest::newRow("service error with 200") << 200 << QByteArray(R"({"response":{"error":"SEARCH_NO_RESULTS"}})")
                                            << false << QStringLiteral("^UUP dump 服务：.+（SEARCH_NO_RESULTS）$") << QByteArray("{}");
    QTest::newRow("error not a string") << 200 << QByteArray(R"({"response":{"error":5}})") << false
                                        << QStringLiteral("^UUP dump 服务返回了错误，但没有说明原因。") << QByteArray("{}");
    // The text is well-formed JSON, so the parser itself has nothing to complain of and its
    // message reads "no error occurred". It is refused because the top level is not an object.
    QTest::newRow("array") << 200 << QByteArray("[1,2]") << false << QStringLiteral("^API 返回无效数据：no error occurred$")
                           << QByteArray("{}");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << QStringLiteral("^API 返回无效数据：.+")
                              << QByteArray("{}");
    // Valid JSON without an error code does not rescue a 404: with no code to explain, the message
    // falls back to the status and its reason phrase.
    QTest::newRow("404 with JSON body") << 404 << QByteArray(R"({"response":{}})") << false
                                        << QStringLiteral("^UUP dump 服务返回 HTTP 404 错误（.*Not Found.*）") << QByteArray("{}");
}

void tst_Requests::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QByteArray, responseJson);

    LoopbackService service;
    QVERIFY(service.start());
    service.setResponse("/q", LoopbackService::json(body, status));
    QStringList errors;
    const Outcome outcome = run(QUrl(service.baseUrl() + "/q"), &errors);

    QCOMPARE(outcome.calls, 1);
    QCOMPARE(outcome.ok, ok);
    // The failure rows expect "{}", so this also checks that a failed answer hands on no part of
    // the body.
    QCOMPARE(outcome.response, QJsonDocument::fromJson(responseJson).object());
    if (error.isNull()) {
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
    } else {
        QCOMPARE(errors.size(), 1);
        // The patterns are anchored at the start by their own "^"; those without a "$" allow more
        // text to follow.
        QVERIFY2(QRegularExpression(error).match(errors.first()).hasMatch(), qPrintable(errors.first()));
    }
    // One request on the service's side as well: a silent retry after a failure would show as a
    // second one.
    QCOMPARE(service.requests().size(), 1);
    QCOMPARE(service.requests().first().headers.value("user-agent"), QByteArray("Kilnworth/1.0 (Qt6)"));
}

// Two requests on one manager must not mix up their answers, and a slow one must not hold up the
// other.
void tst_Requests::twoRequestsInFlight()
{
    LoopbackService service;
    QVERIFY(service.start());
    LoopbackService::Response slow = LoopbackService::json(R"({"response":{"n":1}})");
    // The body is 20 bytes, so pieces of 4 make five, 150 ms apart: the slow answer takes over
    // half a second, ample time for the fast one to overtake it.
    slow.chunkDelayMs = 150;
    slow.chunkSize = 4;
    service.setResponse("/slow", slow);
    service.setResponse("/fast", LoopbackService::json(R"({"response":{"n":2}})"));

    QNetworkAccessManager manager;
    QList<int> order;
    QList<int> values;
    JsonQuery::get(&manager, QUrl(service.baseUrl() + "/slow"), {}, this, [&](const JsonQuery::Answer &answer) {
        // A failed check leaves just this callback, before order is filled, so the wait below then
        // runs to its timeout.
        QVERIFY(answer.result.ok);
        order << 1;
        values << answer.response.value("n").toInt();
    });
    JsonQuery::get(&manager, QUrl(service.baseUrl() + "/fast"), {}, this, [&](const JsonQuery::Answer &answer) {
        QVERIFY(answer.result.ok);
        order << 2;
        values << answer.response.value("n").toInt();
    });
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 10000);
    // Finished in the opposite order to the start. The values then show that each callback got its
    // own body: had the answers been swapped, they would read 1, 2.
    QCOMPARE(order, (QList<int>{ 2, 1 }));
    QCOMPARE(values, (QList<int>{ 2, 1 }));
}

void tst_Requests::stalledTransferTimesOut()
{
    // The program waits 30 s without data; the test shortens that wait.
    LoopbackService service;
    QVERIFY(service.start());
    LoopbackService::Response stalled = LoopbackService::json(R"({"response":{"builds":[]}})");
    stalled.stallAfter = 5;
    service.setResponse("/stall", stalled);
    JsonQuery::Limits limits;
    // Only the idle limit is shortened; the overall deadline keeps its default. The answer begins
    // and then stalls, so the wait being tested is the one between pieces of data.
    limits.idleMs = 500;
    QStringList errors;
    const Outcome outcome = run(QUrl(service.baseUrl() + "/stall"), &errors, limits);
    QCOMPARE(outcome.ok, false);
    QCOMPARE(errors.size(), 1);
    // Nobody cancelled: the user reads that it timed out.
    QVERIFY2(errors.first().startsWith(QStringLiteral("UUP dump 服务长时间没有响应，请求已超时。")), qPrintable(errors.first()));
}

void tst_Requests::programTimeoutIsThirtySeconds()
{
    // The request the program really sends carries the 30 s transfer timeout.
    LoopbackService service;
    QVERIFY(service.start());
    CatalogueClient client;
    client.setApiBaseUrl(service.baseUrl());
    // Relies on the client owning its manager as a child object; the check below fails if that
    // changes.
    QNetworkAccessManager *manager = client.findChild<QNetworkAccessManager *>();
    QVERIFY(manager);
    // Not 0 as the start value: to Qt, 0 means that no transfer timeout is set, and that must be
    // told apart from a reply not yet seen.
    int timeout = -1;
    // Reads the setting back from the finished request, so the test need not sit through 30 s.
    // What the service answers is of no matter, since the signal comes for failed replies too.
    connect(manager, &QNetworkAccessManager::finished, this,
            [&timeout](QNetworkReply *reply) { timeout = reply->request().transferTimeout(); });
    client.fetchBuilds();
    QTRY_VERIFY(timeout != -1);
    QCOMPARE(timeout, 30000);
}

void tst_Requests::hostileBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("contentLength"); // as announced
    QTest::addColumn<bool>("endless");
    QTest::addColumn<int>("chunkDelayMs");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QString>("error"); // regular expression
    // 64 KiB of blanks, so the 64 MiB cap is reached after 1024 repeats.
    const QByteArray filler(64 * 1024, ' ');
    // Longer than the 60 s hostileBodies() waits, so in the endless rows the size cap has to end
    // the transfer, not the deadline.
    const int programDeadline = 120000;
    const QString tooLarge = QStringLiteral("^服务器返回的数据超过 64 MiB，已停止接收$");
    QTest::newRow("endless body") << filler << LoopbackService::OmitLength << true << 0 << programDeadline
                                  << tooLarge;
    // An announced length above the cap has to lead to the same message as a body of unannounced
    // length.
    QTest::newRow("endless body announcing 100 MiB") << filler << qint64(100) * 1024 * 1024 << true << 0
                                                     << programDeadline << tooLarge;
    // One byte every 100 ms keeps the 30 s idle limit away for ever; the
    // test shortens the overall deadline.
    QTest::newRow("trickling body") << QByteArray(R"({"response":{"builds":[]}})") + QByteArray(1000, ' ')
                                    << qint64(-1) << false << 100 << 1500
                                    << QStringLiteral("^服务器在 1 秒内没有完成回答，已停止等待$");
}

void tst_Requests::hostileBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, contentLength);
    QFETCH(bool, endless);
    QFETCH(int, chunkDelayMs);
    QFETCH(int, deadlineMs);
    QFETCH(QString, error);

    LoopbackService service;
    QVERIFY(service.start());
    LoopbackService::Response response = LoopbackService::json(body);
    response.contentLength = contentLength;
    response.endless = endless;
    response.chunkDelayMs = chunkDelayMs;
    response.chunkSize = 1;
    service.setResponse("/q", response);
    // The program's own limits, with the deadline the row gives.
    JsonQuery::Limits limits;
    limits.deadlineMs = deadlineMs;

    // What the reply ever read: the cap, not the body, bounds it.
    QNetworkAccessManager manager;
    qint64 received = 0;
    Outcome outcome;
    QStringList errors;
    // Unlike run(), this appends the text on success too, so the size of errors follows the number
    // of callbacks. run() is not used because the test needs the reply while it is in flight.
    JsonQuery::get(&manager, QUrl(service.baseUrl() + "/q"), limits, this, [&](const JsonQuery::Answer &answer) {
        ++outcome.calls;
        outcome.ok = answer.result.ok;
        outcome.response = answer.response;
        errors << answer.result.errorString;
    });
    // The manager is the parent of its replies, so the one just created can be found here. This
    // has to happen before the event loop runs again, or early progress would be missed.
    QNetworkReply *reply = manager.findChild<QNetworkReply *>();
    QVERIFY(reply);
    connect(reply, &QNetworkReply::downloadProgress, this, [&received](qint64 bytes) { received = qMax(received, bytes); });
    QTRY_COMPARE_WITH_TIMEOUT(outcome.calls, 1, 60000);
    QTest::qWait(20);
    QCOMPARE(outcome.calls, 1);
    QCOMPARE(outcome.ok, false);
    QCOMPARE(errors.size(), 1);
    const QString text = errors.first();
    QVERIFY2(QRegularExpression(error).match(text).hasMatch(), qPrintable(text));
    // One MiB above the 64 MiB cap, as slack for data that arrives in the same read that crosses
    // it.
    QVERIFY2(received <= qint64(65) * 1024 * 1024, qPrintable(QString::number(received)));
}

// The same address is asked twice, first with the test certificate unknown and then with it added
// as an authority. The order matters: the first half needs the default configuration still
// untouched.
void tst_Requests::tls()
{
    LoopbackService service;
    QVERIFY(service.startTls(readTestData("testcert.pem"), readTestData("testkey.pem")));
    service.setResponse("/q", LoopbackService::json(R"({"response":{"ok":true}})"));
    const QUrl url(service.baseUrl() + "/q");

    // Not trusted: the certificate check fails like any network failure.
    {
        QStringList errors;
        const Outcome outcome = run(url, &errors);
        QCOMPARE(outcome.ok, false);
        QCOMPARE(errors.size(), 1);
        // Wine's Schannel drops the connection instead of naming the TLS fault.
        const bool secureText = errors.first().startsWith(QStringLiteral("无法与 UUP dump 服务建立安全连接（"));
        // The plain connection message is accepted under Wine alone; elsewhere the user must be
        // told that the secure connection failed.
        const bool wineText = TestHelpers::underWine()
                && errors.first().startsWith(QStringLiteral("无法连接到 UUP dump 服务（"));
        QVERIFY2(secureText || wineText, qPrintable(errors.first()));
    }
    // The failed handshake left errors in the network thread's OpenSSL queue.
    QVERIFY(threadsNamedGone(networkThreadName));

    // Trusted explicitly, with verification still on.
    if (TestHelpers::underWine())
        QSKIP("Wine's Schannel completes no TLS handshake here, not even with a Linux server");
    // The default configuration belongs to the whole process, so it is kept here and put back
    // after the trusted request; later tests would otherwise run with the test certificate
    // accepted.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificate(QSslCertificate(readTestData("testcert.pem")));
    // Has to come before run(), whose new request takes up the default configuration in force at
    // that time.
    QSslConfiguration::setDefaultConfiguration(trusting);
    {
        QStringList errors;
        const Outcome outcome = run(url, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        QCOMPARE(outcome.ok, true);
        QCOMPARE(outcome.response.value("ok").toBool(), true);
    }
    QSslConfiguration::setDefaultConfiguration(original);
    QVERIFY(threadsNamedGone(networkThreadName));
}

void tst_Requests::baseUrlOverride_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    const QString fallback = QStringLiteral("https://api.uupdump.net");
    // An unset variable and an empty one look the same here, as an empty array.
    QTest::newRow("unset") << QByteArray() << fallback;
    QTest::newRow("http loopback") << QByteArray("http://127.0.0.1:8080") << "http://127.0.0.1:8080";
    QTest::newRow("https mirror with path") << QByteArray("https://mirror.example/uup") << "https://mirror.example/uup";
    // Both slashes go, while the path before them stays. Endpoint paths begin with a slash of
    // their own, so one left over would be doubled.
    QTest::newRow("trailing slashes") << QByteArray("http://localhost:9/api//") << "http://localhost:9/api";
    // Without a scheme this is merely a relative path, so the fallback is used although it looks
    // like a host name.
    QTest::newRow("relative") << QByteArray("api.example") << fallback;
    QTest::newRow("other scheme") << QByteArray("ftp://example.org") << fallback;
    QTest::newRow("no host") << QByteArray("http://") << fallback;
}

void tst_Requests::baseUrlOverride()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    // The value is handed in as an argument, so the rows need not change the environment of the
    // test process.
    QCOMPARE(ServiceUrls::resolve(QStringLiteral("https://api.uupdump.net"), value, "KILNWORTH_API_URL"), expected);
}

void tst_Requests::queryValuesAreEncoded()
{
    const QString base = QStringLiteral("https://api.uupdump.net");
    QCOMPARE(ServiceUrls::endpoint(base, "/listeditions.php",
                                   { { "id", "0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f" }, { "lang", "zh-cn" } })
                     .toEncoded(),
             QByteArray("https://api.uupdump.net/listeditions.php?id=0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f&lang=zh-cn"));
    // Unencoded, this value would end at "&", add a second "lang" parameter and lose the rest to a
    // fragment at "#". Encoded, & becomes %26, = becomes %3D, # becomes %23 and the space %20.
    const QUrl hostile = ServiceUrls::endpoint(base, "/listlangs.php", { { "id", "a&lang=x#y z=1" } });
    QCOMPARE(hostile.toEncoded(), QByteArray("https://api.uupdump.net/listlangs.php?id=a%26lang%3Dx%23y%20z%3D1"));
    // Parsed back as a receiver would do it: one parameter, with its value unchanged.
    const QUrlQuery query(hostile);
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
    QCOMPARE(query.queryItemValue("id", QUrl::FullyDecoded), QStringLiteral("a&lang=x#y z=1"));
    QVERIFY(hostile.fragment().isEmpty());
}

// A QCoreApplication is enough for the network and the timers, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_Requests)
// The demo's pack makes the ISO its request asks for, named as the real
// run names it: a demo job for another build or edition must not look as if
// it made the first build's Pro.
void tst_Requests::demoNamesIsoAfterRequest_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("editions");
    QTest::addColumn<QStringList>("extras");
    QTest::addColumn<QString>("isoName");

    // One edition and no extras: the name is the build number, DEMO and the edition, with neither
    // architecture nor language in it.
    QTest::newRow("24H2, Pro") << "d3mo0001-26100-2605-amd64" << "zh-cn" << QStringList{ "PROFESSIONAL" }
                               << QStringList() << "26100.2605_DEMO_PROFESSIONAL.ISO";
    QTest::newRow("22H2 x86, Home") << "d3mo0004-19045-5247-x86" << "en-us" << QStringList{ "CORE" } << QStringList()
                                    << "19045.5247_DEMO_CORE.ISO";
    QTest::newRow("23H2, Home China") << "d3mo0003-22631-4602-amd64" << "zh-cn" << QStringList{ "CORECOUNTRYSPECIFIC" }
                                      << QStringList() << "22631.4602_DEMO_CORECOUNTRYSPECIFIC.ISO";
    // Two editions have no single name to give, so the image is called MULTI and carries
    // architecture and language instead.
    QTest::newRow("22H2, two editions") << "d3mo0005-19045-5247-amd64" << "de-de"
                                        << QStringList{ "PROFESSIONAL", "CORE" } << QStringList()
                                        << "19045.5247_MULTI_amd64_de-de.iso";
    // An additional edition counts as well: one edition plus one extra already makes a MULTI
    // image.
    QTest::newRow("24H2 arm64, an additional edition")
            << "d3mo0002-26100-2605-arm64" << "zh-cn" << QStringList{ "PROFESSIONAL" } << QStringList{ "Enterprise" }
            << "26100.2605_MULTI_arm64_zh-cn.iso";
}

void tst_Requests::demoNamesIsoAfterRequest()
{
    QFETCH(QString, uuid);
    QFETCH(QString, lang);
    QFETCH(QStringList, editions);
    QFETCH(QStringList, extras);
    QFETCH(QString, isoName);

    LoopbackService demo;
    DemoPack::serve(demo);
    QVERIFY(demo.start());
    UupBuild build;
    for (const QJsonValue &value : DemoPack::builds().value(QLatin1String("builds")).toArray()) {
        const QJsonObject object = value.toObject();
        if (object.value(QLatin1String("uuid")).toString() == uuid)
            build = { object.value(QLatin1String("title")).toString(), object.value(QLatin1String("build")).toString(),
                      object.value(QLatin1String("arch")).toString(), uuid, 0 };
    }
    // The loop leaves build empty when no demo build has the row's uuid, so a mistyped or removed
    // build stops here and not in a confusing download failure.
    QVERIFY(!build.build.isEmpty());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    JobRequest request = TestHelpers::jobRequest(build, lang, QString(), true, false, folder.path());
    // Replaces whatever editions jobRequest() derived from its empty argument; the row alone
    // decides them.
    request.editions = editions;
    request.extraEditions = extras;

    QNetworkAccessManager manager;
    PackDownload pack(&manager);
    // Connected before start(), and wait() below counts only a signal that comes after it is
    // called, so the download has to finish from the event loop, not within start().
    QSignalSpy finished(&pack, &PackDownload::finished);
    const QString zipPath = folder.filePath(QStringLiteral("pack.zip"));
    pack.start(demo.baseUrl(), request, zipPath);
    QVERIFY(finished.wait(30000));
    const auto result = finished.first().at(0).value<PackDownload::Result>();
    QVERIFY2(result.outcome == PackDownload::Result::Outcome::Saved, qPrintable(result.text));
    const QString unpacked = folder.filePath(QStringLiteral("pack"));
    const Platform::ExtractResult expanded = ZipExpander::expand(zipPath, unpacked);
    QVERIFY2(expanded.ok, qPrintable(expanded.errorText));

    // Both of the pack's scripts make the image under that name.
    const QByteArray linuxScript = TestHelpers::readFile(unpacked + QStringLiteral("/uup_download_linux.sh"));
    const QByteArray windowsScript = TestHelpers::readFile(unpacked + QStringLiteral("/uup_download_windows.cmd"));
    // The newline closes the match: a script that put anything after the expected name would fail.
    // In the Windows script the name is followed by a further argument, hence the blank there.
    QVERIFY2(linuxScript.contains("truncate -s 64M " + isoName.toUtf8() + "\n"), linuxScript.constData());
    QVERIFY2(windowsScript.contains("fsutil file createnew " + isoName.toUtf8() + " "), windowsScript.constData());
}

#include "tst_requests.moc"
