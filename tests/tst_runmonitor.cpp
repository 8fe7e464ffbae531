// One look at a run, on its own: what the work folder's files and the run's
// process say, and the one ending (or none) the look reports for them.
#include "client/job/jobfiles.h"
#include "client/job/runmonitor.h"
#include "client/job/leftoverisos.h"
#include "client/job/workfolder.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 Minute = 60 * 1000;
// Large enough to be an image rather than a start of one.
constexpr qint64 IsoBytes = LeftoverIsos::IsoMinimumSize + 1;
const QString IsoName = QStringLiteral("26100.1742_amd64_zh-cn.iso");

// What one look reported, in the words of the test table.
struct Endings
{
    explicit Endings(RunMonitor *monitor)
        : completed(monitor, &RunMonitor::completed)
        , failed(monitor, &RunMonitor::failed)
        , cancelled(monitor, &RunMonitor::cancelledElsewhere)
        , timedOut(monitor, &RunMonitor::timedOut)
        , limit(monitor, &RunMonitor::timeLimitReached)
    {
    }
    int count() const
    {
        return int(completed.size() + failed.size() + cancelled.size() + timedOut.size() + limit.size());
    }
    QString kind() const
    {
        if (count() == 0)
            return QStringLiteral("none");
        if (count() > 1)
            return QStringLiteral("several");
        if (!completed.isEmpty())
            return QStringLiteral("completed");
        if (!failed.isEmpty())
            return QStringLiteral("failed");
        if (!cancelled.isEmpty())
            return QStringLiteral("cancelled");
        return timedOut.isEmpty() ? QStringLiteral("limit") : QStringLiteral("timed out");
    }
    QString text() const
    {
        for (const QSignalSpy *spy : { &completed, &failed, &cancelled, &timedOut })
            if (!spy->isEmpty())
                return spy->first().at(0).toString();
        return QString();
    }
    QSignalSpy completed, failed, cancelled, timedOut, limit;
};

// The run the fake run control stands for, as a job would follow it.
RunMonitor::Run fakeRun(qint64 startedAt)
{
    RunMonitor::Run run;
    run.pid = TestHelpers::FakeRun::Pid;
    run.identity = TestHelpers::FakeRun::identity();
    run.startedAt = startedAt;
    run.build = QStringLiteral("26100.1742");
    run.lang = QStringLiteral("zh-cn");
    return run;
}

} // namespace

class tst_RunMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endings_data();
    void endings();
    void limitWaitsForTheJob();
    void lastLinesBeforeTheEnding();
    void wholeSetConvertsWithoutItsWord();
};

void tst_RunMonitor::endings_data()
{
    QTest::addColumn<QString>("exitFile"); // "-" for none
    QTest::addColumn<bool>("iso");
    QTest::addColumn<bool>("alive");
    QTest::addColumn<bool>("recordCancelled");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("says");

    QTest::newRow("code 0 and the ISO: completed") << "0" << true << false << false << "completed" << IsoName;
    QTest::newRow("code 0, no ISO: failed, and says so") << "0" << false << false << false << "failed" << "未检测到 ISO";
    QTest::newRow("a failing code: never the ISO") << "1" << true << false << false << "failed" << "";
    QTest::newRow("an exit file without a code from a run that lives: later") << "" << true << true << false << "none" << "";
    QTest::newRow("an exit file without a code from a run that ended: the ISO decides")
            << "" << true << false << false << "completed" << IsoName;
    QTest::newRow("running, no exit file: goes on") << "-" << true << true << false << "none" << "";
    QTest::newRow("ended without a word or an ISO: failed") << "-" << false << false << false << "failed" << "没有写下退出码";
    QTest::newRow("ended, and the record says cancelled: cancelled elsewhere")
            << "-" << false << false << true << "cancelled" << "别处结束";
}

void tst_RunMonitor::endings()
{
    QFETCH(QString, exitFile);
    QFETCH(bool, iso);
    QFETCH(bool, alive);
    QFETCH(bool, recordCancelled);
    QFETCH(QString, ending);
    QFETCH(QString, says);

    QTemporaryDir work;
    QTemporaryDir output;
    QVERIFY(work.isValid() && output.isValid());
    QVERIFY(QDir(work.path()).mkpath("UUPs"));
    const qint64 started = QDateTime::currentMSecsSinceEpoch() - 60 * Minute;
    QVERIFY(TestHelpers::recordRunningJob(work.path(), output.path(), TestHelpers::FakeRun::Pid, started,
                                          TestHelpers::FakeRun::identity()));
    TestHelpers::FakeRun run;
    run.running = alive;
    if (recordCancelled) {
        WorkFolder folder(work.path(), &run);
        std::optional<JobRecord> record = folder.record().value;
        QVERIFY(record);
        record->state = JobState::Cancelled;
        QVERIFY(folder.writeRecord(*record));
    }
    if (exitFile != QLatin1String("-"))
        QVERIFY(TestHelpers::writeFile(work.filePath(JobFiles::exitFileName()), exitFile.toLatin1()));
    if (iso) {
        QFile image(work.filePath(IsoName));
        QVERIFY(image.open(QIODevice::WriteOnly) && image.resize(IsoBytes));
    }

    qint64 now = QDateTime::currentMSecsSinceEpoch();
    RunMonitor monitor([&now] { return now; }, [&now] { return now; }, &run);
    monitor.setWorkDirectory(work.path());
    monitor.follow(fakeRun(started));
    Endings endings(&monitor);
    monitor.look();

    QCOMPARE(endings.kind(), ending);
    QVERIFY2(endings.text().contains(says), qPrintable(endings.text()));
    if (exitFile != QLatin1String("-") && ending != QLatin1String("none"))
        QCOMPARE(monitor.exitCode(), std::optional<QString>(exitFile));
    else
        QVERIFY(!monitor.exitCode());
}

