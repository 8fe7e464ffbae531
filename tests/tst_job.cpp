// The ISO job in the client against the local test service, with test packs
// whose bash script simulates the run, and the job's monitor driven tick by
// tick on a temporary work directory with a test clock and a test run.
#include "client/isojob.h"
#include "client/jobfiles.h"
#include "client/jobrecord.h"
#include "client/proxysettings.h"
#include "client/roomcheck.h"
#include "client/uupfilelist.h"
#include "platform/platform.h"
#include "client/uupclient.h"
#include "probes.h"
#include "testhelpers.h"
#include "testpack.h"
#include "loopbackservice.h"
#include "zipwriter.h"

#include <QNetworkAccessManager>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

void writeFile(const QString &path, const QByteArray &data)
{
    QVERIFY2(TestHelpers::writeFile(path, data), qPrintable(path));
}

void sparseFile(const QString &path, qint64 size)
{
    QVERIFY2(TestHelpers::sparseFile(path, size), qPrintable(path));
}

using TestHelpers::readFile;
using TestHelpers::processGroupAlive;
using TestHelpers::FakeRun;

bool jobBusy(const UupClient *client)
{
    return client->jobState() != IsoJob::Idle;
}

// The job's end as the tests read it: "finished <path>", "failed <message>",
// or "running".
struct Ending
{
    explicit Ending(IsoJob *job)
    {
        QObject::connect(job, &IsoJob::finished, job, [this](const QString &path) { text = "finished " + path; ++count; });
        QObject::connect(job, &IsoJob::failed, job, [this](const QString &message) { text = "failed " + message; ++count; });
    }
    QString text = QStringLiteral("running");
    int count = 0;
};

UupBuild testBuild()
{
    UupBuild build;
    build.title = QStringLiteral("Windows 11, version 22H2 (22621.1) amd64");
    build.build = QStringLiteral("22621.1");
    build.arch = QStringLiteral("amd64");
    build.uuid = QStringLiteral("0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f");
    build.created = 1700000000;
    return build;
}

} // namespace

class tst_Job : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void refusedBeforeAnyFile_data();
    void refusedBeforeAnyFile();
    void packRequest_data();
    void packRequest();
    void packAcceptance_data();
    void packAcceptance();
    void unknownSizeShowsQuestionMark();
    void packLimits_data();
    void packLimits();
    void cleansUpEarlierRun();
    void leftoverIso_data();
    void leftoverIso();
    void leftoverIsoNotMovable();
    void extractionFailures_data();
    void extractionFailures();
    void wholeRun();
    void scriptFails_data();
    void scriptFails();
    void secondStartRefusedWhileRunning();
    void twoClientsOnOneWorkDirectory();
    void restartFollowsLiveRun();
    void restartFinishesEndedRun();
    void cancelRunningJob();
    void cancelDuringRequest();
    void cancelWithoutJob();
    void statusAfterEnding_data();
    void statusAfterEnding();
    void cancelThatCannotEndRun_data();
    void cancelThatCannotEndRun();

    void monitorEnding_data();
    void monitorEnding();
    void monitorRunCancelledElsewhere();
    void monitorWriterStallsThenGrows();
    void monitorTimeLimitEndsRun();
    void monitorTwoIsos();
    void monitorLogTail();
    void monitorLogBurst();
    void monitorSplitCharacter();
    void monitorDownloadSize();
    void lateTickDoesNothing();
    void monitorProgressUnderTestClock();
    void monitorConversionLine_data();
    void monitorConversionLine();

    void sizeQueryAndRoom_data();
    void sizeQueryAndRoom();
    void proxyReachesRun();
    void proxyHandedToRun_data();
    void proxyHandedToRun();

    void handOff_data();
    void handOff();
    void handOffWithoutOutputDirectory();

private:
    UupClient *newClient();
    // A client whose job runs a pack that keeps running until it is ended.
    UupClient *startKeptRun();
    void servePack(const QByteArray &zip);
    // A job in W whose record shows a going run of the test run `run`, with
    // the clock at `now`; attach() picks it up.
    IsoJob *recordedJob(FakeRun *run, qint64 *now);
    // The pack requests (POST), without the set's file-list query that
    // shares their path on the test service.
    QList<LoopbackService::Request> packRequests() const;

    LoopbackService service;
    QTemporaryDir base;
    QString workDir;
    QTemporaryDir output;
    QList<UupClient *> clients;
    QNetworkAccessManager manager;
    QList<IsoJob *> jobs;
};

void tst_Job::initTestCase()
{
    QVERIFY(service.start());
    QVERIFY(base.isValid());
    workDir = base.path() + "/work";
    QVERIFY(output.isValid());
}

void tst_Job::init()
{
    service.clear();
    QDir(workDir).removeRecursively();
    QDir(output.path()).removeRecursively();
    QVERIFY(QDir().mkpath(output.path()));
}

void tst_Job::cleanup()
{
    RoomCheck::overrideFreeBytes({});
    for (UupClient *client : std::as_const(clients)) {
        client->disconnect(); // the case's receivers are gone
        client->cancel();     // no run outlives its case
        delete client;
    }
    clients.clear();
    qDeleteAll(jobs);
    jobs.clear();
}

UupClient *tst_Job::newClient()
{
    auto *client = new UupClient;
    UupClientProbe::setBaseUrls(client, service.baseUrl(), service.baseUrl());
    client->setWorkDirectory(workDir);
    clients << client;
    return client;
}

UupClient *tst_Job::startKeptRun()
{
    TestPack pack;
    pack.keepRunning = true;
    servePack(pack.zip());
    UupClient *client = newClient();
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    if (!QTest::qWaitFor([client]() { return client->jobState() == IsoJob::Running; }, 20000))
        qWarning("the kept run did not start");
    return client;
}

IsoJob *tst_Job::recordedJob(FakeRun *run, qint64 *now)
{
    auto *job = new IsoJob(workDir, [now]() { return *now; }, &manager);
    jobs << job;
    job->setRunControl(run);
    if (!TestHelpers::recordRunningJob(workDir, output.path(), 4242, *now))
        qWarning("the run could not be recorded");
    return job;
}

QList<LoopbackService::Request> tst_Job::packRequests() const
{
    QList<LoopbackService::Request> posts;
    for (const LoopbackService::Request &request : service.requestsFor("/get.php")) {
        if (request.method == "POST")
            posts << request;
    }
    return posts;
}

void tst_Job::servePack(const QByteArray &zip)
{
    LoopbackService::Response response;
    response.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/zip"));
    response.body = zip;
    service.setResponse("/get.php", response);
}

void tst_Job::refusedBeforeAnyFile_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("workCreated");
    QTest::newRow("no uuid") << "" << "zh-cn" << "PROFESSIONAL" << "/tmp/x" << "请先选择构建、语言和版本" << false;
    QTest::newRow("no language") << "u" << "" << "PROFESSIONAL" << "/tmp/x" << "请先选择构建、语言和版本" << false;
    QTest::newRow("no edition") << "u" << "zh-cn" << "" << "/tmp/x" << "请先选择构建、语言和版本" << false;
    QTest::newRow("empty output directory") << "u" << "zh-cn" << "CORE" << "" << "无法创建输出目录：" << true;
    QTest::newRow("output directory under a file") << "u" << "zh-cn" << "CORE" << "/proc/version/iso"
                                                   << "无法创建输出目录：/proc/version/iso" << true;
    QTest::newRow("output is W") << "u" << "zh-cn" << "CORE" << "<W>" << "输出目录不能是工作目录或其中的文件夹：<W>" << true;
    QTest::newRow("output inside W") << "u" << "zh-cn" << "CORE" << "<W>/iso/../out"
                                     << "输出目录不能是工作目录或其中的文件夹：<W>/iso/../out" << true;
}

