/*
 * Asks the service two questions in turn, a build's languages and then the editions of the wanted
 * language, and hands the request back with both answers filled in. check() starts the first
 * query, and onFinished() tells the two apart by askingLangs and either sends the second or ends
 * with checked or failed. The reply pointer marks the one query in flight, so a reply that isn't
 * the current one is ignored.
 */
#include "client/catalogue/cataloguecheck.h"

#include "client/serviceerrors.h"
#include "client/serviceurls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Entries that aren't strings are skipped, and a missing or non-array value gives an empty list,
// which onFinished() treats as a failure.
QStringList codesOf(const QJsonValue &value)
{
    QStringList codes;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString())
            codes << item.toString();
    }
    return codes;
}

} // namespace

CatalogueCheck::CatalogueCheck(QNetworkAccessManager *networkManager, QObject *parent)
    : QObject(parent)
    , manager(networkManager)
{
}

CatalogueCheck::~CatalogueCheck()
{
    abort();
}

void CatalogueCheck::check(const QString &baseUrl, const JobRequest &request)
{
    abort();
    apiBaseUrl = baseUrl;
    pending = request;
    // Lists from an earlier answer must not survive: if the language turns out not to be offered,
    // the editions stay empty.
    pending.offeredLangs.clear();
    pending.offeredEditions.clear();
    askingLangs = true;
    ask(QStringLiteral("/listlangs.php"), { { QStringLiteral("id"), request.build.uuid } });
}

void CatalogueCheck::abort()
{
    if (!reply)
        return;
    QNetworkReply *source = reply;
    reply = nullptr;
    // abort() on a reply emits finished at once, so the connections go first; a cancelled check
    // reports neither checked nor failed.
    source->disconnect(this);
    source->abort();
    source->deleteLater();
}

void CatalogueCheck::ask(const QString &endpoint, const QList<std::pair<QString, QString>> &fields)
{
    QNetworkRequest request(ServiceUrls::endpoint(apiBaseUrl, endpoint, fields));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kilnworth/1.0 (Qt6)"));
    request.setTransferTimeout(30000);
    QNetworkReply *source = manager->get(request);
    reply = source;
    // The body stays in the reply until it has ended; a body that announces
    // or grows beyond the limit is not read any further.
    source->setReadBufferSize(MaximumBodySize + 1);
    connect(source, &QNetworkReply::downloadProgress, this, [this, source](qint64 received, qint64 total) {
        // The total is -1 when the size isn't announced, so the bytes received are tested as well.
        // Aborting here ends in onFinished() with an error, and so in failed.
        if (source == reply && (received > MaximumBodySize || total > MaximumBodySize))
            source->abort();
    });
    connect(source, &QNetworkReply::finished, this, [this, source]() { onFinished(source); });
}

void CatalogueCheck::onFinished(QNetworkReply *source)
{
    if (source != reply)
        return;
    // Cleared before any signal, so that a slot sees isRunning() as false and may start another
    // check.
    reply = nullptr;
    source->deleteLater();
    const QByteArray body = source->read(MaximumBodySize);
    if (source->error() != QNetworkReply::NoError) {
        const int status = source->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        Q_EMIT failed(tr("无法向服务确认上次的选择（%1），未开始重试")
                              .arg(ServiceErrors::describe(status, source->error(), source->errorString(), body)));
        return;
    }
    // A body that isn't JSON becomes an empty object here, and ends as a list without entries.
    const QJsonObject response = QJsonDocument::fromJson(body).object().value(QLatin1String("response")).toObject();
    if (askingLangs) {
        pending.offeredLangs = codesOf(response.value(QLatin1String("langList")));
        // The service lists no language for a build it does not know.
        if (pending.offeredLangs.isEmpty()) {
            Q_EMIT failed(tr("服务没有列出构建 %1 的任何语言（它可能已不在目录中），未开始重试").arg(pending.build.uuid));
            return;
        }
        // A language the build lacks is refused by the job's rules, with
        // the languages it has.
        if (!pending.offeredLangs.contains(pending.lang, Qt::CaseInsensitive)) {
            Q_EMIT checked(pending);
            return;
        }
        askingLangs = false;
        ask(QStringLiteral("/listeditions.php"),
            { { QStringLiteral("id"), pending.build.uuid }, { QStringLiteral("lang"), pending.lang } });
        return;
    }
    pending.offeredEditions = codesOf(response.value(QLatin1String("editionList")));
    if (pending.offeredEditions.isEmpty()) {
        Q_EMIT failed(tr("服务没有列出构建 %1 在 %2 下的任何版本，未开始重试").arg(pending.build.uuid, pending.lang));
        return;
    }
    Q_EMIT checked(pending);
}
