// The Fluent look: style sheet, caption buttons, hit test, window
// animations and the combo box.
#include "app/finishbox.h"
#include "chrome/fluentcombo.h"
#include "chrome/fluenttheme.h"
#include "chrome/fluenttitlebar.h"
#include "chrome/pathedit.h"
#include "chrome/windowbutton.h"
#include "chrome/windowdraghandler.h"
#include "chrome/windowgeometry.h"
#include "platform/platform.h"
#include "probes.h"
#include "loopbackservice.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGraphicsEffect>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QtTest>

// Tests the Fluent look from its plain calculations up to whole windows. Colour, rectangle and
// hit-test cases compare computed values with numbers from data tables, while the window cases
// build a MainWindow and drive it through MainWindowProbe, real events or both. Qt Test calls
// init() before and cleanup() after each data row, so a row starts with animations forced on and
// empty settings, and a forced accent does not outlive it. The loopback service, the BoxCloser and
// the settings folder are shared by the whole run, and initTestCase() has to set them up before a
// window is built.
class WindowButtonProbe
{
public:
    static void setHover(WindowButton *button, double value)
    {
        button->hoverProgress = value;
        button->update();
    }
    static QVariantAnimation *animation(WindowButton *button) { return button->hoverAnimation; }
};

namespace {

// Cuts one property's value out of the sheet as raw text. The rule is found by its line break,
// eight spaces of indent and " {", so "QPushButton" does not match "QPushButton:hover". The
// property search starts at the rule but does not stop at its closing brace, so ask only for a
// property the rule really has. It takes the first textual match: "color" would also match inside
// an earlier "background-color".
QString placeholderValue(const QString &sheet, const QString &selector, const QString &property)
{
    const qsizetype rule = sheet.indexOf(QStringLiteral("\n        ") + selector + QStringLiteral(" {"));
    // Steps over the name and its colon. The sheet writes no space after the colon, so the value
    // starts right there.
    const qsizetype start = sheet.indexOf(property + QLatin1Char(':'), rule) + property.size() + 1;
    return sheet.mid(start, sheet.indexOf(QLatin1Char(';'), start) - start);
}

// Counts the paint events of the widget it is installed on. It only watches: returning false
// passes the event on, so the widget still paints itself.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// The test screen is small: a window that fills it has nowhere to glide.
static void shrink(QWidget &window)
{
    // Lowers the minimum first, since a window refuses a geometry smaller than its minimum size
    // and would stay larger than 400x300.
    window.setMinimumSize(200, 150);
    window.setGeometry(40, 40, 400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window system may apply the size a little later, so the size is polled before a test
    // takes it as the starting geometry.
    QTRY_COMPARE(window.size(), QSize(400, 300));
}

// Q_OBJECT and the slots are what Qt Test runs by: it calls the private slots in the order
// declared here, and feeds a test from the slot of the same name ending in _data. The members
// below live across all tests, so a test that changes one must put it back.
class tst_Chrome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sheetShape();
    void accent_data();
    void accent();
    void textOnAccent_data();
    void textOnAccent();
    void reload();

    void buttonRects();
    void buttonColours_data();
    void buttonColours();
    void setMaximizedRepaintsOnce();
    void hoverWithoutAnimations();
    void hoverAnimates();

    void hitTest_data();
    void hitTest();
    void mapping();
    void placement();
    void maximizeTarget();
    void startGeometry_data();
    void startGeometry();
    void boundedMinimum();
    void arrangementFollowsScreen_data();
    void arrangementFollowsScreen();
    void splitRemembered();
    void dragHandlerHits_data();
    void dragHandlerHits();
    void captionDoubleClickToggles();

    void firstShowFadesOnce();
    void closeFadesThenCloses();
    void secondCloseClosesAtOnce();
    void maximizeGlidesAndIgnoresSecondRequest();
    void animationsOffDoEverythingAtOnce();
    void restoreGlideResetsMaximizeButton();

    void chevron();
    void pathEditKeepsBothEnds_data();
    void pathEditKeepsBothEnds();
    void comboPopup_data();
    void comboPopup();
    void comboListShowsEveryRow();

    void keyboard();
    void settingsComeBack();
    void emptyOutputFallsBackToDefault();
    void languagePreferenceFollowsPicksOnly();
    void finishBox_data();
    void finishBox();

private:
    // Answers the build list request on the local machine with an empty list, so a window under
    // test needs no network.
    LoopbackService service;
    // Deals with message boxes that would otherwise block a test in their own event loop. Owned by
    // this object as its parent; finishBox() deletes it for a while and makes a new one.
    BoxCloser *boxes = nullptr;
    // Holds the settings for the whole run, and its files go away with this object.
    QTemporaryDir settingsDir;
};

// Stands in for the desktop's file manager.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // The URLs received, in the order they came and with repeats, so that opening the folder twice
    // counts as two.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this through the meta-object by the name "open" with one QUrl, so it
    // has to stay a slot with this name and parameter.
    void open(const QUrl &url) { opened << url; }
};

// Runs once before the tests. The service must be listening before its address is put into the
// environment, and both must be in place before a MainWindow is made.
void tst_Chrome::initTestCase()
{
    QVERIFY(service.start());
    service.setResponse("/listid.php", LoopbackService::json(R"({"response":{"builds":[]}})"));
    qputenv("KILNWORTH_API_URL", service.baseUrl().toUtf8());
    // The window's settings go to a folder of the test's own.
    QVERIFY(settingsDir.isValid());
    // A QSettings made without arguments uses the default format, so this and the path below
    // together lead it into the test's folder, on Windows away from the registry. Either call
    // alone would leave it on the user's own settings.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // The ISO language of a first-time user follows the locale: a known one
    // here, whatever the machine's (Wine's is English).
    QLocale::setDefault(QLocale(QLocale::C));
    boxes = new BoxCloser(this);
}

// Animations are forced on here, so a test that wants them off must say so itself. Clearing the
// settings makes every data row begin as a first-time user.
void tst_Chrome::init()
{
    Platform::forceClientAreaAnimation(true);
    QSettings().clear();
}

// Lifts the overrides even after a failed test. For the accent, nullopt means nothing is forced,
// which differs from forcing an invalid QVariant: that one pretends the registry value is missing.
void tst_Chrome::cleanup()
{
    Platform::forceClientAreaAnimation(std::nullopt);
    Platform::forceAccentColorValue(std::nullopt);
}

// Guards the structure of the sheet as a whole. The counts are exact, so adding or removing a rule
// or a translucent colour means changing the numbers here too.
void tst_Chrome::sheetShape()
{
    // An invalid QVariant plays a registry without the value, which gives the default accent
    // (0,103,192) that the colours below expect, whatever the machine has.
    Platform::forceAccentColorValue(QVariant());
    const QString sheet = FluentTheme(nullptr).styleSheet();
    // A "%" followed by a digit would be a QString::arg() placeholder left unfilled.
    QVERIFY(!QRegularExpression(QStringLiteral("%\\d")).match(sheet).hasMatch());
    // 62 rules of the look (the header's sort arrows among them), and ten
    // for focus rings, the splitter grip and combo list rows.
    QCOMPARE(sheet.count(QLatin1Char('{')), 72);
    QCOMPARE(sheet.count(QStringLiteral("rgba(")), 21);
    QCOMPARE(placeholderValue(sheet, "QPushButton:focus", "border"), QStringLiteral("2px solid rgba(0,103,192,1.000)"));
    // First, last and a few in between, in order.
    const QStringList order = { "QWidget {", "QWidget#fluentTitleBar {", "QComboBox QAbstractItemView, QListView#fluentComboPopup {",
                                "QPushButton#start {", "QScrollBar:vertical {", "QTableCornerButton::section {",
                                "QToolTip {", "QMenu::separator {" };
    // Starts at -1, so a selector that is not found, which also gives -1, fails the "greater than"
    // check even as the first in the list.
    qsizetype at = -1;
    for (const QString &selector : order) {
        // Searches from the start of the sheet each time. A rule that sits before its predecessor
        // therefore shows up as a smaller position, not as a missing one.
        const qsizetype next = sheet.indexOf(QStringLiteral("\n        ") + selector);
        QVERIFY2(next > at, qPrintable(selector));
        at = next;
    }
    QCOMPARE(placeholderValue(sheet, "QProgressBar::chunk", "background"), QStringLiteral("rgba(0,103,192,1.000)"));
    QCOMPARE(placeholderValue(sheet, "QPushButton", "color"), QStringLiteral("rgba(255,255,255,1.000)"));
}

