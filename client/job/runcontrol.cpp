/*
 * Hands each call on to the platform function that does the work and keeps no state between calls,
 * so a subclass that overrides one method leaves the others acting on real processes.
 */
#include "client/job/runcontrol.h"

// Virtual, so a substitute deleted through a RunControl pointer is destroyed whole.
RunControl::~RunControl() = default;

Platform::LaunchResult RunControl::launch(const QString &workDir, const Platform::RunEnvironment &environment)
{
    return Platform::launchRun(workDir, environment);
}

Platform::ProcessLookup RunControl::lookUp(quint32 pid)
{
    return Platform::lookUpProcess(pid);
}

Platform::PidProblem RunControl::pidProblem(quint32 pid)
{
    return Platform::pidProblem(pid);
}

Platform::KillResult RunControl::killTree(quint32 pid, const Platform::ProcessIdentity &identity)
{
    return Platform::killRunTree(pid, identity);
}

int RunControl::endRunRemains(quint32 pid, const Platform::ProcessIdentity &identity)
{
    return Platform::endRunRemains(pid, identity);
}

bool RunControl::noWriterHolds(const QString &isoPath)
{
    return Platform::noWriterHolds(isoPath);
}
