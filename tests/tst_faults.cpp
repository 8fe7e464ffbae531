// Bad input and failing systems along the whole job: each case ends with a
// clear message, the client idle, and no file lost.
#include "client/jobfiles.h"
#include "client/uupclient.h"
#include "loopbackservice.h"
#include "probes.h"
#include "testhelpers.h"
#include "testpack.h"
#include "zipwriter.h"

#include <QCryptographicHash>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

UupBuild testBuild()
{
    UupBuild build;
    build.build = QStringLiteral("22621.1");
    build.uuid = QStringLiteral("fault-build");
    return build;
}

using TestHelpers::readFile;

void writeFile(const QString &path, const QByteArray &data)
{
    QVERIFY2(TestHelpers::writeFile(path, data), qPrintable(path));
}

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
    void diskFullWhileSaving();
    void workDirectoryNotCreatable();
    void outputDirectoryNotWritable();
    void outputOnAnotherFileSystem();
    void zipBomb();
    void runLogChanges();
    void uupsRemoved();
    void isoDeletedBetweenTicks();

private:
    UupClient *startedClient(const QByteArray &pack, const QString &outputDir);

    LoopbackService service;
    QString workDir;
    QTemporaryDir output;
    QList<UupClient *> clients;
};

void tst_Faults::initTestCase()
{
    QVERIFY(service.start());
    workDir = JobFiles::workDirectory();
    QVERIFY(output.isValid());
}

void tst_Faults::init()
{
    service.clear();
    QFile::remove(workDir);
    QDir(workDir).removeRecursively();
}

void tst_Faults::cleanup()
{
    for (UupClient *client : std::as_const(clients)) {
        client->disconnect();
        client->cancel();
        delete client;
    }
    clients.clear();
    QFile::remove(workDir);
}

UupClient *tst_Faults::startedClient(const QByteArray &pack, const QString &outputDir)
{
    LoopbackService::Response response;
    response.body = pack;
    service.setResponse("/get.php", response);
    auto *client = new UupClient;
    clients << client;
    UupClientProbe::setBaseUrls(client, service.baseUrl(), service.baseUrl());
    client->startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputDir);
    return client;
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
    UupClient client;
    UupClientProbe::setBaseUrls(&client, service.baseUrl(), service.baseUrl());
    QSignalSpy errors(&client, &UupClient::errorOccurred);
    client.startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 10000);
    QVERIFY2(errors.at(0).at(0).toString().startsWith(QStringLiteral("下载转换包失败：")),
             qPrintable(errors.at(0).at(0).toString()));
    QVERIFY(!UupClientProbe::running(&client));
    QVERIFY(QDir(workDir).entryList({ "*.zip" }, QDir::Files).isEmpty());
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
    UupClient client;
    UupClientProbe::setBaseUrls(&client, service.baseUrl(), service.baseUrl());
    QSignalSpy errors(&client, &UupClient::errorOccurred);
    QSignalSpy stages(&client, &UupClient::stageChanged);
    client.startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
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
    QVERIFY(!UupClientProbe::running(&client));
}

void tst_Faults::workDirectoryNotCreatable()
{
    writeFile(workDir, "a file where the work directory belongs");
    UupClient client;
    QSignalSpy errors(&client, &UupClient::errorOccurred);
    client.startJob(testBuild(), "zh-cn", "PROFESSIONAL", false, false, output.path());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("无法创建工作目录：%1").arg(workDir));
    QCOMPARE(readFile(workDir), QByteArray("a file where the work directory belongs"));
}

void tst_Faults::outputDirectoryNotWritable()
{
    // /proc/self exists but takes no files, not even from root: the ISO stays
    // in the work directory and the job finishes naming it there.
    TestPack pack;
    UupClient *client = startedClient(pack.zip(), QStringLiteral("/proc/self"));
    QSignalSpy finished(client, &UupClient::finished);
    QSignalSpy errors(client, &UupClient::errorOccurred);
    QString log;
    connect(client, &UupClient::logText, client, [&log](const QString &text) { log += text; });
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !errors.isEmpty(), 30000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    const QString iso = workDir + "/" + pack.isoName;
    QCOMPARE(finished.at(0).at(0).toString(), iso);
    QCOMPARE(QFileInfo(iso).size(), 60 * MiB);
    QVERIFY(log.contains(QStringLiteral("[警告] ISO 已生成在 %1，但无法移动到 /proc/self（检查权限或剩余空间）").arg(iso)));
}

