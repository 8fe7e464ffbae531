#ifndef KILNWORTH_FLUENTCOMBO_H
#define KILNWORTH_FLUENTCOMBO_H

#include <QComboBox>
#include <QPolygonF>

// A QComboBox with a thin chevron, a popup list the style sheet addresses by
// name ("fluentComboPopup"), and a rounded, borderless popup that fades in.
// The wheel changes it only while it has the focus: a page scrolled with the
// pointer passing over it scrolls on, and the choice stays.
class FluentCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit FluentCombo(QWidget *parent = nullptr);

    // The chevron's three points (left end, tip, right end) for a box of
    // the given size: 8 px wide, 3.5 px high, 14 px from the right edge.
    static QPolygonF chevron(const QSize &size);

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void setUpPopupWindow();
};

#endif
