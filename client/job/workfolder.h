#ifndef KILNWORTH_WORKFOLDER_H
#define KILNWORTH_WORKFOLDER_H

#include "client/job/jobrecord.h"
#include "client/job/runcontrol.h"
#include "client/job/runfolderrules.h"
#include "client/job/runidentity.h"
#include "client/job/worklock.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One work folder: its lock, its job record and what may be done about
// them. Every reader of a work folder (the window's job, the console
// program's status and cancel, a job that starts over an earlier one) asks
// here, so that the rules about a record and its run exist once: the record
// is read only through JobRecord::read, its run is judged only by
// RunIdentity, and an unreadable record is never taken for no job.
//
// Judgements come back as values; the words for the user are the caller's,
// but for prepareStart's refusal, which is said the same way wherever a job
// starts.
class WorkFolder
{
    Q_DECLARE_TR_FUNCTIONS(WorkFolder)

public:
    // control: how processes are looked at and ended; not owned, and must
    // outlive this object.
    WorkFolder(const QString &directory, RunControl *control);

    QString path() const { return dir; }
    QString recordPath() const;

    // The record as it reads now.
    struct Record
    {
        std::optional<JobRecord> value;
        bool unreadable = false; // a file is there that is not a record this program could have written
    };
    Record record() const;
    bool writeRecord(const JobRecord &record) const;

    // The folder's lock: one job at a time. False when another live
    // process holds it, or it cannot be written; lockProblem() says which.
    bool lock();
    void unlock();
    bool isLocked() const { return held && held->isLocked(); }
    QString lockProblem() const { return busyText; }

    // What a record's run is now.
    enum class Run {
        NotLaunched, // the record's job never launched a run (or has ended)
        Alive,       // the recorded process, provably the run, still runs
        FilesMoving, // no process id, and the run's files changed lately
        Quiet,       // no process id, and nothing has changed for long
        Ended,       // the recorded process has ended
        Stale,       // the id names something not provably the run
    };
    struct RunFinding
    {
        Run run = Run::NotLaunched;
        QString staleReason; // for Stale, in words for the user
        QString aliveReason; // for Alive, when more needs saying (a run that cannot be looked at)
    };
    RunFinding judgeRun(const JobRecord &record, qint64 nowMs) const;

    // Whether a new job may start here, and if not, why.
    enum class StartBlock { None, UnreadableRecord, RunAlive, RunWithoutPidGoing };
    struct StartCheck
    {
        StartBlock block = StartBlock::None;
        std::optional<JobRecord> earlier; // the record the new job starts over
        QString staleNote;                // a live record whose run is not provably ours
        QString aliveReason;              // RunAlive: what more the user should know, if anything
    };
    StartCheck mayStart(qint64 nowMs) const;
    // Everything that keeps a job that outputs to outputDir from starting
    // here, in the order it is found: a folder the run cannot use (a path
    // its script cannot spell, a network folder the elevated run does not
    // see), a link (every deletion in it would land where it points), a
    // folder that cannot be made, an output inside it (a leftover ISO is set
    // aside at the next start) or that cannot be made, the lock, a "UUPs"
    // link, and then mayStart's judgement. On success the folder is locked
    // and the check holds the record the job starts over; else refusal says
    // why, in the user's words, and nothing is locked.
    struct Preparation
    {
        QString refusal;
        StartCheck check;
    };
    Preparation prepareStart(const QString &outputDir, const FolderEnvironment &folders, qint64 nowMs);

    // What the console program's status shows. A live record whose run is
    // not provably ours is marked stale on disk, once.
    struct Status
    {
        Record read;
        bool alive = false;
        bool stale = false;
        QString staleReason;
        bool staleNotWritten = false; // the stale mark could not be written
    };
    Status status(qint64 nowMs) const;

    // Ends the recorded run's whole process tree, whoever started it, once
    // the record's process is proven to be that run; the record then says
    // cancelled (it is written before the end, so that a window that
    // follows the run reads why, and put back if the run goes on).
    enum class CancelResult {
        Cancelled, NoRecord, Unreadable, NotLive, NotLaunched, NoProcess, Ended, Stale, Refused, Failed, NotOurs,
    };
    struct Cancel
    {
        CancelResult result = CancelResult::NoRecord;
        quint32 pid = 0;
        QString staleReason;
        bool recordNotWritten = false;
    };
    Cancel cancelRecordedRun() const;

    // What a program opening on this folder takes up from its record:
    // nothing (no live record, or another program holds the folder), or the
    // recorded job to go on with, the folder then locked. A record whose job
    // never launched a run is marked failed, one whose run is not provably
    // ours stale, and nothing is taken up; an unreadable record is left as
    // it is, and nothing it names is moved, hashed or signalled.
    enum class TakeUpAction { Nothing, FollowRun, FinishHandOff };
    struct TakeUp
    {
        TakeUpAction action = TakeUpAction::Nothing;
        JobRecord record;  // naming the keeper launched after its window had closed
        QString isoPath;   // FinishHandOff: the finished ISO whose hand-off was cut short
        QStringList notes; // the log's lines
    };
    TakeUp takeUp();

    // Everything a new job that outputs to outputDir does to the folder
    // before it begins: prepareStart's checks, then the earlier run's files
    // cleared (its downloaded UUP files stay) and the ISOs it left sorted
    // (LeftoverIsos). On success the folder is locked; else refusal says
    // why, and nothing is locked.
    struct Opening
    {
        QString refusal;
        QStringList notes;       // the log's lines for what was found and done
        JobRecord earlier;       // the record the new job starts over (empty: none)
        QString earlierExitCode; // the earlier run's, read before it was cleared
        QString finishedIso;     // the earlier job's finished ISO, to be handed off first
    };
    Opening openForJob(const QString &outputDir, const FolderEnvironment &folders, qint64 nowMs);

    // The one line that says a record's run is not provably this program's.
    static QString staleRecordNote(const QString &reason);

private:
    // record(), after taking in the note of a keeper launched while no
    // window followed its launch.
    Record recordAdoptingKeeper() const;

    QString dir;
    RunControl *control = nullptr;
    std::unique_ptr<WorkLock> held;
    QString busyText;
};

#endif
