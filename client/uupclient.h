#ifndef KILNWORTH_UUPCLIENT_H
#define KILNWORTH_UUPCLIENT_H

#include "client/downloadprogress.h"
#include "client/uupbuild.h"

#include <QFileInfoList>
#include <QJsonObject>
#include <QObject>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class UupFileList;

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

    // The ISO job: start and download (uupclient_job.cpp), extract and
    // prepare (uupclient_prepare.cpp), launch and monitor
    // (uupclient_monitor.cpp), hand-off and cancel (uupclient_handoff.cpp).
    void startJob(const UupBuild &build, const QString &lang, const QString &edition,
                  bool updates, bool esd, const QString &outputDir);
    void cancel();

    // The proxy for the client's requests and the run (an http:// or
    // socks5:// URL); empty: the system's settings.
    void setProxy(const QString &url);

Q_SIGNALS:
    void buildsReady(QList<UupBuild> builds);
    void langsReady(QStringList codes, QJsonObject fancy);
    void editionsReady(QStringList codes, QJsonObject fancy);
    void errorOccurred(QString message);
    void stageChanged(QString stage);
    void detailChanged(QString detail);
    void logText(QString text);
    void progressChanged(qlonglong done, qlonglong total);
    void finished(QString isoPath);

private Q_SLOTS:
    void onMonitor();

private:
    friend class UupClientProbe; // tests reach the job state through it

    using JsonCallback = std::function<void(bool ok, const QJsonObject &response)>;

    void getJson(const QUrl &url, JsonCallback handler);
    void handleJsonReply(QNetworkReply *reply, const JsonCallback &handler);
    void handleJsonBody(const QByteArray &body, const JsonCallback &handler);
    void parseBuilds(bool ok, const QJsonObject &response);

    void appendLog(const QString &line);
    void onPackProgress(QNetworkReply *source, qint64 received, qint64 total);
    void onPackFinished(QNetworkReply *source, const QString &zipPath, const QString &workDir);
    void failJob(const QString &message);
    void extractPackage(const QString &zipPath, const QString &destDir);
    void prepareAndRun(const QString &workDir);
    void launchRun(const QString &workDir);
    void completeJob(const QString &isoPath);
    void onFileList(const QList<UupFile> &files);
    QString roomProblem(const QString &workDir);
    void reportDownload(const QFileInfoList &uups, qint64 isoSize);
    QString moveIsoToOutput(const QString &isoPath);

    QNetworkAccessManager *manager = nullptr;
    QNetworkReply *reply = nullptr;       // the pack request in flight, not owned
    QTimer *monitorTimer = nullptr;
    QString logPath;
    QString flagPath;
    QString outputDir;
    qint64 logOffset = 0;
    qint64 lastIsoSize = 0;
    int stableTicks = 0;
    qint64 startedAt = 0;
    bool running = false;
    quint32 scriptPid = 0;

    // The set's files and sizes, asked for beside the pack; without them the
    // job shows only the size of "UUPs".
    UupFileList *fileList = nullptr;
    DownloadProgress downloadProgress;
    bool fileListFailed = false;
    bool convertingShown = false;
    QString proxyUrl;

    // Decodes the run log across ticks, so that a multi-byte character split
    // between two reads is not garbled.
    QStringDecoder logDecoder{QStringDecoder::System};

    QString apiBaseUrl;
    QString siteBaseUrl;
    int catalogueTimeoutMs = 30000;
    std::function<qint64()> currentTime;
};

#endif
