// The three catalogue queries and their lenient parsers.
#include "client/catalogue/catalogueclient.h"

#include "client/backgroundstep.h"
#include "client/serviceurls.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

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

qint64 secondsFrom(double created)
{
    // Truncated toward zero; a value beyond the range is clamped, not undefined.
    if (!(created == created))
        return 0;
    if (created >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (created <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(created);
}

UupBuild toBuild(const QJsonObject &object)
{
    // One pass over the keys: the catalogue holds tens of thousands of builds.
    UupBuild build;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("title"))
            build.title = it.value().toString();
        else if (key == QLatin1String("build"))
            build.build = it.value().toString();
        else if (key == QLatin1String("arch"))
            build.arch = it.value().toString();
        else if (key == QLatin1String("uuid"))
            build.uuid = it.value().toString();
        else if (key == QLatin1String("created"))
            build.created = secondsFrom(it.value().toDouble(0.0));
    }
    return build;
}

} // namespace

void CatalogueClient::fetchBuilds()
{
    buildsPending = true;
    Q_EMIT stageChanged(shownCacheTime > 0
                                ? CatalogueCache::refreshingText(shownCacheTime, QDateTime::currentMSecsSinceEpoch())
                                : tr("正在获取构建列表…"));
    getJson(ServiceUrls::endpoint(apiBaseUrl, QStringLiteral("/listid.php"),
                                  { { QStringLiteral("sortByDate"), QStringLiteral("1") } }),
            [this](const JsonQuery::Answer &answer) { parseBuilds(answer); });
}

void CatalogueClient::parseBuilds(const JsonQuery::Answer &answer)
{
    buildsPending = false;
    const CatalogueResult &result = answer.result;
    if (!result.ok && cacheReading) {
        // The kept list still being read: it comes first, then this failure
        // as an offline note over it.
        failureBeforeCache = answer;
        return;
    }
    if (!result.ok) {
        // The stage must not keep saying that the list is on its way. A kept
        // list stays in use.
        Q_EMIT stageChanged(shownCacheTime > 0
                                    ? CatalogueCache::offlineText(shownCacheTime, QDateTime::currentMSecsSinceEpoch())
                                    : tr("获取构建列表失败"));
        Q_EMIT buildsFailed(result);
        return;
    }
    const QList<UupBuild> builds = buildsFrom(answer.response);
    freshBuildsShown = true;
    shownCacheTime = 0;
    // Kept on a worker while the list is shown or printed, not after: the
    // console program ends only when the write has.
    storeBuilds(builds);
    Q_EMIT buildsReady(builds);
    Q_EMIT stageChanged(tr("已获取 %1 个构建", nullptr, int(builds.size())).arg(builds.size()));
}

QList<UupBuild> CatalogueClient::buildsFrom(const QJsonObject &response)
{
    const QJsonArray array = response.value(QLatin1String("builds")).toArray();
    QList<UupBuild> builds;
    builds.reserve(array.size());
    for (const QJsonValue &element : array)
        builds.append(toBuild(element.toObject()));
    std::sort(builds.begin(), builds.end(),
              [](const UupBuild &a, const UupBuild &b) { return a.created > b.created; });
    return builds;
}

void CatalogueClient::setCacheFolder(const QString &folder)
{
    cacheDir = folder.isEmpty() ? CatalogueCache::defaultFolder() : QDir::cleanPath(folder);
}

void CatalogueClient::loadCachedBuilds()
{
    if (cacheReading)
        return; // the answer to the first call serves this one
    // Tens of thousands of builds are a few MB to parse: on a worker.
    const auto contents = std::make_shared<std::optional<CatalogueCache::Contents>>();
    const auto ignored = std::make_shared<bool>(false);
    cacheReading = new BackgroundStep(this);
    connect(cacheReading, &BackgroundStep::finished, this, [this, contents, ignored]() {
        cacheReading->deleteLater();
        cacheReading = nullptr;
        onCachedBuilds(*contents, *ignored);
    });
    cacheReading->start([contents, ignored, cache = keptList(), now = QDateTime::currentMSecsSinceEpoch()]() {
        *contents = cache.read(now, ignored.get());
    });
}

