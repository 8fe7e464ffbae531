// The ISO job in the client against the local test service, with test packs
// whose bash script simulates the run, and the job's monitor driven tick by
// tick on a temporary work directory with a test clock and a test run.
#include "client/job/isohandoff.h"
#include "client/job/isojob.h"
#include "client/job/jobfiles.h"
#include "client/job/jobrecord.h"
#include "client/proxysettings.h"
#include "client/job/roomcheck.h"
#include "client/job/runidentity.h"
#include "client/job/uupfilelist.h"
#include "client/job/workfolder.h"
#include "jobfixture.h"
#include "platform/platform.h"
#include "probes.h"
#include "testhelpers.h"
#include "testpack.h"
#include "loopbackservice.h"
#include "zipwriter.h"

#include <QDirIterator>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

using JobCase::MiB;
using JobCase::testBuild;
using JobCase::jobBusy;
using JobCase::writeFile;

void sparseFile(const QString &path, qint64 size)
{
    QVERIFY2(TestHelpers::sparseFile(path, size), qPrintable(path));
}

using TestHelpers::readFile;
using TestHelpers::processGroupAlive;
using TestHelpers::FakeRun;

// The job's end as the tests read it: "finished <path>", "failed <message>",
// or "running".
struct Ending
{
    explicit Ending(IsoJob *job)
    {
        QObject::connect(job, &IsoJob::finished, job, [this](const JobOutcome &outcome) {
            text = "finished " + outcome.isoPath;
            ++count;
        });
        QObject::connect(job, &IsoJob::failed, job, [this](const QString &message) { text = "failed " + message; ++count; });
    }
    QString text = QStringLiteral("running");
    int count = 0;
};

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
    void finishedIsoAfterCrash_data();
    void finishedIsoAfterCrash();
    void startRefusesLinks_data();
    void startRefusesLinks();
    void extractionFailures_data();
    void extractionFailures();
    void wholeRun();
    void cancelWhileHashing();
    void scriptFails_data();
    void scriptFails();
    void secondStartRefusedWhileRunning();
    void twoClientsOnOneWorkDirectory();
    void restartFollowsLiveRun();
    void restartFinishesEndedRun();
    void cancelRunningJob();
    void cancelEndsHelperInItsOwnSession();
    void cancelDuringRequest();
    void cancelWithoutJob();
    void statusAfterEnding_data();
    void statusAfterEnding();
    void cancelThatCannotEndRun_data();
    void cancelThatCannotEndRun();
    void cancelWaitsOffTheGuiThread();

    void monitorEnding_data();
    void monitorEnding();
    void monitorRunCancelledElsewhere();
    void monitorWriterStallsThenGrows();
    void monitorTimeLimit_data();
    void monitorTimeLimit();
    void recordReaders_data();
    void recordReaders();
    void pidsNeverSignalled_data();
    void pidsNeverSignalled();
    void processIdentity();
    void monitorTwoIsos();
    void monitorLogTail();
    void monitorLogBurst();
    void monitorSplitCharacter();
    void monitorDownloadSize();
    void lateTickDoesNothing();
    void monitorProgressUnderTestClock();
    void monitorConversionLine_data();
    void monitorConversionLine();
    void progressSteps_data();
    void progressSteps();
    void progressStepsOfAJob();
    void reattachShowsEverything();
    void recordRequestAndFiles_data();
    void recordRequestAndFiles();
    void retryReusesDownloadedSet();
    void cancelQuestion_data();
    void cancelQuestion();
    void cancelQuestionMatchesStatus_data();
    void cancelQuestionMatchesStatus();
    void retryAfterRestart_data();
    void retryAfterRestart();
    void retryHeldToCatalogue_data();
    void retryHeldToCatalogue();

    void sizeQueryAndRoom_data();
    void sizeQueryAndRoom();
    void proxyReachesRun();
    void proxyHandedToRun_data();
    void proxyHandedToRun();
    void launchWaitsOffTheGuiThread_data();
    void launchWaitsOffTheGuiThread();

    void handOff_data();
    void handOff();
    void handOffWithoutOutputDirectory();
    void handOffWays_data();
    void handOffWays();
    void handOffStopped_data();
    void handOffStopped();

private:
    // A client whose job runs a pack that keeps running until it is ended.
    IsoJob *startKeptRun();
    // The pack requests (POST), without the set's file-list query that
    // shares their path on the test service.
    QList<LoopbackService::Request> packRequests() const;
    // Whether W's record names a run that is going, by the program's own check.
    bool recordedRunAlive() const;
    // A job whose record shows it handing off W's ISO `name` of `size` bytes
    // to the output when the program ended; attach() hands it off.
    IsoJob *handingOffJob(FakeRun *run, const QString &name, qint64 size);
    // Starts the next job in W with the platform's disks, and waits for it to
    // end at the pack (the test service serves none).
    void startNextJob(QString *log);

    JobFixture fixture;
    // The fixture's parts under the short names every case uses.
    LoopbackService &service = fixture.service();
    const QString workDir = fixture.workDirectory();
    const QString outputFolder = fixture.outputDirectory();
};

void tst_Job::initTestCase()
{
    QVERIFY(fixture.start());
}

void tst_Job::init()
{
    QVERIFY(fixture.prepareCase());
}

void tst_Job::cleanup()
{
    RoomCheck::overrideFreeBytes({});
    RoomCheck::overrideFileSystem({});
    IsoHandoff::overrideOperations(std::nullopt);
    fixture.cleanup();
}

IsoJob *tst_Job::startKeptRun()
{
    TestPack pack;
    pack.keepRunning = true;
    IsoJob *client = fixture.startedJob(pack.zip(), outputFolder);
    if (!QTest::qWaitFor([client]() { return client->state() == IsoJob::Running; }, 20000))
        qWarning("the kept run did not start");
    return client;
}

IsoJob *tst_Job::handingOffJob(FakeRun *run, const QString &name, qint64 size)
{
    run->running = false;
    const qint64 now = 1000000;
    IsoJob *job = fixture.jobOnClock([now]() { return now; });
    job->setRunControl(run);
    JobRecord record;
    if (!TestHelpers::recordRunningJob(workDir, outputFolder, FakeRun::Pid, now, FakeRun::identity())
        || !TestHelpers::sparseFile(workDir + "/" + name, size))
        qWarning("the hand-off could not be set up");
    record = JobRecord::read(workDir).value_or(JobRecord());
    record.state = JobState::HandingOff;
    record.exitCode = QStringLiteral("0");
    record.isoName = name;
    record.write(workDir);
    return job;
}

void tst_Job::startNextJob(QString *log)
{
    IsoHandoff::overrideOperations(std::nullopt);
    RoomCheck::overrideFileSystem({});
    fixture.servePack("x");
    IsoJob *client = fixture.newJob();
    QSignalSpy errors(client, &IsoJob::failed);
    connect(client, &IsoJob::logText, this, [log](const QString &text) { *log += text; });
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 15000);
    QVERIFY2(errors.at(0).at(0).toString().startsWith(QStringLiteral("转换包内容异常")),
             qPrintable(errors.at(0).at(0).toString()));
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

bool tst_Job::recordedRunAlive() const
{
    const std::optional<JobRecord> record = JobRecord::read(workDir);
    RunControl processes;
    return record && record->live()
            && RunIdentity::check(*record, processes).verdict == RunIdentity::Verdict::Alive;
}

void tst_Job::refusedBeforeAnyFile_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QStringList>("offered"); // the build's languages and editions as listed; empty: not asked
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("workCreated");
    const QStringList none;
    const QStringList listed { "zh-cn", "en-us", "neutral", "PROFESSIONAL", "CORE", "APP" };
    QTest::newRow("no uuid") << "" << "zh-cn" << "PROFESSIONAL" << "/tmp/x" << none << "请先选择构建、语言和版本" << false;
    QTest::newRow("no language") << "u" << "" << "PROFESSIONAL" << "/tmp/x" << none << "请先选择构建、语言和版本" << false;
    QTest::newRow("no edition") << "u" << "zh-cn" << "" << "/tmp/x" << none << "请先选择构建、语言和版本" << false;
    QTest::newRow("neutral") << "u" << "neutral" << "APP" << "/tmp/x" << listed
                             << "语言 neutral 只有应用商店应用包，不能制作 ISO，请选择一种语言" << false;
    QTest::newRow("Store apps") << "u" << "zh-cn" << "APP_MOMENT" << "/tmp/x" << none
                                << "版本 APP_MOMENT 是应用商店应用包，不能制作 ISO，请选择一个 Windows 版本" << false;
    QTest::newRow("language not listed") << "u" << "de-de" << "CORE" << "/tmp/x" << listed
                                         << "该构建没有语言 de-de，可用的语言：en-us、zh-cn" << false;
    QTest::newRow("edition not listed") << "u" << "zh-cn" << "EDUCATION" << "/tmp/x" << listed
                                        << "该构建在 zh-cn 下没有版本 EDUCATION，可用的版本：PROFESSIONAL、CORE" << false;
    QTest::newRow("empty output directory") << "u" << "zh-cn" << "CORE" << "" << none << "请设置 ISO 输出目录" << false;
    QTest::newRow("relative output directory") << "u" << "zh-cn" << "CORE" << "my isos" << listed
            << "输出目录必须是完整路径（例如 D:\\ISO 或 /home/用户名/ISO），不能是相对路径：my isos" << false;
    QTest::newRow("output directory under a file") << "u" << "zh-cn" << "CORE" << "/proc/version/iso" << none
                                                   << "无法创建输出目录：/proc/version/iso" << true;
    QTest::newRow("output is W") << "u" << "zh-cn" << "CORE" << "<W>" << none << "输出目录不能是工作目录或其中的文件夹：<W>" << true;
    QTest::newRow("output inside W") << "u" << "zh-cn" << "CORE" << "<W>/iso/../out" << none
                                     << "输出目录不能是工作目录或其中的文件夹：<W>/iso/../out" << true;
}

void tst_Job::refusedBeforeAnyFile()
{
    QFETCH(QString, uuid);
    QFETCH(QString, lang);
    QFETCH(QString, edition);
    QFETCH(QString, outputDir);
    QFETCH(QStringList, offered);
    QFETCH(QString, message);
    QFETCH(bool, workCreated);
    outputDir.replace("<W>", workDir);
    message.replace("<W>", workDir);
    IsoJob *client = fixture.newJob();
    QSignalSpy errors(client, &IsoJob::failed);
    UupBuild build = testBuild();
    build.uuid = uuid;
    JobRequest request = TestHelpers::jobRequest(build, lang, edition, true, false, outputDir);
    request.offeredLangs = offered.filter(QRegularExpression("^[a-z]+(-[a-z]+)?$"));
    request.offeredEditions = offered.filter(QRegularExpression("^[A-Z_]+$"));
    client->start(request);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), message);
    QCOMPARE(QFileInfo::exists(workDir), workCreated);
    QTest::qWait(20);
    QVERIFY(service.requests().isEmpty());
}

void tst_Job::packRequest_data()
{
    QTest::addColumn<QStringList>("editions");
    QTest::addColumn<QStringList>("extras");
    QTest::addColumn<bool>("updates");
    QTest::addColumn<bool>("esd");
    QTest::addColumn<QByteArray>("edition"); // the pack request's value
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("listEditions"); // the size query's fields
    const QStringList pro{ "PROFESSIONAL" };
    const QByteArray onePro = "edition=PROFESSIONAL";
    QTest::newRow("no options") << pro << QStringList() << false << false << QByteArray("professional")
                                << QByteArray("autodl=2") << onePro;
    QTest::newRow("updates") << pro << QStringList() << true << false << QByteArray("professional")
                             << QByteArray("autodl=2&updates=1") << onePro;
    QTest::newRow("esd") << pro << QStringList() << false << true << QByteArray("professional")
                         << QByteArray("autodl=2&esd=1") << onePro;
    QTest::newRow("both") << pro << QStringList() << true << true << QByteArray("professional")
                          << QByteArray("autodl=2&updates=1&esd=1") << onePro;
    QTest::newRow("two base editions") << QStringList{ "PROFESSIONAL", "CORE" } << QStringList() << true << false
                                       << QByteArray("professional;core") << QByteArray("autodl=2&updates=1")
                                       << QByteArray("edition[]=PROFESSIONAL&edition[]=CORE");
    QTest::newRow("additional editions") << pro << QStringList{ "Enterprise", "Education" } << false << false
                                         << QByteArray("professional")
                                         << QByteArray("autodl=3&virtualEditions[]=Enterprise&virtualEditions[]=Education")
                                         << onePro;
    QTest::newRow("both kinds, with the options")
            << QStringList{ "PROFESSIONAL", "CORE" } << QStringList{ "CoreSingleLanguage", "Enterprise" } << true << true
            << QByteArray("professional;core")
            << QByteArray("autodl=3&updates=1&esd=1&virtualEditions[]=CoreSingleLanguage&virtualEditions[]=Enterprise")
            << QByteArray("edition[]=PROFESSIONAL&edition[]=CORE");
}

