#ifndef KILNWORTH_SERVICEURLS_H
#define KILNWORTH_SERVICEURLS_H

#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

// The two roots of the UUP dump service. The defaults are the public https
// roots; KILNWORTH_API_URL and KILNWORTH_SITE_URL, read once when the program
// starts, point the program at a mirror or at a local test service.
namespace ServiceUrls {

QString apiBaseUrl();
QString siteBaseUrl();

// The value to use for one root: the override when it is an absolute http or
// https URL (without its trailing slashes), else the default. A rejected
// override is reported once on standard error.
QString resolve(const QString &defaultUrl, const QByteArray &overrideValue, const char *variableName);

// base + path with the query fields in order, each value percent-encoded so
// that "&", "=", "#" or a blank in it cannot add or change fields. Letters,
// digits, "-", ".", "_" and "~" stay as they are, and so do the characters
// in kept (";" in a list of codes that the service splits there).
QUrl endpoint(const QString &base, const QString &path,
              const QList<std::pair<QString, QString>> &fields, const QByteArray &kept = QByteArray());

} // namespace ServiceUrls

#endif
