#include "jobfixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

JobFixture::JobFixture() = default;

JobFixture::~JobFixture()
{
    // The jobs go before the manager their requests go through.
    cleanup();
}

bool JobFixture::start()
{
    return loopback.start() && base.isValid() && output.isValid();
}

bool JobFixture::prepareCase()
{
    loopback.clear();
    QFile::remove(workDirectory());
    QDir(workDirectory()).removeRecursively();
    QDir(outputDirectory()).removeRecursively();
    return QDir().mkpath(outputDirectory());
}

void JobFixture::cleanup()
{
    for (IsoJob *job : std::as_const(cancelledAtCleanup)) {
        job->disconnect(); // the case's receivers are gone
        job->cancel();     // no run outlives its case
        delete job;
    }
    cancelledAtCleanup.clear();
    qDeleteAll(deletedAtCleanup);
    deletedAtCleanup.clear();
    // A case that kept the work folder from being made left a file there.
    QFile::remove(workDirectory());
}

void JobFixture::servePack(const QByteArray &zip)
{
    LoopbackService::Response response;
    response.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/zip"));
    response.body = zip;
    loopback.setResponse("/get.php", response);
}

IsoJob *JobFixture::newJob()
{
    auto *job = new IsoJob;
    cancelledAtCleanup << job;
    job->setServiceUrls(loopback.baseUrl(), loopback.baseUrl());
    job->setWorkDirectory(workDirectory());
    return job;
}

IsoJob *JobFixture::startedJob(const QByteArray &pack, const QString &outputDir)
{
    servePack(pack);
    IsoJob *job = newJob();
    job->start(TestHelpers::jobRequest(JobCase::testBuild(), "zh-cn", "PROFESSIONAL", false, false, outputDir));
    return job;
}

IsoJob *JobFixture::jobOnClock(IsoJob::Clock clock)
{
    auto *job = new IsoJob(workDirectory(), std::move(clock), &manager);
    deletedAtCleanup << job;
    return job;
}

IsoJob *JobFixture::recordedJob(TestHelpers::FakeRun *run, qint64 *now)
{
    IsoJob *job = jobOnClock([now]() { return *now; });
    job->setRunControl(run);
    if (!TestHelpers::recordRunningJob(workDirectory(), outputDirectory(), TestHelpers::FakeRun::Pid, *now,
                                       TestHelpers::FakeRun::identity()))
        qWarning("the run could not be recorded");
    return job;
}

IsoJob *JobFixture::followingJob(TestHelpers::FakeRun *run, qint64 *now)
{
    IsoJob *job = recordedJob(run, now);
    if (!job->attach())
        qWarning("the recorded run was not picked up");
    return job;
}

void JobFixture::deleteJob(IsoJob *job)
{
    cancelledAtCleanup.removeAll(job);
    deletedAtCleanup.removeAll(job);
    delete job;
}

namespace JobCase {

UupBuild testBuild()
{
    UupBuild build;
    build.title = QStringLiteral("Windows 11, version 22H2 (22621.1) amd64");
    build.build = QStringLiteral("22621.1");
    build.arch = QStringLiteral("amd64");
    build.uuid = QStringLiteral("0b3f9c3c-1234-abcd-9f00-1a2b3c4d5e6f");
    build.created = 1700000000;
    return build;
}

bool jobBusy(const IsoJob *job)
{
    return job->state() != IsoJob::Idle;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QVERIFY2(TestHelpers::writeFile(path, data), qPrintable(path));
}

} // namespace JobCase
