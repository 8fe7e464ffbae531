// The window on a real X server with a window manager, driven by real pointer
// and key events (xdotool) and checked on the screen's own pixels: the layout
// fits the screen, the caption and edges move and resize the window, a
// caption double-click maximizes and restores, combo lists are painted with
// all their rows, and the title bar's bottom rule is one line. Run by
// tools/desktop-tests.sh, once per screen size and scale factor.
#include "app/editionspopup.h"
#include "chrome/windowbutton.h"
#include "platform/platform.h"
#include "i18n/uilanguage.h"
#include "probes.h"
#include "loopbackservice.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QHeaderView>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// Runs xdotool to completion, then lets the program see what it caused.
bool xdo(const QStringList &arguments, int settleMs = 150)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0) {
        qWarning() << "xdotool" << arguments << "failed:" << process.readAllStandardError();
        return false;
    }
    QTest::qWait(settleMs);
    return true;
}

// Waits until the window manager is done with a window: the same geometry
// over several turns of the event loop (bounded). What a window manager does
// comes asynchronously and, on a busy machine, late; a fixed pause guesses.
bool settled(QWidget *window)
{
    QRect last = window->geometry();
    int unchanged = 0;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        QTest::qWait(50);
        const QRect now = window->geometry();
        unchanged = now == last ? unchanged + 1 : 0;
        last = now;
        if (unchanged >= 5)
            return true;
    }
    qWarning() << "window still changing:" << last;
    return false;
}

// Asks for a geometry and waits until the window has it and keeps it.
bool placeWindow(QWidget *window, const QRect &placed)
{
    window->setGeometry(placed);
    // A window manager may adjust what was asked for; settling is what counts.
    if (!QTest::qWaitFor([&]() { return window->geometry() == placed; }, 5000))
        qInfo() << "asked for" << placed << "got" << window->geometry();
    return settled(window);
}

// Screen positions for xdotool are physical pixels.
QStringList moveTo(const QPoint &logical)
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return { QStringLiteral("mousemove"), QString::number(qRound(logical.x() * ratio)),
             QString::number(qRound(logical.y() * ratio)) };
}

// Presses at one point, travels to another in a few steps, and lets go.
bool drag(const QPoint &from, const QPoint &to)
{
    if (!xdo(moveTo(from)) || !xdo({ QStringLiteral("mousedown"), QStringLiteral("1") }, 250))
        return false;
    // A first small step, as a hand makes: the window follows from there.
    if (!xdo(moveTo(from + QPoint(2, 2)), 150))
        return false;
    for (int step = 1; step <= 4; ++step) {
        if (!xdo(moveTo(from + (to - from) * step / 4), 100))
            return false;
    }
    return xdo({ QStringLiteral("mouseup"), QStringLiteral("1") }, 400);
}

bool doubleClick(const QPoint &at)
{
    return xdo(moveTo(at)) && xdo({ "click", "--repeat", "2", "--delay", "80", "1" }, 300);
}

// The screen's pixels under a widget, at the screen's own resolution.
QImage grabScreen(const QRect &globalLogical)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, globalLogical.x(), globalLogical.y(), globalLogical.width(), globalLogical.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb pixel, QRgb expected, int tolerance = 6)
{
    return qAbs(qRed(pixel) - qRed(expected)) <= tolerance && qAbs(qGreen(pixel) - qGreen(expected)) <= tolerance
            && qAbs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

// The controls a user sees and uses, without the inner parts of composite
// widgets (a table's scroll bars, a combo's list).
QList<QWidget *> controls(QWidget *window)
{
    QList<QWidget *> result;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *widget : all) {
        if (!widget->isVisible() || widget->isWindow() || widget->window() != window)
            continue;
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
                || qobject_cast<QLineEdit *>(widget) || qobject_cast<QLabel *>(widget)
                || qobject_cast<QAbstractScrollArea *>(widget) || qobject_cast<QProgressBar *>(widget);
        if (!control || qobject_cast<QScrollArea *>(widget))
            continue;
        // A plain scroll area only holds controls; a list or log is one.
        bool inner = false;
        for (QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
            inner = inner || (qobject_cast<QAbstractScrollArea *>(up) && !qobject_cast<QScrollArea *>(up))
                    || qobject_cast<QComboBox *>(up);
        }
        if (!inner)
            result << widget;
    }
    return result;
}

