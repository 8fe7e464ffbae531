// The frameless window's chrome: native frame set-up and hit testing on
// Windows, colour-change notifications, and the window animations.
#include "app/mainwindow.h"

#include "chrome/fluenttheme.h"
#include "chrome/fluenttitlebar.h"
#include "chrome/windowdraghandler.h"
#include "chrome/windowgeometry.h"
#include "platform/nativewindow.h"
#include "platform/platform.h"

#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

// Prepares the native frame when the window is shown, answers Windows' hit tests, and runs the
// fades and glides around minimizing, maximizing and closing. With animations on, the visual
// change comes first and its finished callback makes the real one through showMinimized, close,
// showMaximized or showNormal. Those calls come back as events, where the closing and minimizing
// flags tell closeEvent and changeEvent which stage has been reached. Maximizing keeps the old
// rectangle in savedGeometry for the later restore.
void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);

    // Tried again at each show until it succeeds, as the flag is set only on a true result.
    if (!frameInitialized && Platform::setupNativeFrame(internalWinId() ? winId() : WId()))
        frameInitialized = true;
    applyDwmAttributes();
    // The elevation prompts of this window's jobs come up in front of it.
    if (internalWinId())
        Platform::setElevationOwner(quintptr(winId()));

    // Move, resize and caption double-click where no native hit test does them.
    if (!dragHandler && windowHandle() && titleBar) {
        dragHandler = new WindowDragHandler(this, titleBar);
        connect(dragHandler, &WindowDragHandler::maximizeToggleRequested, this, [this]() { toggleMaximized(); });
    }

    // A screen of another size or scale gets its own arrangement.
    if (!followsScreen && windowHandle()) {
        // Set once, or each further show would add another connection and arrange the window
        // several times per screen change.
        followsScreen = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen *screen) {
            if (screen)
                fitToScreen(screen->availableGeometry());
        });
    }
    fitSplit();

    // First-show fade
    if (!animationsEnabled() || fadeInPlayed)
        return;
    // Set before the fade starts, so hiding and showing the window again does not replay it.
    fadeInPlayed = true;
    auto *effect = new QGraphicsOpacityEffect(centralWidget());
    effect->setOpacity(0.0);
    centralWidget()->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(220);
    // With no start value set, the animation begins at the effect's current opacity, the 0.0 given
    // above.
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade, &QPropertyAnimation::finished, this, [this]() {
        if (centralWidget())
            centralWidget()->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    fitSplit();
}

// Uses internalWinId, which unlike winId does not create a native window, so a call before one
// exists does nothing and leaves the flag clear for showEvent to try again.
void MainWindow::applyDwmAttributes()
{
    if (dwmApplied)
        return;
    const WId window = internalWinId();
    if (!window)
        return;
    Platform::applyDarkCaption(window);
    dwmApplied = true;
}

bool MainWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
#ifdef Q_OS_WIN
    if (eventType != QByteArrayLiteral("windows_generic_MSG"))
        return false;
    const MSG *msg = static_cast<const MSG *>(message);

    auto colourChanged = [this]() {
        // Cleared first, or applyDwmAttributes would return early and the caption would keep its
        // earlier attributes.
        dwmApplied = false;
        theme->reload();
        applyDwmAttributes();
        return false; // the message still gets its default handling
    };

    switch (msg->message) {
    case 0x0320: // WM_DWMCOLORIZATIONCOLORCHANGED
        return colourChanged();
    case WM_SETTINGCHANGE: {
        if (!msg->lParam)
            return false;
        static const wchar_t expected[] = L"ImmersiveColorSet";
        const wchar_t *text = reinterpret_cast<const wchar_t *>(msg->lParam);
        // The count includes the terminating null, 18 characters in all, so a longer name with the
        // same beginning fails at the last one. A shorter name fails at its own null, before
        // anything past its end is read.
        for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i) {
            if (text[i] != expected[i])
                return false;
        }
        return colourChanged();
    }
    case WM_NCHITTEST: {
        if (!titleBar || !internalWinId())
            return false;
        HWND hwnd = reinterpret_cast<HWND>(winId());

        RECT client;
        GetClientRect(hwnd, &client);
        // Physical pixels per logical pixel: a client area 1500 wide in a window Qt calls 1000
        // wide gives 1.5. A width below 1 would divide by zero.
        const double scale = width() < 1 ? 1.0 : double(client.right) / width();
        POINT origin = { 0, 0 };
        ClientToScreen(hwnd, &origin);
        const QPoint screenOrigin(origin.x, origin.y);
        const QPoint barPos = titleBar->mapTo(this, QPoint(0, 0));

        WindowGeometry::HitTestInput input;
        // The casts to short keep the sign: left of the primary screen x may be -100, which LOWORD
        // alone would give as 65436.
        input.point = QPoint(short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam)));
        RECT frame;
        GetWindowRect(hwnd, &frame);
        input.windowLeft = frame.left;
        input.windowTop = frame.top;
        input.windowRight = frame.right;
        input.windowBottom = frame.bottom;
        input.bandThickness = Platform::resizeBorderThickness();
        input.maximized = isMaximized();
        const QList<QRect> buttons = titleBar->buttonRects();
        for (const QRect &button : buttons) {
            // A button without a valid rectangle still adds an empty one, so the later entries
            // keep their positions in the list.
            input.buttonRects << (button.isValid()
                                          ? WindowGeometry::mapToPhysical(button.translated(barPos), scale, screenOrigin)
                                          : QRect());
        }
        input.captionRect = WindowGeometry::mapToPhysical(QRect(barPos, titleBar->size()), scale, screenOrigin);
        *result = WindowGeometry::hitTest(input);
        return true;
    }
    default:
        return false;
    }
