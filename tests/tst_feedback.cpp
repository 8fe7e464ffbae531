// What a job tells the user beside the run itself: the set's size from the
// service, the download's progress, speed and time left, the room check,
// the conversion line in the run log, the ISO's checksum file and the proxy
// rules.
#include "client/job/downloadprogress.h"
#include "client/job/isohasher.h"
#include "client/proxysettings.h"
#include "client/job/roomcheck.h"
#include "client/job/runphase.h"
#include "client/job/uupfilelist.h"
#include "loopbackservice.h"
#include "platform/platform.h"
#include "testhelpers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QtTest>

namespace {

// Both units are qint64, so sizes built from them are worked out in 64 bits; 2 * GiB is 2147483648
// and would already overflow an int.
constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 GiB = 1024 * MiB;

// One look at the work folder, as handed to DownloadProgress::update(): the time, the size of each
// file found, and the ISO's size.
struct Tick
{
    // Milliseconds: the rows below count 10000 as 10 s.
    qint64 at = 0;
    QHash<QString, qint64> files;
    // -1 means that there is no ISO.
    qint64 iso = -1;
};
using Ticks = QList<Tick>;

// The set of the progress cases: 2 GiB in three files.
QList<UupFile> testSet()
{
    return { { QStringLiteral("core.esd"), GiB, {} },
             { QStringLiteral("Features.cab"), 512 * MiB, {} },
             { QStringLiteral("updates.cab"), 512 * MiB, {} } };
}

// Turns a file list into the name and size pairs that LoopbackService::fileList() takes, so the
// set of the progress cases can also serve as the service's answer.
QList<QPair<QString, qint64>> asPairs(const QList<UupFile> &files)
{
    QList<QPair<QString, qint64>> pairs;
    for (const UupFile &file : files)
        pairs.append({ file.name, file.size });
    return pairs;
}

} // namespace

// Lets QTest store Ticks in a data column and QFETCH read it back. The macro has to stand outside
// the unnamed namespace and before the first addColumn<Ticks>().
Q_DECLARE_METATYPE(Ticks)

class tst_Feedback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs each private slot as a test, except that a slot ending in _data fills the table
    // for the test of the same name. Renaming one of a pair without the other separates the test
    // from its rows.
    void progress_data();
    void progress();
    void progressOfWhatIsMissing_data();
    void progressOfWhatIsMissing();

    void conversionLine_data();
    void conversionLine();

    void fileListParse_data();
    void fileListParse();
    void fileListFromService();

    void room_data();
    void room();

    void roomForSeveralEditions_data();
    void roomForSeveralEditions();
    void checksumFile();
    void checksumFileNamesEditions();
    void checksumOfMissingFile();

    void proxyRules_data();
    void proxyRules();
    void elevatedParameters_data();
    void elevatedParameters();
};

