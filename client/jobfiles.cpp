#include "client/jobfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace JobFiles {

QString workDirectory()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/work"));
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
    for (QString &line : lines) {
        if (!line.trimmed().startsWith(QLatin1String("AutoExit")))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        line = line.left(equals + 1) + QLatin1Char('1');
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
    text += QStringLiteral(" >> \"%1\\uup_run.log\" 2>&1\r\n(echo %ERRORLEVEL%)> \"%1\\uup_done.flag\"\r\n")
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
