#ifndef KILNWORTH_RUNIDENTITY_H
#define KILNWORTH_RUNIDENTITY_H

#include "client/job/runcontrol.h"

#include <QCoreApplication>
#include <QString>

class JobRecord;

// Whether a recorded run is this program's run: the one check that every
// reader of the job record (the window following a run, Start, the console
// program's status and cancel, the monitor and its time limit) makes before
// it follows, waits on or ends a process. A process id alone proves nothing:
// ids are reused, after a reboot at once.
class RunIdentity
{
    Q_DECLARE_TR_FUNCTIONS(RunIdentity)

public:
    enum class Verdict {
        NoProcess, // the launch gave no process id: only the run's files tell
        // The recorded keeper, with the recorded identity, still runs; or it
        // is gone and processes of its run are still being ended; or it may
        // not be looked at, which is no sign of its end.
        Alive,
        Ended,     // nothing of the run is left
        Stale,     // the id names something not provably the run: act on nothing
    };

    struct Finding
    {
        Verdict verdict = Verdict::Stale;
        // For Stale: what was found, in words for the user; for an Alive run
        // that cannot be looked at or whose keeper is gone: why it still
        // counts as going, and how to end it.
        QString reason;
    };

    static Finding check(quint32 pid, const Platform::ProcessIdentity &identity, RunControl &control);
    // A record that says the run was launched but names no keeper is Stale.
    static Finding check(const JobRecord &record, RunControl &control);

    // A record of a job whose program went while it waited for the launch
    // (the window closed with the elevation prompt open) names no run, but
    // the keeper that was launched has noted itself in the work folder.
    // When that keeper is alive and provably a keeper, the record takes it
    // as its run (state "running", its number and identity) and true is
    // returned; otherwise the record is left as it is.
    static bool adoptNotedKeeper(JobRecord *record, const QString &workDir, RunControl &control);

    // For a run without a process id: whether its files say it may still be
    // going (no exit file, and the log, the UUP files or an ISO changed
    // within the time the monitor allows a run without progress).
    static bool filesShowRunGoing(const QString &workDir, qint64 nowMs);

    // How long a run may go without any progress before it is ended.
    static constexpr qint64 NoProgressLimitMs = 2 * 60 * 60 * 1000;
};

#endif