// The registry number holds red in its lowest byte, then green, then blue: 0xD77800 has 0x00, 0x78
// and 0xD7, which is (0,120,215). The top byte does not count, so 0xFF000000 has no colour left
// and falls back to the default accent, just as a missing or non-numeric value does. The value 1
// is a valid colour, almost black.
void tst_Chrome::accent_data()
{
    QTest::addColumn<QVariant>("registry");
    QTest::addColumn<QColor>("accent");
    QTest::newRow("0xD77800") << QVariant(0xD77800u) << QColor(0, 120, 215);
    QTest::newRow("black with a top byte") << QVariant(0xFF000000u) << QColor(0x00, 0x67, 0xc0);
    QTest::newRow("value 1") << QVariant(1u) << QColor(1, 0, 0);
    QTest::newRow("missing") << QVariant() << QColor(0x00, 0x67, 0xc0);
    QTest::newRow("not a number") << QVariant(QStringLiteral("blue")) << QColor(0x00, 0x67, 0xc0);
    QTest::newRow("top byte ignored") << QVariant(0x40D77800u) << QColor(0, 120, 215);
}

// Follows one accent from the forced registry value through readAccentColor() into the rules that
// use it. The theme is made after the value is forced.
void tst_Chrome::accent()
{
    QFETCH(QVariant, registry);
    QFETCH(QColor, accent);
    Platform::forceAccentColorValue(registry);
    const QColor read = FluentTheme::readAccentColor();
    QCOMPARE(read, accent);
    // The colour must be opaque even when the registry's top byte was 0x00 or 0x40. Translucency
    // is added per rule in the sheet.
    QCOMPARE(read.alpha(), 255);
    FluentTheme theme(nullptr);
    const QString sheet = theme.styleSheet();
    const QString rgb = QStringLiteral("%1,%2,%3").arg(accent.red()).arg(accent.green()).arg(accent.blue());
    QCOMPARE(placeholderValue(sheet, "QLabel#selected", "color"), "rgba(" + rgb + ",1.000)");
    // The alpha is written as a fraction with three decimals: 190 of 255 gives 0.745, and 42 of
    // 255 gives the 0.165 of the plain button below.
    QCOMPARE(placeholderValue(sheet, "QTableView", "selection-background-color"), "rgba(" + rgb + ",0.745)");
    QCOMPARE(placeholderValue(sheet, "QPushButton", "background"), "rgba(" + rgb + ",0.165)");
    QCOMPARE(placeholderValue(sheet, "QPushButton#start", "background"), "rgba(" + rgb + ",1.000)");
    // The shades are computed with Qt's own lighter() and darker() rather than written as numbers,
    // so they hold for every row. For (0,120,215), darker(125) divides the brightness by 1.25,
    // taking blue from 215 to 172.
    QCOMPARE(placeholderValue(sheet, "QPushButton:hover", "background"), FluentTheme::cssRgba(accent.lighter(135), 255));
    QCOMPARE(placeholderValue(sheet, "QPushButton:pressed", "background"), FluentTheme::cssRgba(accent.darker(125), 255));
}

// Pins both sides of the switch from white to dark text. The accents are greys, so the byte order
// plays no part and the lightness equals the byte: 0x96 is 150 and still gets white text, 0x97 is
// 151 and gets the dark one.
void tst_Chrome::textOnAccent_data()
{
    QTest::addColumn<uint>("registry");
    QTest::addColumn<QString>("text");
    QTest::newRow("lightness 150") << 0x969696u << "rgba(255,255,255,1.000)";
    QTest::newRow("lightness 151") << 0x979797u << "rgba(16,32,48,1.000)";
}

void tst_Chrome::textOnAccent()
{
    QFETCH(uint, registry);
    QFETCH(QString, text);
    Platform::forceAccentColorValue(registry);
    // Confirms the premise of the table: with three equal bytes, the lowest one is the lightness.
    QCOMPARE(FluentTheme::readAccentColor().lightness(), int(registry & 0xFF));
    QCOMPARE(placeholderValue(FluentTheme(nullptr).styleSheet(), "QPushButton", "color"), text);
}

// The signal must mean a real change, since whoever listens restyles on it. Reloading with the
// same accent stays silent, both right after construction and after a change was already taken
// over.
void tst_Chrome::reload()
{
    Platform::forceAccentColorValue(0xD77800u);
    FluentTheme theme(nullptr);
    QSignalSpy changed(&theme, &FluentTheme::changed);
    theme.reload();
    QCOMPARE(changed.size(), 0);
    // Red is the lowest byte, so 0x0000FF is pure red and shows up in the sheet as 255,0,0.
    Platform::forceAccentColorValue(0x0000FFu);
    theme.reload();
    QCOMPARE(changed.size(), 1);
    QVERIFY(theme.styleSheet().contains(QStringLiteral("rgba(255,0,0,1.000)")));
    theme.reload();
    QCOMPARE(changed.size(), 1);
}

// The three buttons are 46 wide, fill the bar's height and stand flush right in the order
// minimize, maximize, close. At a width of 800 they begin at 662, 708 and 754, and the last ends
// exactly at 800. The maximize test relies on this order to find its button.
void tst_Chrome::buttonRects()
{
    QWidget host;
    host.resize(800, 44);
    FluentTitleBar bar(&host);
    bar.resize(800, 44);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QList<QRect> rects = bar.buttonRects();
    QCOMPARE(rects.size(), 3);
    QCOMPARE(rects.at(0), QRect(800 - 3 * 46, 0, 46, 44));
    QCOMPARE(rects.at(1), QRect(800 - 2 * 46, 0, 46, 44));
    QCOMPARE(rects.at(2), QRect(800 - 46, 0, 46, 44));
    QCOMPARE(bar.height(), 44);
    QCOMPARE(bar.objectName(), QStringLiteral("fluentTitleBar"));
}

// Gives the colours for hover progress and pressed state. A progress of 0.002 still counts as
// rest. Pressed wins over hover: at 0.3 the close button shows its full pressed colour, not a mix.
void tst_Chrome::buttonColours_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("hover");
    QTest::addColumn<bool>("down");
    QTest::addColumn<QColor>("background"); // at (2, 2), over black
    QTest::addColumn<QColor>("glyph");      // at the minimize line (23, 22) or the close centre
    const QColor black(0, 0, 0);
    QTest::newRow("rest") << int(WindowButton::Minimize) << 0.0 << false << black << QColor(218, 218, 218);
    QTest::newRow("at threshold nothing") << int(WindowButton::Close) << 0.002 << false << black << QColor(218, 218, 218);
    QTest::newRow("close hovered") << int(WindowButton::Close) << 1.0 << false << QColor(167, 37, 26) << QColor(255, 255, 255);
    QTest::newRow("minimize hovered") << int(WindowButton::Minimize) << 1.0 << false << QColor(19, 19, 19) << QColor(255, 255, 255);
    QTest::newRow("close pressed mid-hover") << int(WindowButton::Close) << 0.3 << true << QColor(143, 31, 21) << QColor(255, 255, 255);
    QTest::newRow("minimize pressed") << int(WindowButton::Minimize) << 0.0 << true << QColor(38, 38, 38) << QColor(255, 255, 255);
}

