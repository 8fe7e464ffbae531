// The console program as a script sees it: the real kilnworth-cli process
// against the local test service, judged by its exit code and its output.
#include "cli/commandline.h"
#include "cli/consoleprinter.h"
#include "cli/terminaltext.h"
#include "client/catalogue/cataloguecache.h"
#include "client/job/jobfiles.h"
#include "client/job/jobrecord.h"
#include "demo/demopack.h"
#include "platform/consoleoutput.h"
#include "loopbackservice.h"
#include "testhelpers.h"
#include "testpack.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The pack requests (POST), without the set's file-list query that shares
// their path on the test service.
QList<LoopbackService::Request> packRequests(const LoopbackService &service)
{
    QList<LoopbackService::Request> posts;
    // The service is shared by the cases and nothing in this program empties its request log, so a
    // case takes the count before its run and compares the difference afterwards. An absolute
    // count would depend on which cases ran earlier.
    const QList<LoopbackService::Request> requests = service.requestsFor("/get.php");
    for (const LoopbackService::Request &request : requests) {
        if (request.method == "POST")
            posts << request;
    }
    return posts;
}

// The uuids of the four builds serveCatalogue() lists. Their creation times are 1700000000,
// 1690000000, 1600000000 and null, so Newest, Arm, Older, Undated is also the order list has to
// print. Changing a time there means changing the expected order in list_data().
const QString Newest = QStringLiteral("00000000-0000-4000-8000-000000000001");
const QString Arm = QStringLiteral("00000000-0000-4000-8000-000000000002");
const QString Older = QStringLiteral("00000000-0000-4000-8000-000000000003");
const QString Undated = QStringLiteral("00000000-0000-4000-8000-000000000004");

// Not in the catalogue. The language handler answers it with the same empty list as Older, so the
// program can tell an unknown uuid (exit code 2) from a build without languages (exit code 0 for
// langs) only by looking in the catalogue.
const QString Unlisted = QStringLiteral("00000000-0000-4000-8000-0000000000ff");
// The rows "version" in english_data() expect this number written out in the program's text, so
// the two have to change together.
const QString ServiceApi = QStringLiteral("1.47.2");

// Wraps a payload the way the test service's JSON answers are built here: the payload under
// "response", the API version beside it. An error answer takes the same form, with "error" as the
// payload's one field, as in the "api refuses" case of exitCodes().
QByteArray envelope(const QJsonObject &response)
{
    return QJsonDocument(QJsonObject{ { "response", response }, { "jsonApiVersion", ServiceApi } })
            .toJson(QJsonDocument::Compact);
}

// The body for /listid.php. The builds go in as an array in the order given, and serveCatalogue()
// uses that to hand the program a list it has to sort itself.
QByteArray catalogue(const QJsonArray &builds)
{
    return envelope({ { "apiVersion", ServiceApi }, { "builds", builds } });
}

// The lines of a --json run as objects; an unreadable line fails the test.
QList<QJsonObject> events(const QStringList &lines)
{
    QList<QJsonObject> objects;
    for (const QString &line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        // One bad line makes the whole result empty, including the objects already read. Callers
        // therefore compare the number of objects with the number of lines, check that the list is
        // not empty, or look for a field that an empty list cannot give. A bare loop over the
        // result would check nothing.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qWarning("not a JSON object: %s", qPrintable(line));
            return {};
        }
        objects << document.object();
    }
    return objects;
}

// Empty lines are dropped, so the line feed that ends the output adds no entry: "a\n\nb\n" gives
// two lines. Counts such as "one error line" rest on this. A carriage return is kept as part of
// its line.
QStringList linesOf(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What run() brings back. An exit code of -1 means that the program did not start, ran out of time
// or crashed. A Unix process ends with 0 to 255, so -1 matches none of the codes the cases expect,
// and a hanging program fails their first comparison.
struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QStringList lines() const { return linesOf(out); }
    QStringList errorLines() const { return linesOf(err); }
};

// Anything a terminal would act on: C0 (but the line end), DEL and C1.
bool hasControlCodes(const QByteArray &bytes)
{
    // The bytes are decoded before they are judged, because the bytes of a UTF-8 character can
    // fall in the C1 range: 开 is E5 BC 80, and 0x80 alone would look like a control code. As a
    // character it is U+5F00 and passes, while the pair C2 9B decodes to U+009B and is reported.
    for (QChar c : QString::fromUtf8(bytes)) {
        // Tab and carriage return count as control codes here, so a caller can use this only on
        // output that has no progress line, which redraws itself with returns.
        if ((c.unicode() < 0x20 && c != QLatin1Char('\n')) || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return true;
    }
    return false;
}

// The process groups of everything running in dir.
QSet<quint32> groupsRunningIn(const QString &dir)
{
    QSet<quint32> groups;
    // The canonical path, since the cwd link in /proc names the real folder and a temporary or
    // build folder may be reached through a link. The folder has to exist: for a missing path the
    // result is empty, which is also what an unreadable cwd gives.
    const QString wanted = QFileInfo(dir).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Entries that are no processes, processes of other users and processes that have just
        // ended have no readable cwd. Their canonical path is empty, differs from the wanted one
        // and is passed over.
        if (QFileInfo(QStringLiteral("/proc/%1/cwd").arg(entry)).canonicalFilePath() != wanted)
            continue;
        const QByteArray stat = TestHelpers::readFile(QStringLiteral("/proc/%1/stat").arg(entry));
        // The second field of stat is the command name in parentheses and may itself hold blanks
        // and parentheses, so counting starts after the last ")". From "812 (a b) S 1 812 ..." the
        // fields become "S", "1", "812", and index 2 is the process group. An empty file, from a
        // process gone meanwhile, gives one field and is skipped below.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2)
            groups << fields.at(2).toUInt();
    }
    return groups;
}

} // namespace

// Qt Test calls initTestCase() once before the cases, wherever it is declared, and init() before
// each case and each data row. The cases start the program through run(), or with a QProcess of
// their own when they must act while it runs. What a case changes in apiUrl, siteUrl or the
// catalogue answers is undone by the next init().
class tst_Cli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionWithoutService();
    void progressLineFitsTerminal_data();
    void progressLineFitsTerminal();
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
    void severalEditionsFromDemo();
    void failingRun();
    void serviceDown_data();
    void serviceDown();
    void offlineList();
    void retryWords_data();
    void retryWords();
    void retryKeepsEveryEdition();
    void requestRoundTrip_data();
    void requestRoundTrip();
    void interrupt_data();
    void interrupt();
    void buildCancelledElsewhere();
    void staleRecords_data();
    void staleRecords();
    void workFolderRefused_data();
    void workFolderRefused();
    void hostileRecords_data();
    void hostileRecords();
    void status_data();
    void status();
    void cancel();
    void english_data();
    void english();
    void exitCodes_data();
    void exitCodes();
    void emptyAnswers_data();
    void emptyAnswers();
    void escapeRemnants_data();
    void escapeRemnants();
    void runLogFiltered();
    void globalOptions_data();
    void globalOptions();
    void jsonVocabulary();
    void progressWidth_data();
    void progressWidth();

private:
    // Runs the program (or another one that runs it) to its end.
    CliRun run(const QStringList &arguments, int timeoutMs = 60000, const QString &program = QString());
    // Built anew for each start, so a case redirects the program by setting apiUrl or siteUrl
    // before it calls run().
    QProcessEnvironment environment() const;
    // The pack stays in place until another answer for the same path replaces it. init() does not
    // touch it, so a case that depends on the pack's behaviour sets its own first.
    void servePack(const TestPack &pack);
    void serveCatalogue();

    // Lives in this process and answers from its event loop. While the program runs, a case must
    // therefore wait in ways that keep the loop going (a signal spy's wait or the QTRY macros). A
    // blocking wait would leave the program without answers.
    LoopbackService service;
    QTemporaryDir output;
    QTemporaryDir settings; // no choice of the window's user reaches the tests
    QTemporaryDir cache;    // nor the build list the user's programs keep
    // The folder "work" beside the program, which it uses when no --work is given. The cases
    // without --work share it, and init() deletes it so that a log or a record found there comes
    // from the case at hand.
    QString workDir;
    // Where the program looks for the service. Pointing it at a refusing address makes the service
    // unreachable without stopping the one the later cases need.
    QString apiUrl;
    QString siteUrl; // empty: the API's
};

void tst_Cli::initTestCase()
{
    QVERIFY(service.start());
    apiUrl = service.baseUrl();
    workDir = QFileInfo(QStringLiteral(KILNWORTH_CLI)).absolutePath() + QStringLiteral("/work");

    serveCatalogue();
}

// Newest and Arm share the build number 22631.2428 on purpose: the search "22631" is ambiguous by
// itself and exact with --arch amd64, which nothingStarted() and wholeBuild() rely on. Called
// again by init(), because some cases replace one of these answers. It leaves /get.php alone.
void tst_Cli::serveCatalogue()
{
    // Out of date order; titles with control codes a terminal would obey.
    const QJsonArray builds{
        QJsonObject{ { "title", "Windows 10, version 22H2 (19045.3570)\u001b[31m" }, { "build", "19045.3570" },
                     { "arch", "x86" }, { "uuid", Older }, { "created", 1600000000 } },
        QJsonObject{ { "title", "Windows Server (25398.1)\u0007" }, { "build", "25398.1" }, { "arch", "amd64" },
                     { "uuid", Undated }, { "created", QJsonValue::Null } },
        QJsonObject{ { "title", "Windows 11, version 23H2 (22631.2428)" }, { "build", "22631.2428" },
                     { "arch", "amd64" }, { "uuid", Newest }, { "created", 1700000000 } },
        QJsonObject{ { "title", "Windows 11, version 23H2 (22631.2428) arm64" }, { "build", "22631.2428" },
                     { "arch", "arm64" }, { "uuid", Arm }, { "created", 1690000000 } },
    };
    service.setResponse("/listid.php", LoopbackService::json(catalogue(builds)));
    // As the service answers: the older build stands for a cumulative
    // update, which has no languages, as a uuid it does not know has none;
    // its languages are not in the order a reader looks for them.
    service.setHandler("/listlangs.php", [](const LoopbackService::Request &request) {
        // With nothing to list, the names come as an empty array instead of an object, so the
        // program has to accept both types for this field. The uuid is looked for anywhere in the
        // request's target, whatever the order of its parameters.
        if (request.target.contains(Older.toUtf8()) || request.target.contains(Unlisted.toUtf8()))
            return LoopbackService::json(envelope({ { "langList", QJsonArray{} }, { "langFancyNames", QJsonArray{} } }));
        // "neutral" is offered here but must not reach the user as a choice: the expected message
        // in exitCodes_data() lists en-us and zh-cn alone. English has no name in the answer, so
        // the program has to supply one itself.
        return LoopbackService::json(envelope({ { "langList", QJsonArray{ "zh-cn", "neutral", "en-us" } },
                                                { "langFancyNames", QJsonObject{ { "zh-cn", "中文(简体)" } } } }));
    });
    // No edition in English, to have a language without any.
    service.setHandler("/listeditions.php", [](const LoopbackService::Request &request) {
        // English is listed as a language of the build and yet has no editions. That lets
        // emptyAnswers() tell "none in this language" (exit code 0) from "no such language" (exit
        // code 2).
        if (request.target.contains("lang=en-us"))
            return LoopbackService::json(envelope({ { "editionList", QJsonArray{} }, { "editionFancyNames", QJsonArray{} } }));
        // CORE comes without a display name while PROFESSIONAL has one, so both a name sent by the
        // service and a missing one pass through the program.
        return LoopbackService::json(envelope({ { "editionList", QJsonArray{ "CORE", "PROFESSIONAL" } },
                                                { "editionFancyNames", QJsonObject{ { "PROFESSIONAL", "Windows 专业版" } } } }));
    });
}

// Gives each data row the same start: an empty output folder, no work folder, both addresses on
// the test service and the full catalogue. The settings and cache folders keep their contents, so
// a case that writes there cleans up itself or, as offlineList() does, removes the file first.
void tst_Cli::init()
{
    QVERIFY(output.isValid());
    QDir(output.path()).removeRecursively();
    // The removal above takes the folder itself along with its contents, so it is made again under
    // the same path. Data functions can use output.path() because that path does not change during
    // the whole run.
    QDir().mkpath(output.path());
    QDir(workDir).removeRecursively();
    apiUrl = service.baseUrl();
    siteUrl.clear();
    serveCatalogue();
}

