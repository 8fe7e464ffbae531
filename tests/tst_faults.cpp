// Bad input and failing systems along the whole job: each case ends with a
// clear message, the client idle, and no file lost.
#include "app/mainwindow.h"
#include "client/job/isojob.h"
#include "client/job/jobfiles.h"
#include "client/job/jobrecord.h"
#include "client/job/packdownload.h"
#include "client/job/runidentity.h"
#include "jobfixture.h"
#include "loopbackservice.h"
#include "probes.h"
#include "testhelpers.h"
#include "testpack.h"
#include "zipwriter.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

using JobCase::MiB;
using JobCase::testBuild;
using JobCase::jobBusy;
using JobCase::writeFile;
using TestHelpers::readFile;
using TestHelpers::FakeRun;

// A manager that notes the most body a reply held unread when it said it
// had more: its own slot is connected before the reader's.
class UnreadWatch : public QNetworkAccessManager
{
public:
    qint64 mostUnread = 0;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, data);
        connect(reply, &QNetworkReply::readyRead, this,
                [this, reply] { mostUnread = qMax(mostUnread, reply->bytesAvailable()); });
        return reply;
    }
};

} // namespace

class tst_Faults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void brokenDownload_data();
    void brokenDownload();
    void endlessAnswer_data();
    void endlessAnswer();
    void endlessPack_data();
    void endlessPack();
    void diskFullWhileSaving();
    void workDirectoryNotCreatable();
    void outputDirectoryNotWritable();
    void outputOnAnotherFileSystem();
    void outputVolumeFull();
    void zipBomb();
    void runLogChanges();
    void uupsRemoved();
    void isoDeletedBetweenTicks();
    void catalogueErrorDuringJob();
    void closeDuringJobAsks();
    void cancelAsksAfterAMinute();
    void windowPicksUpRunAtStart();
    void recordNamesAnotherProgram_data();
    void recordNamesAnotherProgram();
    void keeperKilledLeavesNothing();
    void unreadableRunIsLive();
    void sleepInhibitorHeldForTheRun();
    void windowClosedDuringLaunch();

private:
    JobFixture fixture;
    // The fixture's parts under the short names every case uses.
    LoopbackService &service = fixture.service();
    const QString workDir = fixture.workDirectory();
    const QString outputFolder = fixture.outputDirectory();
};

void tst_Faults::initTestCase()
{
    QVERIFY(fixture.start());
}

void tst_Faults::init()
{
    QVERIFY(fixture.prepareCase());
}

void tst_Faults::cleanup()
{
    fixture.cleanup();
}

void tst_Faults::brokenDownload_data()
{
    QTest::addColumn<qint64>("closeAfter");
    QTest::addColumn<qint64>("announced");
    QTest::newRow("cut in the middle") << qint64(20000) << qint64(-1);
    QTest::newRow("Content-Length too large") << qint64(-1) << qint64(10 * MiB);
}

void tst_Faults::brokenDownload()
{
    QFETCH(qint64, closeAfter);
    QFETCH(qint64, announced);
    LoopbackService::Response response;
    response.body = TestPack().zip() + QByteArray(100000, 'z');
    response.closeAfter = closeAfter;
    response.contentLength = announced;
    service.setResponse("/get.php", response);
    IsoJob &client = *fixture.newJob();
    QSignalSpy errors(&client, &IsoJob::failed);
    client.start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 10000);
    QVERIFY2(errors.at(0).at(0).toString().startsWith(QStringLiteral("下载转换包失败：")),
             qPrintable(errors.at(0).at(0).toString()));
    QVERIFY(!jobBusy(&client));
    QVERIFY(QDir(workDir).entryList({ "*.zip" }, QDir::Files).isEmpty());
}

void tst_Faults::endlessAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // how the message starts
    QTest::newRow("a pack without end") << 200 << QStringLiteral("转换包超过 64 MiB，已停止下载（服务返回的内容异常）");
    QTest::newRow("an error page without end") << 500 << QStringLiteral("下载转换包失败：");
}

// An answer sent without end, as fast as the connection takes it, ends the
// job at its bound instead of being read for ever.
void tst_Faults::endlessAnswer()
{
    QFETCH(int, status);
    QFETCH(QString, error);
    LoopbackService::Response response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Internal Server Error";
    response.body = QByteArray(64 * 1024, 'z');
    response.contentLength = LoopbackService::OmitLength;
    response.endless = true;
    service.setResponse("/get.php", response);
    IsoJob &client = *fixture.newJob();
    QSignalSpy errors(&client, &IsoJob::failed);
    client.start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 60000);
    QVERIFY2(errors.at(0).at(0).toString().startsWith(error), qPrintable(errors.at(0).at(0).toString()));
    QVERIFY(!jobBusy(&client));
    QVERIFY(QDir(workDir).entryList({ "*.zip" }, QDir::Files).isEmpty());
}

