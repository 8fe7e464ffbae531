// The run log as the log view shows it: escape sequences and control
// characters gone, even where a sequence is cut between two pieces.
#include "client/logtext.h"

#include <QtTest>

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
};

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
    QTest::newRow("carriage returns and bells") << "a\r\nb\rc\x07\x08\x7f\n" << "a\nbc\n";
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
