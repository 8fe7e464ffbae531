// The job's rewrites of the conversion pack and its file naming, and the
// platform pieces the monitor and the checksum stand on.
#include "client/jobfiles.h"
#include "client/workfolderrules.h"
#include "platform/filelisting.h"
#include "platform/launchscripts.h"
#include "platform/sha256.h"
#include "platform/zipcheck.h"

#include <QSet>
#include <QtTest>

class tst_JobFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pauseLines_data();
    void pauseLines();
    void pauseLinesKeepOtherBytes();
    void unattendedArgument_data();
    void unattendedArgument();
    void convertConfig_data();
    void convertConfig();
    void autorun_data();
    void autorun();
    void zipName_data();
    void zipName();
    void freeName_data();
    void freeName();
    void autorunCanName_data();
    void autorunCanName();
    void workFolderProblem_data();
    void workFolderProblem();
    void workFolderIn();
    void workFolderRules_data();
    void workFolderRules();
    void defaultWorkFolder_data();
    void defaultWorkFolder();
    void outputFolderNotice_data();
    void outputFolderNotice();
    void folderContentSize();
    void listedFiles();
    void sha256Digest_data();
    void sha256Digest();
    void expandCommand();
    void posixAutorunQuotesPath();
    void zipEntryCheck_data();
    void zipEntryCheck();
    void zipEntryName();
};

void tst_JobFiles::pauseLines_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    const QString removed = QStringLiteral("rem [Kilnworth] pause removed");
    QTest::newRow("LF forms") << "pause\n  pause\npause\t\npause >nul\n"
                              << removed + "\n" + removed + "\n" + removed + "\npause >nul\n";
    QTest::newRow("CR LF keeps its line end")
            << "@echo off\r\npause\r\n    pause\r\npause \t\r\nPAUSE\r\necho x || (pause & exit /b 1)\r\n"
            << "@echo off\r\n" + removed + "\r\n" + removed + "\r\n" + removed
                       + "\r\nPAUSE\r\necho x || (pause & exit /b 1)\r\n";
    QTest::newRow("last line without line end") << "echo\npause" << "echo\n" + removed;
    QTest::newRow("word inside other words stays") << "pauses\nnopause\n" << "pauses\nnopause\n";
}

void tst_JobFiles::pauseLines()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QCOMPARE(JobFiles::removePauseLines(script), expected);
}

void tst_JobFiles::pauseLinesKeepOtherBytes()
{
    // A GBK script: every byte outside the replaced line comes back as it was.
    QByteArray bytes = "@echo off\r\necho \xd5\xfd\xd4\xda\xcf\xc2\xd4\xd8\r\npause\r\n\x80\xff\xfe\r\n";
    const QString rewritten = JobFiles::removePauseLines(QString::fromLatin1(bytes));
    QCOMPARE(rewritten.toLatin1(),
             QByteArray("@echo off\r\necho \xd5\xfd\xd4\xda\xcf\xc2\xd4\xd8\r\nrem [Kilnworth] pause removed\r\n\x80\xff\xfe\r\n"));
}

void tst_JobFiles::unattendedArgument_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("argument");
    QTest::newRow("real form") << "if NOT \"%cd%\"==\"%cd: =%\" (\r\nif \"[%1]\" == \"[49127c4b-02dc-482e-ac4f-ec4d659b7547]\" goto :START_PROCESS\r\n"
                               << "49127c4b-02dc-482e-ac4f-ec4d659b7547";
    QTest::newRow("first of two") << "if  \"[%1]\"==\"[AAA]\" x\nif \"[%1]\" == \"[BBB]\" y" << "AAA";
    QTest::newRow("none") << "@echo off\r\ngoto :START_PROCESS\r\n" << "";
    QTest::newRow("upper-case IF is not it") << "IF \"[%1]\" == \"[AAA]\" x" << "";
    QTest::newRow("other characters end the word") << "if \"[%1]\" == \"[A_B]\" x" << "";
}

void tst_JobFiles::unattendedArgument()
{
    QFETCH(QString, script);
    QFETCH(QString, argument);
    QCOMPARE(JobFiles::unattendedArgument(script), argument);
}