// Past the no-progress limit the monitor names the run for the job to end
// and says nothing more until the job has answered: a run that could not
// be ended is then judged afresh, a whole limit later.
void tst_RunMonitor::limitWaitsForTheJob()
{
    QTemporaryDir work;
    QVERIFY(work.isValid() && QDir(work.path()).mkpath("UUPs"));
    QVERIFY(TestHelpers::writeFile(work.filePath("UUPs/part.esd"), QByteArray(1000, 'x')));
    qint64 now = 1700000000000;
    TestHelpers::FakeRun run;
    RunMonitor monitor([&now] { return now; }, [&now] { return now; }, &run);
    monitor.setWorkDirectory(work.path());
    monitor.follow(fakeRun(now));
    Endings endings(&monitor);

    const auto passMinutes = [&](int minutes) {
        for (int minute = 0; minute < minutes; minute += 10) {
            now += 10 * Minute;
            monitor.look();
        }
    };
    passMinutes(110);
    QCOMPARE(endings.kind(), QStringLiteral("none"));
    passMinutes(10);
    QCOMPARE(endings.kind(), QStringLiteral("limit"));
    passMinutes(200);
    QCOMPARE(endings.count(), 1); // still waiting for the job's answer

    monitor.restartTimeLimit();
    passMinutes(110);
    QCOMPARE(endings.count(), 1);
    passMinutes(10);
    QCOMPARE(endings.limit.size(), 2);
}

// The run writes its last lines and its exit file while a look is under
// way, after the look has read the log: the lines still come, and before
// the ending.
void tst_RunMonitor::lastLinesBeforeTheEnding()
{
    // A run that ends while it is being looked at.
    struct EndingRun : TestHelpers::FakeRun
    {
        QString workDir;
        Platform::ProcessLookup lookUp(quint32 pid) override
        {
            if (running) {
                running = false;
                QFile log(workDir + QLatin1Char('/') + JobFiles::runLogFileName());
                if (log.open(QIODevice::Append))
                    log.write("Done.\n");
                TestHelpers::writeFile(workDir + QLatin1Char('/') + JobFiles::exitFileName(), "1");
            }
            return FakeRun::lookUp(pid);
        }
    };
    QTemporaryDir work;
    QVERIFY(work.isValid() && QDir(work.path()).mkpath("UUPs"));
    QVERIFY(TestHelpers::writeFile(work.filePath(JobFiles::runLogFileName()), "Converting...\n"));
    EndingRun run;
    run.workDir = work.path();
    qint64 now = 1700000000000;
    RunMonitor monitor([&now] { return now; }, [&now] { return now; }, &run);
    monitor.setWorkDirectory(work.path());
    monitor.follow(fakeRun(now));
    QString seen;
    bool endedAfterLog = false;
    connect(&monitor, &RunMonitor::logText, this, [&seen](const QString &text) { seen += text; });
    connect(&monitor, &RunMonitor::failed, this,
            [&seen, &endedAfterLog] { endedAfterLog = seen.contains(QStringLiteral("Done.")); });
    monitor.look();
    QVERIFY2(endedAfterLog, qPrintable(seen));
    QCOMPARE(seen.count(QStringLiteral("Converting...")), 1);
}

// A set found whole at the start (a retry) with a run whose log never names
// the conversion: nothing is left to download, so no stall is told, and the
// conversion's work in the folder keeps the run within its limit.
void tst_RunMonitor::wholeSetConvertsWithoutItsWord()
{
    QTemporaryDir work;
    QVERIFY(work.isValid() && QDir(work.path()).mkpath("UUPs"));
    QVERIFY(TestHelpers::writeFile(work.filePath("UUPs/core.esd"), QByteArray(1000, 'x')));
    qint64 now = 1700000000000;
    TestHelpers::FakeRun run;
    RunMonitor monitor([&now] { return now; }, [&now] { return now; }, &run);
    monitor.setWorkDirectory(work.path());
    monitor.setFiles({ UupFile{ QStringLiteral("core.esd"), 1000, QString() } });
    monitor.follow(fakeRun(now));
    Endings endings(&monitor);
    QSignalSpy details(&monitor, &RunMonitor::detailChanged);

    for (int step = 1; step <= 18; ++step) { // three hours, a new folder every ten minutes
        QVERIFY(QDir(work.path()).mkdir(QStringLiteral("step%1").arg(step)));
        now += 10 * Minute;
        monitor.look();
    }
    QCOMPARE(endings.kind(), QStringLiteral("none"));
    for (const QList<QVariant> &detail : std::as_const(details))
        QVERIFY2(!detail.at(0).toString().contains(QStringLiteral("停滞")), qPrintable(detail.at(0).toString()));
}

QTEST_GUILESS_MAIN(tst_RunMonitor)
#include "tst_runmonitor.moc"