void tst_Job::refusedBeforeAnyFile()
{
    QFETCH(QString, uuid);
    QFETCH(QString, lang);
    QFETCH(QString, edition);
    QFETCH(QString, outputDir);
    QFETCH(QString, message);
    QFETCH(bool, workCreated);
    outputDir.replace("<W>", workDir);
    message.replace("<W>", workDir);
    UupClient *client = newClient();
    QSignalSpy errors(client, &UupClient::errorOccurred);
    UupBuild build = testBuild();
    build.uuid = uuid;
    client->startJob(build, lang, edition, true, false, outputDir);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), message);
    QCOMPARE(QFileInfo::exists(workDir), workCreated);
    QTest::qWait(20);
    QVERIFY(service.requests().isEmpty());
}

void tst_Job::packRequest_data()
{
    QTest::addColumn<bool>("updates");
    QTest::addColumn<bool>("esd");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no options") << false << false << QByteArray("autodl=2");
    QTest::newRow("updates") << true << false << QByteArray("autodl=2&updates=1");
    QTest::newRow("esd") << false << true << QByteArray("autodl=2&esd=1");
    QTest::newRow("both") << true << true << QByteArray("autodl=2&updates=1&esd=1");
}

void tst_Job::packRequest()
{
    QFETCH(bool, updates);
    QFETCH(bool, esd);
    QFETCH(QByteArray, body);
    servePack("not a zip");
    UupClient *client = newClient();
    QSignalSpy stages(client, &UupClient::stageChanged);
    QSignalSpy logs(client, &UupClient::logText);
    QSignalSpy errors(client, &UupClient::errorOccurred);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", updates, esd, output.path());
    QTRY_COMPARE(errors.size(), 1);

    const QList<LoopbackService::Request> posts = packRequests();
    QCOMPARE(posts.size(), 1);
    const LoopbackService::Request &post = posts.first();
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.target, QByteArray("/get.php?id=0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f&pack=zh-cn&edition=professional"));
    QCOMPARE(post.body, body);
    QCOMPARE(post.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(post.headers.value("user-agent"), QByteArray("Kilnworth/1.0 (Qt6)"));
    QCOMPARE(stages.at(0).at(0).toString(), QStringLiteral("正在生成 UUP 转换包…"));
    QCOMPARE(logs.at(0).at(0).toString(),
             QStringLiteral("[1/4] 请求官方转换包：%1/get.php?id=0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f&pack=zh-cn&edition=professional\n")
                     .arg(service.baseUrl()));
}

void tst_Job::packAcceptance_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message"); // a regular expression
    QTest::addColumn<bool>("saved");
    QTest::newRow("1023 bytes") << 200 << QByteArray("PK").append(1021, 'x')
                                << "^转换包内容异常（不是有效 ZIP，大小 1023 字节）$" << false;
    QTest::newRow("not PK") << 200 << QByteArray(4096, 'x') << "^转换包内容异常（不是有效 ZIP，大小 4096 字节）$" << false;
    QTest::newRow("1024 bytes accepted, then not expandable") << 200 << QByteArray("PK").append(1022, 'x')
                                                              << "^解压失败：" << true;
    QTest::newRow("HTTP error") << 500 << QByteArray(2048, 'x') << "^下载转换包失败：.+" << false;
    // The service explains a bad selection in an HTML page: its words reach
    // the user, without the markup.
    QTest::newRow("HTTP 400 page") << 400
                                   << QByteArray("<html><head><title>Error</title></head><body><h1>Error</h1>"
                                                 "<p>The language and edition combination is not correct.</p>"
                                                 "</body></html>")
                                   << "^下载转换包失败：.*The language and edition combination is not correct\\.$"
                                   << false;
}

void tst_Job::packAcceptance()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(bool, saved);
    LoopbackService::Response response;
    response.status = status;
    response.reason = status == 200 ? "OK" : status == 400 ? "Bad Request" : "Internal Server Error";
    response.body = body;
    service.setResponse("/get.php", response);
    UupClient *client = newClient();
    QSignalSpy errors(client, &UupClient::errorOccurred);
    QSignalSpy logs(client, &UupClient::logText);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_COMPARE(errors.size(), 1);
    const QString text = errors.at(0).at(0).toString();
    QVERIFY2(QRegularExpression(message).match(text).hasMatch(), qPrintable(text));
    const QString zipPath = workDir + "/uup_22621.1_zh-cn_professional.zip";
    QCOMPARE(QFileInfo::exists(zipPath), saved);
    if (saved) {
        QCOMPARE(readFile(zipPath), body);
        QVERIFY(std::any_of(logs.cbegin(), logs.cend(), [&zipPath](const QList<QVariant> &args) {
            return args.at(0).toString() == QStringLiteral("[2/4] 转换包已保存：%1（1024 字节）\n").arg(zipPath);
        }));
    }
    QVERIFY(!jobBusy(client));
}

void tst_Job::unknownSizeShowsQuestionMark()
{
    LoopbackService::Response response;
    response.body = QByteArray("PK").append(300000, 'x');
    response.contentLength = LoopbackService::OmitLength;
    response.chunkDelayMs = 20;
    response.chunkSize = 65536;
    service.setResponse("/get.php", response);
    UupClient *client = newClient();
    QSignalSpy details(client, &UupClient::detailChanged);
    QSignalSpy progress(client, &UupClient::progressChanged);
    QSignalSpy errors(client, &UupClient::errorOccurred);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_COMPARE(errors.size(), 1);
    bool unknownShown = false;
    for (int i = 0; i < details.size(); ++i) {
        if (QRegularExpression("^转换包 \\d+ / \\?$").match(details.at(i).at(0).toString()).hasMatch()) {
            unknownShown = true;
            QVERIFY(progress.at(i).at(1).toLongLong() <= 0);
        }
    }
    QVERIFY(unknownShown);
}

void tst_Job::packLimits_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("chunkDelayMs");
    QTest::addColumn<qint64>("stallAfter");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<QString>("message"); // a regular expression
    // Not a zip, so a pack that arrived whole fails at extraction.
    QTest::newRow("64 MiB arrives") << qint64(64 * MiB) << 0 << qint64(-1) << 60000 << "^解压失败：";
    QTest::newRow("one byte more") << qint64(64 * MiB + 1) << 0 << qint64(-1) << 60000
                                   << "^转换包超过 64 MiB，已停止下载（服务返回的内容异常）$";
    QTest::newRow("slow but steady") << qint64(200000) << 150 << qint64(-1) << 400 << "^解压失败：";
    QTest::newRow("stalls") << qint64(200000) << 0 << qint64(50000) << 400 << "^下载转换包失败：0.4 秒内没有收到任何数据$";
}

