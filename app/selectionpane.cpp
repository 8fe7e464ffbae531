#include "app/selectionpane.h"

#include "app/buildtablemodel.h"
#include "app/buildtableview.h"
#include "app/editionspopup.h"
#include "chrome/elidinglabel.h"
#include "chrome/fluentcombo.h"
#include "chrome/pathedit.h"
#include "chrome/plaintooltip.h"
#include "client/catalogue/catalogueoffer.h"
#include "client/catalogue/servicenames.h"
#include "client/catalogue/catalogueclient.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCollator>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>

namespace {

const QString OutputKey = QStringLiteral("outputDirectory");
const QString ArchitectureKey = QStringLiteral("architectureFilter");
const QString LanguageKey = QStringLiteral("language");
const QString EditionKey = QStringLiteral("edition");
const QString UpdatesKey = QStringLiteral("integrateUpdates");
const QString EsdKey = QStringLiteral("useEsd");

void store(const QString &key, const QVariant &value)
{
    QSettings().setValue(key, value);
}

QString defaultOutputDirectory()
{
    // The user's Downloads folder exists on every desktop; a fixed drive
    // letter does not.
    QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return base + QStringLiteral("/Kilnworth/ISO");
}

QString choicePrompt()
{
    return SelectionPane::tr("请选择上方构建（优先选 Feature Update，不要选 Cumulative Update）");
}

// The name in the interface language where the code is a known one, else
// the service's own name; the code beside it is what the service and the
// remembered choice go by.
QString codeItemText(const QString &code, const QJsonObject &fancy, bool language)
{
    const QString serviceName = fancy.value(code).toString();
    const QString name = language ? ServiceNames::languageName(code, serviceName)
                                  : ServiceNames::editionName(code, serviceName);
    return name == code ? code : QStringLiteral("%1 (%2)").arg(name, code);
}

// The nearest folder that exists at or above path, for a folder dialog to
// open in; the home folder when there is none.
QString nearestExisting(const QString &path)
{
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path.trimmed()));
    if (CatalogueOffer::isFullPath(folder)) {
        while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
            const QString parent = QFileInfo(folder).path();
            if (parent == folder)
                break;
            folder = parent;
        }
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

} // namespace

