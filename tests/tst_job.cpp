// The ISO job in the client against the local test service, with test packs
// whose bash script simulates the run. All cases share the work directory
// beside the executable.
#include "client/jobfiles.h"
#include "client/roomcheck.h"
#include "platform/platform.h"
#include "client/uupclient.h"
#include "probes.h"
#include "testhelpers.h"
#include "testpack.h"
#include "loopbackservice.h"
#include "zipwriter.h"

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
    void cleansUpEarlierRun();
    void leftoverIsoMovedOut();
    void leftoverIsoNotMovable();
    void extractionFailures_data();
    void extractionFailures();
    void wholeRun();
    void scriptExitsWithoutIso();
    void secondStartRefusedWhileRunning();
    void cancelRunningJob();
    void cancelDuringRequest();
    void cancelWithoutJob();

    void monitorStability_data();
    void monitorStability();
    void monitorExitFile_data();
    void monitorExitFile();
    void monitorSmallIsoWithExitFileWaitsForLimit();
    void monitorTwoIsos();
    void monitorLogTail();
    void monitorSplitCharacter();
    void monitorDownloadSize();
    void lateTickDoesNothing();
    void monitorProgressUnderTestClock();

    void sizeQueryAndRoom_data();
    void sizeQueryAndRoom();
    void proxyReachesRun();

    void handOff_data();
    void handOff();
    void handOffWithoutOutputDirectory();

private:
    UupClient *newClient();
    void servePack(const QByteArray &zip);
    // The pack requests (POST), without the set's file-list query that
    // shares their path on the test service.
    QList<LoopbackService::Request> packRequests() const;

    LoopbackService service;
    QString workDir;
    QTemporaryDir output;
    QList<UupClient *> clients;
};

void tst_Job::initTestCase()
{
    QVERIFY(service.start());
    workDir = JobFiles::workDirectory();
    QVERIFY(workDir.endsWith(QStringLiteral("/work")));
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
}

UupClient *tst_Job::newClient()
{
    auto *client = new UupClient;
    UupClientProbe::setBaseUrls(client, service.baseUrl(), service.baseUrl());
    clients << client;
    return client;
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
}

void tst_Job::refusedBeforeAnyFile()
{
    QFETCH(QString, uuid);
    QFETCH(QString, lang);
    QFETCH(QString, edition);
    QFETCH(QString, outputDir);
    QFETCH(QString, message);
    QFETCH(bool, workCreated);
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
}

void tst_Job::packAcceptance()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(bool, saved);
    LoopbackService::Response response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Internal Server Error";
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
    QVERIFY(!UupClientProbe::running(client));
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

void tst_Job::leftoverIsoMovedOut()
{
    QVERIFY(QDir().mkpath(workDir));
    writeFile(workDir + "/old.iso", "iso");
    servePack("x");
    UupClient *client = newClient();
    QSignalSpy errors(client, &UupClient::errorOccurred);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QVERIFY(!QFileInfo::exists(workDir + "/old.iso"));
    QCOMPARE(readFile(output.path() + "/old.iso"), QByteArray("iso"));
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(packRequests().size(), 1);
}

void tst_Job::leftoverIsoNotMovable()
{
    // /proc/self exists, so the output directory check passes, but no file
    // can be moved or copied into it, not even by root.
    QVERIFY(QDir().mkpath(workDir));
    writeFile(workDir + "/a.iso", "a");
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
    QTest::newRow("entry escaping W") << escaping.archive() << "^解压失败：.*outside";
    ZipWriter link;
    link.addFile("uup_download_windows.cmd", QByteArray(2000, 'x'));
    link.addSymlink("files", "/tmp");
    QTest::newRow("symbolic link") << link.archive() << "^解压失败：.*symbolic link";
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
    QVERIFY(!UupClientProbe::running(client));
    QVERIFY(!UupClientProbe::monitorActive(client));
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
    QVERIFY(!UupClientProbe::running(client));
    QVERIFY(!UupClientProbe::monitorActive(client));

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

void tst_Job::scriptExitsWithoutIso()
{
    TestPack pack;
    pack.isoMiB = 0;
    pack.exitCode = 7;
    servePack(pack.zip());
    UupClient *client = newClient();
    QSignalSpy errors(client, &UupClient::errorOccurred);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 30000);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("转换脚本已退出（退出码 7），但未检测到 ISO。请查看日志。"));
    QVERIFY(!UupClientProbe::monitorActive(client));
}

