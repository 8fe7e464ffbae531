#include "loopbackservice.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

LoopbackService::LoopbackService(QObject *parent)
    : QTcpServer(parent)
{
}

bool LoopbackService::start(quint16 port)
{
    useTls = false;
    return listen(QHostAddress::LocalHost, port);
}

bool LoopbackService::startTls(const QByteArray &certificate, const QByteArray &key, quint16 port)
{
    useTls = true;
    tlsCertificate = certificate;
    tlsKey = key;
    return listen(QHostAddress::LocalHost, port);
}

QString LoopbackService::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(useTls ? QStringLiteral("https") : QStringLiteral("http")).arg(serverPort());
}

void LoopbackService::setResponse(const QByteArray &path, const Response &response)
{
    handlers.insert(path, [response](const Request &) { return response; });
}

void LoopbackService::setHandler(const QByteArray &path, Handler handler)
{
    handlers.insert(path, std::move(handler));
}

void LoopbackService::clear()
{
    handlers.clear();
    received.clear();
}

QList<LoopbackService::Request> LoopbackService::requestsFor(const QByteArray &path) const
{
    QList<Request> list;
    for (const Request &request : received) {
        if (request.path() == path)
            list << request;
    }
    return list;
}

LoopbackService::Response LoopbackService::json(const QByteArray &body, int status)
{
    Response response;
    response.status = status;
    response.reason = reasonPhrase(status);
    response.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"));
    response.body = body;
    return response;
}

LoopbackService::Response LoopbackService::html(const QByteArray &body, int status)
{
    Response response;
    response.status = status;
    response.reason = reasonPhrase(status);
    response.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=UTF-8"));
    response.body = body;
    return response;
}

QByteArray LoopbackService::reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

LoopbackService::Response LoopbackService::fileList(const QList<QPair<QString, qint64>> &files)
{
    QJsonObject list;
    for (const auto &file : files) {
        const QByteArray digest = QCryptographicHash::hash(file.first.toUtf8(), QCryptographicHash::Sha1).toHex();
        list.insert(file.first, QJsonObject{ { "sha1", QString::fromLatin1(digest) },
                                             { "sha256", QJsonValue(QJsonValue::Null) },
                                             { "size", double(file.second) },
                                             { "url", QJsonValue(QJsonValue::Null) },
                                             { "uuid", "00000000-0000-0000-0000-000000000000" },
                                             { "expire", 0 },
                                             { "debug", QJsonValue(QJsonValue::Null) } });
    }
    const QJsonObject response{ { "apiVersion", "1.47.2" },
                                { "updateName", "Windows 11, version 24H2 (26100.2605) amd64" },
                                { "arch", "amd64" },
                                { "build", "26100.2605" },
                                { "sku", 48 },
                                { "hasUpdates", false },
                                { "files", list } };
    return json(QJsonDocument(QJsonObject{ { "response", response }, { "jsonApiVersion", "1.47.2" } })
                        .toJson(QJsonDocument::Compact));
}

bool LoopbackService::isFileListQuery(const Request &request)
{
    return request.method == "GET" && request.target.contains("noLinks=1");
}

QStringList LoopbackService::formValues(const QByteArray &query, const QString &key)
{
    QStringList values;
    const QString listKey = key + QStringLiteral("[]");
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QString name = QUrl::fromPercentEncoding(pair.left(equals < 0 ? pair.size() : equals));
        if (name == key || name == listKey)
            values << QUrl::fromPercentEncoding(equals < 0 ? QByteArray() : pair.mid(equals + 1));
    }
    return values;
}