void tst_Faults::endlessPack_data()
{
    QTest::addColumn<bool>("otherThread"); // the service answers from a thread of its own
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // how the message starts
    const QString tooLarge = QStringLiteral("转换包超过 64 MiB，已停止下载（服务返回的内容异常）");
    QTest::newRow("from this thread") << false << LoopbackService::OmitLength << 200 << tooLarge;
    QTest::newRow("from another thread") << true << LoopbackService::OmitLength << 200 << tooLarge;
    QTest::newRow("from another thread, announcing 100 MiB") << true << 100 * MiB << 200 << tooLarge;
    QTest::newRow("an error page from another thread") << true << LoopbackService::OmitLength << 500
                                                        << QStringLiteral("下载转换包失败：");
}

// A pack answer without end, as fast as the connection carries it: refused
// at its bound with its message, nothing left on disk, and never more
// of it waiting unread than the read buffer holds (a service that the
// program's own thread does not slow down outruns the reading at once
// unless the read buffer holds the network back).
void tst_Faults::endlessPack()
{
    QFETCH(bool, otherThread);
    QFETCH(qint64, announced);
    QFETCH(int, status);
    QFETCH(QString, error);
    LoopbackService::Response endless;
    endless.status = status;
    endless.reason = LoopbackService::reasonPhrase(status);
    endless.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/zip"));
    endless.body = "PK" + QByteArray(256 * 1024 - 2, 'z');
    endless.contentLength = announced;
    endless.endless = true;

    QThread thread;
    LoopbackService *server = &service;
    if (otherThread) {
        server = new LoopbackService;
        server->moveToThread(&thread);
        connect(&thread, &QThread::finished, server, &QObject::deleteLater);
        thread.start();
    }
    const auto stopThread = qScopeGuard([&thread] {
        thread.quit();
        thread.wait();
    });
    QString baseUrl;
    bool listening = false;
    QMetaObject::invokeMethod(server, [&] {
        listening = server == &service || server->start();
        server->setResponse("/get.php", endless);
        baseUrl = server->baseUrl();
    }, otherThread ? Qt::BlockingQueuedConnection : Qt::DirectConnection);
    QVERIFY(listening);

    QVERIFY(QDir().mkpath(workDir));
    const QString path = workDir + "/pack.zip";
    UnreadWatch watch;
    PackDownload download(&watch);
    QList<PackDownload::Result> results;
    connect(&download, &PackDownload::finished, this, [&results](const PackDownload::Result &result) { results << result; });
    download.start(baseUrl, TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder),
                   path);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 60000);
    const PackDownload::Result result = results.first();
    QCOMPARE(result.outcome, PackDownload::Result::Outcome::AtService);
    QVERIFY2(result.text.startsWith(error), qPrintable(result.text));
    QVERIFY2(result.bytes <= PackDownload::SizeLimit, qPrintable(QString::number(result.bytes)));
    QVERIFY(!download.isRunning());
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(QDir(workDir).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY2(watch.mostUnread > 0 && watch.mostUnread <= PackDownload::ReadBufferSize,
             qPrintable(QString::number(watch.mostUnread)));
}

void tst_Faults::diskFullWhileSaving()
{
    // A file-size limit stands in for a full disk: writes beyond it fail.
    const QByteArray pack = TestPack().zip() + QByteArray(400 * 1024, 'z');
    struct rlimit original;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);

    LoopbackService::Response response;
    response.body = pack;
    service.setResponse("/get.php", response);
    IsoJob &client = *fixture.newJob();
    QSignalSpy errors(&client, &IsoJob::failed);
    QSignalSpy stages(&client, &IsoJob::stageChanged);
    client.start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    struct rlimit small = original;
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 10000);
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    const QString zipPath = workDir + "/uup_22621.1_zh-cn_professional.zip";
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("无法保存转换包：%1").arg(zipPath));
    QVERIFY(!QFileInfo::exists(zipPath)); // a partial pack is never left to be expanded
    for (const auto &stage : std::as_const(stages))
        QVERIFY(stage.at(0).toString() != QStringLiteral("正在解压转换包…"));
    QVERIFY(!jobBusy(&client));
}

void tst_Faults::workDirectoryNotCreatable()
{
    writeFile(workDir, "a file where the work directory belongs");
    IsoJob &client = *fixture.newJob();
    QSignalSpy errors(&client, &IsoJob::failed);
    client.start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("无法创建工作目录：%1").arg(workDir));
    QCOMPARE(readFile(workDir), QByteArray("a file where the work directory belongs"));
}

