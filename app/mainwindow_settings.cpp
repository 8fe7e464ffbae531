// Where the window was and how its room was shared, and the arrangement that
// suits the screen it is on.
#include "app/mainwindow.h"

#include "app/selectionpane.h"

#include "chrome/fluentcombo.h"
#include "chrome/windowgeometry.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>

namespace {

const QString SplitKey = QStringLiteral("logHeight");
const QString GeometryKey = QStringLiteral("geometry");
const QString MaximizedKey = QStringLiteral("maximized");

const QSize PreferredSize(1220, 860);
const QSize WantedMinimum(900, 620);
// What the log gets of a tall window; the top pane takes the rest.
const int PreferredLogHeight = 250;
// Lines the log shows at least (one less on a very short screen).
const int LogMinimumLines = 3;
// Rows the build list shows at least where the screen has room for them,
// and at any size.
const int ListRowsWanted = 10;
const int ListRowsLeast = 2;

} // namespace

void MainWindow::restorePlacement()
{
    const QSettings settings;
    placeWindow(settings.value(GeometryKey).toRect(), settings.value(MaximizedKey).toBool());
}

void MainWindow::placeWindow(const QRect &saved, bool maximized)
{
    QScreen *screen = saved.isValid() ? QGuiApplication::screenAt(saved.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Logical pixels: a scaled screen offers less room, and the window stays
    // within it.
    const QRect available = screen->availableGeometry();
    arrangeForScreen(available);
    setGeometry(WindowGeometry::startGeometry(available, PreferredSize.expandedTo(QSize(0, roomyHeight)), saved));
    splitFitted = false;
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

QSize MainWindow::layoutMinimum(int width)
{
    // What the window needs with the top pane whole, not scrolled.
    auto *topScroll = findChild<QScrollArea *>(QStringLiteral("topScroll"));
    topScroll->setMinimumHeight(0);
    // A shown window's layouts still hold the old arrangement and minimum.
    remeasureLayouts(this);
    QSize needed = minimumSizeHint();
    const QSize pane = selectionPane->minimumSizeHint();
    needed.rheight() += qMax(0, pane.height() - topScroll->minimumSizeHint().height());
    const QMargins margins = contentLayout->contentsMargins();
    needed.setWidth(qMax(needed.width(), pane.width() + margins.left() + margins.right()));
    // A wrapping label's hint is its height at a narrow width; at the
    // window's width it takes fewer lines.
    const QList<QLabel *> labels = centralWidget()->findChildren<QLabel *>();
    // A wrapping label's hint is one height, its height at the window's
    // width another: fewer lines where the hint was made narrow, more where
    // a long text (English) wraps that the hint kept on one line.
    for (QLabel *label : labels) {
        if (label->wordWrap() && !label->isHidden() && label->parentWidget() == contentLayout->parentWidget())
            needed.rheight() += label->heightForWidth(width - margins.left() - margins.right())
                    - label->minimumSizeHint().height();
    }
    return needed;
}

void MainWindow::arrangeForScreen(const QRect &available)
{
    ensurePolished();
    // The log keeps a few lines; its own hint, made of the scroll bar's
    // parts, asks for more than a short screen can spare.
    logView->setMinimumHeight(LogMinimumLines * logView->fontMetrics().lineSpacing() + 2 * logView->frameWidth()
                              + 2 * qRound(logView->document()->documentMargin()));
    // Stacked where the screen is tall enough for it; otherwise the list and
    // the options side by side, if that arrangement is shorter and fits the
    // width. Measured at the width the window opens with on this screen,
    // with the build list at its fewest rows.
    const int width = qMin(PreferredSize.width(), available.width());
    selectionPane->setListRows(ListRowsLeast);
    selectionPane->setArrangement(SelectionPane::Arrangement::Stacked);
    QSize needed = layoutMinimum(width);
    if (needed.height() > available.height()) {
        selectionPane->setArrangement(SelectionPane::Arrangement::SideBySide);
        const QSize sideBySide = layoutMinimum(width);
        if (sideBySide.height() < needed.height() && sideBySide.width() <= available.width()) {
            needed = sideBySide;
        } else {
            selectionPane->setArrangement(SelectionPane::Arrangement::Stacked);
            needed = layoutMinimum(width);
        }
    }
    // A screen short even for that gets tighter margins and gaps.
    const bool tight = needed.height() > available.height();
    contentLayout->setContentsMargins(18, tight ? 8 : 14, 18, tight ? 8 : 14);
    contentLayout->setSpacing(tight ? 4 : 10);
    selectionPane->setTight(tight);
    if (tight) {
        logView->setMinimumHeight(logView->minimumHeight() - logView->fontMetrics().lineSpacing());
        needed = layoutMinimum(width);
    }
    // The build list is what the window is for: on a screen with room to
    // stack everything, the window opens tall enough for it to show as many
    // rows as wanted, and the split gives them to it first. Side by side,
    // the list has the pane's whole height already. The minimum stays what
    // two rows need: the user may still make the window smaller.
    roomyHeight = 0;
    paneWantedHeight = 0;
    const bool roomy = !tight && selectionPane->arrangement() == SelectionPane::Arrangement::Stacked;
    for (int rows = ListRowsWanted; roomy && rows > ListRowsLeast; --rows) {
        selectionPane->setListRows(rows);
        // One row to spare: once the list's minimum is back at two rows,
        // the pane's other parts take their preferred heights, a little
        // more than their least.
        const QSize withRows = layoutMinimum(width) + QSize(0, selectionPane->listRowHeight());
        if (withRows.height() <= available.height()) {
            roomyHeight = withRows.height();
            paneWantedHeight = selectionPane->minimumSizeHint().height() + selectionPane->listRowHeight();
            break;
        }
    }
    selectionPane->setListRows(ListRowsLeast);
    if (roomy)
        needed = layoutMinimum(width);
    // Where the whole pane fits, the splitter may not squeeze it into
    // scrolling either; only a screen shorter than even that scrolls it.
    auto *topScroll = findChild<QScrollArea *>(QStringLiteral("topScroll"));
    if (needed.height() <= available.height())
        topScroll->setMinimumHeight(selectionPane->minimumSizeHint().height());
    setMinimumSize(WindowGeometry::boundedMinimum(WantedMinimum, needed, available.size()));
}

void MainWindow::fitToScreen(const QRect &available)
{
    arrangeForScreen(available);
    if (isMaximized() || isFullScreen() || isMinimized())
        return;
    // The user places the window; it is only moved when it is too large for
    // the screen it went to, and then kept whole on it.
    const QRect frame = geometry();
    if (frame.width() > available.width() || frame.height() > available.height() || frame.width() < minimumWidth()
        || frame.height() < minimumHeight())
        setGeometry(WindowGeometry::startGeometry(available, frame.size().expandedTo(minimumSize()), frame));
    splitFitted = false;
    fitSplit();
}

void MainWindow::fitSplit()
{
    if (!splitter || !isVisible() || splitter->height() <= 0)
        return;
    const int paneMinimum = selectionPane->minimumSizeHint().height();
    const int logMinimum = splitter->widget(1)->minimumSizeHint().height();
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() != 2)
        return;
    const int total = sizes.at(0) + sizes.at(1);
    if (!splitFitted) {
        // Once the window has its size: the log as high as the user left it
        // (by default a share of a tall window, less side by side, where the
        // window is short), the top pane never less than it needs.
        splitFitted = true;
        const int standard = selectionPane->arrangement() == SelectionPane::Arrangement::SideBySide
                ? PreferredLogHeight * 2 / 3
                : PreferredLogHeight;
        const QVariant remembered = QSettings().value(SplitKey);
        int top = total - qMax(logMinimum, remembered.isValid() ? remembered.toInt() : standard);
        // By default the build list's rows come before the log's lines.
        if (!remembered.isValid() && top < paneWantedHeight)
            top = qMin(paneWantedHeight, total - logMinimum);
        top = qBound(paneMinimum, top, qMax(paneMinimum, total - logMinimum));
        splitter->setSizes({ top, qMax(1, total - top) });
        return;
    }
    // Later, whenever the window changes size: the top pane does not scroll
    // while the log has lines to give.
    const int missing = qMin(paneMinimum - sizes.at(0), sizes.at(1) - logMinimum);
    if (missing > 0)
        splitter->setSizes({ sizes.at(0) + missing, sizes.at(1) - missing });
}

void MainWindow::saveSplit()
{
    QSettings().setValue(SplitKey, splitter->sizes().value(1));
}

void MainWindow::saveWindowPlacement()
{
    // The normal rectangle, also when the window closes maximized: the one
    // the glide started from, or the one the system keeps.
    QRect normal = geometry();
    if (isMaximized() || isMinimized() || isFullScreen())
        normal = isMaximized() && savedGeometry.isValid() ? savedGeometry : normalGeometry();
    QSettings settings;
    if (normal.isValid())
        settings.setValue(GeometryKey, normal);
    settings.setValue(MaximizedKey, isMaximized());
}