// Paints one button into an image and reads two pixels: (2,2) lies clear of the glyph and shows
// the background, (23,22) is the middle of 46x44 and lies on the stroke of both the line and the
// cross.
void tst_Chrome::buttonColours()
{
    QFETCH(int, kind);
    QFETCH(double, hover);
    QFETCH(bool, down);
    QFETCH(QColor, background);
    QFETCH(QColor, glyph);
    WindowButton button(WindowButton::Kind(kind), QStringLiteral("tip"));
    // Sets the progress directly. Going through an enter event would start the animation and leave
    // the value to timing.
    WindowButtonProbe::setHover(&button, hover);
    button.setDown(down);
    QImage image(46, 44, QImage::Format_ARGB32);
    image.fill(Qt::black);
    // DrawChildren alone leaves out the window background that render() would otherwise paint
    // first. The button's translucent colours then fall on the black filled in above, as the table
    // assumes.
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Allows a difference of 2 per channel for the rounding of blending and antialiasing.
    auto near = [](QColor a, QColor b) {
        return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
    };
    const QColor back = image.pixelColor(2, 2);
    QVERIFY2(near(back, background), qPrintable(back.name()));
    const QColor stroke = image.pixelColor(23, 22);
    QVERIFY2(near(stroke, glyph), qPrintable(stroke.name()));
}

// Telling the bar the same state twice must not repaint the button again. The state also decides
// the button's kind and tool tip, which have to change together.
void tst_Chrome::setMaximizedRepaintsOnce()
{
    FluentTitleBar bar;
    bar.resize(600, 44);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Finds the button through the bar's own rectangles, the middle one of the three, so this also
    // shows that the rectangle and the widget are in the same place.
    auto *maxButton = dynamic_cast<WindowButton *>(bar.childAt(bar.buttonRects().at(1).center()));
    QVERIFY(maxButton);
    // Lets the paints of the first show pass before counting starts, or they would be added to the
    // one expected.
    QTest::qWait(50);
    PaintCounter counter;
    maxButton->installEventFilter(&counter);
    bar.setMaximized(true);
    // Qt merges updates that wait together into one paint. The event loop has to run between the
    // two calls, or a needless second repaint would go unnoticed.
    QTest::qWait(50);
    bar.setMaximized(true);
    QTest::qWait(50);
    QCOMPARE(counter.paints, 1);
    QCOMPARE(maxButton->buttonKind(), WindowButton::Restore);
    QCOMPARE(maxButton->toolTip(), QStringLiteral("向下还原"));
    bar.setMaximized(false);
    QCOMPARE(maxButton->buttonKind(), WindowButton::Maximize);
    QCOMPARE(maxButton->toolTip(), QStringLiteral("最大化"));
}

