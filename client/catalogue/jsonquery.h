#ifndef KILNWORTH_JSONQUERY_H
#define KILNWORTH_JSONQUERY_H

#include "client/catalogue/catalogueresult.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

#include <functional>

class QByteArray;
class QNetworkAccessManager;
class QObject;
class QUrl;

// One question to the service's JSON API: a GET held to a size cap, an idle
// limit and an overall deadline, and its answer's envelope read ("response",
// its "error", "jsonApiVersion"). Every failure comes back with the text
// the user is told.
class JsonQuery
{
    Q_DECLARE_TR_FUNCTIONS(JsonQuery)

public:
    struct Limits
    {
        int idleMs = 30000;      // without a byte
        int deadlineMs = 120000; // in all
        // A real catalogue answer is a few MB; the largest, the build list,
        // under 20 MB.
        qint64 maxBytes = 64 * 1024 * 1024;
    };

    struct Answer
    {
        CatalogueResult result;
        QJsonObject response;  // the answer's "response" when result.ok
        QString apiVersion;    // its "jsonApiVersion", when it gave one
    };
    using Callback = std::function<void(const Answer &answer)>;

    // Asks url through manager; done is called once, on context's thread,
    // unless context is gone by then.
    static void get(QNetworkAccessManager *manager, const QUrl &url, const Limits &limits, QObject *context,
                    Callback done);
    // An answer's body read as the service writes it.
    static Answer read(const QByteArray &body);
};

#endif