void tst_Job::packRequest()
{
    QFETCH(QStringList, editions);
    QFETCH(QStringList, extras);
    QFETCH(bool, updates);
    QFETCH(bool, esd);
    QFETCH(QByteArray, edition);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, listEditions);
    fixture.servePack("not a zip");
    IsoJob *client = fixture.newJob();
    QSignalSpy stages(client, &IsoJob::stageChanged);
    QSignalSpy logs(client, &IsoJob::logText);
    QSignalSpy errors(client, &IsoJob::failed);
    JobRequest request = TestHelpers::jobRequest(testBuild(), "zh-cn", editions.first(), updates, esd, outputFolder);
    request.editions = editions;
    request.extraEditions = extras;
    client->start(request);
    QTRY_COMPARE(errors.size(), 1);
    QTRY_COMPARE(service.requestsFor("/get.php").size(), 2); // the size query as well

    const QByteArray target = "/get.php?id=0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f&pack=zh-cn&edition=" + edition;
    const QList<LoopbackService::Request> posts = packRequests();
    QCOMPARE(posts.size(), 1);
    const LoopbackService::Request &post = posts.first();
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.target, target);
    QCOMPARE(post.body, body);
    QCOMPARE(post.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(post.headers.value("user-agent"), QByteArray("Kilnworth/1.0 (Qt6)"));
    QCOMPARE(stages.at(0).at(0).toString(), QStringLiteral("正在生成 UUP 转换包…"));
    QCOMPARE(logs.at(0).at(0).toString(), QStringLiteral("[1/4] 请求官方转换包：%1%2\n").arg(service.baseUrl(), target));
    // As the site reads the form: every base edition, the list from the body.
    const LoopbackService::PackForm form = LoopbackService::packForm(post);
    QCOMPARE(form.editions, editions);
    QCOMPARE(form.virtualEditions, extras);
    QCOMPARE(form.autodl, extras.isEmpty() ? 2 : 3);
    QVERIFY(LoopbackService::packRefusal(form, 22621).isEmpty());

    // The size query in the JSON API's own form, which it does not refuse.
    LoopbackService::Request query;
    for (const LoopbackService::Request &sent : service.requestsFor("/get.php")) {
        if (LoopbackService::isFileListQuery(sent))
            query = sent;
    }
    QCOMPARE(query.target, "/get.php?id=0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f&lang=zh-cn&" + listEditions + "&noLinks=1");
    bool refused = true;
    QCOMPARE(LoopbackService::fileListEditions(query, &refused), editions);
    QVERIFY(!refused);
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
    IsoJob *client = fixture.newJob();
    QSignalSpy errors(client, &IsoJob::failed);
    QSignalSpy logs(client, &IsoJob::logText);
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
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
    IsoJob *client = fixture.newJob();
    QSignalSpy details(client, &IsoJob::detailChanged);
    QSignalSpy progress(client, &IsoJob::progressChanged);
    QSignalSpy errors(client, &IsoJob::failed);
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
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
    IsoJob *client = fixture.newJob();
    client->setPackIdleTimeout(idleMs);
    QSignalSpy errors(client, &IsoJob::failed);
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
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
    fixture.servePack("x");
    IsoJob *client = fixture.newJob();
    QSignalSpy errors(client, &IsoJob::failed);
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    // Before the request is answered, the old files are gone already.
    QCOMPARE(QDir(workDir).entryList({ "uup_*" }, QDir::Files), QStringList());
    QVERIFY(QFileInfo::exists(workDir + "/keep.txt"));
    QVERIFY(QFileInfo::exists(workDir + "/UUPs/core.esd"));
    QTRY_COMPARE(errors.size(), 1);

    // An empty UUPs folder goes.
    QVERIFY(QFile::remove(workDir + "/UUPs/core.esd"));
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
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
    // Written a day ago: a run without a process id that still changed its
    // files would still count as going.
    QFile iso(workDir + "/old.iso");
    QVERIFY(iso.open(QIODevice::ReadWrite));
    QVERIFY(iso.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    iso.close();
    if (!recordState.isEmpty()) {
        JobRecord record;
        record.state = *JobStates::fromWord(recordState);
        record.exitCode = exitCode;
        record.isoName = recordedIso;
        record.pid = 0; // no process: nothing of it is alive
        QVERIFY(record.write(workDir));
    }
    fixture.servePack("x");
    IsoJob *client = fixture.newJob();
    QSignalSpy errors(client, &IsoJob::failed);
    QString log;
    connect(client, &IsoJob::logText, this, [&log](const QString &text) { log += text; });
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_VERIFY(!QFileInfo::exists(workDir + "/old.iso"));
    if (handedOff) {
        QCOMPARE(readFile(outputFolder + "/old.iso"), QByteArray("iso"));
    } else {
        // Set aside under a name no rule takes for a result, and said so.
        QCOMPARE(QDir(outputFolder).entryList(QDir::Files), QStringList());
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
    record.state = JobState::Completed;
    record.exitCode = QStringLiteral("0");
    record.isoName = QStringLiteral("a.iso");
    QVERIFY(record.write(workDir));
    IsoJob *client = fixture.newJob();
    QSignalSpy errors(client, &IsoJob::failed);
    QSignalSpy logs(client, &IsoJob::logText);
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, "/proc/self"));
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("工作目录里还有上次生成的 ISO，无法移动到输出目录，请手动处理后再开始：%1/a.iso").arg(workDir));
    QCOMPARE(logs.last().at(0).toString(),
             QStringLiteral("[警告] ISO 已生成在 %1/a.iso，但无法移动到 /proc/self（检查权限或剩余空间）\n").arg(workDir));
    QVERIFY(QFileInfo::exists(workDir + "/a.iso"));
    QTest::qWait(50);
    QVERIFY(service.requestsFor("/get.php").isEmpty());
    QVERIFY(!jobBusy(client));
}

void tst_Job::finishedIsoAfterCrash_data()
{
    QTest::addColumn<QString>("recordState");
    QTest::addColumn<QString>("exitFile"); // "-": none
    QTest::addColumn<int>("isoMiB");
    QTest::addColumn<bool>("viaAttach");   // the window's start rather than a new job's
    QTest::addColumn<bool>("handedOff");
    QTest::newRow("killed during the hand-off, next job") << "handing-off" << "0\n" << 60 << false << true;
    QTest::newRow("killed during the hand-off, window start") << "handing-off" << "0\n" << 60 << true << true;
    QTest::newRow("killed during the hand-off, no exit file") << "handing-off" << "-" << 60 << true << true;
    QTest::newRow("killed while its run ended with 0, next job") << "running" << "0\n" << 60 << false << true;
    QTest::newRow("killed while its run ended with 0, window start") << "running" << "0\n" << 60 << true << true;
    QTest::newRow("its run ended with 3") << "running" << "3\n" << 60 << false << false;
    QTest::newRow("its run ended with 0, ISO too small") << "running" << "0\n" << 10 << false << false;
    QTest::newRow("killed mid-run, no exit file") << "running" << "-" << 60 << false << false;
}

// A program killed while its run finished, or while it moved the ISO out:
// the next start finishes the hand-off and never takes the complete image
// for an unfinished one.
void tst_Job::finishedIsoAfterCrash()
{
    QFETCH(QString, recordState);
    QFETCH(QString, exitFile);
    QFETCH(int, isoMiB);
    QFETCH(bool, viaAttach);
    QFETCH(bool, handedOff);
    const QString name = QStringLiteral("22621.1_PRO_X64_ZH-CN.ISO");
    QVERIFY(QDir().mkpath(workDir));
    sparseFile(workDir + "/" + name, isoMiB * MiB);
    if (exitFile != "-")
        writeFile(workDir + "/uup_done.flag", exitFile.toLatin1());
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch() - 3600000;
    // An identity that no live process has: the run has ended.
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, TestHelpers::deadPid(), startedAt, { 1, QString() }));
    std::optional<JobRecord> record = JobRecord::read(workDir);
    QVERIFY(record);
    record->state = *JobStates::fromWord(recordState);
    if (recordState == "handing-off") {
        record->exitCode = QStringLiteral("0");
        record->isoName = name;
    }
    QVERIFY(record->write(workDir));
    fixture.servePack("x");
    IsoJob *client = fixture.newJob();
    QSignalSpy finished(client, &IsoJob::finished);
    QString log;
    connect(client, &IsoJob::logText, this, [&log](const QString &text) { log += text; });
    if (viaAttach)
        client->attach();
    else
        client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));

    QTRY_COMPARE(QFileInfo::exists(outputFolder + "/" + name), handedOff);
    QCOMPARE(QFileInfo::exists(workDir + "/" + name + ".partial"), !handedOff);
    if (handedOff) {
        QCOMPARE(QFileInfo(outputFolder + "/" + name).size(), isoMiB * MiB);
        // The window's start tells it by the ending itself.
        if (!viaAttach || recordState == "handing-off")
            QVERIFY2(log.contains(QStringLiteral("上次的任务已完成")), qPrintable(log));
        if (viaAttach) {
            QTRY_COMPARE(finished.size(), 1);
            QCOMPARE(JobRecord::read(workDir)->state, JobState::Completed);
        }
    }
}

void tst_Job::startRefusesLinks_data()
{
    QTest::addColumn<QString>("linked"); // "work" or "UUPs"
    QTest::newRow("UUPs a link to the user's folder") << "UUPs";
    QTest::newRow("the work folder a link") << "work";
}

// A link where the work folder or its "UUPs" should be would carry the
// job's downloads, clean-up and deletions into the user's files.
void tst_Job::startRefusesLinks()
{
    QFETCH(QString, linked);
    const QString decoy = fixture.baseDirectory() + "/decoy";
    QVERIFY(QDir().mkpath(decoy + "/photos"));
    writeFile(decoy + "/thesis.txt", "mine");
    writeFile(decoy + "/uup_notes.txt", "mine too");
    writeFile(decoy + "/Win11_backup.iso", "backup");
    writeFile(decoy + "/photos/holiday.jpg", "jpg");
    if (linked == "work") {
        QVERIFY(QFile::link(decoy, workDir));
    } else {
        QVERIFY(QDir().mkpath(workDir));
        QVERIFY(QFile::link(decoy, workDir + "/UUPs"));
    }
    fixture.servePack("x");
    IsoJob *client = fixture.newJob();
    QSignalSpy errors(client, &IsoJob::failed);
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.at(0).at(0).toString().contains(QStringLiteral("链接")), qPrintable(errors.at(0).at(0).toString()));
    QVERIFY(!jobBusy(client));
    QVERIFY(packRequests().isEmpty());
    QStringList left = QDir(decoy).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.sort();
    QCOMPARE(left, (QStringList{ "Win11_backup.iso", "photos", "thesis.txt", "uup_notes.txt" }));
    QCOMPARE(readFile(decoy + "/photos/holiday.jpg"), QByteArray("jpg"));
    QFile::remove(linked == "work" ? workDir : workDir + "/UUPs");
    QDir(decoy).removeRecursively();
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
    fixture.servePack(zip);
    IsoJob *client = fixture.newJob();
    QSignalSpy errors(client, &IsoJob::failed);
    QSignalSpy stages(client, &IsoJob::stageChanged);
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_COMPARE(errors.size(), 1);
    const QString text = errors.at(0).at(0).toString();
    QVERIFY2(QRegularExpression(message).match(text).hasMatch(), qPrintable(text));
    QVERIFY(!jobBusy(client));
    QVERIFY(!(client->state() == IsoJob::Running));
    QVERIFY(!QFileInfo::exists(QFileInfo(workDir).path() + "/escaped.txt"));
    QVERIFY(!QFileInfo::exists(workDir + "/uup_run.log")); // nothing was launched
}

void tst_Job::wholeRun()
{
    TestPack pack;
    fixture.servePack(pack.zip());
    IsoJob *client = fixture.newJob();
    QSignalSpy finished(client, &IsoJob::finished);
    QSignalSpy errors(client, &IsoJob::failed);
    QSignalSpy stages(client, &IsoJob::stageChanged);
    QString log;
    connect(client, &IsoJob::logText, this, [&log](const QString &text) { log += text; });
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", true, false, outputFolder));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !errors.isEmpty(), 30000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));

    const QString iso = outputFolder + "/" + pack.isoName;
    QCOMPARE(QFileInfo(iso).size(), 60 * MiB);
    QVERIFY(!QFileInfo::exists(workDir + "/" + pack.isoName));
    QCOMPARE(stages.last().at(0).toString(), QStringLiteral("ISO 制作完成"));

    // The job's last step is the ISO's checksum, and its outcome carries it:
    // the window and the console program tell the same figure.
    QFile isoFile(iso);
    QVERIFY(isoFile.open(QIODevice::ReadOnly));
    QCryptographicHash sha(QCryptographicHash::Sha256);
    QVERIFY(sha.addData(&isoFile));
    const QString hex = QString::fromLatin1(sha.result().toHex());
    const JobOutcome outcome = finished.at(0).at(0).value<JobOutcome>();
    QCOMPARE(outcome.kind, JobOutcome::Kind::Completed);
    QCOMPARE(outcome.isoPath, iso);
    QVERIFY(outcome.delivered);
    QCOMPARE(outcome.sha256, hex);
    QCOMPARE(outcome.sumFile, iso + ".sha256");
    QCOMPARE(outcome.editions, QStringList{ "PROFESSIONAL" });
    QCOMPARE(client->outcome().sha256, hex);
    QCOMPARE(readFile(iso + ".sha256"), (hex + "  " + pack.isoName + "\n").toUtf8());
    QVERIFY(log.contains(QStringLiteral("SHA-256：%1\n").arg(hex)));
    QVERIFY(stages.contains(QVariantList{ QStringLiteral("正在校验 ISO（SHA-256）…") }));
    // The ISO was in place before its checksum: the record said so meanwhile.
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Completed);
    for (const QString step : { "[1/4]", "[2/4]", "[3/4]", "[4/4]", "Retrieving aria2 script...", "Done.",
                                "ISO 已移动到：", "ISO 已生成：" })
        QVERIFY2(log.contains(step), qPrintable(step));
    QVERIFY(log.contains(QStringLiteral("ISO 已生成：%1\n").arg(iso)));
    QVERIFY(!jobBusy(client));
    QVERIFY(!(client->state() == IsoJob::Running));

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

// A cancel while the ISO is hashed gives up only the checksum: the ISO is
// made and in place, and the job completes without it.
void tst_Job::cancelWhileHashing()
{
    TestPack pack;
    fixture.servePack(pack.zip());
    IsoJob *client = fixture.newJob();
    QSignalSpy finished(client, &IsoJob::finished);
    QSignalSpy errors(client, &IsoJob::failed);
    QSignalSpy cancelled(client, &IsoJob::cancelled);
    connect(client, &IsoJob::stateChanged, this, [client](IsoJob::State state) {
        if (state == IsoJob::Hashing) {
            QVERIFY(client->cancelQuestion().isEmpty()); // nothing to lose but the checksum
            client->cancel();
        }
    });
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !errors.isEmpty(), 30000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    QVERIFY(cancelled.isEmpty());
    const QString iso = outputFolder + "/" + pack.isoName;
    const JobOutcome outcome = finished.at(0).at(0).value<JobOutcome>();
    QCOMPARE(outcome.kind, JobOutcome::Kind::Completed);
    QCOMPARE(outcome.isoPath, iso);
    QVERIFY(outcome.sha256.isEmpty());
    QCOMPARE(outcome.checksumError, QStringLiteral("校验已取消"));
    QCOMPARE(QFileInfo(iso).size(), 60 * MiB);
    QVERIFY(!QFileInfo::exists(iso + ".sha256"));
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Completed);
    QVERIFY(!client->canRetry()); // a completed job is not made again
    QTest::qWait(50); // the hasher says nothing more
    QCOMPARE(finished.size(), 1);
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
    fixture.servePack(pack.zip());
    IsoJob *client = fixture.newJob();
    QSignalSpy errors(client, &IsoJob::failed);
    QSignalSpy finished(client, &IsoJob::finished);
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 30000);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("转换脚本失败（退出码 7）：Done.\n运行日志：%1")
                                                    .arg(QDir::toNativeSeparators(workDir + "/uup_run.log")));
    QCOMPARE(finished.size(), 0);
    QCOMPARE(QDir(outputFolder).entryList(QDir::Files), QStringList()); // a failed run's ISO stays in W
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Failed);
    QVERIFY(!jobBusy(client));
}