void tst_Feedback::progress_data()
{
    // QFETCH finds a column by name and type, so the names here have to match the variables in
    // progress().
    QTest::addColumn<Ticks>("ticks");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<bool>("converting");
    QTest::addColumn<QString>("detail");

    // A single tick gives no interval to measure, so the line carries neither speed nor time left.
    QTest::newRow("nothing yet") << Ticks{ { 0, {}, -1 } } << qint64(0) << false
                                 << "已下载 0.00 / 2.00 GiB";
    // Files of an earlier job that belong to the set count from the first
    // tick; other files in the folder do not count at all.
    QTest::newRow("reused and foreign files")
            << Ticks{ { 0, { { "core.esd", GiB }, { "other-build.esd", 5 * GiB } }, -1 } } << GiB << false
            << "已下载 1.00 / 2.00 GiB";
    // The set lists core.esd and Features.cab; spelled differently in the folder, they still
    // count: 1024 + 512 = 1536 MiB, or 1.50 GiB.
    QTest::newRow("names without regard to case")
            << Ticks{ { 0, { { "CORE.ESD", GiB }, { "features.CAB", 512 * MiB } }, -1 } } << 1536 * MiB << false
            << "已下载 1.50 / 2.00 GiB";
    // The count for a file is capped at its listed size: 900 MiB of updates.cab count as 512 MiB.
    // Without the cap one file could make up for others that are still missing.
    QTest::newRow("a file larger than listed counts as listed")
            << Ticks{ { 0, { { "updates.cab", 900 * MiB } }, -1 } } << 512 * MiB << false
            << "已下载 0.50 / 2.00 GiB";
    // The download tool reserves a file's whole size at once and keeps its
    // control file beside it until the data is in.
    QTest::newRow("reserved but unfinished")
            << Ticks{ { 0, { { "core.esd", GiB }, { "core.esd.aria2", 4096 }, { "updates.cab", 100 * MiB },
                             { "updates.cab.aria2", 4096 } }, -1 } }
            << 100 * MiB << false << "已下载 0.10 / 2.00 GiB";
    // 100 MiB in 10 s: 10 MiB/s, the other 1948 MiB take 195 s.
    QTest::newRow("speed and time left")
            << Ticks{ { 0, {}, -1 }, { 10000, { { "core.esd", 100 * MiB } }, -1 } } << 100 * MiB << false
            << "已下载 0.10 / 2.00 GiB · 10.0 MiB/s · 剩余约 4 分钟";
    // The 100 MiB came in the first 10 s and nothing in the next 10 s. An average since the start
    // would still show 5.0 MiB/s. At a speed of zero no time left can be worked out, so that part
    // is dropped.
    QTest::newRow("speed over the last seconds only")
            << Ticks{ { 0, {}, -1 }, { 10000, { { "core.esd", 100 * MiB } }, -1 },
                      { 20000, { { "core.esd", 100 * MiB } }, -1 } }
            << 100 * MiB << false << "已下载 0.10 / 2.00 GiB · 0.0 MiB/s";
    // 30 MiB in 60 s are 0.5 MiB/s. The missing 2048 - 31 = 2017 MiB take 4034 s, a little over 67
    // minutes, and minutes are rounded up: 1 hour 8 minutes.
    QTest::newRow("hours left")
            << Ticks{ { 0, { { "core.esd", MiB } }, -1 }, { 60000, { { "core.esd", 31 * MiB } }, -1 } }
            << 31 * MiB << false << "已下载 0.03 / 2.00 GiB · 0.5 MiB/s · 剩余约 1 小时 8 分钟";
    // 500 MiB in 2 s are 250 MiB/s, and the last 12 MiB take a fraction of a second. Anything
    // below a minute gets its own wording instead of a rounded figure.
    QTest::newRow("less than a minute")
            << Ticks{ { 0, { { "core.esd", GiB }, { "Features.cab", 512 * MiB } }, -1 },
                      { 2000, { { "core.esd", GiB }, { "Features.cab", 512 * MiB }, { "updates.cab", 500 * MiB } }, -1 } }
            << 2036 * MiB << false << "已下载 1.99 / 2.00 GiB · 250.0 MiB/s · 剩余不到 1 分钟";
    // The set was incomplete at the first tick and whole at the second, so the download itself
    // finished it. That change is what moves the phase to converting.
    QTest::newRow("whole set by the download: converting")
            << Ticks{ { 0, { { "core.esd", GiB } }, -1 },
                      { 1000, { { "core.esd", GiB }, { "Features.cab", 512 * MiB }, { "updates.cab", 512 * MiB } }, -1 } }
            << 2 * GiB << true << "UUP 文件已下载完成（2.00 GiB），正在转换";
    // Found whole (a retry): the run checks the files before it converts.
    QTest::newRow("whole set at the start: still downloading")
            << Ticks{ { 0, { { "core.esd", GiB }, { "Features.cab", 512 * MiB }, { "updates.cab", 512 * MiB } }, -1 } }
            << 2 * GiB << false << "已下载 2.00 / 2.00 GiB";
    // An ISO is enough to change the phase, even with only half the set in the folder. The detail
    // then follows the ISO's size, while done stays at the 1 GiB found.
    QTest::newRow("an ISO appears: converting")
            << Ticks{ { 0, { { "core.esd", GiB } }, -1 }, { 1000, { { "core.esd", GiB } }, 3 * GiB / 2 } } << GiB
            << true << "ISO 已写入 1.50 GiB";
    // The ISO seen at the first tick is gone at the second, yet the phase stays. With no ISO size
    // to show, the text falls back to the finished download, whose figure is 0.00 because no file
    // of the set was listed.
    QTest::newRow("converting does not go back")
            << Ticks{ { 0, {}, 100 * MiB }, { 1000, {}, -1 } } << qint64(0) << true
            << "UUP 文件已下载完成（0.00 GiB），正在转换";
}

// Feeds all ticks of a row to one DownloadProgress, since speed, phase and the files found at the
// start depend on earlier ticks. Only the last snapshot is compared.
void tst_Feedback::progress()
{
    QFETCH(Ticks, ticks);
    QFETCH(qint64, done);
    QFETCH(bool, converting);
    QFETCH(QString, detail);

    DownloadProgress progress;
    progress.setFiles(testSet());
    DownloadProgress::Snapshot shot;
    for (const Tick &tick : ticks)
        shot = progress.update(tick.at, tick.files, tick.iso);
    // The total is the size of the whole set, whatever is already in the folder.
    QCOMPARE(shot.total, 2 * GiB);
    QCOMPARE(shot.done, done);
    // The row only tells converting from not converting; a wrong phase among the others would not
    // show here.
    QCOMPARE(shot.phase == DownloadProgress::Phase::Converting, converting);
    QCOMPARE(shot.detail, detail);
}