QString describe(QWidget *widget)
{
    QString text;
    if (auto *label = qobject_cast<QLabel *>(widget))
        text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        text = button->text().isEmpty() ? button->toolTip() : button->text();
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(widget->metaObject()->className()), text.left(20));
}

// What is wrong with the painted list of an open combo box, or nothing; the
// left end of each row's text goes to textStarts.
QString popupPaintProblem(QComboBox *combo, QList<int> *textStarts)
{
    QWidget *popup = combo->view()->window();
    QAbstractItemView *view = combo->view();
    const QImage image = grabScreen(QRect(popup->mapToGlobal(QPoint(0, 0)), popup->size()));
    const qreal ratio = image.width() / qreal(popup->width());
    int background = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            background += near(image.pixel(x, y), qRgb(0x2b, 0x2b, 0x2b)) ? 1 : 0;
    }
    if (background <= image.width() * image.height() / 3)
        return QStringLiteral("list not painted");
    textStarts->clear();
    for (int row = 0; row < combo->count(); ++row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0))
                                   .translated(view->viewport()->mapTo(popup, QPoint(0, 0)));
        int leftmost = -1;
        for (int y = int(rect.top() * ratio); y < int(rect.bottom() * ratio) && y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) > 170) {
                    leftmost = leftmost < 0 ? x : qMin(leftmost, x);
                    break;
                }
            }
        }
        if (leftmost < 0)
            return QStringLiteral("row %1 without text").arg(row);
        *textStarts << leftmost;
    }
    return {};
}

// Where the title bar's bottom rule is broken, or nothing.
QString titleRuleProblem(QWidget *bar)
{
    const QImage image = grabScreen(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
    const qreal ratio = image.width() / qreal(bar->width());
    const int y = qMin(image.height() - 1, int((bar->height() - 0.5) * ratio));
    // A fractional scale can leave the last column beyond the screen.
    const int width = qMin(image.width(), int(bar->width() * ratio));
    for (int x = 0; x < width; ++x) {
        if (!near(image.pixel(x, y), qRgb(0x33, 0x33, 0x33), 3))
            return QStringLiteral("rule broken at x %1: #%2").arg(x).arg(image.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'));
    }
    // The row above it is the bar's own background.
    const int above = int((bar->height() - 1.5) * ratio) - 1;
    if (!near(image.pixel(4, above), qRgb(0x20, 0x20, 0x20), 3))
        return QStringLiteral("no bar background above the rule");
    return {};
}

} // namespace

class tst_Desktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void layoutFits_data();
    void layoutFits();
    void captionDragMoves();
    void edgeDragResizes_data();
    void edgeDragResizes();
    void captionDoubleClickMaximizesAndRestores();
    void comboListsArePainted();
    void titleBarRuleIsUnbroken();
    void editionsPopupFitsScreen_data();
    void editionsPopupFitsScreen();

private:
    void openWindow();
    QRect captionPoint() const;

    LoopbackService service;
    QTemporaryDir settingsDir;
    std::unique_ptr<MainWindow> window;
};

void tst_Desktop::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Needs an X server with a window manager (tools/desktop-tests.sh)");
    QVERIFY(settingsDir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // The interface language follows the system's, as the program's own
    // start does: the English texts are the longer ones.
    UiLanguage::apply();
    QVERIFY(service.start());
    service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"builds":[]}})"));
    // A chosen build's languages and editions stay on their way: the suite
    // fills the lists itself.
    LoopbackService::Response pending = LoopbackService::json(R"({"response":{"langList":[]}})");
    pending.delayMs = 600000;
    service.setResponse("/listlangs.php", pending);
    service.setResponse("/listeditions.php", pending);
    qputenv("KILNWORTH_API_URL", service.baseUrl().toUtf8());
    qputenv("KILNWORTH_SITE_URL", service.baseUrl().toUtf8());
    qInfo() << "screen" << QGuiApplication::primaryScreen()->geometry() << "available"
            << QGuiApplication::primaryScreen()->availableGeometry() << "ratio"
            << QGuiApplication::primaryScreen()->devicePixelRatio();
}

