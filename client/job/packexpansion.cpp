/*
 * Expands one ZIP on a background step. The cancel flag and the result live in a block shared with
 * the worker, and finished reads that result once the step has ended.
 */
#include "client/job/packexpansion.h"

#include "client/backgroundstep.h"
#include "platform/zipexpander.h"

PackExpansion::PackExpansion(QObject *parent) : QObject(parent), step(new BackgroundStep(this))
{
    connect(step, &BackgroundStep::finished, this,
            [this] { Q_EMIT finished(shared->result.ok, shared->result.errorText); });
}

PackExpansion::~PackExpansion()
{
    // The step, a child, waits for the worker once it stops.
    shared->cancelled = true;
}

void PackExpansion::start(const QString &zipPath, const QString &destDir)
{
    // The worker captures its own reference, so the block outlives whichever side lets go first.
    const std::shared_ptr<Shared> state = shared;
    step->start([state, zipPath, destDir] {
        ZipExpander::Limits limits;
        limits.cancelled = &state->cancelled;
        state->result = ZipExpander::expand(zipPath, destDir, limits);
    });
}

void PackExpansion::cancel()
{
    shared->cancelled = true;
}
