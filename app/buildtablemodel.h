#ifndef KILNWORTH_BUILDTABLEMODEL_H
#define KILNWORTH_BUILDTABLEMODEL_H

#include "client/catalogue/buildlist.h"

#include <QAbstractTableModel>

// The build list as a table: every matching build is a row, however many;
// the view paints only those in sight, so a large catalogue costs a scan per
// keystroke, not a widget per row.
class BuildTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The uuid of a row's build, for finding it again after a refill.
    static constexpr int UuidRole = Qt::UserRole + 1;

    explicit BuildTableModel(QObject *parent = nullptr);

    void setBuilds(const QList<UupBuild> &builds);
    void setFilter(const QString &arch, const QString &search);
    const BuildList &list() const { return builds; }
    const UupBuild &buildAt(int row) const { return builds.at(row); }
    int rowOf(const QString &uuid) const { return int(builds.rowOf(uuid)); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    // After every refill (new list, filter or sort): the rows are new.
    void refilled();

private:
    BuildList builds;
};

#endif
