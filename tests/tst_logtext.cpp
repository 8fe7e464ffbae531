// The run log as the log view shows it: decoded in the code page the run
// writes, escape sequences and control characters gone, even where a
// character or a sequence is cut between two pieces; and the line of its
// tail that says why a run failed.
#include "client/job/failurereason.h"
#include "client/job/logtext.h"
#include "platform/runoutputdecoder.h"

#include <QtTest>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

class tst_LogText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void forDisplay_data();
    void forDisplay();
    void splitAnywhere_data();
    void splitAnywhere();
    void overlongSequenceStaysBounded();
    void boundLines_data();
    void boundLines();
    void runOutput_data();
    void runOutput();
    void runOutputInOemCodePage();
    void failureReason_data();
    void failureReason();
    void failureMessage();
};

void tst_LogText::runOutput_data()
{
    QTest::addColumn<uint>("codePage"); // 0: the system's
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
#ifdef Q_OS_WIN
    // The same bytes, read by an English console (437) and by Windows' ANSI
    // code page (1252): only the first is what cmd.exe wrote.
    QTest::newRow("437") << 437u << QByteArray("\x84\x94\x8e ok") << QString::fromUtf8("äöÄ ok");
    QTest::newRow("1252") << 1252u << QByteArray("\x84\x94\x8e ok") << QString::fromUtf8("„”Ž ok");
    QTest::newRow("866") << 866u << QByteArray("\x8f\xe0\xa8\xa2\xa5\xe2") << QString::fromUtf8("Привет");
    // A Chinese console: two bytes a character, cut anywhere below.
    QTest::newRow("936") << 936u << QByteArray("\xd5\xfd\xd4\xda\xcf\xc2\xd4\xd8 50%\r\n")
                         << QString::fromUtf8("正在下载 50%\r\n");
    QTest::newRow("936, trail byte like a lead byte") << 936u << QByteArray("\xb0\xa1\xb0\xa1")
                                                      << QString::fromUtf8("啊啊");
#else
    QTest::newRow("locale, UTF-8") << 0u << QByteArray("\xe6\xad\xa3\xe5\x9c\xa8 50%\n")
                                   << QString::fromUtf8("正在 50%\n");
#endif
}

// Whole, and in two pieces cut at every byte: a character cut between two
// reads of the log comes out whole.
void tst_LogText::runOutput()
{
    QFETCH(uint, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    if (codePage == 0)
        QCOMPARE(RunOutputDecoder::decodeAll(bytes), text);
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        RunOutputDecoder decoder = codePage == 0 ? RunOutputDecoder() : RunOutputDecoder(codePage);
        QString joined = decoder.decode(bytes.left(cut));
        joined += decoder.decode(bytes.mid(cut));
        QVERIFY2(joined == text, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(joined)));
    }
}

// The run's log on this system reads in the console's code page, not in the
// ANSI one Qt calls local 8-bit: under Wine with an English locale, 437 and
// 1252, which read these bytes differently.
void tst_LogText::runOutputInOemCodePage()
{
#ifdef Q_OS_WIN
    if (GetOEMCP() == GetACP())
        QSKIP("this system's console and ANSI code pages are the same");
    const QByteArray bytes("\x84\x94\x8e\x81\x82\xa0\xe1");
    const QString oem = RunOutputDecoder(GetOEMCP()).decode(bytes);
    QVERIFY(oem != QString::fromLocal8Bit(bytes));
    RunOutputDecoder decoder;
    QCOMPARE(decoder.decode(bytes), oem);
    QCOMPARE(RunOutputDecoder::decodeAll(bytes), oem);
#else
    QSKIP("code pages are Windows'");
#endif
}