SelectionPane::SelectionPane(CatalogueClient *catalogue, QWidget *parent)
    : QWidget(parent), client(catalogue), model(new BuildTableModel(this))
{
    columns = new QBoxLayout(QBoxLayout::TopToBottom, this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(8);
    listColumn = new QVBoxLayout;
    listColumn->setSpacing(8);
    optionsColumn = new QVBoxLayout;
    optionsColumn->setSpacing(8);
    columns->addLayout(listColumn, 1);
    columns->addLayout(optionsColumn, 0);
    buildList(listColumn);
    buildOptions(optionsColumn);
    loadSettings();

    connect(client, &CatalogueClient::buildsReady, this, &SelectionPane::onBuilds);
    // The list kept from the last visit, until the service's own arrives;
    // the choice stays across the refresh where the new list has it.
    connect(client, &CatalogueClient::cachedBuildsReady, this, &SelectionPane::onBuilds);
    connect(client, &CatalogueClient::langsReady, this, &SelectionPane::onLangs);
    connect(client, &CatalogueClient::langsFailed, this, &SelectionPane::onLangsFailed);
    connect(client, &CatalogueClient::editionsReady, this, &SelectionPane::onEditions);
    connect(client, &CatalogueClient::editionsFailed, this, &SelectionPane::onEditionsFailed);
}

void SelectionPane::buildList(QVBoxLayout *column)
{
    auto *filters = new QHBoxLayout;
    archCombo = new FluentCombo;
    archCombo->setObjectName(QStringLiteral("archFilter"));
    archCombo->setAccessibleName(tr("架构"));
    archCombo->addItem(tr("全部架构"), QStringLiteral("all"));
    archCombo->addItem(QStringLiteral("x64 (amd64)"), QStringLiteral("amd64"));
    archCombo->addItem(QStringLiteral("ARM64"), QStringLiteral("arm64"));
    archCombo->addItem(QStringLiteral("x86"), QStringLiteral("x86"));
    searchEdit = new QLineEdit;
    searchEdit->setObjectName(QStringLiteral("search"));
    searchEdit->setPlaceholderText(tr("搜索版本 / 标题，例如 26100、Windows 11、22H2"));
    searchEdit->setAccessibleName(tr("搜索构建"));
    searchEdit->setAccessibleDescription(searchEdit->placeholderText());
    matchLabel = new QLabel;
    matchLabel->setObjectName(QStringLiteral("matchCount"));
    matchLabel->setTextFormat(Qt::PlainText);
    filters->addWidget(new QLabel(tr("架构")), 0);
    filters->addWidget(archCombo, 0);
    filters->addWidget(searchEdit, 1);
    filters->addWidget(matchLabel, 0);
    column->addLayout(filters);

    table = new BuildTableView;
    table->setObjectName(QStringLiteral("buildTable"));
    table->setAccessibleName(tr("构建列表"));
    table->setAccessibleDescription(tr("方向键或 Enter 选择构建"));
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->setVisible(false);
    // Every row is one line high: the view need not measure rows it does not show.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Tab leaves the list instead of walking its cells (choosing every build
    // on the way); the arrows move its row.
    table->setTabKeyNavigation(false);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Newest first until a header is clicked: the catalogue's own order.
    header->setSortIndicator(BuildList::CreatedColumn, Qt::DescendingOrder);
    // Columns sized to their contents measure the rows in view only.
    header->setResizeContentsPrecision(0);
    header->setSectionResizeMode(BuildList::TitleColumn, QHeaderView::Stretch);
    for (int section = BuildList::BuildColumn; section < BuildList::ColumnCount; ++section)
        header->setSectionResizeMode(section, QHeaderView::ResizeToContents);
    column->addWidget(table, 1);

    selectedLabel = new ElidingLabel(Qt::ElideRight);
    selectedLabel->setObjectName(QStringLiteral("selected"));
    selectedLabel->setText(choicePrompt());
    column->addWidget(selectedLabel, 0);

    connect(archCombo, &QComboBox::currentIndexChanged, this, &SelectionPane::onFilter);
    connect(searchEdit, &QLineEdit::textChanged, this, &SelectionPane::onFilter);
    connect(header, &QHeaderView::sortIndicatorChanged, model, &BuildTableModel::sort);
    connect(model, &BuildTableModel::refilled, this, &SelectionPane::showChosenRow);
    // A build is chosen by the user's pick alone: a click, an arrow key or
    // Enter selects its row. The keyboard arriving in the list (which only
    // moves the current cell) chooses nothing.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this]() {
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        if (rows.isEmpty())
            showChosenRow(); // a Ctrl+click took the highlight off the chosen build
        else
            onRowChosen(rows.first().row());
    });
    connect(table, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        onRowChosen(index.row());
    });
    // A click on the chosen row retries its lists after a failure (and does
    // nothing otherwise).
    connect(table, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { onRowChosen(index.row()); });
}

