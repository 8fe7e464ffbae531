#ifndef KILNWORTH_SELECTIONPANE_H
#define KILNWORTH_SELECTIONPANE_H

#include <QWidget>

class QBoxLayout;
class QVBoxLayout;

// The upper part of the window: the build list with its filters on one side,
// the conversion options on the other, and the job's buttons. Stacked on a
// screen tall enough for it; side by side where the screen is too short to
// stack them (a small laptop, a high scale factor), so that every control
// stays in view without scrolling.
// Makes every layout in and under a widget measure again at once. Layouts
// keep what they measured last until the event loop runs; size hints read
// right after a change of arrangement would otherwise be the old ones.
void remeasureLayouts(QWidget *root);

class SelectionPane : public QWidget
{
    Q_OBJECT

public:
    enum class Arrangement { Stacked, SideBySide };

    explicit SelectionPane(QWidget *parent = nullptr);

    // Filters, the build table (which takes the spare room) and the chosen build.
    QVBoxLayout *listLayout() const { return listColumn; }
    // The options group.
    QVBoxLayout *optionsLayout() const { return optionsColumn; }
    // The Start and Cancel row: under the options when stacked, under the
    // list side by side, where the options column is the taller one.
    void setActions(QWidget *actions);
    // A row of options that would make the narrow side-by-side column too
    // wide; it turns into a column there.
    void setOptionRow(QBoxLayout *row);

    Arrangement arrangement() const { return current; }
    void setArrangement(Arrangement arrangement);

private:
    QBoxLayout *columns = nullptr;
    QVBoxLayout *listColumn = nullptr;
    QVBoxLayout *optionsColumn = nullptr;
    QWidget *actionsRow = nullptr;
    QBoxLayout *optionRow = nullptr;
    Arrangement current = Arrangement::Stacked;
};

#endif
