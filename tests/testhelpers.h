#ifndef KILNWORTH_TESTHELPERS_H
#define KILNWORTH_TESTHELPERS_H

#include "client/runcontrol.h"

#include <QByteArray>
#include <QString>

// Small file and process helpers shared by the job suites.
namespace TestHelpers {

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &data);
bool sparseFile(const QString &path, qint64 size);
// Whether a live (not zombie) process is in the process group.
bool processGroupAlive(quint32 group);
// Whether anything of a launched run is still alive: on Windows the process
// or one of its descendants, elsewhere its process group.
bool runAlive(quint32 pid);
// The number of a process that has ended and been reaped.
quint32 deadPid();
// Whether the test runs under Wine rather than Windows itself.
bool underWine();

// Records in workDir a run that is going (pid, started at startedAt, its ISO
// bound for outputDir), as a window that started it would have; a job then
// picks it up with attach() and its ticks can be driven by hand.
bool recordRunningJob(const QString &workDir, const QString &outputDir, quint32 pid, qint64 startedAt);

// A run that the test decides about: alive or not, a writer on the ISO or
// not, and the kills asked for.
class FakeRun : public RunControl
{
public:
    bool running = true;
    bool writerHolds = false;
    // What a kill answers; anything but Ended leaves the run going.
    Platform::KillResult killAnswer = Platform::KillResult::Ended;
    QList<quint32> killed;

    bool alive(quint32) override { return running; }
    Platform::KillResult killTree(quint32 pid) override
    {
        killed << pid;
        if (killAnswer == Platform::KillResult::Ended)
            running = false;
        return killAnswer;
    }
    bool noWriterHolds(const QString &) override { return !writerHolds; }
};

} // namespace TestHelpers

#endif