void tst_JobFiles::convertConfig_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded CR LF key") << "[convert-UUP]\r\nAutoStart    =1\r\nAutoExit     =0\r\nAddUpdates   =0\r\n"
                                      << "[convert-UUP]\r\nAutoStart    =1\r\nAutoExit     =1\nAddUpdates   =0\r\n";
    QTest::newRow("indent and comment") << "  AutoExit = 0 ; comment\n" << "  AutoExit =1\n";
    QTest::newRow("no equals sign stays") << "AutoExit\n" << "AutoExit\n";
    QTest::newRow("lower case stays") << "autoexit=0\n" << "autoexit=0\n";
    QTest::newRow("longer key changes too") << "AutoExitNow=0" << "AutoExitNow=1";
    QTest::newRow("no AutoExit line") << "AutoStart=1\r\n" << "AutoStart=1\r\n";
    // Older packs have no AutoExit key: it is added below the section header,
    // with the file's own line ends.
    QTest::newRow("older pack, CR LF") << "[convert-UUP]\r\nAutoStart    =1\r\nAddUpdates   =0\r\n"
                                       << "[convert-UUP]\r\nAutoExit=1\r\nAutoStart    =1\r\nAddUpdates   =0\r\n";
    QTest::newRow("older pack, LF") << "[convert-UUP]\nAutoStart=1\n" << "[convert-UUP]\nAutoExit=1\nAutoStart=1\n";
    QTest::newRow("header is the last line") << "; settings\r\n[convert-UUP]"
                                             << "; settings\r\n[convert-UUP]\r\nAutoExit=1";
    QTest::newRow("a commented key does not count") << "[Other]\nx=1\n[convert-UUP]\n;AutoExit=0\n"
                                                    << "[Other]\nx=1\n[convert-UUP]\nAutoExit=1\n;AutoExit=0\n";
}

void tst_JobFiles::convertConfig()
{
    QFETCH(QString, ini);
    QFETCH(QString, expected);
    QCOMPARE(JobFiles::editConvertConfig(ini), expected);
}

void tst_JobFiles::autorun_data()
{
    QTest::addColumn<QString>("workDir");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("with argument") << "C:/Kilnworth/work" << "ABC-1"
            << QByteArray("@echo off\r\ncd /d \"C:/Kilnworth/work\"\r\ncall \"C:/Kilnworth/work\\uup_download_windows.cmd\" ABC-1"
                          " <nul >> \"C:/Kilnworth/work\\uup_run.log\" 2>&1\r\n(echo %ERRORLEVEL%)> \"C:/Kilnworth/work\\uup_done.flag\"\r\n");
    QTest::newRow("without argument: one space") << "C:/w" << ""
            << QByteArray("@echo off\r\ncd /d \"C:/w\"\r\ncall \"C:/w\\uup_download_windows.cmd\""
                          " <nul >> \"C:/w\\uup_run.log\" 2>&1\r\n(echo %ERRORLEVEL%)> \"C:/w\\uup_done.flag\"\r\n");
    QTest::newRow("percent doubled, quote kept") << "C:/a%1b'c/work" << ""
            << QByteArray("@echo off\r\ncd /d \"C:/a%%1b'c/work\"\r\ncall \"C:/a%%1b'c/work\\uup_download_windows.cmd\""
                          " <nul >> \"C:/a%%1b'c/work\\uup_run.log\" 2>&1\r\n(echo %ERRORLEVEL%)> \"C:/a%%1b'c/work\\uup_done.flag\"\r\n");
    QTest::newRow("outside Latin-1 becomes ?") << QString::fromUtf8("C:/用户/work") << ""
            << QByteArray("@echo off\r\ncd /d \"C:/\?\?/work\"\r\ncall \"C:/\?\?/work\\uup_download_windows.cmd\""
                          " <nul >> \"C:/\?\?/work\\uup_run.log\" 2>&1\r\n(echo %ERRORLEVEL%)> \"C:/\?\?/work\\uup_done.flag\"\r\n");
}

void tst_JobFiles::autorun()
{
    QFETCH(QString, workDir);
    QFETCH(QString, argument);
    QFETCH(QByteArray, expected);
    QCOMPARE(JobFiles::autorunScript(workDir, argument), expected);
}

