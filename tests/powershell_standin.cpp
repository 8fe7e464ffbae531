// powershell.exe for test runs under Wine, which has no PowerShell: built as
// "powershell.exe" beside the test programs, where a child process is looked
// up first. It accepts exactly the one command the program sends,
//   -NoProfile -ExecutionPolicy Bypass -Command
//   "Expand-Archive -LiteralPath '<zip>' -DestinationPath '<dir>' -Force | Out-Null"
// and expands the archive the way Expand-Archive -Force does: the destination
// and its folders are created, existing files are overwritten, an entry that
// would land outside the destination or an unreadable archive is an error
// (a message on standard error, exit code 1). Anything else is refused.
// With KILNWORTH_STANDIN_CONSOLE_REPORT naming a file, it first writes there
// what console it was given, so that a test can see how it was started.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <QtGui/private/qzipreader_p.h>

#include <qt_windows.h>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
    return 1;
}

QString unquoted(QString text)
{
    return text.replace(QLatin1String("''"), QLatin1String("'"));
}

// The entry's path below the destination, or an empty string when it would
// leave it.
QString targetPath(const QDir &destination, const QString &entry)
{
    const QString name = QDir::fromNativeSeparators(entry);
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QLatin1Char(':')))
        return QString();
    const QString target = QDir::cleanPath(destination.absoluteFilePath(name));
    const QString root = QDir::cleanPath(destination.absolutePath()) + QLatin1Char('/');
    return target.startsWith(root, Qt::CaseInsensitive) ? target : QString();
}

int expand(const QString &zipPath, const QString &destinationPath)
{
    if (!QFileInfo(zipPath).isFile())
        return fail(QStringLiteral("Expand-Archive : The path '%1' either does not exist or is not a valid "
                                   "file system path.").arg(zipPath));
    QZipReader zip(zipPath);
    if (zip.status() != QZipReader::NoError || !zip.isReadable())
        return fail(QStringLiteral("Expand-Archive : '%1' is not a valid archive file.").arg(zipPath));
    const QList<QZipReader::FileInfo> entries = zip.fileInfoList();
    if (entries.isEmpty() && zip.status() != QZipReader::NoError)
        return fail(QStringLiteral("Expand-Archive : '%1' is not a valid archive file.").arg(zipPath));

    if (!QDir().mkpath(destinationPath))
        return fail(QStringLiteral("Expand-Archive : Cannot create the folder '%1'.").arg(destinationPath));
    const QDir destination(destinationPath);

    // Every entry is checked before the first file is written.
    for (const QZipReader::FileInfo &entry : entries) {
        if (targetPath(destination, entry.filePath).isEmpty())
            return fail(QStringLiteral("Expand-Archive : The archive entry '%1' would be extracted outside "
                                       "the destination '%2'.").arg(entry.filePath, destinationPath));
    }
    for (const QZipReader::FileInfo &entry : entries) {
        const QString target = targetPath(destination, entry.filePath);
        if (entry.isDir) {
            if (!QDir().mkpath(target))
                return fail(QStringLiteral("Expand-Archive : Cannot create the folder '%1'.").arg(target));
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).path()))
            return fail(QStringLiteral("Expand-Archive : Cannot create the folder '%1'.").arg(QFileInfo(target).path()));
        const QByteArray data = zip.fileData(entry.filePath);
        if (data.size() != entry.size)
            return fail(QStringLiteral("Expand-Archive : The archive entry '%1' is damaged.").arg(entry.filePath));
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            return fail(QStringLiteral("Expand-Archive : Cannot write '%1'.").arg(target));
    }
    return 0;
}

// "window=<0|1> processes=<n>": whether the console has a window, and how
// many processes share it (1: a console of its own).
void reportConsole()
{
    const QString path = qEnvironmentVariable("KILNWORTH_STANDIN_CONSOLE_REPORT");
    if (path.isEmpty())
        return;
    DWORD processes[8];
    const DWORD count = GetConsoleProcessList(processes, 8);
    QFile report(path);
    if (report.open(QIODevice::WriteOnly))
        report.write(QStringLiteral("window=%1 processes=%2\n").arg(GetConsoleWindow() ? 1 : 0).arg(count).toLatin1());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    reportConsole();
    const QStringList arguments = app.arguments().mid(1);
    const QStringList prefix = { QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                                 QStringLiteral("Bypass"), QStringLiteral("-Command") };
    if (arguments.size() != prefix.size() + 1 || arguments.mid(0, prefix.size()) != prefix)
        return fail(QStringLiteral("powershell stand-in: unexpected arguments: %1").arg(arguments.join(QLatin1Char(' '))));

    static const QRegularExpression command(QStringLiteral(
            "^Expand-Archive -LiteralPath '((?:[^']|'')*)' -DestinationPath '((?:[^']|'')*)' -Force \\| Out-Null$"));
    const QRegularExpressionMatch match = command.match(arguments.last());
    if (!match.hasMatch())
        return fail(QStringLiteral("powershell stand-in: unexpected command: %1").arg(arguments.last()));
    return expand(unquoted(match.captured(1)), unquoted(match.captured(2)));
}
