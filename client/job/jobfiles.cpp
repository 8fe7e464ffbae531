#include "client/job/jobfiles.h"

#include "client/job/runfolderrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace JobFiles {

QString workDirectory()
{
    return RunFolderRules::defaultFolder(QCoreApplication::applicationDirPath(), FolderEnvironment::current())
            .folder;
}

QString runLogFileName()
{
    return QStringLiteral("uup_run.log");
}

QString exitFileName()
{
    return QStringLiteral("uup_done.flag");
}

QString recordFileName()
{
    return QStringLiteral("kilnworth_job.json");
}

QString lockFileName()
{
    return QStringLiteral("kilnworth_job.lock");
}

QString partialSuffix()
{
    return QStringLiteral(".partial");
}

QString readExitCode(const QString &path)
{
    QFile flag(path);
    if (!flag.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromLatin1(flag.read(64)).trimmed();
    bool isNumber = false;
    text.toLongLong(&isNumber);
    return isNumber ? text : QString();
}

QString zipFileName(const QString &build, const QString &lang, const QString &edition)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString name = QStringLiteral("uup_%1_%2_%3.zip").arg(build, lang, edition.toLower());
    return name.replace(unsafe, QStringLiteral("_"));
}

QString removePauseLines(const QString &script)
{
    // The pack's scripts end their lines with CR LF; the CR is part of the
    // line end here, not of the line, so those prompts go too.
    static const QRegularExpression pause(QStringLiteral("^[ \\t]*pause[ \\t]*(?=\\r?$)"),
                                          QRegularExpression::MultilineOption);
    QString text = script;
    return text.replace(pause, QStringLiteral("rem [Kilnworth] pause removed"));
}

QString unattendedArgument(const QString &script)
{
    static const QRegularExpression comparison(
            QStringLiteral("if\\s+\"\\[%1\\]\"\\s*==\\s*\"\\[([0-9A-Za-z-]+)\\]\""));
    return comparison.match(script).captured(1);
}

