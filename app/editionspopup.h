#ifndef KILNWORTH_EDITIONSPOPUP_H
#define KILNWORTH_EDITIONSPOPUP_H

#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QStringList>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Where a popup of a given size goes beside its anchor (both in global
// coordinates): under it where there is room, over it where there is room
// only there, and within the screen's available area always, shrunk to it
// when larger (the popup then scrolls). Horizontally it starts at the
// anchor's left edge and moves left to stay within window (when it fits
// there) and within the screen.
QRect popupPlacement(const QRect &anchor, const QSize &wanted, const QRect &available, const QRect &window);

// The editions one ISO holds besides the one chosen in the edition box:
// other base editions of the build, and the editions the conversion derives
// from them ("附加版本"). A popup of checks that closes on a click outside,
// on Escape or on its own button; every change is reported at once.
class EditionsPopup : public QFrame
{
    Q_OBJECT

public:
    // primary: the edition box's choice; bases: the build's other editions
    // in the service's order; build: its number, which decides what can be
    // derived.
    EditionsPopup(const QString &primary, const QStringList &bases, const QString &build,
                  const QStringList &basesChecked, const QStringList &extrasChecked, QWidget *parent = nullptr);

    QStringList checkedBases() const;
    QStringList checkedExtras() const;
    // Shows the popup by anchor, on the screen that shows anchor, with the
    // keyboard in its first check.
    void showBy(QWidget *anchor);
    // The checks in two columns, or in one where two do not fit the screen.
    int columnCount() const { return columns; }

Q_SIGNALS:
    void changed(QStringList bases, QStringList extras);

private:
    void fillExtras(const QStringList &checked);
    void report();
    void placeChecks(QGridLayout *grid, const QList<QCheckBox *> &boxes);
    // Columns, size and place for the anchor's screen; again whenever the
    // list of checks changes.
    void fit();

    QString primaryEdition;
    QString buildNumber;
    QList<QCheckBox *> baseChecks;
    QList<QCheckBox *> extraChecks;
    QScrollArea *scroll = nullptr;
    QWidget *body = nullptr;
    QGridLayout *baseGrid = nullptr;
    QGridLayout *extraGrid = nullptr;
    QLabel *noExtras = nullptr;
    QPushButton *doneButton = nullptr;
    QPointer<QWidget> anchorWidget;
    int columns = 2;
};

#endif