// With animations off the hover jumps between 0 and 1 within the event itself. The events are sent
// directly, so the button need not be shown and the real mouse has no say.
void tst_Chrome::hoverWithoutAnimations()
{
    Platform::forceClientAreaAnimation(false);
    WindowButton button(WindowButton::Close, QStringLiteral("关闭"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    QCOMPARE(button.hover(), 1.0);
    // The animation is made only when it is needed. Neither the member nor a child object may
    // exist here.
    QVERIFY(!WindowButtonProbe::animation(&button));
    QVERIFY(button.findChildren<QVariantAnimation *>().isEmpty());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    QCOMPARE(button.hover(), 0.0);
}

// The first enter event creates the animation, and the leave event runs the same object back to 0.
// Making a new one each time would let two animations write the progress at once.
void tst_Chrome::hoverAnimates()
{
    WindowButton button(WindowButton::Close, QStringLiteral("关闭"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    QVariantAnimation *animation = WindowButtonProbe::animation(&button);
    QVERIFY(animation);
    QCOMPARE(animation->duration(), 110);
    QTRY_COMPARE(button.hover(), 1.0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    QCOMPARE(WindowButtonProbe::animation(&button), animation); // reused
    QTRY_COMPARE(button.hover(), 0.0);
}

// The rows go around the window edge, then through the title bar, and end with the same at scale
// 1.5. Points are physical screen pixels. The caption buttons come before the resize band, and the
// band before the caption; maximized, the band is gone.
void tst_Chrome::hitTest_data()
{
    // A window at (100, 100) to (1320, 960), band 8, title bar 44 high; at
    // scale 1.5 everything logical is 1.5 times larger.
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("code");
    using namespace WindowGeometry;
    // Lies within 8 pixels of both the top and the right edge, yet belongs to the button, which
    // covers x from 1274 to 1319.
    QTest::newRow("close button within the band") << 1.0 << false << QPoint(1318, 102) << int(HitClient);
    QTest::newRow("minimize button") << 1.0 << false << QPoint(1320 - 3 * 46 + 5, 120) << int(HitClient);
    QTest::newRow("top-left corner") << 1.0 << false << QPoint(101, 101) << int(HitTopLeft);
    QTest::newRow("bottom-left corner") << 1.0 << false << QPoint(100, 960) << int(HitBottomLeft);
    // The last column of the band, which covers 100 to 107 on this side.
    QTest::newRow("left edge") << 1.0 << false << QPoint(107, 500) << int(HitLeft);
    QTest::newRow("bottom-right corner") << 1.0 << false << QPoint(1313, 960) << int(HitBottomRight);
    QTest::newRow("top-right corner") << 1.0 << false << QPoint(1320, 100) << int(HitTopRight); // the edge pixel lies beyond the button
    QTest::newRow("right edge") << 1.0 << false << QPoint(1320, 500) << int(HitRight);
    QTest::newRow("top edge") << 1.0 << false << QPoint(600, 103) << int(HitTop);
    QTest::newRow("bottom edge") << 1.0 << false << QPoint(600, 953) << int(HitBottom);
    QTest::newRow("caption") << 1.0 << false << QPoint(600, 120) << int(HitCaption);
    QTest::newRow("maximized top band is caption") << 1.0 << true << QPoint(600, 101) << int(HitCaption);
    QTest::newRow("maximized left edge is client") << 1.0 << true << QPoint(101, 500) << int(HitClient);
    // The caption covers the rows 100 to 143, so 144 is the first one below it.
    QTest::newRow("below the title bar") << 1.0 << false << QPoint(600, 144) << int(HitClient);
    // At 1.5 the title bar is 66 high and covers 100 to 165. This row and the next test its last
    // line and the first one after it.
    QTest::newRow("150 % caption bottom row") << 1.5 << false << QPoint(600, 100 + 65) << int(HitCaption);
    QTest::newRow("150 % below caption") << 1.5 << false << QPoint(600, 100 + 66) << int(HitClient);
    // The scaled close button begins at 100 + 1761 = 1861 and is 69 wide, so x = 1870 is inside.
    QTest::newRow("150 % close button") << 1.5 << false << QPoint(100 + 1830 - 60, 150) << int(HitClient);
}

// Builds the input from logical sizes with the same mapping that mapping() checks, then asks for
// the code. Only the scale, the maximized flag and the point vary between rows.
void tst_Chrome::hitTest()
{
    QFETCH(double, scale);
    QFETCH(bool, maximized);
    QFETCH(QPoint, point);
    QFETCH(int, code);
    using namespace WindowGeometry;
    const QPoint origin(100, 100);
    const int logicalWidth = 1220;
    HitTestInput input;
    input.point = point;
    input.windowLeft = 100;
    input.windowTop = 100;
    // Left plus width, so 1320 at scale 1. The rows for the right and bottom edges use that very
    // coordinate and expect it to count as the edge.
    input.windowRight = 100 + roundHalfAway(logicalWidth * scale);
    input.windowBottom = 100 + roundHalfAway(860 * scale);
    // Given in physical pixels and not scaled, unlike the buttons and the caption: the band stays
    // 8 at scale 1.5.
    input.bandThickness = 8;
    input.maximized = maximized;
    // Counts down so that the rectangles are listed from left to right, with x at 1082, 1128 and
    // 1174 before scaling.
    for (int i = 3; i >= 1; --i)
        input.buttonRects << mapToPhysical(QRect(logicalWidth - i * 46, 0, 46, 44), scale, origin);
    input.captionRect = mapToPhysical(QRect(0, 0, logicalWidth, 44), scale, origin);
    QCOMPARE(WindowGeometry::hitTest(input), code);
}

// Position and size are scaled and rounded separately, and the origin is added in physical pixels.
// For the close button at 1.5, x is 1174 * 1.5 = 1761 and the width 46 * 1.5 = 69. Halves round
// away from zero on both sides, so a negative value mirrors the positive one.
void tst_Chrome::mapping()
{
    using namespace WindowGeometry;
    QCOMPARE(mapToPhysical(QRect(0, 0, 1220, 44), 1.5, QPoint(10, 20)), QRect(10, 20, 1830, 66));
    QCOMPARE(mapToPhysical(QRect(1174, 0, 46, 44), 1.5, QPoint(0, 0)), QRect(1761, 0, 69, 66));
    QCOMPARE(mapToPhysical(QRect(1, 1, 3, 3), 1.25, QPoint(0, 0)), QRect(1, 1, 4, 4)); // 1.25 -> 1, 3.75 -> 4
    QCOMPARE(roundHalfAway(2.5), 3);
    QCOMPARE(roundHalfAway(-2.5), -3);
}

// The result holds the edges as QRect counts them, the last pixel inside: left 100 and width 1220
// give right 1319. Scaled by 1.5, it is 150 + 1830 - 1 = 1979.
void tst_Chrome::placement()
{
    using namespace WindowGeometry;
    const QRect edges = normalPlacementRect(QRect(100, 100, 1220, 860), 1.0);
    QCOMPARE(edges.left(), 100);
    QCOMPARE(edges.top(), 100);
    QCOMPARE(edges.right(), 1319);
    QCOMPARE(edges.bottom(), 959);
    const QRect scaled = normalPlacementRect(QRect(100, 100, 1220, 860), 1.5);
    QCOMPARE(scaled.left(), 150);
    QCOMPARE(scaled.right(), 1979);
}

// The target reaches past the work area by the band on every side. The work area is logical and
// the band physical, so the band is divided by the scale first: 8 / 1.5 rounds to 5, and 1280
// becomes 1290 wide starting at -5. A scale of 0 counts as 1 and does not divide by zero.
void tst_Chrome::maximizeTarget()
{
    using namespace WindowGeometry;
    QCOMPARE(WindowGeometry::maximizeTarget(QRect(0, 0, 1280, 680), 1.5, 8), QRect(-5, -5, 1290, 690));
    QCOMPARE(WindowGeometry::maximizeTarget(QRect(0, 0, 1920, 1040), 1.0, 8), QRect(-8, -8, 1936, 1056));
    QCOMPARE(WindowGeometry::maximizeTarget(QRect(0, 0, 100, 100), 0.0, 8), QRect(-8, -8, 116, 116));
}

// An empty saved rectangle means no earlier window. The preferred 1220x860 is then cut to the
// screen and centred: on 1920x1040 that gives (1920 - 1220) / 2 = 350 and (1040 - 860) / 2 = 90.
// With a panel on the left, its 48 is added: 48 + 73 = 121. A saved rectangle that still touches
// the screen is only moved or shrunk as needed, while one lying wholly outside keeps its size and
// is centred.
void tst_Chrome::startGeometry_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("expected");
    const QRect full(0, 0, 1920, 1040);
    QTest::newRow("first start, room enough: preferred size centred") << full << QRect() << QRect(350, 90, 1220, 860);
    QTest::newRow("1280x720 screen: bounded, centred") << QRect(0, 0, 1280, 720) << QRect() << QRect(30, 0, 1220, 720);
    QTest::newRow("1080p at scale 2: 960x540 logical") << QRect(0, 0, 960, 540) << QRect() << QRect(0, 0, 960, 540);
    QTest::newRow("panel on the left") << QRect(48, 0, 1366, 728) << QRect() << QRect(121, 0, 1220, 728);
    QTest::newRow("saved on screen comes back") << full << QRect(100, 50, 1000, 700) << QRect(100, 50, 1000, 700);
    // 1300 + 1000 would end at 2300, so the left edge moves back to 1920 - 1000 = 920 and the size
    // stays.
    QTest::newRow("saved hanging off the right edge moves in") << full << QRect(1300, 100, 1000, 700)
                                                               << QRect(920, 100, 1000, 700);
    QTest::newRow("saved larger than a smaller screen shrinks") << QRect(0, 0, 1280, 720) << QRect(0, 0, 1600, 1000)
                                                                << QRect(0, 0, 1280, 720);
    QTest::newRow("saved on a screen that is gone: centred") << full << QRect(3000, 100, 1000, 700)
                                                             << QRect(460, 170, 1000, 700);
}

void tst_Chrome::startGeometry()
{
    QFETCH(QRect, available);
    QFETCH(QRect, saved);
    QFETCH(QRect, expected);
    const QRect result = WindowGeometry::startGeometry(available, QSize(1220, 860), saved);
    QCOMPARE(result, expected);
    // Holds for every row, whatever its expected value: the window must never open with a part off
    // the available area.
    QVERIFY(available.contains(result));
}

// The arguments are the wanted size, the layout's minimum and the screen. Width and height are
// settled separately.
void tst_Chrome::boundedMinimum()
{
    using WindowGeometry::boundedMinimum;
    // The layout's own needs win over the wanted size, the screen over both.
    QCOMPARE(boundedMinimum(QSize(900, 620), QSize(700, 500), QSize(1920, 1040)), QSize(900, 620));
    QCOMPARE(boundedMinimum(QSize(900, 620), QSize(950, 660), QSize(1920, 1040)), QSize(950, 660));
    // Here 950 still fits the width of 960, but the height of 660 is cut to the screen's 540.
    QCOMPARE(boundedMinimum(QSize(900, 620), QSize(950, 660), QSize(960, 540)), QSize(950, 540));
}

void tst_Chrome::arrangementFollowsScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QString>("arrangement");
    QTest::newRow("1080p") << QRect(0, 0, 1920, 1080) << "stacked";
    // Stacked just fits or just misses here, depending on the fonts.
    QTest::newRow("1366x768 beside it") << QRect(1920, 0, 1366, 768) << "either";
    QTest::newRow("1080p at scale 2") << QRect(1920, 0, 960, 540) << "side by side";
}

// Moved to another screen, the window takes the arrangement that keeps every
// control in view there, and shrinks into the screen only when it is larger.
void tst_Chrome::arrangementFollowsScreen()
{
    // The screens are only rectangles handed to fitToScreen(), so no second monitor is needed. The
    // window is first placed 10 pixels into the pretended screen, where 1220x860 fits some rows
    // and not others.
    QFETCH(QRect, available);
    QFETCH(QString, arrangement);
    MainWindow window;
    MainWindowProbe probe(&window);
    window.setGeometry(QRect(available.topLeft() + QPoint(10, 10), QSize(1220, 860)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Read back instead of reusing the requested rectangle, because the window system or the
    // window's own start may have changed it.
    const QRect before = window.geometry();

    probe.fitToScreen(available);
    const bool sideBySide = probe.selectionPane()->arrangement() == SelectionPane::Arrangement::SideBySide;
    // For the size where the fonts decide, either arrangement is fine; the checks on size and
    // scrolling below still apply.
    if (arrangement != QLatin1String("either"))
        QCOMPARE(sideBySide, arrangement == QLatin1String("side by side"));
    // A minimum larger than the screen would stop the window from ever shrinking into it.
    QVERIFY(window.minimumWidth() <= available.width() && window.minimumHeight() <= available.height());
    // Left where it is when it fits, grown only to what the build list needs.
    if (available.contains(before) && window.minimumHeight() <= before.height())
        QCOMPARE(window.geometry(), before);
    else
        QVERIFY2(available.contains(window.geometry()), qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
    // Nothing of the top pane is scrolled away.
    QTRY_COMPARE(window.findChild<QScrollArea *>()->verticalScrollBar()->maximum(), 0);

    // Back on a large screen, stacked again, where it was left (grown to
    // what stacking needs).
    const QRect moved = window.geometry();
    // Large enough for both the window and stacking, so only the growth to the new minimum size
    // may change the geometry.
    probe.fitToScreen(QRect(0, 0, 2560, 1440));
    QCOMPARE(probe.selectionPane()->arrangement(), SelectionPane::Arrangement::Stacked);
    QCOMPARE(window.geometry().topLeft(), moved.topLeft());
    QCOMPARE(window.size(), moved.size().expandedTo(window.minimumSize()));
}

void tst_Chrome::dragHandlerHits_data()
{
    // In window coordinates: the band is inside each edge; the caption
    // buttons stay buttons even in the band; maximized there are no edges.
    QTest::addColumn<bool>("maximized");
    // An offset of -1 is the last pixel inside the window, whatever its width, so the rows do not
    // depend on the size the window opens with.
    QTest::addColumn<QPoint>("point"); // negative: from the right or bottom edge
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("edges");
    using namespace WindowGeometry;
    QTest::newRow("left edge") << false << QPoint(0, 300) << int(HitLeft) << int(Qt::LeftEdge);
    QTest::newRow("right edge, last pixel") << false << QPoint(-1, 300) << int(HitRight) << int(Qt::RightEdge);
    // The band is 6 pixels deep here: -6 is its innermost pixel, and -7 in the next row already
    // belongs to the content.
    QTest::newRow("right edge, inside the band") << false << QPoint(-6, 300) << int(HitRight) << int(Qt::RightEdge);
    QTest::newRow("just inside the band") << false << QPoint(-7, 300) << int(HitClient) << 0;
    QTest::newRow("bottom-left corner") << false << QPoint(2, -2) << int(HitBottomLeft) << int(Qt::BottomEdge | Qt::LeftEdge);
    QTest::newRow("top edge over the caption") << false << QPoint(300, 2) << int(HitTop) << int(Qt::TopEdge);
    QTest::newRow("caption") << false << QPoint(300, 20) << int(HitCaption) << 0;
    QTest::newRow("close button in the corner") << false << QPoint(-2, 2) << int(HitClient) << 0;
    QTest::newRow("maximized: top is caption") << true << QPoint(300, 2) << int(HitCaption) << 0;
    QTest::newRow("maximized: no edge") << true << QPoint(0, 300) << int(HitClient) << 0;
}

// Asks the handler of a real window rather than the plain hitTest(), so the positions of the
// buttons and the caption come from the actual layout. The code is then turned into the edges for
// a resize; caption and content give none.
void tst_Chrome::dragHandlerHits()
{
    QFETCH(bool, maximized);
    QFETCH(QPoint, point);
    QFETCH(int, code);
    QFETCH(int, edges);
    Platform::forceClientAreaAnimation(false);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (maximized) {
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
    }
    auto *handler = window.findChild<WindowDragHandler *>();
    QVERIFY(handler);
    // Turned into a window position only now, after the window has its final size, maximized or
    // not.
    const QPoint at(point.x() < 0 ? window.width() + point.x() : point.x(),
                    point.y() < 0 ? window.height() + point.y() : point.y());
    QCOMPARE(handler->hitAt(at), code);
    QCOMPARE(int(WindowDragHandler::edgesFor(code)), edges);
}

// The clicks go to the window handle, not to a widget, so they take the way of real input and pass
// whatever filters the window has. A second double-click at the same point must bring the window
// back.
void tst_Chrome::captionDoubleClickToggles()
{
    Platform::forceClientAreaAnimation(false);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *bar = window.findChild<FluentTitleBar *>();
    const QPoint caption = bar->mapTo(&window, QPoint(bar->width() / 2, 20));
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, caption);
    QTRY_VERIFY(window.isMaximized());
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, caption);
    QTRY_VERIFY(!window.isMaximized());
    // Below the caption a double-click is the content's.
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(window.width() / 2, window.height() - 20));
    // That nothing happens cannot be polled for, so a wrong toggle gets some time to show itself.
    QTest::qWait(50);
    QVERIFY(!window.isMaximized());
}

// The fade is an opacity effect on the central widget and exists only while it plays. Its removal
// is therefore the sign that the fade is over, here and in the other tests.
void tst_Chrome::firstShowFadesOnce()
{
    MainWindow window;
    window.show();
    QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(window.centralWidget()->graphicsEffect()));
    QTRY_VERIFY_WITH_TIMEOUT(!window.centralWidget()->graphicsEffect(), 10000);
    window.hide();
    window.show();
    QVERIFY(!window.centralWidget()->graphicsEffect());
}

// The first close request is refused and starts the fade, and the end of the fade closes the
// window. close() returning false is thus the expected result, and the window stays visible in
// between.
void tst_Chrome::closeFadesThenCloses()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.close()); // ignored: the fade plays first
    QVERIFY(window.isVisible());
    QVERIFY(probe.closing());
    QVERIFY(window.centralWidget()->graphicsEffect());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 10000);
}

