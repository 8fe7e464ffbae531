#include "app/selectionpane.h"

#include <QBoxLayout>

SelectionPane::SelectionPane(QWidget *parent) : QWidget(parent)
{
    columns = new QBoxLayout(QBoxLayout::TopToBottom, this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(8);
    listColumn = new QVBoxLayout;
    listColumn->setSpacing(8);
    optionsColumn = new QVBoxLayout;
    optionsColumn->setSpacing(8);
    columns->addLayout(listColumn, 1);
    columns->addLayout(optionsColumn, 0);
}

void SelectionPane::setActions(QWidget *actions)
{
    actionsRow = actions;
    setArrangement(current);
}

void SelectionPane::setOptionRow(QBoxLayout *row)
{
    optionRow = row;
    setArrangement(current);
}

void SelectionPane::setArrangement(Arrangement arrangement)
{
    current = arrangement;
    const bool sideBySide = arrangement == Arrangement::SideBySide;
    columns->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    columns->setSpacing(sideBySide ? 14 : 8);
    if (optionRow)
        optionRow->setDirection(sideBySide ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (actionsRow) {
        // Adding a widget takes it out of the layout that held it.
        QVBoxLayout *column = sideBySide ? listColumn : optionsColumn;
        if (column->indexOf(actionsRow) < 0)
            column->addWidget(actionsRow, 0);
    }
    remeasureLayouts(this);
}

void remeasureLayouts(QWidget *root)
{
    const QList<QLayout *> layouts = root->findChildren<QLayout *>();
    for (QLayout *layout : layouts)
        layout->invalidate();
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        widget->updateGeometry();
    root->updateGeometry();
}