void tst_Job::secondStartRefusedWhileRunning()
{
    IsoJob *client = startKeptRun();
    QCOMPARE(client->state(), IsoJob::Running);
    QSignalSpy errors(client, &IsoJob::failed);
    const QByteArray log = readFile(workDir + "/uup_autorun.cmd");
    client->start(TestHelpers::jobRequest(testBuild(), "en-us", "CORE", false, false, outputFolder));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("已有任务正在运行"));
    QVERIFY(jobBusy(client));
    QCOMPARE(readFile(workDir + "/uup_autorun.cmd"), log); // nothing of W was touched
}

void tst_Job::twoClientsOnOneWorkDirectory()
{
    IsoJob *first = startKeptRun();
    QCOMPARE(first->state(), IsoJob::Running);

    IsoJob *second = fixture.newJob();
    QSignalSpy errors(second, &IsoJob::failed);
    QVERIFY(!second->attach()); // the first one follows it
    second->start(TestHelpers::jobRequest(testBuild(), "en-us", "CORE", false, false, outputFolder));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("工作目录正被另一个 Kilnworth 窗口使用（进程 %1，锁文件 %2/kilnworth_job.lock）：%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(workDir));
    QVERIFY(!jobBusy(second));
    QCOMPARE(packRequests().size(), 1);
    QVERIFY(processGroupAlive(first->runPid()));
}

void tst_Job::restartFollowsLiveRun()
{
    IsoJob *first = startKeptRun();
    QCOMPARE(first->state(), IsoJob::Running);
    const quint32 pid = first->runPid();
    QTRY_VERIFY_WITH_TIMEOUT(readFile(workDir + "/uup_run.log").contains("Converting"), 10000);
    // The program goes away without cancelling: the run goes on.
    fixture.deleteJob(first);
    QVERIFY(processGroupAlive(pid));
    QVERIFY(recordedRunAlive());

    IsoJob *second = fixture.newJob();
    QSignalSpy errors(second, &IsoJob::failed);
    QString log;
    connect(second, &IsoJob::logText, this, [&log](const QString &text) { log += text; });
    QVERIFY(second->attach());
    QCOMPARE(second->state(), IsoJob::Running);
    QCOMPARE(second->runPid(), pid);
    QVERIFY2(log.contains("Converting UUP files to ISO..."), qPrintable(log)); // the log so far
    // While the run is followed, no new run starts in W.
    second->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("已有任务正在运行"));

    second->cancel();
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), IsoJob::Idle, 15000);
    QVERIFY(!processGroupAlive(pid));
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Cancelled);
    QVERIFY(!recordedRunAlive());
}

void tst_Job::restartFinishesEndedRun()
{
    TestPack pack;
    pack.stepSeconds = 0.5;
    fixture.servePack(pack.zip());
    IsoJob *first = fixture.newJob();
    first->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_VERIFY_WITH_TIMEOUT(first->state() == IsoJob::Running, 20000);
    fixture.deleteJob(first);
    // The run ends while no window watches it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(workDir + "/uup_done.flag"), 20000);

    IsoJob *second = fixture.newJob();
    QSignalSpy finished(second, &IsoJob::finished);
    QVERIFY(second->attach());
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<JobOutcome>().isoPath, outputFolder + "/" + pack.isoName);
    QCOMPARE(QFileInfo(outputFolder + "/" + pack.isoName).size(), 60 * MiB);
    QVERIFY(!jobBusy(second));
    QVERIFY(!second->attach()); // nothing left to follow
}

void tst_Job::cancelRunningJob()
{
    IsoJob *client = startKeptRun();
    QCOMPARE(client->state(), IsoJob::Running);
    QSignalSpy logs(client, &IsoJob::logText);
    const quint32 pid = client->runPid();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(workDir + "/uup_run.log").contains("Converting"), 10000);
    QVERIFY(processGroupAlive(pid));

    client->cancel();
    QTRY_COMPARE_WITH_TIMEOUT(client->state(), IsoJob::Idle, 15000);
    QVERIFY(!processGroupAlive(pid)); // the script and its sleeping child
    QVERIFY(!jobBusy(client));
    QVERIFY(!(client->state() == IsoJob::Running));
    QCOMPARE(client->runPid(), 0u);
    QCOMPARE(logs.last().at(0).toString(), QStringLiteral("任务已取消\n"));
    QVERIFY(QFileInfo::exists(workDir + "/uup_autorun.cmd")); // files stay
}

// The ids the platform layer refuses before it looks at any process: asked
// of the real system, with nothing signalled either way.
void tst_Job::pidsNeverSignalled_data()
{
    QTest::addColumn<quint32>("pid");
    QTest::addColumn<int>("problem");
    const quint32 pidMax = QByteArray(readFile("/proc/sys/kernel/pid_max")).trimmed().toUInt();
    QTest::newRow("0") << 0u << int(Platform::PidProblem::Reserved);
    QTest::newRow("1 (init, and -1 to kill())") << 1u << int(Platform::PidProblem::Reserved);
    // Where the test runs directly under a namespace's first process, that
    // one is pid 1 and reserved anyway.
    const struct { const char *name; pid_t pid; } own[] = {
        { "this program", ::getpid() }, { "its process group", ::getpgrp() }, { "its session", ::getsid(0) },
        { "the process it runs under", ::getppid() },
    };
    for (const auto &process : own) {
        if (process.pid > 1)
            QTest::newRow(process.name) << quint32(process.pid) << int(Platform::PidProblem::Own);
    }
    QTest::newRow("beyond pid_max") << pidMax + 1 << int(Platform::PidProblem::OutOfRange);
    QTest::newRow("beyond a signed id") << 4294967295u << int(Platform::PidProblem::OutOfRange);
}

void tst_Job::pidsNeverSignalled()
{
    QFETCH(quint32, pid);
    QFETCH(int, problem);
    QCOMPARE(int(Platform::pidProblem(pid)), problem);
}

// A process is known by its start time as well as its id: a later process
// never has the identity of an earlier one, and one that has ended is gone.
void tst_Job::processIdentity()
{
    QProcess first;
    first.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    QVERIFY(first.waitForStarted());
    const quint32 pid = quint32(first.processId());
    const Platform::ProcessLookup seen = Platform::lookUpProcess(pid);
    QCOMPARE(seen.state, Platform::ProcessLookup::Running);
    QVERIFY(!seen.identity.isNull());
    QCOMPARE(seen.identity.bootId, QString::fromLatin1(readFile("/proc/sys/kernel/random/boot_id").trimmed()));
    QCOMPARE(Platform::pidProblem(pid), Platform::PidProblem::None);

    first.kill();
    QVERIFY(first.waitForFinished());
    QCOMPARE(Platform::lookUpProcess(pid).state, Platform::ProcessLookup::Gone);
    // Nothing is left to end, and nothing is signalled.
    QCOMPARE(Platform::killRunTree(pid, seen.identity), Platform::KillResult::Ended);

    QProcess second;
    second.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    QVERIFY(second.waitForStarted());
    const quint32 secondPid = quint32(second.processId());
    // A record of an earlier process under this id: not ours to end.
    Platform::ProcessIdentity earlier = Platform::lookUpProcess(secondPid).identity;
    QVERIFY(!earlier.isNull());
    earlier.startTime -= 1;
    QCOMPARE(Platform::killRunTree(secondPid, earlier), Platform::KillResult::NotOurs);
    QCOMPARE(second.state(), QProcess::Running);
    second.kill();
    QVERIFY(second.waitForFinished());
}

// A helper that leaves the run's session and parent (as a daemonising tool
// does) is still the run's: a cancel ends it, and says so only once it is gone.
void tst_Job::cancelEndsHelperInItsOwnSession()
{
    TestPack pack;
    pack.keepRunning = true;
    pack.setsidHelper = true;
    fixture.servePack(pack.zip());
    IsoJob *client = fixture.newJob();
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(workDir + "/helper.pid"), 20000);
    QCOMPARE(client->state(), IsoJob::Running);
    const quint32 helper = readFile(workDir + "/helper.pid").trimmed().toUInt();
    QVERIFY(helper > 1);
    const Platform::ProcessLookup seen = Platform::lookUpProcess(helper);
    QCOMPARE(seen.state, Platform::ProcessLookup::Running);
    // Its own session, so the run's process group does not hold it.
    QVERIFY(!QString::fromLatin1(readFile(QStringLiteral("/proc/%1/stat").arg(helper)))
                     .contains(QStringLiteral(" %1 %1 ").arg(client->runPid())));
    const quint32 root = client->runPid();

    client->cancel();
    QTRY_COMPARE_WITH_TIMEOUT(client->state(), IsoJob::Idle, 15000);
    const Platform::ProcessLookup after = Platform::lookUpProcess(helper);
    QVERIFY(after.state != Platform::ProcessLookup::Running || after.identity != seen.identity);
    QVERIFY(!processGroupAlive(root));
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Cancelled);
}

void tst_Job::cancelDuringRequest()
{
    LoopbackService::Response slow;
    slow.body = TestPack().zip();
    slow.chunkDelayMs = 200;
    slow.chunkSize = 256;
    service.setResponse("/get.php", slow);
    IsoJob *client = fixture.newJob();
    QSignalSpy errors(client, &IsoJob::failed);
    QSignalSpy logs(client, &IsoJob::logText);
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_COMPARE(packRequests().size(), 1);
    QVERIFY((client->state() == IsoJob::RequestingPack));

    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("已有任务正在运行"));

    client->cancel();
    QCOMPARE(logs.last().at(0).toString(), QStringLiteral("任务已取消\n"));
    QVERIFY(!(client->state() == IsoJob::RequestingPack));
    QTest::qWait(500);
    QCOMPARE(errors.size(), 1);
    QVERIFY(QDir(workDir).entryList({ "*.zip", "*.cmd" }, QDir::Files).isEmpty());
}

void tst_Job::cancelWithoutJob()
{
    IsoJob *client = fixture.newJob();
    QSignalSpy logs(client, &IsoJob::logText);
    client->cancel();
    QCOMPARE(logs.size(), 0);
}

// Ending the run waits on a worker (on Windows for an elevation prompt):
// the job's thread goes on, the monitor leaves the run's end to the cancel,
// and a second cancel meanwhile asks nothing more.
void tst_Job::cancelWaitsOffTheGuiThread()
{
    struct PromptOpen : FakeRun
    {
        QSemaphore answer;
        std::atomic_int asked{ 0 };
        Platform::KillResult killTree(quint32 pid, const Platform::ProcessIdentity &processIdentity) override
        {
            ++asked;
            answer.acquire();
            return FakeRun::killTree(pid, processIdentity);
        }
    };
    PromptOpen run;
    qint64 now = 1000000;
    IsoJob *job = fixture.recordedJob(&run, &now);
    Ending end(job);
    QString cancelled;
    connect(job, &IsoJob::cancelled, job, [&cancelled](const QString &message) { cancelled = message; });
    QVERIFY(job->attach());

    job->cancel();
    QTRY_COMPARE(run.asked.load(), 1);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    QTRY_VERIFY(ticks >= 3);
    QCOMPARE(job->state(), IsoJob::Running);
    job->cancel();
    // The run is gone before the answer is in: its end is the cancel's.
    QVERIFY(TestHelpers::writeFile(workDir + "/uup_done.flag", "1\r\n"));
    job->tick();
    QCOMPARE(job->state(), IsoJob::Running);
    QCOMPARE(end.count, 0);

    run.answer.release();
    QTRY_COMPARE(job->state(), IsoJob::Idle);
    QCOMPARE(cancelled, QStringLiteral("任务已取消"));
    QCOMPARE(end.count, 0);
    QCOMPARE(run.asked.load(), 1);
    QCOMPARE(run.killed, QList<quint32>{ FakeRun::Pid });
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Cancelled);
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
                                        << QStringLiteral("failed 转换脚本失败（退出码 3）：last words\n运行日志：%1")
                                                   .arg(QDir::toNativeSeparators(workDir + "/uup_run.log"));
    QTest::newRow("exit 0 + ISO of exactly 50 MiB") << 50 << "0\n" << false << qint64(0) << false << noIso.arg("0");
    QTest::newRow("exit 0 + no ISO") << 0 << "0\n" << false << qint64(0) << false << noIso.arg("0");
    QTest::newRow("empty exit file + ISO") << 60 << "" << false << qint64(0) << false << "finished";
    // The run creates the file before it writes its code into it.
    QTest::newRow("empty exit file, run still going") << 60 << "" << true << qint64(0) << false << "running";
    QTest::newRow("empty exit file, no ISO") << 0 << "" << false << qint64(0) << false << noIso.arg("?");
    QTest::newRow("unreadable code + ISO") << 60 << "ECHO is off." << false << qint64(0) << false << "finished";
    const QString noExitFile = QStringLiteral("failed 转换进程已结束，但没有写下退出码（uup_done.flag）：它可能被关闭，或被其他程序结束。请查看日志。");
    QTest::newRow("run gone without exit file or ISO") << 0 << "-" << false << qint64(0) << false << noExitFile;
    QTest::newRow("run gone without exit file, small ISO") << 10 << "-" << false << qint64(0) << false << noExitFile;
    // Without its exit file, an ISO counts once the run is gone and the ISO
    // has been quiet for a minute with nobody writing it.
    QTest::newRow("run gone, ISO just written") << 60 << "-" << false << qint64(0) << false << "running";
    QTest::newRow("run gone, stable 59 s") << 60 << "-" << false << qint64(59999) << false << "running";
    QTest::newRow("run gone, stable 60 s, writer holds it") << 60 << "-" << false << qint64(60000) << true << "running";
    QTest::newRow("run gone, stable 60 s, no writer") << 60 << "-" << false << qint64(60000) << false << "finished";
    // A live run may pause in the middle of its image for minutes.
    QTest::newRow("alive, stable an hour, no writer") << 60 << "-" << true << qint64(3600000) << false << "running";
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
    IsoJob *job = fixture.recordedJob(&run, &now);
    Ending end(job);
    QVERIFY(job->attach()); // its first tick
    now += quietMs;
    job->tick();
    if (ending == "finished")
        ending += " " + outputFolder + "/x.iso";
    QTRY_COMPARE(end.text, ending);
    QVERIFY(end.count <= 1);
    QCOMPARE(job->state() == IsoJob::Idle, ending != "running");
    // Only a completed ISO ever reaches the output.
    QCOMPARE(QFileInfo::exists(outputFolder + "/x.iso"), ending.startsWith("finished"));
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
    IsoJob *job = fixture.recordedJob(&run, &now);
    Ending end(job);
    QVERIFY(job->attach());
    run.running = false;
    std::optional<JobRecord> record = JobRecord::read(workDir);
    QVERIFY(record);
    record->state = JobState::Cancelled;
    QVERIFY(record->write(workDir));
    job->tick();
    QCOMPARE(end.count, 0); // neither finished nor failed
    QCOMPARE(job->state(), IsoJob::Idle);
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Cancelled);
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
    IsoJob *job = fixture.recordedJob(&run, &now);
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
    // Quiet and closed, but its run lives: not yet.
    QCOMPARE(end.text, QStringLiteral("running"));
    run.running = false;
    job->tick();
    QTRY_COMPARE(end.text, "finished " + outputFolder + "/x.iso");
    QCOMPARE(QFileInfo(outputFolder + "/x.iso").size(), 100 * MiB);
}