// Starts the fade through the title bar's signal instead of close(). A second request during the
// fade must be accepted immediately, so the user is not kept waiting.
void tst_Chrome::secondCloseClosesAtOnce()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    emit window.findChild<FluentTitleBar *>()->closeRequested();
    QVERIFY(window.isVisible());
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
}

// The log's share, once the user has dragged it, is what the next window
// opens with.
void tst_Chrome::splitRemembered()
{
    // Kept outside the block below. The first window must be gone before the second is built,
    // which then has only the settings to learn the share from.
    int dragged = 0;
    {
        MainWindow window;
        window.setGeometry(QRect(10, 10, 1220, 980));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *splitter = window.findChild<QSplitter *>(QStringLiteral("split"));
        QTRY_VERIFY(splitter->sizes().value(1) > 0);
        const int before = splitter->sizes().value(1);
        // The handle at index 1 sits between the first and the second pane; Qt keeps the one at
        // index 0 hidden. Dragging it up by 60 makes the log, the pane below, taller.
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip - QPoint(0, 60));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 60));
        dragged = splitter->sizes().value(1);
        QVERIFY2(dragged > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(dragged)));
    }
    MainWindow again;
    // The same size as before, or the saved heights would be spread over a different total and
    // could not match.
    again.setGeometry(QRect(10, 10, 1220, 980));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    auto *splitter = again.findChild<QSplitter *>(QStringLiteral("split"));
    QTRY_COMPARE(splitter->sizes().value(1), dragged);
}

