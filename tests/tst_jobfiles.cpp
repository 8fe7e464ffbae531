// The job's rewrites of the conversion pack and its file naming, and the
// platform pieces the monitor and the checksum stand on.
#include "client/job/jobfiles.h"
#include "client/job/keptuups.h"
#include "client/job/runfolderrules.h"
#include "client/job/workfolderrule.h"
#include "client/job/worklock.h"
#include "testhelpers.h"
#include "platform/filelisting.h"
#include "platform/launchscripts.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "platform/zipcheck.h"

#include <QSet>
#include <QStorageInfo>
#include <QtTest>

// Data-driven Qt Test cases that pin exact texts, chosen names, verdicts and effects on disk. A
// table function adds named rows, and Qt then runs the test function once per row, reading the
// columns by name. Many tests compare strings alone; the others build real files, links and locks
// in a fresh temporary folder, so rows share no state. Rows that need links or a second file
// system are skipped where the system has none. MoveResult is registered here as a metatype
// because a table column can hold only such types.
Q_DECLARE_METATYPE(Platform::MoveResult)

class tst_JobFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt finds these slots through the meta-object and pairs a table with its test by name alone,
    // the test's name plus "_data". If one is renamed without the other, the test runs once with
    // no row and its QFETCH fails.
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
    void workFolderRule_data();
    void workFolderRule();
    void runFolderRules_data();
    void runFolderRules();
    void defaultWorkFolder_data();
    void defaultWorkFolder();
    void outputFolderNotice_data();
    void outputFolderNotice();
    void folderContentSize();
    void linksNeverFollowed_data();
    void linksNeverFollowed();
    void listedFiles();
    void moveReasons_data();
    void moveReasons();
    void runIso_data();
    void runIso();
    void staleLocks_data();
    void staleLocks();
    void keptUups_data();
    void keptUups();
    void sha256Digest_data();
    void sha256Digest();
    void posixAutorunQuotesPath();
    void zipEntryCheck_data();
    void zipEntryCheck();
    void zipEntryName();
};

// A line counts as a pause only when the lower-case word stands alone between blanks and tabs.
// Anything more on the line, such as a redirection, leaves it untouched.
void tst_JobFiles::pauseLines_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    // The remark takes the place of the whole line, indent and trailing blanks included, so the
    // script keeps its number of lines.
    const QString removed = QStringLiteral("rem [Kilnworth] pause removed");
    QTest::newRow("LF forms") << "pause\n  pause\npause\t\npause >nul\n"
                              << removed + "\n" + removed + "\n" + removed + "\npause >nul\n";
    // The carriage return is not swallowed with the trailing blanks: "pause \t\r\n" becomes the
    // remark plus "\r\n". Capitals, and a pause inside a bracketed command, stay.
    QTest::newRow("CR LF keeps its line end")
            << "@echo off\r\npause\r\n    pause\r\npause \t\r\nPAUSE\r\necho x || (pause & exit /b 1)\r\n"
            << "@echo off\r\n" + removed + "\r\n" + removed + "\r\n" + removed
                       + "\r\nPAUSE\r\necho x || (pause & exit /b 1)\r\n";
    // A last line that had no line end gets none.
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
    // Latin-1 maps each byte to the character of the same number, so decoding and encoding again
    // loses nothing. Decoding as UTF-8 would turn bytes such as \x80\xff\xfe into replacement
    // characters.
    const QString rewritten = JobFiles::removePauseLines(QString::fromLatin1(bytes));
    QCOMPARE(rewritten.toLatin1(),
             QByteArray("@echo off\r\necho \xd5\xfd\xd4\xda\xcf\xc2\xd4\xd8\r\nrem [Kilnworth] pause removed\r\n\x80\xff\xfe\r\n"));
}

// The argument is the word in square brackets that the script compares its first parameter with.
// No such comparison gives an empty string.
void tst_JobFiles::unattendedArgument_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("argument");
    // The first line also compares quoted texts with "==", but not "[%1]", so the search passes
    // over it and takes the word from the second line.
    QTest::newRow("real form") << "if NOT \"%cd%\"==\"%cd: =%\" (\r\nif \"[%1]\" == \"[49127c4b-02dc-482e-ac4f-ec4d659b7547]\" goto :START_PROCESS\r\n"
                               << "49127c4b-02dc-482e-ac4f-ec4d659b7547";
    // Blanks are flexible: two after "if" and none around "==" still match. The first match wins,
    // so BBB is not returned.
    QTest::newRow("first of two") << "if  \"[%1]\"==\"[AAA]\" x\nif \"[%1]\" == \"[BBB]\" y" << "AAA";
    QTest::newRow("none") << "@echo off\r\ngoto :START_PROCESS\r\n" << "";
    QTest::newRow("upper-case IF is not it") << "IF \"[%1]\" == \"[AAA]\" x" << "";
    // The underscore makes the whole comparison fail to match. The result is empty, not the
    // leading piece "A".
    QTest::newRow("other characters end the word") << "if \"[%1]\" == \"[A_B]\" x" << "";
}

void tst_JobFiles::unattendedArgument()
{
    QFETCH(QString, script);
    QFETCH(QString, argument);
    QCOMPARE(JobFiles::unattendedArgument(script), argument);
}

// The edit keeps a line up to its equals sign, writes 1 after it and drops the rest of the line.
void tst_JobFiles::convertConfig_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("expected");
    // The carriage return counts as part of the dropped value, so the changed line ends in a bare
    // line feed while its neighbours keep CR LF.
    QTest::newRow("padded CR LF key") << "[convert-UUP]\r\nAutoStart    =1\r\nAutoExit     =0\r\nAddUpdates   =0\r\n"
                                      << "[convert-UUP]\r\nAutoStart    =1\r\nAutoExit     =1\nAddUpdates   =0\r\n";
    // Indent and the blank before the equals sign are kept; " 0 ; comment" after it gives way to
    // the 1.
    QTest::newRow("indent and comment") << "  AutoExit = 0 ; comment\n" << "  AutoExit =1\n";
    QTest::newRow("no equals sign stays") << "AutoExit\n" << "AutoExit\n";
    QTest::newRow("lower case stays") << "autoexit=0\n" << "autoexit=0\n";
    // The key is matched by its beginning, so a longer name that starts with AutoExit is set as
    // well.
    QTest::newRow("longer key changes too") << "AutoExitNow=0" << "AutoExitNow=1";
    // With neither the key nor the section header there is no place to add the key, and the text
    // comes back unchanged.
    QTest::newRow("no AutoExit line") << "AutoStart=1\r\n" << "AutoStart=1\r\n";
    // Older packs have no AutoExit key: it is added below the section header,
    // with the file's own line ends.
    QTest::newRow("older pack, CR LF") << "[convert-UUP]\r\nAutoStart    =1\r\nAddUpdates   =0\r\n"
                                       << "[convert-UUP]\r\nAutoExit=1\r\nAutoStart    =1\r\nAddUpdates   =0\r\n";
    QTest::newRow("older pack, LF") << "[convert-UUP]\nAutoStart=1\n" << "[convert-UUP]\nAutoExit=1\nAutoStart=1\n";
    // The header has no line end of its own here, so one must be put in before the new key, or
    // both would share a line. It is CR LF like the line above, and nothing follows the key.
    QTest::newRow("header is the last line") << "; settings\r\n[convert-UUP]"
                                             << "; settings\r\n[convert-UUP]\r\nAutoExit=1";
    // The new key goes below [convert-UUP], not below the first section of the file, where it
    // would belong to [Other].
    QTest::newRow("a commented key does not count") << "[Other]\nx=1\n[convert-UUP]\n;AutoExit=0\n"
                                                    << "[Other]\nx=1\n[convert-UUP]\nAutoExit=1\n;AutoExit=0\n";
}

