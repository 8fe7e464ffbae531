// The console program as a script sees it: the real kilnworth-cli process
// against the local test service, judged by its exit code and its output.
#include "client/jobrecord.h"
#include "loopbackservice.h"
#include "testhelpers.h"
#include "testpack.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace {

// The pack requests (POST), without the set's file-list query that shares
// their path on the test service.
QList<LoopbackService::Request> packRequests(const LoopbackService &service)
{
    QList<LoopbackService::Request> posts;
    const QList<LoopbackService::Request> requests = service.requestsFor("/get.php");
    for (const LoopbackService::Request &request : requests) {
        if (request.method == "POST")
            posts << request;
    }
    return posts;
}

const QString Newest = QStringLiteral("00000000-0000-4000-8000-000000000001");
const QString Arm = QStringLiteral("00000000-0000-4000-8000-000000000002");
const QString Older = QStringLiteral("00000000-0000-4000-8000-000000000003");
const QString Undated = QStringLiteral("00000000-0000-4000-8000-000000000004");

QByteArray envelope(const QJsonObject &response)
{
    return QJsonDocument(QJsonObject{ { "response", response } }).toJson(QJsonDocument::Compact);
}

struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QStringList lines() const { return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Anything a terminal would act on: C0 (but the line end), DEL and C1.
bool hasControlCodes(const QByteArray &bytes)
{
    for (QChar c : QString::fromUtf8(bytes)) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\n')) || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return true;
    }
    return false;
}

// The process groups of everything running in dir.
QSet<quint32> groupsRunningIn(const QString &dir)
{
    QSet<quint32> groups;
    const QString wanted = QFileInfo(dir).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo(QStringLiteral("/proc/%1/cwd").arg(entry)).canonicalFilePath() != wanted)
            continue;
        const QByteArray stat = TestHelpers::readFile(QStringLiteral("/proc/%1/stat").arg(entry));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2)
            groups << fields.at(2).toUInt();
    }
    return groups;
}

} // namespace

class tst_Cli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void usage_data();
    void usage();
    void list_data();
    void list();
    void nothingStarted_data();
    void nothingStarted();
    void wholeBuild_data();
    void wholeBuild();
    void failingRun();
    void serviceDown_data();
    void serviceDown();
    void interrupt_data();
    void interrupt();
    void workFolderRefused_data();
    void workFolderRefused();
    void status_data();
    void status();
    void cancel();
    void english_data();
    void english();

private:
    CliRun run(const QStringList &arguments, int timeoutMs = 60000);
    QProcessEnvironment environment() const;
    void servePack(const TestPack &pack);

    LoopbackService service;
    QTemporaryDir output;
    QTemporaryDir settings; // no choice of the window's user reaches the tests
    QString workDir;
    QString apiUrl;
};

void tst_Cli::initTestCase()
{
    QVERIFY(service.start());
    apiUrl = service.baseUrl();
    workDir = QFileInfo(QStringLiteral(KILNWORTH_CLI)).absolutePath() + QStringLiteral("/work");

    // Out of date order; titles with control codes a terminal would obey.
    const QJsonArray builds{
        QJsonObject{ { "title", "Windows 10, version 22H2 (19045.3570)\u001b[31m" }, { "build", "19045.3570" },
                     { "arch", "x86" }, { "uuid", Older }, { "created", 1600000000 } },
        QJsonObject{ { "title", "Windows Server (25398.1)\u0007" }, { "build", "25398.1" }, { "arch", "amd64" },
                     { "uuid", Undated } },
        QJsonObject{ { "title", "Windows 11, version 23H2 (22631.2428)" }, { "build", "22631.2428" },
                     { "arch", "amd64" }, { "uuid", Newest }, { "created", 1700000000 } },
        QJsonObject{ { "title", "Windows 11, version 23H2 (22631.2428) arm64" }, { "build", "22631.2428" },
                     { "arch", "arm64" }, { "uuid", Arm }, { "created", 1690000000 } },
    };
    service.setResponse("/listid.php", LoopbackService::json(envelope({ { "builds", builds } })));
    service.setResponse("/listlangs.php",
                        LoopbackService::json(envelope({ { "langList", QJsonArray{ "en-us", "zh-cn" } },
                                                         { "langFancyNames", QJsonObject{ { "zh-cn", "中文(简体)" } } } })));
    service.setResponse("/listeditions.php",
                        LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE", "PROFESSIONAL" } },
                                                         { "editionFancyNames", QJsonObject{ { "PROFESSIONAL", "Windows 专业版" } } } })));
}