// The glide starts from the current geometry, and the window is maximized by the time it has
// ended. A request during the glide must leave the running animation alone, which the same pointer
// shows.
void tst_Chrome::maximizeGlidesAndIgnoresSecondRequest()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    shrink(window);
    const QRect normal = window.geometry();
    probe.toggleMaximized();
    QPropertyAnimation *glide = probe.maximizeAnimation();
    QVERIFY(glide);
    QCOMPARE(glide->duration(), 200);
    QCOMPARE(glide->startValue().toRect(), normal);
    probe.toggleMaximized(); // ignored while the glide runs
    QCOMPARE(probe.maximizeAnimation(), glide);
    // The probe gives null once the glide has finished, so this waits for its end. The maximized
    // state may come a moment later and is polled separately.
    QTRY_VERIFY_WITH_TIMEOUT(!probe.maximizeAnimation(), 10000);
    QTRY_VERIFY(window.isMaximized());
}

// Each action must be complete when its call returns, so nothing here waits. The states are read
// directly after the calls, and no effect or glide may be left behind.
void tst_Chrome::animationsOffDoEverythingAtOnce()
{
    Platform::forceClientAreaAnimation(false);
    MainWindow window;
    MainWindowProbe probe(&window);
    window.show();
    QVERIFY(!window.centralWidget()->graphicsEffect());
    probe.toggleMaximized();
    QVERIFY(!probe.maximizeAnimation());
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    probe.toggleMaximized();
    QVERIFY(!(window.windowState() & Qt::WindowMaximized));
    probe.animateMinimize();
    QVERIFY(window.windowState() & Qt::WindowMinimized);
    QVERIFY(!window.centralWidget()->graphicsEffect());
    // Leaves the minimized state first, so that closing starts from a normal window.
    window.showNormal();
    probe.animateClose();
    QVERIFY(!window.isVisible());
}

// The button has to follow the window both ways through the glide. It is looked up by its kind
// before the first toggle, since afterwards it is a Restore button and the search would find
// nothing.
void tst_Chrome::restoreGlideResetsMaximizeButton()
{
    MainWindow window;
    MainWindowProbe probe(&window);
    shrink(window);
    WindowButton *maxButton = nullptr;
    const QList<WindowButton *> buttons = window.findChildren<WindowButton *>();
    for (WindowButton *button : buttons) {
        if (button->buttonKind() == WindowButton::Maximize)
            maxButton = button;
    }
    QVERIFY(maxButton);
    probe.toggleMaximized();
    QVERIFY(probe.maximizeAnimation());
    QTRY_VERIFY_WITH_TIMEOUT(!probe.maximizeAnimation(), 10000);
    QTRY_VERIFY(window.isMaximized());
    QCOMPARE(maxButton->buttonKind(), WindowButton::Restore);
    probe.toggleMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(!probe.maximizeAnimation(), 10000);
    QVERIFY(!window.isMaximized());
    QCOMPARE(maxButton->buttonKind(), WindowButton::Maximize);
    QCOMPARE(maxButton->toolTip(), QStringLiteral("最大化"));
}

// The arrow keeps its distance from the right edge: for a width of 200 its tip is at 186, 14 from
// the edge, with arms 4 to either side and 3.5 higher. The middle point is the lowest, so the line
// points down.
void tst_Chrome::chevron()
{
    const QPolygonF points = FluentCombo::chevron(QSize(200, 34));
    QCOMPARE(points.size(), 3);
    QCOMPARE(points.at(0), QPointF(182, 15.5));
    QCOMPARE(points.at(1), QPointF(186, 19));
    QCOMPARE(points.at(2), QPointF(190, 15.5));
}

// The last row forces nothing. Its false in the second column is used only where the system gives
// no answer.
void tst_Chrome::comboPopup_data()
{
    QTest::addColumn<QVariant>("animation"); // invalid: the system's own setting
    QTest::addColumn<bool>("fades");         // with no setting to read
    QTest::newRow("animations on") << QVariant(true) << true;
    QTest::newRow("animations off") << QVariant(false) << false;
    QTest::newRow("system setting") << QVariant() << false;
}

// Checks the popup's window setup and whether it fades in. The effect is looked for directly after
// showPopup(), before the event loop can run the fade to its end.
void tst_Chrome::comboPopup()
{
    QFETCH(QVariant, animation);
    QFETCH(bool, fades);
    if (animation.isValid()) {
        Platform::forceClientAreaAnimation(animation.toBool());
    } else {
        // Where the system answers (Windows, Wine), its answer holds.
        Platform::forceClientAreaAnimation(std::nullopt);
        // Replaces the table's value with the system's answer if there is one, so the row holds on
        // either kind of system.
        fades = Platform::clientAreaAnimation().value_or(fades);
    }

    QWidget host;
    FluentCombo combo(&host);
    combo.addItems({ "a", "b", "c" });
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(combo.view()->objectName(), QStringLiteral("fluentComboPopup"));
    QVERIFY(qobject_cast<QListView *>(combo.view()));
    combo.showPopup();
    // The list sits in a container that is a window of its own, and the flags, the style sheet and
    // the fade belong to that container, not to the combo box.
    QWidget *popup = combo.view()->window();
    QVERIFY(popup != &host);
    QCOMPARE(popup->objectName(), QStringLiteral("fluentComboContainer"));
    QVERIFY(popup->testAttribute(Qt::WA_TranslucentBackground));
    // The full set of flags is compared, so an additional flag fails as well as a missing one. The
    // size of the style sheet below is just as strict and changes with any edit to it.
    QCOMPARE(int(popup->windowFlags()), 0x40000809);
    QCOMPARE(popup->styleSheet().size(), 282);
    QCOMPARE(bool(popup->graphicsEffect()), fades);
    QTRY_VERIFY_WITH_TIMEOUT(!popup->graphicsEffect(), 10000);
    combo.hidePopup();
}