// Runs the program to its end while this process's event loop serves it.
CliRun tst_Cli::run(const QStringList &arguments, int timeoutMs, const QString &program)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    // Set up before the start so that an early end is recorded. Its wait() runs the event loop,
    // which is what lets the service answer the program. QProcess::waitForFinished() would block
    // both sides until the time is up.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program.isEmpty() ? QStringLiteral(KILNWORTH_CLI) : program, arguments);
    CliRun result;
    // A program that cannot start or takes too long is killed and waited for, so it does not
    // outlive the case. The result keeps its defaults, exit code -1 and no output, and the
    // caller's comparison of the exit code reports the failure.
    if (!process.waitForStarted() || !finished.wait(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash QProcess has no valid exit code, so a program killed by a signal is given -1
    // too. Its output is still read in that case, which helps to see how far it came.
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
    // The API and the site that serves the packs have separate addresses. Redirecting only the
    // site lets the catalogue queries succeed and the pack download fail, which is the "site down"
    // case in exitCodes().
    environment.insert(QStringLiteral("KILNWORTH_SITE_URL"), siteUrl.isEmpty() ? apiUrl : siteUrl);
    // The rest of the environment is the caller's own, so the interface language is set
    // explicitly. Without it the Chinese texts that most cases look for would depend on the
    // machine.
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("zh_CN"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    return environment;
}

// The answer is the finished archive with the response's default status. Settings of the pack such
// as exitCode, isoMiB, keepRunning and beforeIso must be made before this call, since zip() is
// taken here.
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
    // For list, --lang can only mean the interface language, and French is not one of those.
    QTest::newRow("interface language unknown") << QStringList{ "list", "--lang", "fr" } << 2;
    // "en" is read as the interface language and not as a language of the build, so this command
    // line lacks one and is refused. With a second --lang it is complete, as the last row of
    // english_data() shows.
    QTest::newRow("build with only the interface language")
            << QStringList{ "build", Newest, "--lang", "en", "--edition", "CORE" } << 2;
    QTest::newRow("status with an argument") << QStringList{ "status", Newest } << 2;
    QTest::newRow("cancel with an option of build") << QStringList{ "cancel", "--out", "x" } << 2;
}

void tst_Cli::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);

    // Counts requests of any kind, as even a catalogue query would mean that a wrong command line
    // was acted on.
    const qsizetype requestsBefore = service.requests().size();
    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    if (exitCode == 0) {
        // The exit codes a script relies on are documented.
        for (const char *code : { "\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  130 " })
            QVERIFY2(result.out.contains(code), code);
    } else {
        // A refused command line writes to standard error alone, so that a script reading standard
        // output does not take the message for an answer.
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

    // A build without a date goes after the dated ones. The service sends Older, Undated, Newest,
    // Arm, so printing the list as received would fail this row.
    QTest::newRow("all, newest first") << QStringList{} << QStringList{ Newest, Arm, Older, Undated };
    // The blanks around the words must be trimmed and the case ignored: the title served is
    // "Windows 10, version 22H2 (19045.3570)" followed by a colour code.
    QTest::newRow("search ignores case") << QStringList{ "--search", " WINDOWS 10 " } << QStringList{ Older };
    QTest::newRow("search in the build number") << QStringList{ "--search", "22631" } << QStringList{ Newest, Arm };
    QTest::newRow("arch") << QStringList{ "--arch", "amd64" } << QStringList{ Newest, Undated };
    QTest::newRow("arch and search") << QStringList{ "--arch=arm64", "--search", "23H2" } << QStringList{ Arm };
    // The limit applies after sorting. Newest and Arm are the third and fourth builds in the
    // service's answer, so cutting the list first would give Older and Undated.
    QTest::newRow("limit") << QStringList{ "--limit", "2" } << QStringList{ Newest, Arm };
    QTest::newRow("nothing matches") << QStringList{ "--search", "Vista" } << QStringList{};
}

// Each row runs twice, as text and as JSON, and both forms must name the same builds in the same
// order. In the text form the uuid is the first word of each line, which is what a script would
// cut out.
void tst_Cli::list()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, uuids);

    for (const bool json : { false, true }) {
        const CliRun result = run(QStringList{ "list" } + arguments + (json ? QStringList{ "--json" } : QStringList{}));
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!hasControlCodes(result.out));
        QStringList listed;
        if (!json) {
            for (const QString &line : result.lines())
                listed << line.section(QLatin1Char(' '), 0, 0);
            QCOMPARE(listed, uuids);
            // Nothing found is said, once, where a pipe does not take it for a build.
            QCOMPARE(result.errorLines().size(), uuids.isEmpty() ? 1 : 0);
            continue;
        }
        const QList<QJsonObject> objects = events(result.lines());
        // One event for each build and a closing "count". An empty result is therefore a count of
        // 0 on standard output, where the text form needs a message on standard error.
        QCOMPARE(objects.size(), uuids.size() + 1);
        for (const QJsonObject &object : objects.mid(0, uuids.size())) {
            QCOMPARE(object.value("event").toString(), QStringLiteral("build"));
            QVERIFY(object.contains("title") && object.contains("build") && object.contains("arch"));
            // An unknown date is null, not the epoch.
            QVERIFY(object.value("uuid").toString() == Undated ? object.value("created").isNull()
                                                               : object.value("created").toInteger() > 0);
            listed << object.value("uuid").toString();
        }
        QCOMPARE(listed, uuids);
        QCOMPARE(objects.last().value("event").toString(), QStringLiteral("count"));
        QCOMPARE(objects.last().value("count").toInteger(), uuids.size());
        QVERIFY(result.err.isEmpty());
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
    // The edition list served holds CORE and PROFESSIONAL, so this name is well formed but not on
    // offer. The program can know that only after asking the service.
    QTest::newRow("edition not offered")
            << QStringList{ "build", Newest, "--lang", "zh-cn", "--edition", "ENTERPRISE" } << QStringList{};
    // The service's own refusals of several editions, before it is asked.
    QTest::newRow("additional edition Home does not allow")
            << QStringList{ "build", Newest, "--lang", "zh-cn", "--edition", "CORE", "--extra", "Enterprise" }
            << QStringList{};
    // Undated is the build titled "Windows Server", and it takes no additional editions. The two
    // editions themselves would be accepted together for a client build.
    QTest::newRow("additional editions of a server build")
            << QStringList{ "build", Undated, "--lang", "zh-cn", "--edition", "PROFESSIONAL", "--extra", "Education" }
            << QStringList{};
    // CORE and core count as the same edition, so the comparison has to ignore case.
    QTest::newRow("an edition twice")
            << QStringList{ "build", Newest, "--lang", "zh-cn", "--edition", "CORE,PROFESSIONAL,core" } << QStringList{};
}

void tst_Cli::nothingStarted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, listed);
    // A working pack is on offer, so a build that got past the program's own checks would succeed
    // and be noticed. With no pack set, a failure further on could pass for a refusal.
    servePack(TestPack());
    const qsizetype packsBefore = packRequests(service).size();

    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(!result.err.isEmpty());
    QStringList shown;
    for (const QString &line : result.lines()) {
        const QString first = line.section(QLatin1Char(' '), 0, 0);
        // Standard output may hold other lines besides the matches. Only a first word of 36
        // characters made of hexadecimal digits and dashes is taken for a build.
        if (QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(first).hasMatch())
            shown << first;
    }
    QCOMPARE(shown, listed);
    QCOMPARE(packRequests(service).size(), packsBefore);
    // The run's log is the sign that a run was started. init() has removed the whole work folder,
    // so a log found here could not come from an earlier case.
    QVERIFY(!QFileInfo::exists(workDir + "/uup_run.log"));
}

void tst_Cli::wholeBuild_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("ownWork"); // --work, or the folder beside the program
    QTest::addColumn<bool>("quiet");
    QTest::newRow("plain lines") << false << false << false;
    QTest::newRow("json") << true << false << false;
    QTest::newRow("own work folder") << false << true << false;
    QTest::newRow("quiet") << false << false << true;
    QTest::newRow("quiet json") << true << false << true;
}

void tst_Cli::wholeBuild()
{
    QFETCH(bool, json);
    QFETCH(bool, ownWork);
    QFETCH(bool, quiet);
    QTemporaryDir work;
    servePack(TestPack());
    const qsizetype packsBefore = packRequests(service).size();
    const qsizetype langsBefore = service.requestsFor("/listlangs.php").size();
    const qsizetype editionsBefore = service.requestsFor("/listeditions.php").size();

    // The build named by a search that matches exactly one.
    QStringList arguments{ "build", "22631", "--arch", "amd64", "--lang", "zh-CN", "--edition", "professional",
                           "--out", output.path() };
    if (json)
        arguments << "--json";
    if (ownWork)
        arguments << "--work" << work.path();
    // Put in front of the command, as an option for the whole program may stand on either side of
    // it.
    if (quiet)
        arguments.prepend("-q");
    const CliRun result = run(arguments);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    // The log is in exactly one of the two folders: the one given with --work, or the default one.
    // The temporary folder exists in each row, which makes its check meaningful when --work is not
    // used.
    QCOMPARE(QFileInfo::exists(work.path() + "/uup_run.log"), ownWork);
    QCOMPARE(QFileInfo::exists(workDir + "/uup_run.log"), !ownWork);
    QVERIFY(!hasControlCodes(result.out));

    const QString iso = output.path() + QStringLiteral("/") + TestPack().isoName;
    QFile file(iso);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The checksum is computed here from the delivered file, not taken from the program, and then
    // compared with three places: the sum file, the printed answer and the "finished" event.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QVERIFY(hash.addData(&file));
    const QString sha = QString::fromLatin1(hash.result().toHex());
    // One line in the form sha256sum reads: the hash in lower case, two blanks, the file name
    // without its folder. A build of several editions puts a comment line before it, which
    // severalEditionsFromDemo() checks.
    QCOMPARE(TestHelpers::readFile(iso + ".sha256"), (sha + "  " + TestPack().isoName + "\n").toUtf8());

    // The pack asked for is the one the service's codes name.
    const QList<LoopbackService::Request> posts = packRequests(service);
    QCOMPARE(posts.size(), packsBefore + 1);
    QCOMPARE(posts.last().target, ("/get.php?id=" + Newest + "&pack=zh-cn&edition=professional").toUtf8());
    // The form for one edition without additional ones. With several editions the body differs in
    // its autodl value and lists the additional ones, as severalEditionsFromDemo() shows.
    QCOMPARE(posts.last().body, QByteArray("autodl=2&updates=1"));
    // The build's languages and the language's editions are asked once each,
    // for the choice and the job alike.
    QCOMPARE(service.requestsFor("/listlangs.php").size(), langsBefore + 1);
    QCOMPARE(service.requestsFor("/listeditions.php").size(), editionsBefore + 1);

    const QStringList lines = result.lines();
    QVERIFY(result.err.isEmpty());
    if (!json) {
        // Quiet: the answer alone.
        QCOMPARE(lines.join('\n').contains(QStringLiteral("Converting UUP files to ISO...")), !quiet);
        // The answer is the last two lines. For a quiet run the slice starts at 0, so the whole
        // output has to be these two lines and any extra one fails the comparison.
        QCOMPARE(lines.mid(quiet ? 0 : lines.size() - 2), (QStringList{ "ISO：" + iso, "SHA-256：" + sha }));
        return;
    }
    if (quiet) {
        // Quiet JSON is reduced to the "finished" event. As the first event of the run it also has
        // to carry the schema number, which otherwise stands on an earlier one.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(events(lines).value(0).value("schema").toInt(), 1);
    }
    // Any code page reads the lines: every character outside ASCII is escaped.
    for (const char byte : result.out)
        QVERIFY2(uchar(byte) < 0x80, result.out.constData());
    // The event names are collected for the checks further down. The lines are parsed again here
    // instead of through events(), so that a failure shows the very line that could not be read.
    QStringList names;
    bool sawChinese = false;
    for (const QString &line : lines) {
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
        names << object.value("event").toString();
        sawChinese = sawChinese || object.value("text").toString().contains(QStringLiteral("正在"));
    }
    // The stage texts come back whole from their escapes.
    QCOMPARE(sawChinese, !quiet);
    // Progress names its step; the steps come in their order, each once, and
    // a step without a total (the conversion) has none of another's.
    const QStringList order{ "pack", "sizeList", "download", "conversion", "hashing" };
    QStringList steps;
    for (const QJsonObject &object : events(lines)) {
        if (object.value("event").toString() != QLatin1String("progress"))
            continue;
        const QString step = object.value("step").toString();
        QVERIFY2(order.contains(step), qPrintable(step));
        // Consecutive reports of one step are folded into one entry, so "pack, pack, conversion"
        // becomes "pack, conversion". A step that comes back after another one is entered a second
        // time and is caught by the order check.
        if (steps.isEmpty() || steps.last() != step)
            steps << step;
        // These two steps have no total to measure against, and a value left over from the step
        // before would show up here as something other than 0.
        if (step == QLatin1String("conversion") || step == QLatin1String("sizeList"))
            QCOMPARE(object.value("total").toInteger(), qint64(0));
    }
    // Each position has to be higher than the one before. If pack, download and pack were
    // reported, the positions would be 0, 2, 0, and the step from 2 to 0 fails. This covers wrong
    // order and repetition at once.
    for (qsizetype i = 1; i < steps.size(); ++i)
        QVERIFY2(order.indexOf(steps.at(i)) > order.indexOf(steps.at(i - 1)), qPrintable(steps.join(',')));
    if (!quiet)
        QVERIFY2(steps.value(0) == QLatin1String("pack") && steps.contains("conversion") && steps.last() == "hashing",
                 qPrintable(steps.join(',')));
    // A full run has all three kinds of event. For a quiet one the check that there is a single
    // line has already ruled them out.
    QCOMPARE(names.contains("start") && names.contains("stage") && names.contains("log"), !quiet);
    const QJsonObject last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    QCOMPARE(last.value("event").toString(), QStringLiteral("finished"));
    QCOMPARE(last.value("iso").toString(), iso);
    QCOMPARE(last.value("sha256").toString(), sha);
    QCOMPARE(last.value("delivered").toBool(), true);
}

