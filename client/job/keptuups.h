#ifndef KILNWORTH_KEPTUUPS_H
#define KILNWORTH_KEPTUUPS_H

#include "client/job/uupfilelist.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

// "UUPs" holds the chosen set's files only: the converter takes every file
// in it, and the progress counts what is there. Files of another build,
// language or edition are moved aside, never deleted, into a folder per
// selection beside "UUPs" ("UUPs-kept/<build>_<lang>_<edition>"), and moved
// back when a later job of that selection starts.
class JobRecord;

class KeptUups
{
    Q_DECLARE_TR_FUNCTIONS(KeptUups)

public:
    struct Selection
    {
        QString build;
        QString lang;
        QString edition;
        bool isEmpty() const { return build.isEmpty() && lang.isEmpty() && edition.isEmpty(); }
        bool operator==(const Selection &other) const;
    };

    // The set a job's record downloads: its build, language and base
    // editions (the additional ones are made from the same files).
    static Selection selectionOf(const JobRecord &record);

    KeptUups(const QString &workDir, const Selection &chosen);

    // Sorts "UUPs" for the chosen set before the run starts. files: the set
    // as the size query listed it, empty when unknown. previous: what the
    // last job in this folder downloaded, empty when unknown. Returns lines
    // for the log (what moved where, what could not).
    QStringList prepare(const QList<UupFile> &files, const Selection &previous);

    // The folder of everything set aside, and the one of a selection.
    static QString keptRoot(const QString &workDir);
    static QString folderName(const Selection &selection);

private:
    bool moveInto(const QString &from, const QString &folder, const QString &name, QStringList *log);

    QString workDir;
    QString uups;
    Selection chosen;
};

#endif
