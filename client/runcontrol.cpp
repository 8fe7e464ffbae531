#include "client/runcontrol.h"

RunControl::~RunControl() = default;

Platform::LaunchResult RunControl::launch(const QString &workDir, const Platform::RunEnvironment &environment)
{
    return Platform::launchRun(workDir, environment);
}

bool RunControl::alive(quint32 pid)
{
    return Platform::processAlive(pid);
}

Platform::KillResult RunControl::killTree(quint32 pid)
{
    return Platform::killRunTree(pid);
}

bool RunControl::noWriterHolds(const QString &isoPath)
{
    return Platform::noWriterHolds(isoPath);
}