void SelectionPane::buildOptions(QVBoxLayout *column)
{
    auto *options = new QGroupBox(tr("转换选项"));
    form = new QFormLayout(options);
    langCombo = new FluentCombo;
    langCombo->setObjectName(QStringLiteral("language"));
    langCombo->setAccessibleName(tr("语言"));
    editionCombo = new FluentCombo;
    editionCombo->setObjectName(QStringLiteral("edition"));
    editionCombo->setAccessibleName(tr("版本"));
    // Measured for a typical name rather than for what they hold now: the
    // column keeps its width while the lists load, fail or fill.
    for (FluentCombo *combo : { langCombo, editionCombo }) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(18);
        connect(combo, &QComboBox::currentIndexChanged, combo,
                [combo]() { combo->setToolTip(combo->currentText().isEmpty() ? QString() : plainToolTip(combo->currentText())); });
    }
    checks = new QBoxLayout(QBoxLayout::LeftToRight);
    updatesCheck = new QCheckBox(tr("集成最新更新（推荐，影响最终版本号）"));
    updatesCheck->setObjectName(QStringLiteral("integrateUpdates"));
    updatesCheck->setChecked(true);
    esdCheck = new QCheckBox(tr("使用 ESD 高压缩（体积更小，转换更慢）"));
    esdCheck->setObjectName(QStringLiteral("useEsd"));
    checks->addWidget(updatesCheck);
    checks->addWidget(esdCheck);
    checks->addStretch(1);
    auto *outputRow = new QHBoxLayout;
    outputEdit = new PathEdit(defaultOutputDirectory());
    outputEdit->setObjectName(QStringLiteral("outputFolder"));
    outputEdit->setAccessibleName(tr("ISO 输出目录"));
    auto *browseButton = new QPushButton(tr("浏览…"));
    browseButton->setObjectName(QStringLiteral("browseOutput"));
    browseButton->setAccessibleDescription(tr("选择 ISO 输出目录"));
    outputRow->addWidget(outputEdit, 1);
    outputRow->addWidget(browseButton, 0);
    // Further editions in the same ISO, beside the edition box: a row of
    // their own would cost a short screen its room.
    auto *editionRow = new QHBoxLayout;
    moreEditionsButton = new QPushButton;
    moreEditionsButton->setObjectName(QStringLiteral("moreEditions"));
    moreEditionsButton->setEnabled(false);
    editionRow->addWidget(editionCombo, 1);
    editionRow->addWidget(moreEditionsButton, 0);
    form->addRow(tr("语言"), langCombo);
    form->addRow(tr("版本"), editionRow);
    form->addRow(new QLabel, checks);
    form->addRow(tr("ISO 输出目录"), outputRow);
    // Side by side, the options keep their own height; the list takes the rest.
    column->addWidget(options, 0);
    column->addStretch(1);

    connect(browseButton, &QPushButton::clicked, this, &SelectionPane::onBrowse);
    connect(moreEditionsButton, &QPushButton::clicked, this, &SelectionPane::onMoreEditions);
    showEditionsSummary();
    connect(langCombo, &QComboBox::currentIndexChanged, this, &SelectionPane::onLangChanged);
    // The edition the user picks is kept across a change of language.
    connect(editionCombo, &QComboBox::currentIndexChanged, this, [this]() {
        const QString edition = editionCombo->currentData().toString();
        if (!edition.isEmpty())
            preferredEdition = edition;
        keepOfferedEditions();
    });
}

// Written as they change, so that nothing depends on a clean exit. The
// language and edition follow the user's picks only: a list that lacks the
// preferred code falls back without forgetting it.
void SelectionPane::loadSettings()
{
    const QSettings settings;
    const QString output = settings.value(OutputKey).toString();
    if (!output.trimmed().isEmpty())
        outputEdit->setText(output);
    const int architecture = archCombo->findData(settings.value(ArchitectureKey).toString());
    if (architecture >= 0)
        archCombo->setCurrentIndex(architecture);
    preferredLanguage = settings.value(LanguageKey).toString();
    preferredEdition = settings.value(EditionKey, preferredEdition).toString();
    updatesCheck->setChecked(settings.value(UpdatesKey, updatesCheck->isChecked()).toBool());
    esdCheck->setChecked(settings.value(EsdKey, esdCheck->isChecked()).toBool());

    connect(outputEdit, &QLineEdit::textChanged, this, [](const QString &text) { store(OutputKey, text.trimmed()); });
    connect(archCombo, &QComboBox::currentIndexChanged, this,
            [this]() { store(ArchitectureKey, archCombo->currentData()); });
    // A list that shows only its loading or failure note has no code to keep.
    connect(langCombo, &QComboBox::activated, this, [this]() {
        const QString code = langCombo->currentData().toString();
        if (code.isEmpty())
            return;
        preferredLanguage = code;
        store(LanguageKey, preferredLanguage);
    });
    connect(editionCombo, &QComboBox::activated, this, [this]() {
        const QString code = editionCombo->currentData().toString();
        if (code.isEmpty())
            return;
        preferredEdition = code;
        store(EditionKey, preferredEdition);
    });
    connect(updatesCheck, &QCheckBox::toggled, this, [](bool on) { store(UpdatesKey, on); });
    connect(esdCheck, &QCheckBox::toggled, this, [](bool on) { store(EsdKey, on); });
}