void tst_Faults::outputDirectoryNotWritable()
{
    // /proc/self exists but takes no files, not even from root: the ISO stays
    // in the work directory and the job finishes naming it there.
    TestPack pack;
    IsoJob *client = fixture.startedJob(pack.zip(), QStringLiteral("/proc/self"));
    QSignalSpy finished(client, &IsoJob::finished);
    QSignalSpy errors(client, &IsoJob::failed);
    QString log;
    connect(client, &IsoJob::logText, client, [&log](const QString &text) { log += text; });
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !errors.isEmpty(), 30000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    const QString iso = workDir + "/" + pack.isoName;
    QCOMPARE(finished.at(0).at(0).value<JobOutcome>().isoPath, iso);
    QCOMPARE(QFileInfo(iso).size(), 60 * MiB);
    QVERIFY(log.contains(QStringLiteral("[警告] ISO 已生成在 %1，但无法移动到 /proc/self（检查权限或剩余空间）").arg(iso)));
}

void tst_Faults::outputOnAnotherFileSystem()
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()
        || QStorageInfo(QStringLiteral("/dev/shm")).device() == QStorageInfo(fixture.baseDirectory()).device())
        QSKIP("no second file system (/dev/shm) to move the ISO to");
    QTemporaryDir other(QStringLiteral("/dev/shm/kilnworth-XXXXXX"));
    QVERIFY(other.isValid());
    QVERIFY(QDir().mkpath(workDir));

    QByteArray content(60 * MiB + 123, '\0');
    for (qint64 i = 0; i < content.size(); i += 4093)
        content[i] = char(i * 31);
    writeFile(workDir + "/cross.iso", content);
    writeFile(workDir + "/uup_done.flag", "0\n");
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);

    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = fixture.jobOnClock([&now]() { return now; });
    job->setRunControl(&run);
    QVERIFY(TestHelpers::recordRunningJob(workDir, other.path() + "/iso", FakeRun::Pid, now, FakeRun::identity()));
    QSignalSpy finished(job, &IsoJob::finished);
    QVERIFY(job->attach());
    QTRY_COMPARE(finished.size(), 1);
    const QString dest = other.path() + "/iso/cross.iso";
    QCOMPARE(finished.at(0).at(0).value<JobOutcome>().isoPath, dest);
    QVERIFY(!QFileInfo::exists(workDir + "/cross.iso"));
    const QByteArray arrived = readFile(dest);
    QCOMPARE(arrived.size(), content.size());
    QCOMPARE(QCryptographicHash::hash(arrived, QCryptographicHash::Sha256), digest);
    // The ISO, and the sum file the job wrote beside it once it was there.
    QCOMPARE(QDir(other.path() + "/iso").entryList(QDir::Files), QStringList({ "cross.iso", "cross.iso.sha256" }));
}

void tst_Faults::outputVolumeFull()
{
    // An output volume of 8 MiB cannot take a 60 MiB ISO: nothing may be left
    // there under the ISO's name (nor a temporary file), and the ISO stays in W.
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=8m") != 0)
        QSKIP("no small file system can be mounted here (needs root)");
    auto unmount = qScopeGuard([&mountPoint]() { ::umount(QFile::encodeName(mountPoint.path()).constData()); });

    QVERIFY(QDir().mkpath(workDir));
    QVERIFY(TestHelpers::sparseFile(workDir + "/full.iso", 60 * MiB));
    writeFile(workDir + "/uup_done.flag", "0\n");
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = fixture.jobOnClock([&now]() { return now; });
    job->setRunControl(&run);
    QVERIFY(TestHelpers::recordRunningJob(workDir, mountPoint.path(), FakeRun::Pid, now, FakeRun::identity()));
    QSignalSpy finished(job, &IsoJob::finished);
    QString log;
    connect(job, &IsoJob::logText, job, [&log](const QString &text) { log += text; });
    QVERIFY(job->attach());
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<JobOutcome>().isoPath, workDir + "/full.iso");
    QCOMPARE(QFileInfo(workDir + "/full.iso").size(), 60 * MiB);
    QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QVERIFY(log.contains(QStringLiteral("[警告] ISO 已生成在 %1/full.iso，但无法移动到 %2（检查权限或剩余空间）")
                                 .arg(workDir, mountPoint.path())));
    // The record keeps the ISO as a finished result for the next start.
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Completed);
    QCOMPARE(JobRecord::read(workDir)->isoName, QStringLiteral("full.iso"));
}

