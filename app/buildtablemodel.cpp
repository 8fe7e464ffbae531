#include "app/buildtablemodel.h"

#include "chrome/plaintooltip.h"

#include <QDateTime>

namespace {

QString dateText(qint64 created)
{
    if (created <= 0)
        return QStringLiteral("—");
    return QDateTime::fromSecsSinceEpoch(created).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

BuildTableModel::BuildTableModel(QObject *parent) : QAbstractTableModel(parent) { }

void BuildTableModel::setBuilds(const QList<UupBuild> &list)
{
    beginResetModel();
    builds.setBuilds(list);
    endResetModel();
    Q_EMIT refilled();
}

void BuildTableModel::setFilter(const QString &arch, const QString &search)
{
    beginResetModel();
    builds.setFilter(arch, search);
    endResetModel();
    Q_EMIT refilled();
}

void BuildTableModel::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    builds.setSort(column, order);
    endResetModel();
    Q_EMIT refilled();
}

int BuildTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(qMin<qsizetype>(builds.size(), INT_MAX));
}

int BuildTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : BuildList::ColumnCount;
}

QVariant BuildTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= builds.size())
        return {};
    const UupBuild &build = builds.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case BuildList::TitleColumn: return build.title;
        case BuildList::BuildColumn: return build.build;
        case BuildList::ArchColumn: return build.arch;
        default: return dateText(build.created);
        }
    case Qt::ToolTipRole:
        // The title column is cut where the window is narrow.
        if (index.column() == BuildList::TitleColumn)
            return plainToolTip(build.title);
        return {};
    case UuidRole:
        return build.uuid;
    default:
        return {};
    }
}

QVariant BuildTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case BuildList::TitleColumn: return tr("构建标题");
    case BuildList::BuildColumn: return tr("版本号");
    case BuildList::ArchColumn: return tr("架构");
    case BuildList::CreatedColumn: return tr("收录时间");
    default: return {};
    }
}
