#ifndef KILNWORTH_LEFTOVERISOS_H
#define KILNWORTH_LEFTOVERISOS_H

#include "client/job/jobrecord.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The ISOs an earlier job left in a work folder, sorted before a new job
// starts there: the earlier job's finished ISO is still to be handed off;
// every other is the partial of a run that did not finish, and is set aside
// (renamed, ending in the partial suffix) so that it is never taken for the
// new job's result.
class LeftoverIsos
{
    Q_DECLARE_TR_FUNCTIONS(LeftoverIsos)

public:
    // An ISO no larger than this is not an image (yet).
    static constexpr qint64 IsoMinimumSize = 52428800; // 50 MiB

    // Of the ISOs in dir, the one that is record's finished result, still to
    // be handed off (a bare name), or empty: the record's own ISO when it
    // says it was made, or the ISO a run left that ended with code 0
    // (earlierExitCode, read before the earlier run's files were cleared).
    static QString finishedIso(const QString &dir, const JobRecord &record, const QString &earlierExitCode);

    struct Sorted
    {
        QString finishedIso; // its path, or empty
        QStringList notes;   // the log's lines for what was done
        QString refusal;     // an ISO could not be set aside: why no job can start over it
    };
    // Sets aside every ISO in dir but the finished one, which is to be
    // handed off, or one already copied out.
    static Sorted sort(const QString &dir, const JobRecord &record, const QString &earlierExitCode);
};

#endif
