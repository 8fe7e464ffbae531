/*
 * Turns a job request into JSON and back, compares two requests, and spells one out as
 * command-line arguments. Reading is the strict side: fromJson() tests types and lengths first,
 * then holds the names to the patterns near the end, and fills a local request that reaches the
 * caller only once those checks have passed. The same edition pattern lets toCommandLine() join
 * names with commas without any escaping.
 */
#include "client/job/jobrequest.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// Edition names only: a record is outside input.
bool toList(const QJsonValue &value, QStringList *list)
{
    // A missing key gives an undefined value, which is no array, so the list has to be present
    // even when it is empty.
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    // Tested before the loop, so an oversized array is turned away without matching its items.
    if (array.size() > JobRequest::MaxEditions)
        return false;
    QStringList result;
    for (const QJsonValue &item : array) {
        if (!item.isString() || !JobRequest::isEditionName(item.toString()))
            return false;
        result << item.toString();
    }
    *list = result;
    return true;
}

// Counts UTF-16 units, and a text of exactly limit units still passes. A missing key is not a
// string and fails, while an empty string passes.
bool shortString(const QJsonValue &value, int limit)
{
    return value.isString() && value.toString().size() <= limit;
}

} // namespace

QJsonObject JobRequest::toJson() const
{
    return {
        { QStringLiteral("title"), build.title },
        { QStringLiteral("build"), build.build },
        { QStringLiteral("arch"), build.arch },
        { QStringLiteral("uuid"), build.uuid },
        { QStringLiteral("created"), build.created },
        { QStringLiteral("lang"), lang },
        { QStringLiteral("editions"), toArray(editions) },
        { QStringLiteral("extraEditions"), toArray(extraEditions) },
        { QStringLiteral("updates"), updates },
        { QStringLiteral("esd"), esd },
        { QStringLiteral("outputDir"), outputDir },
    };
}

bool JobRequest::fromJson(const QJsonObject &json, JobRequest *request)
{
    // The build's number and architecture are shown, never used as a path:
    // the catalogue may give them empty, and so may a request written back.
    const char *texts[] = { "build", "arch", "uuid", "lang" };
    for (const char *key : texts) {
        if (!shortString(json.value(QLatin1String(key)), 128))
            return false;
    }
    if (!shortString(json.value(QLatin1String("title")), 1024)
        || !shortString(json.value(QLatin1String("outputDir")), 4096)
        || !json.value(QLatin1String("updates")).isBool() || !json.value(QLatin1String("esd")).isBool())
        return false;
    JobRequest read;
    // The patterns also refuse an empty uuid or language, which the length test above lets
    // through.
    if (!JobRequest::isBuildUuid(json.value(QLatin1String("uuid")).toString())
        || !JobRequest::isLanguageCode(json.value(QLatin1String("lang")).toString()))
        return false;
    // At least one base edition is needed, because edition() takes the first one; the additional
    // list may be empty.
    if (!toList(json.value(QLatin1String("editions")), &read.editions) || read.editions.isEmpty()
        || !toList(json.value(QLatin1String("extraEditions")), &read.extraEditions))
        return false;
    read.build.title = json.value(QLatin1String("title")).toString();
    read.build.build = json.value(QLatin1String("build")).toString();
    read.build.arch = json.value(QLatin1String("arch")).toString();
    read.build.uuid = json.value(QLatin1String("uuid")).toString();
    // The one lenient field: a missing value or one that is not a whole number reads as 0, and a
    // negative one is raised to 0.
    read.build.created = qMax<qint64>(0, json.value(QLatin1String("created")).toInteger());
    read.lang = json.value(QLatin1String("lang")).toString();
    read.updates = json.value(QLatin1String("updates")).toBool();
    read.esd = json.value(QLatin1String("esd")).toBool();
    read.outputDir = json.value(QLatin1String("outputDir")).toString();
    // toList() limits each list by itself, so 200 base and 100 additional editions get this far.
    // namesHold() counts them together, 300 against 256, and refuses.
    if (!read.namesHold())
        return false;
    *request = read;
    return true;
}

// The title, the creation time and the offered lists do not count, so requests differing only
// there are equal. The order of editions does count.
bool JobRequest::operator==(const JobRequest &other) const
{
    return build.uuid == other.build.uuid && build.build == other.build.build && build.arch == other.build.arch
            && lang == other.lang && editions == other.editions && extraEditions == other.extraEditions
            && updates == other.updates && esd == other.esd && outputDir == other.outputDir;
}

QStringList JobRequest::toCommandLine(const QString &workDir) const
{
    // Every edition, base and additional: names hold no ',' (isEditionName),
    // so the lists split back as they were.
    QStringList arguments{ QStringLiteral("build"), build.uuid, QStringLiteral("--lang"), lang,
                           QStringLiteral("--edition"), editions.join(QLatin1Char(',')) };
    if (!extraEditions.isEmpty())
        arguments << QStringLiteral("--extra") << extraEditions.join(QLatin1Char(','));
    // The two switches start from opposite defaults: updates adds one when off, esd when on. With
    // updates true and esd false, neither appears.
    if (!updates)
        arguments << QStringLiteral("--no-updates");
    if (esd)
        arguments << QStringLiteral("--esd");
    arguments << QStringLiteral("--out") << QDir::toNativeSeparators(outputDir) << QStringLiteral("--work")
              << QDir::toNativeSeparators(workDir);
    return arguments;
}

bool JobRequest::isEditionName(const QString &name)
{
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return rule.match(name).hasMatch();
}

bool JobRequest::isLanguageCode(const QString &code)
{
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return rule.match(code).hasMatch();
}

bool JobRequest::isBuildUuid(const QString &uuid)
{
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return rule.match(uuid).hasMatch();
}

// Also usable on a request that never went through JSON. It accepts an empty edition list, so
// fromJson() tests for that separately.
bool JobRequest::namesHold() const
{
    if (!isBuildUuid(build.uuid) || !isLanguageCode(lang) || editions.size() + extraEditions.size() > MaxEditions)
        return false;
    for (const QString &name : editions + extraEditions) {
        if (!isEditionName(name))
            return false;
    }
    return true;
}