// Two base editions and two additional ones against the demo service, which
// answers as the real one does: one ISO named MULTI, its sum file naming
// the editions, the lists in the events.
void tst_Cli::severalEditionsFromDemo()
{
    // A second service for this case alone, so its request log holds nothing from others. Only
    // apiUrl has to change: with siteUrl empty, environment() sends the pack requests to the same
    // address. init() points it back for the next case.
    LoopbackService demo;
    DemoPack::serve(demo);
    QVERIFY(demo.start());
    apiUrl = demo.baseUrl();
    const QString uuid = DemoPack::builds().value("builds").toArray().first().toObject().value("uuid").toString();

    // What each edition allows, for this build.
    const CliRun offer = run({ "editions", uuid, "zh-cn", "--json" });
    QCOMPARE(offer.exitCode, 0);
    // Maps an edition's code to the additional editions it allows. What Home allows differs from
    // what Professional allows, so a fixed list for the whole build would fail one of the checks
    // below.
    QHash<QString, QJsonArray> extras;
    for (const QJsonObject &event : events(offer.lines())) {
        if (event.value("event") == QStringLiteral("edition"))
            extras.insert(event.value("code").toString(), event.value("extras").toArray());
    }
    QCOMPARE(extras.value("CORE"), QJsonArray{ "CoreSingleLanguage" });
    QVERIFY(extras.value("PROFESSIONAL").contains(QStringLiteral("IoTEnterprise")));
    QCOMPARE(extras.value("CORECOUNTRYSPECIFIC"), QJsonArray());

    // Taken after the editions command above, which asks the same questions for itself. The
    // differences below then belong to the build alone.
    const qsizetype langsBefore = demo.requestsFor("/listlangs.php").size();
    const qsizetype editionsBefore = demo.requestsFor("/listeditions.php").size();
    // The names are typed in mixed case, and the checks below expect the service's spelling in the
    // order given here. The time limit is twice the usual one, as this run makes an ISO of more
    // than 50 MiB.
    const CliRun result = run({ "build", uuid, "--lang", "zh-cn", "--edition", "PROFESSIONAL,core", "--extra",
                                "enterprise,Education", "--out", output.path(), "--json" },
                              120000);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    // One question each for the languages and the editions, with several
    // editions and additional ones as with one.
    QCOMPARE(demo.requestsFor("/listlangs.php").size(), langsBefore + 1);
    QCOMPARE(demo.requestsFor("/listeditions.php").size(), editionsBefore + 1);
    const QString name = QStringLiteral("26100.2605_MULTI_amd64_zh-cn.iso");
    const QString iso = output.path() + QLatin1Char('/') + name;
    QVERIFY(QFileInfo(iso).size() > 50 * 1024 * 1024);
    // The comment line names base editions first and additional ones after them. The line with the
    // hash follows it, so the file has to be compared by its beginning and not as a whole.
    QVERIFY(TestHelpers::readFile(iso + ".sha256")
                    .startsWith("# Editions: PROFESSIONAL, CORE, Enterprise, Education\n"));

    // The forms the service reads (the names as it writes them), and no
    // refusal from it.
    LoopbackService::Request pack;
    LoopbackService::Request sizeQuery;
    // The pack and the query for the file list share one path, so each request is sorted into one
    // of the two variables. A later request of the same kind replaces the earlier one, and a kind
    // that never came leaves its variable empty and fails the comparisons below.
    for (const LoopbackService::Request &request : demo.requestsFor("/get.php"))
        (LoopbackService::isFileListQuery(request) ? sizeQuery : pack) = request;
    // The same selection is written in two ways: lower case joined by a semicolon for the pack,
    // and upper case as repeated edition[] parameters for the file list. Both keep the order of
    // the command line, with PROFESSIONAL first.
    QCOMPARE(pack.target, ("/get.php?id=" + uuid + "&pack=zh-cn&edition=professional;core").toUtf8());
    QCOMPARE(pack.body, QByteArray("autodl=3&updates=1&virtualEditions[]=Enterprise&virtualEditions[]=Education"));
    QVERIFY(sizeQuery.target.contains("&edition[]=PROFESSIONAL&edition[]=CORE&"));

    const QList<QJsonObject> objects = events(result.lines());
    QVERIFY(!objects.isEmpty());
    const QJsonArray bases{ "PROFESSIONAL", "CORE" };
    const QJsonArray added{ "Enterprise", "Education" };
    bool started = false;
    QStringList log;
    // The editions are reported in the "start" event, in the "finished" event and in the record
    // that status reads. The three have to agree, in the same order and spelling. The flag shows
    // that a "start" event came at all, since the comparisons inside the loop would otherwise be
    // passed over.
    for (const QJsonObject &event : objects) {
        if (event.value("event") == QStringLiteral("start")) {
            started = true;
            QCOMPARE(event.value("editions").toArray(), bases);
            QCOMPARE(event.value("extras").toArray(), added);
        }
        if (event.value("event") == QStringLiteral("log"))
            log << event.value("line").toString();
    }
    QVERIFY(started);
    // The larger set (four more files for the second edition) and each
    // additional edition made.
    QVERIFY2(log.join('\n').contains(QStringLiteral("UUP 文件共 14 个")), qPrintable(log.join('\n')));
    QVERIFY(log.contains(QStringLiteral("Creating Education edition...")));
    QVERIFY(log.contains(QStringLiteral("ISO 包含的版本：专业版、家庭版、企业版、教育版")));
    const QJsonObject finished = objects.last();
    QCOMPARE(finished.value("event").toString(), QStringLiteral("finished"));
    QCOMPARE(finished.value("iso").toString(), iso);
    QCOMPARE(finished.value("editions").toArray(), bases);
    QCOMPARE(finished.value("extras").toArray(), added);

    // The record keeps them for status.
    const CliRun status = run({ "status", "--json" });
    // status is run without --work, as the build was, so it reads the record the build has just
    // left in the default work folder.
    const QJsonObject recorded = events(status.lines()).value(0);
    QCOMPARE(recorded.value("editions").toArray(), bases);
    QCOMPARE(recorded.value("extras").toArray(), added);
}

void tst_Cli::failingRun()
{
    TestPack failing;
    // The script ends with 3 and makes no ISO. The program's own exit code is 1 for a failed run,
    // and the script's 3 appears only in the message, so the two must not be mixed up.
    failing.exitCode = 3;
    failing.isoMiB = 0;
    servePack(failing);

    const CliRun result = run({ "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL", "--out", output.path() });
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(QString::fromUtf8(result.err).contains(QStringLiteral("转换脚本失败（退出码 3）")), result.err.constData());
    // A failed run leaves nothing in the output folder, not even a sum file.
    QVERIFY(QDir(output.path()).isEmpty());
    // The command that makes the same ISO again in the same work folder,
    // where the files downloaded so far are used again.
    const QString retry = QStringLiteral("重试（已下载的 UUP 文件会继续使用）：kilnworth-cli build %1 --lang zh-cn "
                                         "--edition PROFESSIONAL --out %2 --work %3")
                                  .arg(Newest, output.path(), QDir::cleanPath(workDir));
    QVERIFY2(result.errorLines().contains(retry), result.err.constData());
}

// list --offline: the list the last fetch kept, said to be that, with its
// age; nothing kept, or a file that is not such a list, is an error naming it.
void tst_Cli::offlineList()
{
    // The cache object is used only to work out the file's path, from the same folder and service
    // address that the program uses. XDG_CACHE_HOME points to the temporary folder, and the two
    // levels below it are the program's own. If either argument differed, the case would look at a
    // file that is never written.
    const QString keptFile =
            CatalogueCache(cache.path() + QStringLiteral("/Kilnworth/Kilnworth"), service.baseUrl()).filePath();
    // Earlier cases have listed builds and left the file behind, as init() does not clear the
    // cache.
    QFile::remove(keptFile);
    const CliRun nothing = run({ "list", "--offline" });
    QCOMPARE(nothing.exitCode, 3);
    QVERIFY2(QString::fromUtf8(nothing.err).contains(QStringLiteral("没有已保存的构建列表")), nothing.err.constData());

    const CliRun online = run({ "list" });
    QCOMPARE(online.exitCode, 0);
    QTRY_VERIFY(QFileInfo::exists(keptFile));
    // From here on a fetch would fail, so a list that still appears can only come from the file.
    service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"error":"WU_REQUEST_FAILED"}})", 500));
    const auto restore = qScopeGuard([this]() { serveCatalogue(); });

    const CliRun offline = run({ "list", "--offline" });
    QCOMPARE(offline.exitCode, 0);
    // Standard output is the same, byte for byte, as for the online list. The remark about the
    // list's age goes to standard error, so a script can use either form unchanged.
    QCOMPARE(offline.out, online.out);
    QCOMPARE(QString::fromUtf8(offline.err).trimmed(),
             QStringLiteral("构建列表来自 不到 1 分钟前（已保存的列表，未联网更新）"));
    const CliRun offlineJson = run({ "list", "--offline", "--json" });
    const QList<QJsonObject> answer = events(offlineJson.lines());
    // For JSON the origin is an event of its own ahead of the builds, with "cache" as its source,
    // where the text form uses standard error.
    QCOMPARE(answer.value(0).value("event").toString(), QStringLiteral("catalogue"));
    QCOMPARE(answer.value(0).value("source").toString(), QStringLiteral("cache"));
    QCOMPARE(answer.value(1).value("event").toString(), QStringLiteral("build"));

    // Online and refused, the kept list is offered.
    const CliRun refused = run({ "list" });
    QCOMPARE(refused.exitCode, 3);
    QVERIFY2(QString::fromUtf8(refused.err).contains(QStringLiteral("加上 --offline 可列出 不到 1 分钟前保存的构建列表")),
             refused.err.constData());

    // Valid JSON with the outer fields in place, but its one build has a number for a uuid and
    // nothing else. Parsing the file is therefore not enough to accept it, and the bad entry
    // spoils the whole list.
    QVERIFY(TestHelpers::writeFile(keptFile, "{\"version\":1,\"fetchedAt\":1,\"builds\":[{\"uuid\":7}]}"));
    const CliRun corrupt = run({ "list", "--offline" });
    QCOMPARE(corrupt.exitCode, 3);
    QVERIFY2(QString::fromUtf8(corrupt.err).contains(QStringLiteral("已保存的构建列表无法识别，已忽略：%1").arg(keptFile)),
             corrupt.err.constData());
    QVERIFY(corrupt.out.isEmpty());
}

// The retry command's words come back whole from the shell: quoted when the
// shell would split or expand them.
void tst_Cli::retryWords_data()
{
    // Words for a POSIX shell. The plain path needs no quoting. The others hold characters that
    // would split the word, end a quotation, or be replaced by a variable or a command's output.
    QTest::addColumn<QString>("word");
    QTest::newRow("plain path") << "/srv/uup/work";
    QTest::newRow("blank") << "/home/u/my isos";
    QTest::newRow("single quote") << "/home/u/it's";
    QTest::newRow("dollar and backtick") << "/tmp/$HOME`id`";
    QTest::newRow("Chinese") << QString::fromUtf8("/home/u/镜像");
}

void tst_Cli::retryWords()
{
    QFETCH(QString, word);
    // printf prints each word the shell gives it on a line of its own.
    QProcess shell;
    // The word is put into a script for sh as it would stand in the printed command. If the
    // quoting let $HOME or the backticks through, the shell would expand them and the line printed
    // would differ from the word.
    shell.start(QStringLiteral("sh"), { QStringLiteral("-c"),
                                        QStringLiteral("printf '%s\\n' ") + Platform::shellWord(word) });
    QVERIFY(shell.waitForFinished());
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), word + QLatin1Char('\n'));
}

