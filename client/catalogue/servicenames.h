#ifndef KILNWORTH_SERVICENAMES_H
#define KILNWORTH_SERVICENAMES_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// Names for the language and edition codes the UUP dump service sends, in
// the interface language. The service names everything in English; the
// codes it is known to send get a name from this program's own table
// (Chinese source texts, English from the translation), and any other code
// keeps the name the service gave it.
class ServiceNames
{
    Q_DECLARE_TR_FUNCTIONS(ServiceNames)

public:
    static QString languageName(const QString &code, const QString &serviceName);
    static QString editionName(const QString &code, const QString &serviceName);
    // The editions an ISO holds, by their names, as one list ("专业版、家庭版、企业版").
    static QString editionsText(const QStringList &codes);
};

#endif