void tst_JobFiles::convertConfig()
{
    QFETCH(QString, ini);
    QFETCH(QString, expected);
    QCOMPARE(JobFiles::editConvertConfig(ini), expected);
}

// The whole script is compared byte for byte, because small details of it matter to cmd, down to
// the CR LF line ends.
void tst_JobFiles::autorun_data()
{
    QTest::addColumn<QString>("workDir");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("expected");
    // "call" brings control back after the pack's script; without it the flag would not be
    // written. "<nul" gives end of input to anything that waits for a key. The exit code is saved
    // at once, before another command can change it. The brackets around echo keep a code such as
    // 1 apart from the ">", since "echo 1> file" would read the 1 as a handle number.
    QTest::newRow("with argument") << "C:/Kilnworth/work" << "ABC-1"
            << QByteArray("@echo off\r\ncd /d \"C:/Kilnworth/work\"\r\ncall \"C:/Kilnworth/work\\uup_download_windows.cmd\" ABC-1"
                          " <nul >> \"C:/Kilnworth/work\\uup_run.log\" 2>&1\r\nset KILNWORTH_EXIT=%ERRORLEVEL%\r\n(echo %KILNWORTH_EXIT%)> \"C:/Kilnworth/work\\uup_done.flag\"\r\nexit /b %KILNWORTH_EXIT%\r\n");
    // With an empty argument its separating blank goes too, so one blank, not two, stands before
    // "<nul".
    QTest::newRow("without argument: one space") << "C:/w" << ""
            << QByteArray("@echo off\r\ncd /d \"C:/w\"\r\ncall \"C:/w\\uup_download_windows.cmd\""
                          " <nul >> \"C:/w\\uup_run.log\" 2>&1\r\nset KILNWORTH_EXIT=%ERRORLEVEL%\r\n(echo %KILNWORTH_EXIT%)> \"C:/w\\uup_done.flag\"\r\nexit /b %KILNWORTH_EXIT%\r\n");
    // A batch file reads "%1" as its first parameter, so a percent sign in the path is written
    // twice. A single quote means nothing to cmd and stays.
    QTest::newRow("percent doubled, quote kept") << "C:/a%1b'c/work" << ""
            << QByteArray("@echo off\r\ncd /d \"C:/a%%1b'c/work\"\r\ncall \"C:/a%%1b'c/work\\uup_download_windows.cmd\""
                          " <nul >> \"C:/a%%1b'c/work\\uup_run.log\" 2>&1\r\nset KILNWORTH_EXIT=%ERRORLEVEL%\r\n(echo %KILNWORTH_EXIT%)> \"C:/a%%1b'c/work\\uup_done.flag\"\r\nexit /b %KILNWORTH_EXIT%\r\n");
    QTest::newRow("outside Latin-1 becomes ?") << QString::fromUtf8("C:/用户/work") << ""
            << QByteArray("@echo off\r\ncd /d \"C:/\?\?/work\"\r\ncall \"C:/\?\?/work\\uup_download_windows.cmd\""
                          " <nul >> \"C:/\?\?/work\\uup_run.log\" 2>&1\r\nset KILNWORTH_EXIT=%ERRORLEVEL%\r\n(echo %KILNWORTH_EXIT%)> \"C:/\?\?/work\\uup_done.flag\"\r\nexit /b %KILNWORTH_EXIT%\r\n");
}

void tst_JobFiles::autorun()
{
    QFETCH(QString, workDir);
    QFETCH(QString, argument);
    QFETCH(QByteArray, expected);
    QCOMPARE(JobFiles::autorunScript(workDir, argument), expected);
}

// Build, language and edition are joined with underscores behind "uup" and put in lower case,
// whatever case the caller uses.
void tst_JobFiles::zipName_data()
{
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "22621.1" << "zh-cn" << "PROFESSIONAL" << "uup_22621.1_zh-cn_professional.zip";
    // Each unsuitable character becomes one underscore: "226 21/x" gives "226_21_x" and "zh-é"
    // gives "zh-_". The separator after that makes the double underscore, as runs are not merged.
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

// The counter starts at 2 and goes in front of the last dot, so the file keeps its type. A name
// that is free comes back unchanged.
void tst_JobFiles::freeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << "x.iso" << QStringList() << "x.iso";
    QTest::newRow("second") << "x.iso" << QStringList{ "x.iso" } << "x (2).iso";
    // Counting goes on until a candidate is free: (2) is taken as well, so (3) is the answer.
    QTest::newRow("third") << "x.iso" << QStringList{ "x.iso", "x (2).iso" } << "x (3).iso";
    QTest::newRow("upper-case suffix kept") << "X.ISO" << QStringList{ "X.ISO" } << "X (2).ISO";
    QTest::newRow("last dot only") << "a.b.iso" << QStringList{ "a.b.iso" } << "a.b (2).iso";
    QTest::newRow("no dot") << "image" << QStringList{ "image" } << "image (2)";
    // The "%2" must survive as text. A name put together with chained QString::arg() calls could
    // take it for a placeholder and replace it.
    QTest::newRow("placeholder text in name") << "%2.iso" << QStringList{ "%2.iso" } << "%2 (2).iso";
}

void tst_JobFiles::freeName()
{
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    // What counts as taken is asked through a callback, so a plain set can play the folder and no
    // file has to exist.
    const QSet<QString> used(taken.begin(), taken.end());
    QCOMPARE(JobFiles::freeFileName(name, [&used](const QString &n) { return used.contains(n); }), expected);
}

// The question is whether autorunScript() can write the path without changing its meaning: Latin-1
// characters only, and nothing that breaks out of the quotes.
void tst_JobFiles::autorunCanName_data()
{
    QTest::addColumn<QString>("workDir");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "C:/Kilnworth/work" << true;
    // A percent sign is no obstacle here, because the script doubles it.
    QTest::newRow("percent and quote") << "C:/a%1b'c/work" << true;
    QTest::newRow("Latin-1 letter") << QString::fromUtf8("C:/Jürgen/work") << true;
    QTest::newRow("Chinese user folder") << QString::fromUtf8("C:/Users/张三/Kilnworth/work") << false;
    // A double quote would end the quoted path early, and the line feed in the next row would cut
    // the command in two.
    QTest::newRow("double quote") << "C:/a\"b/work" << false;
    QTest::newRow("line feed") << "C:/a\nb/work" << false;
}

void tst_JobFiles::autorunCanName()
{
    QFETCH(QString, workDir);
    QFETCH(bool, accepted);
    QCOMPARE(JobFiles::autorunCanName(workDir), accepted);
}