namespace {

// The Linux pack's end without a network: the download tool cannot resolve
// the site's name, then its summary, then the script's closing words.
const char *const noNameResolution =
        "Retrieving aria2 script...\n"
        "\n"
        "12/17 20:00:01 [\x1b[1;31mERROR\x1b[0m] CUID#7 - Download aborted. URI=https://uupdump.net/get.php?id=0b3f&pack=zh-cn&edition=professional&aria2=2\n"
        "Exception: [AbstractCommand.cc:351] errorCode=19 URI=https://uupdump.net/get.php?id=0b3f&pack=zh-cn&edition=professional&aria2=2\n"
        "  -> [NameResolver.cc:75] errorCode=19 Name resolution for uupdump.net failed: Temporary failure in name resolution\n"
        "\n"
        "Download Results:\n"
        "gid   |stat|avg speed  |path/URI\n"
        "======+====+===========+=======================================================\n"
        "3f2a1b|\x1b[1;31mERR\x1b[0m |       0B/s|/home/u/work/aria2_script.18211.txt\n"
        "\n"
        "Status Legend:\n"
        "(ERR):error occurred.\n"
        "\n"
        "aria2 will resume download if the transfer is restarted.\n"
        "If there are any errors, then see the log file. See '-l' option in help/man page for details.\n"
        "We have encountered an error while downloading files.\n";

} // namespace

// Which line says why: the service's reason before the advice that follows
// it, the download tool's innermost cause before its summary, a named error
// before the script's last words, redrawn progress lines apart; and one next
// step where the cause is known.
void tst_LogText::failureReason_data()
{
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("step"); // the start of the next step; empty: none

    const QString network = QStringLiteral("无法连接网络或解析服务器地址");
    const QString microsoft = QStringLiteral("UUP dump 服务暂时无法从微软获取数据");
    QTest::newRow("bundled pack: the service could not reach Microsoft")
            << "Retrieving aria2 script...\r\n"
               "Unable to retrieve data from Windows Update servers. Reason: WU_REQUEST_FAILED\r\n"
               "If this problem persists, most likely the set you are attempting to download was removed from "
               "Windows Update servers.\r\n"
            << "Unable to retrieve data from Windows Update servers. Reason: WU_REQUEST_FAILED" << microsoft;
    QTest::newRow("dev pack: no name resolution") << noNameResolution
            << "Name resolution for uupdump.net failed: Temporary failure in name resolution" << network;
    QTest::newRow("dev pack: a file the server no longer has")
            << "[#a1b2c3 1.0GiB/3.1GiB(32%) CN:16 DL:12MiB ETA:3m]\r"
               "[#a1b2c3 1.1GiB/3.1GiB(35%) CN:16 DL:12MiB ETA:2m]\r\n"
               "12/17 20:10:00 [ERROR] CUID#12 - Download aborted. URI=http://tlu.dl.delivery.mp.microsoft.com/filestreamingservice/files/6e1f\n"
               "Exception: [AbstractCommand.cc:403] errorCode=3 URI=http://tlu.dl.delivery.mp.microsoft.com/filestreamingservice/files/6e1f\n"
               "  -> [HttpSkipResponseCommand.cc:239] errorCode=3 Resource not found\n"
               "\n"
               "Status Legend:\n"
               "(ERR):error occurred.\n"
               "We have encountered an error while downloading files.\n"
            << "Resource not found" << "";
    QTest::newRow("bundled pack: a download aborted, progress redrawn")
            << "[#a1b2c3 0B/0B CN:1 DL:0B]\r[#a1b2c3 0B/0B CN:1 DL:0B]\r\n"
               "12/17 20:10:00 [ERROR] CUID#8 - Download aborted. URI=https://uupdump.net/get.php\r\n"
               "\r\n"
               "We have encountered an error while downloading files.\r\n"
            << "12/17 20:10:00 [ERROR] CUID#8 - Download aborted. URI=https://uupdump.net/get.php" << "";
    QTest::newRow("connection refused by a proxy")
            << "Exception: [AbstractCommand.cc:351] errorCode=1 URI=https://uupdump.net/get.php\n"
               "  -> [SocketCore.cc:1015] errorCode=1 Failed to establish connection, cause: Connection refused\n"
               "We have encountered an error while downloading files.\n"
            << "Failed to establish connection, cause: Connection refused" << network;
    QTest::newRow("the converter runs out of disk")
            << "Creating install.wim file...\n"
               "[ERROR] Error writing \"ISOFOLDER/sources/install.wim\": No space left on device\n"
               "Done.\n"
            << "[ERROR] Error writing \"ISOFOLDER/sources/install.wim\": No space left on device"
            << "磁盘空间不足";
    QTest::newRow("nothing names an error: the last line") << "Converting UUP files to ISO...\nDone.\n"
                                                           << "Done." << "";
    QTest::newRow("only the closing words") << "We have encountered an error while downloading files.\n"
                                            << "We have encountered an error while downloading files." << "";
    QTest::newRow("empty log") << "" << "" << "";
}