void tst_Faults::zipBomb()
{
    // A small archive whose entries claim far more than any disk here holds.
    ZipWriter writer;
    writer.addFile("uup_download_windows.cmd", TestPack().windowsScript());
    for (int i = 0; i < 200; ++i)
        writer.addFile(QStringLiteral("files/part%1.bin").arg(i), QByteArray(8, 'b'));
    QByteArray bomb = writer.archive();
    // Patch every declared uncompressed size, in the local headers and in the
    // central directory alike, to 4 GiB - 2 (all ones would ask for ZIP64).
    const struct
    {
        const char *signature;
        int sizeOffset;
    } records[] = { { "PK\x03\x04", 22 }, { "PK\x01\x02", 24 } };
    for (const auto &record : records) {
        for (qsizetype at = bomb.indexOf(record.signature); at >= 0; at = bomb.indexOf(record.signature, at + 4)) {
            bomb[at + record.sizeOffset] = char(0xFE);
            for (int b = 1; b < 4; ++b)
                bomb[at + record.sizeOffset + b] = char(0xFF);
        }
    }
    QVERIFY(bomb.size() < 64 * 1024);
    IsoJob *client = fixture.startedJob(bomb, outputFolder);
    QSignalSpy errors(client, &IsoJob::failed);
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 10000);
    QVERIFY2(errors.at(0).at(0).toString().startsWith(QStringLiteral("解压失败：转换包解压后需要 ")),
             qPrintable(errors.at(0).at(0).toString()));
    QVERIFY(!QFileInfo::exists(workDir + "/files"));
    QVERIFY(!jobBusy(client));
}

void tst_Faults::runLogChanges()
{
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = fixture.followingJob(&run, &now);
    QString shown;
    connect(job, &IsoJob::logText, job, [&shown](const QString &text) { shown += text; });
    const QString log = workDir + "/uup_run.log";
    writeFile(log, "one\ntwo\n");
    job->tick();
    QFile::remove(log); // deleted
    job->tick();
    writeFile(log, "x"); // replaced by a shorter file
    job->tick();
    QFile file(log);
    QVERIFY(file.resize(0)); // truncated
    job->tick();
    writeFile(log, "01234567three\n"); // grows past the 8 bytes already shown
    job->tick();
    QVERIFY2(shown.endsWith(QStringLiteral("one\ntwo\nthree\n")), qPrintable(shown));
    QCOMPARE(job->state(), IsoJob::Running);
}

void tst_Faults::uupsRemoved()
{
    QVERIFY(QDir().mkpath(workDir + "/UUPs"));
    writeFile(workDir + "/UUPs/a.cab", QByteArray(4096, 'a'));
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = fixture.followingJob(&run, &now);
    QSignalSpy progress(job, &IsoJob::progressChanged);
    job->tick();
    QCOMPARE(progress.last().at(0).toLongLong(), 4096);
    QVERIFY(QDir(workDir + "/UUPs").removeRecursively());
    job->tick();
    QCOMPARE(progress.last().at(0).toLongLong(), 0);
    QCOMPARE(job->state(), IsoJob::Running);
}

void tst_Faults::isoDeletedBetweenTicks()
{
    // An ISO that disappears and comes back is a change: the quiet minute
    // that lets a run that ended without exit file complete starts again.
    FakeRun run;
    qint64 now = 1000000;
    IsoJob *job = fixture.followingJob(&run, &now);
    QSignalSpy finished(job, &IsoJob::finished);
    const QString iso = workDir + "/gone.iso";
    QVERIFY(TestHelpers::sparseFile(iso, 60 * MiB));
    job->tick(); // seen
    now += 50000;
    QFile::remove(iso);
    job->tick(); // gone
    QVERIFY(TestHelpers::sparseFile(iso, 60 * MiB));
    run.running = false;
    job->tick(); // back, and the run gone
    now += 59999;
    job->tick();
    QCOMPARE(finished.size(), 0);
    now += 1;
    job->tick();
    QTRY_COMPARE(finished.size(), 1);
}