// This rule for a folder the user picks is stricter than autorunCanName(): "ü" and "%" pass there
// and are refused here. The reason is shown in Chinese, so the rows look for a piece of that text.
void tst_JobFiles::workFolderProblem_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("problem"); // a piece of the reason; empty: accepted
    QTest::newRow("plain") << "C:/Kilnworth/work" << "";
    QTest::newRow("plain, native separators") << "D:\\UUP_work-2\\a.b" << "";
    QTest::newRow("punctuation read literally") << "C:/it's/[x]{y}+~#@$" << "";
    QTest::newRow("blank") << "C:/My Work" << QString::fromUtf8("空格");
    QTest::newRow("tab") << "C:/My\tWork" << QString::fromUtf8("空格");
    // The reason quotes the first character that is refused, so 张三 is reported by its 张 alone.
    QTest::newRow("Chinese user folder") << QString::fromUtf8("C:/Users/张三/Downloads/Kilnworth/work")
                                         << QString::fromUtf8("「张」");
    QTest::newRow("Latin-1 letter") << QString::fromUtf8("C:/Jürgen/work") << QString::fromUtf8("「ü」");
    QTest::newRow("percent") << "C:/50%off/work" << QString::fromUtf8("「%」");
    QTest::newRow("exclamation mark") << "C:/wow!/work" << QString::fromUtf8("「!」");
    QTest::newRow("ampersand") << "C:/a&b/work" << QString::fromUtf8("「&」");
    // Both brackets are refused characters; the opening one comes first and is the one named.
    QTest::newRow("parenthesis") << "C:/a(1)/work" << QString::fromUtf8("「(」");
    QTest::newRow("relative") << "work" << QString::fromUtf8("完整路径");
    QTest::newRow("empty") << "" << QString::fromUtf8("未选择");
}

void tst_JobFiles::workFolderProblem()
{
    QFETCH(QString, folder);
    QFETCH(QString, problem);
#ifndef Q_OS_WIN
    // "C:/My Work" becomes "/My Work": the three characters of the drive are cut and a slash put
    // in front. Without this the rows would be refused as relative paths here. The relative and
    // the empty row have no drive and stay as they are.
    if (folder.startsWith(QLatin1String("C:")) || folder.startsWith(QLatin1String("D:")))
        folder = QLatin1Char('/') + folder.mid(3); // absolute on this system, same characters
#endif
    // An accepted folder must give an empty reason, and that is tested separately below:
    // contains() with an empty text is true for any string, so it would hide a wrong refusal.
    const QString reason = JobFiles::workFolderProblem(folder);
    if (problem.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(problem), qPrintable(reason));
}

namespace {

// Callers wrap the result in QVERIFY, since a missing setup file would let a row pass or fail for
// the wrong reason. Without data the file is written empty.
bool touch(const QString &path, const QByteArray &data = QByteArray())
{
    return TestHelpers::writeFile(path, data);
}

} // namespace

// Three outcomes are covered: the folder itself is used, its subfolder KilnworthWork is used and
// the user told, or the choice is refused with a reason.
void tst_JobFiles::workFolderRule_data()
{
    // The folder as given, below a temporary root; "@" stands for the root.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("used");    // below the root; empty when refused
    QTest::addColumn<QString>("problem"); // a piece of the reason when refused
    QTest::addColumn<bool>("noted");      // whether the user is told of a subfolder
    QTest::newRow("empty folder") << "@/empty" << "/empty" << "" << false;
    QTest::newRow("missing folder") << "@/new/work" << "/new/work" << "" << false;
    // The trailing slash must not survive as a double slash in front of the subfolder's name.
    QTest::newRow("the user's files") << "@/used/" << "/used/KilnworthWork" << "" << true;
    // The download script, the record kilnworth_job.json or a "UUPs" folder is each enough to know
    // a folder as a job's own. Otherwise the next job would move to a subfolder and not find the
    // earlier downloads.
    QTest::newRow("an earlier job's script") << "@/old" << "/old" << "" << false;
    QTest::newRow("only a record left") << "@/recorded" << "/recorded" << "" << false;
    QTest::newRow("downloads left") << "@/downloads" << "/downloads" << "" << false;
    QTest::newRow("a link to the user's folder") << "@/link" << "" << QString::fromUtf8("链接") << false;
    QTest::newRow("a link, trailing separator") << "@/link/" << "" << QString::fromUtf8("链接") << false;
    // The file system reads "hop/.." as the folder above hop's target.
    QTest::newRow("'..' after a link") << "@/hop/../victim" << "/deep/victim/KilnworthWork" << "" << true;
    // No link is involved in this one, so ".." simply leads back to the root and the rule for the
    // user's own files applies.
    QTest::newRow("'..' to the user's folder") << "@/empty/../used" << "/used/KilnworthWork" << "" << true;
    // The note is set even though the choice is refused, here and in the next row: the step to the
    // subfolder is reported before the subfolder itself is checked.
    QTest::newRow("its subfolder a link") << "@/trap" << "" << QString::fromUtf8("链接") << true;
    // The subfolder holds a file of the user's too. The rule goes one level down and then refuses;
    // it does not nest a second KilnworthWork.
    QTest::newRow("its subfolder full too") << "@/full" << "" << QString::fromUtf8("其他文件") << true;
    QTest::newRow("a file") << "@/used/photo.jpg" << "" << QString::fromUtf8("不是文件夹") << false;
    QTest::newRow("nothing given") << "" << "" << QString::fromUtf8("未选择") << false;
}