void tst_LogText::failureReason()
{
    QFETCH(QString, tail);
    QFETCH(QString, line);
    QFETCH(QString, step);
    QCOMPARE(FailureReason::reasonLine(tail), line);
    const QString next = FailureReason::nextStep(tail);
    if (step.isEmpty())
        QVERIFY2(next.isEmpty(), qPrintable(next));
    else
        QVERIFY2(next.startsWith(step), qPrintable(next));
    // One text for the window and the console program: no button named.
    QVERIFY(!next.contains(QStringLiteral("点击")) && !next.contains(QStringLiteral("按钮")));
}

// The message names the reason, the next step and the log's place; a line
// with markup stays text for whoever shows it.
void tst_LogText::failureMessage()
{
    QCOMPARE(FailureReason::runFailure(QStringLiteral("1"), QString::fromUtf8(noNameResolution), QStringLiteral("/w/uup_run.log")),
             QStringLiteral("转换脚本失败（退出码 1）：Name resolution for uupdump.net failed: Temporary failure in name resolution\n"
                            "无法连接网络或解析服务器地址：请检查网络连接，或设置代理后重试。\n"
                            "运行日志：%1").arg(QDir::toNativeSeparators(QStringLiteral("/w/uup_run.log"))));
    QCOMPARE(FailureReason::runFailure(QStringLiteral("2"), QString(), QStringLiteral("/w/uup_run.log")),
             QStringLiteral("转换脚本失败（退出码 2）。\n运行日志：%1").arg(QDir::toNativeSeparators(QStringLiteral("/w/uup_run.log"))));
    QCOMPARE(FailureReason::reasonLine(QStringLiteral("error: <b>x</b>\n")), QStringLiteral("error: <b>x</b>"));
    QCOMPARE(FailureReason::reasonLine(QString(3000, QLatin1Char('e'))).size(), FailureReason::LineLimit + 1);
}

void tst_LogText::forDisplay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "下载中 50%\n\tdone\n" << "下载中 50%\n\tdone\n";
    QTest::newRow("colour") << "\x1b[1;32mNOTICE\x1b[0m Download complete\n" << "NOTICE Download complete\n";
    QTest::newRow("cursor and erase") << "\x1b[2K\x1b[1Gline\n" << "line\n";
    QTest::newRow("private mode") << "\x1b[?25lhidden\x1b[?25h\n" << "hidden\n";
    QTest::newRow("OSC title ended by BEL") << "\x1b]0;aria2c\x07text" << "text";
    QTest::newRow("OSC link ended by ST") << "\x1b]8;;https://example.invalid/x\x1b\\link\x1b]8;;\x1b\\!"
                                          << "link!";
    QTest::newRow("charset selection") << "\x1b(Bx\x1b=y" << "xy";
    QTest::newRow("carriage returns and bells") << "a\r\nb\rc\x07\x08\x7f\n" << "a\nb\nc\n";
    // A download tool redraws its line after a lone CR: each drawing is a line.
    QTest::newRow("redrawn progress")
            << "[#3f2a1b 10MiB/2.0GiB(0%) CN:16 DL:5.0MiB]\r[#3f2a1b 20MiB/2.0GiB(0%) CN:16 DL:5.1MiB]\r\n"
            << "[#3f2a1b 10MiB/2.0GiB(0%) CN:16 DL:5.0MiB]\n[#3f2a1b 20MiB/2.0GiB(0%) CN:16 DL:5.1MiB]\n";
    QTest::newRow("CR at the very end") << "50%\r" << "50%\n";
    QTest::newRow("C1 controls") << QString::fromUtf8("a\xc2\x9b" "31mb") << "a31mb";
    QTest::newRow("CSI cut by a line feed") << "\x1b[12\nnext" << "\nnext";
    QTest::newRow("unfinished at the end is dropped") << "text\x1b[1;3" << "text";
}

