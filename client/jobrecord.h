#ifndef KILNWORTH_JOBRECORD_H
#define KILNWORTH_JOBRECORD_H

#include "client/jobrequest.h"
#include "client/uupfilelist.h"
#include "platform/platform.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the work directory's job has done so far, kept in the work directory
// itself so that a later start (of the window or of another program) knows
// whether a run is still going there and whether an ISO there is finished.
// Written whole at every change of the job's state. What is read back is a
// hint, never proof: whether its run is still this program's run is for
// RunIdentity to say.
class JobRecord
{
public:
    // The record's state: one of the job's live states ("requesting",
    // "preparing", "running", "handing-off") or how it ended ("completed",
    // "failed", "cancelled", "timed-out", or "stale": its run could not be
    // proven to be the one recorded).
    QString state;
    QString build;
    QString lang;
    QString edition;          // the first base edition (the one of a single-edition ISO)
    // Every base edition, and the additional editions derived from them:
    // what the ISO holds. A record from before several editions were
    // possible reads as its one edition.
    QStringList editions;
    QStringList extraEditions;
    quint32 pid = 0;          // the run's process, 0 before the launch or when the system gave none
    Platform::ProcessIdentity runIdentity; // of pid, taken at the launch
    qint64 startedAt = 0;     // ms since the epoch
    QString exitCode;         // as the run wrote it; empty when unknown
    QString isoName;          // the ISO the run produced, in the work directory
    QString outputDir;        // where the ISO goes
    // Where a copy of the ISO went while the work directory's own could not
    // be removed: that one is never handed off again. Empty otherwise.
    QString isoCopiedTo;
    // What the job was asked to make, so that a later start can show it and
    // make it again; absent in older records, and dropped (the rest of the
    // record kept) when it does not read as a whole request.
    std::optional<JobRequest> request;
    // The set's files as the service listed them, so that a later start
    // shows the download's progress against the set; empty when unknown,
    // and dropped when any entry is out of range.
    QList<UupFile> files;

    // The record of workDir, or nullopt when there is none or it cannot be
    // used: *ignored (when given) then tells whether a file was there that
    // does not parse or holds values out of range.
    static std::optional<JobRecord> read(const QString &workDir, bool *ignored = nullptr);
    // Replaces workDir's record in one step. False when it cannot be written.
    bool write(const QString &workDir) const;

    // Whether the state is one of a job that has not ended.
    bool live() const;
    // Whether the ISO holds more than one edition.
    bool multiEdition() const { return editions.size() > 1 || !extraEditions.isEmpty(); }
};

#endif