void tst_JobFiles::zipName_data()
{
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "22621.1" << "zh-cn" << "PROFESSIONAL" << "uup_22621.1_zh-cn_professional.zip";
    QTest::newRow("unsafe characters") << "226 21/x" << QString::fromUtf8("zh-é") << "Core_N"
                                       << "uup_226_21_x_zh-__core_n.zip";
}

void tst_JobFiles::zipName()
{
    QFETCH(QString, build);
    QFETCH(QString, lang);
    QFETCH(QString, edition);
    QFETCH(QString, name);
    QCOMPARE(JobFiles::zipFileName(build, lang, edition), name);
}

void tst_JobFiles::freeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << "x.iso" << QStringList() << "x.iso";
    QTest::newRow("second") << "x.iso" << QStringList{ "x.iso" } << "x (2).iso";
    QTest::newRow("third") << "x.iso" << QStringList{ "x.iso", "x (2).iso" } << "x (3).iso";
    QTest::newRow("upper-case suffix kept") << "X.ISO" << QStringList{ "X.ISO" } << "X (2).ISO";
    QTest::newRow("last dot only") << "a.b.iso" << QStringList{ "a.b.iso" } << "a.b (2).iso";
    QTest::newRow("no dot") << "image" << QStringList{ "image" } << "image (2)";
    QTest::newRow("placeholder text in name") << "%2.iso" << QStringList{ "%2.iso" } << "%2 (2).iso";
}

void tst_JobFiles::freeName()
{
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    const QSet<QString> used(taken.begin(), taken.end());
    QCOMPARE(JobFiles::freeFileName(name, [&used](const QString &n) { return used.contains(n); }), expected);
}

void tst_JobFiles::autorunCanName_data()
{
    QTest::addColumn<QString>("workDir");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "C:/Kilnworth/work" << true;
    QTest::newRow("percent and quote") << "C:/a%1b'c/work" << true;
    QTest::newRow("Latin-1 letter") << QString::fromUtf8("C:/Jürgen/work") << true;
    QTest::newRow("Chinese user folder") << QString::fromUtf8("C:/Users/张三/Kilnworth/work") << false;
    QTest::newRow("double quote") << "C:/a\"b/work" << false;
    QTest::newRow("line feed") << "C:/a\nb/work" << false;
}

void tst_JobFiles::autorunCanName()
{
    QFETCH(QString, workDir);
    QFETCH(bool, accepted);
    QCOMPARE(JobFiles::autorunCanName(workDir), accepted);
}

void tst_JobFiles::workFolderProblem_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("problem"); // a piece of the reason; empty: accepted
    QTest::newRow("plain") << "C:/Kilnworth/work" << "";
    QTest::newRow("plain, native separators") << "D:\\UUP_work-2\\a.b" << "";
    QTest::newRow("punctuation read literally") << "C:/it's/[x]{y}+~#@$" << "";
    QTest::newRow("blank") << "C:/My Work" << QString::fromUtf8("空格");
    QTest::newRow("tab") << "C:/My\tWork" << QString::fromUtf8("空格");
    QTest::newRow("Chinese user folder") << QString::fromUtf8("C:/Users/张三/Downloads/Kilnworth/work")
                                         << QString::fromUtf8("「张」");
    QTest::newRow("Latin-1 letter") << QString::fromUtf8("C:/Jürgen/work") << QString::fromUtf8("「ü」");
    QTest::newRow("percent") << "C:/50%off/work" << QString::fromUtf8("「%」");
    QTest::newRow("exclamation mark") << "C:/wow!/work" << QString::fromUtf8("「!」");
    QTest::newRow("ampersand") << "C:/a&b/work" << QString::fromUtf8("「&」");
    QTest::newRow("parenthesis") << "C:/a(1)/work" << QString::fromUtf8("「(」");
    QTest::newRow("relative") << "work" << QString::fromUtf8("完整路径");
    QTest::newRow("empty") << "" << QString::fromUtf8("未选择");
}