// The share and the time left are of what the job has to fetch: files found
// in the folder count as done, but neither as part of the percentage nor of
// the speed.
void tst_Feedback::progressOfWhatIsMissing_data()
{
    QTest::addColumn<Ticks>("ticks");
    QTest::addColumn<bool>("runConverts"); // the run's log says so before the last tick
    QTest::addColumn<qint64>("toFetch");
    QTest::addColumn<qint64>("fetched");
    QTest::addColumn<int>("percent");
    // -1 where no time can be given: no speed measured yet, or nothing left to fetch.
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<bool>("converting");

    const QHash<QString, qint64> half{ { "core.esd", GiB } };
    const QHash<QString, qint64> whole{ { "core.esd", GiB }, { "Features.cab", 512 * MiB }, { "updates.cab", 512 * MiB } };
    QTest::newRow("nothing there") << Ticks{ { 0, {}, -1 } } << false << 2 * GiB << qint64(0) << 0 << qint64(-1)
                                   << false;
    // The 1 GiB found leaves 1 GiB to fetch, so the percentage starts at 0 and not at 50.
    QTest::newRow("half the set there") << Ticks{ { 0, half, -1 } } << false << GiB << qint64(0) << 0 << qint64(-1)
                                        << false;
    // 100 MiB in 10 s: 10 MiB/s for the 924 MiB still missing, not 110 MiB/s
    // for the whole set.
    QTest::newRow("half there, then new bytes")
            << Ticks{ { 0, half, -1 }, { 10000, { { "core.esd", GiB }, { "Features.cab", 100 * MiB } }, -1 } } << false
            << GiB << 100 * MiB << 9 << qint64(93) << false;
    // With nothing to fetch the share would be 0 of 0; it is reported as 100. The phase does not
    // change, because no byte of the set arrived during the job.
    QTest::newRow("whole set there") << Ticks{ { 0, whole, -1 }, { 5000, whole, -1 } } << false << qint64(0)
                                     << qint64(0) << 100 << qint64(-1) << false;
    // The same ticks as in the row before. Only setConverting() makes the difference, as the files
    // alone cannot show that the run has moved on.
    QTest::newRow("whole set there, the run converts")
            << Ticks{ { 0, whole, -1 }, { 5000, whole, -1 } } << true << qint64(0) << qint64(0) << 100 << qint64(-1)
            << true;
    // The missing 1 GiB arrives between the ticks, which makes the share 100 and the phase
    // converting. No time left is given, although a speed could be measured.
    QTest::newRow("the rest fetched") << Ticks{ { 0, half, -1 }, { 5000, whole, -1 } } << false << GiB << GiB << 100
                                      << qint64(-1) << true;
    // A file found there and started again is to be fetched once more.
    QTest::newRow("a file found there started again")
            << Ticks{ { 0, { { "core.esd", GiB }, { "Features.cab", 512 * MiB } }, -1 },
                      { 1000, { { "core.esd", GiB }, { "Features.cab", 100 * MiB } }, -1 } }
            << false << 924 * MiB << qint64(0) << 0 << qint64(-1) << false;
}

// Replays the ticks like progress(), but can also tell the tracker that the run converts, and
// compares the figures instead of the text.
void tst_Feedback::progressOfWhatIsMissing()
{
    QFETCH(Ticks, ticks);
    QFETCH(bool, runConverts);
    QFETCH(qint64, toFetch);
    QFETCH(qint64, fetched);
    QFETCH(int, percent);
    QFETCH(qint64, secondsLeft);
    QFETCH(bool, converting);

    DownloadProgress progress;
    progress.setFiles(testSet());
    DownloadProgress::Snapshot shot;
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        // Has to come before the last update(), because the snapshot compared below is the one
        // that call returns.
        if (runConverts && i == ticks.size() - 1)
            progress.setConverting();
        shot = progress.update(ticks.at(i).at, ticks.at(i).files, ticks.at(i).iso);
    }
    QCOMPARE(shot.phase == DownloadProgress::Phase::Converting, converting);
    // What is to be fetched can grow during a job. In the row where Features.cab starts again, 512
    // MiB are missing at first; when the file shrinks to 100 MiB, 2048 - 1024 - 100 = 924 MiB are.
    QCOMPARE(shot.toFetch, toFetch);
    QCOMPARE(shot.fetched, fetched);
    // Rounded down: 100 of 1024 MiB are 9.77 percent and give 9, so 100 is not shown before the
    // last byte is in.
    QCOMPARE(shot.percent, percent);
    // Rounded up: 924 MiB at 10 MiB/s take 92.4 s and give 93.
    QCOMPARE(shot.secondsLeft, secondsLeft);
}

void tst_Feedback::conversionLine_data()
{
    // The log as it arrives, piece by piece.
    QTest::addColumn<QStringList>("pieces");
    // The state after the last piece of the row.
    QTest::addColumn<bool>("converting");

    QTest::newRow("still downloading")
            << QStringList{ "Retrieving aria2 script...\nDownloading UUP files...\n" } << false;
    QTest::newRow("the line in a piece") << QStringList{ "Downloading UUP files...\nConverting UUP files to ISO...\n" }
                                         << true;
    // Blanks and tabs before the words, the carriage return and the letter case make no
    // difference.
    QTest::newRow("indented, CR LF, other case")
            << QStringList{ "Downloading UUP files...\r\n\t  converting uup files to ISO...\r\n" } << true;
    // The start of the log counts as the start of a line, and the words are enough without a line
    // end after them.
    QTest::newRow("first line of the log") << QStringList{ "Converting UUP files to ISO..." } << true;
    // No single piece holds the words. RunPhase has to keep the unfinished line from one feed() to
    // the next to put them together.
    QTest::newRow("cut inside the words")
            << QStringList{ "Downloading UUP files...\n  Conver", "ting UUP", " files to ISO...\n" } << true;
    // The line break ends the first piece, so the second one starts a new line. That has to be
    // remembered between the calls as well.
    QTest::newRow("line start in the earlier piece")
            << QStringList{ "Downloading UUP files...\n", "Converting UUP files to ISO...\n" } << true;
    // Only at the start of a line: a file name or message that merely
    // mentions the words is no phase change.
    QTest::newRow("inside a line") << QStringList{ "Done: Converting UUP files.txt\n" } << false;
    // The second piece begins with the words, but its line began in the first. Treating each piece
    // as a new line would report a conversion here.
    QTest::newRow("inside a line cut before the words")
            << QStringList{ "[#1] saved UUPs/", "Converting UUP files.txt\n" } << false;
    // The unfinished line is 10 characters longer than MaxCarry. Even when its text is too long to
    // be kept, RunPhase has to know that the line did not start with the words.
    QTest::newRow("inside a long line cut before the words")
            << QStringList{ QString(RunPhase::MaxCarry + 10, QLatin1Char('x')), "Converting UUP files\n" } << false;
}

