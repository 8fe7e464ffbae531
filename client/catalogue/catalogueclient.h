#ifndef KILNWORTH_CATALOGUECLIENT_H
#define KILNWORTH_CATALOGUECLIENT_H

#include "client/catalogue/catalogueresult.h"
#include "client/catalogue/cataloguecache.h"
#include "client/catalogue/jsonquery.h"
#include "client/catalogue/uupbuild.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class BackgroundStep;
class QNetworkAccessManager;
class QNetworkReply;

// The service's catalogue: the build list (fetched, and kept from the last
// fetch), a build's languages, their editions and the API's version.
// Everything it has to say travels through its signals. The ISO job is an
// IsoJob of its own, asked directly.
class CatalogueClient : public QObject
{
    Q_OBJECT

public:
    explicit CatalogueClient(QObject *parent = nullptr);
    ~CatalogueClient() override;

    // The lists (catalogueclient_lists.cpp)
    void fetchBuilds();
    void fetchLangs(const QString &uuid);
    void fetchEditions(const QString &uuid, const QString &lang);
    // The version of the service's JSON API, from a small query.
    void fetchApiVersion();
    // The build list kept from the last fetch, read on a worker: comes as
    // cachedBuildsReady, or cachedBuildsUnavailable when there is none to
    // use. A fresh list that arrives first wins, and the kept one is dropped.
    // While the kept list is the one shown, the status says how old it is,
    // and a fetch that fails says that it stays in use (offline).
    void loadCachedBuilds();
    // Where the build list is kept; empty: the platform's cache folder.
    void setCacheFolder(const QString &folder);
    QString cacheFolder() const { return cacheDir; }
    // The kept build list of the service this client asks.
    CatalogueCache keptList() const { return CatalogueCache(cacheDir, apiBaseUrl); }
    // The build list's answer as builds, newest first.
    static QList<UupBuild> buildsFrom(const QJsonObject &response);

    // The proxy for the client's requests (an http:// or socks5:// URL);
    // empty: the system's settings.
    void setProxy(const QString &url);
    // The JSON API's base; by default ServiceUrls::apiBaseUrl(). A change
    // takes effect for the next request.
    void setApiBaseUrl(const QString &apiBase) { apiBaseUrl = apiBase; }
    QString apiBase() const { return apiBaseUrl; }
    // How long a catalogue answer may go without a byte, and how long it
    // may take in all, in ms.
    void setCatalogueTimeouts(int idleMs, int deadlineMs);
    int catalogueIdleTimeout() const { return limits.idleMs; }
    int catalogueDeadline() const { return limits.deadlineMs; }

Q_SIGNALS:
    void buildsReady(QList<UupBuild> builds);
    // The list kept from an earlier fetch, and when that was (ms since the
    // epoch); a fresh buildsReady follows when the service answers.
    void cachedBuildsReady(QList<UupBuild> builds, qint64 fetchedAtMs);
    // No kept list can be shown; reason is empty when there is none, and
    // names the file when it was there but could not be used.
    void cachedBuildsUnavailable(QString reason);
    // A fetched list was written as the kept one, or could not be, and why.
    void keptListWritten(bool written, QString failure);
    // Each answer names the build (and language) it was asked for, so that a
    // late answer for an earlier choice can be told apart and dropped.
    void langsReady(QStringList codes, QJsonObject fancy, QString uuid);
    void editionsReady(QStringList codes, QJsonObject fancy, QString uuid, QString lang);
    // A query failed, and why; the lists that depend on it are no longer valid.
    void buildsFailed(CatalogueResult result);
    void langsFailed(QString uuid, CatalogueResult result);
    void editionsFailed(QString uuid, QString lang, CatalogueResult result);
    void apiVersionReady(QString version);
    // Every failure's text, for a caller that reports them all the same way
    // (the console program).
    void errorOccurred(QString message);
    // What the build list's fetch is at ("正在获取构建列表…", "已获取 N 个构建").
    void stageChanged(QString stage);

private:
    void getJson(const QUrl &url, JsonQuery::Callback handler);
    void parseBuilds(const JsonQuery::Answer &answer);
    void onCachedBuilds(const std::optional<CatalogueCache::Contents> &contents, bool ignored);
    void storeBuilds(const QList<UupBuild> &builds);

    QNetworkAccessManager *manager = nullptr;
    QString apiBaseUrl;
    JsonQuery::Limits limits;

    QString cacheDir;
    bool buildsPending = false;   // a fetch of the build list is under way
    bool freshBuildsShown = false; // a fetched list came in this session
    // A failed fetch that came back before the kept list was read: told once
    // the kept list is on screen (or known to be missing), in that order.
    std::optional<JsonQuery::Answer> failureBeforeCache;
    qint64 shownCacheTime = 0;     // the kept list in use: its fetch time; 0 when none
    BackgroundStep *cacheReading = nullptr;
    BackgroundStep *cacheWriting = nullptr;
    // A list that came while the last one was being written: written next.
    std::optional<QList<UupBuild>> unwrittenBuilds;
};

#endif