void tst_Cli::init()
{
    QVERIFY(output.isValid());
    QDir(output.path()).removeRecursively();
    QDir().mkpath(output.path());
    QDir(workDir).removeRecursively();
    apiUrl = service.baseUrl();
}

// Runs the program to its end while this process's event loop serves it.
CliRun tst_Cli::run(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(KILNWORTH_CLI), arguments);
    CliRun result;
    if (!process.waitForStarted() || !finished.wait(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The test service, and a system that prefers Chinese.
QProcessEnvironment tst_Cli::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KILNWORTH_API_URL"), apiUrl);
    environment.insert(QStringLiteral("KILNWORTH_SITE_URL"), apiUrl);
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("zh_CN"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    return environment;
}

void tst_Cli::servePack(const TestPack &pack)
{
    LoopbackService::Response zip;
    zip.body = pack.zip();
    service.setResponse("/get.php", zip);
}

void tst_Cli::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("help") << QStringList{ "--help" } << 0;
    QTest::newRow("no command") << QStringList{} << 2;
    QTest::newRow("unknown command") << QStringList{ "burn" } << 2;
    QTest::newRow("unknown arch") << QStringList{ "list", "--arch", "mips" } << 2;
    QTest::newRow("negative limit") << QStringList{ "list", "--limit", "-1" } << 2;
    QTest::newRow("option of another command") << QStringList{ "list", "--lang", "zh-cn" } << 2;
    QTest::newRow("value missing") << QStringList{ "list", "--search" } << 2;
    QTest::newRow("build without edition") << QStringList{ "build", Newest, "--lang", "zh-cn" } << 2;
    QTest::newRow("editions without lang") << QStringList{ "editions", Newest } << 2;
    QTest::newRow("interface language unknown") << QStringList{ "list", "--lang", "fr" } << 2;
    QTest::newRow("build with only the interface language")
            << QStringList{ "build", Newest, "--lang", "en", "--edition", "CORE" } << 2;
    QTest::newRow("status with an argument") << QStringList{ "status", Newest } << 2;
    QTest::newRow("cancel with an option of build") << QStringList{ "cancel", "--out", "x" } << 2;
}

void tst_Cli::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);

    const qsizetype requestsBefore = service.requests().size();
    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    if (exitCode == 0) {
        // The exit codes a script relies on are documented.
        for (const char *code : { "\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  130 " })
            QVERIFY2(result.out.contains(code), code);
    } else {
        QVERIFY(result.out.isEmpty());
        QVERIFY(!result.err.isEmpty());
    }
    // A wrong command line is refused before anything reaches the service.
    QCOMPARE(service.requests().size(), requestsBefore);
}

void tst_Cli::list_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("uuids");

    QTest::newRow("all, newest first") << QStringList{} << QStringList{ Newest, Arm, Older, Undated };
    QTest::newRow("search ignores case") << QStringList{ "--search", " WINDOWS 10 " } << QStringList{ Older };
    QTest::newRow("search in the build number") << QStringList{ "--search", "22631" } << QStringList{ Newest, Arm };
    QTest::newRow("arch") << QStringList{ "--arch", "amd64" } << QStringList{ Newest, Undated };
    QTest::newRow("arch and search") << QStringList{ "--arch=arm64", "--search", "23H2" } << QStringList{ Arm };
    QTest::newRow("limit") << QStringList{ "--limit", "2" } << QStringList{ Newest, Arm };
    QTest::newRow("nothing matches") << QStringList{ "--search", "Vista" } << QStringList{};
}