LoopbackService::PackForm LoopbackService::packForm(const Request &request)
{
    const qsizetype mark = request.target.indexOf('?');
    const QByteArray query = mark < 0 ? QByteArray() : request.target.mid(mark + 1);
    PackForm form;
    form.id = formValues(query, QStringLiteral("id")).value(0);
    form.lang = formValues(query, QStringLiteral("pack")).value(0);
    // The site splits the value at ";" and upper-cases the codes.
    for (const QString &value : formValues(query, QStringLiteral("edition"))) {
        for (const QString &code : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            form.editions << code.toUpper();
    }
    if (!formValues(query, QStringLiteral("autodl")).isEmpty()) {
        // In the query it forces the updates and ignores the list.
        form.autodl = formValues(query, QStringLiteral("autodl")).value(0).toInt();
        form.updates = true;
        return form;
    }
    form.autodl = formValues(request.body, QStringLiteral("autodl")).value(0).toInt();
    form.updates = formValues(request.body, QStringLiteral("updates")).value(0) == QLatin1String("1");
    form.esd = formValues(request.body, QStringLiteral("esd")).value(0) == QLatin1String("1");
    form.virtualEditions = formValues(request.body, QStringLiteral("virtualEditions"));
    return form;
}

QByteArray LoopbackService::packRefusal(const PackForm &form, int buildNumber)
{
    if (form.id.isEmpty() || form.lang.isEmpty() || form.lang != form.lang.toLower() || form.editions.isEmpty())
        return "The language and edition combination is not correct.";
    if (form.autodl != 3)
        return QByteArray();
    bool unsupported = buildNumber < 17107;
    for (const QString &edition : form.editions)
        unsupported = unsupported || edition.startsWith(QLatin1String("SERVER")) || edition.startsWith(QLatin1String("APP"));
    if (unsupported)
        return "Additional editions are not supported for this selection.";
    if (form.virtualEditions.isEmpty())
        return "You have not selected any additional editions.";
    return QByteArray();
}

QStringList LoopbackService::fileListEditions(const Request &request, bool *refused)
{
    const qsizetype mark = request.target.indexOf('?');
    const QStringList editions = formValues(mark < 0 ? QByteArray() : request.target.mid(mark + 1), QStringLiteral("edition"));
    *refused = false;
    for (const QString &edition : editions)
        *refused = *refused || edition.contains(QLatin1Char(';'));
    return editions;
}

LoopbackService::Response LoopbackService::errorPage(const QByteArray &message)
{
    return html("<!DOCTYPE html>\n<html><head><title>Error - UUP dump</title>"
                "<style>body{font-family:sans-serif}</style></head>\n"
                "<body><nav><a href=\"./\">UUP dump</a> <a href=\"known.php\">Downloads</a></nav>\n"
                "<div class=\"ui container\"><h3>Error</h3>\n<p>" + message + "</p></div>\n"
                "<footer>UUP dump demo</footer></body></html>\n",
                400);
}

void LoopbackService::incomingConnection(qintptr socketDescriptor)
{
    QTcpSocket *socket = nullptr;
    if (useTls) {
        auto *ssl = new QSslSocket(this);
        ssl->setSocketDescriptor(socketDescriptor);
        ssl->setLocalCertificate(QSslCertificate(tlsCertificate));
        ssl->setPrivateKey(QSslKey(tlsKey, QSsl::Rsa));
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(socketDescriptor);
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { serve(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
        buffers.remove(socket);
        socket->deleteLater();
    });
}

void LoopbackService::serve(QTcpSocket *socket)
{
    QByteArray &buffer = buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qint64 length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() - headerEnd - 4 < length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    received << request;
    respond(socket, request);
}

void LoopbackService::respond(QTcpSocket *socket, const Request &request)
{
    Response response;
    const auto handler = handlers.constFind(request.path());
    if (handler != handlers.constEnd()) {
        response = (*handler)(request);
    } else {
        response.status = 404;
        response.reason = "Not Found";
        response.body = "not found";
    }
    if (response.delayMs > 0) {
        // A slow service: the answer leaves later, others may overtake it.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.delayMs, socket, [this, guard, response]() {
            if (guard)
                send(guard, response);
        });
        return;
    }
    send(socket, response);
}

void LoopbackService::send(QTcpSocket *socket, const Response &response)
{

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    for (const auto &header : std::as_const(response.headers))
        head += header.first + ": " + header.second + "\r\n";
    const qint64 announced = response.contentLength >= 0 ? response.contentLength : response.body.size();
    if (response.contentLength != OmitLength)
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    qint64 limit = response.body.size();
    if (response.stallAfter >= 0)
        limit = qMin(limit, response.stallAfter);
    if (response.closeAfter >= 0)
        limit = qMin(limit, response.closeAfter);
    const QByteArray body = response.body.left(limit);
    const bool closeAtEnd = response.stallAfter < 0;

    if (response.endless && !body.isEmpty()) {
        // Refilled as the socket drains, so the server never holds much.
        socket->write(body);
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket, body]() {
            if (socket->bytesToWrite() < body.size())
                socket->write(body);
        });
        return;
    }

    if (response.chunkDelayMs <= 0) {
        socket->write(body);
        if (closeAtEnd)
            socket->disconnectFromHost();
        return;
    }
    // Paced body: one piece per timer tick.
    auto offset = std::make_shared<qint64>(0);
    auto *timer = new QTimer(socket);
    timer->setInterval(response.chunkDelayMs);
    const int chunk = response.chunkSize;
    QPointer<QTcpSocket> guard(socket);
    connect(timer, &QTimer::timeout, socket, [guard, timer, offset, body, chunk, closeAtEnd]() {
        if (!guard)
            return;
        const QByteArray piece = body.mid(*offset, chunk);
        *offset += piece.size();
        guard->write(piece);
        if (*offset >= body.size()) {
            timer->stop();
            if (closeAtEnd)
                guard->disconnectFromHost();
        }
    });
    timer->start();
}