void tst_Job::packLimits()
{
    QFETCH(qint64, size);
    QFETCH(int, chunkDelayMs);
    QFETCH(qint64, stallAfter);
    QFETCH(int, idleMs);
    QFETCH(QString, message);
    LoopbackService::Response response;
    response.body = QByteArray("PK").append(size - 2, 'x');
    response.chunkDelayMs = chunkDelayMs;
    response.chunkSize = 32768;
    response.stallAfter = stallAfter;
    service.setResponse("/get.php", response);
    UupClient *client = newClient();
    client->job()->setPackIdleTimeout(idleMs);
    QSignalSpy errors(client, &UupClient::errorOccurred);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 20000);
    const QString text = errors.at(0).at(0).toString();
    QVERIFY2(QRegularExpression(message).match(text).hasMatch(), qPrintable(text));
    QVERIFY(!jobBusy(client));
    if (!text.startsWith(QStringLiteral("解压失败")))
        QVERIFY(QDir(workDir).entryList({ "*.zip" }, QDir::Files).isEmpty()); // nothing half-saved stays
}

void tst_Job::cleansUpEarlierRun()
{
    QVERIFY(QDir().mkpath(workDir + "/UUPs"));
    QVERIFY(QDir().mkpath(workDir + "/files"));
    for (const char *name : { "uup_old.zip", "UUP_autorun.cmd", "uup_run.log", "uup_done.flag", "keep.txt" })
        writeFile(workDir + "/" + name, "x");
    writeFile(workDir + "/UUPs/core.esd", "data");
    servePack("x");
    UupClient *client = newClient();
    QSignalSpy errors(client, &UupClient::errorOccurred);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    // Before the request is answered, the old files are gone already.
    QCOMPARE(QDir(workDir).entryList({ "uup_*" }, QDir::Files), QStringList());
    QVERIFY(QFileInfo::exists(workDir + "/keep.txt"));
    QVERIFY(QFileInfo::exists(workDir + "/UUPs/core.esd"));
    QTRY_COMPARE(errors.size(), 1);

    // An empty UUPs folder goes.
    QVERIFY(QFile::remove(workDir + "/UUPs/core.esd"));
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QVERIFY(!QFileInfo::exists(workDir + "/UUPs"));
    QTRY_COMPARE(errors.size(), 2);
}

void tst_Job::leftoverIso_data()
{
    QTest::addColumn<QString>("recordState"); // empty: no record
    QTest::addColumn<QString>("exitCode");
    QTest::addColumn<QString>("recordedIso");
    QTest::addColumn<bool>("handedOff");
    QTest::newRow("no record") << "" << "" << "" << false;
    QTest::newRow("completed, hand-off failed") << "completed" << "0" << "old.iso" << true;
    QTest::newRow("completed, another ISO") << "completed" << "0" << "other.iso" << false;
    QTest::newRow("completed with code 3") << "completed" << "3" << "old.iso" << false;
    QTest::newRow("run failed") << "failed" << "" << "old.iso" << false;
    QTest::newRow("run cancelled") << "cancelled" << "" << "" << false;
    QTest::newRow("run ended while closed") << "running" << "" << "" << false;
}

void tst_Job::leftoverIso()
{
    QFETCH(QString, recordState);
    QFETCH(QString, exitCode);
    QFETCH(QString, recordedIso);
    QFETCH(bool, handedOff);
    QVERIFY(QDir().mkpath(workDir));
    writeFile(workDir + "/old.iso", "iso");
    writeFile(workDir + "/old.iso.partial", "an earlier partial");
    if (!recordState.isEmpty()) {
        JobRecord record;
        record.state = recordState;
        record.exitCode = exitCode;
        record.isoName = recordedIso;
        record.pid = 0; // no process: nothing of it is alive
        QVERIFY(record.write(workDir));
    }
    servePack("x");
    UupClient *client = newClient();
    QSignalSpy errors(client, &UupClient::errorOccurred);
    QString log;
    connect(client, &UupClient::logText, this, [&log](const QString &text) { log += text; });
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QVERIFY(!QFileInfo::exists(workDir + "/old.iso"));
    if (handedOff) {
        QCOMPARE(readFile(output.path() + "/old.iso"), QByteArray("iso"));
    } else {
        // Set aside under a name no rule takes for a result, and said so.
        QCOMPARE(QDir(output.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(readFile(workDir + "/old.iso (2).partial"), QByteArray("iso"));
        QVERIFY2(log.contains(QStringLiteral("已改名为 old.iso (2).partial")), qPrintable(log));
    }
    QCOMPARE(readFile(workDir + "/old.iso.partial"), QByteArray("an earlier partial"));
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(packRequests().size(), 1);
}

void tst_Job::leftoverIsoNotMovable()
{
    // /proc/self exists, so the output directory check passes, but no file
    // can be moved or copied into it, not even by root.
    QVERIFY(QDir().mkpath(workDir));
    writeFile(workDir + "/a.iso", "a");
    JobRecord record;
    record.state = QStringLiteral("completed");
    record.exitCode = QStringLiteral("0");
    record.isoName = QStringLiteral("a.iso");
    QVERIFY(record.write(workDir));
    UupClient *client = newClient();
    QSignalSpy errors(client, &UupClient::errorOccurred);
    QSignalSpy logs(client, &UupClient::logText);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, "/proc/self");
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("工作目录里还有上次生成的 ISO，无法移动到输出目录，请手动处理后再开始：%1/a.iso").arg(workDir));
    QCOMPARE(logs.last().at(0).toString(),
             QStringLiteral("[警告] ISO 已生成在 %1/a.iso，但无法移动到 /proc/self（检查权限或剩余空间）\n").arg(workDir));
    QVERIFY(QFileInfo::exists(workDir + "/a.iso"));
    QTest::qWait(50);
    QVERIFY(service.requestsFor("/get.php").isEmpty());
    QVERIFY(!jobBusy(client));
}

void tst_Job::extractionFailures_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<QString>("message"); // regular expression
    TestPack subfolder;
    subfolder.windowsScriptInSubfolder = true;
    QTest::newRow("script in a subfolder") << subfolder.zip() << "^解压后未找到 uup_download_windows.cmd$";
    ZipWriter escaping;
    escaping.addFile("uup_download_windows.cmd", QByteArray(2000, 'x'));
    escaping.addFile("../escaped.txt", "x");
    QTest::newRow("entry escaping W") << escaping.archive() << "^解压失败：转换包中的条目“../escaped.txt”会写到工作目录之外$";
    ZipWriter link;
    link.addFile("uup_download_windows.cmd", QByteArray(2000, 'x'));
    link.addSymlink("files", "/tmp");
    QTest::newRow("symbolic link") << link.archive() << "^解压失败：转换包中的条目“files”是符号链接$";
    TestPack noLinux;
    noLinux.linuxScript = false;
    QTest::newRow("no Linux script") << noLinux.zip() << "^转换包中没有本系统可用的脚本 uup_download_linux.sh";
    QByteArray truncated = TestPack().zip();
    truncated.chop(300);
    QTest::newRow("truncated") << truncated << "^解压失败：";
}

void tst_Job::extractionFailures()
{
    QFETCH(QByteArray, zip);
    QFETCH(QString, message);
    servePack(zip);
    UupClient *client = newClient();
    QSignalSpy errors(client, &UupClient::errorOccurred);
    QSignalSpy stages(client, &UupClient::stageChanged);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_COMPARE(errors.size(), 1);
    const QString text = errors.at(0).at(0).toString();
    QVERIFY2(QRegularExpression(message).match(text).hasMatch(), qPrintable(text));
    QVERIFY(!jobBusy(client));
    QVERIFY(!(client->jobState() == IsoJob::Running));
    QVERIFY(!QFileInfo::exists(QFileInfo(workDir).path() + "/escaped.txt"));
    QVERIFY(!QFileInfo::exists(workDir + "/uup_run.log")); // nothing was launched
}