void tst_Feedback::conversionLine()
{
    QFETCH(QStringList, pieces);
    QFETCH(bool, converting);

    RunPhase phase;
    for (const QString &piece : pieces)
        phase.feed(piece);
    QCOMPARE(phase.converting(), converting);
    // The same object has to be usable for another log, so reset() must also clear a conversion
    // already found.
    phase.reset();
    QVERIFY(!phase.converting());
}

void tst_Feedback::fileListParse_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("total");
    // Empty for a list that parses; an asterisk stands for some message whose wording the row
    // leaves open.
    QTest::addColumn<QString>("error");

    // The body comes from the loopback service, so this row also shows that its answers have the
    // form the parser reads.
    const QByteArray real = LoopbackService::fileList(asPairs(testSet())).body;
    QTest::newRow("service answer") << real << 3 << 2 * GiB << "";
    // The size is accepted as a string of digits, here 1 MiB, and a null checksum does not spoil
    // the entry.
    QTest::newRow("sizes as digit strings")
            << QByteArray(R"({"response":{"files":{"a.esd":{"size":"1048576","sha256":null}}}})") << 1 << MiB << "";
    // The service's code is put into words for the user and kept in brackets after them.
    QTest::newRow("service error")
            << QByteArray(R"({"response":{"error":"UNKNOWN_COMBINATION"},"jsonApiVersion":"1"})") << 0 << qint64(0)
            << "UUP dump 服务：服务不认识所选的语言与版本组合，请换一个版本。（UNKNOWN_COMBINATION）";
    QTest::newRow("no files") << QByteArray(R"({"response":{"files":{}}})") << 0 << qint64(0) << "文件列表为空";
    // A name with a path part could lead out of the download folder. One such entry refuses the
    // whole list, and the message shows the name.
    QTest::newRow("name with a folder")
            << QByteArray(R"({"response":{"files":{"../x.esd":{"size":1}}}})") << 0 << qint64(0)
            << "文件列表中有无效条目：../x.esd";
    // An entry without a size would make the total and the progress wrong, so it is refused even
    // though it has a checksum.
    QTest::newRow("size missing")
            << QByteArray(R"({"response":{"files":{"x.esd":{"sha1":"00"}}}})") << 0 << qint64(0)
            << "文件列表中有无效条目：x.esd";
    QTest::newRow("not json") << QByteArray("PK\x03\x04") << 0 << qint64(0) << "*";
    // Sizes no real file has: refused with the service's figure, before any
    // sum of them can overflow.
    QTest::newRow("a file of 4 EiB")
            << QByteArray(R"({"response":{"files":{"a.esd":{"size":"4611686018427387904"}}}})") << 0 << qint64(0)
            << "文件列表中的大小不可信：a.esd 为 4611686018427387904 字节";
    // Each file is at the limit of 1 TiB and would pass alone, as the next row shows; together
    // they make 2 TiB. The sum therefore needs a check of its own.
    QTest::newRow("files that add up beyond any set")
            << QByteArray(R"({"response":{"files":{"a.esd":{"size":"1099511627776"},"b.esd":{"size":"1099511627776"}}}})")
            << 0 << qint64(0) << "文件列表的总大小不可信：超过 1.00 TiB";
    // 1099511627776 bytes are 1024 GiB, the limit itself, which is still accepted. The size is a
    // JSON number here, not a string.
    QTest::newRow("a file of exactly 1 TiB")
            << QByteArray(R"({"response":{"files":{"a.esd":{"size":1099511627776}}}})") << 1 << 1024 * GiB << "";
}

// Parses a body without any network. A refused body gives an empty list, so count and sum are 0
// and the reason says why.
void tst_Feedback::fileListParse()
{
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(qint64, total);
    QFETCH(QString, error);

    QString reason;
    const QList<UupFile> files = UupFileList::parse(body, &reason);
    QCOMPARE(files.size(), count);
    qint64 sum = 0;
    for (const UupFile &file : files)
        sum += file.size;
    QCOMPARE(sum, total);
    // The reason is compared only in rows without files; for a list that parses it is not looked
    // at.
    if (error == QLatin1String("*"))
        QVERIFY(!reason.isEmpty());
    else if (count == 0)
        QCOMPARE(reason, error);
}

