#ifndef KILNWORTH_JOBFILES_H
#define KILNWORTH_JOBFILES_H

#include <QByteArray>
#include <QString>

#include <functional>

// The job's file names and the rewrites it applies to the conversion pack:
// plain functions of their inputs, used by the job and tested on their own.
namespace JobFiles {

// The work directory: "work" beside the executable, cleaned.
QString workDirectory();

// "uup_<build>_<lang>_<edition lower-cased>.zip", every character outside
// [A-Za-z0-9._-] replaced by "_".
QString zipFileName(const QString &build, const QString &lang, const QString &edition);

// Replaces every line that holds only the word pause (blanks and tabs around
// it allowed) by "rem [Kilnworth] pause removed", keeping its line end (LF or
// CR LF).
QString removePauseLines(const QString &script);

// The word the script compares its first argument with to run unattended
// (if "[%1]" == "[X]"), or an empty string.
QString unattendedArgument(const QString &script);

// Sets every AutoExit line of ConvertConfig.ini to 1.
QString editConvertConfig(const QString &ini);

// "uup_autorun.cmd" for the work directory W and the unattended argument X,
// Latin-1, CR LF, each "%" of W doubled.
QByteArray autorunScript(const QString &workDir, const QString &argument);

// Whether "uup_autorun.cmd" can name workDir exactly: Latin-1 only, and
// nothing that ends a quoted batch argument or a line.
bool autorunCanName(const QString &workDir);

// The first name, starting with fileName itself, for which taken() is false:
// "x.iso", "x (2).iso", "x (3).iso", ...
QString freeFileName(const QString &fileName, const std::function<bool(const QString &)> &taken);

} // namespace JobFiles

#endif