void SelectionPane::addOptionRow(const QString &label, QLayout *row)
{
    form->addRow(label, row);
}

void SelectionPane::setActions(QWidget *actions)
{
    actionsRow = actions;
    setArrangement(current);
}

void SelectionPane::setArrangement(Arrangement arrangement)
{
    current = arrangement;
    const bool sideBySide = arrangement == Arrangement::SideBySide;
    columns->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    columns->setSpacing(sideBySide ? 14 : 8);
    // Side by side, the options share the room the window gains beyond its
    // minimum, so that their boxes show whole names where the list's
    // columns would only grow wider.
    columns->setStretch(0, sideBySide ? 3 : 1);
    columns->setStretch(1, sideBySide ? 2 : 0);
    // The two checks side by side would make the narrow column too wide.
    checks->setDirection(sideBySide ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (actionsRow) {
        // Adding a widget takes it out of the layout that held it.
        QVBoxLayout *column = sideBySide ? listColumn : optionsColumn;
        if (column->indexOf(actionsRow) < 0)
            column->addWidget(actionsRow, 0);
    }
    remeasureLayouts(this);
}

void SelectionPane::setListRows(int rows)
{
    ensurePolished();
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height()
                            + rows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
}

int SelectionPane::listRowHeight() const
{
    return table->verticalHeader()->defaultSectionSize();
}

void SelectionPane::setTight(bool tight)
{
    form->setVerticalSpacing(tight ? 4 : -1);
}

// ---- Build list ----------------------------------------------------------

void SelectionPane::onBuilds(const QList<UupBuild> &builds)
{
    model->setBuilds(builds);
    if (!pendingUuid.isEmpty() && model->rowOf(pendingUuid) >= 0) {
        const int row = model->rowOf(pendingUuid);
        pendingUuid.clear();
        table->setCurrentIndex(model->index(row, 0));
    }
}

void SelectionPane::onFilter()
{
    model->setFilter(archCombo->currentData().toString(), searchEdit->text());
}

// The highlighted row is always the chosen build: it is highlighted again
// where the refilled table shows it, and when the table no longer shows it
// the choice is given up rather than kept out of sight.
void SelectionPane::showChosenRow()
{
    const qsizetype count = model->list().size();
    matchLabel->setText(tr("共 %1 个构建", nullptr, int(qMin<qsizetype>(count, INT_MAX))).arg(count));
    const int row = model->rowOf(chosen.uuid);
    const QSignalBlocker blocker(table->selectionModel());
    if (row >= 0) {
        const QModelIndex index = model->index(row, qMax(0, table->currentIndex().column()));
        table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table->scrollTo(index);
        return;
    }
    table->selectionModel()->clear();
    if (!chosen.uuid.isEmpty())
        clearChoice();
}

void SelectionPane::clearChoice()
{
    chosen = UupBuild();
    showSummary();
    setListState(langCombo, ListState::Idle);
    setListState(editionCombo, ListState::Idle);
}

// ---- Language and edition ------------------------------------------------

void SelectionPane::onRowChosen(int row)
{
    if (row < 0 || row >= model->rowCount())
        return;
    const UupBuild &build = model->buildAt(row);
    // The same build again (another cell of its row, a click, a key) keeps
    // the languages and editions already chosen, unless their query failed.
    if (!chosen.uuid.isEmpty() && build.uuid == chosen.uuid && langState != ListState::Failed
        && editionState != ListState::Failed)
        return;
    chosen = build;
    // A build of its own: one edition again, unless it is the restored job's.
    alsoBases.clear();
    extras.clear();
    if (chosen.uuid == restored.build.uuid) {
        alsoBases = restored.editions.mid(1);
        extras = restored.extraEditions;
    }
    showSummary();
    setListState(langCombo, ListState::Loading);
    setListState(editionCombo, ListState::Idle);
    client->fetchLangs(chosen.uuid);
}

void SelectionPane::setListState(FluentCombo *combo, ListState state)
{
    if (combo == langCombo)
        langState = state;
    else
        editionState = state;
    if (state != ListState::Loaded) {
        const QSignalBlocker blocker(combo);
        combo->clear();
    }
    QString placeholder;
    switch (state) {
    case ListState::Idle:
        break;
    case ListState::Loading:
        placeholder = tr("正在加载…");
        break;
    case ListState::Failed:
        placeholder = tr("加载失败");
        break;
    case ListState::Loaded:
        if (combo->count() == 0)
            placeholder = combo == langCombo ? tr("此构建不提供 ISO，请选择 Feature Update")
                                             : tr("此语言没有可制作 ISO 的版本");
        break;
    }
    combo->setPlaceholderText(placeholder);
    if (combo == editionCombo)
        keepOfferedEditions();
}

void SelectionPane::fillCodeCombo(FluentCombo *combo, const QStringList &codes, const QJsonObject &fancy,
                                  const QStringList &preferred)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    int current = -1;
    int rank = int(preferred.size());
    QList<QPair<QString, QString>> items; // the text shown, the code
    for (const QString &code : codes)
        items.append({ codeItemText(code, fancy, combo == langCombo), code });
    if (combo == langCombo) {
        // Languages in the order a reader looks for them: by the names
        // shown, as the interface language sorts them (pinyin for Chinese).
        // This departs from the service's order, which follows its codes.
        QCollator collator(QLocale(tr("zh_CN", "the interface language's locale, for sorting names")));
        collator.setNumericMode(true);
        std::stable_sort(items.begin(), items.end(),
                         [&collator](const auto &a, const auto &b) { return collator.compare(a.first, b.first) < 0; });
    }
    for (const auto &[text, code] : std::as_const(items)) {
        combo->addItem(text, code);
        // The earliest preference present wins; among equal codes the last.
        const int wanted = int(preferred.indexOf(code));
        if (wanted >= 0 && wanted <= rank) {
            rank = wanted;
            current = combo->count() - 1;
        }
    }
    combo->setCurrentIndex(current >= 0 ? current : 0);
}