// A job deletes and renames files in its work folder: wherever the folder
// comes from, a folder of the user's own files, or one reached through a
// link, is never used as it is.
void tst_JobFiles::workFolderRule()
{
    QFETCH(QString, given);
    QFETCH(QString, used);
    QFETCH(QString, problem);
    QFETCH(bool, noted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The temporary folder may itself be reached through a link on some systems. Unresolved, that
    // link could get every row refused and make the comparison with the chosen folder fail.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    // "new/work" is left out on purpose of its row, which needs a folder that does not exist yet.
    // mkpath() also makes the parents, such as "downloads" and "full".
    for (const char *folder : { "empty", "used", "old", "recorded", "downloads/UUPs", "deep/inner", "deep/victim",
                                "decoy", "trap", "full/KilnworthWork" })
        QVERIFY(QDir(root).mkpath(QString::fromLatin1(folder)));
    for (const char *file : { "used/photo.jpg", "old/uup_download_windows.cmd", "recorded/kilnworth_job.json",
                              "deep/victim/uup_notes.txt", "decoy/thesis.txt", "trap/notes.txt",
                              "full/notes.txt", "full/KilnworthWork/mine.txt" })
        QVERIFY(touch(root + QLatin1Char('/') + QString::fromLatin1(file)));
    // "hop" leads to deep/inner, so the disk reads "hop/../victim" as deep/victim. Shortening the
    // text alone would give "victim" below the root, which is not there and would pass for a new,
    // empty folder.
    const bool linked = TestHelpers::makeFolderLink(root + "/decoy", root + "/link")
            && TestHelpers::makeFolderLink(root + "/deep/inner", root + "/hop")
            && TestHelpers::makeFolderLink(root + "/decoy", root + "/trap/KilnworthWork");
    // Only rows whose path goes through one of the links are skipped; the others are still checked
    // on a system without links.
    if (!linked && (given.contains("link") || given.contains("hop") || given.contains("trap")))
        QSKIP("This system makes no folder links");

    // The root goes in after the check above, so that "link", "hop" and "trap" are looked for in
    // the row's text and not in the random name of the temporary folder.
    given.replace(QLatin1Char('@'), root);
    FolderEnvironment environment; // no cloud or network folders
    // The rules for batch files apply just where this system runs one, so that the temporary path
    // is judged by the rules that fit it.
    environment.batchRun = Platform::runsAutorunCmd();
    const WorkFolderRule::Choice choice = WorkFolderRule::apply(given, environment);
    // A refusal must leave the folder empty, so that a caller cannot go on with a folder that was
    // turned down.
    if (used.isEmpty()) {
        QVERIFY(choice.folder.isEmpty());
        QVERIFY2(choice.problem.contains(problem), qPrintable(choice.problem));
    } else {
        QVERIFY2(choice.problem.isEmpty(), qPrintable(choice.problem));
        QCOMPARE(choice.folder, root + used);
    }
    QCOMPARE(!choice.note.isEmpty(), noted);
}

// The links sit where a recursive walk would meet them: at its starting point, inside the download
// folder and next to it.
void tst_JobFiles::linksNeverFollowed_data()
{
    QTest::addColumn<QString>("link"); // below the work folder
    QTest::addColumn<bool>("toFolder");
    QTest::newRow("UUPs a link to a folder") << "UUPs" << true;
    QTest::newRow("a folder link inside UUPs") << "UUPs/photos" << true;
    QTest::newRow("a file link inside UUPs") << "UUPs/thesis.cab" << false;
    QTest::newRow("a folder link beside UUPs") << "leftovers" << true;
}

// Counting, listing and removing in the work folder stop at a link: the
// user's files it points at are neither counted nor touched.
void tst_JobFiles::linksNeverFollowed()
{
    QFETCH(QString, link);
    QFETCH(bool, toFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString work = dir.path() + "/work";
    const QString decoy = dir.path() + "/decoy";
    QVERIFY(QDir().mkpath(decoy + "/photos"));
    // A followed link would show in the totals: the 7 bytes of the work folder would become 3007
    // through a link to the decoy folder, or 1007 through one to thesis.txt.
    QVERIFY(touch(decoy + "/thesis.txt", QByteArray(1000, 't')));
    QVERIFY(touch(decoy + "/photos/holiday.jpg", QByteArray(2000, 'h')));
    QVERIFY(QDir().mkpath(work));
    // When "UUPs" is to be the link, no real folder may hold that name yet, and the work folder
    // then has no bytes of its own.
    if (link != "UUPs") {
        QVERIFY(QDir().mkpath(work + "/UUPs"));
        QVERIFY(touch(work + "/UUPs/core.esd", QByteArray(7, 'c')));
    }
#ifdef Q_OS_WIN
    // Qt makes a shortcut there, an ordinary file.
    if (!toFolder)
        QSKIP("A link to a file needs a privilege on Windows");
#endif
    if (!(toFolder ? TestHelpers::makeFolderLink(decoy, work + QLatin1Char('/') + link)
                   : QFile::link(decoy + "/thesis.txt", work + QLatin1Char('/') + link)))
        QSKIP("This system makes no folder links");

    const qint64 own = link == "UUPs" ? 0 : 7;
    QCOMPARE(JobFiles::folderContentSize(work), own);
    // The starting folder gets the same treatment as the entries below it: if "UUPs" is a link,
    // its size is 0 and the listing is empty.
    QCOMPARE(Platform::treeSize(work + "/UUPs"), own);
    QStringList listed;
    for (const Platform::ListedFile &file : Platform::listFiles(work + "/UUPs"))
        listed << file.name;
    QCOMPARE(listed, own ? QStringList{ "core.esd" } : QStringList());
    QVERIFY(Platform::isLink(work + QLatin1Char('/') + link));
    // The counter-check: an ordinary folder must not pass for a link, or nothing in it would be
    // counted or removed.
    QVERIFY(!Platform::isLink(work));

    // Removal comes last because it destroys what the checks above measure. It has to take away
    // the link itself, or the work folder could not go.
    QVERIFY(Platform::removeTree(work));
    QVERIFY(!QFileInfo::exists(work));
    // The contents are compared, not just the presence of the files, so emptying one through the
    // link would be noticed too.
    QCOMPARE(TestHelpers::readFile(decoy + "/thesis.txt"), QByteArray(1000, 't'));
    QCOMPARE(TestHelpers::readFile(decoy + "/photos/holiday.jpg"), QByteArray(2000, 'h'));
}

// The monitor's listing of "UUPs": the ordinary files, with their sizes and
// modification times, and nothing else (no link, not even one to a file).
namespace {

// A Windows user's system as the folder rules see it: OneDrive roots from
// the environment, "Z:" mapped to a share.
FolderEnvironment windowsUser(const QStringList &cloudRoots = {})
{
    FolderEnvironment environment;
    // Turns on the rules of a cmd script, such as the refusal of letters outside ASCII.
    environment.batchRun = true;
    environment.cloudRoots = cloudRoots;
    // The parent of the folder used when the place beside the program will not do: "C:/" leads to
    // "C:/KilnworthWork".
    environment.fallbackParent = QStringLiteral("C:/");
    // Answers in place of the operating system, so the rows for a mapped drive run on any machine,
    // with or without a drive Z:.
    environment.onNetworkDrive = [](const QString &path) { return path.startsWith(QLatin1String("Z:"), Qt::CaseInsensitive); };
    return environment;
}

// Sets the fallback parent alone. The other members keep their defaults, so neither the batch file
// rules nor cloud folders come into play.
FolderEnvironment linuxUser()
{
    FolderEnvironment environment;
    environment.fallbackParent = QStringLiteral("/home/zw");
    return environment;
}

} // namespace

// These rules look at the text of a path and at the environment passed in, not at the disk.
// Windows paths can therefore be checked on Linux and the other way round.
void tst_JobFiles::runFolderRules_data()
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
    // The root was given as "D:\\OneDrive": case and the kind of separator must both be ignored
    // for this path to count as inside it.
    QTest::newRow("OneDrive, other case") << "d:/onedrive/work" << true << "OneDrive";
    QTest::newRow("OneDrive itself") << "D:\\OneDrive" << true << "OneDrive";
    // The match has to end at a separator. A plain comparison of beginnings would take
    // OneDriveBackup for a part of OneDrive.
    QTest::newRow("beside OneDrive, not in it") << "D:\\OneDriveBackup\\work" << true << "";
    // The blanks in this path would be enough to refuse it, but the reason must still name
    // OneDrive.
    QTest::newRow("business OneDrive") << "C:\\Users\\zw\\OneDrive - Contoso\\Desktop\\work" << true
                                       << "OneDrive";
    // Nothing in the text tells a mapped drive from a local one; the answer comes from
    // onNetworkDrive. A UNC path, as in the next rows, is known by its two leading separators.
    QTest::newRow("mapped network drive") << "Z:\\isos\\work" << true << QString::fromUtf8("网络驱动器");
    QTest::newRow("UNC path") << "\\\\server\\share\\work" << true << QString::fromUtf8("网络路径");
    QTest::newRow("UNC path, forward slashes") << "//server/share/work" << true << QString::fromUtf8("网络路径");
    QTest::newRow("relative") << "work" << true << QString::fromUtf8("完整路径");
    QTest::newRow("empty") << "" << true << QString::fromUtf8("未选择");
    // The POSIX script takes any letter; only blanks split its words.
    QTest::newRow("Linux, Chinese user name") << QString::fromUtf8("/home/张伟/Kilnworth/work") << false << "";
    QTest::newRow("Linux, blank") << "/home/zw/My Files/work" << false << QString::fromUtf8("空格");
    // A tab splits words in the shell as a blank does and is reported with the same words.
    QTest::newRow("Linux, tab") << "/home/zw/a\tb" << false << QString::fromUtf8("空格");
    QTest::newRow("Linux, relative") << "work" << false << QString::fromUtf8("完整路径");
}

void tst_JobFiles::runFolderRules()
{
    QFETCH(QString, folder);
    QFETCH(bool, windows);
    QFETCH(QString, problem);
    // The roots are written with backslashes and the rows use both kinds of separator, so the
    // comparison cannot rest on the raw text.
    const FolderEnvironment environment =
            windows ? windowsUser({ QString::fromUtf8("C:\\Users\\张伟\\OneDrive"),
                                    "C:\\Users\\zw\\OneDrive - Contoso", "D:\\OneDrive" })
                    : linuxUser();
    const QString reason = RunFolderRules::problem(folder, environment);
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
    // An accepted program folder gets "/work" added, and no reason is given.
    QTest::newRow("ASCII") << "C:/Tools/Kilnworth" << true << "C:/Tools/Kilnworth/work" << "";
    // The parent "C:/" already ends in a slash and must not get a second one, while "/home/zw" in
    // the Linux rows needs one added.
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
    // A filled besideProblem is not a failure: it says why the place beside the program was passed
    // over, and the folder next to it is still usable.
    const RunFolderRules::DefaultFolder chosen = RunFolderRules::defaultFolder(programFolder, environment);
    QCOMPARE(chosen.folder, folder);
    if (reason.isEmpty())
        QVERIFY2(chosen.besideProblem.isEmpty(), qPrintable(chosen.besideProblem));
    else
        QVERIFY2(chosen.besideProblem.contains(reason), qPrintable(chosen.besideProblem));
    // What it falls back to is itself a folder the run can use.
    QVERIFY2(RunFolderRules::problem(chosen.folder, environment).isEmpty(), qPrintable(chosen.folder));
}

// For the output folder a cloud location is only worth a notice, whereas the work folder is
// refused there.
void tst_JobFiles::outputFolderNotice_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("notice");
    QTest::newRow("Downloads redirected to OneDrive") << "C:\\Users\\zw\\OneDrive\\Downloads" << true;
    QTest::newRow("plain folder") << "C:\\Users\\zw\\Downloads" << false;
    // As with the work folder, a name that merely begins like the root is not inside it.
    QTest::newRow("next to the root") << "C:\\Users\\zw\\OneDrive2" << false;
    // No output folder chosen yet means nothing to warn about.
    QTest::newRow("not set") << "" << false;
}

