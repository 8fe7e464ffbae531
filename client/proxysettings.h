#ifndef KILNWORTH_PROXYSETTINGS_H
#define KILNWORTH_PROXYSETTINGS_H

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QNetworkProxy>
#include <QPair>
#include <QString>

#include <optional>

class QNetworkAccessManager;

// The proxy the user sets (an http:// or socks5:// URL, remembered under the
// settings key "proxy"), or the system's proxy settings when none is set.
class ProxySettings
{
    Q_DECLARE_TR_FUNCTIONS(ProxySettings)

public:
    static QString load();
    static void save(const QString &url);

    // Empty for an empty text (the system's settings) or a usable URL,
    // otherwise why the text is refused.
    static QString problem(const QString &url);

    // The proxy for the program's own requests; nullopt: the system's.
    static std::optional<QNetworkProxy> proxyFor(const QString &url);

    // Uses url's proxy for manager's requests, or the system's when url is
    // empty or refused.
    static void apply(QNetworkAccessManager *manager, const QString &url);

    // The variables the run's download tool reads, all set to url; none for
    // an empty or refused url, nor for a SOCKS proxy: the pack's download
    // tool speaks only to HTTP proxies, and handed one it cannot use it would
    // fail or go direct unnoticed.
    static QList<QPair<QByteArray, QByteArray>> runEnvironment(const QString &url);

    // One line saying that the run will not use url, or an empty string when
    // it will (or when there is no proxy to use).
    static QString runNotice(const QString &url);
};

#endif