// Runs four fetches in a row through one UupFileList. The two spies keep counting across them, so
// each expected count includes the earlier fetches and the order of the steps matters.
void tst_Feedback::fileListFromService()
{
    LoopbackService service;
    QVERIFY(service.start());
    QNetworkAccessManager manager;
    UupFileList list(&manager);
    QSignalSpy ready(&list, &UupFileList::ready);
    QSignalSpy failed(&list, &UupFileList::failed);

    // The answer has to be in place before fetch() asks for it; each later step replaces it for
    // the same path.
    service.setResponse("/get.php", LoopbackService::fileList(asPairs(testSet())));
    // The blank and the ampersand in the id test the encoding. Unencoded, the ampersand would end
    // the id and start another parameter.
    list.fetch(service.baseUrl(), QStringLiteral("a b&c"), QStringLiteral("zh-cn"), { QStringLiteral("PROFESSIONAL") });
    // Waits for either signal, so a failure ends the wait at once instead of running into the
    // timeout; the next line tells which one came.
    QTRY_COMPARE(ready.size() + failed.size(), 1);
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.at(0).at(0).value<QList<UupFile>>().size(), 3);
    // value(0) gives an empty request if none arrived, so the comparisons below fail instead of
    // reading past the end of the list.
    const LoopbackService::Request request = service.requestsFor("/get.php").value(0);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, QByteArray("/get.php?id=a%20b%26c&lang=zh-cn&edition=PROFESSIONAL&noLinks=1"));
    QVERIFY(LoopbackService::isFileListQuery(request));

    // An error status is a failure in the service's words (its code through
    // the catalogue's table), never a list, nor the transport's English.
    service.setResponse("/get.php", LoopbackService::json(R"({"response":{"error":"NO_FILES"}})", 400));
    list.fetch(service.baseUrl(), QStringLiteral("x"), QStringLiteral("zh-cn"), { QStringLiteral("CORE") });
    QTRY_COMPARE(failed.size(), 1);
    // Still the one list from the first fetch: the error answer must not have produced another.
    QCOMPARE(ready.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             QStringLiteral("UUP dump 服务：此构建没有可下载的文件，请选择其他构建。（NO_FILES）"));

    // An answer beyond the limit is cut off.
    LoopbackService::Response huge = LoopbackService::json(QByteArray(UupFileList::MaximumBodySize + 10, ' '));
    service.setResponse("/get.php", huge);
    list.fetch(service.baseUrl(), QStringLiteral("x"), QStringLiteral("zh-cn"), { QStringLiteral("CORE") });
    QTRY_COMPARE(failed.size(), 2);
    QCOMPARE(ready.size(), 1);
    // The body is nothing but blanks, which would not parse either. The message shows that the
    // size was the reason and not the parser.
    QCOMPARE(failed.at(1).at(0).toString(), QStringLiteral("文件列表过大"));

    // An endless body, sent as fast as the connection takes it: read no
    // further than the limit and one buffer, whatever the sender does.
    LoopbackService::Response endless = LoopbackService::json(QByteArray(64 * 1024, ' '));
    // Without an announced length the limit can only be kept by counting the bytes as they arrive.
    endless.contentLength = LoopbackService::OmitLength;
    endless.endless = true;
    service.setResponse("/get.php", endless);
    list.fetch(service.baseUrl(), QStringLiteral("x"), QStringLiteral("zh-cn"), { QStringLiteral("CORE") });
    // The manager is the parent of its replies, so the request just made can be found among its
    // children. This has to happen before the event loop runs again, so that the progress signal
    // is connected before data arrives.
    const QList<QNetworkReply *> replies = manager.findChildren<QNetworkReply *>();
    QVERIFY(!replies.isEmpty());
    QNetworkReply *reply = replies.last();
    qint64 received = 0;
    connect(reply, &QNetworkReply::downloadProgress, this, [&received](qint64 bytes) { received = qMax(received, bytes); });
    // The body has to reach the limit before it is refused, which can take longer than the default
    // wait of QTRY_COMPARE.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 3, 60000);
    QCOMPARE(failed.at(2).at(0).toString(), QStringLiteral("文件列表过大"));
    // Leaves room for four read buffers above the limit. A reader that only stopped at the end of
    // the body, or much later, would go past this.
    QVERIFY2(received <= UupFileList::MaximumBodySize + 4 * UupFileList::ReadBufferSize, qPrintable(QString::number(received)));
}