void tst_JobFiles::outputFolderNotice()
{
    QFETCH(QString, output);
    QFETCH(bool, notice);
    const QString text = RunFolderRules::outputNotice(output, windowsUser({ "C:\\Users\\zw\\OneDrive" }));
    QCOMPARE(!text.isEmpty(), notice);
    // The notice has to fit on one line, and this is checked in every row.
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
    // The quarter of a second is there to be lost: a listing that cuts times to whole seconds
    // would differ by 250 ms.
    const QDateTime stamp = QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00.250Z"), Qt::ISODate);
    // The second name has letters outside ASCII, a blank and two suffixes, and its file is empty,
    // so neither the name nor a size of 0 may drop it from the list.
    for (const auto &[name, size] : { std::pair{ "a.cab", 5 }, std::pair{ "Ünïcode b.esd.aria2", 0 } }) {
        QFile file(folder + QLatin1Char('/') + QString::fromUtf8(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        // The bytes must be on disk before the time is set. Left in the buffer, they would be
        // written on closing and move the modification time to now.
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
#ifndef Q_OS_WIN
    // None of these may be listed: the hidden file, a link to a file, a link to nothing and a link
    // to a folder. The real folder "sub" from above must be missing as well.
    QFile hidden(folder + QStringLiteral("/.hidden"));
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(folder + QStringLiteral("/a.cab"), folder + QStringLiteral("/link.cab")));
    QVERIFY(QFile::link(folder + QStringLiteral("/missing"), folder + QStringLiteral("/dangling.cab")));
    QVERIFY(QFile::link(folder + QStringLiteral("/sub"), folder + QStringLiteral("/sublink")));
#endif

    // A map sorts by name, so the test does not depend on the order in which the file system
    // returns the entries.
    QMap<QString, qint64> sizes;
    for (const Platform::ListedFile &file : Platform::listFiles(folder)) {
        sizes.insert(file.name, file.size);
        QCOMPARE(file.modifiedMs, stamp.toMSecsSinceEpoch());
    }
    QMap<QString, qint64> expected{ { QStringLiteral("a.cab"), 5 }, { QStringLiteral("Ünïcode b.esd.aria2"), 0 } };
    QCOMPARE(sizes, expected);
    // A folder that does not exist gives an empty list, the same answer as for an empty folder.
    QVERIFY(Platform::listFiles(dir.path() + QStringLiteral("/none")).isEmpty());
}

void tst_JobFiles::moveReasons_data()
{
    QTest::addColumn<QString>("target"); // "free", "taken", "other volume"
    QTest::addColumn<bool>("sourceThere");
    QTest::addColumn<Platform::MoveResult>("result");
    QTest::newRow("free name") << "free" << true << Platform::MoveResult::Moved;
    QTest::newRow("taken name") << "taken" << true << Platform::MoveResult::TargetExists;
    QTest::newRow("no source") << "free" << false << Platform::MoveResult::Failed;
    QTest::newRow("another volume") << "other volume" << true << Platform::MoveResult::OtherVolume;
}

// A rename says why it failed, and whatever the reason leaves both files as
// they were: nothing is replaced, nothing is copied.
void tst_JobFiles::moveReasons()
{
    QFETCH(QString, target);
    QFETCH(bool, sourceThere);
    QFETCH(Platform::MoveResult, result);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // On a system without /dev/shm this folder is merely invalid, which matters to the "other
    // volume" row alone.
    QTemporaryDir other(QStringLiteral("/dev/shm/kilnworth-XXXXXX"));
    if (target == QLatin1String("other volume")) {
        // A valid second folder is not enough: /dev/shm may lie on the same file system as the
        // temporary folder, and the move would then succeed as a plain rename.
        if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(dir.path()).device())
            QSKIP("no second file system (/dev/shm) here");
    }
    const QString from = dir.path() + QStringLiteral("/x.iso");
    const QString to = (target == QLatin1String("other volume") ? other.path() : dir.path()) + QStringLiteral("/y.iso");
    if (sourceThere)
        QVERIFY(TestHelpers::writeFile(from, "iso"));
    // The target's content differs from the source's "iso", so a replaced file is told from an
    // untouched one.
    if (target == QLatin1String("taken"))
        QVERIFY(TestHelpers::writeFile(to, "old"));

    QCOMPARE(Platform::moveFile(from, to), result);
    const bool moved = result == Platform::MoveResult::Moved;
    // The source is gone only after a success. When it was missing from the start it must still be
    // missing.
    QCOMPARE(QFileInfo::exists(from), sourceThere && !moved);
    // An untouched taken target still reads "old". In the other failures no target may have
    // appeared, and reading it gives nothing.
    QCOMPARE(TestHelpers::readFile(to), moved ? QByteArray("iso") : target == QLatin1String("taken") ? QByteArray("old") : QByteArray());
}

void tst_JobFiles::sha256Digest_data()
{
    QTest::addColumn<QByteArray>("data");
    // The number of bytes passed in one addData() call; the digest must not depend on it.
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<QByteArray>("hex");

    // With no data the loop in the test does not run, so this row asks for the result without a
    // single addData() call.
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
    // A million bytes make fifteen pieces of 65537 and a last one of 16945. A full piece is 1024
    // blocks of 64 bytes plus one byte, so the block borders shift with each call. qMin keeps the
    // last piece inside the data.
    for (qsizetype at = 0; at < data.size(); at += pieceSize)
        hash.addData(data.constData() + at, qMin<qsizetype>(pieceSize, data.size() - at));
    QCOMPARE(hash.result().toHex(), hex);
}

void tst_JobFiles::folderContentSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("UUPs/deeper"));
    // The total is 10 + 300 + 7 + 5 = 322: the log beside "UUPs", a file two levels down and a dot
    // file all count.
    const QList<QPair<QString, int>> files = { { "uup_run.log", 10 }, { "UUPs/a.esd", 300 },
                                               { "UUPs/deeper/b.cab", 7 }, { "UUPs/.hidden", 5 } };
    for (const auto &file : files) {
        // The file is closed at the end of each round, so its bytes have left the buffer before
        // the sizes are added up.
        QFile f(dir.filePath(file.first));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(file.second, 'x'));
    }
    QCOMPARE(JobFiles::folderContentSize(dir.path()), qint64(322));
    // A missing folder counts as 0 bytes and is not an error.
    QCOMPARE(JobFiles::folderContentSize(dir.filePath("missing")), qint64(0));
}