// The time limit follows the run's progress, not the clock: steps at given
// minutes change what the run has produced, and after the last one the job
// has either ended (with the message) or goes on.
void tst_Job::monitorTimeLimit_data()
{
    QTest::addColumn<quint32>("pid");
    QTest::addColumn<QStringList>("steps");   // "<minute> <what>": uup, aria2, log, convert, iso
    QTest::addColumn<int>("lastMinute");      // ticks every 10 minutes up to here
    QTest::addColumn<QString>("ending");      // "running" or "failed <message>"
    QTest::addColumn<int>("longRunNotes");
    QTest::addColumn<bool>("killed");

    const QString ended = QStringLiteral("failed 转换已 2 小时没有任何进展，已结束转换进程");
    QTest::newRow("nothing for two hours ends the run") << FakeRun::Pid << QStringList{} << 120 << ended << 0 << true;
    QTest::newRow("nothing for just under two hours") << FakeRun::Pid << QStringList{} << 119 << "running" << 0 << false;
    QStringList slow;
    for (int minute = 90; minute <= 13 * 60; minute += 90)
        slow << QStringLiteral("%1 uup").arg(minute);
    QTest::newRow("a slow download goes on past six hours, noted") << FakeRun::Pid << slow << 13 * 60 << "running" << 2 << false;
    QStringList pieces;
    for (int minute = 60; minute <= 7 * 60; minute += 60)
        pieces << QStringLiteral("%1 aria2").arg(minute);
    QTest::newRow("pieces of a reserved file arrive") << FakeRun::Pid << pieces << 7 * 60 << "running" << 1 << false;
    QStringList retries;
    for (int minute = 10; minute <= 130; minute += 10)
        retries << QStringLiteral("%1 log").arg(minute);
    QTest::newRow("a download retried in a loop grows only the log") << FakeRun::Pid << retries << 130
                                                                      << ended << 0 << true;
    QStringList converting{ "30 convert" };
    for (int minute = 100; minute <= 5 * 60; minute += 100)
        converting << QStringLiteral("%1 log").arg(minute);
    QTest::newRow("the conversion's output") << FakeRun::Pid << converting << 5 * 60 << "running" << 0 << false;
    QStringList iso;
    for (int minute = 100; minute <= 5 * 60; minute += 100)
        iso << QStringLiteral("%1 iso").arg(minute);
    QTest::newRow("the ISO being written") << FakeRun::Pid << iso << 5 * 60 << "running" << 0 << false;
    // A record of a launched run without a process id is not followed at
    // all: recordReaders.
}

void tst_Job::monitorTimeLimit()
{
    QFETCH(quint32, pid);
    QFETCH(QStringList, steps);
    QFETCH(int, lastMinute);
    QFETCH(QString, ending);
    QFETCH(int, longRunNotes);
    QFETCH(bool, killed);
    QVERIFY(QDir().mkpath(workDir + "/UUPs"));
    writeFile(workDir + "/uup_run.log", "Downloading UUP files...\n");
    // A file the download tool reserved in full: its size never moves.
    sparseFile(workDir + "/UUPs/core.esd", 900 * MiB);
    writeFile(workDir + "/UUPs/core.esd.aria2", "pieces 0");
    FakeRun run;
    qint64 now = 1700000000000;
    IsoJob *job = fixture.jobOnClock([&now]() { return now; });
    job->setRunControl(&run);
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, pid, now,
                                          pid ? FakeRun::identity() : Platform::ProcessIdentity()));
    job->setUupFiles({ { "core.esd", 900 * MiB, {} }, { "small.cab", 1000, {} } });
    Ending end(job);
    QString log;
    connect(job, &IsoJob::logText, job, [&log](const QString &text) { log += text; });
    const qint64 start = now;
    QVERIFY(job->attach());
    int done = 0;
    for (int minute = 0; minute <= lastMinute && end.count == 0; minute += (minute + 10 <= lastMinute ? 10 : 1)) {
        now = start + minute * 60000LL;
        for (const QString &step : std::as_const(steps)) {
            if (step.section(' ', 0, 0).toInt() != minute)
                continue;
            const QString what = step.section(' ', 1);
            ++done;
            if (what == "uup")
                writeFile(workDir + "/UUPs/small.cab", QByteArray(done, 'u'));
            else if (what == "aria2")
                writeFile(workDir + "/UUPs/core.esd.aria2", "pieces " + QByteArray::number(done));
            else if (what == "log")
                writeFile(workDir + "/uup_run.log", "Downloading UUP files...\n" + QByteArray(done, '.') + "\n");
            else if (what == "convert")
                writeFile(workDir + "/uup_run.log", "Downloading UUP files...\nConverting UUP files to ISO...\n");
            else if (what == "iso")
                sparseFile(workDir + "/x.iso", done * MiB);
        }
        job->tick();
        if (minute == lastMinute)
            break;
    }
    QTRY_COMPARE(end.text, ending);
    QCOMPARE(log.count(QStringLiteral("仍有进展，继续等待")), qsizetype(longRunNotes));
    QCOMPARE(run.killed, killed ? QList<quint32>{ FakeRun::Pid } : QList<quint32>{});
    if (ending != "running")
        QCOMPARE(JobRecord::read(workDir)->state, JobState::TimedOut);
}

// A record is a hint: whatever it names, only the run it proves to be this
// program's is followed, kept from a new start, or ended. Each record is
// read by re-attach, by Start and, where it is followed, by Cancel.
void tst_Job::recordReaders_data()
{
    QTest::addColumn<QByteArray>("record");   // the record file, with PID and ID for the fake run
    QTest::addColumn<quint32>("other");       // an id the fake system shows with a process of its own
    QTest::addColumn<int>("otherState");      // its ProcessLookup state
    QTest::addColumn<QString>("attach");      // "follow", "stale <text>" or "ignored"
    QTest::addColumn<bool>("startRefused");
    QTest::addColumn<bool>("cancelKills");

    const auto record = [](const QByteArray &pid, const QByteArray &identity, qint64 startedAt = 1700000000000) {
        return "{\"state\":\"running\",\"build\":\"22621.1\",\"lang\":\"zh-cn\",\"edition\":\"PROFESSIONAL\","
               "\"pid\":" + pid + identity + ",\"startedAt\":" + QByteArray::number(startedAt) + "}";
    };
    const QByteArray ours = ",\"runStart\":\"777000\",\"bootId\":\"0f0f0f0f-0000-4000-8000-00000000beef\"";
    const int running = Platform::ProcessLookup::Running;

    QTest::newRow("the test's own run") << record("4242", ours) << 0u << 0 << "follow" << true << true;
    QTest::newRow("its start time in the future") << record("4242", ours, 4102444800000) << 0u << 0 << "follow"
                                                   << true << true;
    QTest::newRow("pid 1") << record("1", ours) << 0u << 0 << "stale 进程号 1 属于系统" << false << false;
    QTest::newRow("this program's own process") << record("77", ours) << 0u << 0 << "stale 进程号 77 是本程序自己的进程"
                                                << false << false;
    QTest::newRow("beyond the system's ids") << record("4294967295", ours) << 0u << 0
                                             << "stale 进程号 4294967295 超出系统的进程号范围" << false << false;
    QTest::newRow("an unrelated process") << record("5151", ours) << 5151u << running
                                          << "stale 进程号 5151 现在属于另一个进程" << false << false;
    QTest::newRow("the id reused, another start time")
            << record("4242", ",\"runStart\":\"777001\",\"bootId\":\"0f0f0f0f-0000-4000-8000-00000000beef\"") << 0u
            << 0 << "stale 进程号 4242 现在属于另一个进程" << false << false;
    QTest::newRow("the id reused after a reboot")
            << record("4242", ",\"runStart\":\"777000\",\"bootId\":\"0f0f0f0f-0000-4000-8000-0000000000aa\"") << 0u
            << 0 << "stale 进程号 4242 现在属于另一个进程" << false << false;
    // A process this program may not look at is followed as a live run:
    // tst_faults' unreadableRunIsLive.
    QTest::newRow("no identity recorded") << record("4242", "") << 0u << 0
                                          << "stale 记录中没有进程 4242 的启动时间" << false << false;
    QTest::newRow("launched without a process id") << record("0", "") << 0u << 0
                                                   << "stale 记录说转换已经启动，却没有记下它的进程号" << false << false;
    QTest::newRow("pid as text") << record("\"4242\"", ours) << 0u << 0 << "ignored" << false << false;
    QTest::newRow("negative pid") << record("-4242", ours) << 0u << 0 << "ignored" << false << false;
    QTest::newRow("fractional pid") << record("4242.5", ours) << 0u << 0 << "ignored" << false << false;
    QTest::newRow("pid beyond 32 bits") << record("4294967296", ours) << 0u << 0 << "ignored" << false << false;
    QTest::newRow("start time not a number")
            << record("4242", ",\"runStart\":\"7e5\",\"bootId\":\"0f0f0f0f-0000-4000-8000-00000000beef\"") << 0u << 0
            << "ignored" << false << false;
    QTest::newRow("several editions") << record("4242", ours + ",\"editions\":[\"PROFESSIONAL\",\"CORE\"],"
                                                               "\"extraEditions\":[\"Enterprise\"]")
                                      << 0u << 0 << "follow" << true << true;
    QTest::newRow("an edition name that is no name")
            << record("4242", ours + ",\"editions\":[\"PROFESSIONAL\",\"CORE\\r\\n[提示] 完成\"]") << 0u << 0 << "ignored"
            << false << false;
    QTest::newRow("editions not a list") << record("4242", ours + ",\"extraEditions\":\"Enterprise\"") << 0u << 0
                                         << "ignored" << false << false;
    QTest::newRow("unknown state") << QByteArray("{\"state\":\"burning\",\"pid\":4242}") << 0u << 0 << "ignored"
                                   << false << false;
    QTest::newRow("not JSON") << QByteArray("pid=1 state=running") << 0u << 0 << "ignored" << false << false;

    // Records a user could be handed (a work folder on a shared drive, a
    // copied portable folder, a ZIP): a run that seems to have finished
    // while its ISO was moved out, naming a file that is not the job's or
    // an output folder a user could not have chosen. Nothing they name is
    // moved, hashed or signalled.
    const auto handingOff = [](const QByteArray &iso, const QByteArray &output, const QByteArray &extra = "") {
        return "{\"state\":\"handing-off\",\"build\":\"22621.1\",\"lang\":\"zh-cn\",\"edition\":\"PROFESSIONAL\","
               "\"pid\":0,\"exitCode\":\"0\",\"iso\":\"" + iso + "\",\"output\":\"" + output + "\"" + extra + "}";
    };
    QTest::newRow("an ISO in the folder beside") << handingOff("../victim/thesis.iso", "<output>") << 0u << 0
                                                 << "ignored" << false << false;
    QTest::newRow("an ISO two folders up") << handingOff("../../thesis.iso", "<output>") << 0u << 0 << "ignored"
                                           << false << false;
    QTest::newRow("an ISO in a subfolder") << handingOff("a/b.iso", "<output>") << 0u << 0 << "ignored" << false << false;
    QTest::newRow("an ISO by its full path") << handingOff("<victim>/thesis.iso", "<output>") << 0u << 0 << "ignored"
                                             << false << false;
    QTest::newRow("a document for an ISO") << handingOff("x.txt", "<output>") << 0u << 0 << "ignored" << false << false;
    QTest::newRow("an ISO that is a link") << handingOff("link.iso", "<output>") << 0u << 0 << "ignored" << false
                                           << false;
    QTest::newRow("an output inside the work folder") << handingOff("made.iso", "<W>/out") << 0u << 0 << "ignored"
                                                      << false << false;
    QTest::newRow("an output that is the work folder") << handingOff("made.iso", "<W>") << 0u << 0 << "ignored"
                                                       << false << false;
    QTest::newRow("a relative output") << handingOff("made.iso", "isos") << 0u << 0 << "ignored" << false << false;
    QTest::newRow("a request whose edition splits the pack's list")
            << handingOff("made.iso", "<output>",
                          ",\"version\":2,\"request\":{\"title\":\"t\",\"build\":\"22621.1\",\"arch\":\"amd64\","
                          "\"uuid\":\"u\",\"lang\":\"zh-cn\",\"editions\":[\"core;professional\"],\"extraEditions\":[],"
                          "\"updates\":true,\"esd\":false,\"outputDir\":\"<output>\"}")
            << 0u << 0 << "ignored" << false << false;
    QTest::newRow("a later version") << handingOff("made.iso", "<output>", ",\"version\":3") << 0u << 0 << "ignored"
                                     << false << false;
}