void tst_Job::wholeRun()
{
    TestPack pack;
    servePack(pack.zip());
    UupClient *client = newClient();
    QSignalSpy finished(client, &UupClient::finished);
    QSignalSpy errors(client, &UupClient::errorOccurred);
    QSignalSpy stages(client, &UupClient::stageChanged);
    QString log;
    connect(client, &UupClient::logText, this, [&log](const QString &text) { log += text; });
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", true, false, output.path());
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !errors.isEmpty(), 30000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));

    const QString iso = output.path() + "/" + pack.isoName;
    QCOMPARE(finished.at(0).at(0).toString(), iso);
    QCOMPARE(QFileInfo(iso).size(), 60 * MiB);
    QVERIFY(!QFileInfo::exists(workDir + "/" + pack.isoName));
    QCOMPARE(stages.last().at(0).toString(), QStringLiteral("ISO 制作完成"));
    for (const QString step : { "[1/4]", "[2/4]", "[3/4]", "[4/4]", "Retrieving aria2 script...", "Done.",
                                "ISO 已移动到：", "ISO 已生成：" })
        QVERIFY2(log.contains(step), qPrintable(step));
    QVERIFY(log.contains(QStringLiteral("ISO 已生成：%1\n").arg(iso)));
    QVERIFY(!jobBusy(client));
    QVERIFY(!(client->jobState() == IsoJob::Running));

    // The pack was prepared for an unattended run.
    const QByteArray script = readFile(workDir + "/uup_download_windows.cmd");
    QVERIFY(!script.contains("\r\npause\r\n"));
    QVERIFY(script.contains("    rem [Kilnworth] pause removed\r\n") == false);
    QVERIFY(script.contains("rem [Kilnworth] pause removed\r\n"));
    QVERIFY(script.contains("pause >nul\r\n"));
    QCOMPARE(readFile(workDir + "/ConvertConfig.ini"),
             QByteArray("[convert-UUP]\r\nAutoStart    =1\r\nAddUpdates   =0\r\nAutoExit     =1\n"));
    QCOMPARE(readFile(workDir + "/uup_autorun.cmd"), JobFiles::autorunScript(workDir, TestPack::guid()));
    QCOMPARE(readFile(workDir + "/uup_done.flag"), QByteArray("0\n"));
}

void tst_Job::scriptFails_data()
{
    QTest::addColumn<int>("isoMiB");
    QTest::newRow("exit 7 with a large ISO") << 60;
    QTest::newRow("exit 7 without ISO") << 0;
}

void tst_Job::scriptFails()
{
    QFETCH(int, isoMiB);
    TestPack pack;
    pack.isoMiB = isoMiB;
    pack.exitCode = 7;
    servePack(pack.zip());
    UupClient *client = newClient();
    QSignalSpy errors(client, &UupClient::errorOccurred);
    QSignalSpy finished(client, &UupClient::finished);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 30000);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("转换脚本失败（退出码 7）：Done."));
    QCOMPARE(finished.size(), 0);
    QCOMPARE(QDir(output.path()).entryList(QDir::Files), QStringList()); // a failed run's ISO stays in W
    QCOMPARE(JobRecord::read(workDir)->state, QStringLiteral("failed"));
    QVERIFY(!jobBusy(client));
}

void tst_Job::secondStartRefusedWhileRunning()
{
    UupClient *client = startKeptRun();
    QCOMPARE(client->jobState(), IsoJob::Running);
    QSignalSpy errors(client, &UupClient::errorOccurred);
    const QByteArray log = readFile(workDir + "/uup_autorun.cmd");
    client->startJob(testBuild(), "en-us", "CORE", false, false, output.path());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("已有任务正在运行"));
    QVERIFY(jobBusy(client));
    QCOMPARE(readFile(workDir + "/uup_autorun.cmd"), log); // nothing of W was touched
}

void tst_Job::twoClientsOnOneWorkDirectory()
{
    UupClient *first = startKeptRun();
    QCOMPARE(first->jobState(), IsoJob::Running);

    UupClient *second = newClient();
    QSignalSpy errors(second, &UupClient::errorOccurred);
    QVERIFY(!second->attachJob()); // the first one follows it
    second->startJob(testBuild(), "en-us", "CORE", false, false, output.path());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("工作目录正被另一个 Kilnworth 窗口使用：%1").arg(workDir));
    QVERIFY(!jobBusy(second));
    QCOMPARE(packRequests().size(), 1);
    QVERIFY(processGroupAlive(first->job()->runPid()));
}

void tst_Job::restartFollowsLiveRun()
{
    UupClient *first = startKeptRun();
    QCOMPARE(first->jobState(), IsoJob::Running);
    const quint32 pid = first->job()->runPid();
    QTRY_VERIFY_WITH_TIMEOUT(readFile(workDir + "/uup_run.log").contains("Converting"), 10000);
    // The program goes away without cancelling: the run goes on.
    clients.removeAll(first);
    delete first;
    QVERIFY(processGroupAlive(pid));
    QVERIFY(JobRecord::runAliveIn(workDir));

    UupClient *second = newClient();
    QSignalSpy errors(second, &UupClient::errorOccurred);
    QString log;
    connect(second, &UupClient::logText, this, [&log](const QString &text) { log += text; });
    QVERIFY(second->attachJob());
    QCOMPARE(second->jobState(), IsoJob::Running);
    QCOMPARE(second->job()->runPid(), pid);
    QVERIFY2(log.contains("Converting UUP files to ISO..."), qPrintable(log)); // the log so far
    // While the run is followed, no new run starts in W.
    second->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("已有任务正在运行"));

    second->cancel();
    QVERIFY(!processGroupAlive(pid));
    QCOMPARE(JobRecord::read(workDir)->state, QStringLiteral("cancelled"));
    QVERIFY(!JobRecord::runAliveIn(workDir));
}

void tst_Job::restartFinishesEndedRun()
{
    TestPack pack;
    pack.stepSeconds = 0.5;
    servePack(pack.zip());
    UupClient *first = newClient();
    first->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_VERIFY_WITH_TIMEOUT(first->jobState() == IsoJob::Running, 20000);
    clients.removeAll(first);
    delete first;
    // The run ends while no window watches it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(workDir + "/uup_done.flag"), 20000);

    UupClient *second = newClient();
    QSignalSpy finished(second, &UupClient::finished);
    QVERIFY(second->attachJob());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), output.path() + "/" + pack.isoName);
    QCOMPARE(QFileInfo(output.path() + "/" + pack.isoName).size(), 60 * MiB);
    QVERIFY(!jobBusy(second));
    QVERIFY(!second->attachJob()); // nothing left to follow
}

void tst_Job::cancelRunningJob()
{
    UupClient *client = startKeptRun();
    QCOMPARE(client->jobState(), IsoJob::Running);
    QSignalSpy logs(client, &UupClient::logText);
    const quint32 pid = client->job()->runPid();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(workDir + "/uup_run.log").contains("Converting"), 10000);
    QVERIFY(processGroupAlive(pid));

    QElapsedTimer timer;
    timer.start();
    client->cancel();
    QVERIFY(timer.elapsed() < 5500);
    QVERIFY(!processGroupAlive(pid)); // the script and its sleeping child
    QVERIFY(!jobBusy(client));
    QVERIFY(!(client->jobState() == IsoJob::Running));
    QCOMPARE(client->job()->runPid(), 0u);
    QCOMPARE(logs.last().at(0).toString(), QStringLiteral("任务已取消\n"));
    QVERIFY(QFileInfo::exists(workDir + "/uup_autorun.cmd")); // files stay
}

