#ifndef KILNWORTH_JOBSTATE_H
#define KILNWORTH_JOBSTATE_H

#include <QString>

#include <optional>

// Where a work folder's job stands, as its record keeps it: one of the live
// states (the pack requested, the pack prepared, the run going, the ISO
// being handed off) or how it ended. Stale: the record's run could not be
// proven to be the one recorded, and nothing was done to it.
enum class JobState { Requesting, Preparing, Running, HandingOff, Completed, Failed, Cancelled, TimedOut, Stale };

// The one place that knows the record's words for the states.
namespace JobStates {

QString word(JobState state);
// nullopt for a word no record of this program holds.
std::optional<JobState> fromWord(const QString &word);

// A job that has not ended.
bool isLive(JobState state);
// A live job whose run has been launched (and may still go on).
bool isLaunched(JobState state);
// A job that failed, was cancelled or timed out: one that may be made again.
bool mayRetry(JobState state);

} // namespace JobStates

#endif