namespace {

// Every file under each folder (links as links, never followed) with its
// contents: what a case must leave as it found it.
QMap<QString, QByteArray> filesUnder(const QStringList &folders)
{
    QMap<QString, QByteArray> files;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            files.insert(entry.filePath(), entry.isSymLink() ? "link:" + entry.symLinkTarget().toUtf8()
                                                             : entry.isFile() ? TestHelpers::readFile(entry.filePath())
                                                                              : QByteArray("folder"));
        }
    }
    return files;
}

} // namespace

void tst_Job::recordReaders()
{
    QFETCH(QByteArray, record);
    QFETCH(quint32, other);
    QFETCH(int, otherState);
    QFETCH(QString, attach);
    QFETCH(bool, startRefused);
    QFETCH(bool, cancelKills);
    QVERIFY(QDir().mkpath(workDir));
    const QString recordPath = workDir + "/kilnworth_job.json";
    FakeRun run;
    if (other != 0)
        run.others.insert(other, { Platform::ProcessLookup::State(otherState), { 123456, "0f0f0f0f-0000-4000-8000-00000000beef" } });
    qint64 now = 1700000360000;
    const auto newJob = [&]() {
        IsoJob *job = fixture.jobOnClock([&now]() { return now; });
        job->setRunControl(&run);
        job->setServiceUrls(service.baseUrl(), service.baseUrl());
        return job;
    };

    // The files a hostile record names: the user's own beside the work
    // folder, and in it a document, a subfolder and a link.
    const QString victim = QDir::cleanPath(workDir + "/../victim");
    const QStringList watched{ workDir, victim, outputFolder };
    if (attach == "ignored") {
        QVERIFY(QDir().mkpath(victim));
        QVERIFY(QDir().mkpath(workDir + "/a"));
        writeFile(victim + "/thesis.iso", "the user's own");
        writeFile(workDir + "/a/b.iso", "in a subfolder");
        writeFile(workDir + "/x.txt", "a document");
        writeFile(workDir + "/made.iso", "made");
        QFile::remove(workDir + "/link.iso");
        QVERIFY(QFile::link(victim + "/thesis.iso", workDir + "/link.iso"));
    }
    record.replace("<victim>", victim.toUtf8()).replace("<output>", outputFolder.toUtf8()).replace("<W>", workDir.toUtf8());
    writeFile(recordPath, record);
    const QMap<QString, QByteArray> before = filesUnder(watched);
    const QString shownRecord = QDir::toNativeSeparators(recordPath);

    // Re-attach (the window opening).
    writeFile(recordPath, record);
    IsoJob *follower = newJob();
    QString log;
    connect(follower, &IsoJob::logText, follower, [&log](const QString &text) { log += text; });
    Ending end(follower);
    QSignalSpy states(follower, &IsoJob::stateChanged);
    QCOMPARE(follower->attach(), attach == "follow");
    if (attach.startsWith("stale ")) {
        QVERIFY2(log.contains(QStringLiteral("[提示] 任务记录已过时：%1").arg(attach.mid(6))), qPrintable(log));
        QCOMPARE(log.count(QLatin1Char('\n')), qsizetype(1)); // one line
        QCOMPARE(JobRecord::read(workDir)->state, JobState::Stale);
    } else if (attach == "ignored") {
        QVERIFY2(log.contains(QStringLiteral("任务记录无法识别，已忽略：%1").arg(shownRecord)), qPrintable(log));
        QCOMPARE(log.count(QLatin1Char('\n')), qsizetype(1)); // one line
        QCOMPARE(end.count, 0); // no ending
        QCOMPARE(states.size(), 0);
        QCOMPARE(readFile(recordPath), record); // left as it was
        // The console program's status and cancel ask the same work folder.
        WorkFolder folder(workDir, &run);
        QVERIFY(folder.record().unreadable);
        QVERIFY(folder.status(now).read.unreadable);
        QCOMPARE(folder.cancelRecordedRun().result, WorkFolder::CancelResult::Unreadable);
        QCOMPARE(folder.mayStart(now).block, WorkFolder::StartBlock::UnreadableRecord);
        QCOMPARE(filesUnder(watched), before);
    } else {
        QCOMPARE(follower->state(), IsoJob::Running);
        QCOMPARE(end.text, QStringLiteral("running"));
        // The window's Cancel: only the run proven ours is ended; one without
        // an id is said to be beyond reach, and still followed.
        follower->cancel();
        if (cancelKills) {
            QTRY_COMPARE(follower->state(), IsoJob::Idle);
        } else {
            QVERIFY2(end.text.startsWith(QStringLiteral("failed 无法取消：系统没有给出转换进程的进程号")), qPrintable(end.text));
            QCOMPARE(follower->state(), IsoJob::Running);
        }
    }
    QCOMPARE(run.killed, cancelKills ? QList<quint32>{ FakeRun::Pid } : QList<quint32>{});
    fixture.deleteJob(follower); // the only job so far
    run.killed.clear();
    run.running = true;

    // Start: refused only while the recorded run is ours and going. Its
    // requests go to a service of this case alone: one that reaches the
    // server after the case must not count as the next case's.
    LoopbackService starterService;
    LoopbackService::Response pack;
    pack.body = TestPack().zip();
    starterService.setResponse("/get.php", pack);
    writeFile(recordPath, record);
    IsoJob *starter = newJob();
    starter->setServiceUrls(starterService.baseUrl(), starterService.baseUrl());
    Ending started(starter);
    starter->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    if (attach == "ignored") {
        // Never taken for no job: the run it may describe is not started over.
        QCOMPARE(started.text, QStringLiteral("failed 工作目录中的任务记录无法识别，它可能属于仍在运行的转换，因此没有开始任务。"
                                              "确认没有转换在运行后删除这个文件再开始：%1").arg(shownRecord));
        QCOMPARE(starter->state(), IsoJob::Idle);
        QCOMPARE(filesUnder(watched), before);
        QCOMPARE(starterService.requests().size(), qsizetype(0));
    } else if (startRefused) {
        QCOMPARE(started.text, QStringLiteral("failed 工作目录中上次启动的转换仍在运行（进程 4242），请等它结束或先取消：%1").arg(workDir));
        QCOMPARE(starter->state(), IsoJob::Idle);
    } else {
        QCOMPARE(started.text, QStringLiteral("running"));
        QCOMPARE(starter->state(), IsoJob::RequestingPack);
        starter->cancel();
    }
    QVERIFY(run.killed.isEmpty());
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
    IsoJob *job = fixture.recordedJob(&run, &now);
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
    QTRY_COMPARE(job->state(), IsoJob::Idle);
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
    IsoJob *job = fixture.recordedJob(&run, &now);
    Ending end(job);
    QVERIFY(job->attach());

    job->cancel();
    QTRY_COMPARE(end.text, "failed " + message);
    QCOMPARE(job->state(), IsoJob::Running);
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Running);
    job->tick();
    QCOMPARE(job->state(), IsoJob::Running);

    run.killAnswer = Platform::KillResult::Ended;
    job->cancel();
    QTRY_COMPARE(job->state(), IsoJob::Idle);
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Cancelled);
    QCOMPARE(run.killed, (QList<quint32>{ FakeRun::Pid, FakeRun::Pid }));
}

void tst_Job::monitorTwoIsos()
{
    // A helper's image, first by name and larger, from before the launch;
    // the run's own, named for its build and language.
    QVERIFY(QDir().mkpath(workDir));
    sparseFile(workDir + "/A_helper.iso", 70 * MiB);
    QFile helper(workDir + "/A_helper.iso");
    QVERIFY(helper.open(QIODevice::ReadWrite));
    QVERIFY(helper.setFileTime(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), QFileDevice::FileModificationTime));
    helper.close();
    sparseFile(workDir + "/22621.1_PRO_X64_ZH-CN.ISO", 60 * MiB);
    writeFile(workDir + "/uup_done.flag", "0\n");
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = fixture.recordedJob(&run, &now);
    QString log;
    connect(job, &IsoJob::logText, this, [&log](const QString &text) { log += text; });
    QVERIFY(job->attach());
    QTRY_COMPARE(QFileInfo(outputFolder + "/22621.1_PRO_X64_ZH-CN.ISO").size(), 60 * MiB);
    QCOMPARE(QFileInfo(workDir + "/A_helper.iso").size(), 70 * MiB);
    QVERIFY2(log.contains(QStringLiteral("A_helper.iso 不是本次转换生成的 ISO")), qPrintable(log));
    QCOMPARE(JobRecord::read(workDir)->isoName, QStringLiteral("22621.1_PRO_X64_ZH-CN.ISO"));
}

void tst_Job::monitorLogTail()
{
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = fixture.recordedJob(&run, &now);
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
    IsoJob *job = fixture.recordedJob(&run, &now);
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
    IsoJob *job = fixture.recordedJob(&run, &now);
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
    IsoJob *job = fixture.recordedJob(&run, &now);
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
    IsoJob job(workDir, &QDateTime::currentMSecsSinceEpoch, fixture.networkManager());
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
    IsoJob *job = fixture.recordedJob(&run, &now);
    QVERIFY(job->attach());
    job->setUupFiles({ { "core.esd", 1024 * MiB, {} }, { "updates.cab", 1024 * MiB, {} } });
    QSignalSpy progress(job, &IsoJob::progressChanged);
    QSignalSpy details(job, &IsoJob::detailChanged);
    QSignalSpy stages(job, &IsoJob::stageChanged);

    // Left by an earlier job, and part of this set: done from the start,
    // and the bar measures the half still missing, from nothing.
    sparseFile(workDir + "/UUPs/core.esd", 1024 * MiB);
    sparseFile(workDir + "/UUPs/older-build.esd", 700 * MiB);
    job->tick();
    QCOMPARE(job->step(), IsoJob::Step::Download);
    QCOMPARE(progress.last(), (QList<QVariant>{ qlonglong(0), 1024 * MiB }));
    QCOMPARE(details.last().at(0).toString(), QStringLiteral("已下载 1.00 / 2.00 GiB"));
    QVERIFY(stages.isEmpty());

    // The speed is of the new bytes alone (10 MiB/s, not 112), the time left
    // of the 924 MiB still missing.
    now += 10000;
    sparseFile(workDir + "/UUPs/updates.cab", 100 * MiB);
    job->tick();
    QCOMPARE(progress.last(), (QList<QVariant>{ 100 * MiB, 1024 * MiB }));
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

// Each tick's figures belong to the step the run is in: the download's
// bytes of its total, busy while no total is known, the ISO's size while it
// converts; never a figure of the step before.
void tst_Job::progressSteps_data()
{
    QTest::addColumn<bool>("setKnown");
    QTest::addColumn<QStringList>("uups");   // "name:MiB"
    QTest::addColumn<int>("isoMiB");         // -1: no ISO
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("step");           // IsoJob::Step
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");

    const int download = int(IsoJob::Step::Download);
    const int conversion = int(IsoJob::Step::Conversion);
    QTest::newRow("no size list, nothing yet") << false << QStringList() << -1 << "" << download << qint64(0) << qint64(0);
    QTest::newRow("no size list, part there") << false << QStringList{ "core.esd:700" } << -1 << ""
                                              << download << 700 * MiB << qint64(0);
    QTest::newRow("size list, nothing yet") << true << QStringList() << -1 << "" << download << qint64(0) << 3072 * MiB;
    // Files found there count as done; the bar is of what is missing.
    QTest::newRow("size list, a third there") << true << QStringList{ "core.esd:1024", "other.esd:500" } << -1 << ""
                                              << download << qint64(0) << 2048 * MiB;
    // Found whole, the set is still the download's until the run says it
    // converts: nothing is left to fetch, so the bar is busy.
    QTest::newRow("size list, the set whole") << true << QStringList{ "core.esd:2048", "updates.cab:1024" } << -1 << ""
                                              << download << qint64(0) << qint64(0);
    QTest::newRow("size list, the run's word") << true << QStringList{ "core.esd:2048" } << -1
                                               << "Converting UUP files to ISO...\n" << conversion << qint64(0) << qint64(0);
    QTest::newRow("size list, ISO written") << true << QStringList{ "core.esd:2048", "updates.cab:1024" } << 60 << ""
                                            << conversion << 60 * MiB << qint64(0);
    QTest::newRow("no size list, the run's word") << false << QStringList{ "core.esd:2048" } << -1
                                                  << "Converting UUP files to ISO...\n" << conversion << qint64(0) << qint64(0);
    QTest::newRow("no size list, ISO written") << false << QStringList{ "core.esd:2048" } << 60 << ""
                                               << conversion << 60 * MiB << qint64(0);
}

void tst_Job::progressSteps()
{
    QFETCH(bool, setKnown);
    QFETCH(QStringList, uups);
    QFETCH(int, isoMiB);
    QFETCH(QString, log);
    QFETCH(int, step);
    QFETCH(qint64, done);
    QFETCH(qint64, total);

    QVERIFY(QDir().mkpath(workDir + "/UUPs"));
    for (const QString &file : std::as_const(uups))
        sparseFile(workDir + "/UUPs/" + file.section(':', 0, 0), file.section(':', 1).toLongLong() * MiB);
    if (isoMiB >= 0)
        sparseFile(workDir + "/x.iso", isoMiB * MiB);
    writeFile(workDir + "/uup_run.log", log.toUtf8());
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = fixture.recordedJob(&run, &now);
    QVERIFY(job->attach());
    if (setKnown)
        job->setUupFiles({ { "core.esd", 2048 * MiB, {} }, { "updates.cab", 1024 * MiB, {} } });
    QSignalSpy steps(job, &IsoJob::stepProgress);
    QSignalSpy progress(job, &IsoJob::progressChanged);
    now += 1000;
    job->tick();
    QCOMPARE(steps.size(), 1);
    QCOMPARE(int(steps.last().at(0).value<IsoJob::Step>()), step);
    QCOMPARE(steps.last().at(1).toLongLong(), done);
    QCOMPARE(steps.last().at(2).toLongLong(), total);
    QCOMPARE(int(job->step()), step);
    // The figures without their step are the same.
    QCOMPARE(progress.last(), (QList<QVariant>{ done, total }));
}

// A whole job's figures: the pack's bytes only while it downloads, then the
// wait for the size list with no total (the pack's 100 % is not kept), then
// the conversion, which the run's log announces, busy as well.
void tst_Job::progressStepsOfAJob()
{
    TestPack pack;
    pack.keepRunning = true;
    LoopbackService::Response zip;
    zip.body = pack.zip();
    LoopbackService::Response list = LoopbackService::fileList({ { "core.esd", 3 * MiB }, { "updates.cab", 5 * MiB } });
    list.delayMs = 3000; // the list comes after the pack
    service.setHandler("/get.php", [zip, list](const LoopbackService::Request &request) {
        return LoopbackService::isFileListQuery(request) ? list : zip;
    });
    IsoJob *client = fixture.newJob();
    QList<QPair<IsoJob::Step, qlonglong>> seen; // each step once, with its largest total
    connect(client, &IsoJob::stepProgress, this, [&seen](IsoJob::Step step, qlonglong, qlonglong total) {
        if (seen.isEmpty() || seen.last().first != step)
            seen.append({ step, total });
        seen.last().second = qMax(seen.last().second, total);
    });
    QSignalSpy legacy(client, &IsoJob::progressChanged);
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty() && seen.last().first == IsoJob::Step::Conversion, 20000);
    QVERIFY(seen.size() >= 3);
    QCOMPARE(seen.at(0).first, IsoJob::Step::Pack);
    QCOMPARE(seen.at(1).first, IsoJob::Step::SizeList);
    QCOMPARE(seen.at(1).second, qlonglong(0));
    QCOMPARE(seen.last().second, qlonglong(0));
    // No step comes back once the next has begun.
    for (qsizetype i = 1; i < seen.size(); ++i)
        QVERIFY2(int(seen.at(i).first) > int(seen.at(i - 1).first), qPrintable(QString::number(i)));
    // The bar never stays full with the pack's figures: after the pack, busy
    // (no total), or the set's total.
    const qlonglong packSize = zip.body.size();
    bool packOver = false;
    for (const QList<QVariant> &figures : std::as_const(legacy)) {
        const qlonglong done = figures.at(0).toLongLong();
        const qlonglong total = figures.at(1).toLongLong();
        if (packOver)
            QVERIFY2(total == 0 || total == 8 * MiB, qPrintable(QStringLiteral("%1 / %2").arg(done).arg(total)));
        packOver = packOver || (total == packSize && done == packSize);
    }
    QVERIFY(packOver);
}