void tst_Job::cancelDuringRequest()
{
    LoopbackService::Response slow;
    slow.body = TestPack().zip();
    slow.chunkDelayMs = 200;
    slow.chunkSize = 256;
    service.setResponse("/get.php", slow);
    UupClient *client = newClient();
    QSignalSpy errors(client, &UupClient::errorOccurred);
    QSignalSpy logs(client, &UupClient::logText);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_COMPARE(packRequests().size(), 1);
    QVERIFY((client->jobState() == IsoJob::RequestingPack));

    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("已有任务正在运行"));

    client->cancel();
    QCOMPARE(logs.last().at(0).toString(), QStringLiteral("任务已取消\n"));
    QVERIFY(!(client->jobState() == IsoJob::RequestingPack));
    QTest::qWait(500);
    QCOMPARE(errors.size(), 1);
    QVERIFY(QDir(workDir).entryList({ "*.zip", "*.cmd" }, QDir::Files).isEmpty());
}

void tst_Job::cancelWithoutJob()
{
    UupClient *client = newClient();
    QSignalSpy logs(client, &UupClient::logText);
    client->cancel();
    QCOMPARE(logs.size(), 0);
}

// ---- Monitor ticks, driven by hand ---------------------------------------

void tst_Job::monitorEnding_data()
{
    QTest::addColumn<int>("isoMiB");          // 0: no ISO
    QTest::addColumn<QString>("flag");        // "-": no exit file
    QTest::addColumn<bool>("alive");
    QTest::addColumn<qint64>("quietMs");      // time passing with nothing changed
    QTest::addColumn<bool>("writerHolds");
    QTest::addColumn<QString>("ending");      // "finished", "running" or "failed <message>"
    const QString noIso = QStringLiteral("failed 转换脚本已退出（退出码 %1），但未检测到 ISO。请查看日志。");
    QTest::newRow("exit 0 + ISO") << 60 << "0\r\n" << true << qint64(0) << false << "finished";
    QTest::newRow("exit 3 + large ISO") << 60 << "3\n" << false << qint64(0) << false
                                        << "failed 转换脚本失败（退出码 3）：last words";
    QTest::newRow("exit 0 + ISO of exactly 50 MiB") << 50 << "0\n" << false << qint64(0) << false << noIso.arg("0");
    QTest::newRow("exit 0 + no ISO") << 0 << "0\n" << false << qint64(0) << false << noIso.arg("0");
    QTest::newRow("empty exit file + ISO") << 60 << "" << false << qint64(0) << false << "finished";
    // The run creates the file before it writes its code into it.
    QTest::newRow("empty exit file, run still going") << 60 << "" << true << qint64(0) << false << "running";
    QTest::newRow("empty exit file, no ISO") << 0 << "" << false << qint64(0) << false << noIso.arg("?");
    QTest::newRow("unreadable code + ISO") << 60 << "ECHO is off." << false << qint64(0) << false << "finished";
    QTest::newRow("run gone without exit file") << 60 << "-" << false << qint64(0) << false
                                                << "failed 转换进程已结束，但没有写下退出码（uup_done.flag）。请查看日志。";
    QTest::newRow("alive, stable 59 s") << 60 << "-" << true << qint64(59999) << false << "running";
    QTest::newRow("alive, stable 60 s, writer holds it") << 60 << "-" << true << qint64(60000) << true << "running";
    QTest::newRow("alive, stable 60 s, no writer") << 60 << "-" << true << qint64(60000) << false << "finished";
    QTest::newRow("alive, small ISO stable an hour") << 10 << "-" << true << qint64(3600000) << false << "running";
}

void tst_Job::monitorEnding()
{
    QFETCH(int, isoMiB);
    QFETCH(QString, flag);
    QFETCH(bool, alive);
    QFETCH(qint64, quietMs);
    QFETCH(bool, writerHolds);
    QFETCH(QString, ending);
    QVERIFY(QDir().mkpath(workDir));
    // The last line, coloured as runs colour it, reaches the message as text.
    writeFile(workDir + "/uup_run.log", "first\n\x1b[31mlast words\x1b[0m\r\n\n");
    if (isoMiB > 0)
        sparseFile(workDir + "/x.iso", isoMiB * MiB);
    if (flag != "-")
        writeFile(workDir + "/uup_done.flag", flag.toLatin1());
    FakeRun run;
    run.running = alive;
    run.writerHolds = writerHolds;
    qint64 now = 1000000;
    IsoJob *job = recordedJob(&run, &now);
    Ending end(job);
    QVERIFY(job->attach()); // its first tick
    now += quietMs;
    job->tick();
    if (ending == "finished")
        ending += " " + output.path() + "/x.iso";
    QCOMPARE(end.text, ending);
    QVERIFY(end.count <= 1);
    QCOMPARE(job->state() == IsoJob::Idle, ending != "running");
    // Only a completed ISO ever reaches the output.
    QCOMPARE(QFileInfo::exists(output.path() + "/x.iso"), ending.startsWith("finished"));
    QVERIFY(run.killed.isEmpty());
}

// The console program's cancel ends the run from outside and records it as
// cancelled: the window following the run tells a cancel, not a failure.
void tst_Job::monitorRunCancelledElsewhere()
{
    QVERIFY(QDir().mkpath(workDir));
    writeFile(workDir + "/uup_run.log", "working\n");
    FakeRun run;
    run.running = true;
    qint64 now = 1000000;
    IsoJob *job = recordedJob(&run, &now);
    Ending end(job);
    QVERIFY(job->attach());
    run.running = false;
    std::optional<JobRecord> record = JobRecord::read(workDir);
    QVERIFY(record);
    record->state = QStringLiteral("cancelled");
    QVERIFY(record->write(workDir));
    job->tick();
    QCOMPARE(end.count, 0); // neither finished nor failed
    QCOMPARE(job->state(), IsoJob::Idle);
    QCOMPARE(JobRecord::read(workDir)->state, QStringLiteral("cancelled"));
}

void tst_Job::monitorWriterStallsThenGrows()
{
    // A writer that pauses with the ISO open: its pauses never complete the job.
    struct RealWriterCheck : FakeRun
    {
        bool noWriterHolds(const QString &isoPath) override { return RunControl::noWriterHolds(isoPath); }
    } run;
    qint64 now = 1000000;
    QVERIFY(QDir().mkpath(workDir));
    QFile iso(workDir + "/x.iso");
    QVERIFY(iso.open(QIODevice::WriteOnly));
    QVERIFY(iso.resize(60 * MiB));
    IsoJob *job = recordedJob(&run, &now);
    Ending end(job);
    QVERIFY(job->attach());
    for (int pause = 0; pause < 3; ++pause) {
        now += 5000;
        job->tick();
    }
    QVERIFY(iso.resize(100 * MiB));
    job->tick();
    now += 120000; // a long pause, the file still open for writing
    job->tick();
    QCOMPARE(end.text, QStringLiteral("running"));
    iso.close();
    job->tick();
    QCOMPARE(end.text, "finished " + output.path() + "/x.iso");
    QCOMPARE(QFileInfo(output.path() + "/x.iso").size(), 100 * MiB);
}