void tst_Faults::catalogueErrorDuringJob()
{
    // A refresh that fails while a job runs shows its box but leaves the
    // job's controls and stage alone; Cancel still ends the run.
    LoopbackService::Response broken;
    broken.status = 500;
    broken.reason = "Internal Server Error";
    service.setResponse("/listid.php", broken);
    FakeRun run;
    MainWindow window;
    MainWindowProbe probe(&window);
    BoxCloser boxes;
    IsoJob *client = probe.job();
    probe.client()->setApiBaseUrl(service.baseUrl());
    client->setServiceUrls(service.baseUrl(), service.baseUrl());
    client->setWorkDirectory(workDir);
    client->setRunControl(&run);
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, FakeRun::Pid,
                                          QDateTime::currentMSecsSinceEpoch(), FakeRun::identity()));
    QVERIFY(client->attach());
    QVERIFY(!probe.startButton()->isEnabled());
    QVERIFY(probe.cancelButton()->isEnabled());
    const QString stage = probe.stageLabel()->text();
    QCOMPARE(stage, QStringLiteral("正在下载 UUP 文件并制作 ISO…"));

    // The window's own first request fails too: its box comes first.
    QTRY_COMPARE(boxes.seen.size(), 1);
    const int before = boxes.seen.size();
    probe.client()->fetchBuilds();
    QTRY_COMPARE(boxes.seen.size(), before + 1);
    QCOMPARE(boxes.seen.last().title, QStringLiteral("出错了"));
    QVERIFY(!probe.startButton()->isEnabled());
    QVERIFY(probe.cancelButton()->isEnabled());
    QCOMPARE(probe.stageLabel()->text(), stage);

    QTest::mouseClick(probe.cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(probe.startButton()->isEnabled());
    QCOMPARE(run.killed, QList<quint32>{ FakeRun::Pid });
    QVERIFY(!probe.cancelButton()->isEnabled());
}

// A job that has run for more than a minute is not ended on one click: the
// box says what was downloaded, and only its yes ends the run.
void tst_Faults::cancelAsksAfterAMinute()
{
    FakeRun run;
    service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"builds":[]}})"));
    CatalogueClient own;
    own.setApiBaseUrl(service.baseUrl());
    MainWindow window(&own);
    MainWindowProbe probe(&window);
    IsoJob *client = probe.job();
    client->setWorkDirectory(workDir);
    client->setRunControl(&run);
    const qint64 twoMinutesAgo = QDateTime::currentMSecsSinceEpoch() - 2 * 60 * 1000;
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, FakeRun::Pid, twoMinutesAgo, FakeRun::identity()));
    QVERIFY(client->attach());
    BoxCloser boxes;
    boxes.answer = QMessageBox::No;
    QVERIFY(probe.cancelButton()->isEnabled());
    probe.onCancel();
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().title, QStringLiteral("取消任务"));
    QVERIFY(boxes.seen.first().text.startsWith(QStringLiteral("已下载 ")));
    QVERIFY(boxes.seen.first().text.endsWith(QStringLiteral("取消后可稍后重试")));
    QTest::qWait(50);
    QVERIFY(run.killed.isEmpty());
    QCOMPARE(client->state(), IsoJob::Running);

    boxes.answer = QMessageBox::Yes;
    probe.onCancel();
    QTRY_COMPARE(run.killed, QList<quint32>{ FakeRun::Pid });
    QTRY_COMPARE(client->state(), IsoJob::Idle);
}

void tst_Faults::closeDuringJobAsks()
{
    // Closing during a job asks first; a box closed without a choice keeps
    // the window open and the run going. Without the fade, a close is
    // carried out at once or not at all.
    Platform::forceClientAreaAnimation(false);
    const auto restore = qScopeGuard([] { Platform::forceClientAreaAnimation(std::nullopt); });
    FakeRun run;
    MainWindow window;
    MainWindowProbe probe(&window);
    IsoJob *client = probe.job();
    client->setWorkDirectory(workDir);
    client->setRunControl(&run);
    QVERIFY(probe.confirmCloseDuringJob()); // no job: nothing to ask
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, FakeRun::Pid,
                                          QDateTime::currentMSecsSinceEpoch(), FakeRun::identity()));
    QVERIFY(client->attach());
    BoxCloser boxes;
    QVERIFY(!probe.confirmCloseDuringJob());
    QCOMPARE(boxes.seen.last().title, QStringLiteral("任务正在运行"));
    QCOMPARE(client->state(), IsoJob::Running);
    QVERIFY(run.killed.isEmpty());

    // "Cancel and close" whose cancel is refused (its prompt declined): the
    // run goes on, so the window stays open to follow it.
    window.show();
    run.killAnswer = Platform::KillResult::Refused;
    boxes.answer = QMessageBox::Yes;
    QVERIFY(!probe.confirmCloseDuringJob());
    QTRY_COMPARE(run.killed, QList<quint32>{ FakeRun::Pid });
    QTRY_COMPARE(boxes.seen.last().title, QStringLiteral("出错了"));
    QCOMPARE(client->state(), IsoJob::Running);
    QTest::qWait(100);
    QVERIFY(window.isVisible());
    // Answered and carried out, the window closes once the run has ended.
    run.killAnswer = Platform::KillResult::Ended;
    QVERIFY(!probe.confirmCloseDuringJob());
    QTRY_COMPARE(client->state(), IsoJob::Idle);
    QTRY_VERIFY(!window.isVisible());
}

