#ifndef KILNWORTH_WORKFOLDERRULE_H
#define KILNWORTH_WORKFOLDERRULE_H

#include "client/job/runfolderrules.h"

#include <QCoreApplication>
#include <QString>

// Where a job may work, whatever the folder came from: chosen in the window,
// remembered in the settings, given to --work or the default beside the
// program. A job deletes and renames files in its work folder, so the folder
// is taken at its real path, never through a link, and only when it is empty
// or already a Kilnworth work folder; a folder of the user's own files gets
// a subfolder "KilnworthWork" instead.
class WorkFolderRule
{
    Q_DECLARE_TR_FUNCTIONS(WorkFolderRule)

public:
    struct Choice
    {
        QString folder;  // where to work; empty when refused
        QString path;    // the folder that was looked at, refused or not
        QString problem; // why the folder is refused, in words for the user
        QString note;    // why folder is not the folder given, or empty
    };

    // The folder must also pass this system's rules for a run's folder
    // (RunFolderRules::problem): a path the run's script can spell, on
    // Windows no network or cloud-synced folder.
    static Choice apply(const QString &given, const FolderEnvironment &environment);

    // Whether folder holds what a Kilnworth job leaves behind.
    static bool isWorkFolder(const QString &folder);

    // The absolute path with every link resolved as far as the path exists,
    // and the rest cleaned.
    static QString realPath(const QString &path);
};

#endif