void tst_Job::monitorTimeLimitEndsRun()
{
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = recordedJob(&run, &now);
    Ending end(job);
    QVERIFY(job->attach());
    now += 21600000; // exactly six hours: not beyond
    job->tick();
    QCOMPARE(end.text, QStringLiteral("running"));
    now += 1;
    job->tick();
    QCOMPARE(end.text, QStringLiteral("failed 任务超时（6 小时），已结束转换进程"));
    QCOMPARE(run.killed, QList<quint32>{ 4242 });
    QCOMPARE(JobRecord::read(workDir)->state, QStringLiteral("timed-out"));
}

// After a failure or a cancel the status line says how the job ended,
// not the step it was on.
void tst_Job::statusAfterEnding_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("stage");
    QTest::newRow("run failed") << "exit 1" << QStringLiteral("任务失败");
    QTest::newRow("run gone") << "gone" << QStringLiteral("任务失败");
    QTest::newRow("cancelled") << "cancel" << QStringLiteral("任务已取消");
}

void tst_Job::statusAfterEnding()
{
    QFETCH(QString, ending);
    QFETCH(QString, stage);
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = recordedJob(&run, &now);
    QVERIFY(job->attach());
    QSignalSpy stages(job, &IsoJob::stageChanged);
    QSignalSpy details(job, &IsoJob::detailChanged);
    if (ending == QLatin1String("exit 1")) {
        QVERIFY(TestHelpers::writeFile(workDir + "/uup_done.flag", "1\r\n"));
        job->tick();
    } else if (ending == QLatin1String("gone")) {
        run.running = false;
        job->tick();
    } else {
        job->cancel();
    }
    QCOMPARE(job->state(), IsoJob::Idle);
    QCOMPARE(stages.last().at(0).toString(), stage);
    QCOMPARE(details.last().at(0).toString(), QString());
}

// A run the program may not end (elevated, and the prompt refused) or whose
// end cannot be confirmed goes on: the job says so and keeps following it,
// and a later cancel that works ends it.
void tst_Job::cancelThatCannotEndRun_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("prompt refused") << int(Platform::KillResult::Refused)
                                    << QStringLiteral("取消需要管理员权限，脚本仍在运行");
    QTest::newRow("end not confirmed") << int(Platform::KillResult::Failed)
                                       << QStringLiteral("无法确认转换脚本已结束，脚本可能仍在运行");
}

void tst_Job::cancelThatCannotEndRun()
{
    QFETCH(int, answer);
    QFETCH(QString, message);
    FakeRun run;
    run.killAnswer = Platform::KillResult(answer);
    qint64 now = 1000000;
    IsoJob *job = recordedJob(&run, &now);
    Ending end(job);
    QVERIFY(job->attach());

    job->cancel();
    QCOMPARE(end.text, "failed " + message);
    QCOMPARE(job->state(), IsoJob::Running);
    QCOMPARE(JobRecord::read(workDir)->state, QStringLiteral("running"));
    job->tick();
    QCOMPARE(job->state(), IsoJob::Running);

    run.killAnswer = Platform::KillResult::Ended;
    job->cancel();
    QCOMPARE(job->state(), IsoJob::Idle);
    QCOMPARE(JobRecord::read(workDir)->state, QStringLiteral("cancelled"));
    QCOMPARE(run.killed, (QList<quint32>{ 4242, 4242 }));
}

void tst_Job::monitorTwoIsos()
{
    QVERIFY(QDir().mkpath(workDir));
    sparseFile(workDir + "/B.iso", 60 * MiB);
    sparseFile(workDir + "/a.ISO", 70 * MiB);
    writeFile(workDir + "/uup_done.flag", "0\n");
    FakeRun run;
    qint64 now = 1000000;
    QVERIFY(recordedJob(&run, &now)->attach());
    QCOMPARE(QFileInfo(output.path() + "/a.ISO").size(), 70 * MiB);
    QVERIFY(QFileInfo::exists(workDir + "/B.iso"));
    QCOMPARE(JobRecord::read(workDir)->isoName, QStringLiteral("a.ISO"));
}

void tst_Job::monitorLogTail()
{
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = recordedJob(&run, &now);
    QVERIFY(job->attach()); // no log yet
    QSignalSpy logs(job, &IsoJob::logText);
    writeFile(workDir + "/uup_run.log", "first line\nsecond");
    job->tick();
    QCOMPARE(logs.size(), 1);
    QCOMPARE(logs.at(0).at(0).toString(), QStringLiteral("first line\nsecond"));
    job->tick();
    QCOMPARE(logs.size(), 1); // nothing new

    writeFile(workDir + "/uup_run.log", "short"); // replaced by a shorter file
    job->tick();
    QCOMPARE(logs.size(), 1);
    writeFile(workDir + "/uup_run.log", "0123456789012345678XYZ"); // grows beyond the old offset (17)
    job->tick();
    QCOMPARE(logs.size(), 2);
    QCOMPARE(logs.at(1).at(0).toString(), QStringLiteral("78XYZ"));
}

void tst_Job::monitorLogBurst()
{
    // 200 MB of log at once is shown a bounded piece per tick, in order.
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = recordedJob(&run, &now);
    QVERIFY(job->attach());
    QVERIFY(QDir().mkpath(workDir));
    QFile log(workDir + "/uup_run.log");
    QVERIFY(log.open(QIODevice::WriteOnly));
    QVERIFY(log.write("head\n") == 5);
    QVERIFY(log.resize(200 * 1000 * 1000));
    log.close();
    QSignalSpy logs(job, &IsoJob::logText);
    qint64 shown = 0;
    for (int tick = 0; tick < 3; ++tick) {
        job->tick();
        QCOMPARE(logs.size(), tick + 1);
        const qint64 piece = logs.last().at(0).toString().size();
        QVERIFY2(piece <= 1024 * 1024, qPrintable(QString::number(piece)));
        shown += piece;
    }
    QVERIFY(logs.at(0).at(0).toString().startsWith("head\n"));
    QCOMPARE(shown, 3 * 1024 * 1024);
}

void tst_Job::monitorSplitCharacter()
{
    // A character whose bytes arrive in two ticks is shown whole.
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = recordedJob(&run, &now);
    QVERIFY(job->attach());
    QString shown;
    connect(job, &IsoJob::logText, this, [&shown](const QString &text) { shown += text; });
    const QByteArray encoded = QStringLiteral("下载中\n").toLocal8Bit();
    writeFile(workDir + "/uup_run.log", encoded.left(4));
    job->tick();
    writeFile(workDir + "/uup_run.log", encoded);
    job->tick();
    QCOMPARE(shown, QStringLiteral("下载中\n"));
}

void tst_Job::monitorDownloadSize()
{
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = recordedJob(&run, &now);
    QVERIFY(job->attach());
    QSignalSpy progress(job, &IsoJob::progressChanged);
    QSignalSpy details(job, &IsoJob::detailChanged);
    job->tick();
    QCOMPARE(progress.last(), (QList<QVariant>{ qlonglong(0), qlonglong(0) }));
    QCOMPARE(details.size(), 0);
    QVERIFY(QDir().mkpath(workDir + "/UUPs/sub"));
    sparseFile(workDir + "/UUPs/a.esd", 1024 * MiB);
    sparseFile(workDir + "/UUPs/b.cab", 256 * MiB);
    sparseFile(workDir + "/UUPs/sub/ignored.cab", 512 * MiB);
    job->tick();
    QCOMPARE(progress.last().at(0).toLongLong(), 1280 * MiB);
    QCOMPARE(details.last().at(0).toString(), QStringLiteral("已下载 UUP 文件 1.25 GiB"));
}

