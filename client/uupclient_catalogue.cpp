// The three catalogue queries and their lenient parsers.
#include "client/uupclient.h"

#include "client/serviceurls.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace {

QStringList stringList(const QJsonValue &value)
{
    const QJsonArray array = value.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue &element : array)
        list << element.toString();
    return list;
}

UupBuild toBuild(const QJsonObject &object)
{
    UupBuild build;
    build.title = object.value(QLatin1String("title")).toString();
    build.build = object.value(QLatin1String("build")).toString();
    build.arch = object.value(QLatin1String("arch")).toString();
    build.uuid = object.value(QLatin1String("uuid")).toString();
    // Truncated toward zero; a value out of range cannot overflow the cast.
    const double created = object.value(QLatin1String("created")).toDouble(0.0);
    if (created >= 9.2e18)
        build.created = std::numeric_limits<qint64>::max();
    else if (created <= -9.2e18)
        build.created = std::numeric_limits<qint64>::min();
    else if (created == created) // NaN never arrives from JSON, but stays 0
        build.created = static_cast<qint64>(created);
    return build;
}

} // namespace

void UupClient::fetchBuilds()
{
    Q_EMIT stageChanged(tr("正在获取构建列表…"));
    getJson(ServiceUrls::endpoint(apiBaseUrl, QStringLiteral("/listid.php"),
                                  { { QStringLiteral("sortByDate"), QStringLiteral("1") } }),
            [this](bool ok, const QJsonObject &response) { parseBuilds(ok, response); });
}

void UupClient::parseBuilds(bool ok, const QJsonObject &response)
{
    if (!ok)
        return;
    const QJsonArray array = response.value(QLatin1String("builds")).toArray();
    QList<UupBuild> builds;
    builds.reserve(array.size());
    for (const QJsonValue &element : array)
        builds.append(toBuild(element.toObject()));
    std::sort(builds.begin(), builds.end(),
              [](const UupBuild &a, const UupBuild &b) { return a.created > b.created; });
    Q_EMIT buildsReady(builds);
    Q_EMIT stageChanged(tr("已获取 %1 个构建").arg(builds.size()));
}

void UupClient::fetchLangs(const QString &uuid)
{
    getJson(ServiceUrls::endpoint(apiBaseUrl, QStringLiteral("/listlangs.php"),
                                  { { QStringLiteral("id"), uuid } }),
            [this](bool ok, const QJsonObject &response) {
                if (!ok)
                    return;
                Q_EMIT langsReady(stringList(response.value(QLatin1String("langList"))),
                                  response.value(QLatin1String("langFancyNames")).toObject());
            });
}

void UupClient::fetchEditions(const QString &uuid, const QString &lang)
{
    getJson(ServiceUrls::endpoint(apiBaseUrl, QStringLiteral("/listeditions.php"),
                                  { { QStringLiteral("id"), uuid }, { QStringLiteral("lang"), lang } }),
            [this](bool ok, const QJsonObject &response) {
                if (!ok)
                    return;
                Q_EMIT editionsReady(stringList(response.value(QLatin1String("editionList"))),
                                     response.value(QLatin1String("editionFancyNames")).toObject());
            });
}
