#ifndef KILNWORTH_STALLWATCH_H
#define KILNWORTH_STALLWATCH_H

#include <QtGlobal>

// Notices a run that has stopped making progress: the pack script retries a
// failed download for ever, so a run that writes nothing for a long time is
// stuck rather than slow. Fed on every tick with what the run has produced
// so far and the time of the tick; the caller decides what to tell the user.
class StallWatch
{
public:
    static constexpr qint64 DefaultLimitMs = 30 * 60 * 1000;

    explicit StallWatch(qint64 limitMs = DefaultLimitMs);

    // Starts watching afresh at now, as if something had just changed. The
    // first update of a new watch does this by itself.
    void reset(qint64 now);

    // One tick: the bytes in the UUP folder, the newest modification time of
    // a file there (ms since the epoch, 0 when none) and the run log's size.
    // Returns whether nothing of them has changed for the limit or longer.
    bool update(qint64 now, qint64 uupBytes, qint64 uupNewestMs, qint64 logSize);

    bool isStalled() const { return stalled; }
    // When something last changed (or the watch was reset).
    qint64 lastChangeAt() const { return lastChange; }

private:
    qint64 limitMs;
    qint64 lastChange = 0;
    qint64 bytes = -1;
    qint64 newest = -1;
    qint64 log = -1;
    bool stalled = false;
    bool watching = false;
};

#endif