// The generated script is run by a real shell instead of being compared as text, which proves the
// quoting by its effect.
void tst_JobFiles::posixAutorunQuotesPath()
{
#ifdef Q_OS_WIN
    QSKIP("the POSIX script is the Linux substitute");
#endif
    // The script runs from the path exactly, whatever quotes or dollars it holds.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kw'$(x)`y-XXXXXX"));
    QVERIFY(dir.isValid());
    // A tiny pack script that prints its working folder and ends with 3. It is not marked
    // executable, so the generated script has to hand it to a shell.
    QFile pack(dir.path() + QStringLiteral("/uup_download_linux.sh"));
    QVERIFY(pack.open(QIODevice::WriteOnly));
    pack.write("pwd\nexit 3\n");
    pack.close();
    QFile script(dir.path() + QStringLiteral("/uup_autorun.sh"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(LaunchScripts::posixAutorunScript(dir.path()));
    // Both scripts are closed before the shell starts; otherwise it could read a file whose text
    // is still in the buffer.
    script.close();
    QProcess sh;
    // The shell starts in the test's own folder, so the path in the log can only come from a
    // change of folder inside the script.
    sh.start(QStringLiteral("/bin/sh"), { script.fileName() });
    // This is false for a shell that did not start as well as for one that hangs, so the files
    // read below belong to a finished run.
    QVERIFY(sh.waitForFinished(10000));
    QFile log(dir.path() + QStringLiteral("/uup_run.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(log.readAll()).trimmed(), dir.path());
    QFile flag(dir.path() + QStringLiteral("/uup_done.flag"));
    QVERIFY(flag.open(QIODevice::ReadOnly));
    // The flag holds the pack's exit code and a line feed, and it is written although the pack
    // failed.
    QCOMPARE(flag.readAll(), QByteArray("3\n"));
}

void tst_JobFiles::zipEntryCheck_data()
{
    QTest::addColumn<QString>("name");
    // The system that wrote the entry decides how the attributes are read. With Unix, the upper 16
    // bits hold the file mode.
    QTest::addColumn<int>("system");
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    const int unixHost = ZipCheck::unixSystem;
    const int dos = 0;
    // The mode of an ordinary file, octal 0100666, moved to the upper half, where a Unix archive
    // keeps it.
    const quint32 file = 0100666u << 16;
    const QString outside = QStringLiteral("会写到工作目录之外");
    QTest::newRow("plain file") << "uup_download_windows.cmd" << unixHost << file << "";
    QTest::newRow("file in a folder") << "files/convert.sh" << unixHost << file << "";
    // A single slash at the end marks a folder and is not an empty component. A slash with nothing
    // before it is refused further down.
    QTest::newRow("folder") << "files/" << unixHost << (0040755u << 16) << "";
    // Two dots count only when they are a whole component, so "a..b" is an ordinary name.
    QTest::newRow("dots inside names") << "a..b/c..txt" << unixHost << file << "";
    QTest::newRow("DOS file without a type") << "ConvertConfig.ini" << dos << 0x20u << "";
    // One step up leaves "files", the second leaves the folder the archive is unpacked to.
    QTest::newRow("parent component") << "files/../../evil.txt" << unixHost << file << outside;
    QTest::newRow("parent alone") << ".." << unixHost << file << outside;
    // This path would stay inside the folder, but a component that is just a dot is refused all
    // the same.
    QTest::newRow("dot component") << "./files/x" << unixHost << file << outside;
    QTest::newRow("absolute") << "/tmp/evil.txt" << unixHost << file << outside;
    // Windows treats a backslash as a separator, so it is refused wherever it appears, even in
    // "files\\x.txt", which climbs nowhere.
    QTest::newRow("backslash parent") << "..\\evil.txt" << dos << 0u << outside;
    QTest::newRow("backslash inside") << "files\\x.txt" << dos << 0u << outside;
    QTest::newRow("drive letter") << "C:/Windows/evil.dll" << dos << 0u << outside;
    // Without a slash after the colon the path still names a drive, and Windows starts from that
    // drive's current folder.
    QTest::newRow("drive relative") << "c:evil.dll" << dos << 0u << outside;
    QTest::newRow("empty component") << "files//x" << unixHost << file << outside;
    QTest::newRow("empty name") << "" << unixHost << file << outside;
    QTest::newRow("slash alone") << "/" << unixHost << file << outside;
    QTest::newRow("control character") << "a\nb" << unixHost << file << outside;
    // Windows opens a device for these names in any folder, and drops a
    // trailing dot or blank, so the file lands under another name.
    QTest::newRow("console device") << "CON" << dos << 0u << outside;
    // An extension does not help: the part before the dot is compared, in each component of the
    // path and in any case.
    QTest::newRow("device with extension") << "files/nul.txt" << unixHost << file << outside;
    QTest::newRow("serial port folder") << "com1/x.txt" << unixHost << file << outside;
    QTest::newRow("printer port, any case") << "Lpt9.ini" << dos << 0u << outside;
    QTest::newRow("trailing dot") << "uup_download_windows.cmd." << dos << 0u << outside;
    QTest::newRow("trailing blank") << "files /x" << unixHost << file << outside;
    // The whole part before the dot must be the device name; "console" only begins like CON.
    QTest::newRow("device-like but longer") << "console.txt" << dos << 0u << "";
    // Windows also takes the superscript digits for port numbers, so a check for plain digits
    // would let this name through.
    QTest::newRow("superscript port") << QStringLiteral("COM\u00B9.txt") << dos << 0u << outside;
    // A port name has exactly one digit, so "com10" is an ordinary file name.
    QTest::newRow("port number 10") << "com10" << dos << 0u << "";
    QTest::newRow("symbolic link") << "uup_autorun.sh" << unixHost << (0120777u << 16) << "是符号链接";
    // The file type is a number in the top four bits of the mode, not a set of flags. A socket,
    // 0140000, contains the bit of an ordinary file, 0100000, so the type must be masked out and
    // compared as a whole.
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
    // The host is one byte in the entry. The cast is needed because braces do not accept an int
    // that would have to be narrowed.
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
    // The name given has over 5000 characters and is refused for its ".."; the limit of 300 covers
    // the whole message, wording included.
    QVERIFY(shown.size() < 300);
}

void tst_JobFiles::runIso_data()
{
    // Each file: name and modification time in seconds after the launch
    // (negative: before it).
    QTest::addColumn<QStringList>("names");
    // One number for each name, at the same position in both lists.
    QTest::addColumn<QList<int>>("seconds");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("multi"); // the ISO of several editions
    // The log is newer than the launch, but only files that end in .iso are considered.
    QTest::newRow("none") << QStringList{ "uup_run.log" } << QList<int>{ 5 } << "" << false;
    // Case does not matter: the suffix is in capitals, and the language "zh-cn" is found as
    // "ZH-CN".
    QTest::newRow("one written after the launch") << QStringList{ "22621.1_PRO_X64_ZH-CN.ISO" } << QList<int>{ 60 }
                                                  << "22621.1_PRO_X64_ZH-CN.ISO" << false;
    // An image a minute older than the launch is left over from an earlier run and must not be
    // reported as this run's result.
    QTest::newRow("older than the launch") << QStringList{ "22621.1_PRO_X64_ZH-CN.ISO" } << QList<int>{ -60 } << "" << false;
    // File systems may round a time down, so an image written right at the launch can look a
    // little older. One second is within the allowance, sixty are not.
    QTest::newRow("within the file-time step") << QStringList{ "x.iso" } << QList<int>{ -1 } << "x.iso" << false;
    // A helper's image, first by name, written before the launch.
    QTest::newRow("a helper's ISO first by name")
            << QStringList{ "A_helper.iso", "22621.1_PRO_X64_ZH-CN.ISO" } << QList<int>{ -3600, 30 }
            << "22621.1_PRO_X64_ZH-CN.ISO" << false;
    // Both written by the run: the one named for this build and language.
    QTest::newRow("the named one over a newer one")
            << QStringList{ "22621.1.220506_CLIENTPRO_X64FRE_ZH-CN.ISO", "scratch.iso" } << QList<int>{ 30, 40 }
            << "22621.1.220506_CLIENTPRO_X64FRE_ZH-CN.ISO" << false;
    // The match of build and language comes before the time: the English image is ten seconds
    // newer and still loses.
    QTest::newRow("another language") << QStringList{ "22621.1_PRO_X64_EN-US.ISO", "22621.1_PRO_X64_ZH-CN.ISO" }
                                      << QList<int>{ 50, 40 } << "22621.1_PRO_X64_ZH-CN.ISO" << false;
    // Time decides only when no name fits: 50 seconds after the launch beats 40, although both
    // come from the run.
    QTest::newRow("no name matches: the newest") << QStringList{ "a.iso", "b.iso" } << QList<int>{ 50, 40 } << "a.iso"
                                                 << false;
    // Several editions: the image named MULTI, as both converters name it,
    // over another of this build and language.
    QTest::newRow("several editions: the MULTI one")
            << QStringList{ "22621.1.220506-1250.NI_RELEASE_CLIENTMULTI_X64FRE_ZH-CN.ISO", "22621.1_PRO_X64_ZH-CN.ISO" }
            << QList<int>{ 30, 40 } << "22621.1.220506-1250.NI_RELEASE_CLIENTMULTI_X64FRE_ZH-CN.ISO" << true;
    QTest::newRow("several editions, Linux name") << QStringList{ "22621.1_MULTI_amd64_zh-cn.iso", "scratch.iso" }
                                                  << QList<int>{ 30, 40 } << "22621.1_MULTI_amd64_zh-cn.iso" << true;
    // MULTI in the name does not outweigh the wrong language, even on a newer file.
    QTest::newRow("several editions: another language's MULTI")
            << QStringList{ "22621.1_MULTI_amd64_en-us.iso", "22621.1_MULTI_amd64_zh-cn.iso" } << QList<int>{ 50, 40 }
            << "22621.1_MULTI_amd64_zh-cn.iso" << true;
    // When a single edition was asked for, MULTI neither helps nor harms. Both names fit the build
    // and language, so the newer file is taken.
    QTest::newRow("one edition: the newest named one, MULTI or not")
            << QStringList{ "22621.1_MULTI_amd64_zh-cn.iso", "22621.1_PRO_X64_ZH-CN.ISO" } << QList<int>{ 50, 40 }
            << "22621.1_MULTI_amd64_zh-cn.iso" << false;
}

void tst_JobFiles::runIso()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, seconds);
    QFETCH(QString, chosen);
    QFETCH(bool, multi);
    // A fixed launch time in milliseconds; the choice depends on differences alone, not on the
    // clock of the machine.
    const qint64 launch = 1700000000000;
    QList<Platform::ListedFile> files;
    for (qsizetype i = 0; i < names.size(); ++i) {
        Platform::ListedFile file;
        file.name = names.at(i);
        // All files have the same size, so size cannot be what decides between them.
        file.size = 60 * 1024 * 1024;
        file.modifiedMs = launch + seconds.at(i) * 1000;
        files << file;
    }
    QCOMPARE(JobFiles::runIsoName(files, launch, "22621.1", "zh-cn", multi), chosen);
}

// A lock holds the process id, the program's name and an identity line, in this order. It blocks
// only if the identity belongs to the process now running under that id.
void tst_JobFiles::staleLocks_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("old");   // written long ago rather than now
    QTest::addColumn<bool>("taken"); // the lock is judged stale and taken over
    QTest::addColumn<QString>("busyText");
    const QByteArray dead = QByteArray::number(TestHelpers::deadPid());
    const QByteArray alive = QByteArray::number(QCoreApplication::applicationPid());
    QTest::newRow("empty") << QByteArray() << true << true << "";
    // A new lock is empty for a moment between its creation and the first write, so a fresh empty
    // file is respected. An old one, as in the row before, is what a crash left behind.
    QTest::newRow("empty, being written") << QByteArray() << false << false << QString::fromUtf8("刚刚被创建");
    // The length is given because the content begins with a zero byte; without it the array would
    // end there and be empty. The 11 bytes include the line feed.
    QTest::newRow("garbage") << QByteArray("\x00\xff garbage\n", 11) << true << true << "";
    // A marker for the test function, which makes a file of 300 MiB instead of writing this word.
    QTest::newRow("huge, no line end") << QByteArray("HUGE") << true << true << "";
    // This lock is brand new and still taken over: once the process is known to be gone, age no
    // longer matters.
    QTest::newRow("its process gone") << dead + "\nkilnworth\nhost\n" << false << true << "";
    // A number alone proves nothing (ids are reused, pid 1 always runs): a
    // lock without the identity line of its holder never blocks a job.
    QTest::newRow("a live window without its identity") << alive + "\nkilnworth\n" << true << true << "";
    QTest::newRow("a live console program without its identity") << alive + "\nkilnworth-cli\n" << true << true << "";
    QTest::newRow("pid 1 without an identity") << QByteArray("1\nkilnworth") << true << true << "";
    const Platform::ProcessIdentity own = TestHelpers::identityOf(quint32(QCoreApplication::applicationPid()));
    // The start time and the boot id tell a process from a later one that got the same number.
    const QByteArray ownIdentity = "identity:" + QByteArray::number(own.startTime) + ':' + own.bootId.toLatin1();
    // The lock is an hour old, yet it holds: a live owner with the right identity may run for as
    // long as it likes.
    QTest::newRow("a live window, the same process") << alive + "\nkilnworth\n" + ownIdentity + '\n' << true << false
                                                     << QString::fromUtf8("另一个 Kilnworth 窗口");
    // The second line decides the wording: "kilnworth" is reported as a window and "kilnworth-cli"
    // as a task.
    QTest::newRow("a live console program, the same process") << alive + "\nkilnworth-cli\n" + ownIdentity + '\n'
                                                              << true << false
                                                              << QString::fromUtf8("另一个 Kilnworth 任务");
    // The id is alive and the boot is the same, but the start time does not fit, so the number has
    // passed to another process and the lock is stale.
    QTest::newRow("its number now another process's") << alive + "\nkilnworth\nidentity:1:" + own.bootId.toLatin1() + '\n'
                                                      << true << true << "";
    // QLockFile writes the host name as its third line. That is no identity, so the lock is
    // treated like the others without one.
    QTest::newRow("Qt's lock of a live process") << alive + "\nKilnworth\nhost\n" << false << true << "";
}

// Whatever lies in the lock file, a job is never blocked for ever by a lock
// nobody holds, and a busy folder says which file and which process.
void tst_JobFiles::staleLocks()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, old);
    QFETCH(bool, taken);
    QFETCH(QString, busyText);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.path() + "/kilnworth_job.lock";
    if (content == "HUGE")
        QVERIFY(TestHelpers::sparseFile(path, 300 * 1024 * 1024)); // zeros: no line end either
    else
        QVERIFY(touch(path, content));
    // The time is set after the content, since writing the file has just moved it to now.
    if (old) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    WorkLock lock(dir.path());
    QCOMPARE(lock.tryLock(), taken);
    if (taken) {
        const QByteArray written = TestHelpers::readFile(path);
        // The line feed is part of the comparison, so process 12 is not mistaken for 123. The
        // message shows 64 bytes at most, because after a failed takeover the file may still be
        // the huge one.
        QVERIFY2(written.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + "\n"), written.left(64).constData());
        lock.unlock();
        // Releasing the lock removes the file, so the next job finds no trace of it.
        QVERIFY(!QFileInfo::exists(path));
        return;
    }
    QVERIFY2(lock.busyText().contains(busyText), qPrintable(lock.busyText()));
    QVERIFY2(lock.busyText().contains(QDir::toNativeSeparators(path)), qPrintable(lock.busyText()));
    // A failed attempt must not shorten or rewrite the lock, which belongs to the process that
    // holds it.
    QCOMPARE(QFileInfo(path).size(), qint64(content.size())); // left as it was
}

