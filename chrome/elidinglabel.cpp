/*
 * Shortens text only while painting: text() stays whole, so the tooltip and the width test use the
 * full string. isElided() decides for both painting and tooltip, so they agree at any width.
 */
#include "chrome/elidinglabel.h"

#include "chrome/plaintooltip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

ElidingLabel::ElidingLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QSize ElidingLabel::minimumSizeHint() const
{
    // Room for a few characters around the ellipsis; the height stays the
    // label's own.
    QSize size = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    // A cap, not a fixed width: with 7-pixel characters and no margins it is 56, and a label
    // needing only 30 keeps 30.
    size.setWidth(qMin(size.width(), fontMetrics().averageCharWidth() * 8 + margins.left() + margins.right()));
    return size;
}

bool ElidingLabel::isElided() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

bool ElidingLabel::event(QEvent *event)
{
    // A tooltip set by the owner takes precedence over the full text.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && isElided()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), plainToolTip(text()), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent *event)
{
    // Whole text: the label paints it (and keeps its mouse selection).
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    // Draws the frame alone; QLabel's own painting would put the unshortened text underneath.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), mode, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}
