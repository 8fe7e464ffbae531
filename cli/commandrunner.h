#ifndef KILNWORTH_COMMANDRUNNER_H
#define KILNWORTH_COMMANDRUNNER_H

#include "cli/commandline.h"
#include "client/job/joboutcome.h"
#include "client/catalogue/uupbuild.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

class ConsolePrinter;
class CatalogueClient;
class IsoJob;

// Carries out one command of the console program through the client, the
// same one the window uses, and ends with done() and the exit code.
class CommandRunner : public QObject
{
    Q_OBJECT

public:
    // The exit codes, as --help lists them.
    enum ExitCode {
        Success = 0,
        JobFailed = 1,
        UsageError = 2,
        ServiceError = 3,
        IsoNotDelivered = 4, // made, but left in the work folder
        Interrupted = 130,
    };

    CommandRunner(const CommandLineOptions &options, ConsolePrinter *printer, QObject *parent = nullptr);

    void start();
    // Ends whatever runs (the whole process tree of a run) and finishes with
    // Interrupted.
    void interrupt();

Q_SIGNALS:
    void done(int exitCode);

private:
    enum class Phase { Catalogue, Job, Ended };

    void onBuilds(const QList<UupBuild> &builds);
    void onLangs(const QStringList &codes, const QJsonObject &fancy);
    void onEditions(const QStringList &codes, const QJsonObject &fancy);
    void onError(const QString &message);
    void onIsoFinished(const JobOutcome &outcome);
    void onJobCancelled(const QString &message);
    void onApiVersion(const QString &version);

    void printBuilds(const QList<UupBuild> &builds);
    // list --offline: the build list kept from the last fetch, with its age.
    void listKeptBuilds();
    void listBuilds(const QList<UupBuild> &builds);
    void printCodes(const QString &eventName, const QStringList &codes, const QJsonObject &fancy,
                    const QString &emptyMessage);
    // The build has no language to make an ISO in; first makes sure that a
    // build named only by its uuid exists at all.
    void noLanguages();
    void printVersion(const QString &serviceApi);
    // Sets the client's work folder for build; false (after saying why) when
    // the run could not use it.
    bool useWorkFolder();
    // The work folder the command acts on; empty (after saying why) when
    // the rule refuses it.
    QString workFolder();
    void showStatus();
    void cancelRecordedRun();
    bool resolveBuild(const QList<UupBuild> &builds);
    // After a job that failed or was cancelled: the command that makes it
    // again, using the UUP files it downloaded.
    void printRetry();
    void end(int exitCode);

    CommandLineOptions options;
    ConsolePrinter *printer = nullptr;
    CatalogueClient *client = nullptr;
    IsoJob *job = nullptr;
    Phase phase = Phase::Catalogue;
    UupBuild chosen;
    bool chosenListed = false;   // found in the catalogue, not only named by its uuid
    bool lookingUpUuid = false;  // the catalogue asked whether the uuid exists
    bool catalogueSearched = false; // the catalogue has been asked already and does not list the uuid
    QString chosenLang;
    QStringList offeredLangs; // the build's languages, as the service listed them
    QString outDir;
};

#endif
