#include "client/job/uupfilelist.h"

#include "client/serviceerrors.h"
#include "client/serviceurls.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>
#include <utility>

namespace {

// No file of a real set comes near this, and no set either (a set is a few
// GiB). Bounding both keeps every sum and percentage of the figures far from
// overflowing, whatever the service writes.
constexpr qint64 PlausibleBytes = qint64(1) << 40; // 1 TiB

QString tib(qint64 bytes)
{
    return QString::number(bytes / 1099511627776.0, 'f', 2);
}

} // namespace

UupFileList::UupFileList(QNetworkAccessManager *networkManager, QObject *parent)
    : QObject(parent)
    , manager(networkManager)
{
}

UupFileList::~UupFileList()
{
    abort();
}

void UupFileList::fetch(const QString &apiBaseUrl, const QString &uuid, const QString &lang,
                        const QStringList &editions)
{
    abort();
    // The JSON API takes several editions as a list ("edition[]=" each) and
    // refuses them joined by ";", which only the site's pack request reads.
    QList<std::pair<QString, QString>> fields{ { QStringLiteral("id"), uuid }, { QStringLiteral("lang"), lang } };
    if (editions.size() == 1) {
        fields.append({ QStringLiteral("edition"), editions.first() });
    } else {
        for (const QString &edition : editions)
            fields.append({ QStringLiteral("edition[]"), edition });
    }
    fields.append({ QStringLiteral("noLinks"), QStringLiteral("1") });
    const QUrl url = ServiceUrls::endpoint(apiBaseUrl, QStringLiteral("/get.php"), fields);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kilnworth/1.0 (Qt6)"));
    request.setTransferTimeout(30000);
    QNetworkReply *pending = manager->get(request);
    reply = pending;
    body.clear();
    tooLarge = false;
    // Qt stops reading from the network while this much waits unread, and
    // the body is taken as it comes, so an endless or very fast body costs
    // at most the limit and one buffer.
    pending->setReadBufferSize(ReadBufferSize);
    connect(pending, &QNetworkReply::readyRead, this, [this, pending]() { takeBody(pending); });
    // A body that announces or grows beyond the limit is not read any further.
    connect(pending, &QNetworkReply::downloadProgress, this, [this, pending](qint64 received, qint64 total) {
        if (pending == reply && (received > MaximumBodySize || total > MaximumBodySize)) {
            tooLarge = true;
            pending->abort();
        }
    });
    connect(pending, &QNetworkReply::finished, this, [this, pending]() { onFinished(pending); });
}

void UupFileList::abort()
{
    if (!reply)
        return;
    QNetworkReply *pending = reply;
    reply = nullptr;
    pending->abort();
}

void UupFileList::takeBody(QNetworkReply *source)
{
    if (source != reply || tooLarge)
        return;
    body += source->read(MaximumBodySize + 1 - body.size());
    if (body.size() > MaximumBodySize) {
        tooLarge = true;
        body.clear();
        source->abort();
    }
}

void UupFileList::onFinished(QNetworkReply *source)
{
    source->deleteLater();
    if (source != reply)
        return;
    takeBody(source); // whatever came with the end
    reply = nullptr;

    if (tooLarge) {
        Q_EMIT failed(tr("文件列表过大"));
        return;
    }
    if (source->error() != QNetworkReply::NoError) {
        // In the service's words where its answer has them, as a catalogue
        // query's failure is told.
        const int status = source->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        Q_EMIT failed(ServiceErrors::describe(status, source->error(), source->errorString(),
                                              std::exchange(body, QByteArray())));
        return;
    }
    const QByteArray answer = std::exchange(body, QByteArray());
    QString error;
    const QList<UupFile> files = parse(answer, &error);
    if (files.isEmpty()) {
        Q_EMIT failed(error);
        return;
    }
    Q_EMIT ready(files);
}

QList<UupFile> UupFileList::parse(const QByteArray &body, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = tr("无效的 JSON：%1").arg(parseError.errorString());
        return {};
    }
    const QJsonObject response = document.object().value(QLatin1String("response")).toObject();
    if (response.contains(QLatin1String("error"))) {
        *error = ServiceErrors::describeCode(response.value(QLatin1String("error")).toString());
        return {};
    }
    const QJsonObject files = response.value(QLatin1String("files")).toObject();
    QList<UupFile> list;
    list.reserve(files.size());
    qint64 total = 0;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const double size = entry.value(QLatin1String("size")).toDouble(-1);
        // The service writes sizes as numbers or as digit strings.
        const qint64 bytes = entry.value(QLatin1String("size")).isString()
                ? entry.value(QLatin1String("size")).toString().toLongLong()
                : (std::isfinite(size) && size >= 0 && size < 9e15 ? qint64(size) : -1);
        // A name that could point outside the download folder is no UUP file.
        const QString name = it.key();
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || bytes < 0) {
            *error = tr("文件列表中有无效条目：%1").arg(name.left(200));
            return {};
        }
        if (bytes > PlausibleBytes) {
            *error = tr("文件列表中的大小不可信：%1 为 %2 字节").arg(name.left(200), QString::number(bytes));
            return {};
        }
        total += bytes;
        if (total > PlausibleBytes) {
            *error = tr("文件列表的总大小不可信：超过 %1 TiB").arg(tib(PlausibleBytes));
            return {};
        }
        list.append(UupFile{ name, bytes, entry.value(QLatin1String("sha256")).toString().toLower() });
    }
    if (list.isEmpty())
        *error = tr("文件列表为空");
    return list;
}
