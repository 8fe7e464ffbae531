#include "chrome/fluenttheme.h"

#include "platform/platform.h"

namespace {

// Seven placeholders: %1 accent, %2 accent at alpha 190, %3 lighter accent,
// %4 accent at alpha 42, %5 text on accent, %6 darker accent, %7 accent.
// Focus rings keep the box's outer size (a wider border, less padding or a
// smaller content box), so focusing a control moves nothing. The splitter
// handle shows a thin grip so that the user finds it. Every state of a combo
// list row has a background of its own: a row without one would be drawn by
// the base style, without the rows' padding, and its text would jump.
const char16_t StyleSheetTemplate[] = uR"(
        QWidget { background:#202020; color:#f3f3f3; font-family:"Segoe UI Variable Text","Segoe UI","Microsoft YaHei"; font-size:13px; }
        QWidget#fluentTitleBar { background:#202020; border-bottom:1px solid #333333; }
        QLabel#titleBarText { color:#f3f3f3; font-size:13px; font-weight:600; }
        QLabel#titleBarSub { color:#9d9d9d; font-size:11px; }
        QLabel#sub { color:#9d9d9d; font-size:12px; }
        QLabel#selected { color:%1; padding:4px 2px; }
        QLabel#stage { color:%1; font-weight:600; }
        QLabel#detail { color:#b8b8b8; }
        QLabel#notice { color:#8a8a8a; font-size:11px; padding-top:2px; }
        QGroupBox { border:1px solid #3a3a3a; border-radius:8px; margin-top:10px; padding-top:14px; }
        QGroupBox::title { color:#f3f3f3; subcontrol-origin:margin; left:10px; padding:0 4px; }
        QComboBox, QLineEdit { background:#2b2b2b; border:1px solid #454545; border-radius:6px; padding:6px 8px; min-height:20px; }
        QComboBox:focus, QLineEdit:focus { border-color:%1; }
        QComboBox::drop-down { width:26px; border:0; background:transparent; }
        QComboBox::down-arrow { image:none; width:0; height:0; border:0; background:transparent; }
        /* The popup's frame is drawn by QComboBoxPrivateContainer (see FluentCombo::showPopup);
           the list itself must stay frameless. */
        QComboBox QAbstractItemView, QListView#fluentComboPopup { background:transparent; border:0; border-radius:8px; outline:0; padding:2px; selection-background-color:%2; selection-color:#ffffff; }
        QListView#fluentComboPopup::item { padding:5px 8px; min-height:20px; }
        QListView#fluentComboPopup::item:hover { background:#3a3a3a; }
        QListView#fluentComboPopup::item:selected { background:%2; color:#ffffff; }
        QListView#fluentComboPopup::item:!selected:!hover { background:transparent; }
        QTableView { background:#2b2b2b; alternate-background-color:#303030; gridline-color:#3a3a3a;
                       border:1px solid #3a3a3a; border-radius:8px; selection-background-color:%2; }
        QTableView:focus { border-color:%1; }
        QHeaderView::section { background:#2b2b2b; color:#f3f3f3; border:0; border-bottom:1px solid #3a3a3a; padding:6px; }
        /* QHeaderView draws a descending order with its "up" arrow and an ascending one with its
           "down" arrow: the images say what the order is (newest first points down). */
        QHeaderView::up-arrow { image:url(:/chrome/images/sort-descending.png); width:10px; height:6px;
                                subcontrol-origin:padding; subcontrol-position:center right; right:6px; }
        QHeaderView::down-arrow { image:url(:/chrome/images/sort-ascending.png); width:10px; height:6px;
                                  subcontrol-origin:padding; subcontrol-position:center right; right:6px; }
        QPlainTextEdit:focus { border-color:%1; }
        QCheckBox { spacing:7px; }
        QCheckBox::indicator { width:16px; height:16px; border:0; border-radius:3px; background:#3a3a3a; }
        QCheckBox::indicator:hover { background:#4a4a4a; }
        QCheckBox::indicator:checked { background:%1; border:0; image:url(:/chrome/images/check.png); }
        QCheckBox::indicator:checked:hover { background:%3; }
        QCheckBox::indicator:focus { border:2px solid %1; width:12px; height:12px; }
        QCheckBox::indicator:checked:focus { border-color:#ffffff; }
        QPushButton { background:%4; color:%5; border:0; border-radius:6px; padding:7px 14px; }
        QPushButton:hover { background:%3; }
        QPushButton:pressed { background:%6; }
        QPushButton:disabled { background:#2b2b2b; color:#6e6e6e; border:0; }
        QPushButton:focus { border:2px solid %1; padding:5px 12px; }
        QPushButton#start { background:%7; color:#ffffff; font-weight:600; font-size:14px; border:0; }
        QPushButton#start:hover { background:%3; }
        QPushButton#start:pressed { background:%6; }
        QPushButton#start:disabled { background:#2b2b2b; color:#6e6e6e; border:0; }
        QPushButton#start:focus { border:2px solid #ffffff; padding:5px 12px; }
        QPlainTextEdit { background:#1b1b1b; color:#d4d4d4; border:1px solid #3a3a3a; border-radius:8px;
                         font-family:Consolas,"Cascadia Mono"; font-size:12px; padding:6px; }
        QProgressBar { background:#2b2b2b; border:0; border-radius:6px; text-align:center; height:18px; }
        QProgressBar::chunk { background:%1; border-radius:5px; }

        /* Scroll bars: Fluent 2 thin pill handle, no Win95 arrows or groove.
           add-line / sub-line are collapsed to zero and the arrows removed, which is what
           kills the raised square buttons and the bevel. */
        QScrollBar:vertical { background:transparent; width:12px; margin:0; border:0; }
        QScrollBar::handle:vertical { background:#4d4d4d; min-height:30px;
                                      border:0; border-radius:3px; margin:2px 3px; }
        QScrollBar::handle:vertical:hover { background:#6b6b6b; }
        QScrollBar::handle:vertical:pressed { background:#8a8a8a; }
        QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height:0; width:0; border:0; background:transparent; }
        QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background:transparent; }
        QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { width:0; height:0; image:none; }

        QScrollBar:horizontal { background:transparent; height:12px; margin:0; border:0; }
        QScrollBar::handle:horizontal { background:#4d4d4d; min-width:30px;
                                        border:0; border-radius:3px; margin:3px 2px; }
        QScrollBar::handle:horizontal:hover { background:#6b6b6b; }
        QScrollBar::handle:horizontal:pressed { background:#8a8a8a; }
        QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { height:0; width:0; border:0; background:transparent; }
        QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background:transparent; }
        QScrollBar::left-arrow:horizontal, QScrollBar::right-arrow:horizontal { width:0; height:0; image:none; }

        QAbstractScrollArea::corner { background:transparent; border:0; }
        QTableCornerButton::section { background:#2b2b2b; border:0; border-radius:0; }

        QSplitter::handle { background:transparent; }
        QSplitter::handle:vertical { height:8px; }
        QSplitter::handle:hover { background:#3a3a3a; }
        QSplitter::handle:vertical { margin:3px 0; background:#3a3a3a; }
        QSplitter::handle:vertical:hover { background:%1; }

        QToolTip { background:#2b2b2b; color:#f3f3f3; border:1px solid #4a4a4a;
                   border-radius:6px; padding:4px 8px; }
        QMenu { background:#2b2b2b; border:1px solid #4a4a4a; border-radius:8px; padding:4px; }
        QMenu::item { padding:6px 20px; border-radius:4px; }
        QMenu::item:selected { background:#3a3a3a; }
        QMenu::separator { height:1px; background:#3a3a3a; margin:4px 8px; }
    )";

} // namespace

FluentTheme::FluentTheme(QObject *parent)
    : QObject(parent)
    , accent(readAccentColor())
{
}

QColor FluentTheme::readAccentColor()
{
    // 0xAABBGGRR; the top byte never counts, pure black means "no accent".
    const QVariant value = Platform::accentColorValue();
    if (value.isValid()) {
        const uint abgr = value.toUInt();
        if ((abgr & 0xFFFFFF) != 0)
            return QColor(int(abgr & 0xFF), int((abgr >> 8) & 0xFF), int((abgr >> 16) & 0xFF), 255);
    }
    return QColor(QStringLiteral("#0067c0"));
}

QString FluentTheme::cssRgba(const QColor &color, int alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
            .arg(QString::number(color.red()), QString::number(color.green()),
                 QString::number(color.blue()), QString::number(alpha / 255.0, 'f', 3));
}

QString FluentTheme::styleSheet() const
{
    const QColor lighter = accent.lighter(135);
    const QColor darker = accent.darker(125);
    const QColor textOnAccent(accent.lightness() <= 150 ? QStringLiteral("#ffffff")
                                                        : QStringLiteral("#102030"));
    return QString::fromUtf16(StyleSheetTemplate)
            .arg(cssRgba(accent, 255), cssRgba(accent, 190), cssRgba(lighter, 255),
                 cssRgba(accent, 42), cssRgba(textOnAccent, 255), cssRgba(darker, 255),
                 cssRgba(accent, 255));
}

void FluentTheme::reload()
{
    const QColor fresh = readAccentColor();
    if (fresh == accent)
        return;
    accent = fresh;
    Q_EMIT changed();
}