void tst_JobFiles::keptUups_data()
{
    // "UUPs" before the job holds a.cab (100 bytes), core.esd (300) and
    // old.cab (50); the chosen set lists a.cab 100 and core.esd 200.
    QTest::addColumn<bool>("listKnown");
    QTest::addColumn<QString>("previousBuild"); // empty: no earlier job known
    QTest::addColumn<QString>("previousEdition");
    QTest::addColumn<QStringList>("inUups");
    QTest::addColumn<QStringList>("keptAside"); // below UUPs-kept/<previous selection>
    // old.cab is not in the set, and core.esd has 300 bytes where the set says 200, so it belongs
    // to the other build. a.cab fits and stays.
    QTest::newRow("list known, another build before")
            << true << "19045.1" << "PROFESSIONAL" << QStringList{ "a.cab", "back.esd" }
            << QStringList{ "core.esd", "old.cab" };
    // Its partial downloads of the set's files stay for the run to finish.
    QTest::newRow("list known, same build, another edition before")
            << true << "22621.1" << "CORE" << QStringList{ "a.cab", "back.esd", "core.esd" } << QStringList{ "old.cab" };
    // Without a list nothing can be told apart file by file, so everything in "UUPs" goes to the
    // selection that was there before.
    QTest::newRow("list unknown, another edition before")
            << false << "22621.1" << "CORE" << QStringList{ "back.esd" } << QStringList{ "a.cab", "core.esd", "old.cab" };
    // The files already belong to this selection and stay, whatever their sizes; its kept file
    // joins them.
    QTest::newRow("list unknown, same selection before")
            << false << "22621.1" << "PROFESSIONAL" << QStringList{ "a.cab", "back.esd", "core.esd", "old.cab" }
            << QStringList();
    // With neither a list nor an earlier selection there is no folder the files could be filed
    // under, so they stay in place.
    QTest::newRow("list unknown, nothing known before")
            << false << "" << "" << QStringList{ "a.cab", "back.esd", "core.esd", "old.cab" } << QStringList();
}