void tst_JobFiles::workFolderProblem()
{
    QFETCH(QString, folder);
    QFETCH(QString, problem);
#ifndef Q_OS_WIN
    if (folder.startsWith(QLatin1String("C:")) || folder.startsWith(QLatin1String("D:")))
        folder = QLatin1Char('/') + folder.mid(3); // absolute on this system, same characters
#endif
    const QString reason = JobFiles::workFolderProblem(folder);
    if (problem.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(problem), qPrintable(reason));
}

void tst_JobFiles::workFolderIn()
{
    // A job deletes and moves files in its work folder: a folder holding the
    // user's own files gets a subfolder instead.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(QDir(root).mkpath("empty"));
    QVERIFY(QDir(root).mkpath("used"));
    QVERIFY(QDir(root).mkpath("old job"));
    QFile mine(root + "/used/holiday.iso");
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.close();
    QFile script(root + "/old job/uup_download_windows.cmd");
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.close();
    QCOMPARE(JobFiles::workFolderIn(root + "/empty"), root + "/empty");
    QCOMPARE(JobFiles::workFolderIn(root + "/used/"), root + "/used/KilnworthWork");
    QCOMPARE(JobFiles::workFolderIn(root + "/old job"), root + "/old job");
    // A job that ended before its pack was expanded leaves only its record.
    QVERIFY(QDir(root).mkpath("recorded"));
    QFile record(root + "/recorded/kilnworth_job.json");
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.close();
    QCOMPARE(JobFiles::workFolderIn(root + "/recorded"), root + "/recorded");
}

namespace {

// A Windows user's system as the folder rules see it: OneDrive roots from
// the environment, "Z:" mapped to a share.
FolderEnvironment windowsUser(const QStringList &cloudRoots = {})
{
    FolderEnvironment environment;
    environment.batchRun = true;
    environment.cloudRoots = cloudRoots;
    environment.fallbackParent = QStringLiteral("C:/");
    environment.onNetworkDrive = [](const QString &path) { return path.startsWith(QLatin1String("Z:"), Qt::CaseInsensitive); };
    return environment;
}

FolderEnvironment linuxUser()
{
    FolderEnvironment environment;
    environment.fallbackParent = QStringLiteral("/home/zw");
    return environment;
}

} // namespace

void tst_JobFiles::workFolderRules_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("problem"); // a piece of the reason; empty: accepted
    QTest::newRow("ASCII folder") << "C:\\Tools\\Kilnworth\\work" << true << "";
    QTest::newRow("Chinese user name") << QString::fromUtf8("C:\\Users\\张伟\\Desktop\\Kilnworth\\work") << true
                                       << QString::fromUtf8("「张」");
    QTest::newRow("blank in user name") << "C:\\Users\\Zhang Wei\\Downloads\\work" << true
                                        << QString::fromUtf8("空格");
    QTest::newRow("OneDrive root, ASCII") << "D:\\OneDrive\\Kilnworth\\work" << true << "OneDrive";
    QTest::newRow("OneDrive, other case") << "d:/onedrive/work" << true << "OneDrive";
    QTest::newRow("OneDrive itself") << "D:\\OneDrive" << true << "OneDrive";
    QTest::newRow("beside OneDrive, not in it") << "D:\\OneDriveBackup\\work" << true << "";
    QTest::newRow("business OneDrive") << "C:\\Users\\zw\\OneDrive - Contoso\\Desktop\\work" << true
                                       << "OneDrive";
    QTest::newRow("mapped network drive") << "Z:\\isos\\work" << true << QString::fromUtf8("网络驱动器");
    QTest::newRow("UNC path") << "\\\\server\\share\\work" << true << QString::fromUtf8("网络路径");
    QTest::newRow("UNC path, forward slashes") << "//server/share/work" << true << QString::fromUtf8("网络路径");
    QTest::newRow("relative") << "work" << true << QString::fromUtf8("完整路径");
    QTest::newRow("empty") << "" << true << QString::fromUtf8("未选择");
    // The POSIX script takes any letter; only blanks split its words.
    QTest::newRow("Linux, Chinese user name") << QString::fromUtf8("/home/张伟/Kilnworth/work") << false << "";
    QTest::newRow("Linux, blank") << "/home/zw/My Files/work" << false << QString::fromUtf8("空格");
    QTest::newRow("Linux, tab") << "/home/zw/a\tb" << false << QString::fromUtf8("空格");
    QTest::newRow("Linux, relative") << "work" << false << QString::fromUtf8("完整路径");
}

