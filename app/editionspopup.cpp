#include "app/editionspopup.h"

#include "client/catalogue/catalogueoffer.h"
#include "client/catalogue/servicenames.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QCheckBox *check(const QString &code, bool checked)
{
    auto *box = new QCheckBox(ServiceNames::editionName(code, QString()));
    box->setObjectName(code);
    box->setChecked(checked);
    return box;
}

QLabel *title(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("sub"));
    return label;
}

} // namespace

QRect popupPlacement(const QRect &anchor, const QSize &wanted, const QRect &available, const QRect &window)
{
    const QSize size = wanted.boundedTo(available.size());
    QRect placed(QPoint(anchor.left(), 0), size);
    // Within the window where it fits there, so that it reads as the
    // window's own; within the screen in any case.
    if (window.isValid() && size.width() <= window.width() && placed.right() > window.right())
        placed.moveRight(window.right());
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    const int below = available.bottom() - anchor.bottom();
    const int above = anchor.top() - available.top();
    if (size.height() <= below)
        placed.moveTop(anchor.bottom() + 1);
    else if (size.height() <= above)
        placed.moveBottom(anchor.top() - 1);
    else // room on neither side: over the anchor, as near under it as the screen allows
        placed.moveTop(qBound(available.top(), anchor.bottom() + 1, available.bottom() - size.height() + 1));
    return placed;
}

EditionsPopup::EditionsPopup(const QString &primary, const QStringList &bases, const QString &build,
                             const QStringList &basesChecked, const QStringList &extrasChecked, QWidget *parent)
    : QFrame(parent, Qt::Popup), primaryEdition(primary), buildNumber(build)
{
    setObjectName(QStringLiteral("editionsPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(tr("多版本"));
    setAccessibleDescription(tr("勾选 ISO 中同时包含的版本；按 Esc 或“完成”关闭"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 10);
    outer->setSpacing(6);
    // A long list on a short screen scrolls instead of leaving the screen.
    scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("editionsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The checks take the keyboard, not the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    body = new QWidget;
    body->setObjectName(QStringLiteral("editionsBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(14, 12, 14, 4);
    column->setSpacing(8);

    column->addWidget(title(tr("同时包含的版本")));
    for (const QString &code : bases) {
        if (code == primary)
            continue;
        QCheckBox *box = check(code, basesChecked.contains(code));
        baseChecks << box;
        connect(box, &QCheckBox::toggled, this, [this]() {
            fillExtras(checkedExtras());
            report();
        });
    }
    baseGrid = new QGridLayout;
    column->addLayout(baseGrid);
    placeChecks(baseGrid, baseChecks);
    if (baseChecks.isEmpty())
        column->addWidget(new QLabel(tr("此构建没有其他版本")));

    column->addWidget(title(tr("附加版本（由上面的版本转换而来）")));
    extraGrid = new QGridLayout;
    column->addLayout(extraGrid);
    noExtras = new QLabel(tr("所选版本在此构建中没有附加版本"));
    column->addWidget(noExtras);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    doneButton = new QPushButton(tr("完成"));
    doneButton->setObjectName(QStringLiteral("editionsDone"));
    doneButton->setAutoDefault(false);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(14, 0, 14, 0);
    buttonRow->addStretch(1);
    buttonRow->addWidget(doneButton);
    outer->addLayout(buttonRow);
    connect(doneButton, &QPushButton::clicked, this, &QWidget::close);

    fillExtras(extrasChecked);
}

QStringList EditionsPopup::checkedBases() const
{
    QStringList checked;
    for (QCheckBox *box : baseChecks) {
        if (box->isChecked())
            checked << box->objectName();
    }
    return checked;
}

QStringList EditionsPopup::checkedExtras() const
{
    QStringList checked;
    for (QCheckBox *box : extraChecks) {
        if (box->isChecked())
            checked << box->objectName();
    }
    return checked;
}

void EditionsPopup::showBy(QWidget *anchor)
{
    anchorWidget = anchor;
    fit();
    // The keyboard starts in the list: Tab walks the checks and the button,
    // Space ticks, Escape closes.
    QWidget *first = !baseChecks.isEmpty() ? baseChecks.first()
            : !extraChecks.isEmpty()       ? extraChecks.first()
                                           : static_cast<QWidget *>(doneButton);
    first->setFocus(Qt::PopupFocusReason);
    show();
}

void EditionsPopup::placeChecks(QGridLayout *grid, const QList<QCheckBox *> &boxes)
{
    while (QLayoutItem *item = grid->takeAt(0))
        delete item;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    for (int column = 0; column < 2; ++column)
        grid->setColumnStretch(column, 0);
    for (int i = 0; i < boxes.size(); ++i) {
        grid->addWidget(boxes.at(i), i / columns, i % columns);
        // Shown now, not on the layout's later turn: the size measured next
        // counts it.
        boxes.at(i)->show();
    }
}

// What can be derived follows the base editions checked: a name no longer
// offered is dropped with its check.
void EditionsPopup::fillExtras(const QStringList &checked)
{
    qDeleteAll(extraChecks);
    extraChecks.clear();
    const QStringList offered =
            CatalogueOffer::additionalEditions(QStringList{ primaryEdition } + checkedBases(), buildNumber);
    for (const QString &name : offered) {
        QCheckBox *box = check(name, checked.contains(name));
        extraChecks << box;
        connect(box, &QCheckBox::toggled, this, &EditionsPopup::report);
    }
    placeChecks(extraGrid, extraChecks);
    noExtras->setVisible(offered.isEmpty());
    // The tab order follows the reading order: the new checks before the button.
    QWidget *previous = !baseChecks.isEmpty() ? static_cast<QWidget *>(baseChecks.last()) : nullptr;
    for (QCheckBox *box : std::as_const(extraChecks)) {
        if (previous)
            setTabOrder(previous, box);
        previous = box;
    }
    if (previous)
        setTabOrder(previous, doneButton);
    fit();
}

void EditionsPopup::fit()
{
    if (!anchorWidget)
        return;
    const QRect anchor(anchorWidget->mapToGlobal(QPoint(0, 0)), anchorWidget->size());
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = anchorWidget->screen();
    const QRect available = screen->availableGeometry();
    QWidget *window = anchorWidget->window();
    const QRect windowRect = window->isMaximized() || window->isFullScreen() ? QRect() : window->frameGeometry();

    // Everything but the checks: the frame, the margins and the button row.
    const auto wantedSize = [this]() {
        body->layout()->invalidate();
        body->layout()->activate();
        layout()->invalidate();
        const QMargins margins = layout()->contentsMargins();
        const QSize bodyHint = body->sizeHint();
        return QSize(bodyHint.width() + margins.left() + margins.right() + 2 * frameWidth(),
                     bodyHint.height() + margins.top() + margins.bottom() + layout()->spacing()
                             + doneButton->sizeHint().height() + 2 * frameWidth());
    };
    columns = 2;
    placeChecks(baseGrid, baseChecks);
    placeChecks(extraGrid, extraChecks);
    QSize wanted = wantedSize();
    if (wanted.width() > available.width()) {
        columns = 1;
        placeChecks(baseGrid, baseChecks);
        placeChecks(extraGrid, extraChecks);
        wanted = wantedSize();
    }
    QRect placed = popupPlacement(anchor, wanted, available, windowRect);
    if (placed.height() < wanted.height()) {
        // Scrolling: room for the bar beside the checks.
        wanted.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        placed = popupPlacement(anchor, wanted, available, windowRect);
    }
    setGeometry(placed);
}

void EditionsPopup::report()
{
    Q_EMIT changed(checkedBases(), checkedExtras());
}
