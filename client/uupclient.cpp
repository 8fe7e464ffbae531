#include "client/uupclient.h"

#include "client/jobfiles.h"
#include "client/serviceurls.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

UupClient::UupClient(QObject *parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
    , monitorTimer(new QTimer(this))
    , workDirPath(JobFiles::workDirectory())
    , apiBaseUrl(ServiceUrls::apiBaseUrl())
    , siteBaseUrl(ServiceUrls::siteBaseUrl())
    , currentTime(&QDateTime::currentMSecsSinceEpoch)
{
    connect(monitorTimer, &QTimer::timeout, this, &UupClient::onMonitor);
}

// A running job is not stopped here: the run goes on by itself.
UupClient::~UupClient() = default;

// The next job works there; a job already running keeps its folder.
void UupClient::setWorkDirectory(const QString &dir)
{
    workDirPath = dir;
}

QString UupClient::workDirectory() const
{
    return workDirPath;
}

void UupClient::getJson(const QUrl &url, JsonCallback handler)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kilnworth/1.0 (Qt6)"));
    request.setTransferTimeout(catalogueTimeoutMs);
    // TLS stays at the manager's defaults: the certificate is always verified.
    QNetworkReply *pending = manager->get(request);
    connect(pending, &QNetworkReply::finished, this,
            [this, pending, handler = std::move(handler)]() { handleJsonReply(pending, handler); });
}

void UupClient::handleJsonReply(QNetworkReply *finishedReply, const JsonCallback &handler)
{
    finishedReply->deleteLater();

    if (finishedReply->error() != QNetworkReply::NoError) {
        Q_EMIT errorOccurred(tr("网络请求失败：%1").arg(finishedReply->errorString()));
        handler(false, QJsonObject());
        return;
    }

    handleJsonBody(finishedReply->readAll(), handler);
}

void UupClient::handleJsonBody(const QByteArray &body, const JsonCallback &handler)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        Q_EMIT errorOccurred(tr("API 返回无效数据：%1").arg(parseError.errorString()));
        handler(false, QJsonObject());
        return;
    }

    const QJsonObject response = document.object().value(QLatin1String("response")).toObject();
    if (response.contains(QLatin1String("error"))) {
        Q_EMIT errorOccurred(response.value(QLatin1String("error")).toString());
        handler(false, QJsonObject());
        return;
    }
    handler(true, response);
}

void UupClient::appendLog(const QString &line)
{
    Q_EMIT logText(line + QLatin1Char('\n'));
}