void CatalogueClient::onCachedBuilds(const std::optional<CatalogueCache::Contents> &contents, bool ignored)
{
    const std::optional<JsonQuery::Answer> failure = std::exchange(failureBeforeCache, std::nullopt);
    if (freshBuildsShown)
        return; // the service has answered meanwhile
    if (!contents) {
        Q_EMIT cachedBuildsUnavailable(ignored ? tr("构建列表缓存无法识别，已忽略：%1")
                                                         .arg(QDir::toNativeSeparators(keptList().filePath()))
                                               : QString());
    } else {
        shownCacheTime = contents->fetchedAtMs;
        Q_EMIT cachedBuildsReady(contents->builds, contents->fetchedAtMs);
        if (buildsPending)
            Q_EMIT stageChanged(CatalogueCache::refreshingText(shownCacheTime, QDateTime::currentMSecsSinceEpoch()));
    }
    if (failure)
        parseBuilds(*failure);
}

void CatalogueClient::storeBuilds(const QList<UupBuild> &builds)
{
    // One write at a time; the newest list waiting is written after it.
    if (cacheWriting) {
        unwrittenBuilds = builds;
        return;
    }
    const auto failure = std::make_shared<QString>();
    const auto written = std::make_shared<bool>(false);
    cacheWriting = new BackgroundStep(this);
    connect(cacheWriting, &BackgroundStep::finished, this, [this, failure, written]() {
        cacheWriting->deleteLater();
        cacheWriting = nullptr;
        Q_EMIT keptListWritten(*written, *failure);
        if (unwrittenBuilds) {
            const QList<UupBuild> next = *std::exchange(unwrittenBuilds, std::nullopt);
            storeBuilds(next);
        }
    });
    cacheWriting->start([builds, failure, written, cache = keptList(), now = QDateTime::currentMSecsSinceEpoch()]() {
        *written = cache.write(builds, now, failure.get());
        // Said here too: a console program may end before the write's end
        // reaches its thread.
        if (!*written)
            qWarning("Kilnworth: the build list was not kept: %s", qUtf8Printable(*failure));
    });
}

void CatalogueClient::fetchLangs(const QString &uuid)
{
    getJson(ServiceUrls::endpoint(apiBaseUrl, QStringLiteral("/listlangs.php"),
                                  { { QStringLiteral("id"), uuid } }),
            [this, uuid](const JsonQuery::Answer &answer) {
                const QJsonObject &response = answer.response;
                if (!answer.result.ok) {
                    Q_EMIT langsFailed(uuid, answer.result);
                    return;
                }
                // An empty name table comes as [] rather than {}: both are no names.
                Q_EMIT langsReady(stringList(response.value(QLatin1String("langList"))),
                                  response.value(QLatin1String("langFancyNames")).toObject(), uuid);
            });
}

void CatalogueClient::fetchEditions(const QString &uuid, const QString &lang)
{
    getJson(ServiceUrls::endpoint(apiBaseUrl, QStringLiteral("/listeditions.php"),
                                  { { QStringLiteral("id"), uuid }, { QStringLiteral("lang"), lang } }),
            [this, uuid, lang](const JsonQuery::Answer &answer) {
                const QJsonObject &response = answer.response;
                if (!answer.result.ok) {
                    Q_EMIT editionsFailed(uuid, lang, answer.result);
                    return;
                }
                Q_EMIT editionsReady(stringList(response.value(QLatin1String("editionList"))),
                                     response.value(QLatin1String("editionFancyNames")).toObject(), uuid, lang);
            });
}

void CatalogueClient::fetchApiVersion()
{
    // Every answer carries the version; the languages of a build that does
    // not exist are the smallest one, and the service answers them without
    // asking Microsoft.
    getJson(ServiceUrls::endpoint(apiBaseUrl, QStringLiteral("/listlangs.php"),
                                  { { QStringLiteral("id"), QStringLiteral("00000000-0000-0000-0000-000000000000") } }),
            [this](const JsonQuery::Answer &answer) {
                if (answer.result.ok)
                    Q_EMIT apiVersionReady(answer.apiVersion);
            });
}
