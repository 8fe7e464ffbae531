/*
 * Maps job states to the words a record stores and back through one shared table, and sorts the
 * states into groups for callers. A state without a row there would be written as an empty string
 * and could not be read back.
 */
#include "client/job/jobstate.h"

namespace {

struct Word
{
    JobState state;
    const char *word;
};

constexpr Word Words[] = {
    { JobState::Requesting, "requesting" }, { JobState::Preparing, "preparing" },
    { JobState::Running, "running" },       { JobState::HandingOff, "handing-off" },
    { JobState::Completed, "completed" },   { JobState::Failed, "failed" },
    { JobState::Cancelled, "cancelled" },   { JobState::TimedOut, "timed-out" },
    { JobState::Stale, "stale" },
};

} // namespace

namespace JobStates {

QString word(JobState state)
{
    for (const Word &entry : Words) {
        if (entry.state == state)
            return QString::fromLatin1(entry.word);
    }
    return QString();
}

// The match is exact, case included: "running" is found, "Running" gives nullopt.
std::optional<JobState> fromWord(const QString &text)
{
    for (const Word &entry : Words) {
        if (text == QLatin1String(entry.word))
            return entry.state;
    }
    return std::nullopt;
}

bool isLive(JobState state)
{
    // There is no default label, so a compiler can warn when a new state is not placed here.
    switch (state) {
    case JobState::Requesting:
    case JobState::Preparing:
    case JobState::Running:
    case JobState::HandingOff: return true;
    case JobState::Completed:
    case JobState::Failed:
    case JobState::Cancelled:
    case JobState::TimedOut:
    case JobState::Stale: break;
    }
    return false;
}

bool isLaunched(JobState state)
{
    return state == JobState::Running || state == JobState::HandingOff;
}

// Completed and Stale are the two ended states left out.
bool mayRetry(JobState state)
{
    return state == JobState::Failed || state == JobState::Cancelled || state == JobState::TimedOut;
}

} // namespace JobStates
