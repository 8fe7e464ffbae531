#include "app/buildtableview.h"

#include <QItemSelectionModel>

BuildTableView::BuildTableView(QWidget *parent) : QTableView(parent) { }

void BuildTableView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // A plain view makes its first row current on focus, unselected; a
    // current row with no selection here is only that.
    if (selectionModel() && !selectionModel()->hasSelection() && currentIndex().isValid())
        selectionModel()->clearCurrentIndex();
}
