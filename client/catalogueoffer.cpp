#include "client/catalogueoffer.h"

namespace CatalogueOffer {

namespace {

QStringList without(const QStringList &codes, std::initializer_list<QLatin1String> excluded)
{
    QStringList kept;
    kept.reserve(codes.size());
    for (const QString &code : codes) {
        bool drop = false;
        for (const QLatin1String &word : excluded)
            drop = drop || code.compare(word, Qt::CaseInsensitive) == 0;
        if (!drop)
            kept << code;
    }
    return kept;
}

} // namespace

QStringList isoLanguages(const QStringList &codes)
{
    return without(codes, { QLatin1String("neutral") });
}

QStringList isoEditions(const QStringList &codes)
{
    return without(codes, { QLatin1String("APP"), QLatin1String("APP_MOMENT") });
}

} // namespace CatalogueOffer
