/*
 * Holds the network manager, service address, proxy and time limits that the catalogue's queries
 * share, and passes each answer on to the handler of its query.
 */
#include "client/catalogue/catalogueclient.h"

#include "client/proxysettings.h"
#include "client/serviceurls.h"

#include <QNetworkAccessManager>

CatalogueClient::CatalogueClient(QObject *parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
    , apiBaseUrl(ServiceUrls::apiBaseUrl())
    , cacheDir(CatalogueCache::defaultFolder())
{
    ProxySettings::apply(manager, QString());
}

// A write of the kept build list still under way is waited for
// (BackgroundStep).
CatalogueClient::~CatalogueClient() = default;

void CatalogueClient::setProxy(const QString &url)
{
    ProxySettings::apply(manager, url.trimmed());
}

void CatalogueClient::setCatalogueTimeouts(int idleMs, int deadlineMs)
{
    limits.idleMs = idleMs;
    limits.deadlineMs = deadlineMs;
}

// The handler runs before errorOccurred goes out, so a failed language query emits langsFailed
// first and the general message after it.
void CatalogueClient::getJson(const QUrl &url, JsonQuery::Callback handler)
{
    JsonQuery::get(manager, url, limits, this, [this, handler = std::move(handler)](const JsonQuery::Answer &answer) {
        handler(answer);
        if (!answer.result.ok)
            Q_EMIT errorOccurred(answer.result.errorString);
    });
}