// After a failed build of several editions, the retry command and the
// retry event ask for every base edition and every additional one again.
void tst_Cli::retryKeepsEveryEdition()
{
    TestPack failing;
    failing.exitCode = 3;
    failing.isoMiB = 0;
    servePack(failing);
    // The retry names the editions as the service writes them although they were typed in lower
    // case. It also adds --work, which was not on the command line, because the downloaded files
    // lie there. The list has no program name in front and leaves out --json.
    const QStringList expected{ "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL,CORE", "--extra",
                                "Enterprise,CoreSingleLanguage", "--esd", "--out", output.path(), "--work",
                                QDir::cleanPath(workDir) };
    const CliRun result = run({ "build", Newest, "--lang", "zh-cn", "--edition", "professional,core", "--extra",
                                "enterprise,coresinglelanguage", "--esd", "--out", output.path(), "--json" });
    QCOMPARE(result.exitCode, 1);
    // If no "retry" event comes, this stays empty, the argument list below stays empty too, and
    // the comparison fails.
    QJsonObject retry;
    for (const QJsonObject &event : events(result.lines())) {
        if (event.value("event") == QStringLiteral("retry"))
            retry = event;
    }
    QStringList arguments;
    for (const QJsonValue &argument : retry.value("arguments").toArray())
        arguments << argument.toString();
    QCOMPARE(arguments, expected);
}

// A request turned into the console program's arguments reads back as it
// was, through the program's own parser and through the shell the retry
// line is written for.
void tst_Cli::requestRoundTrip_data()
{
    // Each row is a request as a job holds it, not as a user types it. The folder names test the
    // quoting, the edition lists test the joining and splitting of names, and the two flags appear
    // in both states.
    QTest::addColumn<QStringList>("editions");
    QTest::addColumn<QStringList>("extras");
    QTest::addColumn<bool>("updates");
    QTest::addColumn<bool>("esd");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QString>("workDir");
    QTest::newRow("one edition") << QStringList{ "PROFESSIONAL" } << QStringList{} << true << false << "/srv/iso"
                                 << "/srv/work";
    QTest::newRow("several editions") << QStringList{ "PROFESSIONAL", "CORE", "IoT-Enterprise" } << QStringList{}
                                      << true << false << "/srv/iso" << "/srv/work";
    QTest::newRow("additional editions") << QStringList{ "PROFESSIONAL", "CORE" }
                                         << QStringList{ "Enterprise", "Education", "CoreSingleLanguage" } << true
                                         << false << "/srv/iso" << "/srv/work";
    QTest::newRow("no updates, ESD") << QStringList{ "CORE" } << QStringList{} << false << true << "/srv/iso"
                                     << "/srv/work";
    QTest::newRow("folders with blanks") << QStringList{ "CORE" } << QStringList{} << true << false
                                         << "/home/u/my isos" << "/home/u/work folder";
    // Single and double quotes in one path, a variable and backticks in the other. Quoting that
    // handles only one kind of quote would lose characters here.
    QTest::newRow("folders with quotes") << QStringList{ "CORE" } << QStringList{ "CoreSingleLanguage" } << false
                                         << true << "/home/u/it's \"here\"" << "/tmp/$HOME`id`/w";
    QTest::newRow("a folder that looks like an option") << QStringList{ "CORE" } << QStringList{} << true << false
                                                        << "/--esd" << "/-w";
}

// Follows one request through two paths. The argument list is parsed directly and compared field
// by field. Then the same list is written as a shell line, split by a real shell and compared word
// by word.
void tst_Cli::requestRoundTrip()
{
    QFETCH(QStringList, editions);
    QFETCH(QStringList, extras);
    QFETCH(bool, updates);
    QFETCH(bool, esd);
    QFETCH(QString, outputDir);
    // This local variable hides the member of the same name, so what follows uses the folder from
    // the data row. No run is started here and nothing is written to it.
    QFETCH(QString, workDir);
    JobRequest request;
    // Of the build only the uuid is filled in, as that is what the command line uses to name it.
    request.build.uuid = Newest;
    request.lang = QStringLiteral("zh-cn");
    request.editions = editions;
    request.extraEditions = extras;
    request.updates = updates;
    request.esd = esd;
    request.outputDir = outputDir;
    const QStringList arguments = request.toCommandLine(workDir);

    // The parser takes the arguments without the program's name, the same form that
    // toCommandLine() gives.
    const CommandLineOptions options = CommandLine::parse(arguments);
    QVERIFY2(options.error.isEmpty(), qPrintable(options.error));
    QCOMPARE(options.command, QStringLiteral("build"));
    QCOMPARE(options.workDir, workDir);
    const JobRequest read = CommandLine::requestOf(options);
    QCOMPARE(read.build.uuid, request.build.uuid);
    QCOMPARE(read.lang, request.lang);
    QCOMPARE(read.editions, request.editions);
    QCOMPARE(read.extraEditions, request.extraEditions);
    QCOMPARE(read.updates, request.updates);
    QCOMPARE(read.esd, request.esd);
    QCOMPARE(read.outputDir, request.outputDir);

    // The line a user copies gives the shell the same words.
    const QString line = CommandLine::shellLine(arguments);
    QProcess shell;
    // The line begins with "kilnworth-cli", which is 13 characters long, and these are cut off and
    // replaced by a shell function that prints each of its arguments on its own line. The function
    // is spelled with an underscore because a hyphen is not portable in the name of a POSIX shell
    // function.
    shell.start(QStringLiteral("sh"), { QStringLiteral("-c"),
                                        QStringLiteral("kilnworth_cli() { printf '%s\\n' \"$@\"; }; ")
                                                + QStringLiteral("kilnworth_cli") + line.mid(13) });
    QVERIFY(shell.waitForFinished());
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), arguments.join(QLatin1Char('\n')) + QLatin1Char('\n'));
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
    // Nothing listens there, and nothing can while the case runs.
    const TestHelpers::RefusingAddress refusing;
    QVERIFY(refusing.isValid());
    // siteUrl is empty, so the site address follows this one and both are out of reach. Each row
    // already needs the API for its first question, and that is where it ends with 3.
    apiUrl = refusing.url();

    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, 3);
    if (arguments.contains("--json")) {
        // The error has to be the first line, since a command that got no answer has nothing else
        // to report. Its exitCode field repeats the code of the process for scripts that see only
        // the output.
        const QJsonObject error = QJsonDocument::fromJson(result.lines().value(0).toUtf8()).object();
        QCOMPARE(error.value("event").toString(), QStringLiteral("error"));
        QCOMPARE(error.value("exitCode").toInt(), 3);
    } else {
        QVERIFY(!result.err.isEmpty());
    }
}

void tst_Cli::interrupt_data()
{
    // Stopping the program by any of these three signals has to come out the same, with the run
    // ended and the record marked as cancelled.
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP (the terminal closed)") << int(SIGHUP);
}

void tst_Cli::interrupt()
{
    QFETCH(int, signal);
    TestPack running;
    // The script keeps running until it is stopped, so the signal is sure to arrive during the
    // conversion and not after a normal end.
    running.keepRunning = true;
    servePack(running);

    QProcess process;
    process.setProcessEnvironment(environment());
    QSignalSpy finished(&process, &QProcess::finished);
    QByteArray out;
    // The output is gathered as it comes because the case has to see "Converting" while the
    // program is still running. run() gives its output only at the end and could not be used here.
    connect(&process, &QProcess::readyReadStandardOutput, this, [&]() { out += process.readAllStandardOutput(); });
    process.start(QStringLiteral(KILNWORTH_CLI),
                  { "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL", "--out", output.path() });
    QTRY_VERIFY_WITH_TIMEOUT(out.contains("Converting"), 30000);
    // The groups are noted before the signal is sent. Once the processes have ended, nothing in
    // /proc links them to the work folder, and an empty set afterwards would prove nothing.
    const QSet<quint32> groups = groupsRunningIn(workDir);
    QVERIFY(!groups.isEmpty());

    ::kill(pid_t(process.processId()), signal);
    QVERIFY(finished.wait(20000));
    // The program handles the signal itself and returns. If the signal's default action had ended
    // it, the status would be a crash exit and the run could have been left behind.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // One code for all three signals. The shell's habit of 128 plus the signal number would give
    // 143 for SIGTERM and 129 for SIGHUP, which scripts would have to list separately.
    QCOMPARE(process.exitCode(), 130);
    for (quint32 group : groups)
        QVERIFY(!TestHelpers::processGroupAlive(group));
    QVERIFY(QDir(output.path()).isEmpty());
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Cancelled);
}

// A build whose run is cancelled from another shell ends as an interrupted
// one, saying so once.
void tst_Cli::buildCancelledElsewhere()
{
    TestPack running;
    running.keepRunning = true;
    servePack(running);

    QProcess build;
    build.setProcessEnvironment(environment());
    QSignalSpy finished(&build, &QProcess::finished);
    QByteArray out;
    connect(&build, &QProcess::readyReadStandardOutput, this, [&]() { out += build.readAllStandardOutput(); });
    build.start(QStringLiteral(KILNWORTH_CLI),
                { "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL", "--out", output.path() });
    QTRY_VERIFY_WITH_TIMEOUT(out.contains("Converting"), 30000);
    // The record names the process that leads the run's group, which is why its number can be used
    // as a group number in the checks before and after the cancellation.
    const quint32 root = JobRecord::read(workDir)->pid;
    QVERIFY(TestHelpers::processGroupAlive(root));

    const CliRun cancelled = run({ "cancel" });
    QVERIFY2(cancelled.exitCode == 0, cancelled.err.constData());
    // The build may already have ended while run() above was turning the event loop. The spy has
    // then recorded the signal, and its wait() would look for a second one that never comes.
    // Asking whether the spy holds anything covers both orders.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
    QCOMPARE(build.exitStatus(), QProcess::NormalExit);
    QCOMPARE(build.exitCode(), 130);
    // What arrived after the last readyRead is still in the process's buffer. The message is
    // counted over both streams together, so it may appear in either one but not in both.
    out += build.readAllStandardOutput();
    const QString said = QString::fromUtf8(out + build.readAllStandardError());
    QCOMPARE(said.count(QStringLiteral("任务已取消")), qsizetype(1));
    QVERIFY(!TestHelpers::processGroupAlive(root));
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Cancelled);
}

// Records that name no run of this program: status and cancel say what they
// found in one line, mark the record ended and signal nothing. The record
// naming pid 1 is read inside a PID namespace of its own, with sleepers in
// it that a kill of everything would take along.
void tst_Cli::staleRecords_data()
{
    // The kind tells the case which process to put into the record, and the text is the reason the
    // program has to give for not believing it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("pid 1") << "pid1" << QStringLiteral("进程号 1 属于系统");
    QTest::newRow("an unrelated process") << "unrelated" << QStringLiteral("现在属于另一个进程");
    QTest::newRow("no identity recorded") << "noIdentity" << QStringLiteral("没有进程");
}

