// kilnworth-bench: speed figures of the catalogue table and the run monitor
// on a synthetic catalogue shaped like the real one. Prints "name value unit"
// lines, each the median of several runs. Arguments name the groups to run
// ("catalogue", "monitor", "hash", "steps", "pack"); without any, all of them
// run.
#include "client/catalogue/cataloguecache.h"
#include "client/serviceurls.h"
#include "client/job/isohandoff.h"
#include "client/job/isohasher.h"
#include "client/job/packexpansion.h"
#include "client/job/roomcheck.h"
#include "client/job/runcontrol.h"
#include "client/backgroundstep.h"
#include "client/catalogue/catalogueclient.h"
#include "client/catalogue/jsonquery.h"
#include "loopbackservice.h"
#include "zipwriter.h"
#include "platform/platform.h"
#include "client/catalogue/jsonquery.h"
#include "probes.h"
#include "testhelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <cstdio>

namespace {

constexpr int Builds = 20000;
constexpr int LargeBuilds = 200000;
constexpr int Runs = 7;

const char *archs[] = { "amd64", "arm64", "x86" };
const char *families[] = { "Windows 11, version 24H2", "Windows 11 Insider Preview", "Windows 10, version 22H2" };

// The same shapes as the catalogue body, built directly (a 200,000-build
// body would only measure the JSON parser again).
QList<UupBuild> syntheticBuilds(int count)
{
    QList<UupBuild> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        UupBuild b;
        b.build = QStringLiteral("26100.%1").arg(i);
        b.arch = QLatin1String(archs[(i / 3) % 3]);
        b.title = QStringLiteral("%1 (%2) %3").arg(i % 50 == 7 ? QStringLiteral("Windows Server 2025") : QLatin1String(families[i % 3]), b.build, b.arch);
        b.uuid = QStringLiteral("%1-0000-4000-8000-%2").arg(i, 8, 16, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
        b.created = i % 50 == 0 ? 0 : 1500000000 + (qint64(i) * 7919) % 250000000;
        list << b;
    }
    return list;
}

// The floor any filter is measured against: one case-insensitive substring
// test per title, nothing else.
int bareScan(const QList<UupBuild> &list, const QString &text)
{
    int found = 0;
    for (const UupBuild &b : list)
        found += b.title.contains(text, Qt::CaseInsensitive) ? 1 : 0;
    return found;
}

QByteArray catalogueBody()
{
    // One build in fifty is a server build: typing its first letter after
    // "Windows " narrows the whole catalogue to a few hundred rows.
    QJsonArray builds;
    for (int i = 0; i < Builds; ++i) {
        const QString number = QStringLiteral("26100.%1").arg(i);
        builds.append(QJsonObject{
                { "title", QStringLiteral("%1 (%2) %3").arg(i % 50 == 7 ? QStringLiteral("Windows Server 2025") : QLatin1String(families[i % 3]), number, QLatin1String(archs[(i / 3) % 3])) },
                { "build", number },
                { "arch", QLatin1String(archs[(i / 3) % 3]) },
                { "uuid", QStringLiteral("%1-0000-4000-8000-%2").arg(i, 8, 16, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0')) },
                { "created", i % 50 == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(1500000000.0 + (i * 7919) % 250000000) },
        });
    }
    return QJsonDocument(QJsonObject{ { "response", QJsonObject{ { "apiVersion", "1" }, { "builds", builds } } },
                                      { "jsonApiVersion", "0.2" } })
            .toJson(QJsonDocument::Compact);
}

template <typename Prepare, typename Measure>
double medianMs(Prepare prepare, Measure measure)
{
    QList<double> times;
    for (int run = 0; run < Runs; ++run) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        measure();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// One monitor tick over 300 files in "UUPs" with the set's progress, speed
// and time left (goal: under 2 ms).
void benchMonitorProgress()
{
    QTemporaryDir work;
    QList<UupFile> set;
    QDir().mkpath(work.path() + QStringLiteral("/UUPs"));
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("Microsoft-Windows-Package-%1.cab").arg(i);
        set.append(UupFile{ name, 20 * 1024 * 1024, {} });
        TestHelpers::sparseFile(work.path() + QStringLiteral("/UUPs/") + name, (i % 3) * 10 * 1024 * 1024);
    }
    TestHelpers::FakeRun run;
    QNetworkAccessManager manager;
    qint64 now = 0;
    IsoJob job(work.path(), [&now]() { return now; }, &manager);
    job.setRunControl(&run);
    TestHelpers::recordRunningJob(work.path(), work.path() + QStringLiteral("/out"), TestHelpers::FakeRun::Pid, now,
                                  TestHelpers::FakeRun::identity());
    job.attach();
    job.setUupFiles(set);
    print("monitor_tick_300_files_ms", medianMs([&] { now += 1000; }, [&] { job.tick(); }), "ms");
}

// SHA-256 of a 2 GiB sparse ISO on the hasher's thread against sha256sum
// (goal: at least 0.8 of its speed), with the longest pause of a 10 ms timer
// on the GUI thread meanwhile (goal: under 50 ms).
void benchHashing()
{
    constexpr qint64 Size = 2LL * 1024 * 1024 * 1024;
    QTemporaryDir dir;
    const QString iso = dir.path() + QStringLiteral("/bench.iso");
    TestHelpers::sparseFile(iso, Size);

    IsoHasher hasher;
    QEventLoop loop;
    QObject::connect(&hasher, &IsoHasher::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&]() {
        longestGap = qMax(longestGap, sinceTick.restart());
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticker.start();
    hasher.start(iso);
    loop.exec();
    ticker.stop();
    const double ours = timer.nsecsElapsed() / 1e9;

    QProcess sum;
    timer.restart();
    sum.start(QStringLiteral("sha256sum"), { iso });
    sum.waitForFinished(-1);
    const double theirs = timer.nsecsElapsed() / 1e9;

    print("hash_2gib_mib_per_s", Size / 1048576.0 / ours, "MiB/s");
    print("sha256sum_2gib_mib_per_s", Size / 1048576.0 / theirs, "MiB/s");
    print("hash_speed_vs_sha256sum", theirs / ours, "x");
    print("hash_longest_loop_gap_ms", double(longestGap), "ms");
}

// The longest pause of a 10 ms timer on this thread while work runs
// elsewhere; start begins the work, done tells when it has ended.
qint64 longestLoopGap(const std::function<void()> &start, const std::function<bool()> &done)
{
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&]() { longestGap = qMax(longestGap, sinceTick.restart()); });
    sinceTick.start();
    ticker.start();
    start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return qMax(longestGap, sinceTick.elapsed());
}

// This process's resident memory now (VmRSS), in MiB; -1 where the system
// does not say.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// A process's peak resident memory so far (VmHWM), in MiB; -1 where the
// system does not say.
double peakResidentMiB(const QString &statusPath = QStringLiteral("/proc/self/status"))
{
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// The bench service in a process of its own answering the pack request
// with a body without end (as fast as loopback carries it, not slowed by
// this process's threads); its URL, or empty when it did not start.
QString startEndlessService(QProcess *service)
{
    service->start(QCoreApplication::applicationDirPath() + QStringLiteral("/kilnworth-bench-service"),
                   { QStringLiteral("--endless-pack") });
    if (!service->waitForStarted(10000))
        return QString();
    while (!service->canReadLine() && service->waitForReadyRead(10000)) {
    }
    return QString::fromLatin1(service->readLine().trimmed());
}

// The peak memory of each front end's download against an endless pack
// answer served by another process (goal: under 200 MB for the whole
// process, the refusal at 64 MiB still said): the window, in this process,
// and the console program's whole run.
void benchEndlessPack()
{
    QTemporaryDir work;
    const QString dir = work.path();
    QProcess service;
    const QString url = startEndlessService(&service);
    if (url.isEmpty()) {
        std::printf("endless_pack_peak_memory_mib skipped (no kilnworth-bench-service beside the benchmark)\n");
        return;
    }
    UupBuild build;
    build.title = QStringLiteral("Windows 11, version 24H2 (26100.2605)");
    build.build = QStringLiteral("26100.2605");
    build.arch = QStringLiteral("amd64");
    build.uuid = QStringLiteral("d3mo0001-26100-2605-amd64");

    // The high-water mark starts again from what the process holds now
    // (Linux: "5" to clear_refs), so the figure is this download's alone.
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    const double before = residentMiB();
    QString error;
    {
        // The window itself: the build chosen in its table, the language
        // and edition in its lists, Start clicked. It is pointed at the
        // endless service from the start, its build list included, so that
        // no answer from elsewhere comes in between.
        const QByteArray apiUrl = qgetenv("KILNWORTH_API_URL");
        qputenv("KILNWORTH_API_URL", url.toUtf8());
        qputenv("KILNWORTH_SITE_URL", url.toUtf8());
        MainWindow window;
        MainWindowProbe probe(&window);
        qputenv("KILNWORTH_API_URL", apiUrl);
        qunsetenv("KILNWORTH_SITE_URL");
        bool listed = false;
        QObject::connect(probe.client(), &CatalogueClient::buildsReady, [&listed] { listed = true; });
        QObject::connect(probe.client(), &CatalogueClient::errorOccurred, [&error](const QString &text) { error = text; });
        probe.job()->setWorkDirectory(dir + QStringLiteral("/endless"));
        window.show();
        while (!listed && error.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        probe.onBuilds({ build });
        probe.chooseRow(0, 0);
        probe.onLangs({ QStringLiteral("zh-cn") }, {});
        probe.onEditions({ QStringLiteral("PROFESSIONAL") }, {});
        probe.outputEdit()->setText(dir + QStringLiteral("/out"));
        probe.onStart();
        QElapsedTimer limit;
        limit.start();
        while (error.isEmpty() && limit.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const bool refused = error.contains(QStringLiteral("64 MiB"));
    print("window_endless_pack_peak_memory_mib", peakResidentMiB(),
          refused ? "MiB (whole process, refused at 64 MiB)" : qPrintable(QStringLiteral("MiB (NOT refused: %1)").arg(error)));
    print("window_endless_pack_peak_above_start_mib", peakResidentMiB() - before, "MiB (above the process before)");

    // The console program, watched from here: its high-water mark just
    // before it ends is its peak.
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KILNWORTH_API_URL"), url);
    environment.insert(QStringLiteral("KILNWORTH_SITE_URL"), url);
    cli.setProcessEnvironment(environment);
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../kilnworth-cli"),
              { QStringLiteral("build"), build.uuid, QStringLiteral("--lang"), QStringLiteral("zh-cn"),
                QStringLiteral("--edition"), QStringLiteral("PROFESSIONAL"), QStringLiteral("--work"),
                dir + QStringLiteral("/endless-cli"), QStringLiteral("--out"), dir + QStringLiteral("/out") });
    double cliPeak = -1;
    if (cli.waitForStarted(10000)) {
        const QString status = QStringLiteral("/proc/%1/status").arg(cli.processId());
        while (!cli.waitForFinished(2))
            cliPeak = qMax(cliPeak, peakResidentMiB(status));
    }
    const QByteArray said = cli.readAll();
    const bool cliRefused = said.contains("64 MiB");
    print("cli_endless_pack_peak_memory_mib", cliPeak, cliRefused ? "MiB (whole process, refused at 64 MiB)" : "MiB (NOT refused)");
    service.kill();
    service.waitForFinished();
}

// The long steps of a job against the thread that starts them (goal: every
// gap under 50 ms): expanding a 60 MiB pack, a launch whose elevation prompt
// stays open for 5 s, a 4 GiB hand-off to another file system.
void benchSteps()
{
    QTemporaryDir dir;
    ZipWriter pack;
    pack.addFile(QStringLiteral("uup_download_windows.cmd"), "@echo off\r\n");
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    quint32 seed = 12345;
    for (int i = 0; i < 60; ++i) {
        // Incompressible, as the pack's tools are: the expander writes 60 MiB.
        for (char &c : block) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 24);
        }
        pack.addFile(QStringLiteral("files/part%1.bin").arg(i), block);
    }
    const QString zipPath = dir.path() + QStringLiteral("/pack.zip");
    {
        QFile file(zipPath);
        file.open(QIODevice::WriteOnly);
        file.write(pack.archive());
    }
    PackExpansion expansion;
    bool expanded = false;
    bool expandedOk = false;
    QObject::connect(&expansion, &PackExpansion::finished, [&](bool ok, const QString &) {
        expanded = true;
        expandedOk = ok;
    });
    const qint64 expandGap = longestLoopGap([&] { expansion.start(zipPath, dir.path() + QStringLiteral("/w")); },
                                            [&] { return expanded; });
    print("expand_60mib_longest_loop_gap_ms", double(expandGap), expandedOk ? "ms" : "ms (expansion failed)");

    struct PromptOpenFiveSeconds : RunControl
    {
        Platform::LaunchResult launch(const QString &, const Platform::RunEnvironment &) override
        {
            QThread::msleep(5000);
            return {};
        }
    } prompt;
    BackgroundStep launch;
    bool launched = false;
    QObject::connect(&launch, &BackgroundStep::finished, [&] { launched = true; });
    const qint64 launchGap = longestLoopGap(
            [&] { launch.start([&prompt, &dir] { prompt.launch(dir.path(), {}); }); }, [&] { return launched; });
    print("launch_prompt_5s_longest_loop_gap_ms", double(launchGap), "ms");

    // A 4 GiB ISO handed to another file system (memory, here): copied in
    // pieces on the hand-off's thread. Skipped where the work folder's file
    // system is that one too, or the memory file system lacks the room.
    const QString otherVolume = QStringLiteral("/dev/shm");
    if (QFileInfo(otherVolume).isDir() && RoomCheck::freeBytes(otherVolume) > 5LL * 1024 * 1024 * 1024
        && !RoomCheck::sameVolume(dir.path(), otherVolume)) {
        const QString iso = dir.path() + QStringLiteral("/handoff.iso");
        TestHelpers::sparseFile(iso, 4LL * 1024 * 1024 * 1024);
        QTemporaryDir output(otherVolume + QStringLiteral("/kilnworth-bench-XXXXXX"));
        IsoHandoff handoff(iso, output.path());
        bool handedOff = false;
        QObject::connect(&handoff, &IsoHandoff::done, [&handedOff] { handedOff = true; });
        const qint64 handoffGap = longestLoopGap([&] { handoff.start(); }, [&] { return handedOff; });
        print("handoff_4gib_other_volume_longest_loop_gap_ms", double(handoffGap),
              handoff.result().outcome == IsoHandoff::Result::Copied ? "ms" : "ms (not copied)");
    } else {
        std::printf("handoff_4gib_other_volume_longest_loop_gap_ms skipped (no other file system with room)\n");
    }

}

// The kept build list at its bounds: as many builds as a file may hold,
// their titles filling the file to its size limit. Reading it is the peak of
// a start with a kept list (goal: far below the program's 200 MB).
void benchKeptListAtLimit()
{
    QTemporaryDir dir;
    const CatalogueCache cache(dir.path(), QStringLiteral("https://api.example"));
    QList<UupBuild> builds = syntheticBuilds(int(CatalogueCache::BuildLimit));
    // About 120 bytes of each build's entry are not its title.
    const int titleLength = int(CatalogueCache::SizeLimit / CatalogueCache::BuildLimit) - 122;
    for (UupBuild &build : builds)
        build.title = build.title.leftJustified(titleLength, QLatin1Char('x'), true);
    QString failure;
    if (!cache.write(builds, QDateTime::currentMSecsSinceEpoch(), &failure)) {
        print("kept_list_at_limit_read_peak_memory_mib", -1, qPrintable(QStringLiteral("MiB (not written: %1)").arg(failure)));
        return;
    }
    print("kept_list_at_limit_bytes", QFileInfo(cache.filePath()).size(), "B");
    builds.clear();
    builds.squeeze();
    const double before = residentMiB();
    double peak = before;
    bool read = false;
    QThread *reader = QThread::create([&]() { read = cache.read(QDateTime::currentMSecsSinceEpoch()).has_value(); });
    reader->start();
    while (!reader->wait(5))
        peak = qMax(peak, residentMiB());
    delete reader;
    print("kept_list_at_limit_read_peak_memory_mib", peak - before, read ? "MiB (above the program before)" : "MiB (not read)");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KILNWORTH_API_URL", "http://127.0.0.1:9"); // nothing listens: the start-up query fails quietly
    QApplication app(argc, argv);
    Platform::forceClientAreaAnimation(false);
    BoxCloser boxes; // the failed start-up query's box

    const QStringList groups = app.arguments().mid(1);
    const auto wanted = [&groups](const char *group) {
        return groups.isEmpty() || groups.contains(QLatin1String(group));
    };
    if (!wanted("catalogue")) {
        if (wanted("monitor"))
            benchMonitorProgress();
        if (wanted("hash"))
            benchHashing();
        if (wanted("steps"))
            benchSteps();
        if (wanted("pack"))
            benchEndlessPack();
        return 0;
    }

    benchKeptListAtLimit();
    const QByteArray body = catalogueBody();
    print("catalogue_body_bytes", body.size(), "B");

    const double jsonMs = medianMs([] {}, [&] { (void)QJsonDocument::fromJson(body); });
    print("json_20k_ms", jsonMs, "ms");

    // The answer to builds alone: the list's own parse, without the kept
    // list's write it starts on a worker (timed apart below; a write left
    // running would take the other core from the next timed parse).
    QList<UupBuild> builds;
    {
        const double parseMs = medianMs([] {}, [&] {
            const JsonQuery::Answer answer = JsonQuery::read(body);
            builds = answer.result.ok ? CatalogueClient::buildsFrom(answer.response) : QList<UupBuild>();
        });
        print("parse_20k_ms", parseMs, "ms");
        print("parse_20k_vs_json", parseMs / jsonMs, "x");
    }
    {
        QTemporaryDir keptDir;
        const CatalogueCache kept(keptDir.path(), ServiceUrls::apiBaseUrl());
        print("cache_write_20k_ms", medianMs([] {}, [&] { kept.write(builds, QDateTime::currentMSecsSinceEpoch()); }),
              "ms");
    }

    MainWindow window;
    MainWindowProbe probe(&window);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    QCoreApplication::processEvents();

    // A start with the kept list of 20,000 builds: the file read on the
    // client's worker, then the rows filled and painted (goal: under 300 ms).
    QTemporaryDir cacheDir;
    CatalogueCache(cacheDir.path(), ServiceUrls::apiBaseUrl()).write(builds, QDateTime::currentMSecsSinceEpoch() - 3 * 3600 * 1000);
    print("cache_read_20k_ms", medianMs([] {}, [&] {
        (void)CatalogueCache(cacheDir.path(), ServiceUrls::apiBaseUrl()).read(QDateTime::currentMSecsSinceEpoch());
    }), "ms");
    print("cache_start_to_rows_20k_ms", medianMs([&] {
        probe.onBuilds({});
        QCoreApplication::processEvents();
    }, [&] {
        CatalogueClient client;
        client.setCacheFolder(cacheDir.path());
        QEventLoop loop;
        QObject::connect(&client, &CatalogueClient::cachedBuildsReady, &loop, [&](const QList<UupBuild> &list) {
            probe.onBuilds(list);
            window.repaint();
            loop.quit();
        });
        QObject::connect(&client, &CatalogueClient::cachedBuildsUnavailable, &loop, &QEventLoop::quit);
        client.loadCachedBuilds();
        loop.exec();
    }), "ms");

    // From a new window to the rows painted: the goal is under 300 ms.
    print("start_to_rows_20k_ms", medianMs([] {}, [&] {
        MainWindow fresh;
        MainWindowProbe freshProbe(&fresh);
        fresh.show();
        (void)QTest::qWaitForWindowExposed(&fresh);
        freshProbe.onBuilds(builds);
        freshProbe.buildTable()->viewport()->repaint();
        QCoreApplication::processEvents();
    }), "ms");

    print("refill_20k_ms", medianMs([&] {
        probe.searchEdit()->clear();
        probe.onBuilds(builds); // the window already shows every row
        QCoreApplication::processEvents();
    }, [&] {
        probe.onBuilds(builds);
        QCoreApplication::processEvents();
    }), "ms");

    // A filter that keeps every build, and one more character that narrows
    // all shown to a few hundred; the rows left are counted.
    int narrowedRows = 0;
    const auto measureTyping = [&](const char *filterName, const char *keystrokeName) {
        print(filterName, medianMs([&] {
            probe.searchEdit()->clear();
            QCoreApplication::processEvents();
        }, [&] {
            probe.searchEdit()->setText(QStringLiteral("26100."));
            QCoreApplication::processEvents();
        }), "ms");
        print(keystrokeName, medianMs([&] {
            probe.searchEdit()->setText(QStringLiteral("Windows "));
            QCoreApplication::processEvents();
        }, [&] {
            probe.searchEdit()->setText(QStringLiteral("Windows S"));
            QCoreApplication::processEvents();
            narrowedRows = probe.rowCount();
        }), "ms");
    };
    measureTyping("filter_all_20k_ms", "keystroke_narrow_ms");
    print("keystroke_narrow_rows", narrowedRows, "rows");
    int scanned = 0;
    print("scan_floor_20k_ms", medianMs([] {}, [&] { scanned = bareScan(builds, QStringLiteral("Windows S")); }), "ms");

    // The same moves over 200,000 builds: each must stay well under 100 ms.
    const QList<UupBuild> large = syntheticBuilds(LargeBuilds);
    print("load_200k_ms", medianMs([&] {
        probe.searchEdit()->clear();
        probe.archCombo()->setCurrentIndex(0);
        QCoreApplication::processEvents();
    }, [&] {
        probe.onBuilds(large);
        QCoreApplication::processEvents();
    }), "ms");
    measureTyping("filter_all_200k_ms", "keystroke_narrow_200k_ms");
    print("arch_change_200k_ms", medianMs([&] {
        probe.searchEdit()->clear();
        probe.archCombo()->setCurrentIndex(0);
        QCoreApplication::processEvents();
    }, [&] {
        probe.archCombo()->setCurrentIndex(2);
        QCoreApplication::processEvents();
    }), "ms");
    probe.archCombo()->setCurrentIndex(0);
    print("scan_floor_200k_ms", medianMs([] {}, [&] { scanned = bareScan(large, QStringLiteral("Windows S")); }), "ms");
    print("scan_floor_200k_matches", scanned, "builds");

    // One monitor tick with no new log data on a 100 MB run log.
    QTemporaryDir work;
    {
        QFile log(work.path() + QStringLiteral("/uup_run.log"));
        log.open(QIODevice::WriteOnly);
        const QByteArray line(99, 'x');
        QByteArray block;
        for (int i = 0; i < 10000; ++i)
            block += line + '\n';
        for (int i = 0; i < 100; ++i)
            log.write(block);
    }
    // A run log of 100 MB arrives at once: each tick shows a bounded part.
    TestHelpers::FakeRun run;
    QNetworkAccessManager manager;
    IsoJob job(work.path(), &QDateTime::currentMSecsSinceEpoch, &manager);
    job.setRunControl(&run);
    TestHelpers::recordRunningJob(work.path(), work.path() + QStringLiteral("/out"), TestHelpers::FakeRun::Pid,
                                  QDateTime::currentMSecsSinceEpoch(), TestHelpers::FakeRun::identity());
    QElapsedTimer burst;
    burst.start();
    job.attach();
    qint64 slowestBurstTick = burst.elapsed();
    for (int i = 0; i < 110; ++i) {
        burst.restart();
        job.tick();
        slowestBurstTick = qMax(slowestBurstTick, burst.elapsed());
    }
    print("monitor_burst_tick_max_ms", double(slowestBurstTick), "ms");
    print("monitor_tick_100mb_log_ms", medianMs([] {}, [&] { job.tick(); }), "ms");
    if (wanted("monitor"))
        benchMonitorProgress();
    if (wanted("hash"))
        benchHashing();
    if (wanted("steps"))
        benchSteps();
    if (wanted("pack"))
        benchEndlessPack();
    return 0;
}