void tst_Job::lateTickDoesNothing()
{
    QVERIFY(QDir().mkpath(workDir));
    IsoJob job(workDir, &QDateTime::currentMSecsSinceEpoch, &manager);
    QSignalSpy progress(&job, &IsoJob::progressChanged);
    job.tick();
    QCOMPARE(progress.size(), 0);
    QVERIFY(!job.attach()); // no record: nothing to follow
}

void tst_Job::monitorProgressUnderTestClock()
{
    QVERIFY(QDir().mkpath(workDir + "/UUPs"));
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = recordedJob(&run, &now);
    QVERIFY(job->attach());
    job->setUupFiles({ { "core.esd", 1024 * MiB, {} }, { "updates.cab", 1024 * MiB, {} } });
    QSignalSpy progress(job, &IsoJob::progressChanged);
    QSignalSpy details(job, &IsoJob::detailChanged);
    QSignalSpy stages(job, &IsoJob::stageChanged);

    // Left by an earlier job, and part of this set: done from the start.
    sparseFile(workDir + "/UUPs/core.esd", 1024 * MiB);
    sparseFile(workDir + "/UUPs/older-build.esd", 700 * MiB);
    job->tick();
    QCOMPARE(progress.last(), (QList<QVariant>{ 1024 * MiB, 2048 * MiB }));
    QCOMPARE(details.last().at(0).toString(), QStringLiteral("已下载 1.00 / 2.00 GiB"));

    now += 10000;
    sparseFile(workDir + "/UUPs/updates.cab", 100 * MiB);
    job->tick();
    QCOMPARE(progress.last(), (QList<QVariant>{ 1124 * MiB, 2048 * MiB }));
    QCOMPARE(details.last().at(0).toString(), QStringLiteral("已下载 1.10 / 2.00 GiB · 10.0 MiB/s · 剩余约 2 分钟"));
    QVERIFY(stages.isEmpty());

    // The ISO appears: the conversion has its own stage, a busy bar and the
    // ISO's size.
    now += 1000;
    sparseFile(workDir + "/UUPs/updates.cab", 1024 * MiB);
    sparseFile(workDir + "/x.iso", 40 * MiB);
    job->tick();
    QCOMPARE(stages.size(), 1);
    QCOMPARE(stages.last().at(0).toString(), QStringLiteral("正在转换为 ISO…"));
    QCOMPARE(progress.last(), (QList<QVariant>{ 40 * MiB, qlonglong(0) }));
    QCOMPARE(details.last().at(0).toString(), QStringLiteral("ISO 已写入 0.04 GiB"));
    job->tick();
    QCOMPARE(stages.size(), 1);
}

void tst_Job::monitorConversionLine_data()
{
    QTest::addColumn<bool>("setKnown");
    QTest::addColumn<QString>("detail"); // after the line, before any ISO

    QTest::newRow("set known") << true << "UUP 文件已下载完成（0.50 GiB），正在转换";
    QTest::newRow("set unknown") << false << "已下载 UUP 文件 0.50 GiB";
}

// The run's log says the conversion has begun: the stage changes at once,
// before any ISO exists, and only once.
void tst_Job::monitorConversionLine()
{
    QFETCH(bool, setKnown);
    QFETCH(QString, detail);

    QVERIFY(QDir().mkpath(workDir + "/UUPs"));
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = recordedJob(&run, &now);
    QVERIFY(job->attach());
    if (setKnown)
        job->setUupFiles({ { "core.esd", 1024 * MiB, {} } });
    QSignalSpy stages(job, &IsoJob::stageChanged);
    QSignalSpy details(job, &IsoJob::detailChanged);
    QSignalSpy progress(job, &IsoJob::progressChanged);

    sparseFile(workDir + "/UUPs/core.esd", 512 * MiB);
    writeFile(workDir + "/uup_run.log", "Retrieving aria2 script...\nDownloading UUP files...\n");
    job->tick();
    QVERIFY(stages.isEmpty());

    now += 1000;
    writeFile(workDir + "/uup_run.log",
              "Retrieving aria2 script...\nDownloading UUP files...\nConverting UUP files to ISO...\n");
    job->tick();
    QCOMPARE(stages.size(), 1);
    QCOMPARE(stages.last().at(0).toString(), QStringLiteral("正在转换为 ISO…"));
    QCOMPARE(details.last().at(0).toString(), detail);
    QCOMPARE(progress.last().at(1).toLongLong(), qlonglong(0)); // the bar only shows it is busy
    QVERIFY(!QFileInfo::exists(workDir + "/x.iso"));

    now += 1000;
    sparseFile(workDir + "/x.iso", 40 * MiB);
    job->tick();
    QCOMPARE(stages.size(), 1);
    QCOMPARE(job->state(), IsoJob::Running);
}

void tst_Job::sizeQueryAndRoom_data()
{
    QTest::addColumn<bool>("listServed");
    QTest::addColumn<QString>("shortFolder"); // "work", "output" or none
    QTest::addColumn<QString>("error");       // %1: the short folder
    QTest::addColumn<QString>("logLine");

    // The set: 3 MiB + 5 MiB, as the test pack's run writes it.
    QTest::newRow("fits") << true << "" << "" << "UUP 文件共 2 个，合计 0.01 GiB\n";
    QTest::newRow("work folder short")
            << true << "work"
            << "磁盘空间不足：%1 需要约 0.02 GiB，但只有 0.00 GiB 可用。请清理空间或换一个目录后再开始。"
            << "UUP 文件共 2 个，合计 0.01 GiB\n";
    QTest::newRow("output folder short")
            << true << "output"
            << "磁盘空间不足：%1 需要约 0.01 GiB，但只有 0.00 GiB 可用。请清理空间或换一个目录后再开始。"
            << "UUP 文件共 2 个，合计 0.01 GiB\n";
    QTest::newRow("size unknown: no check") << false << "work" << "" << "[警告] 不知道 UUP 文件的大小，跳过磁盘空间检查\n";
}