// Only the chosen set stays in "UUPs"; what belongs elsewhere is moved
// aside per selection, never deleted, and a selection's kept files come
// back when it is chosen again.
void tst_JobFiles::keptUups()
{
    QFETCH(bool, listKnown);
    QFETCH(QString, previousBuild);
    QFETCH(QString, previousEdition);
    QFETCH(QStringList, inUups);
    QFETCH(QStringList, keptAside);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString work = dir.path();
    QVERIFY(QDir().mkpath(work + "/UUPs"));
    QVERIFY(touch(work + "/UUPs/a.cab", QByteArray(100, 'a')));
    QVERIFY(touch(work + "/UUPs/core.esd", QByteArray(300, 'c')));
    QVERIFY(touch(work + "/UUPs/old.cab", QByteArray(50, 'o')));
    const KeptUups::Selection chosen{ "22621.1", "zh-cn", "PROFESSIONAL" };
    // Kept by an earlier job of the chosen selection.
    const QString ownKept = KeptUups::keptRoot(work) + "/" + KeptUups::folderName(chosen);
    // This must exist before prepare() runs, which is expected to bring back.esd home in every
    // row.
    QVERIFY(QDir().mkpath(ownKept));
    QVERIFY(touch(ownKept + "/back.esd", QByteArray(10, 'b')));
    QList<UupFile> files;
    // An unknown list is passed as an empty one, and the job falls back on comparing the
    // selections.
    if (listKnown)
        files = { { "a.cab", 100, {} }, { "core.esd", 200, {} }, { "back.esd", 10, {} } };
    // With no earlier job all three parts are empty, the language included; a language alone would
    // look like a selection.
    const KeptUups::Selection previous{ previousBuild, previousBuild.isEmpty() ? QString() : "zh-cn", previousEdition };

    // Everything this does shows on disk, so the rest of the test only reads the folders.
    KeptUups(work, chosen).prepare(files, previous);

    QStringList uups = QDir(work + "/UUPs").entryList(QDir::Files);
    // The tables are in plain code order, while a folder listing may be sorted by other rules.
    uups.sort();
    QCOMPARE(uups, inUups);
    QStringList aside = QDir(KeptUups::keptRoot(work) + "/" + KeptUups::folderName(previous)).entryList(QDir::Files);
    aside.sort();
    if (previous == chosen)
        aside.clear(); // its own folder, emptied by the restore
    QCOMPARE(aside, keptAside);
    // Nothing was lost on the way.
    if (keptAside.contains("core.esd"))
        QCOMPARE(TestHelpers::readFile(KeptUups::keptRoot(work) + "/" + KeptUups::folderName(previous) + "/core.esd"),
                 QByteArray(300, 'c'));
}

// This main function creates an application without a user interface, so the tests need no
// display. The .moc file is included after it because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_JobFiles)
#include "tst_jobfiles.moc"
