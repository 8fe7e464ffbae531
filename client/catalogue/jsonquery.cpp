/*
 * Sends one GET, holds it to the limits and turns whatever comes of it into a single Answer. The
 * size check, the deadline and the finished handler share one stop reason. Whichever check stops
 * the reply writes its failure there first, and the finished handler reports that instead of the
 * network error the abort leaves behind. A reply that was not stopped goes through answerOf, which
 * hands a clean body to read and builds the failure for a network or HTTP error itself.
 */
#include "client/catalogue/jsonquery.h"

#include "client/serviceerrors.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {

// Fills in only the result, so response and apiVersion stay empty in an answer built here.
JsonQuery::Answer failure(const QString &code, const QString &text)
{
    JsonQuery::Answer answer;
    answer.result = CatalogueResult::failure(code, text);
    return answer;
}

JsonQuery::Answer answerOf(QNetworkReply *reply)
{
    // readAll empties the reply, so each path reads the body once; the error path keeps it for
    // both the code and the text.
    if (reply->error() == QNetworkReply::NoError)
        return JsonQuery::read(reply->readAll());
    // 0 when no HTTP status arrived, as when the connection failed.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // The service's own code where its answer names one.
    const QString code = QJsonDocument::fromJson(body).object().value(QLatin1String("response")).toObject()
                                 .value(QLatin1String("error")).toString();
    // The deadline and the size cap never get here, since their stop reason is reported first. A
    // cancelled reply is therefore taken as the idle limit having run out.
    const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError
            || reply->error() == QNetworkReply::TimeoutError;
    // A body that is not JSON leaves code empty, and the network error then decides. A named code
    // is cut to 64 characters.
    return failure(code.isEmpty() ? QString::fromLatin1(timedOut ? "timeout" : "network") : code.left(64),
                   ServiceErrors::describe(status, reply->error(), reply->errorString(), body));
}

} // namespace

void JsonQuery::get(QNetworkAccessManager *manager, const QUrl &url, const Limits &limits, QObject *context,
                    Callback done)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kilnworth/1.0 (Qt6)"));
    request.setTransferTimeout(limits.idleMs);
    // TLS stays at the manager's defaults: the certificate is always verified.
    QNetworkReply *pending = manager->get(request);

    // The reply is dropped as soon as it holds more than the cap, and its
    // buffer never grows far beyond that (it stops reading from the network
    // a little above the cap), so an endless body ends there instead of in
    // memory. An answer that trickles in, which the idle limit never
    // catches, ends at the overall deadline.
    pending->setReadBufferSize(limits.maxBytes + 1024 * 1024);
    // Starts out ok, meaning not stopped. It is shared because the three handlers outlive this
    // call.
    auto stopReason = std::make_shared<CatalogueResult>();
    QObject::connect(pending, &QNetworkReply::readyRead, context, [pending, stopReason, cap = limits.maxBytes]() {
        // Nothing reads the reply before it finishes, so bytesAvailable is the whole body so far.
        // With the default cap, exactly 64 MiB still passes and one byte more stops it. The read
        // buffer must stay larger than the cap, or this count could never exceed it.
        if (stopReason->ok && pending->bytesAvailable() > cap) {
            *stopReason = CatalogueResult::failure(QStringLiteral("too-large"),
                                                   tr("服务器返回的数据超过 %1 MiB，已停止接收").arg(cap / (1024 * 1024)));
            // abort emits finished before it returns, so the reason has to be stored by now.
            pending->abort();
        }
    });
    // A child of the reply, so it is deleted along with it.
    auto *deadline = new QTimer(pending);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, context, [pending, stopReason, ms = limits.deadlineMs]() {
        if (stopReason->ok) {
            *stopReason = CatalogueResult::failure(QStringLiteral("timeout"),
                                                   tr("服务器在 %1 秒内没有完成回答，已停止等待").arg(ms / 1000));
            pending->abort();
        }
    });
    deadline->start(limits.deadlineMs);

    QObject::connect(pending, &QNetworkReply::finished, context,
                     [pending, stopReason, done = std::move(done)]() {
                         // The reply is still emitting its signal here, so it may only be deleted
                         // later.
                         pending->deleteLater();
                         if (!stopReason->ok) {
                             Answer stopped;
                             stopped.result = *stopReason;
                             done(stopped);
                             return;
                         }
                         done(answerOf(pending));
                     });
}

JsonQuery::Answer JsonQuery::read(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // An empty body fails to parse and ends here too, as does valid JSON whose top level is an
    // array.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failure(QStringLiteral("invalid"), tr("API 返回无效数据：%1").arg(parseError.errorString()));

    Answer answer;
    // Read before the error check, so that a refusal from the service still carries its version.
    answer.apiVersion = document.object().value(QLatin1String("jsonApiVersion")).toString();
    const QJsonObject response = document.object().value(QLatin1String("response")).toObject();
    // The key alone makes it a failure: an "error" that is not a string gives an empty code and is
    // reported as "invalid". An answer without "response" counts as ok with an empty object.
    if (response.contains(QLatin1String("error"))) {
        const QString code = response.value(QLatin1String("error")).toString();
        answer.result = CatalogueResult::failure(code.isEmpty() ? QStringLiteral("invalid") : code.left(64),
                                                 ServiceErrors::describeCode(code));
        return answer;
    }
    answer.response = response;
    return answer;
}
