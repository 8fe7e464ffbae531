#include "client/job/packdownload.h"

#include "client/serviceerrors.h"
#include "client/serviceurls.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Enough of an error page to find its message.
constexpr qsizetype ErrorPageLimit = 256 * 1024;
// An error answer longer than this is no page that says why: the request
// ends there rather than reading it for ever.
constexpr qint64 ErrorPageReadLimit = 4 * 1024 * 1024;

} // namespace

PackDownload::PackDownload(QNetworkAccessManager *networkManager, QObject *parent)
    : QObject(parent)
    , manager(networkManager)
    , idleTimer(new QTimer(this))
{
    idleTimer->setSingleShot(true);
    connect(idleTimer, &QTimer::timeout, this, &PackDownload::onIdle);
}

PackDownload::~PackDownload()
{
    abort();
}

QUrl PackDownload::requestUrl(const QString &siteBaseUrl, const JobRequest &request)
{
    // Several base editions go in one value, lower case, joined by ";" as
    // the site's own form sends them.
    return ServiceUrls::endpoint(siteBaseUrl, QStringLiteral("/get.php"),
                                 { { QStringLiteral("id"), request.build.uuid },
                                   { QStringLiteral("pack"), request.lang },
                                   { QStringLiteral("edition"), request.editions.join(QLatin1Char(';')).toLower() } },
                                 QByteArrayLiteral(";"));
}

void PackDownload::start(const QString &siteBaseUrl, const JobRequest &job, const QString &filePath)
{
    abort();
    path = filePath;
    bytes = 0;
    head.clear();
    errorPage.clear();
    errorPageBytes = 0;
    // Additional editions make it the other kind of conversion pack, whose
    // list the site reads from the body only.
    QByteArray body = job.extraEditions.isEmpty() ? QByteArrayLiteral("autodl=2") : QByteArrayLiteral("autodl=3");
    if (job.updates)
        body += QByteArrayLiteral("&updates=1");
    if (job.esd)
        body += QByteArrayLiteral("&esd=1");
    for (const QString &extra : job.extraEditions)
        body += QByteArrayLiteral("&virtualEditions[]=") + QUrl::toPercentEncoding(extra);

    QNetworkRequest request(requestUrl(siteBaseUrl, job));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kilnworth/1.0 (Qt6)"));
    // A slow pack is waited for as long as bytes keep coming; the idle
    // timer, not an overall limit, ends a request that has stalled.
    request.setTransferTimeout(0);
    reply = manager->post(request, body);
    // Qt stops reading from the network while this much waits unread: a
    // body faster than the program takes it queues no more than this. But
    // Qt hands a request with a body to its network thread only later, from
    // the event loop, and drops a limit that arrives there before the
    // request: set only here, it is lost, and a fast endless body then
    // comes unthrottled, piling up in memory faster than it is read (to
    // gigabytes, before the size check below ever ran). So it is set again
    // from the event loop, behind the hand-over, and once more when the
    // request has gone out, should the hand-over have waited longer.
    reply->setReadBufferSize(ReadBufferSize);
    QMetaObject::invokeMethod(
            reply, [source = reply] { source->setReadBufferSize(ReadBufferSize); }, Qt::QueuedConnection);
    connect(reply, &QNetworkReply::requestSent, reply, [source = reply] { source->setReadBufferSize(ReadBufferSize); });
    connect(reply, &QNetworkReply::readyRead, this, &PackDownload::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &PackDownload::onFinished);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        idleTimer->start(idleTimeoutMs);
        Q_EMIT progress(received, total);
    });
    idleTimer->start(idleTimeoutMs);
}

// Aborts the request, if any, and removes what it saved: a partial pack is
// never left for a later step to expand.
void PackDownload::abort()
{
    idleTimer->stop();
    if (reply) {
        QNetworkReply *pending = reply;
        reply = nullptr;
        pending->disconnect(this);
        pending->abort();
        pending->deleteLater();
    }
    if (file) {
        file->close();
        QFile::remove(path);
        delete file;
        file = nullptr;
    }
}