void tst_Cli::list()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, uuids);

    for (const bool json : { false, true }) {
        const CliRun result = run(QStringList{ "list" } + arguments + (json ? QStringList{ "--json" } : QStringList{}));
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!hasControlCodes(result.out));
        QStringList listed;
        for (const QString &line : result.lines()) {
            if (!json) {
                listed << line.section(QLatin1Char(' '), 0, 0);
                continue;
            }
            QJsonParseError error;
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
            QCOMPARE(object.value("event").toString(), QStringLiteral("build"));
            QVERIFY(object.contains("title") && object.contains("build") && object.contains("arch")
                    && object.contains("created"));
            listed << object.value("uuid").toString();
        }
        QCOMPARE(listed, uuids);
    }
}

void tst_Cli::nothingStarted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("listed"); // the matches shown

    QTest::newRow("ambiguous search") << QStringList{ "build", "22631", "--lang", "zh-cn", "--edition", "PROFESSIONAL" }
                                      << QStringList{ Newest, Arm };
    QTest::newRow("no match") << QStringList{ "build", "Vista", "--lang", "zh-cn", "--edition", "PROFESSIONAL" }
                              << QStringList{};
    QTest::newRow("language not offered")
            << QStringList{ "build", Newest, "--lang", "de-de", "--edition", "PROFESSIONAL" } << QStringList{};
    QTest::newRow("edition not offered")
            << QStringList{ "build", Newest, "--lang", "zh-cn", "--edition", "ENTERPRISE" } << QStringList{};
}

void tst_Cli::nothingStarted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, listed);
    servePack(TestPack());
    const qsizetype packsBefore = packRequests(service).size();

    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(!result.err.isEmpty());
    QStringList shown;
    for (const QString &line : result.lines()) {
        const QString first = line.section(QLatin1Char(' '), 0, 0);
        if (QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(first).hasMatch())
            shown << first;
    }
    QCOMPARE(shown, listed);
    QCOMPARE(packRequests(service).size(), packsBefore);
    QVERIFY(!QFileInfo::exists(workDir + "/uup_run.log"));
}

void tst_Cli::wholeBuild_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("ownWork"); // --work, or the folder beside the program
    QTest::newRow("plain lines") << false << false;
    QTest::newRow("json") << true << false;
    QTest::newRow("own work folder") << false << true;
}

void tst_Cli::wholeBuild()
{
    QFETCH(bool, json);
    QFETCH(bool, ownWork);
    QTemporaryDir work;
    servePack(TestPack());
    const qsizetype packsBefore = packRequests(service).size();

    // The build named by a search that matches exactly one.
    QStringList arguments{ "build", "22631", "--arch", "amd64", "--lang", "zh-CN", "--edition", "professional",
                           "--out", output.path() };
    if (json)
        arguments << "--json";
    if (ownWork)
        arguments << "--work" << work.path();
    const CliRun result = run(arguments);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(QFileInfo::exists(work.path() + "/uup_run.log"), ownWork);
    QCOMPARE(QFileInfo::exists(workDir + "/uup_run.log"), !ownWork);
    QVERIFY(!hasControlCodes(result.out));

    const QString iso = output.path() + QStringLiteral("/") + TestPack().isoName;
    QFile file(iso);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QVERIFY(hash.addData(&file));
    const QString sha = QString::fromLatin1(hash.result().toHex());
    QCOMPARE(TestHelpers::readFile(iso + ".sha256"), (sha + "  " + TestPack().isoName + "\n").toUtf8());

    // The pack asked for is the one the service's codes name.
    const QList<LoopbackService::Request> posts = packRequests(service);
    QCOMPARE(posts.size(), packsBefore + 1);
    QCOMPARE(posts.last().target, ("/get.php?id=" + Newest + "&pack=zh-cn&edition=professional").toUtf8());
    QCOMPARE(posts.last().body, QByteArray("autodl=2&updates=1"));

    const QStringList lines = result.lines();
    if (!json) {
        QVERIFY(lines.join('\n').contains(QStringLiteral("Converting UUP files to ISO...")));
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{ "ISO：" + iso, "SHA-256：" + sha }));
        return;
    }
    // Any code page reads the lines: every character outside ASCII is escaped.
    for (const char byte : result.out)
        QVERIFY2(uchar(byte) < 0x80, result.out.constData());
    QStringList events;
    bool sawChinese = false;
    for (const QString &line : lines) {
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
        events << object.value("event").toString();
        sawChinese = sawChinese || object.value("text").toString().contains(QStringLiteral("正在"));
    }
    QVERIFY(sawChinese); // the stage texts come back whole from their escapes
    QVERIFY(events.contains("start") && events.contains("stage") && events.contains("log"));
    const QJsonObject last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    QCOMPARE(last.value("event").toString(), QStringLiteral("finished"));
    QCOMPARE(last.value("iso").toString(), iso);
    QCOMPARE(last.value("sha256").toString(), sha);
}

