#ifndef KILNWORTH_UUPCLIENT_H
#define KILNWORTH_UUPCLIENT_H

#include "client/catalogueresult.h"
#include "client/cataloguecache.h"
#include "client/isojob.h"
#include "client/uupbuild.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class BackgroundStep;
class QNetworkAccessManager;
class QNetworkReply;

// The one object that talks to the UUP dump service: the three catalogue
// queries, and the ISO job from the conversion pack to the ISO in the output
// directory. Everything it has to say travels through its signals.
class UupClient : public QObject
{
    Q_OBJECT

public:
    explicit UupClient(QObject *parent = nullptr);
    ~UupClient() override;

    // Catalogue (uupclient_catalogue.cpp)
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

    // The ISO job (IsoJob), in the work directory set here; by default
    // JobFiles::workDirectory(). A new directory takes effect for the next job.
    void startJob(const JobRequest &request);
    // Starts the last job's request again, after it failed or was cancelled
    // (in this session, or before a restart while this client followed it),
    // in the same work folder: the UUP files it downloaded there count as
    // done and are not downloaded again. False when there is nothing to
    // retry or a job runs.
    bool retryJob();
    bool canRetry() const;
    // What the current or last job was asked to make (restored from the
    // record after attachJob()); an empty request (no build uuid) when none.
    JobRequest lastRequest() const { return isoJob->request(); }
    // The cancel question's figure: the bytes of the set downloaded so far
    // and how long the job has run. The window asks before a cancel once
    // the job has run for CancelQuestionAfterMs.
    qint64 downloadedBytes() const { return isoJob->downloadedBytes(); }
    qint64 jobRunningMs() const;
    // "已下载 2.3 GiB，取消后可稍后重试" once the job has run long enough to be
    // worth a question; empty when a cancel needs none.
    QString cancelQuestion() const;
    static constexpr qint64 CancelQuestionAfterMs = 60000;
    void cancel();
    // Follows a run that the work directory's record shows as still going
    // (or ended while nothing watched it). False when there is none; a job
    // the record shows as failed or cancelled can then be retried
    // (canRetry(), lastRequest()).
    bool attachJob();
    void setWorkDirectory(const QString &directory);
    QString workDirectory() const;
    IsoJob::State jobState() const;
    IsoJob *job() const { return isoJob; }

    // The proxy for the client's requests and the run (an http:// or
    // socks5:// URL); empty: the system's settings.
    void setProxy(const QString &url);

    // The service this client and its jobs ask: the JSON API's base and the
    // site's (which makes the packs). By default ServiceUrls' addresses; a
    // change takes effect for the next request and the next job.
    void setServiceUrls(const QString &apiBase, const QString &siteBase);
    // How long a catalogue answer may go without a byte, and how long it
    // may take in all, in ms.
    void setCatalogueTimeouts(int idleMs, int deadlineMs);
    int catalogueIdleTimeout() const { return catalogueTimeoutMs; }
    int catalogueDeadline() const { return catalogueDeadlineMs; }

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
    // Every failure's text, the job's and the catalogue's alike, for a
    // caller that reports them the same way (the console program).
    void errorOccurred(QString message);
    void stageChanged(QString stage);
    void detailChanged(QString detail);
    void logText(QString text);
    void progressChanged(qlonglong done, qlonglong total);
    // The same progress with the step it belongs to (IsoJob::stepProgress).
    void stepProgress(IsoJob::Step step, qlonglong done, qlonglong total);
    void finished(QString isoPath);
    // The job ended by a cancel, from here or from elsewhere.
    void jobCancelled(QString message);
    void jobStateChanged(IsoJob::State state);

private:
    friend class UupClientProbe; // tests reach the catalogue's parsing through it

    using JsonCallback = std::function<void(const CatalogueResult &result, const QJsonObject &response)>;

    void getJson(const QUrl &url, JsonCallback handler);
    void handleJsonReply(QNetworkReply *reply, const JsonCallback &handler);
    void handleJsonBody(const QByteArray &body, const JsonCallback &handler);
    void failJson(const JsonCallback &handler, const CatalogueResult &result);
    void parseBuilds(const CatalogueResult &result, const QJsonObject &response);
    // The build list's answer as builds, newest first.
    static QList<UupBuild> buildsFrom(const QJsonObject &response);
    void onCachedBuilds(const std::optional<CatalogueCache::Contents> &contents, bool ignored);
    void storeBuilds(const QList<UupBuild> &builds);

    QNetworkAccessManager *manager = nullptr;
    IsoJob *isoJob = nullptr;

    QString apiBaseUrl;
    QString lastApiVersion; // as the last JSON answer gave it
    int catalogueTimeoutMs = 30000;        // without a byte
    int catalogueDeadlineMs = 120000;      // in all
    qint64 catalogueMaxBytes = 64 * 1024 * 1024;

    bool jobRan = false;    // a job has run since the last ending
    bool retryable = false; // the last job failed or was cancelled
    QString cacheDir;
    bool buildsPending = false;   // a fetch of the build list is under way
    bool freshBuildsShown = false; // a fetched list came in this session
    // A failed fetch that came back before the kept list was read: told once
    // the kept list is on screen (or known to be missing), in that order.
    std::optional<CatalogueResult> failureBeforeCache;
    qint64 shownCacheTime = 0;     // the kept list in use: its fetch time; 0 when none
    BackgroundStep *cacheReading = nullptr;
    BackgroundStep *cacheWriting = nullptr;
    // A list that came while the last one was being written: written next.
    std::optional<QList<UupBuild>> unwrittenBuilds;
};

#endif