void tst_LogText::forDisplay()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(LogText::forDisplay(text), shown);
}

void tst_LogText::splitAnywhere_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("colours") << "\x1b[1;32mNOTICE\x1b[0m ok\n" << "NOTICE ok\n";
    QTest::newRow("OSC with ST") << "a\x1b]0;title\x1b\\b\n" << "ab\n";
    QTest::newRow("escape then text") << "x\x1b" "7y" << "xy";
    // Cut between CR and LF, the pair is still one line end.
    QTest::newRow("CR LF and lone CRs") << "a\r\nb\rc\r\r\nd\r\n" << "a\nb\nc\n\nd\n";
}

void tst_LogText::splitAnywhere()
{
    // However the log is cut into two pieces, the view gets the same text.
    QFETCH(QString, text);
    QFETCH(QString, shown);
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        QString carry;
        QString joined = LogText::forDisplay(text.left(cut), &carry);
        joined += LogText::forDisplay(text.mid(cut), &carry);
        QVERIFY2(joined == shown, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QVERIFY(carry.isEmpty());
    }
}

void tst_LogText::overlongSequenceStaysBounded()
{
    // An OSC that never ends is not kept piece after piece.
    QString carry;
    QCOMPARE(LogText::forDisplay("ok\x1b]0;" + QString(10000, QLatin1Char('x')), &carry), QStringLiteral("ok"));
    QVERIFY(carry.isEmpty());
    QCOMPARE(LogText::forDisplay(QStringLiteral("\x1b]0;x"), &carry), QString());
    QCOMPARE(carry, QStringLiteral("\x1b]0;x"));
    QCOMPARE(LogText::forDisplay(QStringLiteral("\x07next\n"), &carry), QStringLiteral("next\n"));
}

void tst_LogText::boundLines_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("shown"); // with a limit of 4
    QTest::newRow("short lines stay") << QStringList{ "ab\ncd\n" } << "ab\ncd\n";
    QTest::newRow("a long line is cut") << QStringList{ "abcdefghij" } << "abcd\nefgh\nij";
    QTest::newRow("exactly the limit, then its end") << QStringList{ "abcd\nef" } << "abcd\nef";
    QTest::newRow("the line goes on in the next piece") << QStringList{ "ab", "cdef", "g\nh" } << "abcd\nefg\nh";
    QTest::newRow("a piece at the limit, then more") << QStringList{ "abcd", "e" } << "abcd\ne";
    QTest::newRow("empty pieces") << QStringList{ "", "abc", "", "de" } << "abcd\ne";
}

void tst_LogText::boundLines()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, shown);
    int column = 0;
    QString joined;
    for (const QString &piece : std::as_const(pieces))
        joined += LogText::boundLines(piece, &column, 4);
    QCOMPARE(joined, shown);
    QCOMPARE(column, int(shown.size() - shown.lastIndexOf(QLatin1Char('\n')) - 1));
}

QTEST_GUILESS_MAIN(tst_LogText)
#include "tst_logtext.moc"