void tst_Faults::outputOnAnotherFileSystem()
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()
        || QStorageInfo(QStringLiteral("/dev/shm")).device() == QStorageInfo(QFileInfo(workDir).path()).device())
        QSKIP("no second file system (/dev/shm) to move the ISO to");
    QTemporaryDir other(QStringLiteral("/dev/shm/kilnworth-XXXXXX"));
    QVERIFY(other.isValid());
    QVERIFY(QDir().mkpath(workDir));

    QByteArray content(60 * MiB + 123, '\0');
    for (qint64 i = 0; i < content.size(); i += 4093)
        content[i] = char(i * 31);
    writeFile(workDir + "/cross.iso", content);
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);

    auto *client = new UupClient;
    clients << client;
    UupClientProbe::beginMonitoring(client, workDir, other.path() + "/iso", QDateTime::currentMSecsSinceEpoch());
    QSignalSpy finished(client, &UupClient::finished);
    for (int i = 0; i < 4; ++i)
        UupClientProbe::tick(client);
    QCOMPARE(finished.size(), 1);
    const QString dest = other.path() + "/iso/cross.iso";
    QCOMPARE(finished.at(0).at(0).toString(), dest);
    QVERIFY(!QFileInfo::exists(workDir + "/cross.iso"));
    const QByteArray arrived = readFile(dest);
    QCOMPARE(arrived.size(), content.size());
    QCOMPARE(QCryptographicHash::hash(arrived, QCryptographicHash::Sha256), digest);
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
    UupClient *client = startedClient(bomb, output.path());
    QSignalSpy errors(client, &UupClient::errorOccurred);
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 10000);
    QVERIFY2(errors.at(0).at(0).toString().startsWith(QStringLiteral("解压失败：转换包解压后需要 ")),
             qPrintable(errors.at(0).at(0).toString()));
    QVERIFY(!QFileInfo::exists(workDir + "/files"));
    QVERIFY(!UupClientProbe::running(client));
}

void tst_Faults::runLogChanges()
{
    QVERIFY(QDir().mkpath(workDir));
    auto *client = new UupClient;
    clients << client;
    UupClientProbe::beginMonitoring(client, workDir, output.path(), QDateTime::currentMSecsSinceEpoch());
    QString shown;
    connect(client, &UupClient::logText, client, [&shown](const QString &text) { shown += text; });
    const QString log = workDir + "/uup_run.log";
    writeFile(log, "one\ntwo\n");
    UupClientProbe::tick(client);
    QFile::remove(log); // deleted
    UupClientProbe::tick(client);
    writeFile(log, "x"); // replaced by a shorter file
    UupClientProbe::tick(client);
    QFile file(log);
    QVERIFY(file.resize(0)); // truncated
    UupClientProbe::tick(client);
    writeFile(log, "01234567three\n"); // grows past the 8 bytes already shown
    UupClientProbe::tick(client);
    QCOMPARE(shown, QStringLiteral("one\ntwo\nthree\n"));
    QVERIFY(UupClientProbe::running(client));
}

void tst_Faults::uupsRemoved()
{
    QVERIFY(QDir().mkpath(workDir + "/UUPs"));
    writeFile(workDir + "/UUPs/a.cab", QByteArray(4096, 'a'));
    auto *client = new UupClient;
    clients << client;
    UupClientProbe::beginMonitoring(client, workDir, output.path(), QDateTime::currentMSecsSinceEpoch());
    QSignalSpy progress(client, &UupClient::progressChanged);
    UupClientProbe::tick(client);
    QCOMPARE(progress.last().at(0).toLongLong(), 4096);
    QVERIFY(QDir(workDir + "/UUPs").removeRecursively());
    UupClientProbe::tick(client);
    QCOMPARE(progress.last().at(0).toLongLong(), 0);
    QVERIFY(UupClientProbe::running(client));
}

void tst_Faults::isoDeletedBetweenTicks()
{
    // An ISO that disappears and comes back is watched from the start again.
    QVERIFY(QDir().mkpath(workDir));
    auto *client = new UupClient;
    clients << client;
    UupClientProbe::beginMonitoring(client, workDir, output.path(), QDateTime::currentMSecsSinceEpoch());
    QSignalSpy finished(client, &UupClient::finished);
    const QString iso = workDir + "/gone.iso";
    auto make = [&iso]() {
        QFile file(iso);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(60 * MiB));
    };
    make();
    UupClientProbe::tick(client); // seen
    UupClientProbe::tick(client); // 1
    QFile::remove(iso);
    UupClientProbe::tick(client); // gone
    make();
    UupClientProbe::tick(client); // seen again
    UupClientProbe::tick(client); // 1
    UupClientProbe::tick(client); // 2
    QCOMPARE(finished.size(), 0);
    UupClientProbe::tick(client); // 3
    QCOMPARE(finished.size(), 1);
}

QTEST_GUILESS_MAIN(tst_Faults)
#include "tst_faults.moc"
