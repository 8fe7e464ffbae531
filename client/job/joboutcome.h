#ifndef KILNWORTH_JOBOUTCOME_H
#define KILNWORTH_JOBOUTCOME_H

#include <QMetaType>
#include <QString>
#include <QStringList>

// How one ISO job ended, as both front ends tell it: the one value the job
// leaves behind (IsoJob::outcome()) when it has ended.
struct JobOutcome
{
    enum class Kind { None, Completed, Failed, Cancelled, TimedOut };

    Kind kind = Kind::None;
    // The failure's or the cancel's message; empty for a completed job.
    QString text;
    // Whether a failed job failed at the service (its pack refused, not
    // reached or not a pack at all) rather than here or in the run.
    bool atService = false;

    // A completed job's ISO: where it is, and whether that is the output
    // folder asked for (false: the output folder refused it and it stayed
    // in the work folder).
    QString isoPath;
    bool delivered = false;
    // The editions it holds, base and additional, as the service names them.
    QStringList editions;
    // Its SHA-256 in lower-case hex, and the sum file written beside it;
    // either is empty when it could not be had, checksumError then saying why.
    QString sha256;
    QString sumFile;
    QString checksumError;

    bool completed() const { return kind == Kind::Completed; }
};

Q_DECLARE_METATYPE(JobOutcome)

#endif