void tst_Desktop::init()
{
    QSettings().clear();
    // The glides and fades would only make the checks wait.
    Platform::forceClientAreaAnimation(false);
    openWindow();
}

void tst_Desktop::cleanup()
{
    window.reset();
    Platform::forceClientAreaAnimation(std::nullopt);
    xdo(moveTo(QPoint(1, 1)), 50);
}

void tst_Desktop::openWindow()
{
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The window manager places and frames the window asynchronously.
    QVERIFY(settled(window.get()));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

QRect tst_Desktop::captionPoint() const
{
    // An empty stretch of the caption, right of the subtitle.
    auto *bar = window->findChild<FluentTitleBar *>();
    const QPoint at = bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() / 2));
    return QRect(at, QSize(1, 1));
}

void tst_Desktop::layoutFits_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("as opened") << "opened";
    QTest::newRow("minimum size") << "minimum";
    QTest::newRow("maximized") << "maximized";
}

void tst_Desktop::layoutFits()
{
    QFETCH(QString, state);
    const QRect available = window->screen()->availableGeometry();
    if (state == QLatin1String("minimum")) {
        window->resize(window->minimumSize());
        QTRY_COMPARE(window->size(), window->minimumSize());
    } else if (state == QLatin1String("maximized")) {
        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
    }
    QVERIFY(settled(window.get()));

    const QRect frame = window->geometry();
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("window %1,%2 %3x%4 off the screen")
                                                           .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    auto *topScroll = window->findChild<QScrollArea *>();
    QVERIFY(topScroll);
    // Every control at once: the top pane never needs scrolling, on a small
    // or highly scaled screen neither (its parts go side by side there).
    const int scrolled = topScroll->verticalScrollBar()->maximum();
    qInfo() << state << "window" << frame << "minimum" << window->minimumSize() << "top pane scrolls by" << scrolled;
    QCOMPARE(scrolled, 0);

    const QList<QWidget *> list = controls(window.get());
    QVERIFY2(list.size() > 20, qPrintable(QString::number(list.size())));
    QList<QRect> rects;
    for (QWidget *widget : list) {
        // What shows of it: all of it, within the window.
        QRect rect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        for (QWidget *up = widget->parentWidget(); up && up != window.get(); up = up->parentWidget())
            rect &= QRect(up->mapTo(window.get(), QPoint(0, 0)), up->size());
        rects << rect;
        QVERIFY2(rect.size() == widget->size(), qPrintable(describe(widget) + " is not wholly in view"));
        QVERIFY2(window->rect().contains(rect), qPrintable(describe(widget) + " leaves the window"));
        // Squeezed below what it needs, a control is cut or overlaps. A
        // minimum set on the widget replaces its hint, as in the layouts.
        QSize needed = widget->minimumSizeHint();
        if (widget->minimumWidth() > 0)
            needed.setWidth(widget->minimumWidth());
        if (widget->minimumHeight() > 0)
            needed.setHeight(widget->minimumHeight());
        QVERIFY2(widget->height() >= needed.height() && widget->width() >= qMin(needed.width(), 60),
                 qPrintable(QStringLiteral("%1 squeezed to %2x%3").arg(describe(widget)).arg(widget->width()).arg(widget->height())));
    }
    for (int i = 0; i < list.size(); ++i) {
        for (int j = i + 1; j < list.size(); ++j) {
            if (list.at(i)->isAncestorOf(list.at(j)) || list.at(j)->isAncestorOf(list.at(i)))
                continue;
            QVERIFY2(!rects.at(i).intersects(rects.at(j)),
                     qPrintable(describe(list.at(i)) + " overlaps " + describe(list.at(j))));
        }
    }
    // The build list keeps room for two rows at least, and for ten as the
    // window opens on a screen with the room (1080 lines at scale 1).
    auto *table = window->findChild<QTableView *>();
    const int rowHeight = table->verticalHeader()->defaultSectionSize();
    const int rowsWanted = state == QLatin1String("opened") && available.height() >= 1000 ? 10 : 2;
    QVERIFY2(table->viewport()->height() >= rowsWanted * rowHeight,
             qPrintable(QStringLiteral("%1 rows of %2 wanted").arg(table->viewport()->height() / rowHeight).arg(rowsWanted)));
}