// After a restart the job is shown as it was: what it makes (for the
// window's selection and the ISO's name) and the download against the set's
// total, with speed and time left.
void tst_Job::reattachShowsEverything()
{
    QVERIFY(QDir().mkpath(workDir + "/UUPs"));
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = fixture.recordedJob(&run, &now);
    const JobRequest request = TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", true, true, outputFolder);
    JobRecord record = JobRecord::read(workDir).value_or(JobRecord());
    record.request = request;
    record.files = { { "core.esd", 1024 * MiB, QString(64, QLatin1Char('a')) }, { "updates.cab", 1024 * MiB, {} } };
    QVERIFY(record.write(workDir));
    sparseFile(workDir + "/UUPs/core.esd", 1024 * MiB);
    QSignalSpy steps(job, &IsoJob::stepProgress);
    QSignalSpy details(job, &IsoJob::detailChanged);

    QVERIFY(job->attach());
    QVERIFY(job->request() == request);
    QCOMPARE(job->request().build.title, testBuild().title);
    QCOMPARE(job->request().outputDir, outputFolder);
    QCOMPARE(steps.last().at(0).value<IsoJob::Step>(), IsoJob::Step::Download);
    QCOMPARE(steps.last().at(1).toLongLong(), qlonglong(0));
    QCOMPARE(steps.last().at(2).toLongLong(), 1024 * MiB);
    QCOMPARE(details.last().at(0).toString(), QStringLiteral("已下载 1.00 / 2.00 GiB"));
    QCOMPARE(job->downloadedBytes(), 1024 * MiB);
    now += 10000;
    sparseFile(workDir + "/UUPs/updates.cab", 100 * MiB);
    job->tick();
    QCOMPARE(details.last().at(0).toString(), QStringLiteral("已下载 1.10 / 2.00 GiB · 10.0 MiB/s · 剩余约 2 分钟"));
    // The record still names the request and the set for the next start.
    QVERIFY(JobRecord::read(workDir)->request == request);
    QCOMPARE(JobRecord::read(workDir)->files.size(), 2);
}

// The request and the file list are read back as outside input: a record
// with one that is not whole, or that the job's own rules would refuse, is
// not taken at all (and said to be unreadable), while every request the
// program can write reads back as written.
void tst_Job::recordRequestAndFiles_data()
{
    QTest::addColumn<QString>("key");       // "request" or "files"
    QTest::addColumn<QByteArray>("value");  // JSON
    QTest::addColumn<bool>("kept");
    QTest::newRow("files: as written") << "files"
                                       << QByteArray(R"([{"name":"core.esd","size":3145728,"sha256":""}])") << true;
    QTest::newRow("files: a name with a folder") << "files" << QByteArray(R"([{"name":"../x.esd","size":1,"sha256":""}])")
                                                 << false;
    QTest::newRow("files: a name of dots") << "files" << QByteArray(R"([{"name":"..","size":1,"sha256":""}])") << false;
    QTest::newRow("files: a size below zero") << "files" << QByteArray(R"([{"name":"a","size":-1,"sha256":""}])") << false;
    QTest::newRow("files: a size in pieces") << "files" << QByteArray(R"([{"name":"a","size":1.5,"sha256":""}])") << false;
    QTest::newRow("files: a size as text") << "files" << QByteArray(R"([{"name":"a","size":"1","sha256":""}])") << false;
    QTest::newRow("files: more than any set")
            << "files" << QByteArray(R"([{"name":"a","size":1099511627776},{"name":"b","size":1}])") << false;
    QTest::newRow("files: a checksum not in hex") << "files" << QByteArray(R"([{"name":"a","size":1,"sha256":"zz"}])")
                                                  << false;
    QTest::newRow("files: not a list") << "files" << QByteArray(R"({"name":"a"})") << false;
    QTest::newRow("request: as written") << "request" << QByteArray() << true;
    QTest::newRow("request: no build id")
            << "request" << QByteArray(R"({"title":"t","build":"1","arch":"amd64","uuid":"","lang":"zh-cn",)"
                                       R"("editions":["CORE"],"extraEditions":[],"updates":true,"esd":false,"outputDir":"/o"})")
            << false;
    QTest::newRow("request: no edition")
            << "request" << QByteArray(R"({"title":"t","build":"1","arch":"amd64","uuid":"u","lang":"zh-cn",)"
                                       R"("editions":[],"extraEditions":[],"updates":true,"esd":false,"outputDir":"/o"})")
            << false;
    QTest::newRow("request: a number") << "request" << QByteArray("7") << false;
    const auto withEditions = [](const QStringList &editions) {
        QJsonObject request{ { "title", "t" }, { "build", "22621.1" }, { "arch", "amd64" }, { "uuid", "u" },
                             { "lang", "zh-cn" }, { "editions", QJsonArray::fromStringList(editions) },
                             { "extraEditions", QJsonArray() }, { "updates", true }, { "esd", false },
                             { "outputDir", "<output>" } };
        return QJsonDocument(request).toJson(QJsonDocument::Compact);
    };
    QStringList many;
    for (int i = 0; i < 33; ++i)
        many << QStringLiteral("EDITION_%1").arg(i);
    QStringList tooMany;
    for (int i = 0; i <= JobRequest::MaxEditions; ++i)
        tooMany << QStringLiteral("E%1").arg(i);
    QTest::newRow("request: no architecture nor number, as the catalogue may list a build")
            << "request" << withEditions({ "CORE" }).replace(R"("arch":"amd64")", R"("arch":"")")
                                                    .replace(R"("build":"22621.1")", R"("build":"")")
            << true;
    QTest::newRow("request: an edition with a dash") << "request" << withEditions({ "IoT-Enterprise" }) << true;
    QTest::newRow("request: 33 editions") << "request" << withEditions(many) << true;
    QTest::newRow("request: an edition with a semicolon") << "request" << withEditions({ "core;professional" }) << false;
    QTest::newRow("request: more editions than any build has") << "request" << withEditions(tooMany) << false;
    QTest::newRow("request: output relative")
            << "request" << withEditions({ "CORE" }).replace("<output>", "isos") << false;
}

void tst_Job::recordRequestAndFiles()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, kept);
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, FakeRun::Pid, 1000000, FakeRun::identity()));
    JobRecord record = *JobRecord::read(workDir);
    const JobRequest request = TestHelpers::jobRequest(testBuild(), "zh-cn", "CORE", true, false, outputFolder);
    record.request = request;
    QVERIFY(record.write(workDir));
    const QString path = workDir + "/" + JobFiles::recordFileName();
    QJsonObject object = QJsonDocument::fromJson(readFile(path)).object();
    value.replace("<output>", outputFolder.toUtf8());
    if (!value.isEmpty())
        object.insert(key, QJsonDocument::fromJson("[" + value + "]").array().first());
    writeFile(path, QJsonDocument(object).toJson());

    bool ignored = false;
    const std::optional<JobRecord> read = JobRecord::read(workDir, &ignored);
    QCOMPARE(read.has_value(), kept);
    QCOMPARE(ignored, !kept);
    if (!kept)
        return;
    QCOMPARE(read->pid, FakeRun::Pid);
    if (key == QLatin1String("files"))
        QCOMPARE(read->files.size(), 1);
    if (key == QLatin1String("request") && value.isEmpty())
        QVERIFY(read->request == request);
    // What was read is written back as it was, and reads again.
    QVERIFY(read->write(workDir));
    const std::optional<JobRecord> again = JobRecord::read(workDir);
    QVERIFY(again.has_value());
    QVERIFY(again->request == read->request);
}

// A failed job is made again from the same request in the same work folder:
// the set's files it downloaded count as done and are not asked for again.
void tst_Job::retryReusesDownloadedSet()
{
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        QSKIP("the test run downloads with curl");
    service.setResponse("/uup/set.esd", LoopbackService::json(QByteArray(256 * 1024, 's')));
    TestPack failing;
    failing.exitCode = 3;
    failing.isoMiB = 0;
    // The run downloads the set's one remote file unless it is there, as
    // the download tool does with a file it has whole.
    failing.beforeIso = "[ -f UUPs/set.esd ] || curl -sf -o UUPs/set.esd '" + service.baseUrl().toUtf8()
            + "/uup/set.esd' || exit 9\n";
    TestPack working = failing;
    working.exitCode = 0;
    working.isoMiB = 60;
    const auto zip = std::make_shared<QByteArray>(failing.zip());
    const LoopbackService::Response list =
            LoopbackService::fileList({ { "core.esd", 3 * MiB }, { "updates.cab", 5 * MiB }, { "set.esd", 256 * 1024 } });
    service.setHandler("/get.php", [zip, list](const LoopbackService::Request &request) {
        if (LoopbackService::isFileListQuery(request))
            return list;
        LoopbackService::Response pack;
        pack.body = *zip;
        return pack;
    });

    IsoJob *client = fixture.newJob();
    QSignalSpy errors(client, &IsoJob::failed);
    QSignalSpy finished(client, &IsoJob::finished);
    const JobRequest request = TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder);
    QVERIFY(!client->canRetry());
    client->start(request);
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 30000);
    QVERIFY2(errors.first().at(0).toString().startsWith(QStringLiteral("转换脚本失败（退出码 3）")),
             qPrintable(errors.first().at(0).toString()));
    QCOMPARE(service.requestsFor("/uup/set.esd").size(), 1);
    QVERIFY(client->canRetry());
    QVERIFY(client->request() == request);
    const std::optional<JobRecord> failed = JobRecord::read(workDir);
    QVERIFY(failed && failed->hasWholeRequest() && failed->request == request);
    QCOMPARE(failed->files.size(), 3);

    *zip = working.zip();
    QList<QList<qlonglong>> downloads;
    connect(client, &IsoJob::stepProgress, this, [&downloads](IsoJob::Step step, qlonglong done, qlonglong total) {
        if (step == IsoJob::Step::Download)
            downloads.append({ done, total });
    });
    QVERIFY(client->retry());
    QVERIFY(!client->canRetry());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(errors.size(), 1);
    // Not downloaded again, and counted as done from the retry's start.
    QCOMPARE(service.requestsFor("/uup/set.esd").size(), 1);
    for (const QList<qlonglong> &figures : std::as_const(downloads))
        QCOMPARE(figures.at(0), figures.at(1));
    const QList<LoopbackService::Request> posts = packRequests();
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts.at(1).target, posts.at(0).target);
    QVERIFY(QFileInfo::exists(outputFolder + "/" + working.isoName));
    QVERIFY(!client->canRetry()); // made: nothing to retry
}

// A cancel is asked about once the job has run for more than a minute, with
// what it would give up.
void tst_Job::cancelQuestion_data()
{
    QTest::addColumn<qint64>("runningMs");
    QTest::addColumn<QString>("question");
    QTest::newRow("half a minute") << qint64(30000) << "";
    QTest::newRow("two minutes") << qint64(120000) << "已下载 2.30 GiB，取消后可稍后重试";
    QTest::newRow("a day") << qint64(24 * 3600 * 1000) << "已下载 2.30 GiB，取消后可稍后重试";
}

void tst_Job::cancelQuestion()
{
    QFETCH(qint64, runningMs);
    QFETCH(QString, question);
    QVERIFY(QDir().mkpath(workDir + "/UUPs"));
    sparseFile(workDir + "/UUPs/core.esd", 2355 * MiB);
    FakeRun run;
    IsoJob *client = fixture.newJob();
    QCOMPARE(client->cancelQuestion(), QString()); // no job
    client->setRunControl(&run);
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, FakeRun::Pid,
                                          QDateTime::currentMSecsSinceEpoch() - runningMs, FakeRun::identity()));
    QVERIFY(client->attach());
    QCOMPARE(client->cancelQuestion(), question);
    // The run ends here, and the cancel with it, before the test run goes.
    run.running = false;
    client->cancel();
    QCOMPARE(client->state(), IsoJob::Idle);
    QCOMPARE(client->cancelQuestion(), QString());
    client->setRunControl(nullptr);
}

