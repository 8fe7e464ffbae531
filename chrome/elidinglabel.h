#ifndef KILNWORTH_ELIDINGLABEL_H
#define KILNWORTH_ELIDINGLABEL_H

#include <QLabel>

// A one-line plain-text label that gives up width when the window is
// narrow: text that does not fit is shortened with an ellipsis (a path in
// the middle, so that both its start and its end stay readable) and shown
// whole in the tooltip. A long build title or folder path then never
// widens the window beyond the screen.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // Whether the text is shown shortened at the label's present width.
    bool isElided() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode mode;
};

#endif
