#ifndef KILNWORTH_PLATFORM_H
#define KILNWORTH_PLATFORM_H

// The few things that differ between Windows (the program's home) and the
// Linux substitutes that let every other line run during development and
// tests. Each platform implements these in a source file of its own. Only Qt
// Core is needed here: the native window calls, which need Qt Gui, are in
// nativewindow.h.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// Whether animations may run: false only when the system reports client-area
// animations switched off; a failing query counts as enabled.
bool animationsEnabled();

namespace Platform {

// The raw client-area animation setting: nullopt when the query fails (or the
// platform has no such setting), otherwise what the system reports.
std::optional<bool> clientAreaAnimation();

// Tests force the setting with this; nullopt returns to the system's answer.
void forceClientAreaAnimation(std::optional<bool> value);

// The DWM accent colour value (0xAABBGGRR) from the user's registry, or an
// invalid QVariant where there is none.
QVariant accentColorValue();

// Tests stand in for the registry with this; nullopt returns to the registry.
void forceAccentColorValue(std::optional<QVariant> value);

// ---- The ISO job --------------------------------------------------------

struct ExtractResult
{
    bool ok = false;
    QString errorText; // why not, for the user
};


// Whether the run goes through "uup_autorun.cmd" itself (Windows) rather
// than a substitute.
bool runsAutorunCmd();

// The file name of the pack script that the run needs on this platform.
QString packScriptName();

// Writes whatever the launch needs beside "uup_autorun.cmd" (nothing on
// Windows). Returns false when it cannot be written.
bool writeLaunchHelpers(const QString &workDir);

// What tells a process apart from a later one that is given the same id:
// ids are reused, a start time within one boot is not.
struct ProcessIdentity
{
    quint64 startTime = 0; // Linux: clock ticks after boot; Windows: creation time (FILETIME)
    QString bootId;        // Linux: the boot the process started in; empty on Windows