void tst_Job::secondStartRefusedWhileRunning()
{
    TestPack pack;
    pack.keepRunning = true;
    servePack(pack.zip());
    UupClient *client = newClient();
    QSignalSpy errors(client, &UupClient::errorOccurred);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_VERIFY_WITH_TIMEOUT(UupClientProbe::monitorActive(client), 20000);
    const QByteArray log = readFile(workDir + "/uup_autorun.cmd");
    client->startJob(testBuild(), "en-us", "CORE", false, false, output.path());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("已有任务正在运行"));
    QVERIFY(UupClientProbe::running(client));
    QCOMPARE(readFile(workDir + "/uup_autorun.cmd"), log); // nothing of W was touched
}

void tst_Job::cancelRunningJob()
{
    TestPack pack;
    pack.keepRunning = true;
    servePack(pack.zip());
    UupClient *client = newClient();
    QSignalSpy logs(client, &UupClient::logText);
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_VERIFY_WITH_TIMEOUT(UupClientProbe::monitorActive(client), 20000);
    const quint32 pid = UupClientProbe::scriptPid(client);
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(workDir + "/uup_run.log").contains("Converting"), 10000);
    QVERIFY(processGroupAlive(pid));

    QElapsedTimer timer;
    timer.start();
    client->cancel();
    QVERIFY(timer.elapsed() < 5500);
    QVERIFY(!processGroupAlive(pid)); // the script and its sleeping child
    QVERIFY(!UupClientProbe::running(client));
    QVERIFY(!UupClientProbe::monitorActive(client));
    QCOMPARE(UupClientProbe::scriptPid(client), 0u);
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
    QVERIFY(UupClientProbe::requestPending(client));

    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("已有任务正在运行"));

    client->cancel();
    QCOMPARE(logs.last().at(0).toString(), QStringLiteral("任务已取消\n"));
    QVERIFY(!UupClientProbe::requestPending(client));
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

void tst_Job::monitorStability_data()
{
    QTest::addColumn<QList<qint64>>("sizes"); // the ISO's size at each tick
    QTest::addColumn<int>("finishedAtTick");  // 0: never
    const qint64 big = 60 * MiB;
    QTest::newRow("fourth equal tick completes") << QList<qint64>{ big, big, big, big } << 4;
    QTest::newRow("growing never completes") << QList<qint64>{ big, big + 1, big + 2, big + 3, big + 4 } << 0;
    QTest::newRow("exactly 50 MiB never completes") << QList<qint64>{ 50 * MiB, 50 * MiB, 50 * MiB, 50 * MiB, 50 * MiB } << 0;
    QTest::newRow("one byte more completes") << QList<qint64>{ 50 * MiB + 1, 50 * MiB + 1, 50 * MiB + 1, 50 * MiB + 1 } << 4;
    QTest::newRow("growth restarts the count") << QList<qint64>{ big, big, big, big + 1, big + 1, big + 1, big + 1 } << 7;
}

void tst_Job::monitorStability()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, finishedAtTick);
    QVERIFY(QDir().mkpath(workDir));
    UupClient *client = newClient();
    UupClientProbe::beginMonitoring(client, workDir, output.path(), QDateTime::currentMSecsSinceEpoch());
    QSignalSpy finished(client, &UupClient::finished);
    int tick = 0;
    for (qint64 size : sizes) {
        ++tick;
        sparseFile(workDir + "/x.iso", size);
        UupClientProbe::tick(client);
        if (!finished.isEmpty())
            break;
    }
    if (finishedAtTick == 0) {
        QVERIFY(finished.isEmpty());
        QVERIFY(UupClientProbe::running(client));
    } else {
        QCOMPARE(finished.size(), 1);
        QCOMPARE(tick, finishedAtTick);
        QCOMPARE(finished.at(0).at(0).toString(), output.path() + "/x.iso");
    }
}

void tst_Job::monitorExitFile_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QString>("code");
    QTest::newRow("Windows form") << QByteArray("0\r\n") << "0";
    QTest::newRow("code 3") << QByteArray("3\n") << "3";
    QTest::newRow("empty") << QByteArray() << "?";
}

void tst_Job::monitorExitFile()
{
    QFETCH(QByteArray, flag);
    QFETCH(QString, code);
    QVERIFY(QDir().mkpath(workDir));
    UupClient *client = newClient();
    UupClientProbe::beginMonitoring(client, workDir, output.path(), QDateTime::currentMSecsSinceEpoch());
    QSignalSpy errors(client, &UupClient::errorOccurred);
    UupClientProbe::tick(client);
    QCOMPARE(errors.size(), 0);
    writeFile(workDir + "/uup_done.flag", flag);
    UupClientProbe::tick(client);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("转换脚本已退出（退出码 %1），但未检测到 ISO。请查看日志。").arg(code));
    QVERIFY(!UupClientProbe::running(client));
}