void PackDownload::end(Result::Outcome outcome, const QString &text)
{
    abort();
    Result result;
    result.outcome = outcome;
    result.text = text;
    result.bytes = bytes;
    Q_EMIT finished(result);
}

void PackDownload::onReadyRead()
{
    if (!reply)
        return;
    idleTimer->start(idleTimeoutMs);
    // No more than the read buffer waits: the body goes to its file as it
    // arrives and nothing holds the whole of it.
    const QByteArray chunk = reply->readAll();
    // An error answer is a page that says why, not a pack: a bounded start
    // of it is kept for the message and nothing is saved.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        errorPage += chunk.left(ErrorPageLimit - errorPage.size());
        errorPageBytes += chunk.size();
        if (errorPageBytes > ErrorPageReadLimit)
            end(Result::Outcome::AtService,
                tr("下载转换包失败：%1").arg(ServiceErrors::htmlMessage(errorPage, QStringLiteral("HTTP %1").arg(status))));
        return;
    }
    if (bytes + chunk.size() > SizeLimit) {
        end(Result::Outcome::AtService, tr("转换包超过 64 MiB，已停止下载（服务返回的内容异常）"));
        return;
    }
    if (head.size() < 2)
        head += chunk.left(2 - head.size());
    if (!file) {
        file = new QFile(path, this);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            end(Result::Outcome::NotSaved, tr("无法保存转换包：%1").arg(path));
            return;
        }
    }
    if (file->write(chunk) != chunk.size()) {
        end(Result::Outcome::NotSaved, tr("无法保存转换包：%1").arg(path));
        return;
    }
    bytes += chunk.size();
}

void PackDownload::onIdle()
{
    if (!reply)
        return;
    end(Result::Outcome::AtService, tr("下载转换包失败：%1 秒内没有收到任何数据").arg(idleTimeoutMs / 1000.0));
}

void PackDownload::onFinished()
{
    QNetworkReply *source = reply;
    if (!source)
        return;
    idleTimer->stop();
    onReadyRead(); // whatever arrived with the end
    if (!reply)
        return; // refused while reading
    if (source->error() != QNetworkReply::NoError) {
        // No answer at all is the network's failure: said with its next
        // step, as for the catalogue's requests.
        const bool answered = !errorPage.isEmpty()
                || source->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() > 0;
        end(Result::Outcome::AtService,
            tr("下载转换包失败：%1")
                    .arg(answered ? ServiceErrors::htmlMessage(errorPage, source->errorString())
                                  : ServiceErrors::describe(0, source->error(), source->errorString(), {})));
        return;
    }
    // A connection that ends early is not always reported as an error: a
    // body shorter than its announced length is a cut download, whatever
    // the reply says. (A compressed body is announced at its compressed
    // size, so only an uncompressed one can be measured this way.)
    bool lengthKnown = false;
    const qint64 announced = source->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthKnown);
    const QByteArray encoding = source->rawHeader("Content-Encoding").trimmed().toLower();
    if (lengthKnown && announced > bytes && (encoding.isEmpty() || encoding == "identity")) {
        end(Result::Outcome::AtService,
            tr("下载转换包失败：%1").arg(tr("连接提前断开（收到 %1 字节，应为 %2 字节）")
                                          .arg(QString::number(bytes), QString::number(announced))));
        return;
    }
    if (!file || bytes < 1024 || !head.startsWith("PK")) {
        end(Result::Outcome::AtService, tr("转换包内容异常（不是有效 ZIP，大小 %1 字节）").arg(bytes));
        return;
    }
    const bool flushed = file->flush();
    file->close();
    if (!flushed || file->error() != QFileDevice::NoError) {
        end(Result::Outcome::NotSaved, tr("无法保存转换包：%1").arg(path));
        return;
    }
    // Kept: the file is the pack now, and the request is over.
    delete file;
    file = nullptr;
    reply = nullptr;
    source->deleteLater();
    Result result;
    result.bytes = bytes;
    Q_EMIT finished(result);
}