// Eight rows stay below the ten that QComboBox shows by default, so the list has no reason to
// scroll. The application's sheet is set on the host because its padding and row heights are what
// the popup has to allow for.
void tst_Chrome::comboListShowsEveryRow()
{
    QWidget host;
    FluentCombo combo(&host);
    QStringList items;
    for (int i = 0; i < 8; ++i)
        items << QStringLiteral("item %1").arg(i);
    combo.addItems(items);
    // Set up before the first opening, not by it.
    QWidget *popup = combo.view()->window();
    QVERIFY(popup != &host);
    QVERIFY(popup->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(popup->objectName(), QStringLiteral("fluentComboContainer"));
    host.setStyleSheet(FluentTheme(nullptr).styleSheet());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Opened three times, since the first opening and the later ones can come out with different
    // sizes.
    for (int opening = 1; opening <= 3; ++opening) {
        combo.showPopup();
        QTRY_VERIFY(popup->isVisible());
        // Tall enough for every row, the first one included.
        QCOMPARE(combo.view()->verticalScrollBar()->maximum(), 0);
        // A negative top would mean that the list is scrolled and the first row cut off, although
        // the scroll range is empty.
        QVERIFY(combo.view()->visualRect(combo.model()->index(0, 0)).top() >= 0);
        combo.hidePopup();
        QTRY_VERIFY(!popup->isVisible());
    }
}

// Walks through the window with keys alone: Tab passes the table without choosing, the arrows
// choose, and Enter presses the focused button. Keys need the focus, hence the wait for an active
// window.
void tst_Chrome::keyboard()
{
    Platform::forceClientAreaAnimation(false);
    MainWindow window;
    MainWindowProbe probe(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Waits for the empty list from the loopback service. If its answer came later, it would
    // replace the three builds handed over below.
    QTRY_COMPARE(probe.stageLabel()->text(), QStringLiteral("已获取 0 个构建"));
    QList<UupBuild> builds;
    for (const char *uuid : { "u1", "u2", "u3" }) {
        UupBuild build;
        build.uuid = QLatin1String(uuid);
        builds << build;
    }
    probe.onBuilds(builds);

    // Tab enters the table and leaves it at the next Tab, choosing nothing
    // on the way.
    probe.searchEdit()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), probe.buildTable());
    // Remembers the row that entering the table left, so the check after the second Tab compares
    // against it and does not assume a particular row.
    const int row = probe.currentRow();
    QTest::keyClick(probe.buildTable(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != probe.buildTable());
    QCOMPARE(probe.currentRow(), row);

    // The arrows move the row, which chooses its build.
    probe.buildTable()->setFocus();
    // Starts from the first row, so that one Down must land on row 1 and its build "u2".
    probe.chooseRow(0, 0);
    QTest::keyClick(probe.buildTable(), Qt::Key_Down);
    QCOMPARE(probe.currentRow(), 1);
    QCOMPARE(probe.selectedBuild().uuid, QStringLiteral("u2"));

    // Enter presses the focused button.
    QSignalSpy clicked(probe.startButton(), &QPushButton::clicked);
    probe.startButton()->setFocus();
    QTest::keyClick(probe.startButton(), Qt::Key_Return);
    QCOMPARE(clicked.size(), 1);
    // Clears the record, so this expected box is not left among the boxes seen in later tests.
    boxes->seen.clear(); // the start checks' box
}

// Three windows in turn: the first changes the settings and closes, the second reads them and
// closes maximized, the third must open maximized and still know the normal place.
void tst_Chrome::settingsComeBack()
{
    Platform::forceClientAreaAnimation(false);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QRect placed;
    {
        MainWindow window;
        MainWindowProbe probe(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        probe.outputEdit()->setText(QStringLiteral("/srv/iso"));
        probe.archCombo()->setCurrentIndex(2);
        probe.updatesCheck()->setChecked(false);
        probe.esdCheck()->setChecked(true);
        // Off the corner where the screen leaves room for that.
        const QSize room = available.size() - window.minimumSize();
        // The offset is limited to the free room. If the screen is only 4 wider than the minimum
        // size, the window goes 4 to the right, not 10. A place off the screen would be corrected
        // at the next start and then not compare equal.
        placed = QRect(available.topLeft() + QPoint(qMin(10, room.width()), qMin(20, room.height())),
                       window.minimumSize());
        window.setGeometry(placed);
        // The place must have arrived before the window closes, because closing is when the last
        // geometry counts.
        QTRY_COMPARE(window.geometry(), placed);
        window.close();
    }
    MainWindow window;
    MainWindowProbe probe(&window);
    QCOMPARE(probe.outputEdit()->text(), QStringLiteral("/srv/iso"));
    QCOMPARE(probe.archCombo()->currentData().toString(), QStringLiteral("arm64"));
    QVERIFY(!probe.updatesCheck()->isChecked());
    QVERIFY(probe.esdCheck()->isChecked());
    // Checked before show(), so the place comes from building the window and not from the window
    // system.
    QCOMPARE(window.geometry(), placed);
    QVERIFY(!window.isMaximized());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Closed maximized: opens maximized, and restores to the normal place.
    window.showMaximized();
    QTRY_VERIFY(window.isMaximized());
    window.close();
    MainWindow again;
    // Also read before show(): the window must open maximized, not become so after appearing.
    QVERIFY(again.windowState() & Qt::WindowMaximized);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    again.showNormal();
    // The maximized rectangle must not have overwritten the saved normal one.
    QTRY_COMPARE(again.geometry(), placed);
}

// Both a first start and a path of blanks lead to the default folder. The second window would show
// the three blanks if they were kept as a path.
void tst_Chrome::emptyOutputFallsBackToDefault()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Uses the home folder where the system names no download folder, so the expectation holds on
    // a bare test machine too.
    const QString expected = (downloads.isEmpty() ? QDir::homePath() : downloads) + QStringLiteral("/Kilnworth/ISO");
    {
        MainWindow window;
        MainWindowProbe probe(&window);
        // The same on every system: no drive letter of anyone's machine.
        QCOMPARE(probe.outputEdit()->text(), expected);
        probe.outputEdit()->setText(QStringLiteral("   "));
    }
    MainWindow window;
    QCOMPARE(MainWindowProbe(&window).outputEdit()->text(), expected);
}

// Separates what the user picks from what the window selects by itself. Only a pick is stored, and
// the second window shows which of the two was remembered.
void tst_Chrome::languagePreferenceFollowsPicksOnly()
{
    {
        MainWindow window;
        MainWindowProbe probe(&window);
        QCOMPARE(probe.langCombo()->count(), 0);
        probe.onLangs({ "en-us", "zh-cn", "de-de" }, {});
        // Chosen for the C locale set in initTestCase(), although "en-us" is first in the list
        // handed over.
        QCOMPARE(probe.langCombo()->currentData().toString(), QStringLiteral("zh-cn"));
        probe.onEditions({ "CORE", "PROFESSIONAL" }, {});
        QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("PROFESSIONAL"));
        // The user picks: remembered. (A new language empties the editions
        // until its own list arrives, so the edition is picked first.)
        probe.editionCombo()->setCurrentIndex(0);
        // setCurrentIndex() does not emit activated(), which QComboBox keeps for the user's
        // choice. The test emits it by hand to turn the change into a pick.
        Q_EMIT probe.editionCombo()->activated(0);
        const int german = probe.langCombo()->findData(QStringLiteral("de-de"));
        probe.langCombo()->setCurrentIndex(german);
        Q_EMIT probe.langCombo()->activated(german);
        // A build without German falls back to its first language (the
        // list is sorted by the names shown: 法语 before 英语), which is not
        // a pick and changes no preference.
        probe.onLangs({ "fr-fr", "en-us" }, {});
        QCOMPARE(probe.langCombo()->currentData().toString(), QStringLiteral("fr-fr"));
    }
    MainWindow window;
    MainWindowProbe probe(&window);
    probe.onLangs({ "en-us", "zh-cn", "de-de" }, {});
    QCOMPARE(probe.langCombo()->currentData().toString(), QStringLiteral("de-de"));
    // Handed over in the other order than before, so CORE must come back by its name and not by
    // its position.
    probe.onEditions({ "PROFESSIONAL", "CORE" }, {});
    QCOMPARE(probe.editionCombo()->currentData().toString(), QStringLiteral("CORE"));
}

// The "完成" box: the checksum selectable, the copy and the folder buttons
// act and keep the box (the copy says so), and only its close button or Esc
// ends it. Steps name the box's buttons by their object names.
void tst_Chrome::finishBox_data()
{
    // The steps are carried out in this order, and the last one of each row is the one that closes
    // the box.
    QTest::addColumn<QStringList>("steps");  // object names, or "Esc"
    QTest::addColumn<bool>("fileManager");   // whether one answers
    QTest::addColumn<int>("opened");
    QTest::addColumn<QString>("failure");    // the title of a box in between
    QTest::newRow("close at once") << QStringList{ "closeFinishBoxButton" } << true << 0 << "";
    QTest::newRow("Esc closes") << QStringList{ "Esc" } << true << 0 << "";
    QTest::newRow("copy, then open the folder, then close")
            << QStringList{ "copyHashButton", "openFolderButton", "closeFinishBoxButton" } << true << 1 << "";
    QTest::newRow("open the folder twice, then Esc")
            << QStringList{ "openFolderButton", "openFolderButton", "Esc" } << true << 2 << "";
    QTest::newRow("no file manager is reported, the box stays")
            << QStringList{ "openFolderButton", "copyHashButton", "closeFinishBoxButton" } << false << 0 << "无法打开";
}