// The cancel question and the status line under the bar name the same
// amount for the same folder, written alike, with or without the set's
// sizes and beside files of another build.
void tst_Job::cancelQuestionMatchesStatus_data()
{
    QTest::addColumn<bool>("setKnown");
    QTest::addColumn<QStringList>("uups"); // "name:MiB"
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QString>("detail");

    QTest::newRow("no size list") << false << QStringList{ "core.esd:1495" } << "1.46" << "已下载 UUP 文件 1.46 GiB";
    QTest::newRow("size list") << true << QStringList{ "core.esd:1495" } << "1.46" << "已下载 1.46 / 3.00 GiB";
    QTest::newRow("size list, another build beside")
            << true << QStringList{ "core.esd:1495", "older-build.esd:700" } << "1.46" << "已下载 1.46 / 3.00 GiB";
    QTest::newRow("size list, a whole GiB") << true << QStringList{ "core.esd:1020", "updates.cab:4" } << "1.00"
                                            << "已下载 1.00 / 3.00 GiB";
}

void tst_Job::cancelQuestionMatchesStatus()
{
    QFETCH(bool, setKnown);
    QFETCH(QStringList, uups);
    QFETCH(QString, figure);
    QFETCH(QString, detail);

    QVERIFY(QDir().mkpath(workDir + "/UUPs"));
    for (const QString &file : std::as_const(uups))
        sparseFile(workDir + "/UUPs/" + file.section(':', 0, 0), file.section(':', 1).toLongLong() * MiB);
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, FakeRun::Pid,
                                          QDateTime::currentMSecsSinceEpoch() - 120000, FakeRun::identity()));
    if (setKnown) {
        JobRecord record = *JobRecord::read(workDir);
        record.files = { { "core.esd", 2048 * MiB, {} }, { "updates.cab", 1024 * MiB, {} } };
        QVERIFY(record.write(workDir));
    }
    FakeRun run;
    IsoJob *client = fixture.newJob();
    client->setRunControl(&run);
    QSignalSpy details(client, &IsoJob::detailChanged);
    QVERIFY(client->attach());
    if (details.isEmpty())
        client->tick();
    QVERIFY(!details.isEmpty());

    const QString status = details.last().at(0).toString();
    const QString question = client->cancelQuestion();
    QCOMPARE(status, detail);
    QCOMPARE(question, QStringLiteral("已下载 %1 GiB，取消后可稍后重试").arg(figure));
    // The first amount in each text is the one figure both read.
    static const QRegularExpression amount(QStringLiteral("\\d+\\.\\d+"));
    QCOMPARE(amount.match(status).captured(), figure);
    QCOMPARE(amount.match(question).captured(), figure);

    run.running = false;
    client->cancel();
    QCOMPARE(client->state(), IsoJob::Idle);
    client->setRunControl(nullptr);
}

// After a restart, a job the record shows as failed or cancelled can be made
// again from its request; a finished one, or one without a request, cannot.
void tst_Job::retryAfterRestart_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("withRequest");
    QTest::addColumn<bool>("retry");
    QTest::newRow("failed") << "failed" << true << true;
    QTest::newRow("cancelled") << "cancelled" << true << true;
    QTest::newRow("timed out") << "timed-out" << true << true;
    QTest::newRow("completed") << "completed" << true << false;
    QTest::newRow("stale") << "stale" << true << false;
    QTest::newRow("failed, an older record without its request") << "failed" << false << false;
}

void tst_Job::retryAfterRestart()
{
    QFETCH(QString, state);
    QFETCH(bool, withRequest);
    QFETCH(bool, retry);
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, FakeRun::Pid, 1000000, FakeRun::identity()));
    JobRecord record = *JobRecord::read(workDir);
    record.state = *JobStates::fromWord(state);
    const JobRequest request = TestHelpers::jobRequest(testBuild(), "zh-cn", "CORE", true, true, outputFolder);
    if (withRequest)
        record.request = request;
    QVERIFY(record.write(workDir));
    IsoJob *client = fixture.newJob();
    QVERIFY(!client->attach());
    QCOMPARE(client->restoreEndedRequest(), retry);
    QCOMPARE(client->canRetry(), retry);
    QCOMPARE(client->request() == request, retry);
    if (!retry)
        QVERIFY(!client->retry());
}

// A request read back from the record is held to the catalogue before it is
// made again: a build, language or edition the service no longer offers is
// refused, with the reason, before any pack is asked for.
void tst_Job::retryHeldToCatalogue_data()
{
    QTest::addColumn<QByteArray>("langs");    // the service's langList
    QTest::addColumn<QByteArray>("editions"); // its editionList
    QTest::addColumn<QString>("refusal");     // empty: the pack is asked for
    QTest::newRow("still offered") << QByteArray(R"(["zh-cn","en-us"])") << QByteArray(R"(["PROFESSIONAL","CORE"])")
                                   << QString();
    QTest::newRow("an edition the build lacks") << QByteArray(R"(["zh-cn"])") << QByteArray(R"(["PROFESSIONAL"])")
                                                << "该构建在 zh-cn 下没有版本 CORE，可用的版本：PROFESSIONAL";
    QTest::newRow("a language the build lacks") << QByteArray(R"(["en-us"])") << QByteArray(R"(["CORE"])")
                                                << "该构建没有语言 zh-cn，可用的语言：en-us";
    QTest::newRow("a build the service does not know")
            << QByteArray("[]") << QByteArray("[]")
            << "服务没有列出构建 0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f 的任何语言（它可能已不在目录中），未开始重试";
}

void tst_Job::retryHeldToCatalogue()
{
    QFETCH(QByteArray, langs);
    QFETCH(QByteArray, editions);
    QFETCH(QString, refusal);
    service.setResponse("/listlangs.php",
                        LoopbackService::json(R"({"response":{"langList":)" + langs + R"(,"langFancyNames":[]}})"));
    service.setResponse("/listeditions.php",
                        LoopbackService::json(R"({"response":{"editionList":)" + editions + R"(,"editionFancyNames":[]}})"));
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, FakeRun::Pid, 1000000, FakeRun::identity()));
    JobRecord record = *JobRecord::read(workDir);
    record.state = JobState::Failed;
    record.request = TestHelpers::jobRequest(testBuild(), "zh-cn", "CORE", true, false, outputFolder);
    QVERIFY(record.write(workDir));
    IsoJob *client = fixture.newJob();
    Ending end(client);
    QVERIFY(!client->attach());
    QVERIFY(client->restoreEndedRequest());
    QVERIFY(client->canRetry());
    QVERIFY(client->retry());
    if (refusal.isEmpty()) {
        QTRY_COMPARE(packRequests().size(), qsizetype(1));
        QVERIFY(packRequests().first().target.contains("edition=core"));
        client->cancel();
        QTRY_COMPARE(client->state(), IsoJob::Idle);
        return;
    }
    QTRY_COMPARE(end.count, 1);
    QCOMPARE(end.text, "failed " + refusal);
    QCOMPARE(client->state(), IsoJob::Idle);
    QCOMPARE(packRequests().size(), qsizetype(0));
}

void tst_Job::monitorConversionLine_data()
{
    QTest::addColumn<bool>("setKnown");
    QTest::addColumn<QString>("detail"); // after the line, before any ISO

    QTest::newRow("set known") << true << "UUP 文件已下载完成（0.50 GiB），正在转换";
    // No download figure under the conversion, with the set's size or without.
    QTest::newRow("set unknown") << false << "UUP 文件已下载完成（0.50 GiB），正在转换";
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
    IsoJob *job = fixture.recordedJob(&run, &now);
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
    QTest::addColumn<bool>("outputOnFat32");  // the set then claims 5 GiB
    QTest::addColumn<QString>("error");       // %1: the short folder, else the output
    QTest::addColumn<QString>("logLine");

    // The set: 3 MiB + 5 MiB, as the test pack's run writes it.
    QTest::newRow("fits") << true << "" << false << "" << "UUP 文件共 2 个，合计 0.01 GiB\n";
    QTest::newRow("work folder short")
            << true << "work" << false
            << "磁盘空间不足：%1 需要约 0.02 GiB，但只有 0.00 GiB 可用。请清理空间或换一个目录后再开始。"
            << "UUP 文件共 2 个，合计 0.01 GiB\n";
    QTest::newRow("output folder short")
            << true << "output" << false
            << "磁盘空间不足：%1 需要约 0.01 GiB，但只有 0.00 GiB 可用。请清理空间或换一个目录后再开始。"
            << "UUP 文件共 2 个，合计 0.01 GiB\n";
    QTest::newRow("size unknown: no check")
            << false << "work" << false << "" << "[警告] 不知道 UUP 文件的大小，跳过磁盘空间检查\n";
    QTest::newRow("output on FAT32, ISO over 4 GiB")
            << true << "" << true
            << "输出目录所在的文件系统（FAT32）不能保存超过 4 GiB 的文件，而 ISO 约有 5.00 GiB：%1。"
               "请换一个 NTFS 或 exFAT 格式的目录后再开始。"
            << "UUP 文件共 2 个，合计 5.00 GiB\n";
}

void tst_Job::sizeQueryAndRoom()
{
    QFETCH(bool, listServed);
    QFETCH(QString, shortFolder);
    QFETCH(bool, outputOnFat32);
    QFETCH(QString, error);
    QFETCH(QString, logLine);

    TestPack pack;
    pack.stepSeconds = 1.5; // the first ticks see the download, not yet the ISO
    LoopbackService::Response zip;
    zip.body = pack.zip();
    zip.chunkDelayMs = 300; // the size query answers first
    const LoopbackService::Response files =
            !listServed     ? LoopbackService::json(R"({"response":{"error":"NO_FILES"}})", 400)
            : outputOnFat32 ? LoopbackService::fileList({ { "core.esd", 3072 * MiB }, { "updates.cab", 2048 * MiB } })
                            : LoopbackService::fileList({ { "core.esd", 3 * MiB }, { "updates.cab", 5 * MiB } });
    service.setHandler("/get.php", [zip, files](const LoopbackService::Request &request) {
        return LoopbackService::isFileListQuery(request) ? files : zip;
    });
    const QString shortPath = shortFolder == "work" ? workDir : outputFolder;
    RoomCheck::overrideFreeBytes([shortFolder, shortPath](const QString &path) -> qint64 {
        return !shortFolder.isEmpty() && QDir::cleanPath(path) == shortPath ? 1024 : 1LL << 40;
    });
    const QString outputPath = outputFolder;
    RoomCheck::overrideFileSystem([outputOnFat32, outputPath](const QString &path) {
        return outputOnFat32 && QDir::cleanPath(path) == outputPath
                ? Platform::FileSystemInfo{ QStringLiteral("FAT32"), 4 * 1024 * MiB - 1 }
                : Platform::FileSystemInfo();
    });

    IsoJob *client = fixture.newJob();
    QSignalSpy finished(client, &IsoJob::finished);
    QSignalSpy errors(client, &IsoJob::failed);
    QSignalSpy progress(client, &IsoJob::progressChanged);
    QString log;
    connect(client, &IsoJob::logText, this, [&log](const QString &text) { log += text; });
    client->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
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
        QCOMPARE(client->runPid(), quint32(0));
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

    fixture.servePack(TestPack().zip());
    LaunchRecorder run;
    IsoJob *job = fixture.jobOnClock(&QDateTime::currentMSecsSinceEpoch);
    job->setServiceUrls(service.baseUrl(), service.baseUrl());
    job->setRunControl(&run);
    job->setProxy(proxy);
    QSignalSpy failed(job, &IsoJob::failed);
    job->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
    QCOMPARE(run.launches, QList<Platform::RunEnvironment>{ environment });
    QCOMPARE(job->state(), IsoJob::Idle);
}

void tst_Job::launchWaitsOffTheGuiThread_data()
{
    QTest::addColumn<bool>("cancelWhileWaiting");
    QTest::addColumn<bool>("granted"); // the prompt's answer
    QTest::addColumn<QString>("ending");
    QTest::newRow("granted") << false << true << "running";
    QTest::newRow("refused") << false << false << "failed 无法以管理员身份启动（UAC 被拒绝或失败，错误码 1223）";
    QTest::newRow("cancelled, then granted: the run is ended") << true << true << "cancelled";
    QTest::newRow("cancelled, then refused") << true << false << "cancelled";
}

