#ifndef KILNWORTH_JOBRECORD_H
#define KILNWORTH_JOBRECORD_H

#include "client/job/jobrequest.h"
#include "client/job/jobstate.h"
#include "client/job/uupfilelist.h"
#include "platform/platform.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the work directory's job has done so far, kept in the work directory
// itself so that a later start (of the window or of another program) knows
// whether a run is still going there and whether an ISO there is finished.
// Written whole at every change of the job's state. What is read back is
// outside input (the folder may come from a shared drive, a copied portable
// folder or a ZIP): read() is the only way in, and it takes a record only
// when every field passes the rules a value made here passes. Even then its
// run is a hint, never proof: whether it is still this program's run is for
// RunIdentity to say.
class JobRecord
{
public:
    // What write() puts in "version". Version 1 (no "version") kept the
    // request's names beside it and the request itself only when whole;
    // it still reads.
    static constexpr int Version = 2;

    JobState state = JobState::Requesting;
    // What the job was asked to make, held once. A version 1 record without
    // a whole request gives only the build's number, the language and the
    // editions (hasWholeRequest() then says no): enough to name the run's
    // ISO and show the job, not to make it again.
    JobRequest request;
    quint32 pid = 0;          // the run's process, 0 before the launch or when the system gave none
    Platform::ProcessIdentity runIdentity; // of pid, taken at the launch
    qint64 startedAt = 0;     // ms since the epoch
    QString exitCode;         // as the run wrote it; empty when unknown
    // The ISO the run produced: a bare file name in the work directory.
    QString isoName;
    QString outputDir;        // where the ISO goes: a full path outside the work directory
    // Where a copy of the ISO went while the work directory's own could not
    // be removed: that one is never handed off again. Empty otherwise.
    QString isoCopiedTo;
    // The set's files as the service listed them, so that a later start
    // shows the download's progress against the set; empty when unknown.
    QList<UupFile> files;

    // The record of workDir, or nullopt when there is none or it cannot be
    // used: *ignored (when given) then tells whether a file was there that
    // is not a record this program could have written (it does not parse,
    // holds a value out of range, an ISO name that is not a bare name of a
    // regular file in the work directory, an output folder a user could not
    // have chosen, a request the job's rules refuse, or a later version).
    static std::optional<JobRecord> read(const QString &workDir, bool *ignored = nullptr);
    // Replaces workDir's record in one step. False when it cannot be written.
    bool write(const QString &workDir) const;

    // Whether name may stand in a record for the run's ISO: a bare file
    // name ending in ".iso", no separator, no "..", nothing a path could
    // make of it.
    static bool isIsoName(const QString &name);
    // Whether an output folder read back may take the ISO of workDir's job,
    // by the rules a chosen one follows: a full path, neither the work
    // directory nor a folder inside it.
    static bool isOutputFolder(const QString &workDir, const QString &outputDir);
    // Whether directory is workDir or lies inside it, as the file system
    // compares paths (without case on Windows), links resolved.
    static bool isInside(const QString &workDir, const QString &directory);

    bool live() const { return JobStates::isLive(state); }
    bool launched() const { return JobStates::isLaunched(state); }
    bool hasWholeRequest() const { return !request.build.uuid.isEmpty(); }
    // The build's number, the language, the first base edition.
    QString build() const { return request.build.build; }
    QString lang() const { return request.lang; }
    QString edition() const { return request.edition(); }
    // The editions the ISO holds, base and additional.
    QStringList isoEditions() const { return request.editions + request.extraEditions; }
    // Whether the ISO holds more than one edition.
    bool multiEdition() const { return request.multiEdition(); }
};

#endif
