#include "client/serviceurls.h"

#include <QStringList>
#include <QUrl>

#include <cstdio>

namespace ServiceUrls {

QString resolve(const QString &defaultUrl, const QByteArray &overrideValue, const char *variableName)
{
    if (overrideValue.isEmpty())
        return defaultUrl;
    QString text = QString::fromLocal8Bit(overrideValue).trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        std::fprintf(stderr, "kilnworth: ignoring %s=%s (not an absolute http or https URL)\n",
                     variableName, overrideValue.constData());
        return defaultUrl;
    }
    return text;
}

QUrl endpoint(const QString &base, const QString &path,
              const QList<std::pair<QString, QString>> &fields, const QByteArray &kept)
{
    QStringList pairs;
    pairs.reserve(fields.size());
    for (const auto &field : fields)
        pairs << field.first + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(field.second, kept));
    QUrl url(base + path, QUrl::TolerantMode);
    url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QString apiBaseUrl()
{
    static const QString url = resolve(QStringLiteral("https://api.uupdump.net"),
                                       qgetenv("KILNWORTH_API_URL"), "KILNWORTH_API_URL");
    return url;
}

QString siteBaseUrl()
{
    static const QString url = resolve(QStringLiteral("https://uupdump.net"),
                                       qgetenv("KILNWORTH_SITE_URL"), "KILNWORTH_SITE_URL");
    return url;
}

} // namespace ServiceUrls