void tst_Faults::windowPicksUpRunAtStart()
{
    // A window opened while its work folder's recorded run still goes shows
    // that job running, and its Cancel ends the run. The window uses the
    // work folder beside the executable.
    const QString defaultWork = JobFiles::workDirectory();
    QDir(defaultWork).removeRecursively();
    // Named as the keeper and leading a session of its own, as a launched
    // run's keeper does.
    QTemporaryDir programs;
    const QString keeper = TestHelpers::keeperStandIn(programs.path());
    QVERIFY(!keeper.isEmpty());
    QProcess runStandIn;
    runStandIn.start(QStringLiteral("setsid"), { keeper, QStringLiteral("60") });
    QVERIFY(runStandIn.waitForStarted());
    const quint32 pid = quint32(runStandIn.processId());
    QTRY_VERIFY(TestHelpers::processGroupAlive(pid));
    QVERIFY(TestHelpers::recordRunningJob(defaultWork, outputFolder, pid, QDateTime::currentMSecsSinceEpoch(),
                                          TestHelpers::identityOf(pid)));
    TestHelpers::writeFile(defaultWork + "/uup_run.log", "Downloading UUP files...\n");

    MainWindow window;
    MainWindowProbe probe(&window);
    BoxCloser boxes;
    QCOMPARE(probe.job()->state(), IsoJob::Running);
    QVERIFY(!probe.startButton()->isEnabled());
    QVERIFY(probe.cancelButton()->isEnabled());
    QCOMPARE(probe.stageLabel()->text(), QStringLiteral("正在下载 UUP 文件并制作 ISO…"));
    QVERIFY(probe.logView()->toPlainText().contains("Downloading UUP files..."));

    QTest::mouseClick(probe.cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(probe.startButton()->isEnabled(), 15000);
    QTRY_COMPARE(runStandIn.state(), QProcess::NotRunning);
    QCOMPARE(JobRecord::read(defaultWork)->state, JobState::Cancelled);
    QDir(defaultWork).removeRecursively();
}

void tst_Faults::recordNamesAnotherProgram_data()
{
    QTest::addColumn<bool>("keeperName");  // the process is a copy of sleep named kilnworth-run
    QTest::addColumn<bool>("ownSession");  // started through setsid
    QTest::newRow("another program leading a session of its own") << false << true;
    QTest::newRow("the keeper's name, in another session") << true << false;
    QTest::newRow("another program in another session") << false << false;
}

// A record that names a live process with its very start time and boot is
// still not the run's unless the process is a keeper: nothing follows it,
// keeps Start back, or signals it.
void tst_Faults::recordNamesAnotherProgram()
{
    QFETCH(bool, keeperName);
    QFETCH(bool, ownSession);
    QTemporaryDir programs;
    const QString program = keeperName ? TestHelpers::keeperStandIn(programs.path()) : QStringLiteral("sleep");
    QVERIFY(!program.isEmpty());
    QProcess other;
    if (ownSession)
        other.start(QStringLiteral("setsid"), { program, QStringLiteral("60") });
    else
        other.start(program, { QStringLiteral("60") });
    QVERIFY(other.waitForStarted());
    const quint32 pid = quint32(other.processId());
    const QByteArray name = keeperName ? "kilnworth-run" : "sleep";
    QTRY_COMPARE(readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed(), name);
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, pid, QDateTime::currentMSecsSinceEpoch(),
                                          TestHelpers::identityOf(pid)));

    RunControl system;
    const RunIdentity::Finding found = RunIdentity::check(*JobRecord::read(workDir), system);
    QCOMPARE(found.verdict, RunIdentity::Verdict::Stale);
    QVERIFY2(found.reason.contains(QString::number(pid)), qPrintable(found.reason));
    QCOMPARE(system.killTree(pid, TestHelpers::identityOf(pid)), Platform::KillResult::NotOurs);

    IsoJob *job = fixture.jobOnClock(&QDateTime::currentMSecsSinceEpoch);
    QVERIFY(!job->attach());
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Stale);
    QCOMPARE(other.state(), QProcess::Running);
    QVERIFY(!other.waitForFinished(50)); // still there after every look
    other.kill();
    QVERIFY(other.waitForFinished());
}