void tst_Cli::staleRecords()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir work;
    QProcess bystander;
    quint32 pid = 1;
    // An invented identity for the pid 1 row. The other rows replace it, one by a process's true
    // identity with a shifted start time and one by an empty identity.
    Platform::ProcessIdentity identity{ 4711, QStringLiteral("0f0f0f0f-0000-4000-8000-00000000beef") };
    if (kind != "pid1") {
        bystander.start(QStringLiteral("sleep"), { QStringLiteral("60") });
        QVERIFY(bystander.waitForStarted());
        pid = quint32(bystander.processId());
        identity = TestHelpers::identityOf(pid);
        // The start time is what distinguishes a process from a later one with the same id. Adding
        // 1 makes the record describe an earlier holder of the number, while the process that has
        // it now is the sleeper, which must survive.
        if (kind == "unrelated")
            identity.startTime += 1; // the id, later given to this process
        else
            identity = Platform::ProcessIdentity();
    }
    QVERIFY(TestHelpers::recordRunningJob(work.path(), output.path(), pid, QDateTime::currentMSecsSinceEpoch(),
                                          identity));

    // cancel comes first and status second. Each of them marks the record as stale, so it is
    // written again as running in between. Without that, status would only find a record that had
    // already ended.
    for (const QString &command : { QStringLiteral("cancel"), QStringLiteral("status") }) {
        CliRun result;
        if (kind == "pid1") {
            // sh is pid 1 of the namespace; kill(-1) from the program would
            // end both sleepers.
            const QString script = QStringLiteral(
                    "sleep 60 & a=$!; sleep 60 & b=$!; \"$0\" \"$@\"; rc=$?; "
                    "kill -0 $a && kill -0 $b && echo SLEEPERS-ALIVE; kill $a $b; exit $rc");
            // Making namespaces as an ordinary user is switched off on some systems. The same
            // options are tried first with "true", and the row is skipped where they fail, so that
            // a missing permission does not look like an error of the program.
            QProcess probe;
            probe.start(QStringLiteral("unshare"), { "--user", "--map-root-user", "--pid", "--fork", "--mount-proc",
                                                     "true" });
            if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
                QSKIP("no PID namespace can be made here (unshare)");
            // --fork makes sh the first process of the new namespace, hence pid 1, and
            // --mount-proc gives it a /proc with the matching numbers. The word after the script
            // becomes $0, the program, and the rest become "$@", its arguments. The script ends
            // with the program's exit code, which unshare passes on.
            result = run({ "--user", "--map-root-user", "--pid", "--fork", "--mount-proc", "sh", "-c", script,
                           QStringLiteral(KILNWORTH_CLI), command, "--work", work.path() },
                         60000, QStringLiteral("unshare"));
            QVERIFY2(result.out.contains("SLEEPERS-ALIVE"), result.out.constData());
        } else {
            result = run({ command, "--work", work.path() });
        }
        // cancel had nothing to end and fails with 1. status gave the answer it was asked for and
        // succeeds with 0. Both leave the record stale.
        if (command == "cancel") {
            QCOMPARE(result.exitCode, 1);
            QVERIFY2(QString::fromUtf8(result.err).contains(QStringLiteral("任务记录已过时：")), result.err.constData());
            QVERIFY2(QString::fromUtf8(result.err).contains(said), result.err.constData());
            QCOMPARE(QString::fromUtf8(result.err).count(QLatin1Char('\n')), qsizetype(1));
            QCOMPARE(JobRecord::read(work.path())->state, JobState::Stale);
            // Live again, for status to find.
            QVERIFY(TestHelpers::recordRunningJob(work.path(), output.path(), pid,
                                                  QDateTime::currentMSecsSinceEpoch(), identity));
        } else {
            QCOMPARE(result.exitCode, 0);
            QVERIFY2(QString::fromUtf8(result.out).contains(QStringLiteral("记录已过时：")), result.out.constData());
            QCOMPARE(JobRecord::read(work.path())->state, JobState::Stale);
        }
    }
    if (kind != "pid1") {
        // The sleeper is still running after both commands, which shows that neither of them
        // signalled the process named in the record. In the pid 1 row the line printed by the
        // script shows the same.
        QCOMPARE(bystander.state(), QProcess::Running);
        bystander.kill();
        bystander.waitForFinished();
    }
}

void tst_Cli::workFolderRefused_data()
{
    // The two refusals differ in kind: a path that cannot be a work folder is a wrong command line
    // (2), while a folder in use is a job that cannot be done now (1).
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
        QTemporaryDir keeperFolder;
        const QString keeper = TestHelpers::keeperStandIn(keeperFolder.path());
        QVERIFY(!keeper.isEmpty());
        runStandIn.start(QStringLiteral("setsid"), { keeper, QStringLiteral("60") });
        QVERIFY(runStandIn.waitForStarted());
        // For a moment after the start the process is still setsid. The record must not be tried
        // before the process bears the name that the program looks for, or it would be judged
        // stale.
        QTRY_VERIFY(TestHelpers::namedAsKeeper(quint32(runStandIn.processId())));
        const quint32 pid = quint32(runStandIn.processId());
        QVERIFY(TestHelpers::recordRunningJob(work, output.path(), pid, QDateTime::currentMSecsSinceEpoch(),
                                              TestHelpers::identityOf(pid)));
    }
    const qsizetype requestsBefore = service.requests().size();
    const qsizetype packsBefore = packRequests(service).size();

    const CliRun result = run({ "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL", "--out",
                                output.path(), "--work", work });
    // Ended before the checks, because a failing check returns from the case at once. In the row
    // with a file no process was started, and the two calls do nothing.
    runStandIn.kill();
    runStandIn.waitForFinished();
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(result.err).contains(said), result.err.constData());
    QCOMPARE(packRequests(service).size(), packsBefore);
    if (kind == "file") // refused before anything reaches the service
        QCOMPARE(service.requests().size(), requestsBefore);
    else // the other job's record is left as it was
        QCOMPARE(JobRecord::read(work)->state, JobState::Running);
}

// A record a user could be handed, naming a live process with its true
// identity (so that, were the record taken, cancel would end it) beside a
// field no record of this program holds: status and cancel say the record
// is unreadable and name it, build refuses to start over it, and nothing it
// names is moved, written or signalled.
void tst_Cli::hostileRecords_data()
{
    // One field to replace in an otherwise correct record, and its new value. The rest of the
    // record is accepted elsewhere, so a refusal can only come from this field.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value"); // JSON; <victim> and <W> stand for the folders
    QTest::newRow("iso beside the work folder") << "iso" << QByteArray(R"("../victim/thesis.iso")");
    QTest::newRow("iso in a subfolder") << "iso" << QByteArray(R"("a/b.iso")");
    QTest::newRow("iso by its full path") << "iso" << QByteArray(R"("<victim>/thesis.iso")");
    QTest::newRow("a document for an iso") << "iso" << QByteArray(R"("x.txt")");
    // The name itself is harmless, a plain file name in the work folder, but the entry is a link
    // to a file elsewhere. Checking the text of the field is not enough, the file has to be looked
    // at too.
    QTest::newRow("an iso that is a link") << "iso" << QByteArray(R"("link.iso")");
    QTest::newRow("output inside the work folder") << "output" << QByteArray(R"("<W>/out")");
    QTest::newRow("output relative") << "output" << QByteArray(R"("isos")");
    QTest::newRow("unknown state") << "state" << QByteArray(R"("paused")");
    // The semicolon is the character that joins editions in the pack request, so this single name
    // would be read as two.
    QTest::newRow("an edition name the rules refuse") << "editions" << QByteArray(R"(["core;professional"])");
}

void tst_Cli::hostileRecords()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    servePack(TestPack());
    QTemporaryDir scratch;
    const QString work = scratch.path() + "/work";
    const QString victim = scratch.path() + "/victim";
    QVERIFY(QDir().mkpath(victim));
    QVERIFY(QDir().mkpath(work + "/a"));
    // Each file that a row's value can name really exists, with contents that are compared at the
    // end. If the program followed the record, there would be something to move or overwrite, and
    // the loss would show.
    QVERIFY(TestHelpers::writeFile(victim + "/thesis.iso", "the user's own"));
    QVERIFY(TestHelpers::writeFile(work + "/a/b.iso", "in a subfolder"));
    QVERIFY(TestHelpers::writeFile(work + "/x.txt", "a document"));
    QVERIFY(QFile::link(victim + "/thesis.iso", work + "/link.iso"));
    QProcess bystander;
    // Leads a process group of its own, like a real run. If the record were taken as valid, a
    // signal to the group would reach this process and not the test program.
    bystander.start(QStringLiteral("setsid"), { QStringLiteral("sleep"), QStringLiteral("60") });
    QVERIFY(bystander.waitForStarted());
    const quint32 pid = quint32(bystander.processId());
    QVERIFY(TestHelpers::recordRunningJob(work, output.path(), pid, QDateTime::currentMSecsSinceEpoch(),
                                          TestHelpers::identityOf(pid)));
    const QString recordPath = work + "/" + JobFiles::recordFileName();
    // The record is read back, changed in one field and written again, so it keeps the form that
    // the program itself writes.
    QJsonObject object = QJsonDocument::fromJson(TestHelpers::readFile(recordPath)).object();
    value.replace("<victim>", victim.toUtf8()).replace("<W>", work.toUtf8());
    // A JSON document has an object or an array at its top, so the value is put in brackets to be
    // parsed and then taken out again. "x.txt" in quotes becomes ["x.txt"], and the first element
    // is the string. An array as the value works in the same way.
    object.insert(key, QJsonDocument::fromJson("[" + value + "]").array().first());
    const QByteArray record = QJsonDocument(object).toJson();
    QVERIFY(TestHelpers::writeFile(recordPath, record));
    const qsizetype packsBefore = packRequests(service).size();

    // The commands run one after another over the same record. Its bytes are compared after each
    // one, so the next command meets the same file, and a command that marked it as ended would be
    // noticed at once.
    for (const QString &command : { QStringLiteral("status"), QStringLiteral("cancel"), QStringLiteral("build") }) {
        const CliRun result = command == "build"
                ? run({ "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL", "--out", output.path(),
                        "--work", work })
                : run({ command, "--work", work });
        QCOMPARE(result.exitCode, 1);
        const QString said = QString::fromUtf8(result.err);
        QVERIFY2(said.contains(QStringLiteral("任务记录无法识别")) && said.contains(recordPath), qPrintable(said));
        QCOMPARE(TestHelpers::readFile(recordPath), record);
    }
    QCOMPARE(bystander.state(), QProcess::Running);
    bystander.kill();
    bystander.waitForFinished();
    QCOMPARE(packRequests(service).size(), packsBefore);
    QCOMPARE(TestHelpers::readFile(victim + "/thesis.iso"), QByteArray("the user's own"));
    QCOMPARE(TestHelpers::readFile(work + "/a/b.iso"), QByteArray("in a subfolder"));
    QCOMPARE(TestHelpers::readFile(work + "/x.txt"), QByteArray("a document"));
    QCOMPARE(QFileInfo(work + "/link.iso").symLinkTarget(), victim + "/thesis.iso");
    QCOMPARE(QDir(output.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(victim).entryList(QDir::Files), QStringList{ "thesis.iso" });
}

void tst_Cli::status_data()
{
    QTest::addColumn<QString>("record"); // none, running, ended
    QTest::addColumn<bool>("ownFolder"); // --work, or the folder beside the program the window uses
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("plainLines");

    QTest::newRow("no record") << "none" << true << 1 << QStringList{};
    // The record lies in the default work folder, so status has to find it without --work. The
    // dashes stand for values that do not exist yet while the run goes on.
    QTest::newRow("running, started by the window")
            << "running" << false << 0
            << QStringList{ "构建：22621.1", "语言：zh-cn · 中文（简体）", "版本：PROFESSIONAL · 专业版",
                            "状态：正在运行", "退出码：—", "ISO：—" };
    QTest::newRow("ended") << "ended" << true << 0
                           << QStringList{ "状态：已完成", "退出码：0", "ISO：Win11.iso" };
}

void tst_Cli::status()
{
    QFETCH(QString, record);
    QFETCH(bool, ownFolder);
    QFETCH(int, exitCode);
    QFETCH(QStringList, plainLines);
    QTemporaryDir scratch;
    const QString work = ownFolder ? scratch.path() : workDir;
    // Built in local time, and the text expected below is local time too. The program inherits
    // this process's environment, including the time zone, so both sides agree wherever the test
    // runs. The JSON form gives the milliseconds unchanged.
    const qint64 startedAt = QDateTime(QDate(2026, 3, 1), QTime(8, 30)).toMSecsSinceEpoch();

    QProcess runStandIn;
    quint32 pid = 0;
    if (record == "running") {
        QTemporaryDir keeperFolder;
        const QString keeper = TestHelpers::keeperStandIn(keeperFolder.path());
        QVERIFY(!keeper.isEmpty());
        runStandIn.start(QStringLiteral("setsid"), { keeper, QStringLiteral("60") });
        QVERIFY(runStandIn.waitForStarted());
        QTRY_VERIFY(TestHelpers::namedAsKeeper(quint32(runStandIn.processId())));
        pid = quint32(runStandIn.processId());
        QVERIFY(TestHelpers::recordRunningJob(work, output.path(), pid, startedAt, TestHelpers::identityOf(pid)));
    } else if (record == "ended") {
        // A run that ended: the pid of a process gone.
        runStandIn.start(QStringLiteral("true"));
        QVERIFY(runStandIn.waitForStarted());
        const quint32 gone = quint32(runStandIn.processId());
        QVERIFY(runStandIn.waitForFinished());
        QVERIFY(TestHelpers::recordRunningJob(work, output.path(), gone, startedAt, { 1, QString() }));
        // The helper writes a record of a running job, so the finished state is made from it by
        // reading, changing and writing it back. The exit code is kept as text here, while the
        // JSON of status has to give it as a number.
        JobRecord ended = *JobRecord::read(work);
        ended.state = JobState::Completed;
        ended.exitCode = "0";
        ended.isoName = "Win11.iso";
        QVERIFY(ended.write(work));
    }
    const QStringList folderOption = ownFolder ? QStringList{ "--work", work } : QStringList{};

    const CliRun plain = run(QStringList{ "status" } + folderOption);
    const CliRun json = run(QStringList{ "status", "--json" } + folderOption);
    const CliRun english = run(QStringList{ "status", "--lang", "en" } + folderOption);
    runStandIn.kill();
    runStandIn.waitForFinished();
    QCOMPARE(plain.exitCode, exitCode);
    QCOMPARE(json.exitCode, exitCode);
    // Without a record there is only the message to check, and the fields below would not exist.
    if (exitCode != 0) {
        QVERIFY(QString::fromUtf8(plain.err).contains(QStringLiteral("没有任务记录")));
        return;
    }
    const QStringList lines = plain.lines();
    for (const QString &line : plainLines)
        QVERIFY2(lines.contains(line), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains(QStringLiteral("开始时间：2026-03-01 08:30:00")));
    // In English: ASCII brackets that do not nest, each state word once.
    if (record == "running")
        QVERIFY2(english.lines().contains("Language: zh-cn · Chinese (Simplified)")
                         && english.lines().contains("State: Running"),
                 english.out.constData());
    // The process number is read from the record because the ended row has no other copy of it in
    // scope: pid is 0 there.
    const quint32 recorded = JobRecord::read(work)->pid;
    QVERIFY(lines.contains(QStringLiteral("运行进程：%1（%2）").arg(recorded).arg(pid != 0 ? "仍在运行" : "已结束")));

    const QJsonObject status = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(status.value("event").toString(), QStringLiteral("status"));
    QCOMPARE(status.value("alive").toBool(), pid != 0);
    QCOMPARE(status.value("state").toString(), record == "running" ? QStringLiteral("running") : QStringLiteral("completed"));
    QCOMPARE(status.value("startedAt").toInteger(), startedAt);
    QCOMPARE(status.value("lang").toString(), QStringLiteral("zh-cn"));
    // The run's exit code as a number, none while it runs; one liveness field.
    QCOMPARE(status.value("exitCode"), pid != 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(0));
    QVERIFY(!status.contains("live"));
}

