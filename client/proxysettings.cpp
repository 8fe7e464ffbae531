#include "client/proxysettings.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

QString ProxySettings::load()
{
    return QSettings().value(QStringLiteral("proxy")).toString().trimmed();
}

void ProxySettings::save(const QString &url)
{
    QSettings().setValue(QStringLiteral("proxy"), url.trimmed());
}

QString ProxySettings::problem(const QString &text)
{
    const QString url = text.trimmed();
    if (url.isEmpty())
        return {};
    // The URL travels into a command line and the run's environment: only
    // characters that no shell treats specially are let through, so user
    // names and passwords must be percent-free plain words.
    static const QRegularExpression shape(QStringLiteral(
            "^(http|socks5|socks5h)://([A-Za-z0-9._~-]+(:[A-Za-z0-9._~-]*)?@)?[A-Za-z0-9.-]+:[0-9]{1,5}/?$"));
    const QUrl parsed(url, QUrl::StrictMode);
    if (!shape.match(url).hasMatch() || !parsed.isValid() || parsed.port() <= 0 || parsed.port() > 65535)
        return tr("代理地址格式应为 http://主机:端口 或 socks5://主机:端口");
    return {};
}

std::optional<QNetworkProxy> ProxySettings::proxyFor(const QString &text)
{
    const QString url = text.trimmed();
    if (url.isEmpty() || !problem(url).isEmpty())
        return std::nullopt;
    const QUrl parsed(url);
    const QNetworkProxy::ProxyType type = parsed.scheme() == QLatin1String("http")
            ? QNetworkProxy::HttpProxy
            : QNetworkProxy::Socks5Proxy;
    return QNetworkProxy(type, parsed.host(), quint16(parsed.port()), parsed.userName(), parsed.password());
}

void ProxySettings::apply(QNetworkAccessManager *manager, const QString &url)
{
    const std::optional<QNetworkProxy> proxy = proxyFor(url);
    if (proxy) {
        manager->setProxy(*proxy);
        return;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    manager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
}

namespace {

bool isHttpProxy(const QString &url)
{
    return url.startsWith(QLatin1String("http://"));
}

} // namespace

QList<QPair<QByteArray, QByteArray>> ProxySettings::runEnvironment(const QString &text)
{
    const QString url = text.trimmed();
    if (url.isEmpty() || !problem(url).isEmpty() || !isHttpProxy(url))
        return {};
    const QByteArray value = url.toLatin1();
    return { { QByteArrayLiteral("all_proxy"), value },
             { QByteArrayLiteral("https_proxy"), value },
             { QByteArrayLiteral("http_proxy"), value } };
}

QString ProxySettings::runNotice(const QString &text)
{
    const QString url = text.trimmed();
    if (url.isEmpty() || !problem(url).isEmpty() || isHttpProxy(url))
        return {};
    return tr("转换脚本的下载工具只支持 HTTP 代理：SOCKS 代理只用于本程序自己的请求，UUP 文件将不经代理下载");
}
