#include "client/catalogueoffer.h"

#include <algorithm>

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
    // The service lists languages in no order a reader could scan.
    QStringList languages = without(codes, { QLatin1String("neutral") });
    std::stable_sort(languages.begin(), languages.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return languages;
}

QStringList isoEditions(const QStringList &codes)
{
    return without(codes, { QLatin1String("APP"), QLatin1String("APP_MOMENT") });
}

} // namespace CatalogueOffer