void tst_Cli::failingRun()
{
    TestPack failing;
    failing.exitCode = 3;
    failing.isoMiB = 0;
    servePack(failing);

    const CliRun result = run({ "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL", "--out", output.path() });
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(QString::fromUtf8(result.err).contains(QStringLiteral("转换脚本失败（退出码 3）")), result.err.constData());
    QVERIFY(QDir(output.path()).isEmpty());
}

void tst_Cli::serviceDown_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("list") << QStringList{ "list", "--json" };
    QTest::newRow("langs of a uuid") << QStringList{ "langs", Newest };
    QTest::newRow("build") << QStringList{ "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL" };
}

void tst_Cli::serviceDown()
{
    QFETCH(QStringList, arguments);
    // A port that was just free: nothing listens there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    apiUrl = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();

    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, 3);
    if (arguments.contains("--json")) {
        const QJsonObject error = QJsonDocument::fromJson(result.lines().value(0).toUtf8()).object();
        QCOMPARE(error.value("event").toString(), QStringLiteral("error"));
        QCOMPARE(error.value("exitCode").toInt(), 3);
    } else {
        QVERIFY(!result.err.isEmpty());
    }
}

void tst_Cli::interrupt_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void tst_Cli::interrupt()
{
    QFETCH(int, signal);
    TestPack running;
    running.keepRunning = true;
    servePack(running);

    QProcess process;
    process.setProcessEnvironment(environment());
    QSignalSpy finished(&process, &QProcess::finished);
    QByteArray out;
    connect(&process, &QProcess::readyReadStandardOutput, this, [&]() { out += process.readAllStandardOutput(); });
    process.start(QStringLiteral(KILNWORTH_CLI),
                  { "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL", "--out", output.path() });
    QTRY_VERIFY_WITH_TIMEOUT(out.contains("Converting"), 30000);
    const QSet<quint32> groups = groupsRunningIn(workDir);
    QVERIFY(!groups.isEmpty());

    ::kill(pid_t(process.processId()), signal);
    QVERIFY(finished.wait(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    for (quint32 group : groups)
        QVERIFY(!TestHelpers::processGroupAlive(group));
    QVERIFY(QDir(output.path()).isEmpty());
}

void tst_Cli::workFolderRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("a file, not a folder") << "file" << 2 << QStringLiteral("工作目录不是文件夹");
    // The window (or another console program) is running a job there.
    QTest::newRow("a run still going there") << "busy" << 1 << QStringLiteral("仍在运行");
}

void tst_Cli::workFolderRefused()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    servePack(TestPack());
    QTemporaryDir scratch;
    QString work = scratch.path() + "/work";
    QProcess runStandIn;
    if (kind == "file") {
        QVERIFY(TestHelpers::writeFile(work, "not a folder"));
    } else {
        runStandIn.start(QStringLiteral("setsid"), { QStringLiteral("sleep"), QStringLiteral("60") });
        QVERIFY(runStandIn.waitForStarted());
        QVERIFY(TestHelpers::recordRunningJob(work, output.path(), quint32(runStandIn.processId()),
                                              QDateTime::currentMSecsSinceEpoch()));
    }
    const qsizetype requestsBefore = service.requests().size();
    const qsizetype packsBefore = packRequests(service).size();

    const CliRun result = run({ "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL", "--out",
                                output.path(), "--work", work });
    runStandIn.kill();
    runStandIn.waitForFinished();
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(result.err).contains(said), result.err.constData());
    QCOMPARE(packRequests(service).size(), packsBefore);
    if (kind == "file") // refused before anything reaches the service
        QCOMPARE(service.requests().size(), requestsBefore);
    else // the other job's record is left as it was
        QCOMPARE(JobRecord::read(work)->state, QStringLiteral("running"));
}