void SelectionPane::onLangs(const QStringList &serviceCodes, const QJsonObject &fancy, const QString &uuid)
{
    if (uuid != chosen.uuid)
        return; // a late answer for an earlier choice
    const QStringList codes = CatalogueOffer::isoLanguages(serviceCodes);
    // A remembered choice wins; a first-time user gets the system's language.
    const QString wanted = preferredLanguage.isEmpty()
            ? CatalogueOffer::firstUseLanguage(QLocale().name(), codes)
            : preferredLanguage;
    fillCodeCombo(langCombo, codes, fancy, { wanted, QStringLiteral("zh-cn") });
    setListState(langCombo, ListState::Loaded);
    onLangChanged();
}

void SelectionPane::onLangsFailed(const QString &uuid, const CatalogueResult &)
{
    if (uuid != chosen.uuid)
        return;
    setListState(langCombo, ListState::Failed);
    setListState(editionCombo, ListState::Idle);
}

void SelectionPane::onLangChanged()
{
    const QString lang = langCombo->currentData().toString();
    // The editions shown belong to the language asked for; until its answer
    // comes there are none, so Start cannot pair one language's edition
    // with another language.
    if (!chosen.uuid.isEmpty() && !lang.isEmpty()) {
        setListState(editionCombo, ListState::Loading);
        client->fetchEditions(chosen.uuid, lang);
    } else {
        setListState(editionCombo, ListState::Idle);
    }
}

void SelectionPane::onEditions(const QStringList &codes, const QJsonObject &fancy, const QString &uuid,
                               const QString &lang)
{
    if (uuid != chosen.uuid || lang != langCombo->currentData().toString())
        return; // a late answer for an earlier build or language
    fillCodeCombo(editionCombo, CatalogueOffer::isoEditions(codes), fancy,
                  { preferredEdition, QStringLiteral("PROFESSIONAL") });
    setListState(editionCombo, ListState::Loaded);
}

