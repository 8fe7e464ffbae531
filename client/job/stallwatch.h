#ifndef KILNWORTH_STALLWATCH_H
#define KILNWORTH_STALLWATCH_H

#include <QtGlobal>

// Notices a run that has stopped making progress: the pack script retries a
// failed download for ever, so a run whose progress mark does not change
// for a long time is stuck rather than slow. Fed on every tick with a mark
// that changes whenever the run gets on (the caller decides what counts:
// the chosen set's bytes while downloading, never the log of a download
// retried in a loop) and the time of the tick.
class StallWatch
{
public:
    static constexpr qint64 DefaultLimitMs = 30 * 60 * 1000;

    explicit StallWatch(qint64 limitMs = DefaultLimitMs);

    // Starts watching afresh at now, as if something had just changed. The
    // first update of a new watch does this by itself.
    void reset(qint64 now);

    // One tick: the run's progress mark now. Returns whether it has not
    // changed for the limit or longer.
    bool update(qint64 now, quint64 mark);

    bool isStalled() const { return stalled; }
    // When something last changed (or the watch was reset).
    qint64 lastChangeAt() const { return lastChange; }

private:
    qint64 limitMs;
    qint64 lastChange = 0;
    quint64 lastMark = 0;
    bool marked = false;
    bool stalled = false;
    bool watching = false;
};

#endif
