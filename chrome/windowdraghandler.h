#ifndef KILNWORTH_WINDOWDRAGHANDLER_H
#define KILNWORTH_WINDOWDRAGHANDLER_H

#include <QObject>
#include <QPoint>
#include <Qt>

class FluentTitleBar;
class QWidget;

// Moves and resizes the frameless window with the mouse through the window
// manager (QWindow::startSystemMove and startSystemResize), for desktops where
// no native hit test does it: dragging the caption moves the window, a press
// in the band along an edge resizes it, and a double-click on the caption asks
// for maximize or restore. Which part of the window a point is comes from the
// same decision as the native hit test, in logical window coordinates; the
// caption buttons stay ordinary buttons. Where the system hit test answers
// first (Windows), the caption and edges never reach this filter.
class WindowDragHandler : public QObject
{
    Q_OBJECT

public:
    // Watches the window's native window; call once it exists (first show).
    WindowDragHandler(QWidget *window, FluentTitleBar *titleBar);

    // Width of the resize band inside each edge, in logical pixels.
    static constexpr int BandWidth = 6;

    // The hit code (WindowGeometry::HitCode) of a point in window coordinates.
    int hitAt(const QPoint &position) const;
    // The edges a resize hit code stands for; none for any other code.
    static Qt::Edges edgesFor(int hitCode);

Q_SIGNALS:
    void maximizeToggleRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showResizeCursor(int hitCode);

    QWidget *window = nullptr;
    FluentTitleBar *titleBar = nullptr;
    QPoint pressPosition;
    bool captionPressed = false;
    bool cursorShown = false;
};

#endif
