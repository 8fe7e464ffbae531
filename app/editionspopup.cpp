#include "app/editionspopup.h"

#include "client/catalogueoffer.h"
#include "client/servicenames.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Checks in two columns, so that a long list stays short.
QGridLayout *grid()
{
    auto *layout = new QGridLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(4);
    return layout;
}

QCheckBox *check(const QString &code, bool checked)
{
    auto *box = new QCheckBox(ServiceNames::editionName(code, QString()));
    box->setObjectName(code);
    box->setChecked(checked);
    return box;
}

} // namespace

EditionsPopup::EditionsPopup(const QString &primary, const QStringList &bases, const QString &build,
                             const QStringList &basesChecked, const QStringList &extrasChecked, QWidget *parent)
    : QFrame(parent, Qt::Popup), primaryEdition(primary), buildNumber(build)
{
    setObjectName(QStringLiteral("editionsPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *basesTitle = new QLabel(tr("同时包含的版本"));
    basesTitle->setObjectName(QStringLiteral("sub"));
    column->addWidget(basesTitle);
    QGridLayout *baseGrid = grid();
    for (const QString &code : bases) {
        if (code == primary)
            continue;
        QCheckBox *box = check(code, basesChecked.contains(code));
        baseGrid->addWidget(box, int(baseChecks.size()) / 2, int(baseChecks.size()) % 2);
        baseChecks << box;
        connect(box, &QCheckBox::toggled, this, [this]() {
            fillExtras(checkedExtras());
            report();
        });
    }
    column->addLayout(baseGrid);
    if (baseChecks.isEmpty())
        column->addWidget(new QLabel(tr("此构建没有其他版本")));

    auto *extrasTitle = new QLabel(tr("附加版本（由上面的版本转换而来）"));
    extrasTitle->setObjectName(QStringLiteral("sub"));
    column->addWidget(extrasTitle);
    extrasLayout = new QVBoxLayout;
    extrasLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(extrasLayout);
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

// What can be derived follows the base editions checked: a name no longer
// offered is dropped with its check.
void EditionsPopup::fillExtras(const QStringList &checked)
{
    extraChecks.clear();
    while (QLayoutItem *item = extrasLayout->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            while (QLayoutItem *cell = inner->takeAt(0)) {
                delete cell->widget();
                delete cell;
            }
        }
        delete item->widget();
        delete item;
    }
    const QStringList offered =
            CatalogueOffer::additionalEditions(QStringList{ primaryEdition } + checkedBases(), buildNumber);
    QGridLayout *extraGrid = grid();
    for (const QString &name : offered) {
        QCheckBox *box = check(name, checked.contains(name));
        extraGrid->addWidget(box, int(extraChecks.size()) / 2, int(extraChecks.size()) % 2);
        extraChecks << box;
        connect(box, &QCheckBox::toggled, this, &EditionsPopup::report);
    }
    extrasLayout->addLayout(extraGrid);
    if (offered.isEmpty()) {
        auto *none = new QLabel(tr("所选版本在此构建中没有附加版本"));
        extrasLayout->addWidget(none);
    }
    adjustSize();
}

void EditionsPopup::report()
{
    Q_EMIT changed(checkedBases(), checkedExtras());
}