void tst_Cli::status_data()
{
    QTest::addColumn<QString>("record"); // none, running, ended
    QTest::addColumn<bool>("ownFolder"); // --work, or the folder beside the program the window uses
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("plainLines");

    QTest::newRow("no record") << "none" << true << 1 << QStringList{};
    QTest::newRow("running, started by the window")
            << "running" << false << 0
            << QStringList{ "构建：22621.1", "语言：zh-cn（中文（简体））", "版本：PROFESSIONAL（专业版）",
                            "状态：正在运行（running）", "退出码：—", "ISO：—" };
    QTest::newRow("ended") << "ended" << true << 0
                           << QStringList{ "状态：已完成（completed）", "退出码：0", "ISO：Win11.iso" };
}

void tst_Cli::status()
{
    QFETCH(QString, record);
    QFETCH(bool, ownFolder);
    QFETCH(int, exitCode);
    QFETCH(QStringList, plainLines);
    QTemporaryDir scratch;
    const QString work = ownFolder ? scratch.path() : workDir;
    const qint64 startedAt = QDateTime(QDate(2026, 3, 1), QTime(8, 30)).toMSecsSinceEpoch();

    QProcess runStandIn;
    quint32 pid = 0;
    if (record == "running") {
        runStandIn.start(QStringLiteral("setsid"), { QStringLiteral("sleep"), QStringLiteral("60") });
        QVERIFY(runStandIn.waitForStarted());
        pid = quint32(runStandIn.processId());
        QVERIFY(TestHelpers::recordRunningJob(work, output.path(), pid, startedAt));
    } else if (record == "ended") {
        // A run that ended: the pid of a process gone.
        runStandIn.start(QStringLiteral("true"));
        QVERIFY(runStandIn.waitForStarted());
        const quint32 gone = quint32(runStandIn.processId());
        QVERIFY(runStandIn.waitForFinished());
        QVERIFY(TestHelpers::recordRunningJob(work, output.path(), gone, startedAt));
        JobRecord ended = *JobRecord::read(work);
        ended.state = "completed";
        ended.exitCode = "0";
        ended.isoName = "Win11.iso";
        QVERIFY(ended.write(work));
    }
    const QStringList folderOption = ownFolder ? QStringList{ "--work", work } : QStringList{};

    const CliRun plain = run(QStringList{ "status" } + folderOption);
    const CliRun json = run(QStringList{ "status", "--json" } + folderOption);
    runStandIn.kill();
    runStandIn.waitForFinished();
    QCOMPARE(plain.exitCode, exitCode);
    QCOMPARE(json.exitCode, exitCode);
    if (exitCode != 0) {
        QVERIFY(QString::fromUtf8(plain.err).contains(QStringLiteral("没有任务记录")));
        return;
    }
    const QStringList lines = plain.lines();
    for (const QString &line : plainLines)
        QVERIFY2(lines.contains(line), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains(QStringLiteral("开始时间：2026-03-01 08:30:00")));
    const quint32 recorded = JobRecord::read(work)->pid;
    QVERIFY(lines.contains(QStringLiteral("运行进程：%1（%2）").arg(recorded).arg(pid != 0 ? "仍在运行" : "已结束")));

    const QJsonObject status = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(status.value("event").toString(), QStringLiteral("status"));
    QCOMPARE(status.value("alive").toBool(), pid != 0);
    QCOMPARE(status.value("state").toString(), record == "running" ? QStringLiteral("running") : QStringLiteral("completed"));
    QCOMPARE(status.value("startedAt").toInteger(), startedAt);
    QCOMPARE(status.value("lang").toString(), QStringLiteral("zh-cn"));
}

