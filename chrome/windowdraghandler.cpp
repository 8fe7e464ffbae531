#include "chrome/windowdraghandler.h"

#include "chrome/fluenttitlebar.h"
#include "chrome/windowgeometry.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

using namespace WindowGeometry;

WindowDragHandler::WindowDragHandler(QWidget *window, FluentTitleBar *titleBar)
    : QObject(window)
    , window(window)
    , titleBar(titleBar)
{
    if (QWindow *handle = window->windowHandle())
        handle->installEventFilter(this);
}

int WindowDragHandler::hitAt(const QPoint &position) const
{
    HitTestInput input;
    input.point = position;
    // Right and bottom name the last pixel, so every band is BandWidth wide.
    input.windowRight = window->width() - 1;
    input.windowBottom = window->height() - 1;
    input.bandThickness = BandWidth;
    input.maximized = window->isMaximized() || window->isFullScreen();
    const QPoint bar = titleBar->mapTo(window, QPoint(0, 0));
    const QList<QRect> buttons = titleBar->buttonRects();
    for (const QRect &button : buttons)
        input.buttonRects << (button.isValid() ? button.translated(bar) : QRect());
    input.captionRect = QRect(bar, titleBar->size());
    return hitTest(input);
}

Qt::Edges WindowDragHandler::edgesFor(int hitCode)
{
    switch (hitCode) {
    case HitLeft: return Qt::LeftEdge;
    case HitRight: return Qt::RightEdge;
    case HitTop: return Qt::TopEdge;
    case HitBottom: return Qt::BottomEdge;
    case HitTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case HitTopRight: return Qt::TopEdge | Qt::RightEdge;
    case HitBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case HitBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

void WindowDragHandler::showResizeCursor(int hitCode)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (hitCode) {
    case HitLeft: case HitRight: shape = Qt::SizeHorCursor; break;
    case HitTop: case HitBottom: shape = Qt::SizeVerCursor; break;
    case HitTopLeft: case HitBottomRight: shape = Qt::SizeFDiagCursor; break;
    case HitTopRight: case HitBottomLeft: shape = Qt::SizeBDiagCursor; break;
    default:
        if (cursorShown)
            window->unsetCursor();
        cursorShown = false;
        return;
    }
    window->setCursor(shape);
    cursorShown = true;
}

bool WindowDragHandler::eventFilter(QObject *watched, QEvent *event)
{
    auto *handle = qobject_cast<QWindow *>(watched);
    if (!handle)
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint position = mouse->position().toPoint();
        const int hit = hitAt(position);
        if (const Qt::Edges edges = edgesFor(hit))
            return handle->startSystemResize(edges);
        // The move starts at the pointer's first step: a click or a
        // double-click on the caption stays with the program (once the window
        // manager has the pointer, the program sees no release).
        captionPressed = hit == HitCaption;
        pressPosition = position;
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint position = mouse->position().toPoint();
        if (mouse->buttons() == Qt::NoButton) {
            captionPressed = false;
            showResizeCursor(hitAt(position));
        } else if (captionPressed && (position - pressPosition).manhattanLength() >= 2) {
            captionPressed = false;
            return handle->startSystemMove();
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        captionPressed = false;
        return false;
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || hitAt(mouse->position().toPoint()) != HitCaption)
            return false;
        captionPressed = false;
        Q_EMIT maximizeToggleRequested();
        return true;
    }
    case QEvent::Leave:
        showResizeCursor(HitClient);
        return false;
    default:
        return false;
    }
}