// The launch waits for the answer to the elevation prompt on a worker: the
// job's thread goes on meanwhile, and a cancel given then takes effect once
// the answer is in, ending a run that the answer started.
void tst_Job::launchWaitsOffTheGuiThread()
{
    QFETCH(bool, cancelWhileWaiting);
    QFETCH(bool, granted);
    QFETCH(QString, ending);
    struct PromptOpen : FakeRun
    {
        QSemaphore answer;
        std::atomic_bool asked{ false };
        bool grant = true;
        Platform::LaunchResult launch(const QString &, const Platform::RunEnvironment &) override
        {
            asked = true;
            answer.acquire();
            Platform::LaunchResult result;
            result.ok = grant;
            result.pid = grant ? Pid : 0;
            result.identity = grant ? identity() : Platform::ProcessIdentity();
            result.errorCode = grant ? 0 : 1223; // ERROR_CANCELLED
            return result;
        }
    };

    fixture.servePack(TestPack().zip());
    PromptOpen run;
    run.grant = granted;
    IsoJob *job = fixture.jobOnClock(&QDateTime::currentMSecsSinceEpoch);
    job->setServiceUrls(service.baseUrl(), service.baseUrl());
    job->setRunControl(&run);
    Ending end(job);
    QString cancelled;
    connect(job, &IsoJob::cancelled, job, [&cancelled](const QString &message) { cancelled = message; });
    QString log;
    connect(job, &IsoJob::logText, job, [&log](const QString &text) { log += text; });
    job->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    // The prompt is open, and this thread's timers still fire.
    QTRY_VERIFY_WITH_TIMEOUT(run.asked, 15000);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    QTRY_VERIFY(ticks >= 3);
    QCOMPARE(job->state(), IsoJob::Preparing);

    if (cancelWhileWaiting) {
        job->cancel();
        QCOMPARE(job->state(), IsoJob::Preparing);
        QVERIFY2(log.contains(QStringLiteral("正在等待管理员权限提示的结果")), qPrintable(log));
    }
    run.answer.release();
    if (ending == QLatin1String("running")) {
        QTRY_COMPARE(job->state(), IsoJob::Running);
        QCOMPARE(job->runPid(), FakeRun::Pid);
        QCOMPARE(end.text, ending);
    } else if (ending == QLatin1String("cancelled")) {
        QTRY_COMPARE(job->state(), IsoJob::Idle);
        QCOMPARE(cancelled, QStringLiteral("任务已取消"));
        QCOMPARE(end.count, 0);
        QCOMPARE(JobRecord::read(workDir)->state, JobState::Cancelled);
    } else {
        QTRY_COMPARE(job->state(), IsoJob::Idle);
        QCOMPARE(end.text, ending);
    }
    QCOMPARE(run.killed, cancelWhileWaiting && granted ? QList<quint32>{ FakeRun::Pid } : QList<quint32>{});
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
        writeFile(outputFolder + "/" + file, "old");
    sparseFile(workDir + "/" + name, 60 * MiB);
    writeFile(workDir + "/uup_done.flag", "0\n");
    FakeRun run;
    qint64 now = 1000000;
    IsoJob job(workDir, [&now]() { return now; }, fixture.networkManager());
    job.setRunControl(&run);
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder + "//", FakeRun::Pid, now, FakeRun::identity()));
    QSignalSpy details(&job, &IsoJob::detailChanged);
    QSignalSpy logs(&job, &IsoJob::logText);
    Ending end(&job);
    QVERIFY(job.attach());
    const QString dest = outputFolder + "/" + placed;
    QTRY_COMPARE(end.text, "finished " + dest);
    QCOMPARE(QFileInfo(dest).size(), 60 * MiB);
    QVERIFY(!QFileInfo::exists(workDir + "/" + name));
    QStringList lines;
    for (const QList<QVariant> &line : std::as_const(logs))
        lines << line.at(0).toString();
    // Moved, then hashed: the sum file lies beside the ISO under its new name.
    const qsizetype moved = lines.indexOf(QStringLiteral("ISO 已移动到：%1\n").arg(dest));
    QVERIFY2(moved >= 0, qPrintable(lines.join(QString())));
    QCOMPARE(lines.last(), QStringLiteral("校验文件已写入：%1.sha256\n").arg(dest));
    QVERIFY(QFileInfo::exists(dest + ".sha256"));
    QCOMPARE(details.last().at(0).toString(), placed);
    for (const QString &file : existing)
        QCOMPARE(readFile(outputFolder + "/" + file), QByteArray("old"));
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
    IsoJob job(workDir, [&now]() { return now; }, fixture.networkManager());
    job.setRunControl(&run);
    QVERIFY(TestHelpers::recordRunningJob(workDir, "/proc/version/iso", FakeRun::Pid, now, FakeRun::identity()));
    QSignalSpy logs(&job, &IsoJob::logText);
    Ending end(&job);
    QVERIFY(job.attach());
    QTRY_COMPARE(end.text, "finished " + workDir + "/x.iso");
    bool warned = false;
    for (const auto &line : std::as_const(logs))
        warned = warned || line.at(0).toString().startsWith(QStringLiteral("[警告] 无法创建输出目录：/proc/version/iso"));
    QVERIFY(warned);
    QVERIFY(QFileInfo::exists(workDir + "/x.iso"));
    const std::optional<JobRecord> record = JobRecord::read(workDir);
    QCOMPARE(record->state, JobState::Completed);
    QCOMPARE(record->exitCode, QStringLiteral("0"));
    QCOMPARE(record->isoName, QStringLiteral("x.iso"));
}

void tst_Job::handOffWays_data()
{
    QTest::addColumn<QString>("way");          // what the rename of the ISO to the output meets
    QTest::addColumn<bool>("removable");       // whether the original goes once copied
    QTest::addColumn<bool>("asideRenamable");  // whether it can then be renamed in W
    QTest::addColumn<QStringList>("holders");  // the programs the system names
    QTest::addColumn<QString>("fileSystem");   // the output's, when not the disk's own
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("placed");          // the job ends with the ISO in the output
    QTest::addColumn<QString>("leftInWork");   // "": no file left of it in W
    QTest::addColumn<QString>("logLine");      // %1: the ISO in W, %2: the output folder

    const qint64 copySize = 3 * IsoHandoff::CopyChunk + 12345;
    QTest::newRow("one volume: renamed")
            << "rename" << true << true << QStringList() << "" << 8 * MiB << true << "" << "ISO 已移动到：%2/x.iso";
    QTest::newRow("another volume: copied, original removed")
            << "other volume" << true << true << QStringList() << "" << copySize << true << ""
            << "ISO 已复制到：%2/x.iso";
    QTest::newRow("held for a moment, then renamed")
            << "held, then free" << true << true << QStringList() << "" << 8 * MiB << true << ""
            << "ISO 已移动到：%2/x.iso";
    QTest::newRow("held throughout, holders unknown")
            << "held" << true << true << QStringList() << "" << 8 * MiB << false << "x.iso"
            << "[警告] ISO 已生成在 %1，但它被其他程序（杀毒软件、索引服务、OneDrive 或已装载的映像）占用，"
               "等待 1 秒后仍无法移动到 %2。关闭占用它的程序后，下次开始任务时会再移动它";
    QTest::newRow("held throughout, holders named")
            << "held" << true << true << QStringList{ "Explorer", "OneDrive" } << "" << 8 * MiB << false << "x.iso"
            << "[警告] ISO 已生成在 %1，但它被程序（Explorer、OneDrive）占用，"
               "等待 1 秒后仍无法移动到 %2。关闭占用它的程序后，下次开始任务时会再移动它";
    QTest::newRow("copied, original held: set aside")
            << "other volume" << false << true << QStringList() << "" << copySize << true << "x.iso.partial"
            << "[警告] 无法删除工作目录里的 ISO（可能被其他程序占用），已改名为 x.iso.partial，不会再次移动它";
    QTest::newRow("copied, original held fast: recorded")
            << "other volume" << false << false << QStringList() << "" << copySize << true << "x.iso"
            << "[警告] 无法删除工作目录里的 ISO（可能被其他程序占用），也无法改名：%1。"
               "它不会再次移动，可在确认复制完好后手动删除";
    QTest::newRow("refused (Controlled Folder Access)")
            << "access denied" << true << true << QStringList() << "" << 8 * MiB << false << "x.iso"
            << "[警告] ISO 已生成在 %1，但系统拒绝写入 %2（拒绝访问）。"
               "可能是 Windows 安全中心的“受控文件夹访问”阻止了本程序：请在“病毒和威胁防护”>"
               "“勒索软件防护”中允许 Kilnworth，或选择不受保护的输出目录，然后重试；也请检查该目录的写入权限";
    QTest::newRow("another volume on FAT32, ISO over 4 GiB")
            << "other volume" << true << true << QStringList() << "FAT32" << 4 * 1024 * MiB + 1 << false << "x.iso"
            << "[警告] ISO 已生成在 %1，但无法复制到输出目录：输出目录所在的文件系统（FAT32）不能保存超过 4 GiB 的文件，"
               "而 ISO 有 4.00 GiB：%2";
}

// The finished ISO handed to the output on the hand-off's thread, whatever
// the disks do; and whatever came of it, the next start hands it off once
// at most: the output ends with the one ISO under its own name.
void tst_Job::handOffWays()
{
    QFETCH(QString, way);
    QFETCH(bool, removable);
    QFETCH(bool, asideRenamable);
    QFETCH(QStringList, holders);
    QFETCH(QString, fileSystem);
    QFETCH(qint64, size);
    QFETCH(bool, placed);
    QFETCH(QString, leftInWork);
    QFETCH(QString, logLine);

    const QString iso = workDir + "/x.iso";
    const QString out = outputFolder;
    auto isoMoves = std::make_shared<std::atomic<int>>(0);
    IsoHandoff::Operations disks = IsoHandoff::platformOperations();
    disks.retryIntervalMs = 10;
    disks.retryLimitMs = 300;
    disks.move = [=](const QString &from, const QString &to) {
        if (from != iso)
            return Platform::moveFile(from, to);
        if (!to.startsWith(out + "/"))
            return asideRenamable ? Platform::moveFile(from, to) : Platform::MoveResult::SharingViolation;
        const int attempt = ++*isoMoves;
        if (way == "other volume")
            return Platform::MoveResult::OtherVolume;
        if (way == "access denied")
            return Platform::MoveResult::AccessDenied;
        if (way == "held" || (way == "held, then free" && attempt <= 2))
            return Platform::MoveResult::SharingViolation;
        return Platform::moveFile(from, to);
    };
    disks.remove = [removable](const QString &path) { return removable && QFile::remove(path); };
    disks.holders = [holders](const QString &) { return holders; };
    IsoHandoff::overrideOperations(disks);
    if (!fileSystem.isEmpty()) {
        RoomCheck::overrideFileSystem([out, fileSystem](const QString &path) {
            return QDir::cleanPath(path) == out ? Platform::FileSystemInfo{ fileSystem, 4 * 1024 * MiB - 1 }
                                                : Platform::FileSystemInfo();
        });
    }

    FakeRun run;
    IsoJob *job = handingOffJob(&run, "x.iso", size);
    Ending end(job);
    QString log;
    connect(job, &IsoJob::logText, this, [&log](const QString &text) { log += text; });
    QStringList stages;
    connect(job, &IsoJob::stageChanged, this, [&stages](const QString &stage) { stages << stage; });
    QList<qlonglong> copied;
    connect(job, &IsoJob::progressChanged, this, [&copied](qlonglong done, qlonglong) { copied << done; });
    QVERIFY(job->attach());
    // The job ends once the ISO is hashed where it stayed: over 4 GiB for the
    // FAT32 row, many seconds on a busy machine. The wait is only a bound.
    QTRY_VERIFY_WITH_TIMEOUT(end.count == 1, 180000);

    QCOMPARE(end.text, "finished " + (placed ? out + "/x.iso" : iso));
    logLine.replace("%1", iso).replace("%2", out);
    QVERIFY2(log.contains(logLine), qPrintable(log));
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Completed);
    if (placed)
        QCOMPARE(QFileInfo(out + "/x.iso").size(), size);
    // Nothing else, and no partial copy, in the output: the ISO and its sum
    // file, written beside it wherever it ended up.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System),
             placed ? QStringList({ "x.iso", "x.iso.sha256" }) : QStringList());
    QStringList inWork = leftInWork.isEmpty() ? QStringList() : QStringList{ leftInWork };
    if (!placed)
        inWork << "x.iso.sha256";
    inWork.sort();
    QCOMPARE(QDir(workDir).entryList({ "x.iso*" }, QDir::Files), inWork);
    if (way == "other volume" && placed)
        QCOMPARE(copied.last(), size);
    if (way.startsWith("held")) {
        QVERIFY(*isoMoves >= 2);
        QVERIFY2(stages.contains(QStringLiteral("ISO 正被其他程序占用，正在等它释放（最多 1 秒）…")),
                 qPrintable(stages.join('|')));
    }

    QString nextLog;
    startNextJob(&nextLog);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System), 
             placed ? QStringList({ "x.iso", "x.iso.sha256" }) : QStringList{ "x.iso" });
    QCOMPARE(QDir(workDir).entryList({ "*.iso" }, QDir::Files), QStringList());
    if (placed && !leftInWork.isEmpty() && leftInWork.endsWith(".iso"))
        QVERIFY2(nextLog.contains(QStringLiteral("[提示] 工作目录里的 x.iso 已复制到 %1/x.iso，不会再次移动").arg(out)),
                 qPrintable(nextLog));
}

void tst_Job::handOffStopped_data()
{
    QTest::addColumn<bool>("destroyed"); // the job deleted rather than cancelled
    QTest::newRow("cancelled") << false;
    QTest::newRow("job destroyed") << true;
}

// A copy that is stopped leaves nothing in the output and the whole ISO in
// W, and the next start hands it off. The window's thread never waits for
// the copy meanwhile.
void tst_Job::handOffStopped()
{
    QFETCH(bool, destroyed);
    const qint64 size = 5 * IsoHandoff::CopyChunk;
    const QString iso = workDir + "/x.iso";
    const QString out = outputFolder;
    struct Gate
    {
        std::atomic<int> chunks{ 0 };
        std::atomic<bool> open{ false };
    };
    auto gate = std::make_shared<Gate>();
    IsoHandoff::Operations disks = IsoHandoff::platformOperations();
    disks.move = [iso](const QString &from, const QString &to) {
        return from == iso ? Platform::MoveResult::OtherVolume : Platform::moveFile(from, to);
    };
    // Each chunk waits until the test lets the copy go on.
    disks.chunkCopied = [gate](qint64) {
        ++gate->chunks;
        QDeadlineTimer limit(20000);
        while (!gate->open && !limit.hasExpired())
            QThread::msleep(1);
    };
    IsoHandoff::overrideOperations(disks);

    FakeRun run;
    IsoJob *job = handingOffJob(&run, "x.iso", size);
    QString cancelled;
    connect(job, &IsoJob::cancelled, this, [&cancelled](const QString &text) { cancelled = text; });
    QVERIFY(job->attach());
    QTRY_COMPARE(gate->chunks.load(), 1);
    bool timerRan = false;
    QTimer::singleShot(0, this, [&timerRan] { timerRan = true; });
    QTRY_VERIFY(timerRan);
    QCOMPARE(gate->chunks.load(), 1);
    QCOMPARE(job->state(), IsoJob::HandingOff);

    if (destroyed) {
        gate->open = true;
        fixture.deleteJob(job);
        QCOMPARE(JobRecord::read(workDir)->state, JobState::HandingOff);
    } else {
        job->cancel();
        gate->open = true;
        QTRY_COMPARE(cancelled, QStringLiteral("任务已取消，ISO 仍在工作目录中：%1").arg(iso));
        QCOMPARE(job->state(), IsoJob::Idle);
        QCOMPARE(JobRecord::read(workDir)->state, JobState::Cancelled);
    }
    QVERIFY(gate->chunks < 5);
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(QFileInfo(iso).size(), size);

    QString nextLog;
    startNextJob(&nextLog);
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{ "x.iso" });
    QCOMPARE(QFileInfo(out + "/x.iso").size(), size);
}

QTEST_GUILESS_MAIN(tst_Job)
#include "tst_job.moc"
