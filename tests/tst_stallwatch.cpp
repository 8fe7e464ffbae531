// The notice of a run that has stopped making progress: the watch itself on
// a test clock, and the status line of a monitored job.
#include "client/job/stallwatch.h"
#include "client/job/isojob.h"
#include <QNetworkAccessManager>
#include "testhelpers.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 Minute = 60 * 1000;

struct Tick
{
    qint64 minute;
    quint64 mark; // the run's progress mark at that tick
    bool stalled;
};

} // namespace

Q_DECLARE_METATYPE(QList<Tick>)

class tst_StallWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ticks_data();
    void ticks();
    void monitorShowsStall();
    void sleepDoesNotCount_data();
    void sleepDoesNotCount();
};

void tst_StallWatch::ticks_data()
{
    QTest::addColumn<QList<Tick>>("ticks");
    QTest::newRow("nothing moves: stalled at 30 minutes, not before")
            << QList<Tick>{ { 0, 5, false }, { 29, 5, false }, { 30, 5, true }, { 90, 5, true } };
    QTest::newRow("each change starts the wait again")
            << QList<Tick>{ { 0, 5, false }, { 20, 6, false }, { 40, 7, false }, { 60, 8, false },
                            { 89, 8, false }, { 90, 8, true } };
    QTest::newRow("a change ends the stall")
            << QList<Tick>{ { 0, 5, false }, { 31, 5, true }, { 32, 12, false }, { 61, 12, false }, { 62, 12, true } };
    QTest::newRow("a smaller mark is a change too")
            << QList<Tick>{ { 0, 500, false }, { 29, 20, false }, { 45, 20, false } };
    QTest::newRow("a clock set back is no stall") << QList<Tick>{ { 100, 5, false }, { 10, 5, false } };
}

void tst_StallWatch::ticks()
{
    QFETCH(QList<Tick>, ticks);
    const qint64 start = 1700000000000;
    StallWatch watch;
    for (const Tick &tick : ticks) {
        const bool stalled = watch.update(start + tick.minute * Minute, tick.mark);
        QVERIFY2(stalled == tick.stalled, qPrintable(QStringLiteral("minute %1").arg(tick.minute)));
        QCOMPARE(watch.isStalled(), stalled);
    }
}

// A job whose download gets nowhere: the status line says so at 30 minutes
// (once in the log), the job keeps running; the log of a retried download
// does not clear it, new bytes of the set do.
void tst_StallWatch::monitorShowsStall()
{
    QTemporaryDir work;
    QTemporaryDir output;
    QVERIFY(work.isValid() && output.isValid());
    QVERIFY(QDir(work.path()).mkpath("UUPs"));
    QVERIFY(TestHelpers::writeFile(work.filePath("UUPs/part.esd"), QByteArray(1000, 'x')));
    QVERIFY(TestHelpers::writeFile(work.filePath("uup_run.log"), "Downloading...\n"));

    qint64 now = 1700000000000;
    QNetworkAccessManager manager;
    TestHelpers::FakeRun run;
    IsoJob job(work.path(), [&now]() { return now; }, &manager);
    job.setRunControl(&run);
    QVERIFY(TestHelpers::recordRunningJob(work.path(), output.path(), TestHelpers::FakeRun::Pid, now,
                                          TestHelpers::FakeRun::identity()));
    QSignalSpy details(&job, &IsoJob::detailChanged);
    QSignalSpy logs(&job, &IsoJob::logText);
    QVERIFY(job.attach());
    const auto stallNotes = [&details]() {
        int count = 0;
        for (const QList<QVariant> &detail : std::as_const(details))
            count += detail.at(0).toString().contains(QString::fromUtf8("停滞"));
        return count;
    };

    job.tick();
    now += 29 * Minute;
    job.tick();
    QCOMPARE(stallNotes(), 0);

    now += Minute;
    job.tick();
    now += Minute;
    job.tick();
    QCOMPARE(stallNotes(), 2);
    QVERIFY(details.last().at(0).toString().contains(QString::fromUtf8("任务仍在运行")));
    QCOMPARE(job.state(), IsoJob::Running);
    int logNotes = 0;
    for (const QList<QVariant> &log : std::as_const(logs))
        logNotes += log.at(0).toString().contains(QString::fromUtf8("停滞"));
    QCOMPARE(logNotes, 1);

    QVERIFY(TestHelpers::writeFile(work.filePath("uup_run.log"), "Downloading...\nRetrying...\n"));
    details.clear();
    now += Minute;
    job.tick();
    QCOMPARE(stallNotes(), 1);

    QVERIFY(TestHelpers::writeFile(work.filePath("UUPs/part.esd"), QByteArray(2000, 'x')));
    details.clear();
    now += Minute;
    job.tick();
    QCOMPARE(stallNotes(), 0);
}

