#ifndef KILNWORTH_WINDOWGEOMETRY_H
#define KILNWORTH_WINDOWGEOMETRY_H

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// The arithmetic of the frameless window, apart from the Windows calls that
// feed it: hit testing, logical-to-physical mapping and the placements.
namespace WindowGeometry {

// Hit-test codes, as WM_NCHITTEST answers them.
enum HitCode {
    HitClient = 1,
    HitCaption = 2,
    HitLeft = 10,
    HitRight = 11,
    HitTop = 12,
    HitTopLeft = 13,
    HitTopRight = 14,
    HitBottom = 15,
    HitBottomLeft = 16,
    HitBottomRight = 17,
};

// Rounds half away from zero.
int roundHalfAway(double value);

// A logical rectangle in window coordinates as a physical screen rectangle,
// for the scale s and the client origin on the screen.
QRect mapToPhysical(const QRect &logical, double scale, const QPoint &origin);

// What a point on the screen is: a caption button (client), a resize edge or
// corner (only when not maximized), the caption, or the client area. The
// window rectangle uses the Win32 convention: right and bottom are the edge.
struct HitTestInput
{
    QPoint point;
    int windowLeft = 0;
    int windowTop = 0;
    int windowRight = 0;
    int windowBottom = 0;
    int bandThickness = 0;
    bool maximized = false;
    QList<QRect> buttonRects; // physical; invalid rectangles are skipped
    QRect captionRect;        // physical
};
int hitTest(const HitTestInput &input);

// The normal-position rectangle written for savedGeometry at the given scale:
// right() and bottom() name the last pixel inside, one less than the edge.
QRect normalPlacementRect(const QRect &savedGeometry, double scale);

// The rectangle Windows gives a maximized window with a thick frame: the
// available geometry grown on all sides by the frame width (physical pixels)
// divided by the device pixel ratio, rounded.
QRect maximizeTarget(const QRect &availableGeometry, double devicePixelRatio, int framePhysical);

// Where the window opens on a screen whose available area is given (logical
// pixels, so the scale factor is already in it). A saved geometry whose
// centre lies on that area comes back, shrunk to the area and moved inside
// it; any other saved geometry keeps its size and is centred; without one the
// preferred size is used, shrunk to the area and centred. The result is
// never larger than the area.
QRect startGeometry(const QRect &available, const QSize &preferred, const QRect &saved);

// The window's minimum size: what its layout needs (or the wanted size, if
// larger), but never more than the available area, so that a small or highly
// scaled screen can still hold the whole window.
QSize boundedMinimum(const QSize &wanted, const QSize &layoutMinimum, const QSize &available);

} // namespace WindowGeometry

#endif
