#include "client/uupclient.h"

#include "client/jobfiles.h"
#include "client/serviceurls.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

UupClient::UupClient(QObject *parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
    , isoJob(new IsoJob(JobFiles::workDirectory(), &QDateTime::currentMSecsSinceEpoch, manager, this))
    , apiBaseUrl(ServiceUrls::apiBaseUrl())
{
    connect(isoJob, &IsoJob::stateChanged, this, &UupClient::jobStateChanged);
    connect(isoJob, &IsoJob::stageChanged, this, &UupClient::stageChanged);
    connect(isoJob, &IsoJob::detailChanged, this, &UupClient::detailChanged);
    connect(isoJob, &IsoJob::logText, this, &UupClient::logText);
    connect(isoJob, &IsoJob::progressChanged, this, &UupClient::progressChanged);
    connect(isoJob, &IsoJob::finished, this, &UupClient::finished);
    connect(isoJob, &IsoJob::failed, this, &UupClient::errorOccurred);
}

// A running job is not stopped here: the run goes on by itself.
UupClient::~UupClient() = default;

void UupClient::startJob(const UupBuild &build, const QString &lang, const QString &edition, bool updates,
                         bool esd, const QString &outputDir)
{
    isoJob->start(build, lang, edition, updates, esd, outputDir);
}

void UupClient::cancel()
{
    isoJob->cancel();
}

bool UupClient::attachJob()
{
    return isoJob->attach();
}

void UupClient::setWorkDirectory(const QString &directory)
{
    isoJob->setWorkDirectory(directory);
}

QString UupClient::workDirectory() const
{
    return isoJob->workDirectory();
}

IsoJob::State UupClient::jobState() const
{
    return isoJob->state();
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