void tst_Job::sizeQueryAndRoom()
{
    QFETCH(bool, listServed);
    QFETCH(QString, shortFolder);
    QFETCH(QString, error);
    QFETCH(QString, logLine);

    TestPack pack;
    pack.stepSeconds = 1.5; // the first ticks see the download, not yet the ISO
    LoopbackService::Response zip;
    zip.body = pack.zip();
    zip.chunkDelayMs = 300; // the size query answers first
    const LoopbackService::Response files =
            listServed ? LoopbackService::fileList({ { "core.esd", 3 * MiB }, { "updates.cab", 5 * MiB } })
                       : LoopbackService::json(R"({"response":{"error":"NO_FILES"}})", 400);
    service.setHandler("/get.php", [zip, files](const LoopbackService::Request &request) {
        return LoopbackService::isFileListQuery(request) ? files : zip;
    });
    const QString shortPath = shortFolder == "work" ? workDir : output.path();
    RoomCheck::overrideFreeBytes([shortFolder, shortPath](const QString &path) -> qint64 {
        return !shortFolder.isEmpty() && QDir::cleanPath(path) == shortPath ? 1024 : 1LL << 40;
    });

    UupClient *client = newClient();
    QSignalSpy finished(client, &UupClient::finished);
    QSignalSpy errors(client, &UupClient::errorOccurred);
    QSignalSpy progress(client, &UupClient::progressChanged);
    QString log;
    connect(client, &UupClient::logText, this, [&log](const QString &text) { log += text; });
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !errors.isEmpty(), 30000);
    QVERIFY2(log.contains(logLine), qPrintable(log));

    const QList<LoopbackService::Request> requests = service.requestsFor("/get.php");
    QCOMPARE(requests.size(), 2);
    const bool listFirst = requests.at(0).method == "GET";
    QCOMPARE(requests.at(listFirst ? 1 : 0).method, QByteArray("POST"));
    QCOMPARE(requests.at(listFirst ? 0 : 1).target,
             QByteArray("/get.php?id=0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f&lang=zh-cn&edition=PROFESSIONAL&noLinks=1"));

    if (!error.isEmpty()) {
        // Refused before the run: nothing launched, nothing downloaded.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), error.arg(shortPath));
        QCOMPARE(UupClientProbe::scriptPid(client), quint32(0));
        QVERIFY(!QFileInfo::exists(workDir + "/UUPs"));
        QVERIFY(!log.contains("[4/4]"));
        return;
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    if (listServed) {
        // The bar followed the set's total while the run downloaded.
        bool sawTotal = false;
        for (const QList<QVariant> &args : std::as_const(progress))
            sawTotal = sawTotal || args.at(1).toLongLong() == 8 * MiB;
        QVERIFY(sawTotal);
    }
}

void tst_Job::proxyReachesRun()
{
    QVERIFY(QDir().mkpath(workDir));
    writeFile(workDir + "/uup_autorun.sh", "cd '" + workDir.toUtf8() + "' || exit 1\n"
                                           "echo \"$all_proxy|$https_proxy|$http_proxy\" > proxy.txt.tmp\n"
                                           "mv proxy.txt.tmp proxy.txt\n");
    const QByteArray proxy = "socks5://127.0.0.1:1080";
    const Platform::LaunchResult launched = Platform::launchRun(
            workDir, { { "all_proxy", proxy }, { "https_proxy", proxy }, { "http_proxy", proxy } });
    QVERIFY(launched.ok);
    QTRY_VERIFY(QFileInfo::exists(workDir + "/proxy.txt"));
    QCOMPARE(readFile(workDir + "/proxy.txt"), proxy + '|' + proxy + '|' + proxy + '\n');
}

void tst_Job::proxyHandedToRun_data()
{
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<Platform::RunEnvironment>("environment");
    QTest::newRow("none set") << "" << Platform::RunEnvironment();
    const QByteArray url = "http://127.0.0.1:7890";
    QTest::newRow("http") << QString::fromLatin1(url)
                          << Platform::RunEnvironment{ { "all_proxy", url }, { "https_proxy", url }, { "http_proxy", url } };
    // The run's download tool cannot use it: kept for the program's requests.
    QTest::newRow("socks5") << "socks5://127.0.0.1:1080" << Platform::RunEnvironment();
}

// The job hands its proxy to the launch of the run; the launch here is
// recorded and refused, which ends the job.
void tst_Job::proxyHandedToRun()
{
    QFETCH(QString, proxy);
    QFETCH(Platform::RunEnvironment, environment);

    class LaunchRecorder : public FakeRun
    {
    public:
        QList<Platform::RunEnvironment> launches;
        Platform::LaunchResult launch(const QString &, const Platform::RunEnvironment &variables) override
        {
            launches << variables;
            return {};
        }
    };

    servePack(TestPack().zip());
    LaunchRecorder run;
    auto *job = new IsoJob(workDir, &QDateTime::currentMSecsSinceEpoch, &manager);
    jobs << job;
    job->setSiteBaseUrl(service.baseUrl());
    job->setApiBaseUrl(service.baseUrl());
    job->setRunControl(&run);
    job->setProxy(proxy);
    QSignalSpy failed(job, &IsoJob::failed);
    job->start(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
    QCOMPARE(run.launches, QList<Platform::RunEnvironment>{ environment });
    QCOMPARE(job->state(), IsoJob::Idle);
}

// ---- Hand-off -----------------------------------------------------------

void tst_Job::handOff_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("placed");
    QTest::newRow("free name") << "x.iso" << QStringList() << "x.iso";
    QTest::newRow("third") << "x.iso" << QStringList{ "x.iso", "x (2).iso" } << "x (3).iso";
    QTest::newRow("upper-case suffix") << "X.ISO" << QStringList{ "X.ISO" } << "X (2).ISO";
}

void tst_Job::handOff()
{
    QFETCH(QString, name);
    QFETCH(QStringList, existing);
    QFETCH(QString, placed);
    QVERIFY(QDir().mkpath(workDir));
    for (const QString &file : existing)
        writeFile(output.path() + "/" + file, "old");
    sparseFile(workDir + "/" + name, 60 * MiB);
    writeFile(workDir + "/uup_done.flag", "0\n");
    FakeRun run;
    qint64 now = 1000000;
    IsoJob job(workDir, [&now]() { return now; }, &manager);
    job.setRunControl(&run);
    QVERIFY(TestHelpers::recordRunningJob(workDir, output.path() + "//", 1, now));
    QSignalSpy details(&job, &IsoJob::detailChanged);
    QSignalSpy logs(&job, &IsoJob::logText);
    Ending end(&job);
    QVERIFY(job.attach());
    const QString dest = output.path() + "/" + placed;
    QCOMPARE(end.text, "finished " + dest);
    QCOMPARE(QFileInfo(dest).size(), 60 * MiB);
    QVERIFY(!QFileInfo::exists(workDir + "/" + name));
    QVERIFY(logs.size() >= 2);
    QCOMPARE(logs.at(logs.size() - 2).at(0).toString(), QStringLiteral("ISO 已移动到：%1\n").arg(dest));
    QCOMPARE(details.last().at(0).toString(), placed);
    for (const QString &file : existing)
        QCOMPARE(readFile(output.path() + "/" + file), QByteArray("old"));
}

void tst_Job::handOffWithoutOutputDirectory()
{
    // The ISO cannot be placed: the job still finishes, naming it in W, and
    // the record lets the next start hand it off.
    QVERIFY(QDir().mkpath(workDir));
    sparseFile(workDir + "/x.iso", 60 * MiB);
    writeFile(workDir + "/uup_done.flag", "0\n");
    FakeRun run;
    qint64 now = 1000000;
    IsoJob job(workDir, [&now]() { return now; }, &manager);
    job.setRunControl(&run);
    QVERIFY(TestHelpers::recordRunningJob(workDir, "/proc/version/iso", 1, now));
    QSignalSpy logs(&job, &IsoJob::logText);
    Ending end(&job);
    QVERIFY(job.attach());
    QCOMPARE(end.text, "finished " + workDir + "/x.iso");
    bool warned = false;
    for (const auto &line : std::as_const(logs))
        warned = warned || line.at(0).toString().startsWith(QStringLiteral("[警告] 无法创建输出目录：/proc/version/iso"));
    QVERIFY(warned);
    QVERIFY(QFileInfo::exists(workDir + "/x.iso"));
    const std::optional<JobRecord> record = JobRecord::read(workDir);
    QCOMPARE(record->state, QStringLiteral("completed"));
    QCOMPARE(record->exitCode, QStringLiteral("0"));
    QCOMPARE(record->isoName, QStringLiteral("x.iso"));
}

QTEST_GUILESS_MAIN(tst_Job)
#include "tst_job.moc"
