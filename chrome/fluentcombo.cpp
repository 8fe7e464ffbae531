#include "chrome/fluentcombo.h"

#include "platform/nativewindow.h"
#include "platform/platform.h"

#include <QGraphicsOpacityEffect>
#include <QListView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyledItemDelegate>
#include <QWheelEvent>

FluentCombo::FluentCombo(QWidget *parent)
    : QComboBox(parent)
{
    // Not WheelFocus: a wheel turned over the box must not take the focus
    // and then the choice with it.
    setFocusPolicy(Qt::StrongFocus);
    setView(new QListView(this));
    view()->setObjectName(QStringLiteral("fluentComboPopup"));
    // The styled delegate draws every row through the sheet's item rules, so
    // a hovered row keeps the padding of the others instead of jumping.
    setItemDelegate(new QStyledItemDelegate(this));
    setUpPopupWindow();
}

void FluentCombo::setUpPopupWindow()
{
    // Done once, before the popup is first shown: a translucent window gets
    // its visual when it is created (set later, X11 shows an unpainted list),
    // and the base class sizes the list with the container's border and
    // padding only when the container's sheet is already in force.
    QWidget *popup = view() ? view()->window() : nullptr;
    if (!popup || popup == window())
        return;
    popup->setAttribute(Qt::WA_TranslucentBackground);
    popup->setAttribute(Qt::WA_NoSystemBackground);
    popup->setAutoFillBackground(false);
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    popup->setObjectName(QStringLiteral("fluentComboContainer"));
    popup->setStyleSheet(QStringLiteral(
            "QComboBoxPrivateContainer, #fluentComboContainer { background:#2b2b2b; border:1px solid #4a4a4a; border-radius:8px; }"
            "QComboBoxPrivateContainer QAbstractItemView, #fluentComboContainer QAbstractItemView { background:transparent; border:0; border-radius:8px; padding:4px; outline:0; }"));
}

void FluentCombo::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(200, 200, 200), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPolygonF points = chevron(size());
    painter.drawLine(points.at(0), points.at(1));
    painter.drawLine(points.at(1), points.at(2));
}

QPolygonF FluentCombo::chevron(const QSize &size)
{
    const double a = size.width() - 14.0;
    const double b = size.height() * 0.5 - 1.5;
    return QPolygonF({ QPointF(a - 4, b), QPointF(a, b + 3.5), QPointF(a + 4, b) });
}

void FluentCombo::showPopup()
{
    QComboBox::showPopup();

    QWidget *popup = view() ? view()->window() : nullptr;
    if (!popup || popup == window())
        return;

    // The window was set up once in the constructor; changing its flags here
    // would hide and re-create it under the base class's feet.
    Platform::applyPopupAttributes(popup->winId());

    // Stricter than animationsEnabled(): no answer from the system, no fade.
    const std::optional<bool> animate = Platform::clientAreaAnimation();
    if (!animate.value_or(false))
        return;
    auto *effect = new QGraphicsOpacityEffect(popup);
    popup->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", popup);
    fade->setDuration(140);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, popup, [popup]() { popup->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void FluentCombo::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        event->ignore(); // on to the scroll area behind it
        return;
    }
    QComboBox::wheelEvent(event);
}
