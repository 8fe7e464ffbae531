#include "client/uupclient.h"

#include "platform/platform.h"

#include "client/backgroundstep.h"
#include "client/jobfiles.h"
#include "client/proxysettings.h"
#include "client/serviceerrors.h"
#include "client/serviceurls.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

UupClient::UupClient(QObject *parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
    , isoJob(new IsoJob(JobFiles::workDirectory(), &QDateTime::currentMSecsSinceEpoch, manager, this))
    , apiBaseUrl(ServiceUrls::apiBaseUrl())
    , cacheDir(CatalogueCache::defaultFolder())
{
    // Time asleep counts for none of the run's limits.
    isoJob->setAwakeClock(&Platform::awakeMs);
    connect(isoJob, &IsoJob::stateChanged, this, &UupClient::jobStateChanged);
    connect(isoJob, &IsoJob::stageChanged, this, &UupClient::stageChanged);
    connect(isoJob, &IsoJob::detailChanged, this, &UupClient::detailChanged);
    connect(isoJob, &IsoJob::logText, this, &UupClient::logText);
    connect(isoJob, &IsoJob::progressChanged, this, &UupClient::progressChanged);
    connect(isoJob, &IsoJob::stepProgress, this, &UupClient::stepProgress);
    connect(isoJob, &IsoJob::finished, this, &UupClient::finished);
    // A job that ran and then failed or was cancelled may be retried; a
    // start refused before it ran, or a cancel the run refused, is no such
    // ending.
    connect(isoJob, &IsoJob::stateChanged, this, [this](IsoJob::State state) {
        if (state != IsoJob::Idle)
            jobRan = true;
    });
    const auto ended = [this](bool mayRetry) {
        if (!jobRan || isoJob->state() != IsoJob::Idle)
            return;
        jobRan = false;
        retryable = mayRetry;
    };
    connect(isoJob, &IsoJob::failed, this, [ended]() { ended(true); });
    connect(isoJob, &IsoJob::cancelled, this, [ended]() { ended(true); });
    connect(isoJob, &IsoJob::finished, this, [ended]() { ended(false); });
    connect(isoJob, &IsoJob::failed, this, &UupClient::errorOccurred);
    connect(isoJob, &IsoJob::cancelled, this, &UupClient::jobCancelled);
    ProxySettings::apply(manager, QString());
}

void UupClient::setProxy(const QString &url)
{
    ProxySettings::apply(manager, url.trimmed());
    isoJob->setProxy(url.trimmed());
}

// A running job is not stopped here: the run goes on by itself. A write of
// the kept build list still under way is waited for (BackgroundStep).
UupClient::~UupClient()
{
    // The job's requests in flight (the pack, the set's file list) are the
    // manager's replies: the job lets go of them before the manager, an
    // earlier child, deletes them.
    delete isoJob;
    isoJob = nullptr;
}

void UupClient::startJob(const JobRequest &request)
{
    if (isoJob->state() == IsoJob::Idle)
        retryable = false;
    isoJob->start(request);
}

bool UupClient::canRetry() const
{
    return retryable && isoJob->state() == IsoJob::Idle && !isoJob->request().build.uuid.isEmpty();
}

bool UupClient::retryJob()
{
    if (!canRetry())
        return false;
    retryable = false;
    isoJob->startAgain();
    return true;
}

qint64 UupClient::jobRunningMs() const
{
    const qint64 started = isoJob->startedAtMs();
    if (isoJob->state() == IsoJob::Idle || started <= 0)
        return 0;
    return qMax<qint64>(0, QDateTime::currentMSecsSinceEpoch() - started);
}

QString UupClient::cancelQuestion() const
{
    if (isoJob->state() == IsoJob::Idle || jobRunningMs() <= CancelQuestionAfterMs)
        return QString();
    // The figure the status line shows for the same bytes, written the same
    // way: one job is never told as two amounts.
    return tr("已下载 %1 GiB，取消后可稍后重试").arg(DownloadProgress::gibText(downloadedBytes()));
}

void UupClient::cancel()
{
    isoJob->cancel();
}

bool UupClient::attachJob()
{
    if (isoJob->attach())
        return true;
    // A job that failed or was cancelled before the restart can still be
    // made again, from what its record says it was asked to make.
    if (isoJob->state() == IsoJob::Idle && isoJob->restoreEndedRequest())
        retryable = true;
    return false;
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

    // A real catalogue answer is a few MB. The reply is dropped as soon as
    // it holds more than the cap, and its buffer never grows far beyond that
    // (it stops reading from the network a little above the cap), so an
    // endless body ends there instead of in memory. An answer that trickles
    // in, which the idle limit never catches, ends at the overall deadline.
    pending->setReadBufferSize(catalogueMaxBytes + 1024 * 1024);
    auto stopReason = std::make_shared<CatalogueResult>();
    connect(pending, &QNetworkReply::readyRead, this, [this, pending, stopReason]() {
        if (stopReason->ok && pending->bytesAvailable() > catalogueMaxBytes) {
            *stopReason = CatalogueResult::failure(
                    QStringLiteral("too-large"),
                    tr("服务器返回的数据超过 %1 MiB，已停止接收").arg(catalogueMaxBytes / (1024 * 1024)));
            pending->abort();
        }
    });
    auto *deadline = new QTimer(pending);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, pending, stopReason]() {
        if (stopReason->ok) {
            *stopReason = CatalogueResult::failure(
                    QStringLiteral("timeout"), tr("服务器在 %1 秒内没有完成回答，已停止等待").arg(catalogueDeadlineMs / 1000));
            pending->abort();
        }
    });
    deadline->start(catalogueDeadlineMs);

    connect(pending, &QNetworkReply::finished, this,
            [this, pending, stopReason, handler = std::move(handler)]() {
                if (stopReason->ok) {
                    handleJsonReply(pending, handler);
                    return;
                }
                pending->deleteLater();
                failJson(handler, *stopReason);
            });
}

