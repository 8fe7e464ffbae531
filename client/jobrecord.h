#ifndef KILNWORTH_JOBRECORD_H
#define KILNWORTH_JOBRECORD_H

#include <QString>

#include <optional>

// What the work directory's job has done so far, kept in the work directory
// itself so that a later start (of the window or of another program) knows
// whether a run is still going there and whether an ISO there is finished.
// Written whole at every change of the job's state.
class JobRecord
{
public:
    // The record's state: one of the job's live states ("requesting",
    // "preparing", "running", "handing-off") or how it ended ("completed",
    // "failed", "cancelled", "timed-out").
    QString state;
    QString build;
    QString lang;
    QString edition;
    quint32 pid = 0;          // the run's process, 0 before the launch
    qint64 startedAt = 0;     // ms since the epoch
    QString exitCode;         // as the run wrote it; empty when unknown
    QString isoName;          // the ISO the run produced, in the work directory
    QString outputDir;        // where the ISO goes

    // The record of workDir, or nullopt when there is none or it is unreadable.
    static std::optional<JobRecord> read(const QString &workDir);
    // Replaces workDir's record in one step. False when it cannot be written.
    bool write(const QString &workDir) const;

    // Whether the state is one of a job that has not ended.
    bool live() const;
    // Whether the recorded run's process is still alive.
    bool runAlive() const;

    // Whether workDir's recorded run is still alive.
    static bool runAliveIn(const QString &workDir);
};

#endif
