#ifndef KILNWORTH_RUNFOLDERRULES_H
#define KILNWORTH_RUNFOLDERRULES_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>

// What the folder rules need to know of the system. Passed in rather than
// read inside, so that the rules are plain functions that a test can ask
// about a Windows user's folders on any system.
struct FolderEnvironment
{
    // The run is a cmd.exe batch file (Windows) rather than the POSIX script.
    bool batchRun = false;
    // Folders a cloud-sync client uploads (OneDrive's personal and work roots).
    QStringList cloudRoots;
    // Where a work folder goes when the one beside the program cannot serve:
    // the system drive's root on Windows. Empty: nowhere else.
    QString fallbackParent;
    // Whether a path lies on a mapped network drive. Empty: never.
    std::function<bool(const QString &)> onNetworkDrive;

    // This system's answers.
    static FolderEnvironment current();
};

// The rules a work folder must pass before a run may use it, and the
// default work folder, shared by the window and the console program.
class RunFolderRules
{
    Q_DECLARE_TR_FUNCTIONS(RunFolderRules)

public:
    // Why the run cannot work in folder, in words for the user, or an empty
    // string when it can. On Windows: no network folder (the elevated run
    // does not see the user's mapped drives, and cmd.exe cannot start in a
    // UNC folder), nothing inside a cloud-sync root (gigabytes of UUP files
    // would be uploaded), and a path the batch files can spell. Elsewhere
    // only what the POSIX script needs: no blanks, which it splits words at.
    static QString problem(const QString &folder, const FolderEnvironment &environment);

    // One line telling the user that ISO files written to outputFolder will
    // be uploaded by a cloud-sync client, or an empty string.
    static QString outputNotice(const QString &outputFolder, const FolderEnvironment &environment);

    struct DefaultFolder
    {
        QString folder;
        // Why the folder beside the program was not taken; empty when it was.
        QString besideProblem;
    };

    // "work" beside the program when it passes the rules, otherwise
    // "KilnworthWork" in the fallback parent (users may create folders at
    // the root of the system drive), with the reason.
    static DefaultFolder defaultFolder(const QString &programFolder, const FolderEnvironment &environment);

private:
    // The cloud-sync root that holds path, or an empty string.
    static QString cloudRootHolding(const QString &path, const FolderEnvironment &environment);
};

#endif
