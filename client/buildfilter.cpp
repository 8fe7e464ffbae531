#include "client/buildfilter.h"

namespace BuildFilter {

bool matches(const UupBuild &build, const QString &arch, const QString &search)
{
    if (!arch.isEmpty() && arch != QLatin1String("all") && !build.arch.contains(arch, Qt::CaseInsensitive))
        return false;
    return search.isEmpty() || build.title.contains(search, Qt::CaseInsensitive)
            || build.build.contains(search, Qt::CaseInsensitive);
}

QList<UupBuild> filtered(const QList<UupBuild> &builds, const QString &arch, const QString &search,
                         qsizetype limit)
{
    const QString trimmed = search.trimmed();
    QList<UupBuild> result;
    if (limit == 0)
        return result;
    for (const UupBuild &build : builds) {
        if (!matches(build, arch, trimmed))
            continue;
        result.append(build);
        if (limit > 0 && result.size() == limit)
            break;
    }
    return result;
}

} // namespace BuildFilter
