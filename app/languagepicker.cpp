#include "app/languagepicker.h"

#include "chrome/fluentcombo.h"
#include "i18n/uilanguage.h"

#include <QHBoxLayout>
#include <QLabel>

LanguagePicker::LanguagePicker(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    note = new QLabel(tr("重新启动后生效"));
    note->setObjectName(QStringLiteral("languageNote"));
    note->hide();

    combo = new FluentCombo;
    combo->setToolTip(tr("界面语言（重新启动 Kilnworth 后生效）"));
    combo->setAccessibleName(tr("界面语言"));
    combo->setAccessibleDescription(tr("重新启动 Kilnworth 后生效"));
    combo->addItem(tr("跟随系统"), QString());
    // Each language named in itself, so that a user who cannot read the
    // current interface still finds their own.
    combo->addItem(QStringLiteral("中文"), QStringLiteral("zh"));
    combo->addItem(QStringLiteral("English"), QStringLiteral("en"));

    choiceAtStart = UiLanguage::savedChoice();
    combo->setCurrentIndex(qMax(0, combo->findData(choiceAtStart)));

    row->addWidget(note);
    row->addWidget(combo);
    connect(combo, &QComboBox::currentIndexChanged, this, &LanguagePicker::onChosen);
}

void LanguagePicker::onChosen()
{
    const QString choice = combo->currentData().toString();
    UiLanguage::saveChoice(choice);
    note->setVisible(choice != choiceAtStart);
}