void UupClient::failJson(const JsonCallback &handler, const CatalogueResult &result)
{
    handler(result, QJsonObject());
    Q_EMIT errorOccurred(result.errorString);
}

void UupClient::handleJsonReply(QNetworkReply *finishedReply, const JsonCallback &handler)
{
    finishedReply->deleteLater();

    if (finishedReply->error() != QNetworkReply::NoError) {
        const int status = finishedReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = finishedReply->readAll();
        // The service's own code where its answer names one.
        const QString code = QJsonDocument::fromJson(body).object().value(QLatin1String("response")).toObject()
                                     .value(QLatin1String("error")).toString();
        const bool timedOut = finishedReply->error() == QNetworkReply::OperationCanceledError
                || finishedReply->error() == QNetworkReply::TimeoutError;
        failJson(handler, CatalogueResult::failure(
                                  code.isEmpty() ? QString::fromLatin1(timedOut ? "timeout" : "network") : code.left(64),
                                  ServiceErrors::describe(status, finishedReply->error(), finishedReply->errorString(), body)));
        return;
    }

    handleJsonBody(finishedReply->readAll(), handler);
}

void UupClient::handleJsonBody(const QByteArray &body, const JsonCallback &handler)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        failJson(handler, CatalogueResult::failure(QStringLiteral("invalid"),
                                                   tr("API 返回无效数据：%1").arg(parseError.errorString())));
        return;
    }

    lastApiVersion = document.object().value(QLatin1String("jsonApiVersion")).toString();
    const QJsonObject response = document.object().value(QLatin1String("response")).toObject();
    if (response.contains(QLatin1String("error"))) {
        const QString code = response.value(QLatin1String("error")).toString();
        failJson(handler, CatalogueResult::failure(code.isEmpty() ? QStringLiteral("invalid") : code.left(64),
                                                   ServiceErrors::describeCode(code)));
        return;
    }
    handler(CatalogueResult(), response);
}

void UupClient::setServiceUrls(const QString &apiBase, const QString &siteBase)
{
    apiBaseUrl = apiBase;
    isoJob->setApiBaseUrl(apiBase);
    isoJob->setSiteBaseUrl(siteBase);
}

void UupClient::setCatalogueTimeouts(int idleMs, int deadlineMs)
{
    catalogueTimeoutMs = idleMs;
    catalogueDeadlineMs = deadlineMs;
}
