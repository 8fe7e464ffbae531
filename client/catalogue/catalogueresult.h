#ifndef KILNWORTH_CATALOGUERESULT_H
#define KILNWORTH_CATALOGUERESULT_H

#include <QMetaType>
#include <QString>

// How a catalogue query ended: its answer came, or why not.
struct CatalogueResult
{
    bool ok = true;
    // The service's own code ("UNSUPPORTED_LANG", ...) when it gave one;
    // else "network", "timeout", "too-large" or "invalid". Empty when ok.
    QString error;
    // What the user is told, in the service's terms where it has them.
    QString errorString;

    static CatalogueResult failure(const QString &error, const QString &errorString)
    {
        return { false, error, errorString };
    }
};

Q_DECLARE_METATYPE(CatalogueResult)

#endif
