#ifndef KILNWORTH_JOBREQUEST_H
#define KILNWORTH_JOBREQUEST_H

#include "client/catalogue/uupbuild.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

// What the user chose for one ISO: the build, its language, the edition or
// editions, the options and where the ISO goes. The window and the console
// program build one alike; the job checks it (CatalogueOffer::requestProblem)
// before anything is downloaded.
struct JobRequest
{
    UupBuild build;
    QString lang;
    // The base editions, as the service codes them (PROFESSIONAL, CORE, ...).
    // One is the usual case; several make one ISO that holds them all.
    QStringList editions;
    // The editions the conversion derives from the base ones (Enterprise,
    // Education, ...), by the names the service takes.
    QStringList extraEditions;
    bool updates = false;
    bool esd = false;
    QString outputDir;

    // What the catalogue offered for this build and language when the
    // choice was made; empty when the caller did not ask (then only the
    // rules that need no list are checked).
    QStringList offeredLangs;
    QStringList offeredEditions;

    // The first base edition: the one a single-edition job is made of, and
    // the one the work folder's files are named after.
    QString edition() const { return editions.value(0); }
    bool multiEdition() const { return editions.size() > 1 || !extraEditions.isEmpty(); }

    // For the job record: the choice without the offered lists.
    QJsonObject toJson() const;
    // False, leaving request untouched, when json is not a whole request
    // whose names pass the rules below.
    static bool fromJson(const QJsonObject &json, JobRequest *request);

    // The console program's build command that makes this request in
    // workDir (whose UUP files it then uses again): "build <uuid> --lang L
    // --edition A,B [--extra X,Y] [--no-updates] [--esd] --out DIR --work
    // DIR", without the program's name. Its parser reads every field back;
    // the retry a failed build offers is this command.
    QStringList toCommandLine(const QString &workDir) const;

    // The names a request may hold. What the program writes into a job
    // record must read back, so a request is held to these when it is made
    // (CatalogueOffer::requestProblem) and when a record is read: an edition
    // as the service codes them (letters, digits, '_' and '-'), a language
    // code, a build's uuid; none of them can carry a separator, a ';' that
    // would split the pack request's list, or a path.
    static bool isEditionName(const QString &name);
    static bool isLanguageCode(const QString &code);
    static bool isBuildUuid(const QString &uuid);
    // Far more editions, base and additional, than any build offers (the
    // service lists a few dozen at most).
    static constexpr int MaxEditions = 256;
    // Whether every name of the request passes the rules above, and there
    // are no more editions than MaxEditions.
    bool namesHold() const;

    bool operator==(const JobRequest &other) const;
};

Q_DECLARE_METATYPE(JobRequest)

#endif