// A keeper killed outright takes its run with it: the run's first process
// dies with it, and whatever else of the run is left (a helper in a
// session of its own among them) is ended by the job that follows it. The
// job then ends, and nothing of the run is left to write into the folder.
void tst_Faults::keeperKilledLeavesNothing()
{
    QVERIFY(QDir().mkpath(workDir));
    writeFile(workDir + "/uup_autorun.sh",
              "cd '" + workDir.toUtf8() + "' || exit 1\n"
              "sleep 300 & echo $! > child.pid.tmp; mv child.pid.tmp child.pid\n"
              "setsid sleep 300 & echo $! > helper.pid.tmp; mv helper.pid.tmp helper.pid\n"
              "echo $$ > root.pid.tmp; mv root.pid.tmp root.pid\n"
              "wait\n");
    const Platform::LaunchResult launched = Platform::launchRun(workDir);
    QVERIFY(launched.ok);
    QTRY_VERIFY(QFileInfo::exists(workDir + "/child.pid") && QFileInfo::exists(workDir + "/helper.pid")
                && QFileInfo::exists(workDir + "/root.pid"));
    QList<QPair<quint32, Platform::ProcessIdentity>> run;
    for (const char *name : { "/child.pid", "/helper.pid", "/root.pid" }) {
        const quint32 pid = readFile(workDir + name).trimmed().toUInt();
        QVERIFY(pid > 1);
        run << qMakePair(pid, TestHelpers::identityOf(pid));
        QVERIFY(!run.last().second.isNull());
    }
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, launched.pid, QDateTime::currentMSecsSinceEpoch(),
                                          launched.identity));
    IsoJob *job = fixture.jobOnClock(&QDateTime::currentMSecsSinceEpoch);
    QSignalSpy failed(job, &IsoJob::failed);
    QVERIFY(job->attach());
    QCOMPARE(job->state(), IsoJob::Running);

    QCOMPARE(::kill(pid_t(launched.pid), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(job->state(), IsoJob::Idle, 20000);
    QCOMPARE(failed.size(), 1);
    for (const auto &process : std::as_const(run)) {
        const Platform::ProcessLookup now = Platform::lookUpProcess(process.first);
        QVERIFY2(now.state != Platform::ProcessLookup::Running || now.identity != process.second,
                 qPrintable(QString::number(process.first)));
    }
    RunControl system;
    QCOMPARE(RunIdentity::check(launched.pid, launched.identity, system).verdict, RunIdentity::Verdict::Ended);
}

// A run this program may not look at (access denied) is no run that has
// ended: it is followed, Start refuses and says why and how to end it, the
// time limit and Cancel that cannot end it leave it going, and the record
// keeps saying it runs.
void tst_Faults::unreadableRunIsLive()
{
    FakeRun run;
    run.running = false;
    run.others.insert(FakeRun::Pid, { Platform::ProcessLookup::Unreadable, {}, false });
    run.killAnswer = Platform::KillResult::Failed;
    qint64 now = 1700000000000;
    QVERIFY(TestHelpers::recordRunningJob(workDir, outputFolder, FakeRun::Pid, now, FakeRun::identity()));
    TestHelpers::writeFile(workDir + "/uup_run.log", "Downloading UUP files...\n");

    IsoJob *starter = fixture.jobOnClock([&now]() { return now; });
    starter->setRunControl(&run);
    QSignalSpy refused(starter, &IsoJob::failed);
    starter->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QCOMPARE(refused.size(), 1);
    const QString refusal = refused.at(0).at(0).toString();
    QVERIFY2(refusal.contains(QStringLiteral("没有权限")) && refusal.contains(QStringLiteral("kilnworth-run")),
             qPrintable(refusal));
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Running);
    fixture.deleteJob(starter);

    IsoJob *job = fixture.jobOnClock([&now]() { return now; });
    job->setRunControl(&run);
    QSignalSpy failed(job, &IsoJob::failed);
    QSignalSpy logs(job, &IsoJob::logText);
    QVERIFY(job->attach());
    for (int minute = 10; minute <= 180; minute += 10) {
        now += 10 * 60000;
        job->tick();
        QTRY_COMPARE(job->state(), IsoJob::Running); // a kill on its worker comes back first
    }
    QTRY_VERIFY(!run.killed.isEmpty()); // the time limit tried
    QCOMPARE(failed.size(), 0);
    QCOMPARE(job->state(), IsoJob::Running);
    bool warned = false;
    for (const QList<QVariant> &log : std::as_const(logs))
        warned = warned || log.at(0).toString().contains(QStringLiteral("任务仍在运行"));
    QVERIFY(warned);

    job->cancel();
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(job->state(), IsoJob::Running);
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Running);
}

