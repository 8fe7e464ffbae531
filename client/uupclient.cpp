#include "client/uupclient.h"

#include "client/proxysettings.h"
#include "client/serviceurls.h"
#include "client/uupfilelist.h"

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
    fileList = new UupFileList(manager, this);
    connect(fileList, &UupFileList::ready, this, &UupClient::onFileList);
    connect(fileList, &UupFileList::failed, this, [this](const QString &reason) {
        fileListFailed = true;
        if (!running && !reply)
            return;
        appendLog(tr("[警告] 未能获取 UUP 文件列表（%1），进度只显示已下载的大小").arg(reason));
    });
    ProxySettings::apply(manager, QString());
}

void UupClient::setProxy(const QString &url)
{
    proxyUrl = url.trimmed();
    ProxySettings::apply(manager, proxyUrl);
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