void tst_JobFiles::workFolderRules()
{
    QFETCH(QString, folder);
    QFETCH(bool, windows);
    QFETCH(QString, problem);
    const FolderEnvironment environment =
            windows ? windowsUser({ QString::fromUtf8("C:\\Users\\张伟\\OneDrive"),
                                    "C:\\Users\\zw\\OneDrive - Contoso", "D:\\OneDrive" })
                    : linuxUser();
    const QString reason = WorkFolderRules::problem(folder, environment);
    if (problem.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(problem), qPrintable(reason));
}

// The folder a new user gets without choosing one: beside the program when
// the run can use it, else at the root of the system drive, with the reason.
void tst_JobFiles::defaultWorkFolder_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason"); // a piece of it; empty: none
    QTest::newRow("ASCII") << "C:/Tools/Kilnworth" << true << "C:/Tools/Kilnworth/work" << "";
    QTest::newRow("Chinese user name") << QString::fromUtf8("C:/Users/张伟/Desktop/Kilnworth") << true
                                       << "C:/KilnworthWork" << QString::fromUtf8("「张」");
    QTest::newRow("blank") << "C:/Users/Zhang Wei/Downloads/Kilnworth" << true << "C:/KilnworthWork"
                           << QString::fromUtf8("空格");
    QTest::newRow("OneDrive desktop") << "C:/Users/zw/OneDrive/Desktop/Kilnworth" << true << "C:/KilnworthWork"
                                      << "OneDrive";
    QTest::newRow("business OneDrive") << "C:/Users/zw/OneDrive - Contoso/Kilnworth" << true << "C:/KilnworthWork"
                                       << "OneDrive";
    QTest::newRow("mapped drive") << "Z:/apps/Kilnworth" << true << "C:/KilnworthWork"
                                  << QString::fromUtf8("网络驱动器");
    QTest::newRow("UNC") << "//server/apps/Kilnworth" << true << "C:/KilnworthWork" << QString::fromUtf8("网络路径");
    QTest::newRow("Linux, Chinese user name") << QString::fromUtf8("/home/张伟/kilnworth") << false
                                              << QString::fromUtf8("/home/张伟/kilnworth/work") << "";
    QTest::newRow("Linux, blank") << "/home/zw/My Apps/kilnworth" << false << "/home/zw/KilnworthWork"
                                  << QString::fromUtf8("空格");
}

void tst_JobFiles::defaultWorkFolder()
{
    QFETCH(QString, programFolder);
    QFETCH(bool, windows);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    const FolderEnvironment environment =
            windows ? windowsUser({ "C:\\Users\\zw\\OneDrive", "C:\\Users\\zw\\OneDrive - Contoso" })
                    : linuxUser();
    const WorkFolderRules::DefaultFolder chosen = WorkFolderRules::defaultFolder(programFolder, environment);
    QCOMPARE(chosen.folder, folder);
    if (reason.isEmpty())
        QVERIFY2(chosen.besideProblem.isEmpty(), qPrintable(chosen.besideProblem));
    else
        QVERIFY2(chosen.besideProblem.contains(reason), qPrintable(chosen.besideProblem));
    // What it falls back to is itself a folder the run can use.
    QVERIFY2(WorkFolderRules::problem(chosen.folder, environment).isEmpty(), qPrintable(chosen.folder));
}

void tst_JobFiles::outputFolderNotice_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("notice");
    QTest::newRow("Downloads redirected to OneDrive") << "C:\\Users\\zw\\OneDrive\\Downloads" << true;
    QTest::newRow("plain folder") << "C:\\Users\\zw\\Downloads" << false;
    QTest::newRow("next to the root") << "C:\\Users\\zw\\OneDrive2" << false;
    QTest::newRow("not set") << "" << false;
}

