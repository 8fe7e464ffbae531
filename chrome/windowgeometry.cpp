#include "chrome/windowgeometry.h"

#include <cmath>

namespace WindowGeometry {

int roundHalfAway(double value)
{
    return int(std::round(value)); // std::round rounds halves away from zero
}

QRect mapToPhysical(const QRect &logical, double scale, const QPoint &origin)
{
    return QRect(roundHalfAway(logical.x() * scale + origin.x()),
                 roundHalfAway(logical.y() * scale + origin.y()),
                 roundHalfAway(logical.width() * scale),
                 roundHalfAway(logical.height() * scale));
}

int hitTest(const HitTestInput &in)
{
    for (const QRect &button : in.buttonRects) {
        if (button.isValid() && button.contains(in.point))
            return HitClient;
    }

    if (!in.maximized) {
        const int x = in.point.x();
        const int y = in.point.y();
        const int f = in.bandThickness;
        const bool left = in.windowLeft <= x && x < in.windowLeft + f;
        const bool right = in.windowRight - f < x && x <= in.windowRight;
        const bool top = in.windowTop <= y && y < in.windowTop + f;
        const bool bottom = in.windowBottom - f < y && y <= in.windowBottom;
        if (left)
            return top ? HitTopLeft : bottom ? HitBottomLeft : HitLeft;
        if (right)
            return top ? HitTopRight : bottom ? HitBottomRight : HitRight;
        if (top)
            return HitTop;
        if (bottom)
            return HitBottom;
    }

    return in.captionRect.contains(in.point) ? HitCaption : HitClient;
}

QRect normalPlacementRect(const QRect &saved, double scale)
{
    const int left = roundHalfAway(saved.x() * scale);
    const int top = roundHalfAway(saved.y() * scale);
    const int right = roundHalfAway((saved.x() + saved.width()) * scale) - 1;
    const int bottom = roundHalfAway((saved.y() + saved.height()) * scale) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect maximizeTarget(const QRect &available, double devicePixelRatio, int framePhysical)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int border = roundHalfAway(framePhysical / ratio);
    return available.adjusted(-border, -border, border, border);
}

QRect startGeometry(const QRect &available, const QSize &preferred, const QRect &saved)
{
    const QSize size = (saved.isValid() ? saved.size() : preferred).boundedTo(available.size());
    QRect result(QPoint(0, 0), size);
    if (saved.isValid() && available.contains(saved.center())) {
        result.moveTopLeft(saved.topLeft());
        result.moveLeft(qBound(available.left(), result.left(), available.right() - size.width() + 1));
        result.moveTop(qBound(available.top(), result.top(), available.bottom() - size.height() + 1));
        return result;
    }
    result.moveCenter(available.center());
    return result;
}

QSize boundedMinimum(const QSize &wanted, const QSize &layoutMinimum, const QSize &available)
{
    return wanted.expandedTo(layoutMinimum).boundedTo(available);
}

} // namespace WindowGeometry
