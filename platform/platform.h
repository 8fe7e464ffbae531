#ifndef KILNWORTH_PLATFORM_H
#define KILNWORTH_PLATFORM_H

// The few things that differ between Windows (the program's home) and the
// Linux substitutes that let every other line run during development and
// tests. Each platform implements these in a source file of its own.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>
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
    QString errorText; // the expander's standard error, decoded
};

// Expands zipPath into destDir, overwriting files there. Blocks: up to 10 s
// for the expander to start and 60 s for it to finish.
ExtractResult extractZip(const QString &zipPath, const QString &destDir);

// Whether the run goes through "uup_autorun.cmd" itself (Windows) rather
// than a substitute.
bool runsAutorunCmd();

// The file name of the pack script that the run needs on this platform.
QString packScriptName();

// Writes whatever the launch needs beside "uup_autorun.cmd" (nothing on
// Windows). Returns false when it cannot be written.
bool writeLaunchHelpers(const QString &workDir);

struct LaunchResult
{
    bool ok = false;
    quint32 pid = 0;        // 0 when the system gave no process
    qint64 errorCode = 0;   // system error code when !ok
};

// Variables set for the run on top of what it would get anyway.
using RunEnvironment = QList<QPair<QByteArray, QByteArray>>;

// Starts the unattended run of workDir's autorun script, detached from this
// process (elevated on Windows: one UAC prompt), with environment added.
LaunchResult launchRun(const QString &workDir, const RunEnvironment &environment = {});

// The parameters of the elevated "cmd.exe" that runs autorunPath. An
// elevated process does not inherit this process's environment, so the
// variables are set on its command line; their names and values must hold
// no character that cmd.exe treats specially.
QString elevatedCmdParameters(const QString &autorunPath, const RunEnvironment &environment);

// Force-terminates the process tree of the run, waiting at most 5 s, with
// no window.
void killRunTree(quint32 pid);

// ---- Native window calls (no-ops where there is no Windows window manager)

// Caption and thick-frame style bits, frame recalculation, DWM frame extension
// and rounded corners. Returns false when there is no native window yet.
bool setupNativeFrame(WId window);
// The dark caption attributes of the main window.
void applyDarkCaption(WId window);
// The DWM attributes of a combo popup: dark, no border, not rounded.
void applyPopupAttributes(WId window);
// Width of the resize border in physical pixels (padded border + frame).
int resizeBorderThickness();
// Clears the maximized style bit so that the window can glide out of it.
void leaveMaximizedStyle(WId window);
// Writes savedGeometry as the window's normal placement; dpr is used when the
// window's DPI cannot be read.
void writeNormalPlacement(WId window, const QRect &savedGeometry, qreal devicePixelRatio);

// ---- Telling the user (no-ops where there is no taskbar button) ----------

enum class TaskbarState { None, Busy, Normal, Error };
// The progress shown on the window's taskbar button; done and total are
// only read in the Normal state.
void setTaskbarProgress(WId window, TaskbarState state, qint64 done, qint64 total);
// Flashes the window's taskbar button until the window comes to the front.
void flashWindow(WId window);

} // namespace Platform

#endif