void tst_JobFiles::outputFolderNotice()
{
    QFETCH(QString, output);
    QFETCH(bool, notice);
    const QString text = WorkFolderRules::outputNotice(output, windowsUser({ "C:\\Users\\zw\\OneDrive" }));
    QCOMPARE(!text.isEmpty(), notice);
    QVERIFY(!text.contains(QLatin1Char('\n')));
}

// The monitor's listing of "UUPs": the files QDir::Files would list, with
// their sizes and modification times, and nothing else.
void tst_JobFiles::listedFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/UUPs");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    const QDateTime stamp = QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00.250Z"), Qt::ISODate);
    for (const auto &[name, size] : { std::pair{ "a.cab", 5 }, std::pair{ "Ünïcode b.esd.aria2", 0 } }) {
        QFile file(folder + QLatin1Char('/') + QString::fromUtf8(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
#ifndef Q_OS_WIN
    QFile hidden(folder + QStringLiteral("/.hidden"));
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(folder + QStringLiteral("/a.cab"), folder + QStringLiteral("/link.cab")));
    QVERIFY(QFile::link(folder + QStringLiteral("/missing"), folder + QStringLiteral("/dangling.cab")));
    QVERIFY(QFile::link(folder + QStringLiteral("/sub"), folder + QStringLiteral("/sublink")));
#endif

    QMap<QString, qint64> sizes;
    for (const Platform::ListedFile &file : Platform::listFiles(folder)) {
        sizes.insert(file.name, file.size);
        QCOMPARE(file.modifiedMs, stamp.toMSecsSinceEpoch());
    }
    QMap<QString, qint64> expected{ { QStringLiteral("a.cab"), 5 }, { QStringLiteral("Ünïcode b.esd.aria2"), 0 } };
#ifndef Q_OS_WIN
    expected.insert(QStringLiteral("link.cab"), 5);
#endif
    QCOMPARE(sizes, expected);
    QVERIFY(Platform::listFiles(dir.path() + QStringLiteral("/none")).isEmpty());
}

void tst_JobFiles::sha256Digest_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<QByteArray>("hex");

    QTest::newRow("empty") << QByteArray() << 1
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc") << 3
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A million bytes in uneven pieces: the state carries across calls.
    QTest::newRow("a million a") << QByteArray(1000000, 'a') << 65537
                                 << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

void tst_JobFiles::sha256Digest()
{
    QFETCH(QByteArray, data);
    QFETCH(int, pieceSize);
    QFETCH(QByteArray, hex);

    Sha256 hash;
    for (qsizetype at = 0; at < data.size(); at += pieceSize)
        hash.addData(data.constData() + at, qMin<qsizetype>(pieceSize, data.size() - at));
    QCOMPARE(hash.result().toHex(), hex);
}

void tst_JobFiles::folderContentSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("UUPs/deeper"));
    const QList<QPair<QString, int>> files = { { "uup_run.log", 10 }, { "UUPs/a.esd", 300 },
                                               { "UUPs/deeper/b.cab", 7 }, { "UUPs/.hidden", 5 } };
    for (const auto &file : files) {
        QFile f(dir.filePath(file.first));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(file.second, 'x'));
    }
    QCOMPARE(JobFiles::folderContentSize(dir.path()), qint64(322));
    QCOMPARE(JobFiles::folderContentSize(dir.filePath("missing")), qint64(0));
}

void tst_JobFiles::expandCommand()
{
    QCOMPARE(LaunchScripts::expandArchiveCommand(QStringLiteral("C:/it's/work/p.zip"), QStringLiteral("C:/it's/work")),
             QStringLiteral("Expand-Archive -LiteralPath 'C:/it''s/work/p.zip' -DestinationPath 'C:/it''s/work' -Force | Out-Null"));
}

