// The expander of the conversion pack against hostile archives, on every
// system: nothing lands outside the work folder, no file outgrows what its
// entry declared, a link in the work folder is replaced rather than written
// through, and on POSIX what is written gets ordinary modes.
#include "platform/zipexpander.h"
#include "testhelpers.h"
#include "zipwriter.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// Each test runs in a layout made afresh by init(): a temporary folder holding pack.zip and,
// beside it, the work folder w. QtTest calls init() before each test function and before each row
// of a data-driven one. Since the two are siblings, an entry that climbs one level out of w turns
// up as a third name in the parent, where hostilePacks() looks for it.
class tst_ZipExpander : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void hostilePacks_data();
    void hostilePacks();
    void ordinaryModes();
    void replacesLinksInWorkFolder();
    void refusesLinkedFolder();
    void stopsWhenCancelled();

private:
    QString writeZip(const QByteArray &zip);
    Platform::ExtractResult expand(const QByteArray &zip, qint64 space = -1);

    std::unique_ptr<QTemporaryDir> base;
    QString workDir;
};

void tst_ZipExpander::init()
{
    // Assigning here destroys the QTemporaryDir of the test before, which deletes its tree, so no
    // row sees files that another row left.
    base = std::make_unique<QTemporaryDir>();
    QVERIFY(base->isValid());
    workDir = base->filePath(QStringLiteral("w"));
    QVERIFY(QDir().mkpath(workDir));
}

QString tst_ZipExpander::writeZip(const QByteArray &zip)
{
    const QString path = base->filePath(QStringLiteral("pack.zip"));
    QFile file(path);
    // A failed or short write gives an empty path, which expand() hands on as it is. On success
    // the QFile closes when it goes out of scope, so the bytes are flushed before the expander
    // opens the file.
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size())
        return QString();
    return path;
}

Platform::ExtractResult tst_ZipExpander::expand(const QByteArray &zip, qint64 space)
{
    ZipExpander::Limits limits;
    // The default of -1 serves the rows in which space must not be the reason for a refusal; the
    // row that tests the limit passes a byte count.
    limits.spaceBytes = space;
    return ZipExpander::expand(writeZip(zip), workDir, limits);
}

namespace {

#ifndef Q_OS_WIN
// lstat() looks at a link itself and not at its target. A failed call gives 0, which matches none
// of the modes expected below, so a missing file fails the comparison. The result holds the file
// type bits too, hence the mask 07777 at the callers.
quint32 modeOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode;
}
#endif

// A symbolic link to a file, as the system makes them (on Windows only with
// the right to, and never under Wine).
bool makeFileLink(const QString &target, const QString &link)
{
#ifdef Q_OS_WIN
    // The Windows call takes the link first and the target second, the reverse of QFile::link().
    // The UTF-16 buffers belong to temporaries that live until the call returns.
    return CreateSymbolicLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(link).utf16()),
                               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
#else
    return QFile::link(target, link);
#endif
}

ZipWriter manyEntries(int count)
{
    ZipWriter zip;
    for (int i = 0; i < count; ++i)
        zip.addFile(QStringLiteral("f/%1").arg(i), QByteArray());
    return zip;
}

} // namespace

