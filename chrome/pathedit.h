#ifndef KILNWORTH_PATHEDIT_H
#define KILNWORTH_PATHEDIT_H

#include <QLineEdit>

// A line edit for a folder's path. A path longer than the box is shown, while
// the box does not have the keyboard, with its middle left out: the drive
// and the first folder at the start, the last folder at the end, which a
// plain line edit (showing the end, or the start) would hide in turn. With
// the keyboard it edits the whole text as any line edit does.
class PathEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit PathEdit(const QString &text = QString(), QWidget *parent = nullptr);

    // What the box shows while it does not have the keyboard.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;
};

#endif