void tst_Desktop::captionDragMoves()
{
    const QRect available = window->screen()->availableGeometry();
    // Room to move in both directions on every screen of the suite.
    QVERIFY(placeWindow(window.get(), QRect(available.topLeft() + QPoint(20, 20), window->minimumSize())));
    const QPoint before = window->pos();
    const QPoint from = captionPoint().topLeft();
    const QPoint delta(qMin(60, available.right() - window->geometry().right()),
                       qMin(40, available.bottom() - window->geometry().bottom()));
    if (delta.x() <= 10 && delta.y() <= 10)
        QSKIP("The window fills the screen here: no room to move");
    QVERIFY(drag(from, from + delta));
    QTRY_VERIFY2((window->pos() - (before + delta)).manhattanLength() <= 4,
                  qPrintable(QStringLiteral("moved to %1,%2 from %3,%4")
                                     .arg(window->pos().x()).arg(window->pos().y()).arg(before.x()).arg(before.y())));
    QVERIFY(!window->isMaximized());
}

void tst_Desktop::edgeDragResizes_data()
{
    QTest::addColumn<QPoint>("grab");   // where on the window, -1 meaning the far edge
    QTest::addColumn<QPoint>("travel");
    QTest::addColumn<QSize>("growth");
    QTest::newRow("right edge") << QPoint(-1, 200) << QPoint(40, 0) << QSize(40, 0);
    QTest::newRow("bottom edge") << QPoint(300, -1) << QPoint(0, 30) << QSize(0, 30);
    QTest::newRow("left edge") << QPoint(1, 200) << QPoint(-40, 0) << QSize(40, 0);
    QTest::newRow("bottom-right corner") << QPoint(-1, -1) << QPoint(30, 20) << QSize(30, 20);
}

void tst_Desktop::edgeDragResizes()
{
    QFETCH(QPoint, grab);
    QFETCH(QPoint, travel);
    QFETCH(QSize, growth);
    const QRect available = window->screen()->availableGeometry();
    const QSize start = window->minimumSize();
    if (start.width() + growth.width() > available.width() || start.height() + growth.height() > available.height())
        QSKIP("The minimum size fills the screen here: no room to grow");
    // Centred, so that every edge has room to travel outwards.
    // In the corner away from the edge that travels, so that it has room.
    QRect placed(available.topLeft(), start);
    if (travel.x() < 0)
        placed.moveRight(available.right());
    QVERIFY(placeWindow(window.get(), placed));
    const QRect before = window->geometry();
    const QPoint local(grab.x() < 0 ? before.width() - 2 : grab.x(), grab.y() < 0 ? before.height() - 2 : grab.y());
    const QPoint from = window->mapToGlobal(local);
    QVERIFY(drag(from, from + travel));
    QTRY_VERIFY2(qAbs(window->width() - (before.width() + growth.width())) <= 3
                         && qAbs(window->height() - (before.height() + growth.height())) <= 3,
                 qPrintable(QStringLiteral("%1x%2 from %3x%4").arg(window->width()).arg(window->height())
                                    .arg(before.width()).arg(before.height())));
    if (travel.x() < 0) // the left edge moved, the right one stayed
        QVERIFY(qAbs(window->geometry().right() - before.right()) <= 3);
}

void tst_Desktop::captionDoubleClickMaximizesAndRestores()
{
    const QRect available = window->screen()->availableGeometry();
    QRect placed(QPoint(0, 0), window->minimumSize());
    placed.moveCenter(available.center());
    QVERIFY(placeWindow(window.get(), placed));
    const QRect before = window->geometry();
    WindowButton *maxButton = nullptr;
    const QList<WindowButton *> buttons = window->findChildren<WindowButton *>();
    for (WindowButton *button : buttons) {
        if (button->buttonKind() == WindowButton::Maximize)
            maxButton = button;
    }
    QVERIFY(maxButton);

    QVERIFY(doubleClick(captionPoint().topLeft()));
    QTRY_VERIFY(window->isMaximized());
    QCOMPARE(maxButton->buttonKind(), WindowButton::Restore);
    QCOMPARE(maxButton->toolTip(), QStringLiteral("向下还原"));

    QVERIFY(doubleClick(captionPoint().topLeft()));
    QTRY_VERIFY(!window->isMaximized());
    QTRY_COMPARE(maxButton->buttonKind(), WindowButton::Maximize);
    QCOMPARE(maxButton->toolTip(), QStringLiteral("最大化"));
    QTRY_VERIFY((window->geometry().center() - before.center()).manhattanLength() <= 8);
}

