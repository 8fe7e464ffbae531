#ifndef KILNWORTH_BUILDTABLEVIEW_H
#define KILNWORTH_BUILDTABLEVIEW_H

#include <QTableView>

// The build list's view. Its highlighted row is the chosen build or none:
// the keyboard arriving in it (Tab) does not make a row current, as a plain
// item view does, so that the next arrow key starts at the first row and
// nothing looks chosen that is not.
class BuildTableView : public QTableView
{
    Q_OBJECT

public:
    explicit BuildTableView(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
};

#endif
