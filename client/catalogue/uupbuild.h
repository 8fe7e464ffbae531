#ifndef KILNWORTH_UUPBUILD_H
#define KILNWORTH_UUPBUILD_H

#include <QList>
#include <QMetaType>
#include <QString>

// One build of the UUP dump catalogue.
struct UupBuild
{
    QString title;
    QString build;
    QString arch;
    QString uuid;        // the catalogue's id: "id" in every later query
    qint64 created = 0;  // seconds since the Unix epoch; 0 when unknown
};

Q_DECLARE_METATYPE(UupBuild)

#endif
