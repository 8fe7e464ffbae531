#ifndef KILNWORTH_TESTHELPERS_H
#define KILNWORTH_TESTHELPERS_H

#include "client/job/jobrequest.h"
#include "client/job/runcontrol.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpSocket>

// Small file and process helpers shared by the job suites.
namespace TestHelpers {

// A one-edition request, as the window makes it from its choices.
JobRequest jobRequest(const UupBuild &build, const QString &lang, const QString &edition, bool updates, bool esd,
                      const QString &outputDir);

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
// Makes link a link to the folder target, as a user's machine has them: a
// symbolic link, or on Windows a junction where the system allows no
// symbolic link. False when the system makes neither.
bool makeFolderLink(const QString &target, const QString &link);

// Records in workDir a run that is going (pid with its identity, started at
// startedAt, its ISO bound for outputDir), as a window that started it
// would have; a job then picks it up with attach() and its ticks can be
// driven by hand.
bool recordRunningJob(const QString &workDir, const QString &outputDir, quint32 pid, qint64 startedAt,
                      const Platform::ProcessIdentity &identity);
// The identity of a real process, as a launch would have recorded it.
Platform::ProcessIdentity identityOf(quint32 pid);
// A copy of the system's program ("sleep", "sh") in folder, under the
// keeper's name (kilnworth-run): started through "setsid" it looks like a
// run's keeper to every check but the run's mark. Empty when it cannot be
// made.
QString keeperStandIn(const QString &folder, const QString &program = QStringLiteral("sleep"));
// Whether the process under pid goes by the keeper's name (once a stand-in
// started through "setsid" has replaced it).
bool namedAsKeeper(quint32 pid);

// A run that the test decides about: its process (alive or not), other
// processes under other ids, a writer on the ISO or not, and the kills
// asked for. Its own process is this program's only in name: nothing here
// signals anything.
class FakeRun : public RunControl
{
public:
    static constexpr quint32 Pid = 4242;
    // The id that stands for this program's own process.
    static constexpr quint32 OwnPid = 77;
    static Platform::ProcessIdentity identity() { return { 777000, QStringLiteral("0f0f0f0f-0000-4000-8000-00000000beef") }; }

    bool running = true;
    bool writerHolds = false;
    // What a kill answers; anything but Ended leaves the run going.
    Platform::KillResult killAnswer = Platform::KillResult::Ended;
    QList<quint32> killed;
    // Processes under other ids (or under Pid once the run has ended).
    QHash<quint32, Platform::ProcessLookup> others;

    Platform::ProcessLookup lookUp(quint32 pid) override
    {
        if (pid == Pid && running)
            return { Platform::ProcessLookup::Running, identity(), true };
        return others.value(pid);
    }
    Platform::PidProblem pidProblem(quint32 pid) override
    {
        if (pid == OwnPid)
            return Platform::PidProblem::Own;
        // The ids this test process really has are nothing special here.
        const Platform::PidProblem real = Platform::pidProblem(pid);
        return real == Platform::PidProblem::Own ? Platform::PidProblem::None : real;
    }
    Platform::KillResult killTree(quint32 pid, const Platform::ProcessIdentity &processIdentity) override
    {
        killed << pid;
        if (pid != Pid || processIdentity != identity())
            return Platform::KillResult::NotOurs;
        if (killAnswer == Platform::KillResult::Ended)
            running = false;
        return killAnswer;
    }
    bool noWriterHolds(const QString &) override { return !writerHolds; }
    // A gone keeper leaves nothing here unless the test says so.
    int endRunRemains(quint32, const Platform::ProcessIdentity &) override { return 0; }
};

// A loopback address where every connection is refused for as long as the
// object lives. Its port is bound and never listened on, so no other
// server (another suite's, on a port freed a moment ago) can take it over.
class RefusingAddress
{
public:
    RefusingAddress() { bound = socket.bind(QHostAddress::LocalHost, 0); }
    bool isValid() const { return bound; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(socket.localPort()); }

private:
    QTcpSocket socket;
    bool bound = false;
};

} // namespace TestHelpers

#endif