void tst_JobFiles::posixAutorunQuotesPath()
{
#ifdef Q_OS_WIN
    QSKIP("the POSIX script is the Linux substitute");
#endif
    // The script runs from the path exactly, whatever quotes or dollars it holds.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kw'$(x)`y-XXXXXX"));
    QVERIFY(dir.isValid());
    QFile pack(dir.path() + QStringLiteral("/uup_download_linux.sh"));
    QVERIFY(pack.open(QIODevice::WriteOnly));
    pack.write("pwd\nexit 3\n");
    pack.close();
    QFile script(dir.path() + QStringLiteral("/uup_autorun.sh"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(LaunchScripts::posixAutorunScript(dir.path()));
    script.close();
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), { script.fileName() });
    QVERIFY(sh.waitForFinished(10000));
    QFile log(dir.path() + QStringLiteral("/uup_run.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(log.readAll()).trimmed(), dir.path());
    QFile flag(dir.path() + QStringLiteral("/uup_done.flag"));
    QVERIFY(flag.open(QIODevice::ReadOnly));
    QCOMPARE(flag.readAll(), QByteArray("3\n"));
}

void tst_JobFiles::zipEntryCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("system");
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    const int unixHost = ZipCheck::unixSystem;
    const int dos = 0;
    const quint32 file = 0100666u << 16;
    const QString outside = QStringLiteral("会写到工作目录之外");
    QTest::newRow("plain file") << "uup_download_windows.cmd" << unixHost << file << "";
    QTest::newRow("file in a folder") << "files/convert.sh" << unixHost << file << "";
    QTest::newRow("folder") << "files/" << unixHost << (0040755u << 16) << "";
    QTest::newRow("dots inside names") << "a..b/c..txt" << unixHost << file << "";
    QTest::newRow("DOS file without a type") << "ConvertConfig.ini" << dos << 0x20u << "";
    QTest::newRow("parent component") << "files/../../evil.txt" << unixHost << file << outside;
    QTest::newRow("parent alone") << ".." << unixHost << file << outside;
    QTest::newRow("dot component") << "./files/x" << unixHost << file << outside;
    QTest::newRow("absolute") << "/tmp/evil.txt" << unixHost << file << outside;
    QTest::newRow("backslash parent") << "..\\evil.txt" << dos << 0u << outside;
    QTest::newRow("backslash inside") << "files\\x.txt" << dos << 0u << outside;
    QTest::newRow("drive letter") << "C:/Windows/evil.dll" << dos << 0u << outside;
    QTest::newRow("drive relative") << "c:evil.dll" << dos << 0u << outside;
    QTest::newRow("empty component") << "files//x" << unixHost << file << outside;
    QTest::newRow("empty name") << "" << unixHost << file << outside;
    QTest::newRow("slash alone") << "/" << unixHost << file << outside;
    QTest::newRow("control character") << "a\nb" << unixHost << file << outside;
    QTest::newRow("symbolic link") << "uup_autorun.sh" << unixHost << (0120777u << 16) << "是符号链接";
    QTest::newRow("character device") << "dev" << unixHost << (0020644u << 16) << "特殊文件";
    QTest::newRow("block device") << "disk" << unixHost << (0060644u << 16) << "特殊文件";
    QTest::newRow("fifo") << "pipe" << unixHost << (0010644u << 16) << "特殊文件";
    QTest::newRow("socket") << "socket" << unixHost << (0140644u << 16) << "特殊文件";
    // Without Unix as the host the high half means nothing.
    QTest::newRow("link bits from another host") << "x" << dos << (0120777u << 16) << "";
}

void tst_JobFiles::zipEntryCheck()
{
    QFETCH(QString, name);
    QFETCH(int, system);
    QFETCH(quint32, attributes);
    QFETCH(QString, refusal);
    const ZipCheck::Entry entry{ name, quint8(system), attributes };
    const QString given = ZipCheck::refusal(entry);
    if (refusal.isEmpty())
        QVERIFY2(given.isEmpty(), qPrintable(given));
    else
        QVERIFY2(given.contains(refusal), qPrintable(given));
}

void tst_JobFiles::zipEntryName()
{
    // The name reaches a message box: no control character, bounded length.
    const QString shown = ZipCheck::refusal({ QStringLiteral("a\rb/../") + QString(5000, QLatin1Char('x')), 3, 0 });
    QVERIFY(!shown.contains(QLatin1Char('\r')));
    QVERIFY(shown.size() < 300);
}

QTEST_GUILESS_MAIN(tst_JobFiles)
#include "tst_jobfiles.moc"