// The finish box waits for the user, so the test cannot simply call and then click. A timer looks
// for the active box, notes what it shows and presses the next button, while the main flow waits
// for the box to end. The results are compared only after the timer has stopped.
void tst_Chrome::finishBox()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, fileManager);
    QFETCH(int, opened);
    QFETCH(QString, failure);
#ifdef Q_OS_WIN
    if (steps.contains(QStringLiteral("openFolderButton")))
        QSKIP("Explorer itself would open");
#endif
    QTemporaryDir output;
    // Markup in the name, spelled so that every file system takes it.
    const QString iso = output.filePath(QStringLiteral("Win11 &lt;b&gt;x.iso"));
    QVERIFY(QFile(iso).open(QIODevice::WriteOnly));
    // An empty ISO here: the SHA-256 of nothing.
    const QString hash = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    UrlRecorder recorder;
    if (fileManager)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    // Empties the clipboard, so a hash left by an earlier row cannot pass for a fresh copy.
    QGuiApplication::clipboard()->clear();

    QString boxText;
    QList<QPair<QString, QString>> others; // boxes over the finish box
    QStringList kept;                      // steps after which the box was still there
    QString copyFeedback;
    // Index of the step to do next. When the timer finds the box again, the step at next - 1 is
    // the one it has survived.
    qsizetype next = 0;
    bool selectable = false;
    QTimer driver;
    driver.setInterval(10);
    // One tick does at most one step. With copy, open and close, the first tick reads the text and
    // presses copy, the second notes copy as survived and presses open, the third notes open and
    // presses close. That leaves two entries in kept for three steps. All locals are captured by
    // reference, so the timer must be stopped before they go.
    connect(&driver, &QTimer::timeout, this, [&]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // A box on top of the finish box, such as the failure report, is the active one. It is
        // noted and ended without using up a step, and the next tick finds the finish box again.
        if (box->objectName() != QLatin1String("finishBox")) {
            others << qMakePair(box->windowTitle(), box->text());
            box->done(QMessageBox::Ok);
            return;
        }
        // The first sight of the box: its text is kept and the first step follows in the same
        // tick, with nothing to record as survived yet.
        if (boxText.isEmpty()) {
            boxText = box->text();
            QCOMPARE(box->textFormat(), Qt::PlainText);
            selectable = box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
        } else if (next > 0) {
            kept << steps.at(next - 1);
            if (steps.at(next - 1) == QLatin1String("copyHashButton"))
                copyFeedback = box->findChild<QPushButton *>(QStringLiteral("copyHashButton"))->text();
        }
        if (next >= steps.size())
            return;
        const QString step = steps.at(next++);
        // Pressed from the event loop, as a user's click comes: a box the
        // press opens is then answered by this same timer.
        if (step == QLatin1String("Esc")) {
            // Bound to the box, so the key press is dropped if the box is gone by then.
            QTimer::singleShot(0, box, [box]() { QTest::keyClick(box, Qt::Key_Escape); });
            return;
        }
        auto *button = box->findChild<QPushButton *>(step);
        QVERIFY2(button, qPrintable(step));
        // Queued, so the click runs after this handler has returned and not inside it.
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    });
    delete boxes; // it would close the box first
    driver.start();
    {
        MainWindow window;
        MainWindowProbe probe(&window);
        auto *finish = window.findChild<FinishBox *>();
        QVERIFY(finish);
        // The box comes with the job's outcome, and stays until the last
        // step closes it.
        QSignalSpy pending(finish, &FinishBox::pendingChanged);
        probe.onFinished(iso, hash);
        QTRY_VERIFY_WITH_TIMEOUT(!finish->isPending(), 20000);
        QCOMPARE(pending.size(), 2);
    }
    // Stopped before the BoxCloser comes back, so that only one of the two ever handles boxes.
    driver.stop();
    boxes = new BoxCloser(this);
    // The handler is the local recorder, so it has to be unregistered before that goes out of
    // scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    // The file name must appear with its "&lt;" and "&gt;" unchanged; read as rich text, they
    // would turn into angle brackets.
    QCOMPARE(boxText, QStringLiteral("ISO 已制作完成：\n%1\n\nSHA-256：%2").arg(iso, hash));
    QVERIFY(selectable);
    QCOMPARE(next, steps.size());
    // Every step but the last (the one that closes) left the box open.
    QCOMPARE(kept, steps.mid(0, steps.size() - 1));
    QCOMPARE(recorder.opened.size(), opened);
    // The folder that holds the ISO is opened, not the file itself.
    if (opened)
        QCOMPARE(recorder.opened.first(), QUrl::fromLocalFile(output.path()));
    if (steps.contains(QStringLiteral("copyHashButton"))) {
        QCOMPARE(QGuiApplication::clipboard()->text(), hash);
        QCOMPARE(copyFeedback, QStringLiteral("已复制"));
    }
    QCOMPARE(others.size(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty()) {
        QCOMPARE(others.first().first, failure);
        // The report must name the folder that could not be opened, written with the system's own
        // separators.
        QVERIFY(others.first().second.contains(QDir::toNativeSeparators(output.path())));
    }
}

void tst_Chrome::pathEditKeepsBothEnds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("short") << "C:\\ISO" << false;
    QTest::newRow("long")
            << "D:\\Users\\someone\\Downloads\\a folder with a long name\\another long folder\\Kilnworth\\ISO"
            << true;
}

// A long output path keeps its drive and its last folder in view, with the
// middle left out, until the user edits it.
void tst_Chrome::pathEditKeepsBothEnds()
{
    // The second line edit is there to take the focus, because the path is shortened only while
    // its own field does not have it.
    QFETCH(QString, path);
    QFETCH(bool, shortened);
    QWidget window;
    auto *other = new QLineEdit(&window);
    auto *edit = new PathEdit(path, &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(other);
    layout->addWidget(edit);
    // Narrow enough that the long path cannot fit, while the short one does.
    edit->setFixedWidth(220);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // text() keeps the full path the whole time. Only shownText(), the part that is painted, is
    // shortened, so code reading the field never gets the version with the gap.
    QCOMPARE(edit->text(), path);
    const QString shown = edit->shownText();
    if (!shortened) {
        QCOMPARE(shown, path);
        return;
    }
    // How much of each end fits depends on the font: the drive and the last
    // folder always do.
    QVERIFY2(shown.startsWith(QLatin1String("D:\\")) && shown.endsWith(QLatin1String("\\ISO"))
                     && shown.contains(QChar(0x2026)),
             qPrintable(shown));
    QVERIFY(edit->fontMetrics().horizontalAdvance(shown) <= edit->width());
    // Painted as shown, without a fault.
    QVERIFY(!edit->grab().isNull());
    // With the keyboard, the whole path is there to edit.
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->shownText(), path);
}

// Supplies main() with a QApplication, which widgets need. The include below brings in the moc
// output, required because classes with Q_OBJECT are defined in this source file itself.
QTEST_MAIN(tst_Chrome)
#include "tst_chrome.moc"
