#include "chrome/windowbutton.h"

#include "chrome/windowgeometry.h"
#include "platform/platform.h"

#include <QPainter>
#include <QVariantAnimation>

WindowButton::WindowButton(Kind kind, const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent)
    , kind(kind)
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(46, 44);
    setToolTip(toolTip);
    // A screen reader names the button by what it does, as the tooltip does.
    setAccessibleName(toolTip);
    setAttribute(Qt::WA_Hover);
}

void WindowButton::setKind(Kind newKind)
{
    if (kind == newKind)
        return;
    kind = newKind;
    update();
}

void WindowButton::enterEvent(QEnterEvent *)
{
    animateHover(1.0);
}

void WindowButton::leaveEvent(QEvent *)
{
    animateHover(0.0);
}

void WindowButton::animateHover(double target)
{
    if (!animationsEnabled()) {
        hoverProgress = target;
        update();
        return;
    }
    if (!hoverAnimation) {
        hoverAnimation = new QVariantAnimation(this);
        hoverAnimation->setDuration(110);
        hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            hoverProgress = value.toReal();
            update();
        });
    }
    // A reversal in mid-flight continues from the current intensity.
    hoverAnimation->stop();
    hoverAnimation->setStartValue(hoverProgress);
    hoverAnimation->setEndValue(target);
    hoverAnimation->start(QAbstractAnimation::KeepWhenStopped);
}

void WindowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    const bool closeKind = kind == Close;
    if (isDown()) {
        painter.fillRect(rect(), closeKind ? QColor(143, 31, 21) : QColor(255, 255, 255, 38));
    } else if (hoverProgress > 0.002) {
        QColor tint = closeKind ? QColor(196, 44, 30) : QColor(255, 255, 255);
        tint.setAlphaF(float((closeKind ? 0.85 : 0.075) * hoverProgress));
        painter.fillRect(rect(), tint);
    }

    const double intensity = isDown() ? 1.0 : hoverProgress;
    const int level = WindowGeometry::roundHalfAway(intensity * 37 + 218);
    QPen pen(QColor(level, level, level), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // Half-pixel offsets keep the 1.2 px strokes sharp.
    const QPointF c = QRectF(rect()).center();
    const double left = WindowGeometry::roundHalfAway(c.x()) - 4.5;
    const double top = WindowGeometry::roundHalfAway(c.y()) - 4.5;
    const QRectF box(left, top, 10, 10);
    switch (kind) {
    case Minimize:
        painter.drawLine(QPointF(box.left(), c.y() + 0.5), QPointF(box.left() + 10, c.y() + 0.5));
        break;
    case Maximize:
        painter.drawRect(box);
        break;
    case Restore:
        painter.drawRect(QRectF(box.left() + 2, box.top() - 2, 8, 8));
        painter.drawRect(QRectF(box.left(), box.top() + 2, 8, 8));
        break;
    case Close:
        painter.drawLine(QPointF(box.left(), box.top()), QPointF(box.left() + 10, box.top() + 10));
        painter.drawLine(QPointF(box.left() + 10, box.top()), QPointF(box.left(), box.top() + 10));
        break;
    }
}
