#ifndef KILNWORTH_BUILDLIST_H
#define KILNWORTH_BUILDLIST_H

#include "client/catalogue/uupbuild.h"

#include <QList>
#include <QString>
#include <QStringList>

// The catalogue's builds with the one filter and sort rule that the window's
// table and the console program's list share. The searched texts are case
// folded once when the list arrives, so that a keystroke only scans; a
// search that narrows the last one scans only what that one matched.
class BuildList
{
public:
    enum Column { TitleColumn, BuildColumn, ArchColumn, CreatedColumn, ColumnCount };

    void setBuilds(const QList<UupBuild> &builds);
    const QList<UupBuild> &builds() const { return all; }

    // arch: empty or "all" for every architecture, else found in the build's
    // architecture; search: found in the title or the build number. Both
    // ignore case; search is trimmed here.
    void setFilter(const QString &arch, const QString &search);
    // The catalogue's own order (newest first) is CreatedColumn descending.
    void setSort(int column, Qt::SortOrder order);
    int sortColumn() const { return column; }
    Qt::SortOrder sortOrder() const { return order; }

    // The builds that pass, in the sorted order.
    qsizetype size() const { return rows.size(); }
    const UupBuild &at(qsizetype row) const { return all.at(rows.at(row)); }
    // -1 when no shown row holds the build.
    qsizetype rowOf(const QString &uuid) const;
    // The first limit rows (all when limit < 0).
    QList<UupBuild> matching(qsizetype limit = -1) const;

private:
    void sortAll();
    void filterRows(bool narrowing);

    QList<UupBuild> all;
    QStringList searchKeys; // title and build number, folded, one per build
    QStringList archKeys;
    QList<int> sorted;      // indexes into `all` in the sorted order
    QList<int> rows;        // those of `sorted` that pass the filter
    QString archKey;        // folded; empty for every architecture
    QString searchKey;      // folded and trimmed
    int column = CreatedColumn;
    Qt::SortOrder order = Qt::DescendingOrder;
};

#endif
