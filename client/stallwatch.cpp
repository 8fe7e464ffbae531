#include "client/stallwatch.h"

StallWatch::StallWatch(qint64 limit)
    : limitMs(limit)
{
}

void StallWatch::reset(qint64 now)
{
    lastChange = now;
    bytes = -1;
    newest = -1;
    log = -1;
    stalled = false;
    watching = true;
}

bool StallWatch::update(qint64 now, qint64 uupBytes, qint64 uupNewestMs, qint64 logSize)
{
    if (!watching)
        reset(now);
    // The first tick after a reset only records what is there.
    const bool first = bytes < 0;
    if (!first && (uupBytes != bytes || uupNewestMs != newest || logSize != log))
        lastChange = now;
    bytes = uupBytes;
    newest = uupNewestMs;
    log = logSize;
    // A clock set back counts as no time passed, not as a stall.
    stalled = now - lastChange >= limitMs;
    return stalled;
}
