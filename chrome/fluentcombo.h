#ifndef KILNWORTH_FLUENTCOMBO_H
#define KILNWORTH_FLUENTCOMBO_H

#include <QComboBox>

// A QComboBox with a thin chevron, a popup list the style sheet addresses by
// name ("fluentComboPopup"), and a rounded, borderless popup that fades in.
class FluentCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit FluentCombo(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showPopup() override;
};

#endif