void SelectionPane::onEditionsFailed(const QString &uuid, const QString &lang, const CatalogueResult &)
{
    if (uuid != chosen.uuid || lang != langCombo->currentData().toString())
        return;
    setListState(editionCombo, ListState::Failed);
}

void SelectionPane::keepOfferedEditions()
{
    const QString primary = editionCombo->currentData().toString();
    moreEditionsButton->setEnabled(editionState == ListState::Loaded && !primary.isEmpty());
    // While the list loads, the choice waits for it (a restored job's too).
    if (editionState != ListState::Loaded) {
        showEditionsSummary();
        return;
    }
    QStringList offered;
    for (int i = 0; i < editionCombo->count(); ++i)
        offered << editionCombo->itemData(i).toString();
    QStringList bases;
    for (const QString &code : std::as_const(alsoBases)) {
        if (code != primary && offered.contains(code))
            bases << code;
    }
    alsoBases = bases;
    const QStringList derivable = CatalogueOffer::additionalEditions(QStringList{ primary } + alsoBases, chosen.build);
    QStringList kept;
    for (const QString &name : std::as_const(extras)) {
        if (derivable.contains(name))
            kept << name;
    }
    extras = kept;
    showEditionsSummary();
}

void SelectionPane::showEditionsSummary()
{
    QStringList parts;
    if (!alsoBases.isEmpty())
        parts << tr("同时包含 %1").arg(ServiceNames::editionsText(alsoBases));
    if (!extras.isEmpty())
        parts << tr("附加 %1").arg(ServiceNames::editionsText(extras));
    const int added = int(alsoBases.size() + extras.size());
    moreEditionsButton->setText(added == 0 ? tr("多版本…") : tr("多版本（+%1）").arg(added));
    moreEditionsButton->setToolTip(plainToolTip(parts.isEmpty() ? tr("只含所选版本") : parts.join(tr("；"))));
    moreEditionsButton->setAccessibleName(tr("多版本"));
    moreEditionsButton->setAccessibleDescription(parts.isEmpty() ? tr("只含所选版本") : parts.join(tr("；")));
    showSummary();
}

void SelectionPane::showSummary()
{
    if (!selectedLabel)
        return;
    // (A catalogue row without an id is still a choice the line names.)
    if (chosen.uuid.isEmpty() && chosen.title.isEmpty() && chosen.build.isEmpty()) {
        if (!pendingUuid.isEmpty() && pendingUuid == restored.build.uuid)
            selectedLabel->setText(tr("任务：%1").arg(requestSummary(restored)));
        else
            selectedLabel->setText(choicePrompt());
        return;
    }
    QString text = tr("已选：%1  |  %2  |  %3").arg(chosen.title, chosen.build, chosen.arch);
    const QStringList further = alsoBases + extras;
    if (!further.isEmpty())
        text += tr("  |  另含 %1").arg(ServiceNames::editionsText(further));
    selectedLabel->setText(text);
}

QString SelectionPane::requestSummary(const JobRequest &request)
{
    QStringList parts{ request.build.title, request.build.build, request.build.arch,
                       ServiceNames::languageName(request.lang, QString()),
                       ServiceNames::editionsText(request.editions + request.extraEditions) };
    parts.removeAll(QString());
    return parts.join(QStringLiteral("  |  "));
}

void SelectionPane::onMoreEditions()
{
    QStringList offered;
    for (int i = 0; i < editionCombo->count(); ++i)
        offered << editionCombo->itemData(i).toString();
    auto *popup = new EditionsPopup(editionCombo->currentData().toString(), offered, chosen.build, alsoBases, extras, this);
    connect(popup, &EditionsPopup::changed, this, [this](const QStringList &bases, const QStringList &derived) {
        alsoBases = bases;
        extras = derived;
        showEditionsSummary();
    });
    popup->showBy(moreEditionsButton);
}

