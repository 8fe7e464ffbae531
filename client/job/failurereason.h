#ifndef KILNWORTH_FAILUREREASON_H
#define KILNWORTH_FAILUREREASON_H

#include <QString>

// Why a run failed, in the words its log gives, and what the user can do
// about it: the same text for the window and the console program, so it
// names no button. Pure functions of the log's tail.
namespace FailureReason {

// The line of the run log's tail that says why the run failed: a line with
// the service's "Reason:", else the innermost cause the download tool gave
// (its error code's description), else a line naming an error or a failed
// download, else the last line. The pack's closing words ("If this problem
// persists…", "We have encountered an error…") say less than the line they
// follow and only win when nothing better is there. Without the run's
// escape sequences and control characters; empty when the tail has no text.
QString reasonLine(const QString &logTail);

// One next step for a cause the tail makes known (no network or no name
// resolution, the service unable to reach Microsoft, a full disk); empty
// when the cause is not one of those.
QString nextStep(const QString &logTail);

// The message for a run that ended with exitCode: the reason line, the next
// step where there is one, and where the whole log is.
QString runFailure(const QString &exitCode, const QString &logTail, const QString &logPath);

// Longest reason line quoted.
constexpr int LineLimit = 500;

} // namespace FailureReason

#endif