void tst_ZipExpander::hostilePacks_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<qint64>("space");
    QTest::addColumn<QString>("refusal"); // regular expression; empty: expands
    const qint64 free = -1;
    // hostilePacks() repeats this path as a literal when it checks that nothing was written there,
    // so the two must change together.
    const QString outside = QDir::tempPath() + QStringLiteral("/kilnworth-zipexpander-outside.txt");
    const QByteArray twoMiB(2 * 1024 * 1024, '\0');

    ZipWriter normal;
    // The numbers are Unix modes in octal with the file type in the upper digits: 0100000 is a
    // regular file, 0040000 a folder, 0060000 a block device and 0010000 a fifo.
    normal.addFile(QStringLiteral("uup_download_windows.cmd"), "@echo off\r\n", 0100666);
    normal.addFile(QStringLiteral("files/"), QByteArray(), 0040777);
    normal.addFile(QStringLiteral("files/convert.sh"), "#!/bin/bash\n", 0100666);
    // hostilePacks() checks this name and its 1500 bytes in any row that expects success, so
    // another row with an empty refusal needs the same entry.
    normal.addSized(QStringLiteral("files/packed.txt"), QByteArray(1500, 'a'), true, -1);
    QTest::newRow("ordinary pack") << normal.archive() << free << "";

    // The 16-bit count wraps to 0: a reader that trusts it sees nothing and
    // lets the link at the end through.
    ZipWriter wrapped = manyEntries(65535);
    // The expected message names the full number, 65,535 and this one, so the refusal has to come
    // from counting the entries themselves.
    wrapped.addSymlink(QStringLiteral("uup_autorun.sh"), QFile::encodeName(outside));
    QTest::newRow("65,536 entries, the last a link") << wrapped.archive() << free << "^转换包的条目过多（65536 个）$";
    ZipWriter honest64 = manyEntries(65536);
    honest64.declareCount(65536, true);
    QTest::newRow("65,536 entries in ZIP64") << honest64.archive() << free << "^转换包的条目过多";
    ZipWriter over64;
    over64.addFile(QStringLiteral("a"), "x");
    over64.addFile(QStringLiteral("b"), "x");
    // Two entries with five declared here, two with one declared below. Both have to be refused as
    // an invalid ZIP, so the hidden link is not the reason given.
    over64.declareCount(5, true);
    QTest::newRow("ZIP64 count above the directory") << over64.archive() << free << "^转换包不是有效的 ZIP 文件";
    ZipWriter under64;
    under64.addFile(QStringLiteral("a"), "x");
    under64.addSymlink(QStringLiteral("b"), "/etc");
    under64.declareCount(1, true);
    QTest::newRow("ZIP64 count hiding a link") << under64.archive() << free << "^转换包不是有效的 ZIP 文件";

    const struct
    {
        const char *row;
        QString name;
    } escaping[] = {
        { "parent component", QStringLiteral("files/../../outside.txt") },
        { "absolute name", outside },
        { "backslash parent", QStringLiteral("..\\outside.txt") },
        { "drive letter", QStringLiteral("C:\\outside.txt") },
    };
    // The first name goes down into files and up twice, which ends beside w. The backslash and
    // drive letter rows have no platform condition, so they must be refused on POSIX too, where a
    // backslash is an ordinary character in a name.
    for (const auto &row : escaping) {
        ZipWriter zip;
        zip.addFile(QStringLiteral("uup_download_windows.cmd"), "x");
        zip.addFile(row.name, "x");
        QTest::newRow(row.row) << zip.archive() << free << "^转换包中的条目“.*”会写到工作目录之外$";
    }
    ZipWriter link;
    link.addFile(QStringLiteral("uup_download_windows.cmd"), "x");
    link.addSymlink(QStringLiteral("files"), "/tmp");
    QTest::newRow("symbolic link") << link.archive() << free << "^转换包中的条目“files”是符号链接$";
    ZipWriter device;
    device.addFile(QStringLiteral("disk"), QByteArray(), 0060660);
    QTest::newRow("block device") << device.archive() << free << "特殊文件";
    ZipWriter fifo;
    fifo.addFile(QStringLiteral("pipe"), QByteArray(), 0010644);
    QTest::newRow("fifo") << fifo.archive() << free << "特殊文件";

    ZipWriter storedLie;
    // 2 MiB of data is declared as 1000 bytes. Some output may exist when the refusal comes, but
    // the size bound at the end of hostilePacks() fails the row if the whole content was written.
    storedLie.addSized(QStringLiteral("big.bin"), twoMiB, false, 1000);
    QTest::newRow("stored entry larger than declared") << storedLie.archive() << free << "^转换包";
    ZipWriter deflatedLie;
    deflatedLie.addSized(QStringLiteral("bomb.bin"), twoMiB, true, 1000);
    QTest::newRow("deflated entry larger than declared") << deflatedLie.archive() << free << "^转换包";
    ZipWriter shortEntry;
    shortEntry.addSized(QStringLiteral("short.bin"), "0123456789", true, 1000);
    QTest::newRow("entry shorter than declared") << shortEntry.archive() << free << "^转换包";
    ZipWriter missing64;
    // In a ZIP directory 0xFFFFFFFF in a size field means that the real size stands in a ZIP64
    // extra field.
    missing64.addSized(QStringLiteral("a.bin"), "x", false, 0xFFFFFFFF);
    QTest::newRow("size pointing to absent ZIP64 fields") << missing64.archive() << free
                                                          << "^转换包不是有效的 ZIP 文件：Zip archive inconsistent$";
    ZipWriter roomy;
    roomy.addFile(QStringLiteral("a.bin"), QByteArray(1500, 'a'));
    roomy.addFile(QStringLiteral("b.bin"), QByteArray(1500, 'b'));
    // Each file fits in 2000 bytes but together they need 3000, so the sum has to be compared.
    QTest::newRow("more than the free space") << roomy.archive() << qint64(2000) << "超过可用空间 2000 字节";
    QByteArray truncated = normal.archive();
    // The end record of a ZIP without a comment is 22 bytes, so 30 takes all of it and the tail of
    // the directory before it.
    truncated.chop(30);
    QTest::newRow("truncated") << truncated << free << "^转换包不是有效的 ZIP 文件";
}