void tst_Feedback::room_data()
{
    QTest::addColumn<qint64>("set");
    QTest::addColumn<qint64>("present");
    QTest::addColumn<bool>("sameVolume");
    // Free space in bytes; -1 where it is not known.
    QTest::addColumn<qint64>("freeWork");
    QTest::addColumn<qint64>("freeOut");
    // "name:largest file" for either folder; empty: nothing known
    QTest::addColumn<QString>("workFileSystem");
    // A largest file of -1 means that the file system sets no limit that matters here.
    QTest::addColumn<QString>("outputFileSystem");
    QTest::addColumn<QString>("problem");

    // FAT32 holds files up to one byte less than 4 GiB, which gives "FAT32:4294967295".
    const QString fat32 = QStringLiteral("FAT32:%1").arg(4 * GiB - 1);
    // Exactly enough: 4 GiB to download plus twice 4 GiB for the conversion are 12 GiB in the work
    // folder, and the ISO takes 4 GiB in the output folder. Equal counts as fitting.
    QTest::newRow("fits") << 4 * GiB << qint64(0) << false << 12 * GiB << 4 * GiB << "" << "" << "";
    // 3 GiB still to download plus twice the set for the conversion.
    QTest::newRow("work folder short")
            << 4 * GiB << GiB << false << 10 * GiB << 100 * GiB << "" << ""
            << "磁盘空间不足：/w 需要约 11.00 GiB，但只有 10.00 GiB 可用。请清理空间或换一个目录后再开始。";
    // Nothing is left to download, so only the 2 x 4 GiB of the conversion remain.
    QTest::newRow("present files need no download")
            << 4 * GiB << 4 * GiB << false << 8 * GiB << 4 * GiB << "" << "" << "";
    // The output folder has to hold the ISO, which is taken to be as large as the set.
    QTest::newRow("output folder short")
            << 4 * GiB << qint64(0) << false << 100 * GiB << 3 * GiB << "" << ""
            << "磁盘空间不足：/o 需要约 4.00 GiB，但只有 3.00 GiB 可用。请清理空间或换一个目录后再开始。";
    // The same 12 GiB serve both folders; a separate 4 GiB for the output would wrongly refuse
    // this job.
    QTest::newRow("one volume: the ISO is renamed into place")
            << 4 * GiB << qint64(0) << true << 12 * GiB << 12 * GiB << "" << "" << "";
    // An unknown figure must not stop a job that may well fit.
    QTest::newRow("free space unknown")
            << 4 * GiB << qint64(0) << false << qint64(-1) << qint64(-1) << "" << "" << "";
    // The file system's limit comes before the space: no cleaning helps.
    QTest::newRow("output on FAT32, ISO over 4 GiB")
            << 5 * GiB << qint64(0) << false << 100 * GiB << 3 * GiB << "NTFS:-1" << fat32
            << "输出目录所在的文件系统（FAT32）不能保存超过 4 GiB 的文件，而 ISO 约有 5.00 GiB：/o。"
               "请换一个 NTFS 或 exFAT 格式的目录后再开始。";
    // Both folders have the same limit, and the message names the work folder: the ISO is written
    // there first.
    QTest::newRow("work folder on FAT, ISO over 2 GiB")
            << 3 * GiB << qint64(0) << true << 100 * GiB << 100 * GiB << QStringLiteral("FAT:%1").arg(2 * GiB - 1)
            << QStringLiteral("FAT:%1").arg(2 * GiB - 1)
            << "工作目录所在的文件系统（FAT）不能保存超过 2 GiB 的文件，而 ISO 约有 3.00 GiB：/w。"
               "请换一个 NTFS 或 exFAT 格式的目录后再开始。";
    // The ISO is exactly as large as the largest file allowed, which still fits; one byte more
    // would not.
    QTest::newRow("output on FAT32, ISO just under 4 GiB")
            << 4 * GiB - 1 << qint64(0) << false << 100 * GiB << 100 * GiB << "" << fat32 << "";
    // The name is in lower case and there is no limit, so 6 GiB pass.
    QTest::newRow("output on exFAT") << 6 * GiB << qint64(0) << false << 100 * GiB << 100 * GiB << ""
                                     << "exfat:-1" << "";
}

void tst_Feedback::room()
{
    QFETCH(qint64, set);
    QFETCH(qint64, present);
    QFETCH(bool, sameVolume);
    QFETCH(qint64, freeWork);
    QFETCH(qint64, freeOut);
    QFETCH(QString, workFileSystem);
    QFETCH(QString, outputFileSystem);
    QFETCH(QString, problem);

    // Splits "name:largest file" at the colon. An empty text gives the default FileSystemInfo,
    // which stands for a file system that could not be found out.
    const auto fileSystem = [](const QString &facts) {
        return facts.isEmpty() ? Platform::FileSystemInfo()
                               : Platform::FileSystemInfo{ facts.section(':', 0, 0), facts.section(':', 1).toLongLong() };
    };
    RoomCheck::Folder work{ QStringLiteral("/w"), 0, freeWork, fileSystem(workFileSystem), 0 };
    RoomCheck::Folder output{ QStringLiteral("/o"), 0, freeOut, fileSystem(outputFileSystem), 0 };
    // needs() enters what the job requires into both folders through the pointers. It has to run
    // before problem(), which sees nothing but the folders.
    RoomCheck::needs(set, present, sameVolume, &work, &output);
    QCOMPARE(RoomCheck::problem(work, output), problem);
}

void tst_Feedback::roomForSeveralEditions_data()
{
    QTest::addColumn<int>("bases");
    // Editions made in addition to the base editions of the set; each adds an image to the ISO.
    QTest::addColumn<int>("extras");
    QTest::addColumn<qint64>("freeWork");
    QTest::addColumn<QString>("problem");
    // A set of 4 GiB, none of it downloaded yet, the output on FAT32.
    QTest::newRow("two base editions: the set's size")
            << 2 << 0 << 100 * GiB
            << "输出目录所在的文件系统（FAT32）不能保存超过 4 GiB 的文件，而 ISO 约有 4.00 GiB：/o。"
               "请换一个 NTFS 或 exFAT 格式的目录后再开始。";
    // Each base edition has a share of 4 / 2 = 2 GiB. Two additional editions add 2 x 2 GiB to the
    // set's 4 GiB, which gives an ISO of 8 GiB.
    QTest::newRow("two additional editions from two bases: one base's share each")
            << 2 << 2 << 100 * GiB
            << "输出目录所在的文件系统（FAT32）不能保存超过 4 GiB 的文件，而 ISO 约有 8.00 GiB：/o。"
               "请换一个 NTFS 或 exFAT 格式的目录后再开始。";
    // The work folder: the download and twice the ISO (4 + 2 x 12 GiB).
    QTest::newRow("the work folder counts the extra images")
            << 1 << 2 << 27 * GiB
            << "磁盘空间不足：/w 需要约 28.00 GiB，但只有 27.00 GiB 可用。请清理空间或换一个目录后再开始。";
}

