#include "client/catalogue/buildlist.h"

#include <algorithm>
#include <numeric>

namespace {

// The separator cannot occur in a trimmed search typed into a line edit,
// so no match spans both fields.
QString foldedSearchText(const UupBuild &build)
{
    return build.title.toCaseFolded() + QChar(u'\n') + build.build.toCaseFolded();
}

// "26100.2605" as numbers, so that 9 sorts before 10.
QList<qint64> buildNumberKey(const QString &text)
{
    QList<qint64> parts;
    for (const QStringView part : QStringView(text).split(u'.'))
        parts << part.toLongLong();
    return parts;
}

} // namespace

void BuildList::setBuilds(const QList<UupBuild> &builds)
{
    all = builds;
    searchKeys.clear();
    archKeys.clear();
    searchKeys.reserve(all.size());
    archKeys.reserve(all.size());
    for (const UupBuild &build : std::as_const(all)) {
        searchKeys << foldedSearchText(build);
        archKeys << build.arch.toCaseFolded();
    }
    sortAll();
    filterRows(false);
}

void BuildList::setFilter(const QString &arch, const QString &search)
{
    const QString newArch = arch == QLatin1String("all") ? QString() : arch.toCaseFolded();
    const QString newSearch = search.trimmed().toCaseFolded();
    const bool narrowing = newArch == archKey && newSearch.contains(searchKey);
    if (newArch == archKey && newSearch == searchKey)
        return;
    archKey = newArch;
    searchKey = newSearch;
    filterRows(narrowing);
}

void BuildList::setSort(int sortBy, Qt::SortOrder direction)
{
    if (sortBy < 0 || sortBy >= ColumnCount)
        sortBy = CreatedColumn;
    column = sortBy;
    order = direction;
    sortAll();
    filterRows(false);
}

qsizetype BuildList::rowOf(const QString &uuid) const
{
    if (uuid.isEmpty())
        return -1;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (all.at(rows.at(row)).uuid == uuid)
            return row;
    }
    return -1;
}

QList<UupBuild> BuildList::matching(qsizetype limit) const
{
    const qsizetype count = limit < 0 ? rows.size() : qMin(limit, rows.size());
    QList<UupBuild> result;
    result.reserve(count);
    for (qsizetype row = 0; row < count; ++row)
        result << at(row);
    return result;
}

void BuildList::sortAll()
{
    sorted.resize(all.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    const bool ascending = order == Qt::AscendingOrder;
    const auto by = [this, ascending](auto key) {
        std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            return ascending ? key(a) < key(b) : key(b) < key(a);
        });
    };
    switch (column) {
    case TitleColumn:
        by([this](int i) { return QStringView(searchKeys.at(i)); });
        break;
    case BuildColumn: {
        QList<QList<qint64>> numbers;
        numbers.reserve(all.size());
        for (const UupBuild &build : std::as_const(all))
            numbers << buildNumberKey(build.build);
        by([&numbers](int i) { return numbers.at(i); });
        break;
    }
    case ArchColumn:
        by([this](int i) { return QStringView(archKeys.at(i)); });
        break;
    default:
        // The catalogue comes newest first; only the other direction needs work.
        if (ascending)
            by([this](int i) { return all.at(i).created; });
        break;
    }
}

void BuildList::filterRows(bool narrowing)
{
    // A search that only grew keeps a subset of the rows it had: scanning
    // those is what keeps typing quick in a list of a hundred thousand.
    const QList<int> candidates = narrowing ? rows : sorted;
    rows.clear();
    rows.reserve(candidates.size());
    for (const int index : candidates) {
        if (!archKey.isEmpty() && !archKeys.at(index).contains(archKey))
            continue;
        if (!searchKey.isEmpty() && !searchKeys.at(index).contains(searchKey))
            continue;
        rows << index;
    }
}