QString editConvertConfig(const QString &ini)
{
    QStringList lines = ini.split(QLatin1Char('\n'));
    bool hasAutoExitKey = false;
    qsizetype section = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString &line = lines[i];
        if (section < 0 && line.trimmed().compare(QLatin1String("[convert-UUP]"), Qt::CaseInsensitive) == 0)
            section = i;
        if (!line.trimmed().startsWith(QLatin1String("AutoExit")))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        if (line.left(equals).trimmed() == QLatin1String("AutoExit"))
            hasAutoExitKey = true;
        line = line.left(equals + 1) + QLatin1Char('1');
    }

    // Older packs have no AutoExit key, and their converter then waits for a
    // key press at the end. The key goes right below the section header, with
    // the header's own line end.
    if (!hasAutoExitKey && section >= 0) {
        QString &header = lines[section];
        const bool crlf = header.endsWith(QLatin1Char('\r'))
                || (section == lines.size() - 1 && ini.contains(QLatin1String("\r\n")));
        if (section == lines.size() - 1) {
            // The header is the last line and has no line end of its own.
            if (crlf)
                header += QLatin1Char('\r');
            lines.append(QStringLiteral("AutoExit=1"));
        } else {
            lines.insert(section + 1, crlf ? QStringLiteral("AutoExit=1\r") : QStringLiteral("AutoExit=1"));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QByteArray autorunScript(const QString &workDir, const QString &argument)
{
    QString dir = workDir;
    dir.replace(QLatin1Char('%'), QLatin1String("%%"));
    QString text = QStringLiteral("@echo off\r\ncd /d \"%1\"\r\ncall \"%2\\uup_download_windows.cmd\"")
                           .arg(dir, dir);
    if (!argument.isEmpty())
        text += QLatin1Char(' ') + argument;
    // No console input: a prompt the rewrite leaves in place (pause, set /p)
    // returns at once instead of waiting in a console nobody sees.
    // The code is kept in a variable and is also the run's own exit code,
    // for the keeper: where the echo leaves the file empty (Wine's cmd.exe
    // does, and resets ERRORLEVEL with it), the keeper writes that one.
    text += QStringLiteral(" <nul >> \"%1\\uup_run.log\" 2>&1\r\nset KILNWORTH_EXIT=%ERRORLEVEL%\r\n"
                           "(echo %KILNWORTH_EXIT%)> \"%1\\uup_done.flag\"\r\nexit /b %KILNWORTH_EXIT%\r\n")
                    .arg(dir);
    return text.toLatin1();
}

bool autorunCanName(const QString &workDir)
{
    for (QChar c : workDir) {
        if (c.unicode() > 0xFF || c.unicode() < 0x20 || c == QLatin1Char('"') || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QString workFolderProblem(const QString &workDir)
{
    // The texts are marked where they are written, so that lupdate finds them.
    const auto text = [](const char *source) { return QCoreApplication::translate("JobFiles", source); };
    if (workDir.isEmpty())
        return text(QT_TRANSLATE_NOOP("JobFiles", "未选择工作目录"));
    // A drive-letter path is a full path wherever the rule is asked.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[/\\\\]"));
    if (!QDir::isAbsolutePath(workDir) && !drive.match(workDir).hasMatch())
        return text(QT_TRANSLATE_NOOP("JobFiles", "工作目录必须是完整路径"));
    // Punctuation that cmd.exe takes literally inside a quoted path. The rest
    // either ends the quotes, is read as an operator by scripts that use the
    // path without quotes, or is expanded ("!" under delayed expansion, "^"
    // doubled by call).
    static const QString plain = QStringLiteral("\\/:._-+~#@$'[]{}");
    for (const QChar c : workDir) {
        if (c.isSpace())
            return text(QT_TRANSLATE_NOOP("JobFiles", "工作目录不能包含空格（转换脚本不接受带空格的路径）"));
        if (c.unicode() > 0x7E)
            return text(QT_TRANSLATE_NOOP("JobFiles", "工作目录只能使用英文字母、数字和常见符号，批处理脚本无法正确读取「%1」，请选择纯英文路径"))
                    .arg(c);
        if (c == QLatin1Char('%'))
            return text(QT_TRANSLATE_NOOP("JobFiles", "工作目录不能包含「%」：批处理脚本会把它当作变量"));
        if (c.unicode() < 0x20)
            return text(QT_TRANSLATE_NOOP("JobFiles", "工作目录含有控制字符"));
        if (!c.isLetterOrNumber() && !plain.contains(c))
            return text(QT_TRANSLATE_NOOP("JobFiles", "工作目录不能包含「%1」：批处理脚本会把它当作特殊符号")).arg(c);
    }
    return QString();
}

qint64 folderContentSize(const QString &dir)
{
    return Platform::treeSize(dir);
}

QString runIsoName(const QList<Platform::ListedFile> &files, qint64 sinceMs, const QString &build,
                   const QString &lang, bool multiEdition)
{
    // FAT keeps modification times in steps of two seconds.
    constexpr qint64 FileTimeStepMs = 2000;
    // "22621.1" names its images "22621.1_..." or "22621.1.220506-1250...":
    // the build number before the first dot is in every name.
    const QString buildNumber = build.section(QLatin1Char('.'), 0, 0);
    const bool buildNamed = !buildNumber.isEmpty() && buildNumber.front().isDigit();
    QString newest;
    qint64 newestMs = 0;
    int newestRank = 0;
    for (const Platform::ListedFile &file : files) {
        if (!file.name.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive)
            || file.modifiedMs < sinceMs - FileTimeStepMs)
            continue;
        const bool matches = (!buildNamed || file.name.contains(buildNumber))
                && (lang.isEmpty() || file.name.contains(lang, Qt::CaseInsensitive));
        const int rank = (matches ? 2 : 0)
                + (matches && multiEdition && file.name.contains(QLatin1String("MULTI"), Qt::CaseInsensitive) ? 1 : 0);
        if (newest.isEmpty() || rank > newestRank || (rank == newestRank && file.modifiedMs > newestMs)) {
            newest = file.name;
            newestMs = file.modifiedMs;
            newestRank = rank;
        }
    }
    return newest;
}

QString freeFileName(const QString &fileName, const std::function<bool(const QString &)> &taken)
{
    if (!taken(fileName))
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A name without a dot has no suffix to keep: "x (2)".
    const QString stem = dot < 0 ? fileName : fileName.left(dot);
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot);
    for (qint64 counter = 2;; ++counter) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem, QString::number(counter), suffix);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace JobFiles