void tst_Cli::cancel()
{
    // A run with a child of its own, leading its process group as a
    // launched run does.
    QTemporaryDir work;
    QProcess runStandIn;
    QTemporaryDir keeperFolder;
    const QString keeper = TestHelpers::keeperStandIn(keeperFolder.path(), QStringLiteral("sh"));
    QVERIFY(!keeper.isEmpty());
    runStandIn.start(QStringLiteral("setsid"), { keeper, QStringLiteral("-c"), QStringLiteral("sleep 60 & sleep 60") });
    QVERIFY(runStandIn.waitForStarted());
    QTRY_VERIFY(TestHelpers::namedAsKeeper(quint32(runStandIn.processId())));
    const quint32 pid = quint32(runStandIn.processId());
    QTRY_VERIFY(TestHelpers::processGroupAlive(pid));
    QVERIFY(TestHelpers::recordRunningJob(work.path(), output.path(), pid, QDateTime::currentMSecsSinceEpoch(),
                                          TestHelpers::identityOf(pid)));

    const CliRun cancelled = run({ "cancel", "--work", work.path() });
    QVERIFY2(cancelled.exitCode == 0, cancelled.err.constData());
    QTRY_COMPARE(runStandIn.state(), QProcess::NotRunning);
    QVERIFY(!TestHelpers::processGroupAlive(pid));
    QCOMPARE(JobRecord::read(work.path())->state, JobState::Cancelled);

    // Nothing left to end: said, and the record stays as it is.
    const CliRun again = run({ "cancel", "--work", work.path() });
    // A job that has already been cancelled is not an error in the record, but there is nothing to
    // do, so the code is 1. The state stays Cancelled and does not become stale.
    QCOMPARE(again.exitCode, 1);
    QVERIFY(!again.err.isEmpty());
    QCOMPARE(JobRecord::read(work.path())->state, JobState::Cancelled);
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
    // The value is given in capitals and joined with an equals sign, and it has to work even
    // though the command is unknown. The error message itself is already in the chosen language.
    QTest::newRow("wrong command line") << QStringList{ "burn", "--lang=EN" } << 2
                                        << QStringLiteral("Unknown command: burn") << QString();
    // One name per code, sorted by code, the column as wide as the codes.
    QTest::newRow("service names") << QStringList{ "langs", Newest, "--lang", "en" } << 0
                                   << QStringLiteral("en-us  English (United States)\nzh-cn  Chinese (Simplified)\n")
                                   << QString();
    QTest::newRow("status") << QStringList{ "status", "--lang", "en", "--work", "/nonexistent/kilnworth" } << 1
                            << QStringLiteral("No job recorded in the work folder") << QString();
    QTest::newRow("version") << QStringList{ "version", "--lang", "en" } << 0
                             << QStringLiteral("UUP dump service API 1.47.2\n") << QString();
    // No --lang: the choice made in the window's language box.
    QTest::newRow("window's choice") << QStringList{ "--help" } << 0
                                     << QStringLiteral("Usage: kilnworth-cli <command> [options]\n") << QString();
    // build accepts --lang twice and tells the two by their values: "en" is the interface language
    // and "de-de" the language of the build. The message is in English and complains about de-de
    // alone, so both were read correctly.
    QTest::newRow("build's language beside the interface's")
            << QStringList{ "build", Newest, "--lang", "en", "--lang", "de-de", "--edition", "CORE" } << 2
            << QStringLiteral("has no language de-de") << QString();
}

// The saved choice is written for each row, but it decides only where the command line has no
// --lang. The output must then be free of Chinese characters and of full-width brackets, which are
// easily left over in a translated text.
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
    // The folder is shared with the later cases, which expect Chinese. The file is removed before
    // the first check because a failing check would return and leave it there.
    QFile::remove(windowSettings);
    QCOMPARE(result.exitCode, exitCode);
    QString text = QString::fromUtf8(result.out + result.err);
    QVERIFY2(text.contains(said), qPrintable(text));
    if (!fromService.isEmpty())
        text.remove(fromService);
    // Nothing of it left in Chinese, its brackets included.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}（）]"))), qPrintable(text));
}

void tst_Cli::exitCodes_data()
{
    QTest::addColumn<QString>("failure"); // what the test arranges
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // in the one error message

    // exitCodes() builds the same path again and turns it into a file in one of its rows, so the
    // two must stay equal. The folder does not exist beforehand, and the program makes it.
    const QString out = output.path() + QStringLiteral("/iso");
    const QStringList build{ "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL", "--out", out };
    QTest::newRow("wrong command line") << "" << QStringList{ "burn" } << 2 << QStringLiteral("未知命令：burn");
    QTest::newRow("service unreachable") << "api down" << QStringList{ "langs", Newest } << 3 << QString();
    QTest::newRow("catalogue query refused") << "api refuses" << QStringList{ "langs", Newest } << 3
                                             << QStringLiteral("INCORRECT_ID");
    // The catalogue still answers here, so the choice of language and edition goes through and the
    // failure belongs to the download of the pack.
    QTest::newRow("site unreachable") << "site down" << build << 3 << QStringLiteral("下载转换包失败");
    QTest::newRow("selection refused by the site") << "site refuses" << build << 3
                                                   << QStringLiteral("The language and edition combination is not correct.");
    QTest::newRow("no pack in the answer") << "not a pack" << build << 3 << QStringLiteral("不是有效 ZIP");
    QTest::newRow("unknown uuid") << "" << QStringList{ "langs", Unlisted } << 2 << QStringLiteral("没有 UUID 为 ") + Unlisted;
    QTest::newRow("language not offered") << "" << QStringList{ "build", Newest, "--lang", "de-de", "--edition", "CORE" }
                                          << 2 << QStringLiteral("没有语言 de-de，可用的语言：en-us、zh-cn");
    QTest::newRow("edition not offered") << "" << QStringList{ "build", Newest, "--lang", "zh-cn", "--edition", "ENTERPRISE" }
                                         << 2 << QStringLiteral("没有版本 ENTERPRISE，可用的版本：CORE、PROFESSIONAL");
    // The job's own rule, in the words the window's job uses too.
    QTest::newRow("Store-app language") << "" << QStringList{ "build", Newest, "--lang", "neutral", "--edition", "APP" }
                                        << 2 << QStringLiteral("语言 neutral 只有应用商店应用包，不能制作 ISO");
    // "app" is not among the editions served, yet the message has to be the rule about Store apps
    // and not the list of what is available.
    QTest::newRow("Store-app edition") << "" << QStringList{ "build", Newest, "--lang", "zh-cn", "--edition", "app" }
                                       << 2 << QStringLiteral("版本 app 是应用商店应用包，不能制作 ISO");
    QTest::newRow("run fails") << "run fails" << build << 1 << QStringLiteral("转换脚本失败（退出码 3）");
    // Exit code 4 is kept for this: the ISO was made but could not be delivered. A script can then
    // fetch it from the work folder instead of building again.
    QTest::newRow("ISO left in the work folder") << "out replaced" << build << 4 << QStringLiteral("无法移到输出目录");
    QTest::newRow("no job recorded") << "" << QStringList{ "status", "--work", "/nonexistent/kilnworth" } << 1
                                     << QStringLiteral("没有任务记录");
    QTest::newRow("nothing to cancel") << "" << QStringList{ "cancel", "--work", "/nonexistent/kilnworth" } << 1
                                       << QStringLiteral("没有进行中的任务");
}

void tst_Cli::exitCodes()
{
    QFETCH(QString, failure);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const QString out = output.path() + QStringLiteral("/iso");

    TestPack pack;
    if (failure == "run fails") {
        pack.exitCode = 3;
        pack.isoMiB = 0;
    } else if (failure == "out replaced") {
        // The output folder turns into a file while the run works.
        pack.beforeIso = "rm -rf '" + out.toUtf8() + "' && echo x > '" + out.toUtf8() + "'\n";
    }
    servePack(pack);
    // Made in each row, though only two use it. It has to live until the end of the function,
    // since the address is refused only as long as this object holds it.
    const TestHelpers::RefusingAddress refusing;
    if (failure == "api down") {
        apiUrl = refusing.url();
    } else if (failure == "site down") {
        siteUrl = refusing.url();
    } else if (failure == "api refuses") {
        // Replaces the handler for the languages with an error answer. The next init() sets the
        // handler again through serveCatalogue(). The answers for /get.php below are replaced by
        // the next servePack().
        service.setResponse("/listlangs.php", LoopbackService::json(envelope({ { "error", "INCORRECT_ID" } }), 400));
    } else if (failure == "site refuses") {
        service.setResponse("/get.php", LoopbackService::html("<html><head><title>Error</title></head><body><h1>Error</h1>"
                                                              "<p>The language and edition combination is not correct.</p>"
                                                              "</body></html>",
                                                              400));
    } else if (failure == "not a pack") {
        // The answer arrives without an error, but its 4096 letters are no ZIP archive. The
        // program has to look at the contents and cannot rely on the status alone.
        service.setResponse("/get.php", LoopbackService::html(QByteArray(4096, 'x')));
    }

    for (const bool json : { false, true }) {
        // The JSON run must not find what the text run left. In the "out replaced" row the output
        // path is now a plain file, and with that in place the second run would fail for another
        // reason than the one under test.
        QDir(workDir).removeRecursively();
        QFile::remove(out);
        const CliRun result = run(arguments + (json ? QStringList{ "--json" } : QStringList{}));
        QCOMPARE(result.exitCode, exitCode);
        if (json) {
            // One "error" event, the last, with the code the program ends with.
            const QList<QJsonObject> objects = events(result.lines());
            QVERIFY(!objects.isEmpty());
            // The errors are counted over all events, and the last event is looked at separately.
            // An error reported twice, or one followed by something else, fails either way.
            qsizetype errors = 0;
            for (const QJsonObject &object : objects)
                errors += object.value("event").toString() == QLatin1String("error") ? 1 : 0;
            QCOMPARE(errors, 1);
            QCOMPARE(objects.last().value("event").toString(), QStringLiteral("error"));
            QCOMPARE(objects.last().value("exitCode"), QJsonValue(exitCode));
            QVERIFY2(objects.last().value("message").toString().contains(said), qPrintable(result.out));
            QVERIFY(result.err.isEmpty());
        } else {
            // Standard error may hold further lines, such as the retry command after a failed run.
            // Only lines with the error prefix are counted.
            const QStringList errors = result.errorLines().filter(QRegularExpression(QStringLiteral("^错误：")));
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().contains(said), qPrintable(errors.first()));
        }
        // Although the program reports an error, the user still needs the file. Its path in the
        // work folder has to be on standard output in both forms.
        if (exitCode == 4) {
            // The ISO was made: where it is and its checksum, as the answer.
            const QString left = workDir + QStringLiteral("/") + pack.isoName;
            QVERIFY(QFileInfo::exists(left));
            QVERIFY2(result.out.contains((json ? "\"iso\":\"" : "ISO：") + left.toUtf8()), result.out.constData());
        }
    }
}