void tst_Feedback::roomForSeveralEditions()
{
    QFETCH(int, bases);
    QFETCH(int, extras);
    QFETCH(qint64, freeWork);
    QFETCH(QString, problem);
    RoomCheck::Folder work{ QStringLiteral("/w"), 0, freeWork, {}, 0 };
    RoomCheck::Folder output{ QStringLiteral("/o"), 0, 100 * GiB, { QStringLiteral("FAT32"), 4 * GiB - 1 }, 0 };
    // The file system is checked before the space. The 12 GiB ISO of the space row would be
    // refused for FAT32 first, so that row, known by the start of its message, gets an output
    // folder without a limit.
    if (problem.startsWith(QStringLiteral("磁盘")))
        output.fileSystem = {};
    RoomCheck::needs(4 * GiB, 0, false, &work, &output, bases, extras);
    QCOMPARE(RoomCheck::problem(work, output), problem);
}

// Hashes a file and has both Qt and the sha256sum tool confirm the result. The tool has to be
// installed where the test runs.
void tst_Feedback::checksumFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A name with a blank, and a size that is not a whole number of reads.
    const QString iso = dir.path() + QStringLiteral("/Win 11 (2).iso");
    QByteArray data;
    // The second term shifts the pattern as it goes on, so the bytes do not simply repeat every
    // 256. A block read twice or left out would then change the sum.
    for (int i = 0; i < 5 * 1024 * 1024 + 123; ++i)
        data.append(char(i * 7 + i / 251));
    QVERIFY(TestHelpers::writeFile(iso, data));

    IsoHasher hasher;
    QString hex;
    QString sumFile;
    bool done = false;
    // Queued: the hasher reports from its own thread.
    connect(&hasher, &IsoHasher::finished, this, [&](const QString &h, const QString &s, const QString &) {
        hex = h;
        sumFile = s;
        done = true;
    }, Qt::QueuedConnection);
    // Started only after the connection is made, so that a quick result cannot be missed.
    hasher.start(iso);
    // Runs the event loop while it waits; without that the queued call would not be delivered. As
    // it runs on this thread, the variables need no lock.
    QTRY_VERIFY(done);
    QCOMPARE(hex, QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(sumFile, iso + QStringLiteral(".sha256"));

    QProcess check;
    // The sum file names the ISO without its folder, so sha256sum has to run in the folder that
    // holds both.
    check.setWorkingDirectory(dir.path());
    check.start(QStringLiteral("sha256sum"), { QStringLiteral("-c"), QFileInfo(sumFile).fileName() });
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(check.exitCode(), 0);
    // The name comes back with its blanks and brackets unchanged, so the line was read as it was
    // meant.
    QCOMPARE(check.readAllStandardOutput(), QByteArray("Win 11 (2).iso: OK\n"));
}

// An ISO of several editions names them in its sum file, in a line that
// sha256sum passes over.
void tst_Feedback::checksumFileNamesEditions()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString iso = dir.path() + QStringLiteral("/26100.1_MULTI_amd64_zh-cn.iso");
    QVERIFY(TestHelpers::writeFile(iso, QByteArray(4096, 'i')));
    IsoHasher hasher;
    QString sumFile;
    connect(&hasher, &IsoHasher::finished, this, [&](const QString &, const QString &s, const QString &) { sumFile = s; },
            Qt::QueuedConnection);
    // The line break in the last name would end the comment early and leave an "X" as a broken
    // line of its own. It has to come out as a blank.
    hasher.start(iso, { "PROFESSIONAL", "CORE", "Enterprise\nX" });
    // The path of the sum file doubles as the sign that the hasher is done; if none is reported,
    // the wait times out.
    QTRY_VERIFY(!sumFile.isEmpty());
    const QList<QByteArray> lines = TestHelpers::readFile(sumFile).split('\n');
    QCOMPARE(lines.size(), 3); // the comment, the sum, the empty rest
    QCOMPARE(lines.at(0), QByteArray("# Editions: PROFESSIONAL, CORE, Enterprise X"));

    QProcess check;
    check.setWorkingDirectory(dir.path());
    // With --strict a line that is not well formed makes the exit code non-zero, so the check
    // below shows that the editions line is passed over and not merely warned about.
    check.start(QStringLiteral("sha256sum"), { QStringLiteral("--strict"), QStringLiteral("-c"), QFileInfo(sumFile).fileName() });
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(check.exitCode(), 0);
    QCOMPARE(check.readAllStandardOutput(), QByteArray("26100.1_MULTI_amd64_zh-cn.iso: OK\n"));
    QVERIFY(check.readAllStandardError().isEmpty());

    // One edition: the sum line alone, as ever.
    QCOMPARE(IsoHasher::sumFileText("ab", "x.iso", { "PROFESSIONAL" }), QByteArray("ab  x.iso\n"));
}