void tst_Desktop::comboListsArePainted()
{
    MainWindowProbe probe(window.get());
    QStringList langs;
    QJsonObject names;
    for (int i = 1; i <= 6; ++i) {
        langs << QStringLiteral("l%1").arg(i);
        names.insert(langs.last(), QStringLiteral("Lang %1").arg(i));
    }
    probe.onLangs(langs, names);
    probe.onEditions({ "PROFESSIONAL", "CORE" }, {});

    for (FluentCombo *combo : { probe.archCombo(), probe.langCombo(), probe.editionCombo() }) {
        for (int opening = 1; opening <= 3; ++opening) {
            const QString where = QStringLiteral("%1 opening %2").arg(combo->currentText()).arg(opening);
            QVERIFY(xdo(moveTo(combo->mapToGlobal(QPoint(combo->width() / 2, combo->height() / 2)))));
            QVERIFY(xdo({ QStringLiteral("click"), QStringLiteral("1") }, 400));
            QWidget *popup = combo->view()->window();
            QTRY_VERIFY2(popup->isVisible(), qPrintable(where));

            // Every row shows: nothing to scroll, the first row at the top.
            QAbstractItemView *view = combo->view();
            QCOMPARE(view->verticalScrollBar()->maximum(), 0);
            const QRect first = view->visualRect(view->model()->index(0, 0));
            const QRect last = view->visualRect(view->model()->index(combo->count() - 1, 0));
            QVERIFY2(first.top() >= 0 && last.bottom() < view->viewport()->height() + 1, qPrintable(where));

            // Painted: mostly the list's own background, and text in each
            // row. The popup paints after it shows, later on a busy machine.
            QString problem;
            QList<int> textStarts;
            QTRY_VERIFY2((problem = popupPaintProblem(combo, &textStarts)).isEmpty(), qPrintable(where + ": " + problem));
            // The hovered row's text stays in line with the others.
            if (combo == probe.langCombo()) {
                qInfo() << "text starts" << textStarts;
                for (int start : std::as_const(textStarts))
                    QVERIFY2(qAbs(start - textStarts.first()) <= qRound(2 * popup->devicePixelRatioF()), qPrintable(where));
            }

            QVERIFY(xdo({ QStringLiteral("key"), QStringLiteral("Escape") }, 300));
            QTRY_VERIFY2(!popup->isVisible(), qPrintable(where));
        }
    }
}

void tst_Desktop::titleBarRuleIsUnbroken()
{
    auto *bar = window->findChild<FluentTitleBar *>();
    // Painted once the window is drawn; retried until then.
    QString problem;
    QTRY_VERIFY2((problem = titleRuleProblem(bar)).isEmpty(), qPrintable(problem));
}

void tst_Desktop::editionsPopupFitsScreen_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("as opened") << "opened";
    QTest::newRow("maximized") << "maximized";
    QTest::newRow("at the right edge") << "right";
    QTest::newRow("at the bottom edge") << "bottom";
}

