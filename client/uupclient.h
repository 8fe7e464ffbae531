#ifndef KILNWORTH_UUPCLIENT_H
#define KILNWORTH_UUPCLIENT_H

#include "client/catalogueresult.h"
#include "client/isojob.h"
#include "client/uupbuild.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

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

    // The ISO job (IsoJob), in the work directory set here; by default
    // JobFiles::workDirectory(). A new directory takes effect for the next job.
    void startJob(const JobRequest &request);
    void cancel();
    // Follows a run that the work directory's record shows as still going
    // (or ended while nothing watched it). False when there is none.
    bool attachJob();
    void setWorkDirectory(const QString &directory);
    QString workDirectory() const;
    IsoJob::State jobState() const;
    IsoJob *job() const { return isoJob; }

    // The proxy for the client's requests and the run (an http:// or
    // socks5:// URL); empty: the system's settings.
    void setProxy(const QString &url);

Q_SIGNALS:
    void buildsReady(QList<UupBuild> builds);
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
    void finished(QString isoPath);
    // The job ended by a cancel, from here or from elsewhere.
    void jobCancelled(QString message);
    void jobStateChanged(IsoJob::State state);

private:
    friend class UupClientProbe; // tests reach the catalogue requests through it

    using JsonCallback = std::function<void(const CatalogueResult &result, const QJsonObject &response)>;

    void getJson(const QUrl &url, JsonCallback handler);
    void handleJsonReply(QNetworkReply *reply, const JsonCallback &handler);
    void handleJsonBody(const QByteArray &body, const JsonCallback &handler);
    void failJson(const JsonCallback &handler, const CatalogueResult &result);
    void parseBuilds(const CatalogueResult &result, const QJsonObject &response);

    QNetworkAccessManager *manager = nullptr;
    IsoJob *isoJob = nullptr;

    QString apiBaseUrl;
    QString lastApiVersion; // as the last JSON answer gave it
    int catalogueTimeoutMs = 30000;        // without a byte
    int catalogueDeadlineMs = 120000;      // in all
    qint64 catalogueMaxBytes = 64 * 1024 * 1024;
};

#endif