void tst_Job::monitorSmallIsoWithExitFileWaitsForLimit()
{
    QVERIFY(QDir().mkpath(workDir));
    UupClient *client = newClient();
    qint64 now = 1000000;
    UupClientProbe::setClock(client, [&now]() { return now; });
    UupClientProbe::beginMonitoring(client, workDir, output.path(), now);
    QSignalSpy errors(client, &UupClient::errorOccurred);
    writeFile(workDir + "/uup_done.flag", "0\r\n");
    sparseFile(workDir + "/small.iso", 10 * MiB);
    UupClientProbe::tick(client);
    now += 21600000; // exactly six hours: not beyond
    UupClientProbe::tick(client);
    QCOMPARE(errors.size(), 0);
    now += 1;
    UupClientProbe::tick(client);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("任务超时（6 小时），已停止监控"));
    QVERIFY(!UupClientProbe::running(client));
}

void tst_Job::monitorTwoIsos()
{
    QVERIFY(QDir().mkpath(workDir));
    UupClient *client = newClient();
    UupClientProbe::beginMonitoring(client, workDir, output.path(), QDateTime::currentMSecsSinceEpoch());
    QSignalSpy finished(client, &UupClient::finished);
    sparseFile(workDir + "/B.iso", 60 * MiB);
    sparseFile(workDir + "/a.ISO", 70 * MiB);
    for (int i = 0; i < 4; ++i)
        UupClientProbe::tick(client);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), output.path() + "/a.ISO");
    QVERIFY(QFileInfo::exists(workDir + "/B.iso"));
}

void tst_Job::monitorLogTail()
{
    QVERIFY(QDir().mkpath(workDir));
    UupClient *client = newClient();
    UupClientProbe::beginMonitoring(client, workDir, output.path(), QDateTime::currentMSecsSinceEpoch());
    QSignalSpy logs(client, &UupClient::logText);
    UupClientProbe::tick(client); // no log yet
    QCOMPARE(logs.size(), 0);
    writeFile(workDir + "/uup_run.log", "first line\nsecond");
    UupClientProbe::tick(client);
    QCOMPARE(logs.size(), 1);
    QCOMPARE(logs.at(0).at(0).toString(), QStringLiteral("first line\nsecond"));
    UupClientProbe::tick(client);
    QCOMPARE(logs.size(), 1); // nothing new

    writeFile(workDir + "/uup_run.log", "short"); // replaced by a shorter file
    UupClientProbe::tick(client);
    QCOMPARE(logs.size(), 1);
    writeFile(workDir + "/uup_run.log", "0123456789012345678XYZ"); // grows beyond the old offset (17)
    UupClientProbe::tick(client);
    QCOMPARE(logs.size(), 2);
    QCOMPARE(logs.at(1).at(0).toString(), QStringLiteral("78XYZ"));
}

void tst_Job::monitorSplitCharacter()
{
    // A character whose bytes arrive in two ticks is shown whole.
    QVERIFY(QDir().mkpath(workDir));
    UupClient *client = newClient();
    UupClientProbe::beginMonitoring(client, workDir, output.path(), QDateTime::currentMSecsSinceEpoch());
    QString shown;
    connect(client, &UupClient::logText, this, [&shown](const QString &text) { shown += text; });
    const QByteArray encoded = QStringLiteral("下载中\n").toLocal8Bit();
    writeFile(workDir + "/uup_run.log", encoded.left(4));
    UupClientProbe::tick(client);
    writeFile(workDir + "/uup_run.log", encoded);
    UupClientProbe::tick(client);
    QCOMPARE(shown, QStringLiteral("下载中\n"));
}

void tst_Job::monitorDownloadSize()
{
    QVERIFY(QDir().mkpath(workDir));
    UupClient *client = newClient();
    UupClientProbe::beginMonitoring(client, workDir, output.path(), QDateTime::currentMSecsSinceEpoch());
    QSignalSpy progress(client, &UupClient::progressChanged);
    QSignalSpy details(client, &UupClient::detailChanged);
    UupClientProbe::tick(client);
    QCOMPARE(progress.last(), (QList<QVariant>{ qlonglong(0), qlonglong(0) }));
    QCOMPARE(details.size(), 0);
    QVERIFY(QDir().mkpath(workDir + "/UUPs/sub"));
    sparseFile(workDir + "/UUPs/a.esd", 1024 * MiB);
    sparseFile(workDir + "/UUPs/b.cab", 256 * MiB);
    sparseFile(workDir + "/UUPs/sub/ignored.cab", 512 * MiB);
    UupClientProbe::tick(client);
    QCOMPARE(progress.last().at(0).toLongLong(), 1280 * MiB);
    QCOMPARE(details.last().at(0).toString(), QStringLiteral("已下载 UUP 文件 1.25 GiB"));
}

void tst_Job::lateTickDoesNothing()
{
    QVERIFY(QDir().mkpath(workDir));
    UupClient *client = newClient();
    QSignalSpy progress(client, &UupClient::progressChanged);
    UupClientProbe::tick(client);
    QCOMPARE(progress.size(), 0);
}

