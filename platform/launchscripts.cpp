/*
 * Builds the text of a shell script as bytes, with its paths quoted by shellQuoted.
 */
#include "platform/launchscripts.h"

#include <QFile>

namespace LaunchScripts {

namespace {

QByteArray shellQuoted(const QString &text)
{
    QByteArray quoted = QFile::encodeName(text);
    // An inner quote closes the string, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

} // namespace

QByteArray posixAutorunScript(const QString &workDir)
{
    const QByteArray dir = shellQuoted(workDir);
    const QByteArray log = shellQuoted(workDir + QStringLiteral("/uup_run.log"));
    const QByteArray flag = shellQuoted(workDir + QStringLiteral("/uup_done.flag"));
    return "#!/bin/sh\n"
           "cd " + dir + " || exit 1\n"
           "bash ./uup_download_linux.sh </dev/null >> " + log + " 2>&1\n"
           "echo $? > " + flag + "\n";
}

} // namespace LaunchScripts
