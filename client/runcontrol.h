#ifndef KILNWORTH_RUNCONTROL_H
#define KILNWORTH_RUNCONTROL_H

#include "platform/platform.h"

// How the job launches, watches and ends the run's processes. The default
// goes to the platform layer; tests put in their own processes.
class RunControl
{
public:
    virtual ~RunControl();
    virtual Platform::LaunchResult launch(const QString &workDir, const Platform::RunEnvironment &environment);
    virtual bool alive(quint32 pid);
    // Whether the run's tree is really gone, or why it may not be.
    virtual Platform::KillResult killTree(quint32 pid);
    virtual bool noWriterHolds(const QString &isoPath);
};

#endif