void tst_Cli::emptyAnswers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");

    // Shared by the rows in which the build itself has nothing to offer, whichever command finds
    // that out.
    const QString noLanguage = QStringLiteral("该构建没有可制作 ISO 的语言");
    QTest::newRow("list, nothing matches") << QStringList{ "list", "--search", "Vista" } << 0
                                           << QStringLiteral("没有符合条件的构建");
    QTest::newRow("langs of a cumulative update") << QStringList{ "langs", Older } << 0 << noLanguage;
    // "19045" matches only Older, so the search goes through the catalogue first and then gives
    // the same answer as the uuid would.
    QTest::newRow("langs of a build found by search") << QStringList{ "langs", "19045" } << 0 << noLanguage;
    QTest::newRow("langs of an unknown uuid") << QStringList{ "langs", Unlisted } << 2
                                              << QStringLiteral("没有 UUID 为 ") + Unlisted;
    // The same build gives 0 for langs and 2 for editions. For langs an empty list is an answer.
    // For editions the user named a language that the build does not have, so the argument is
    // wrong.
    QTest::newRow("editions of a cumulative update") << QStringList{ "editions", Older, "zh-cn" } << 2 << noLanguage;
    QTest::newRow("editions of an unknown uuid") << QStringList{ "editions", Unlisted, "zh-cn" } << 2
                                                 << QStringLiteral("没有 UUID 为 ") + Unlisted;
    QTest::newRow("editions, none in the language") << QStringList{ "editions", Newest, "en-us" } << 0
                                                    << QStringLiteral("该构建在 en-us 下没有可制作 ISO 的版本");
}

void tst_Cli::emptyAnswers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    // For people: nothing on standard output, one line on standard error.
    const CliRun plain = run(arguments);
    QCOMPARE(plain.exitCode, exitCode);
    QVERIFY2(plain.out.isEmpty(), plain.out.constData());
    QCOMPARE(plain.errorLines().size(), 1);
    QVERIFY2(plain.errorLines().first().contains(said), plain.err.constData());

    // For machines: a count of nothing, or the error.
    const CliRun json = run(arguments + QStringList{ "--json" });
    QCOMPARE(json.exitCode, exitCode);
    QVERIFY(json.err.isEmpty());
    const QList<QJsonObject> objects = events(json.lines());
    // One event and nothing before it: either the count or the error, never both.
    QCOMPARE(objects.size(), 1);
    if (exitCode == 0) {
        QCOMPARE(objects.first().value("event").toString(), QStringLiteral("count"));
        QCOMPARE(objects.first().value("count"), QJsonValue(0));
    } else {
        QCOMPARE(objects.first().value("event").toString(), QStringLiteral("error"));
        QVERIFY(objects.first().value("message").toString().contains(said));
    }
}

void tst_Cli::escapeRemnants_data()
{
    // The log view's cases, in the service's fields: printed as one line.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // A tab becomes a blank, so that the text stays on one line and the columns of the list are
    // not disturbed.
    QTest::newRow("plain") << "下载中 50%\tdone" << "下载中 50% done";
    QTest::newRow("colour") << "\x1b[1;32mNOTICE\x1b[0m Download complete" << "NOTICE Download complete";
    QTest::newRow("cursor and erase") << "\x1b[2K\x1b[1Gline" << "line";
    QTest::newRow("private mode") << "\x1b[?25lhidden\x1b[?25h" << "hidden";
    QTest::newRow("OSC title ended by BEL") << "\x1b]0;aria2c\x07text" << "text";
    // The sequence ends with ESC and a backslash here, where the row above ends with BEL. The text
    // between two such sequences is the part to keep, and so is the "!" after them.
    QTest::newRow("OSC link ended by ST") << "\x1b]8;;https://example.invalid/x\x1b\\link\x1b]8;;\x1b\\!" << "link!";
    QTest::newRow("charset selection") << "\x1b(Bx\x1b=y" << "xy";
    QTest::newRow("bells and erasures") << "bc\x07\x08\x7f" << "bc";
    // The character U+009B is dropped and the "31m" after it stays as plain text. The literal is
    // written in two parts because the digits 3 and 1 would otherwise be read as part of the
    // hexadecimal escape.
    QTest::newRow("C1 controls") << QString::fromUtf8("a\xc2\x9b" "31mb") << "a31mb";
    QTest::newRow("unfinished at the end is dropped") << "text\x1b[1;3" << "text";
    QTest::newRow("clipboard write") << "x\x1b]52;c;ZXZpbA==\x07" << "x";
    QTest::newRow("concealed text") << "\x1b[8mhidden" << "hidden";
    // A terminal would erase "decoy" and show only the second word. Here the return becomes a
    // blank and both words stay, so nothing that was sent is hidden from the reader.
    QTest::newRow("line erased after a return") << "decoy\r\x1b[2Kshown" << "decoy shown";
}

void tst_Cli::escapeRemnants()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The text is put into the title and behind the uuid, so the first and the last column are
    // both tested. A field that the program expects to be harmless has to be filtered like any
    // other.
    service.setResponse("/listid.php",
                        LoopbackService::json(catalogue({ QJsonObject{ { "title", text }, { "build", "26100.1" },
                                                                       { "arch", "amd64" }, { "uuid", Newest + text },
                                                                       { "created", 1700000000 } } })));

    const CliRun plain = run({ "list" });
    QCOMPARE(plain.exitCode, 0);
    QVERIFY(!hasControlCodes(plain.out));
    QCOMPARE(plain.lines().size(), 1);
    const QString line = plain.lines().first();
    // The line starts with the uuid and two blanks and ends with two blanks and the title. The
    // architecture and the build number between them are not checked here.
    QVERIFY2(line.startsWith(Newest + shown + "  ") && line.endsWith("  " + shown), qPrintable(line));

    const CliRun json = run({ "list", "--json" });
    const QJsonObject build = events(json.lines()).value(0);
    QCOMPARE(build.value("title").toString(), shown);
    QCOMPARE(build.value("uuid").toString(), Newest + shown);
}

void tst_Cli::runLogFiltered()
{
    // Colours and a window title in the run's log, one colour sequence cut
    // between two writes a tick apart.
    TestPack pack;
    // The last line stops in the middle of a colour sequence, waits 1.5 seconds and sends the
    // rest. The program reads "x" and an unfinished sequence first and must hold that back until
    // "33m" arrives. The expected line is "xSPLIT y". A filter that looked at each read by itself
    // would let "33m" through.
    pack.beforeIso = "printf '\\033[1;32mNOTICE\\033[0m Download complete\\n'\n"
                     "printf '\\033]0;aria2c\\007title set\\n'\n"
                     "printf 'x\\033[1;'\nsleep 1.5\nprintf '33mSPLIT\\033[0m y\\n'\n";
    servePack(pack);
    const QStringList expected{ "NOTICE Download complete", "title set", "xSPLIT y" };

    for (const bool json : { false, true }) {
        QDir(workDir).removeRecursively();
        QDir(output.path()).removeRecursively();
        const CliRun result = run({ "build", Newest, "--lang", "zh-cn", "--edition", "PROFESSIONAL", "--out",
                                    output.path(), json ? "--json" : "--lang=zh" });
        QVERIFY2(result.exitCode == 0, result.err.constData());
        // The text form has the log lines among the stage texts, so the case looks for the
        // expected lines instead of comparing the whole output. For JSON the list is rebuilt from
        // the "log" events alone.
        QStringList logLines = result.lines();
        if (json) {
            logLines.clear();
            for (const QJsonObject &object : events(result.lines())) {
                if (object.value("event").toString() == QLatin1String("log"))
                    logLines << object.value("line").toString();
            }
        }
        for (const QString &line : expected)
            QVERIFY2(logLines.contains(line), qPrintable(logLines.join('\n')));
        // Looks for what remains when only the escape character is removed, such as "[1;32m" or
        // "]0;". These are printable, so a check for control codes would miss them.
        for (const QString &line : std::as_const(logLines))
            QVERIFY2(!line.contains(QRegularExpression(QStringLiteral("\\[[0-9;]*m|\\]0;"))), qPrintable(line));
    }
}

void tst_Cli::globalOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("said"); // in standard output or error

    QTest::newRow("--json before the command") << QStringList{ "--json", "list", "--limit", "1" } << 0 << true
                                               << QString("\"uuid\":\"" + Newest + "\"");
    QTest::newRow("--json after the command") << QStringList{ "list", "--limit", "1", "--json" } << 0 << true
                                              << QString("\"uuid\":\"" + Newest + "\"");
    // Newest is the first build after sorting, so with a limit of 1 it has to be the one shown.
    // The option belongs to list but is read before the command is known.
    QTest::newRow("a command's option before it") << QStringList{ "--limit=1", "list" } << 0 << false << Newest;
    // The --lang in front sets the interface to English and does not count as the build's
    // language. The refusal has to name de-de and be in English.
    QTest::newRow("interface language before build")
            << QStringList{ "--lang", "en", "build", Newest, "--lang", "de-de", "--edition", "CORE" } << 2 << false
            << QStringLiteral("has no language de-de");
    QTest::newRow("quiet and language around the command") << QStringList{ "-q", "--lang", "en", "langs", Newest }
                                                           << 0 << false
                                                           << QStringLiteral("en-us  English (United States)");
    // Even when the command line is wrong, --json is respected, so a script gets an error event
    // and an empty standard error.
    QTest::newRow("wrong command line as an event") << QStringList{ "--json", "burn" } << 2 << true
                                                    << QStringLiteral("未知命令：burn");
    // After "--" the word "--json" is an ordinary argument. list takes none, so it is one too
    // many, and the message comes as text because the option was not given.
    QTest::newRow("no options after --") << QStringList{ "list", "--", "--json" } << 2 << false
                                         << QStringLiteral("命令 list 需要 0 个参数，给出了 1 个");
    QTest::newRow("--version") << QStringList{ "--version" } << 0 << false << QStringLiteral("kilnworth-cli 1.0.0\n");
}

void tst_Cli::globalOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(bool, json);
    QFETCH(QString, said);

    const CliRun result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    const QString text = QString::fromUtf8(result.out + result.err);
    if (json) {
        QVERIFY(result.err.isEmpty());
        const QList<QJsonObject> objects = events(result.lines());
        // events() returns nothing if one line cannot be read, so equal numbers mean that each
        // line was a JSON object.
        QCOMPARE(objects.size(), result.lines().size());
        QVERIFY(!objects.isEmpty());
        // The lines escape all but ASCII: compared as read back.
        QString decoded;
        // The objects are written again in compact form, which has no blanks after the colons, so
        // the expected text has to be written in that form as well. Chinese letters are no longer
        // escaped after this.
        for (const QJsonObject &object : objects)
            decoded += QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
        QVERIFY2(decoded.contains(said), qPrintable(decoded));
    } else {
        QVERIFY2(text.contains(said), qPrintable(text));
        QVERIFY(!result.out.startsWith('{'));
    }
}