void tst_Job::monitorProgressUnderTestClock()
{
    QVERIFY(QDir().mkpath(workDir + "/UUPs"));
    UupClient *client = newClient();
    qint64 now = 1000000;
    UupClientProbe::setClock(client, [&now]() { return now; });
    UupClientProbe::beginMonitoring(client, workDir, output.path(), now);
    UupClientProbe::setFiles(client, { { "core.esd", 1024 * MiB, {} }, { "updates.cab", 1024 * MiB, {} } });
    QSignalSpy progress(client, &UupClient::progressChanged);
    QSignalSpy details(client, &UupClient::detailChanged);
    QSignalSpy stages(client, &UupClient::stageChanged);

    // Left by an earlier job, and part of this set: done from the start.
    sparseFile(workDir + "/UUPs/core.esd", 1024 * MiB);
    sparseFile(workDir + "/UUPs/older-build.esd", 700 * MiB);
    UupClientProbe::tick(client);
    QCOMPARE(progress.last(), (QList<QVariant>{ 1024 * MiB, 2048 * MiB }));
    QCOMPARE(details.last().at(0).toString(), QStringLiteral("已下载 1.00 / 2.00 GiB"));

    now += 10000;
    sparseFile(workDir + "/UUPs/updates.cab", 100 * MiB);
    UupClientProbe::tick(client);
    QCOMPARE(progress.last(), (QList<QVariant>{ 1124 * MiB, 2048 * MiB }));
    QCOMPARE(details.last().at(0).toString(), QStringLiteral("已下载 1.10 / 2.00 GiB · 10.0 MiB/s · 剩余约 2 分钟"));
    QVERIFY(stages.isEmpty());

    // The ISO appears: the conversion has its own stage, a busy bar and the
    // ISO's size.
    now += 1000;
    sparseFile(workDir + "/UUPs/updates.cab", 1024 * MiB);
    sparseFile(workDir + "/x.iso", 40 * MiB);
    UupClientProbe::tick(client);
    QCOMPARE(stages.size(), 1);
    QCOMPARE(stages.last().at(0).toString(), QStringLiteral("正在转换为 ISO…"));
    QCOMPARE(progress.last(), (QList<QVariant>{ 40 * MiB, qlonglong(0) }));
    QCOMPARE(details.last().at(0).toString(), QStringLiteral("ISO 已写入 0.04 GiB"));
    UupClientProbe::tick(client);
    QCOMPARE(stages.size(), 1);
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
    QVERIFY(QDir().mkpath(output.path()));
    for (const QString &file : existing)
        writeFile(output.path() + "/" + file, "old");
    writeFile(workDir + "/" + name, "new iso");
    UupClient *client = newClient();
    UupClientProbe::beginMonitoring(client, workDir, output.path() + "//", 0);
    QSignalSpy details(client, &UupClient::detailChanged);
    QSignalSpy logs(client, &UupClient::logText);
    const QString dest = UupClientProbe::moveIsoToOutput(client, workDir + "/" + name);
    QCOMPARE(dest, output.path() + "/" + placed);
    QCOMPARE(readFile(dest), QByteArray("new iso"));
    QVERIFY(!QFileInfo::exists(workDir + "/" + name));
    QCOMPARE(details.last().at(0).toString(), placed);
    QCOMPARE(logs.last().at(0).toString(), QStringLiteral("ISO 已移动到：%1\n").arg(dest));
    for (const QString &file : existing)
        QCOMPARE(readFile(output.path() + "/" + file), QByteArray("old"));
}

void tst_Job::handOffWithoutOutputDirectory()
{
    // The ISO cannot be placed: the job still finishes, naming it in W.
    QVERIFY(QDir().mkpath(workDir));
    UupClient *client = newClient();
    UupClientProbe::beginMonitoring(client, workDir, "/proc/version/iso", QDateTime::currentMSecsSinceEpoch());
    QSignalSpy finished(client, &UupClient::finished);
    QSignalSpy logs(client, &UupClient::logText);
    sparseFile(workDir + "/x.iso", 60 * MiB);
    for (int i = 0; i < 4; ++i)
        UupClientProbe::tick(client);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), workDir + "/x.iso");
    QVERIFY(logs.at(logs.size() - 2).at(0).toString().startsWith(QStringLiteral("[警告] 无法创建输出目录：/proc/version/iso")));
    QVERIFY(QFileInfo::exists(workDir + "/x.iso"));
    QVERIFY(UupClientProbe::moveIsoToOutput(client, workDir + "/missing.iso") == workDir + "/missing.iso");
}

QTEST_GUILESS_MAIN(tst_Job)
#include "tst_job.moc"