void tst_Feedback::checksumOfMissingFile()
{
    IsoHasher hasher;
    bool done = false;
    // Starts with a value that no hash has, so that the empty text checked below must have come
    // from the signal.
    QString hex = QStringLiteral("unset");
    QString error;
    connect(&hasher, &IsoHasher::finished, this, [&](const QString &h, const QString &, const QString &e) {
        hex = h;
        error = e;
        done = true;
    }, Qt::QueuedConnection);
    hasher.start(QStringLiteral("/nonexistent/x.iso"));
    // finished() is also sent when the file cannot be read. A caller waiting for it is not left
    // hanging and tells failure by the empty sum and the error text.
    QTRY_VERIFY(done);
    QVERIFY(hex.isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/nonexistent/x.iso.sha256")));
}

void tst_Feedback::proxyRules_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    // The QNetworkProxy type as a number, or -1 when no proxy is to be set.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("forRun"); // handed to the run's download tool

    // An empty entry is valid but gives no proxy, so it has the type -1 just like a refused one;
    // only the accepted column tells them apart.
    QTest::newRow("empty: the system's") << "" << true << -1 << false;
    QTest::newRow("http") << "http://127.0.0.1:7890" << true << int(QNetworkProxy::HttpProxy) << true;
    // The run's download tool speaks HTTP to its proxy only: a SOCKS proxy
    // serves the program's own requests and is kept from the run.
    QTest::newRow("socks5 with user") << " socks5://me:pw@proxy.lan:1080 " << true << int(QNetworkProxy::Socks5Proxy)
                                      << false;
    // Gives the same proxy type as socks5.
    QTest::newRow("socks5h") << "socks5h://127.0.0.1:1080" << true << int(QNetworkProxy::Socks5Proxy) << false;
    // The port has to be written out; none is filled in from the scheme.
    QTest::newRow("no port") << "http://proxy.lan" << false << -1 << false;
    QTest::newRow("other scheme") << "ftp://proxy.lan:21" << false << -1 << false;
    // Ports end at 65535.
    QTest::newRow("port out of range") << "http://proxy.lan:70000" << false << -1 << false;
    // The URL reaches a command line: nothing a shell would act on.
    QTest::newRow("ampersand") << "http://a&calc:80" << false << -1 << false;
    // Refused even where it is a proper URL escape, since cmd reads percent signs as marks of a
    // variable.
    QTest::newRow("percent") << "http://u:%41@a:80" << false << -1 << false;
    // A quote would end the quoted set "name=value" on the elevated command line early; see
    // elevatedParameters_data().
    QTest::newRow("quote") << "http://a\":80" << false << -1 << false;
}

// Puts one URL through the four functions of ProxySettings and checks that they agree: problem(),
// proxyFor(), runNotice() and runEnvironment().
void tst_Feedback::proxyRules()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QFETCH(int, type);
    QFETCH(bool, forRun);

    QCOMPARE(ProxySettings::problem(url).isEmpty(), accepted);
    const std::optional<QNetworkProxy> proxy = ProxySettings::proxyFor(url);
    QCOMPARE(proxy ? int(proxy->type()) : -1, type);
    // A proxy the program uses but the run does not is said so.
    QCOMPARE(!ProxySettings::runNotice(url).isEmpty(), type >= 0 && !forRun);
    const auto environment = ProxySettings::runEnvironment(url);
    // Holds for an empty entry, a refused URL and a SOCKS proxy alike: the run gets no variable at
    // all.
    if (!forRun) {
        QVERIFY(environment.isEmpty());
        return;
    }
    QCOMPARE(environment.size(), 3);
    // The order is fixed too: the expected command line in elevatedParameters_data() lists the
    // variables in this sequence.
    QCOMPARE(environment.at(0).first, QByteArray("all_proxy"));
    QCOMPARE(environment.at(1).first, QByteArray("https_proxy"));
    QCOMPARE(environment.at(2).first, QByteArray("http_proxy"));
    for (const auto &variable : environment)
        QCOMPARE(variable.second, url.trimmed().toLatin1());
}

void tst_Feedback::elevatedParameters_data()
{
    QTest::addColumn<Platform::RunEnvironment>("environment");
    QTest::addColumn<QString>("parameters");

    // When the text after /c starts with a quote, cmd may strip the first and the last one. The
    // outer pair is there for that, so that the path keeps its own quotes.
    QTest::newRow("no variables: as before")
            << Platform::RunEnvironment() << "/d /c \"\"C:/k/work/uup_autorun.cmd\"\"";
    // The text after /c starts with set and not with a quote, so no outer pair is needed. Each
    // assignment is quoted as a whole, and no blank stands before the ampersands that join the
    // commands.
    QTest::newRow("proxy")
            << ProxySettings::runEnvironment(QStringLiteral("http://127.0.0.1:7890"))
            << "/d /c set \"all_proxy=http://127.0.0.1:7890\"&set \"https_proxy=http://127.0.0.1:7890\"&"
               "set \"http_proxy=http://127.0.0.1:7890\"&\"C:/k/work/uup_autorun.cmd\"";
}

// Only builds and compares the text; no command is started, so the case does not need Windows.
void tst_Feedback::elevatedParameters()
{
    QFETCH(Platform::RunEnvironment, environment);
    QFETCH(QString, parameters);
    QCOMPARE(Platform::elevatedCmdParameters(QStringLiteral("C:/k/work/uup_autorun.cmd"), environment), parameters);
}

// Supplies main() with a QCoreApplication, whose event loop the network, the queued signals and
// the QTRY macros need, but no display. The moc file has to be included below because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(tst_Feedback)
#include "tst_feedback.moc"