void tst_StallWatch::sleepDoesNotCount_data()
{
    QTest::addColumn<bool>("asleep"); // the three hours pass asleep, or awake
    QTest::addColumn<QString>("after"); // the job's state after them
    QTest::newRow("three hours asleep: the run goes on") << true << "running";
    QTest::newRow("three hours awake without progress: the limit ends it") << false << "timed out";
}

// A run an hour and fifty minutes without progress, then three hours on the
// wall clock: asleep (the awake clock stands still), the run goes on and
// the log says why once, and the limit still comes after ten awake minutes
// more; awake, the limit ends it.
void tst_StallWatch::sleepDoesNotCount()
{
    QFETCH(bool, asleep);
    QFETCH(QString, after);
    QTemporaryDir work;
    QTemporaryDir output;
    QVERIFY(work.isValid() && output.isValid());
    QVERIFY(QDir(work.path()).mkpath("UUPs"));
    QVERIFY(TestHelpers::writeFile(work.filePath("UUPs/part.esd"), QByteArray(1000, 'x')));
    QVERIFY(TestHelpers::writeFile(work.filePath("uup_run.log"), "Downloading...\n"));

    qint64 wall = 1700000000000;
    qint64 awake = 5000;
    QNetworkAccessManager manager;
    TestHelpers::FakeRun run;
    IsoJob job(work.path(), [&wall]() { return wall; }, &manager);
    job.setAwakeClock([&awake]() { return awake; });
    job.setRunControl(&run);
    QVERIFY(TestHelpers::recordRunningJob(work.path(), output.path(), TestHelpers::FakeRun::Pid, wall,
                                          TestHelpers::FakeRun::identity()));
    QSignalSpy failed(&job, &IsoJob::failed);
    QSignalSpy logs(&job, &IsoJob::logText);
    QVERIFY(job.attach());
    const auto pass = [&](qint64 ms, bool sleeping) {
        wall += ms;
        if (!sleeping)
            awake += ms;
        job.tick();
    };
    for (int minute = 10; minute <= 110; minute += 10)
        pass(10 * Minute, false);
    QCOMPARE(job.state(), IsoJob::Running);

    pass(3 * 60 * Minute, asleep);
    // The limit ends a run on a worker: its answer is waited for.
    if (after == QLatin1String("timed out")) {
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY2(failed.at(0).at(0).toString().contains(QString::fromUtf8("已结束转换进程")),
                 qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(run.killed, QList<quint32>{ TestHelpers::FakeRun::Pid });
        return;
    }
    QCOMPARE(job.state(), IsoJob::Running);
    QVERIFY(failed.isEmpty() && run.killed.isEmpty());
    int sleepNotes = 0;
    for (const QList<QVariant> &log : std::as_const(logs))
        sleepNotes += log.at(0).toString().contains(QString::fromUtf8("睡眠的时间不计入"));
    QCOMPARE(sleepNotes, 1);

    pass(Minute, false);
    QCOMPARE(job.state(), IsoJob::Running);
    QVERIFY(run.killed.isEmpty());
    pass(9 * Minute, false); // two awake hours without progress
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY2(failed.at(0).at(0).toString().contains(QString::fromUtf8("已结束转换进程")),
             qPrintable(failed.at(0).at(0).toString()));
}

QTEST_MAIN(tst_StallWatch)
#include "tst_stallwatch.moc"