void tst_ZipExpander::hostilePacks()
{
    QFETCH(QByteArray, zip);
    QFETCH(qint64, space);
    QFETCH(QString, refusal);
    const Platform::ExtractResult result = expand(zip, space);
    if (refusal.isEmpty()) {
        QVERIFY2(result.ok, qPrintable(result.errorText));
        QCOMPARE(QFile(workDir + "/files/packed.txt").size(), 1500);
    } else {
        QVERIFY(!result.ok);
        QVERIFY2(QRegularExpression(refusal).match(result.errorText).hasMatch(), qPrintable(result.errorText));
    }

    // Nothing beside W, no link inside it, no file beyond what honest entries hold.
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/kilnworth-zipexpander-outside.txt")));
    QCOMPARE(QDir(base->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList({ "pack.zip", "w" }));
    // Without FollowSymlinks the iterator reports a link but does not descend through it, so the
    // walk stays inside w.
    QDirIterator it(workDir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QVERIFY2(!info.isSymLink(), qPrintable(info.filePath()));
        QVERIFY2(info.isDir() || info.size() <= 1500, qPrintable(info.filePath()));
    }
}

void tst_ZipExpander::ordinaryModes()
{
#ifdef Q_OS_WIN
    QSKIP("Windows files have no modes to set");
#else
    // Real packs record 0666; the umask must not decide either.
    ZipWriter zip;
    zip.addFile(QStringLiteral("uup_download_linux.sh"), "#!/bin/bash\n", 0100666);
    zip.addFile(QStringLiteral("ConvertConfig.ini"), "[convert-UUP]\n", 0104777); // setuid too
    zip.addFile(QStringLiteral("files/"), QByteArray(), 0040777);
    zip.addFile(QStringLiteral("files/tool.sh"), "#!/bin/bash\n", 0100777);
    zip.addFile(QStringLiteral("deep/er/x.txt"), "x", 0100600);
    // With a mask of 0 a file keeps whatever mode it was created with, so only modes set on
    // purpose pass below. The mask belongs to the whole process and is put back before the first
    // check, because a failing check returns at once.
    const mode_t oldMask = ::umask(0);
    const Platform::ExtractResult result = expand(zip.archive());
    ::umask(oldMask);
    QVERIFY2(result.ok, qPrintable(result.errorText));
    // The recorded mode does not decide the result: this script was recorded without an execute
    // bit and gets 0755, while files/tool.sh was recorded with one and gets 0644.
    QCOMPARE(modeOf(workDir + "/uup_download_linux.sh") & 07777, 0755u);
    QCOMPARE(modeOf(workDir + "/ConvertConfig.ini") & 07777, 0644u);
    QCOMPARE(modeOf(workDir + "/files") & 07777, 0755u);
    QCOMPARE(modeOf(workDir + "/files/tool.sh") & 07777, 0644u);
    // The archive has no entry for deep or deep/er, so this folder exists only because the file
    // below it needed it.
    QCOMPARE(modeOf(workDir + "/deep/er") & 07777, 0755u);
    QCOMPARE(modeOf(workDir + "/deep/er/x.txt") & 07777, 0644u);
#endif
}

void tst_ZipExpander::replacesLinksInWorkFolder()
{
    // A link left in W under an entry's name is replaced, not written through.
    const QString outside = base->filePath(QStringLiteral("outside.txt"));
    QFile sentinel(outside);
    QVERIFY(sentinel.open(QIODevice::WriteOnly));
    sentinel.write("keep");
    sentinel.close();
    if (!makeFileLink(outside, workDir + "/ConvertConfig.ini"))
        QSKIP("this system makes no symbolic links here");
    ZipWriter zip;
    zip.addFile(QStringLiteral("ConvertConfig.ini"), "[convert-UUP]\n");
    const Platform::ExtractResult result = expand(zip.archive());
    QVERIFY2(result.ok, qPrintable(result.errorText));
    QVERIFY(!QFileInfo(workDir + "/ConvertConfig.ini").isSymbolicLink());
    QVERIFY(sentinel.open(QIODevice::ReadOnly));
    // The old content also shows that the target was not truncated through the link.
    QCOMPARE(sentinel.readAll(), QByteArray("keep"));
}

void tst_ZipExpander::refusesLinkedFolder()
{
    const QString outside = base->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    if (!TestHelpers::makeFolderLink(outside, workDir + "/files"))
        QSKIP("this system makes no folder links here");
    ZipWriter zip;
    zip.addFile(QStringLiteral("files/payload.sh"), "x");
    // Unlike a linked file, a linked folder on the way to an entry is not replaced: the expansion
    // fails. Written through, the payload would appear in the outside folder.
    QVERIFY(!expand(zip.archive()).ok);
    QVERIFY(QDir(outside).isEmpty());
}

void tst_ZipExpander::stopsWhenCancelled()
{
    ZipWriter zip;
    zip.addFile(QStringLiteral("uup_download_windows.cmd"), "@echo off\r\n");
    zip.addFile(QStringLiteral("files/big.bin"), QByteArray(300 * 1024, 'b'));
    // The flag is already set when the expansion starts, so not even the small first entry may
    // remain in w.
    const std::atomic_bool cancelled(true);
    ZipExpander::Limits limits;
    limits.cancelled = &cancelled;
    const Platform::ExtractResult result = ZipExpander::expand(writeZip(zip.archive()), workDir, limits);
    QVERIFY(!result.ok);
    QCOMPARE(result.errorText, QStringLiteral("解压已取消"));
    QVERIFY(QDir(workDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden));
}

QTEST_GUILESS_MAIN(tst_ZipExpander)
#include "tst_zipexpander.moc"
