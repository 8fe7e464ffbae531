#ifndef KILNWORTH_RUNCONTROL_H
#define KILNWORTH_RUNCONTROL_H

#include "platform/platform.h"

// How the job launches, looks at and ends the run's processes. The default
// goes to the platform layer; tests put in their own processes.
class RunControl
{
public:
    virtual ~RunControl();
    virtual Platform::LaunchResult launch(const QString &workDir, const Platform::RunEnvironment &environment);
    // What is under the process id now.
    virtual Platform::ProcessLookup lookUp(quint32 pid);
    // Why pid may never be signalled, if it may not.
    virtual Platform::PidProblem pidProblem(quint32 pid);
    // Whether the run's tree is really gone, or why it may not be. Ends
    // nothing unless pid still has the identity.
    virtual Platform::KillResult killTree(quint32 pid, const Platform::ProcessIdentity &identity);
    // Ends what a gone keeper left of its run; how many were still there.
    virtual int endRunRemains(quint32 pid, const Platform::ProcessIdentity &identity);
    virtual bool noWriterHolds(const QString &isoPath);
};

#endif
