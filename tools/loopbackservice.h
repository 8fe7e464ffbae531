#ifndef KILNWORTH_LOOPBACKSERVICE_H
#define KILNWORTH_LOOPBACKSERVICE_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

#include <functional>

// A small HTTP/1.1 server on loopback that stands in for the UUP dump
// service: the tests start it in-process, the demo service runs it on its
// own. Each path gets a canned answer, which can stall in the middle of its
// body or close the connection early, optionally over TLS with a given
// certificate. Every request is recorded so that tests can check what the
// client sent.
class LoopbackService : public QTcpServer
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray target;              // path with query, as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    };

    struct Response
    {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        qint64 stallAfter = -1;     // stop sending (but keep the connection) after this many body bytes
        qint64 closeAfter = -1;     // close the connection after this many body bytes
        qint64 contentLength = -1;  // announce this instead of the body's size; OmitLength: none
        int chunkDelayMs = 0;       // send the body in pieces with this pause between them
        int chunkSize = 16384;
        bool endless = false;       // send the body again and again until the client goes away
        int delayMs = 0;            // wait this long before answering at all
    };

    static constexpr qint64 OmitLength = -2;

    // The site's pack request (POST get.php) as the site reads it.
    struct PackForm
    {
        QString id;
        QString lang;               // as sent: the site takes lower case only
        QStringList editions;       // upper case: "edition=core;professional" or "edition[]=" each
        int autodl = 0;             // 1 download only, 2 conversion, 3 with additional editions
        bool updates = false;
        bool esd = false;
        QStringList virtualEditions; // "virtualEditions[]=" of the body
    };

    using Handler = std::function<Response(const Request &)>;

    explicit LoopbackService(QObject *parent = nullptr);

    bool start(quint16 port = 0);
    // TLS with this certificate and RSA key (PEM).
    bool startTls(const QByteArray &certificate, const QByteArray &key, quint16 port = 0);
    QString baseUrl() const;

    void setResponse(const QByteArray &path, const Response &response);
    void setHandler(const QByteArray &path, Handler handler);
    void clear();

    QList<Request> requests() const { return received; }
    QList<Request> requestsFor(const QByteArray &path) const;

    static Response json(const QByteArray &body, int status = 200);
    static Response html(const QByteArray &body, int status = 200);
    static QByteArray reasonPhrase(int status);
    // The JSON API's get.php answer with noLinks=1: the set's files by name
    // with their sizes and checksums, as the service sends it.
    static Response fileList(const QList<QPair<QString, qint64>> &files);
    // Whether a get.php request is the JSON API's file-list query rather
    // than the site's pack request (the two share the path on loopback).
    static bool isFileListQuery(const Request &request);

    // The rules the real service follows for several editions in one ISO.
    // A query's (or form body's) values of key: "key=a" and every
    // "key[]=b", decoded.
    static QStringList formValues(const QByteArray &query, const QString &key);
    static PackForm packForm(const Request &request);
    // Why the site answers the form with its 400 page, for a build of that
    // number; empty when it makes the pack. Its own words.
    static QByteArray packRefusal(const PackForm &form, int buildNumber);
    // The editions of a file-list query: "edition=X" alone, or "edition[]="
    // each. *refused when they come joined by ";" (the JSON API answers that
    // with UNSUPPORTED_COMBINATION).
    static QStringList fileListEditions(const Request &request, bool *refused);
    // get.php's error page with the reason, HTTP 400.
    static Response errorPage(const QByteArray &message);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void serve(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Request &request);
    void send(QTcpSocket *socket, const Response &response);

    bool useTls = false;
    QByteArray tlsCertificate;
    QByteArray tlsKey;
    QHash<QByteArray, Handler> handlers;
    QList<Request> received;
    QHash<QTcpSocket *, QByteArray> buffers;
};

#endif