void tst_Cli::jsonVocabulary()
{
    // The events as the README writes them down: name, fields ("?": may be
    // missing).
    const QString readme = QString::fromUtf8(TestHelpers::readFile(QStringLiteral(KILNWORTH_SOURCE_DIR "/README.md")));
    // The README's table is the reference, found by two markers in comments. If a marker is
    // missing or the two are in the wrong order, the case fails here and does not run with an
    // empty table.
    const qsizetype from = readme.indexOf(QLatin1String("<!-- json-events -->"));
    const qsizetype to = readme.indexOf(QLatin1String("<!-- /json-events -->"));
    QVERIFY(from >= 0 && to > from);
    // Two sets for each event name: the fields that must be there, and those that may be. A field
    // marked with "?" goes only into the second set.
    QHash<QString, QSet<QString>> required;
    QHash<QString, QSet<QString>> allowed;
    static const QRegularExpression row(QStringLiteral("^\\| `(\\w+)` \\| (.*?) \\|"));
    // Remarks in parentheses are removed before the fields are split at the commas, since a remark
    // may hold commas of its own.
    static const QRegularExpression aside(QStringLiteral("\\([^)]*\\)"));
    static const QRegularExpression field(QStringLiteral("^`(\\w+)([?]?)`$"));
    for (const QString &line : readme.mid(from, to - from).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = row.match(line);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        allowed[name];
        for (const QString &item : QString(match.captured(2)).remove(aside).split(QLatin1Char(','))) {
            // The question mark may stand inside or outside the backquotes. Outside it is moved
            // in: "`iso`?" becomes "`iso?`", which gives the name "iso" and the mark. Any other
            // form fails the case, so a row cannot be skipped through a typing error.
            const QRegularExpressionMatch fieldMatch = field.match(item.trimmed().replace(QLatin1String("`?"), QLatin1String("?`")));
            QVERIFY2(fieldMatch.hasMatch(), qPrintable(line));
            allowed[name] << fieldMatch.captured(1);
            if (fieldMatch.captured(2).isEmpty())
                required[name] << fieldMatch.captured(1);
        }
    }
    // If the table's layout changed and the pattern no longer matched its rows, both sets would be
    // almost empty. This stops the case from passing without having compared anything.
    QVERIFY(allowed.size() >= 10);

    // Every kind of run a script meets.
    servePack(TestPack());
    QTemporaryDir work;
    QProcess runStandIn;
    QTemporaryDir keeperFolder;
    const QString keeper = TestHelpers::keeperStandIn(keeperFolder.path());
    QVERIFY(!keeper.isEmpty());
    runStandIn.start(QStringLiteral("setsid"), { keeper, QStringLiteral("60") });
    QVERIFY(runStandIn.waitForStarted());
    QTRY_VERIFY(TestHelpers::namedAsKeeper(quint32(runStandIn.processId())));
    QTRY_VERIFY(TestHelpers::processGroupAlive(quint32(runStandIn.processId())));
    const quint32 standInPid = quint32(runStandIn.processId());
    QVERIFY(TestHelpers::recordRunningJob(work.path(), output.path(), standInPid,
                                          QDateTime::currentMSecsSinceEpoch(), TestHelpers::identityOf(standInPid)));
    const QList<QStringList> runs{
        { "list" },
        { "langs", Newest },
        { "editions", Newest, "zh-cn" },
        { "build", "22631", "--lang", "zh-cn", "--edition", "CORE" }, // ambiguous
        { "build", Newest, "--lang", "zh-cn", "--edition", "CORE", "--out", output.path() },
        { "status", "--work", work.path() },
        { "cancel", "--work", work.path() },
        { "version" },
        { "burn" },
    };
    QSet<QString> seen;
    // The check macros return from the function they stand in, which here is the lambda. The loop
    // below therefore asks Qt Test whether the case has failed and leaves by itself.
    const auto check = [&](const QStringList &arguments) {
        const CliRun result = run(arguments + QStringList{ "--json" });
        const QList<QJsonObject> objects = events(result.lines());
        QVERIFY2(!objects.isEmpty() && objects.size() == result.lines().size(), qPrintable(arguments.join(' ')));
        for (qsizetype i = 0; i < objects.size(); ++i) {
            // The name and the schema number are taken out of a copy, so the remaining keys are
            // the event's own fields and can be compared with the table.
            QJsonObject object = objects.at(i);
            const QString name = object.take(QStringLiteral("event")).toString();
            // The first event names the vocabulary's version, no other does.
            QCOMPARE(object.take(QStringLiteral("schema")), i == 0 ? QJsonValue(1) : QJsonValue(QJsonValue::Undefined));
            QVERIFY2(allowed.contains(name), qPrintable(name));
            const QStringList keys = object.keys();
            const QSet<QString> fields(keys.cbegin(), keys.cend());
            // Checked in both directions: no required field is missing, and no field appears that
            // the table does not mention. The value types are not compared.
            QVERIFY2(fields.contains(required.value(name)) && allowed.value(name).contains(fields),
                     qPrintable(name + QLatin1String(": ") + keys.join(QLatin1Char(','))));
            seen << name;
        }
    };
    for (const QStringList &arguments : runs) {
        check(arguments);
        if (QTest::currentTestFailed())
            return;
    }
    // The list the runs above kept, and a build whose run fails.
    check({ "list", "--offline" });
    // A failing script is needed for the events that a successful build does not print, such as
    // "retry".
    TestPack failing;
    failing.exitCode = 3;
    failing.isoMiB = 0;
    servePack(failing);
    check({ "build", Newest, "--lang", "zh-cn", "--edition", "CORE", "--out", output.path() });
    runStandIn.kill();
    runStandIn.waitForFinished();
    // Written down, and printed (a warning needs a failing disk).
    QSet<QString> unseen = QSet<QString>(allowed.keyBegin(), allowed.keyEnd()) - seen;
    // The events left over are those the README describes and no run has printed. An entry that
    // the program no longer uses is found in this way.
    unseen.remove(QStringLiteral("warning"));
    QVERIFY2(unseen.isEmpty(), qPrintable(QStringList(unseen.cbegin(), unseen.cend()).join(',')));
}

void tst_Cli::progressWidth_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("cut");
    // Narrow, the line's parts give way whole (the bar, the phase's words,
    // the sizes) before any text is cut.
    QTest::newRow("narrow") << 40 << false;
    QTest::newRow("wide") << 200 << false;
}

void tst_Cli::progressWidth()
{
    QFETCH(int, columns);
    QFETCH(bool, cut);
    servePack(TestPack());

    // Everything the child needs is made before it is forked.
    QList<QByteArray> arguments{ QByteArrayLiteral(KILNWORTH_CLI), "build", Newest.toUtf8(), "--lang", "zh-cn",
                                 "--edition", "PROFESSIONAL", "--out", output.path().toUtf8() };
    QList<QByteArray> variables;
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    for (const QString &name : environment.keys())
        variables << (name + QLatin1Char('=') + environment.value(name)).toUtf8();
    // execve wants arrays of pointers to writable characters. The pointers lead into the byte
    // arrays above, so those lists must stay alive and unchanged until the child has been started.
    // The loops go by reference for the same reason, as a copy would end with each turn.
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    // The null pointer marks the end of the array for execve, and the environment below needs one
    // as well.
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // The size is given to the terminal as it is made, so the program finds the right width when
    // it first asks. Setting it afterwards could come after the first drawing.
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error, so the program
    // draws its progress line as it would for a person. The pipes that QProcess uses would not
    // make it do so.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
    QVERIFY(child >= 0);
    // The child does nothing but replace itself with the program. If that fails it leaves through
    // _exit, so it does not run this process's destructors and exit handlers a second time. The
    // code 127 then fails the check of the exit status.
    if (child == 0) {
        ::execve(argv.front(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(terminal, F_SETFL, ::fcntl(terminal, F_GETFL) | O_NONBLOCK);
    QByteArray shown;
    int status = 0;
    bool reaped = false;
    // Called again and again until the program has ended. It first empties the terminal, because a
    // program whose terminal is full would stop in its write. Reading does not block, so the loop
    // ends when there is nothing to read at the moment. waitpid with WNOHANG gives 0 while the
    // child is still running.
    const auto ended = [&]() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, n);
        if (!reaped)
            reaped = ::waitpid(child, &status, WNOHANG) == child;
        return reaped;
    };
    // Until it is reaped the child's number cannot pass to another process.
    const auto cleanup = qScopeGuard([&]() {
        // Needed when the time runs out or a check fails: the program is then killed and reaped
        // before the terminal is closed. After a normal end only the terminal is closed.
        if (!reaped) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ::close(terminal);
    });
    // The test service answers from this loop while the program runs.
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 120000);
    // The program may have written its last lines after the final read in the lambda and before it
    // was reaped, so the terminal is read once more.
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, n);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    // Each drawing of the progress line follows "erase the line" and is
    // replaced by the next one; log lines in between end with a line feed.
    int drawings = 0;
    bool anyCut = false;
    // Splitting at the escape character leaves each "erase the line" as a piece that starts with
    // "[K". Pieces from other sequences start differently and are skipped.
    const QList<QByteArray> pieces = shown.split('\x1b');
    for (const QByteArray &piece : pieces) {
        if (!piece.startsWith("[K"))
            continue;
        // Without the two characters "[K", the drawing reaches to the next carriage return: from
        // "[K42%\r" the text is "42%". A piece with a line feed in it is a log line and is not
        // measured.
        const QString text = QString::fromUtf8(piece.mid(2)).section(QLatin1Char('\r'), 0, 0);
        if (text.isEmpty() || text.contains(QLatin1Char('\n')) || piece.contains('\n'))
            continue;
        ++drawings;
        anyCut = anyCut || text.endsWith(QStringLiteral("…"));
        // Wide characters count twice, as the terminal draws them.
        const int width = int(text.size()) + int(text.count(QRegularExpression(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ff60}]"))));
        // The width must stay below the number of columns, not just reach it, so the last column
        // is free and the terminal has no reason to move to the next line. At 40 columns the line
        // may take 39.
        QVERIFY2(width < columns, qPrintable(text));
    }
    // Without this a program that drew no progress line at all would pass, since the loop would
    // have nothing to measure.
    QVERIFY(drawings > 0);
    QCOMPARE(anyCut, cut);
}

// The program's own versions are an answer without the service: exit code
// 0, the service's version unknown (null), and a warning that says why.
void tst_Cli::versionWithoutService()
{
    const TestHelpers::RefusingAddress refusing;
    // Here siteUrl is empty as well, so no part of the service can be reached. Other commands end
    // with 3 in this situation, as serviceDown() checks, but version can answer most of its
    // question without help.
    apiUrl = refusing.url();
    const CliRun plain = run({ "version" });
    QCOMPARE(plain.exitCode, 0);
    QVERIFY2(plain.out.contains("UUP dump 服务 API —"), plain.out.constData());
    QVERIFY2(plain.out.contains("GPL-3.0-or-later"), plain.out.constData());
    QVERIFY2(plain.errorLines().filter(QRegularExpression(QStringLiteral("^警告："))).size() == 1, plain.err.constData());
    const CliRun json = run({ "version", "--json" });
    QCOMPARE(json.exitCode, 0);
    bool version = false;
    bool warning = false;
    // The two events may come in either order. An "error" event is ruled out, because the exit
    // code is 0 and the two would contradict each other.
    for (const QJsonObject &object : events(json.lines())) {
        if (object.value("event").toString() == QLatin1String("version")) {
            version = true;
            QVERIFY(object.value("serviceApi").isNull());
            QCOMPARE(object.value("license").toString(), QStringLiteral("GPL-3.0-or-later"));
        }
        warning = warning || object.value("event").toString() == QLatin1String("warning");
        QVERIFY(object.value("event").toString() != QLatin1String("error"));
    }
    QVERIFY2(version && warning, json.out.constData());
}

void tst_Cli::progressLineFitsTerminal_data()
{
    // The step is passed as a number because the test's table needs a type that Qt Test knows
    // already. The "[" stands for the bar, "GiB /" for the sizes and "…" for text that was cut.
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("shown");   // pieces that stay
    QTest::addColumn<QStringList>("dropped"); // pieces that give way
    const int download = int(IsoJob::Step::Download);
    const int pack = int(IsoJob::Step::Pack);
    QTest::newRow("download at 120") << download << 120 << QStringList{ "[", "42%", "GiB /", "MiB/s", "剩余" } << QStringList{};
    QTest::newRow("download at 60") << download << 60 << QStringList{ "42%", "MiB/s", "剩余" } << QStringList{ "[", "…" };
    // From 60 to 40 columns the sizes give way as well, while the percentage, the speed and the
    // time left remain. Nothing is cut in the middle at either width.
    QTest::newRow("download at 40") << download << 40 << QStringList{ "42%", "MiB/s", "剩余" }
                                    << QStringList{ "[", "GiB /", "…" };
    QTest::newRow("pack at 50") << pack << 50 << QStringList{ "42%", "MiB/s", "剩余" } << QStringList{ "[", "转换包" };
    QTest::newRow("pack at 120") << pack << 120 << QStringList{ "转换包", "[", "42%", "MiB/s", "剩余" } << QStringList{};
}

// The progress line never wraps: a narrow terminal loses the bar, then the
// phase's words, then the sizes, and keeps the speed and the time left.
void tst_Cli::progressLineFitsTerminal()
{
    QFETCH(int, step);
    QFETCH(int, columns);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, dropped);
    // 3 GiB are 3221225472 bytes. 43 percent of them, rounded down to a whole byte, are
    // 1385126952, just short of 43 percent, so a percentage that is rounded down shows 42%.
    // Showing 43% would mean that the program rounds up. The speed of 12.5 * 1048576 bytes per
    // second is 12.5 MiB/s.
    const qint64 total = qint64(3) << 30;
    const QString line = ConsolePrinter::progressLine(IsoJob::Step(step), total * 43 / 100, total, 12.5 * 1048576, columns);
    // The width is counted in terminal cells, in which a Chinese character takes two. The number
    // of characters would be too small for a line that contains 剩余.
    QVERIFY2(TerminalText::width(line) <= columns, qPrintable(line));
    for (const QString &piece : shown)
        QVERIFY2(line.contains(piece), qPrintable(piece + " missing in " + line));
    for (const QString &piece : dropped)
        QVERIFY2(!line.contains(piece), qPrintable(piece + " still in " + line));
}

// The class is declared in this source and not in a header, so the code that moc generates for it
// is included below, after the declaration it refers to.
QTEST_MAIN(tst_Cli)
#include "tst_cli.moc"