void tst_Cli::cancel()
{
    // A run with a child of its own, leading its process group as a
    // launched run does.
    QTemporaryDir work;
    QProcess runStandIn;
    runStandIn.start(QStringLiteral("setsid"), { QStringLiteral("sh"), QStringLiteral("-c"),
                                                 QStringLiteral("sleep 60 & sleep 60") });
    QVERIFY(runStandIn.waitForStarted());
    const quint32 pid = quint32(runStandIn.processId());
    QTRY_VERIFY(TestHelpers::processGroupAlive(pid));
    QVERIFY(TestHelpers::recordRunningJob(work.path(), output.path(), pid, QDateTime::currentMSecsSinceEpoch()));

    const CliRun cancelled = run({ "cancel", "--work", work.path() });
    QVERIFY2(cancelled.exitCode == 0, cancelled.err.constData());
    QTRY_COMPARE(runStandIn.state(), QProcess::NotRunning);
    QVERIFY(!TestHelpers::processGroupAlive(pid));
    QCOMPARE(JobRecord::read(work.path())->state, QStringLiteral("cancelled"));

    // Nothing left to end: said, and the record stays as it is.
    const CliRun again = run({ "cancel", "--work", work.path() });
    QCOMPARE(again.exitCode, 1);
    QVERIFY(!again.err.isEmpty());
    QCOMPARE(JobRecord::read(work.path())->state, QStringLiteral("cancelled"));
}

void tst_Cli::english_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // in standard output or error
    QTest::addColumn<QString>("fromService"); // shown as the service sent it

    QTest::newRow("help") << QStringList{ "--help", "--lang", "en" } << 0
                          << QStringLiteral("Usage: kilnworth-cli <command> [options]\n") << QString();
    QTest::newRow("no command") << QStringList{ "--lang", "en" } << 2 << QStringLiteral("Missing command") << QString();
    QTest::newRow("wrong command line") << QStringList{ "burn", "--lang=EN" } << 2
                                        << QStringLiteral("Unknown command: burn") << QString();
    QTest::newRow("service names") << QStringList{ "langs", Newest, "--lang", "en" } << 0
                                   << QStringLiteral("zh-cn             Chinese (Simplified) (中文(简体))")
                                   << QStringLiteral("中文(简体)");
    QTest::newRow("status") << QStringList{ "status", "--lang", "en", "--work", "/nonexistent/kilnworth" } << 1
                            << QStringLiteral("No job recorded in the work folder") << QString();
    // No --lang: the choice made in the window's language box.
    QTest::newRow("window's choice") << QStringList{ "--help" } << 0
                                     << QStringLiteral("Usage: kilnworth-cli <command> [options]\n") << QString();
    QTest::newRow("build's language beside the interface's")
            << QStringList{ "build", Newest, "--lang", "en", "--lang", "de-de", "--edition", "CORE" } << 2
            << QStringLiteral("has no language de-de") << QString();
}

void tst_Cli::english()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QString, fromService);
    // The window saved English as its choice (its settings file, beside
    // whatever else it keeps).
    const QString windowSettings = settings.path() + QStringLiteral("/Kilnworth/Kilnworth.conf");
    QVERIFY(QDir().mkpath(QFileInfo(windowSettings).path()));
    QFile file(windowSettings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\nuiLanguage=en\n");
    file.close();
    const CliRun result = run(arguments);
    QFile::remove(windowSettings);
    QCOMPARE(result.exitCode, exitCode);
    QString text = QString::fromUtf8(result.out + result.err);
    QVERIFY2(text.contains(said), qPrintable(text));
    if (!fromService.isEmpty())
        text.remove(fromService);
    // Nothing of it left in Chinese.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(text));
}

QTEST_MAIN(tst_Cli)
#include "tst_cli.moc"
