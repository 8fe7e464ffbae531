#ifndef KILNWORTH_WINDOWBUTTON_H
#define KILNWORTH_WINDOWBUTTON_H

#include <QAbstractButton>

class QVariantAnimation;

// A caption button of the custom title bar: a vector glyph on a hover tint
// that fades in and out.
class WindowButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum Kind { Minimize = 0, Maximize = 1, Restore = 2, Close = 3 };

    WindowButton(Kind kind, const QString &toolTip, QWidget *parent = nullptr);

    Kind buttonKind() const { return kind; }
    void setKind(Kind newKind);
    double hover() const { return hoverProgress; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class WindowButtonProbe; // tests set the hover intensity directly

    void animateHover(double target);

    Kind kind;
    double hoverProgress = 0.0;
    QVariantAnimation *hoverAnimation = nullptr;
};

#endif
