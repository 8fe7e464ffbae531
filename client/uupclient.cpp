#include "client/uupclient.h"

#include "client/serviceerrors.h"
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
    , apiBaseUrl(ServiceUrls::apiBaseUrl())
    , siteBaseUrl(ServiceUrls::siteBaseUrl())
    , currentTime(&QDateTime::currentMSecsSinceEpoch)
{
    connect(monitorTimer, &QTimer::timeout, this, &UupClient::onMonitor);
}

// A running job is not stopped here: the run goes on by itself.
UupClient::~UupClient() = default;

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
        const int status = finishedReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        Q_EMIT errorOccurred(ServiceErrors::describe(status, finishedReply->error(), finishedReply->errorString(),
                                                     finishedReply->readAll()));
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
        Q_EMIT errorOccurred(ServiceErrors::describeCode(response.value(QLatin1String("error")).toString()));
        handler(false, QJsonObject());
        return;
    }
    handler(true, response);
}

void UupClient::appendLog(const QString &line)
{
    Q_EMIT logText(line + QLatin1Char('\n'));
}
