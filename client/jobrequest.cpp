#include "client/jobrequest.h"

#include <QJsonArray>

namespace {

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// Strings only, each non-empty and short: a record is outside input.
bool toList(const QJsonValue &value, QStringList *list)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    if (array.size() > 64)
        return false;
    QStringList result;
    for (const QJsonValue &item : array) {
        if (!item.isString() || item.toString().isEmpty() || item.toString().size() > 64)
            return false;
        result << item.toString();
    }
    *list = result;
    return true;
}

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
    const char *texts[] = { "build", "arch", "uuid", "lang" };
    for (const char *key : texts) {
        if (!shortString(json.value(QLatin1String(key)), 128) || json.value(QLatin1String(key)).toString().isEmpty())
            return false;
    }
    if (!shortString(json.value(QLatin1String("title")), 1024)
        || !shortString(json.value(QLatin1String("outputDir")), 4096)
        || !json.value(QLatin1String("updates")).isBool() || !json.value(QLatin1String("esd")).isBool())
        return false;
    JobRequest read;
    if (!toList(json.value(QLatin1String("editions")), &read.editions) || read.editions.isEmpty()
        || !toList(json.value(QLatin1String("extraEditions")), &read.extraEditions))
        return false;
    read.build.title = json.value(QLatin1String("title")).toString();
    read.build.build = json.value(QLatin1String("build")).toString();
    read.build.arch = json.value(QLatin1String("arch")).toString();
    read.build.uuid = json.value(QLatin1String("uuid")).toString();
    read.build.created = qMax<qint64>(0, json.value(QLatin1String("created")).toInteger());
    read.lang = json.value(QLatin1String("lang")).toString();
    read.updates = json.value(QLatin1String("updates")).toBool();
    read.esd = json.value(QLatin1String("esd")).toBool();
    read.outputDir = json.value(QLatin1String("outputDir")).toString();
    *request = read;
    return true;
}

bool JobRequest::operator==(const JobRequest &other) const
{
    return build.uuid == other.build.uuid && build.build == other.build.build && build.arch == other.build.arch
            && lang == other.lang && editions == other.editions && extraEditions == other.extraEditions
            && updates == other.updates && esd == other.esd && outputDir == other.outputDir;
}