// Every edition a build offers can be seen and ticked with the keyboard
// alone, wherever the window is: the popup stays within the screen.
void tst_Desktop::editionsPopupFitsScreen()
{
    QFETCH(QString, state);
    const QRect available = window->screen()->availableGeometry();
    const QSize smallest = window->minimumSize();
    if (state == QLatin1String("maximized")) {
        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
    } else if (state == QLatin1String("right")) {
        QVERIFY(placeWindow(window.get(), QRect(QPoint(available.right() - smallest.width() + 1, available.top()), smallest)));
    } else if (state == QLatin1String("bottom")) {
        QVERIFY(placeWindow(window.get(), QRect(QPoint(available.left(), available.bottom() - smallest.height() + 1), smallest)));
    }
    QVERIFY(settled(window.get()));

    // A box would hold the test in its own loop: any is a failure, said here.
    BoxCloser boxes;
    const auto noBoxes = qScopeGuard([&boxes]() {
        for (const BoxCloser::Box &box : std::as_const(boxes.seen))
            qWarning() << "box:" << box.title << box.text;
    });
    MainWindowProbe probe(window.get());
    UupBuild build;
    build.uuid = QStringLiteral("u1");
    build.build = QStringLiteral("26100.1");
    build.arch = QStringLiteral("amd64");
    build.title = QStringLiteral("Windows 11, version 24H2");
    probe.onBuilds({ build });
    probe.chooseRow(0);
    QTRY_COMPARE(probe.selectedBuild().uuid, build.uuid);
    probe.onLangs({ "en-us", "zh-cn" }, {});
    probe.onEditions({ "CORE", "CORECOUNTRYSPECIFIC", "CORESINGLELANGUAGE", "COREN", "PROFESSIONAL", "PROFESSIONALN",
                       "EDUCATION", "EDUCATIONN", "ENTERPRISE", "ENTERPRISEN" },
                     {});
    const int professional = probe.editionCombo()->findData(QStringLiteral("PROFESSIONAL"));
    QVERIFY(professional >= 0);
    probe.editionCombo()->setCurrentIndex(professional);
    auto *button = window->findChild<QPushButton *>(QStringLiteral("moreEditions"));
    QVERIFY(button && button->isEnabled());

    // Opened from the keyboard.
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    QVERIFY(xdo({ QStringLiteral("key"), QStringLiteral("space") }, 300));
    QPointer<EditionsPopup> popup;
    QTRY_VERIFY((popup = window->findChild<EditionsPopup *>()) && popup->isVisible());
    const auto within = [&](const QString &when) {
        const QRect frame = popup->frameGeometry();
        return available.contains(frame) ? QString()
                                         : QStringLiteral("%1: popup %2,%3 %4x%5 leaves the screen %6,%7 %8x%9")
                                                   .arg(when).arg(frame.x()).arg(frame.y()).arg(frame.width())
                                                   .arg(frame.height()).arg(available.x()).arg(available.y())
                                                   .arg(available.width()).arg(available.height());
    };
    QString problem = within(QStringLiteral("opened"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Tab walks every check; each is wholly in view when it has the
    // keyboard, and Space ticks it (ticking a base adds what it derives).
    auto *scroll = popup->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QStringList ticked;
    for (int step = 0; step < 60; ++step) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus && popup->isAncestorOf(focus), qPrintable(QString::number(step)));
        auto *box = qobject_cast<QCheckBox *>(focus);
        if (!box)
            break; // the popup's own button, after the last check
        const QRect shown(box->mapTo(scroll->viewport(), QPoint(0, 0)), box->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown), qPrintable(box->objectName() + " out of view"));
        if (!box->isChecked()) {
            QVERIFY(xdo({ QStringLiteral("key"), QStringLiteral("space") }, 60));
            QTRY_VERIFY2(box->isChecked(), qPrintable(box->objectName()));
        }
        ticked << box->objectName();
        QVERIFY(xdo({ QStringLiteral("key"), QStringLiteral("Tab") }, 60));
        QTRY_VERIFY(QApplication::focusWidget() != box);
        problem = within(box->objectName());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    qInfo() << state << "popup" << popup->frameGeometry() << "columns" << popup->columnCount() << "ticked" << ticked.size();
    for (const char *name : { "CORE", "ENTERPRISEN", "IoTEnterprise", "EnterpriseN", "CoreSingleLanguage" })
        QVERIFY2(ticked.contains(QLatin1String(name)), name);
    QCOMPARE(ticked.size(), popup->checkedBases().size() + popup->checkedExtras().size());

    // Escape closes it, with every tick kept.
    QVERIFY(xdo({ QStringLiteral("key"), QStringLiteral("Escape") }, 300));
    QTRY_VERIFY(!popup);
    QVERIFY2(button->text().contains(QString::number(ticked.size())), qPrintable(button->text()));
}

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
