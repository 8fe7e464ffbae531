#ifndef KILNWORTH_LAUNCHSCRIPTS_H
#define KILNWORTH_LAUNCHSCRIPTS_H

#include <QByteArray>
#include <QString>

// The command texts the platform layer hands to the system's tools: plain
// functions of their inputs, tested on their own.
namespace LaunchScripts {

// The POSIX counterpart of "uup_autorun.cmd": runs the pack's Linux script
// from workDir, its output appended to "uup_run.log" and its exit code
// written to "uup_done.flag".
QByteArray posixAutorunScript(const QString &workDir);

} // namespace LaunchScripts

#endif
