#ifndef KILNWORTH_JOBFIXTURE_H
#define KILNWORTH_JOBFIXTURE_H

#include "client/job/isojob.h"
#include "client/catalogue/uupbuild.h"
#include "loopbackservice.h"
#include "testhelpers.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QTemporaryDir>

// The ground the job suites' cases stand on: the local test service, a work
// folder and an output folder in temporary folders of the suite's own, and
// the jobs a case made. Every case begins with the service and both folders
// empty and ends with its jobs gone, so that no run, record or canned answer
// of one case reaches the next.
class JobFixture
{
public:
    JobFixture();
    ~JobFixture();

    // Once per suite: whether the service listens and the temporary folders
    // were made.
    bool start();
    // Before each case: the service forgets its answers and the requests it
    // heard, the work folder is gone (and a file a case left in its place),
    // and the output folder is there and empty. False when it is not.
    bool prepareCase();
    // After each case: the jobs of newJob() are cancelled, since no run may
    // outlive its case, and every job is deleted.
    void cleanup();

    LoopbackService &service() { return loopback; }
    // The work folder: made by the job, or by a case that writes in it first.
    QString workDirectory() const { return base.path() + QStringLiteral("/work"); }
    QString outputDirectory() const { return output.path(); }
    // The temporary folder that holds the work folder, for what a case puts
    // beside it.
    QString baseDirectory() const { return base.path(); }
    // The manager the jobs of jobOnClock() send their requests through.
    QNetworkAccessManager *networkManager() { return &manager; }

    // The site answers the pack request with zip, as it sends a pack.
    void servePack(const QByteArray &zip);
    // A job as a front end makes it (the wall clock, a network manager of its
    // own), asking the test service and working in the work folder.
    IsoJob *newJob();
    // A job of newJob() that has started on the test build, with pack as the
    // site's answer and its ISO bound for outputDir.
    IsoJob *startedJob(const QByteArray &pack, const QString &outputDir);
    // A job in the work folder whose time is clock, its ticks driven by the
    // case. cleanup() deletes it without cancelling: the run control a case
    // gives it is usually the case's own, gone by then.
    IsoJob *jobOnClock(IsoJob::Clock clock);
    // A job at *now in a work folder whose record shows a going run of `run`,
    // its ISO bound for the output folder; attach() picks it up.
    IsoJob *recordedJob(TestHelpers::FakeRun *run, qint64 *now);
    // A recordedJob() that already follows the run.
    IsoJob *followingJob(TestHelpers::FakeRun *run, qint64 *now);
    // Deletes job at once, as a program that goes away does: without
    // cancelling it, so that a run it started goes on.
    void deleteJob(IsoJob *job);

private:
    LoopbackService loopback;
    QNetworkAccessManager manager;
    QTemporaryDir base;
    QTemporaryDir output;
    QList<IsoJob *> cancelledAtCleanup;
    QList<IsoJob *> deletedAtCleanup;
};

// Small helpers of the job suites' cases.
namespace JobCase {

inline constexpr qint64 MiB = 1024 * 1024;

// The build the cases ask for, as the catalogue lists it.
UupBuild testBuild();
// Whether the job is anywhere between its start and its end.
bool jobBusy(const IsoJob *job);
// Writes data to path; the case fails, naming the path, when it cannot.
void writeFile(const QString &path, const QByteArray &data);

} // namespace JobCase

#endif