#else
    // No Windows messages arrive here: the native steps are skipped.
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    Q_UNUSED(result);
    return false;
#endif
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (titleBar)
        titleBar->setMaximized(isMaximized());

    // Restore after an animated minimize
    if (!minimizing || (windowState() & Qt::WindowMinimized))
        return;
    // The fade before minimizing left the content at opacity 0, so it must be faded in or lose its
    // effect here, or the restored window would look empty. The state change of the minimize
    // itself has already returned above.
    minimizing = false;
    if (animationsEnabled())
        fadeCentralWidget(0.0, 1.0, 170);
    else if (centralWidget())
        centralWidget()->setGraphicsEffect(nullptr);
}

// Setting the new effect deletes the one before it. A fade that ends at 1.0 removes its effect,
// while one that ends at 0.0 keeps it, so the content stays hidden while done minimizes or closes
// the window.
void MainWindow::fadeCentralWidget(double from, double to, int durationMs, std::function<void()> done)
{
    QWidget *central = centralWidget();
    if (!central) {
        if (done)
            done();
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(central);
    effect->setOpacity(from);
    central->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(durationMs);
    fade->setStartValue(from);
    fade->setEndValue(to);
    fade->setEasingCurve(to > from ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    connect(fade, &QPropertyAnimation::finished, this, [this, to, done]() {
        if (to >= 1.0 && centralWidget())
            centralWidget()->setGraphicsEffect(nullptr);
        if (done)
            done();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::animateMinimize()
{
    // On this path minimizing stays false, so changeEvent plays no fade when the window comes
    // back.
    if (!animationsEnabled() || isMaximized()) {
        showMinimized();
        return;
    }
    minimizing = true;
    fadeCentralWidget(1.0, 0.0, 110, [this]() { showMinimized(); });
}

void MainWindow::animateClose()
{
    if (closing) {
        close();
        return;
    }
    // Must be set before close is called: closeEvent reads it, and would otherwise ask about the
    // job again and start another fade instead of closing.
    closing = true;
    if (!animationsEnabled() || isMinimized()) {
        close();
        return;
    }
    fadeCentralWidget(1.0, 0.0, 110, [this]() { close(); });
}

// With animations on, a close from outside the title bar passes here twice. The first pass asks
// about a running job, ignores the event and starts the fade; the second, with closing set, saves
// the placement and lets the window close. With animations off the first pass does it all.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!closing && !confirmCloseDuringJob()) {
        event->ignore();
        return;
    }
    if (!closing && animationsEnabled()) {
        event->ignore();
        animateClose();
        return;
    }
    saveWindowPlacement();
    QMainWindow::closeEvent(event);
}

// Glides the geometry to its target and switches the real window state only at the end. Without
// animations, or from a minimized or full-screen window, the state changes at once.
void MainWindow::toggleMaximized()
{
    const bool wasMaximized = isMaximized();
    if (!animationsEnabled() || isMinimized() || isFullScreen()) {
        wasMaximized ? showNormal() : showMaximized();
        return;
    }
    // A second request during a glide is dropped; while maximizing it would store a half-way
    // rectangle in savedGeometry.
    if (maximizeAnimation && maximizeAnimation->state() == QAbstractAnimation::Running)
        return;

    const QRect current = geometry();
    QRect target;
    if (!wasMaximized) {
        savedGeometry = current;
        target = current;
        if (QScreen *screen = this->screen()) {
            target = WindowGeometry::maximizeTarget(screen->availableGeometry(), screen->devicePixelRatio(),
                                                    Platform::resizeBorderThickness());
        }
    } else {
        // No rectangle has been saved if the window was not maximized through here, so Qt's normal
        // geometry stands in.
        target = savedGeometry.isValid() ? savedGeometry : normalGeometry();
        if (!target.isValid()) {
            showNormal();
            return;
        }
    }
    if (target == current) {
        wasMaximized ? showNormal() : showMaximized();
        return;
    }

    if (wasMaximized) {
        // Leave the maximized state without moving, then glide from there.
        if (internalWinId())
            Platform::leaveMaximizedStyle(winId());
        setGeometry(current);
    }

    maximizeAnimation = new QPropertyAnimation(this, "geometry", this);
    maximizeAnimation->setObjectName(QStringLiteral("maximizeAnimation"));
    maximizeAnimation->setDuration(200);
    maximizeAnimation->setStartValue(current);
    maximizeAnimation->setEndValue(target);
    maximizeAnimation->setEasingCurve(QEasingCurve::OutCubic);
    const bool maximizing = !wasMaximized;
    connect(maximizeAnimation, &QPropertyAnimation::finished, this, [this, maximizing, target]() {
        // The animation deletes itself once stopped, so the pointer is cleared before the next
        // toggle can test its state.
        maximizeAnimation = nullptr;
        if (maximizing) {
            showMaximized();
            // The glide has already stretched the normal window to the target, so the rectangle
            // from before it is written back as the one to restore to.
            syncNormalPlacement();
        } else {
            showNormal();
            setGeometry(target);
        }
        // Where the glide itself left the maximized state (setGeometry
        // clears it without a state event), the caption button would keep
        // its restore glyph.
        if (titleBar)
            titleBar->setMaximized(isMaximized());
    });
    maximizeAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::syncNormalPlacement()
{
    if (!internalWinId() || !savedGeometry.isValid())
        return;
    // savedGeometry is in Qt's logical units, so the window's scale goes into the conversion
    // before the native placement is written.
    const qreal scale = Platform::windowScale(winId(), devicePixelRatio());
    Platform::writeNormalPlacement(winId(), WindowGeometry::normalPlacementRect(savedGeometry, scale));
}
