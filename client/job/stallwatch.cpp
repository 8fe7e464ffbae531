#include "client/job/stallwatch.h"

StallWatch::StallWatch(qint64 limit)
    : limitMs(limit)
{
}

void StallWatch::reset(qint64 now)
{
    lastChange = now;
    marked = false;
    stalled = false;
    watching = true;
}

bool StallWatch::update(qint64 now, quint64 mark)
{
    if (!watching)
        reset(now);
    // The first tick after a reset only records what is there.
    if (marked && mark != lastMark)
        lastChange = now;
    lastMark = mark;
    marked = true;
    // A clock set back counts as no time passed, not as a stall.
    stalled = now - lastChange >= limitMs;
    return stalled;
}
