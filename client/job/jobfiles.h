#ifndef KILNWORTH_JOBFILES_H
#define KILNWORTH_JOBFILES_H

#include <QByteArray>
#include <QString>

#include "platform/filelisting.h"

#include <functional>

// The job's file names and the rewrites it applies to the conversion pack:
// plain functions of their inputs, used by the job and tested on their own.
namespace JobFiles {

// The default work directory: "work" beside the executable, cleaned, or
// where that folder fails the work-folder rules one at the root of the
// system drive (RunFolderRules::defaultFolder).
QString workDirectory();

// The files the job keeps in the work directory: the run's log and exit
// file (written by the autorun script), the job record and the lock on the
// work directory.
QString runLogFileName();     // "uup_run.log"
QString exitFileName();       // "uup_done.flag"
QString recordFileName();     // "kilnworth_job.json"
QString lockFileName();       // "kilnworth_job.lock"
// The suffix that sets an unfinished ISO aside: no rule takes "x.iso.partial"
// for a result.
QString partialSuffix();      // ".partial"

// The exit code in the run's exit file, or an empty string when the file is
// missing, empty or holds no number (Wine's cmd.exe can leave it empty).
// Reads at most a few bytes.
QString readExitCode(const QString &path);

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

// Why "uup_autorun.cmd" and the pack's own script could not run from
// workDir, in words for the user, or an empty string when the folder is fine:
// it must be a full path of ASCII letters, digits and the few punctuation
// marks that cmd.exe reads literally inside quotes, with no blanks (the pack
// refuses them) and no "%" (a call line expands it a second time).
QString workFolderProblem(const QString &workDir);

// The size in bytes of every file below dir, subfolders included; links are
// neither followed nor counted (they may point at the user's own files). 0
// for a missing folder. Walks the disk: keep it off the GUI thread for a
// folder that may hold a whole UUP set.
qint64 folderContentSize(const QString &dir);

// Of the files directly in the work folder, the ISO this run made: a name
// ending in ".iso" (any case), written at or after sinceMs (less the
// coarsest file-time step), and, when any such name carries the build
// number and the language as the converters name their images, one of
// those; the newest of them. For an ISO of several editions (multiEdition),
// among those a name with "MULTI" in it, as the converters name such an image
// ("<label>MULTI_<ARCH>FRE_<lang>.ISO", "<build>_MULTI_<arch>_<lang>.iso").
// Empty when there is none.
QString runIsoName(const QList<Platform::ListedFile> &files, qint64 sinceMs, const QString &build,
                   const QString &lang, bool multiEdition = false);

// The first name, starting with fileName itself, for which taken() is false:
// "x.iso", "x (2).iso", "x (3).iso", ...
QString freeFileName(const QString &fileName, const std::function<bool(const QString &)> &taken);

} // namespace JobFiles

#endif