void SelectionPane::onBrowse()
{
    const QString picked = QFileDialog::getExistingDirectory(this, tr("选择 ISO 输出目录"),
                                                             nearestExisting(outputEdit->text()),
                                                             QFileDialog::ShowDirsOnly);
    if (!picked.isEmpty())
        outputEdit->setText(QDir::toNativeSeparators(picked));
}

// ---- The request ---------------------------------------------------------

bool SelectionPane::request(JobRequest *request, QString *title, QString *problem) const
{
    const QString lang = langCombo->currentData().toString();
    const QString edition = editionCombo->currentData().toString();
    const auto refuse = [title, problem](const QString &heading, const QString &text) {
        *title = heading;
        *problem = text;
        return false;
    };
    if (chosen.uuid.isEmpty())
        return refuse(tr("未选择构建"), tr("请先在列表中选择一个 Windows 构建。"));
    if (langState == ListState::Failed || editionState == ListState::Failed)
        return refuse(tr("配置未完成"), tr("语言或版本列表加载失败，请再次点击所选构建重试。"));
    if (langState == ListState::Loaded && langCombo->count() == 0)
        return refuse(tr("此构建不提供 ISO"), tr("所选构建没有可制作 ISO 的语言（例如累积更新 Cumulative Update）。"
                                                 "请选择一个功能更新（Feature Update）构建。"));
    if (editionState == ListState::Loaded && editionCombo->count() == 0)
        return refuse(tr("此语言不提供 ISO"), tr("所选语言没有可制作 ISO 的版本，请换一种语言或构建。"));
    if (lang.isEmpty() || edition.isEmpty())
        return refuse(tr("配置未完成"), tr("语言和版本列表尚未加载完成，请稍候重试。"));
    const QString output = outputEdit->text().trimmed();
    if (output.isEmpty())
        return refuse(tr("未设置输出目录"), tr("请设置 ISO 输出目录。"));
    if (!CatalogueOffer::isFullPath(QDir::fromNativeSeparators(output)))
        return refuse(tr("输出目录不是完整路径"),
                      tr("请填写完整路径，例如 %1，或点击“浏览…”选择文件夹。")
                              .arg(QDir::toNativeSeparators(defaultOutputDirectory())));
    JobRequest made;
    made.build = chosen;
    made.lang = lang;
    made.editions = QStringList{ edition } + alsoBases;
    made.extraEditions = extras;
    made.updates = updatesCheck->isChecked();
    made.esd = esdCheck->isChecked();
    made.outputDir = output;
    for (int i = 0; i < langCombo->count(); ++i)
        made.offeredLangs << langCombo->itemData(i).toString();
    for (int i = 0; i < editionCombo->count(); ++i)
        made.offeredEditions << editionCombo->itemData(i).toString();
    *request = made;
    return true;
}

void SelectionPane::showRequest(const JobRequest &shown)
{
    if (shown.build.uuid.isEmpty())
        return;
    restored = shown;
    preferredLanguage = shown.lang;
    if (!shown.editions.isEmpty())
        preferredEdition = shown.editions.first();
    {
        const QSignalBlocker blockUpdates(updatesCheck);
        const QSignalBlocker blockEsd(esdCheck);
        updatesCheck->setChecked(shown.updates);
        esdCheck->setChecked(shown.esd);
    }
    if (!shown.outputDir.isEmpty()) {
        const QSignalBlocker blocker(outputEdit);
        outputEdit->setText(QDir::toNativeSeparators(shown.outputDir));
    }
    const int row = model->rowOf(shown.build.uuid);
    if (row >= 0) {
        table->setCurrentIndex(model->index(row, 0));
    } else {
        pendingUuid = shown.build.uuid;
        showSummary();
    }
}

void remeasureLayouts(QWidget *root)
{
    const QList<QLayout *> layouts = root->findChildren<QLayout *>();
    for (QLayout *layout : layouts)
        layout->invalidate();
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        widget->updateGeometry();
    root->updateGeometry();
}