    bool isNull() const { return startTime == 0; }
    friend bool operator==(const ProcessIdentity &a, const ProcessIdentity &b)
    {
        return a.startTime == b.startTime && a.bootId == b.bootId;
    }
    friend bool operator!=(const ProcessIdentity &a, const ProcessIdentity &b) { return !(a == b); }
};

// What is found under a process id now.
struct ProcessLookup
{
    enum State {
        Gone,       // no such process, or one that has ended and waits to be collected
        Running,    // a live process, identity filled in
        Unreadable, // a process the system does not let this program look at
    };
    State state = Gone;
    ProcessIdentity identity;
    // Whether the process is a run keeper of this program, not only a
    // process under the recorded id: on Linux one named "kilnworth-run" that
    // leads its own session, on Windows one whose image is the
    // kilnworth-run.exe beside this program.
    bool keeper = false;
};

// Looks at the process under pid now (0 and ids beyond the system's range
// are Gone).
ProcessLookup lookUpProcess(quint32 pid);

// Why a process id must never be signalled, whatever a record says.
enum class PidProblem {
    None,
    Reserved,   // 0, 1 (init; -1 to kill() means every process) or the system's own
    OutOfRange, // beyond the largest id the system hands out
    Own,        // this program's process, its process group or session, or one it runs under
};

PidProblem pidProblem(quint32 pid);

struct LaunchResult
{
    bool ok = false;
    quint32 pid = 0;        // 0 when the system gave no process
    ProcessIdentity identity; // of pid, read while it could not yet have ended
    qint64 errorCode = 0;   // system error code when !ok
    bool keepsAwake = false; // the keeper holds the machine awake while the run goes
    bool refused = false;    // the user answered "No" at the elevation prompt
    QString missingFile;     // the keeper, where it is missing: nothing was started
};

// Variables set for the run on top of what it would get anyway.
using RunEnvironment = QList<QPair<QByteArray, QByteArray>>;

// Starts the unattended run of workDir's autorun script, detached from this
// process (elevated on Windows: one UAC prompt), with environment added.
// The reported process is the run's keeper, which owns the run for its
// whole life and keeps the machine from sleeping while it goes. Elsewhere
// it is a small process forked from this one: it leads a session of its
// own, collects every orphan of the run (it is their subreaper, so helpers
// that leave with setsid stay below it) and exits once the last of them has
// ended; the run's first process dies with it, and every process of the run
// carries the keeper's mark in its environment, so that what a killed
// keeper leaves behind can be found and ended (endRunRemains).
LaunchResult launchRun(const QString &workDir, const RunEnvironment &environment = {});

// The keeper writes its own number and identity to this file in the work
// folder as soon as it runs ("<boot id>:<pid>:<start time>"), so that a
// run launched after the program that asked for it has gone (the window
// closed while the elevation prompt was open) is still found.
QString keeperNoteName();

// The keeper the work folder's note names: false (nothing set) when there
// is no note or it does not read as one. What it names is a hint, to be
// proven like any record.
bool readKeeperNote(const QString &workDir, quint32 *pid, ProcessIdentity *identity);

// Ends what is left of the run of a keeper that is gone: the processes that
// carry the mark of the keeper pid with identity. Returns how many were
// still there (0: nothing of the run is left); it does not wait for their
// end, so the next call tells. Always 0 on Windows, where the keeper's job
// object ends the run with the keeper.
int endRunRemains(quint32 pid, const ProcessIdentity &identity);

// Milliseconds of time the machine was awake, from an arbitrary start:
// time asleep (suspend, hibernation) does not advance it. Every limit that
// a run is judged by is measured on it.
qint64 awakeMs();

// The program that holds the system's sleep inhibitor around the run
// (Linux: systemd-inhibit, where logind runs). Tests put in a stand-in;
// nullopt returns to the system's, an empty string means none.
void forceSleepInhibitor(std::optional<QString> program);

// The window (its native handle) that owns the elevation prompts of the
// launch and the cancel; 0 for none (the console program). Launches may run
// on any thread.
void setElevationOwner(quintptr window);

// The parameters of the elevated "cmd.exe" that runs autorunPath, without
// the registry's AutoRun commands. An
// elevated process does not inherit this process's environment, so the
// variables are set on its command line; their names and values must hold
// no character that cmd.exe treats specially.
QString elevatedCmdParameters(const QString &autorunPath, const RunEnvironment &environment);

// How an attempt to end the run went.
enum class KillResult {
    Ended,   // the run and every process below it are gone
    Refused, // the user refused the elevation that ending an elevated run needs
    Failed,  // it could not be ended, or its end not seen within the time
    NotOurs, // the id names a process that is not the run: nothing was signalled
};

// Force-terminates the process tree of the run, with no window, and reports
// whether it is really gone. Nothing is signalled unless pid passes
// pidProblem() and the process under it has the given identity. On Windows a
// run started elevated can only be ended from an elevated process: that
// costs the user one UAC prompt, and the call blocks while the prompt is
// open, then waits at most 5 s.
KillResult killRunTree(quint32 pid, const ProcessIdentity &identity);

// How a rename went, and why it did not.
enum class MoveResult {
    Moved,
    OtherVolume,      // from and to lie on different volumes: only a copy gets it there
    SharingViolation, // another program holds from (Windows); never reported elsewhere
    TargetExists,     // to is taken, and is left as it is
    AccessDenied,     // Windows refused the write (rights, Controlled Folder Access); never reported elsewhere
    Failed,           // anything else (rights, a missing file, a full folder table)
};

// Renames from to to within one volume: never copies (fails across volumes)
// and never replaces an existing file.
MoveResult moveFile(const QString &from, const QString &to);
// moveFile() == MoveResult::Moved.
bool moveWithinVolume(const QString &from, const QString &to);

// The names of the programs that hold path open, as the system tells them
// (Windows' Restart Manager); empty when it does not know or cannot say.
QStringList programsHolding(const QString &path);

struct FileSystemInfo
{
    QString name;             // "FAT32", "NTFS", "vfat", "ext4", ...; empty when unknown
    qint64 maxFileSize = -1;  // the largest file it can hold; -1: no limit known
};

// The file system that holds path (or its nearest existing parent).
FileSystemInfo fileSystemOf(const QString &path);

// Whether no other process holds isoPath open for writing: on Windows the
// file opens with no sharing at all; elsewhere no process has it open with
// write access. True when the platform offers no way to tell.
bool noWriterHolds(const QString &isoPath);

} // namespace Platform

#endif