// The keeper holds the system's sleep inhibitor (systemd-inhibit, here a
// stand-in that notes what it is asked) around the run: taken before the
// run's script starts, with a reason naming Kilnworth, and let go when it
// ends.
void tst_Faults::sleepInhibitorHeldForTheRun()
{
    QTemporaryDir programs;
    const QString inhibitor = programs.path() + "/systemd-inhibit";
    writeFile(inhibitor, "#!/bin/sh\n"
                         "for argument; do\n"
                         "    case \"$argument\" in --*) echo \"$argument\" >> \"$INHIBIT_LOG\"; shift ;; *) break ;; esac\n"
                         "done\n"
                         "echo taken >> \"$INHIBIT_LOG\"\n"
                         "\"$@\"\n"
                         "code=$?\n"
                         "echo released >> \"$INHIBIT_LOG\"\n"
                         "exit $code\n");
    QVERIFY(QFile(inhibitor).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Platform::forceSleepInhibitor(inhibitor);
    QVERIFY(QDir().mkpath(workDir));
    const QString log = workDir + "/inhibit.log";
    writeFile(workDir + "/uup_autorun.sh", "cd '" + workDir.toUtf8() + "' || exit 1\n"
                                           "touch going\n"
                                           "while [ ! -f stop ]; do sleep 0.05; done\n");
    const Platform::LaunchResult launched = Platform::launchRun(workDir, { { "INHIBIT_LOG", log.toUtf8() } });
    Platform::forceSleepInhibitor(std::nullopt);
    QVERIFY(launched.ok);
    QVERIFY(launched.keepsAwake);
    QTRY_VERIFY(QFileInfo::exists(workDir + "/going"));
    const QByteArrayList held = readFile(log).split('\n');
    QVERIFY2(held.contains("--what=sleep") && held.contains("--who=Kilnworth") && held.contains("taken")
                     && !held.contains("released"),
             readFile(log).constData());
    QVERIFY(std::any_of(held.cbegin(), held.cend(),
                        [](const QByteArray &line) { return line.startsWith("--why=Kilnworth"); }));

    writeFile(workDir + "/stop", "");
    QTRY_VERIFY_WITH_TIMEOUT(readFile(log).split('\n').contains("released"), 10000);
    QTRY_COMPARE(Platform::lookUpProcess(launched.pid).state, Platform::ProcessLookup::Gone);
}

// The window closed while the launch waited (the elevation prompt open):
// its record says "preparing" with no run, and the run started afterwards.
// The keeper's own note names it: Start refuses to run beside it, and the
// next window follows it.
void tst_Faults::windowClosedDuringLaunch()
{
    QVERIFY(QDir().mkpath(workDir));
    writeFile(workDir + "/uup_autorun.sh", "cd '" + workDir.toUtf8() + "' || exit 1\n"
                                           "while [ ! -f stop ]; do sleep 0.05; done\n");
    JobRecord left;
    left.state = JobState::Preparing;
    left.request.build.build = QStringLiteral("22621.1");
    left.request.lang = QStringLiteral("zh-cn");
    left.request.editions = { QStringLiteral("PROFESSIONAL") };
    left.startedAt = QDateTime::currentMSecsSinceEpoch();
    left.outputDir = outputFolder;
    QVERIFY(left.write(workDir));
    const Platform::LaunchResult launched = Platform::launchRun(workDir);
    QVERIFY(launched.ok);
    QTRY_VERIFY(QFileInfo::exists(workDir + "/" + Platform::keeperNoteName()));

    IsoJob *starter = fixture.jobOnClock(&QDateTime::currentMSecsSinceEpoch);
    QSignalSpy refused(starter, &IsoJob::failed);
    starter->start(TestHelpers::jobRequest(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputFolder));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.at(0).at(0).toString().contains(QString::number(launched.pid)),
             qPrintable(refused.at(0).at(0).toString()));
    QVERIFY(QFileInfo::exists(workDir + "/uup_autorun.sh")); // nothing of the run's folder cleaned
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Running);
    QCOMPARE(JobRecord::read(workDir)->pid, launched.pid);

    IsoJob *job = fixture.jobOnClock(&QDateTime::currentMSecsSinceEpoch);
    QVERIFY(job->attach());
    QCOMPARE(job->state(), IsoJob::Running);
    QCOMPARE(job->runPid(), launched.pid);
    QCOMPARE(job->runProcessIdentity(), launched.identity);
    job->cancel();
    QTRY_COMPARE_WITH_TIMEOUT(job->state(), IsoJob::Idle, 15000);
    QCOMPARE(Platform::lookUpProcess(launched.pid).state, Platform::ProcessLookup::Gone);
    QCOMPARE(JobRecord::read(workDir)->state, JobState::Cancelled);
}

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
