#ifndef KILNWORTH_SERVICEERRORS_H
#define KILNWORTH_SERVICEERRORS_H

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

// What the user reads when the UUP dump service or the network says no.
// Pure functions of what the reply carried, so that every answer the service
// is known to give can be checked without a network.
namespace ServiceErrors {

// The text for a failed catalogue reply: the HTTP status (0 when none came),
// the reply's error code and text, and the body it carried. The service's own
// error code in a JSON body wins over the HTTP status; a network failure gets
// a sentence with advice; anything else keeps the reply's own text.
QString describe(int httpStatus, QNetworkReply::NetworkError error, const QString &errorText,
                 const QByteArray &body);

// The plain text for one of the service's error codes ("UNSUPPORTED_LANG"):
// a sentence from the table of known codes with the code kept beside it, or
// the bare code for one the table does not know.
QString describeCode(const QString &code);

// The readable message of an HTML error page (what get.php sends for a bad
// selection): the page's text without markup, scripts or head, blanks
// collapsed, at most a few hundred characters. Empty when nothing readable
// is left.
QString htmlMessage(const QByteArray &html);
// The same, or fallback when the page has nothing readable (or is no page).
QString htmlMessage(const QByteArray &html, const QString &fallback);

} // namespace ServiceErrors

#endif
