#ifndef KILNWORTH_FINISHBOX_H
#define KILNWORTH_FINISHBOX_H

#include "client/job/joboutcome.h"
#include "platform/filelisting.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// The end of a successful job in the window: the "完成" box with the ISO's
// path and the checksum the job computed (selectable), buttons that open the ISO's folder and copy the
// checksum ("已复制" says it was), both keeping the box, and the offer to
// delete the downloaded UUP files, remembered as a choice. The box stays
// until its close button, Esc or the title bar's close. Object names:
// "finishBox", "openFolderButton", "copyHashButton", "closeFinishBoxButton",
// "deleteUupsCheck".
class FinishBox : public QObject
{
    Q_OBJECT

public:
    explicit FinishBox(QWidget *window);

    // Shows the box for a completed job's outcome; uupsFolder is the job's
    // "UUPs". The files the box may delete are the ones in "UUPs" now, as
    // the job ended: a file that has changed by the time the user answers
    // (a newer job's download under the same name) is left alone. The box
    // names the editions the ISO holds when there are several.
    void present(const JobOutcome &outcome, const QString &uupsFolder);

    // From present() until the box has been answered.
    bool isPending() const { return pending; }

    // The settings key of the remembered choice.
    static QString deleteUupsKey() { return QStringLiteral("deleteUupsAfterSuccess"); }

Q_SIGNALS:
    void logText(QString text);
    // The UUP files were deleted (wholly or in part): the work folder holds less.
    void workFolderChanged();
    // The file manager could not show the ISO's folder.
    void openFailed(QString folder);
    // present() began (true), or the box has been answered (false).
    void pendingChanged(bool pending);

private:
    void showBox(const QString &hex);
    // Deletes the job's files that are still as they were; returns the bytes freed.
    qint64 deleteJobFiles(int *skipped, bool *complete);

    QWidget *window = nullptr;
    QString uupsFolder;
    QString isoPath;
    QStringList isoEditions;
    QList<Platform::ListedFile> jobFiles; // "UUPs" as the job left it
    bool pending = false;
};

#endif
