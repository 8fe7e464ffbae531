#include "app/mainwindow.h"

#include "app/finishbox.h"
#include "app/jobnotifier.h"
#include "app/languagepicker.h"
#include "app/selectionpane.h"
#include "chrome/elidinglabel.h"
#include "chrome/plaintooltip.h"
#include "chrome/fluentcombo.h"
#include "chrome/fluenttheme.h"
#include "chrome/fluenttitlebar.h"
#include "client/catalogueoffer.h"
#include "client/jobfiles.h"
#include "client/keptuups.h"
#include "client/logtext.h"
#include "client/proxysettings.h"
#include "client/runfolderrules.h"
#include "client/servicenames.h"
#include "client/uupclient.h"
#include "client/workfolderrule.h"
#include "platform/filelisting.h"
#include "platform/nativewindow.h"
#include "platform/platform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextCursor>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <numeric>

namespace {

constexpr int UnfilteredRowCap = 400;

QString defaultOutputDirectory()
{
    // The user's Downloads folder exists on every desktop; a fixed drive
    // letter does not.
    QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return base + QStringLiteral("/Kilnworth/ISO");
}

// A message box whose text may come from the service, a pack or a run: shown
// as plain text, so that markup in it neither formats nor makes links.
void showPlainMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString dateText(qint64 created)
{
    if (created <= 0)
        return QStringLiteral("—");
    return QDateTime::fromSecsSinceEpoch(created).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString choicePrompt()
{
    return MainWindow::tr("请选择上方构建（优先选 Feature Update，不要选 Cumulative Update）");
}

// The searched texts of a build, folded once. The separator cannot occur in
// a trimmed search typed into a line edit, so no match spans both fields.
QString searchKey(const UupBuild &build)
{
    return build.title.toCaseFolded() + QChar(u'\n') + build.build.toCaseFolded();
}

// "26100.2605" as numbers, so that 9 sorts before 10.
QList<qint64> buildNumberKey(const QString &text)
{
    QList<qint64> parts;
    for (const QStringView part : QStringView(text).split(u'.'))
        parts << part.toLongLong();
    return parts;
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

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , theme(new FluentTheme(this))
    , client(new UupClient(this))
{
    buildUi();
    loadSettings();
    connectClient();
    useStartupWorkDirectory();
    showWorkDirectory();
    client->setProxy(ProxySettings::load());
    // A run started by an earlier window (closed, or killed) is followed here.
    client->attachJob();
    client->fetchBuilds();
}

MainWindow::~MainWindow()
{
    Platform::setElevationOwner(0);
}

void MainWindow::buildUi()
{
    setWindowTitle(QStringLiteral("Kilnworth — Official Windows Images"));
    resize(1220, 860);
    setMinimumSize(900, 620);
    setWindowFlag(Qt::FramelessWindowHint, true);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto *root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    titleBar = new FluentTitleBar(central);
    root->addWidget(titleBar, 0);
    connect(titleBar, &FluentTitleBar::minimizeRequested, this, [this]() { animateMinimize(); });
    connect(titleBar, &FluentTitleBar::maximizeRequested, this, [this]() { toggleMaximized(); });
    connect(titleBar, &FluentTitleBar::closeRequested, this, [this]() {
        if (closing || confirmCloseDuringJob())
            animateClose();
    });
    titleBar->setMaximized(isMaximized());

    auto *content = new QWidget(central);
    contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(18, 14, 18, 14);
    contentLayout->setSpacing(10);

    // Header row
    auto *header = new QHBoxLayout;
    auto *subLabel = new QLabel(tr("Microsoft 官方 UUP → ISO  ·  一键下载制作"));
    subLabel->setObjectName(QStringLiteral("sub"));
    auto *refreshButton = new QPushButton(tr("刷新构建列表"));
    auto *openWorkDirButton = new QPushButton(tr("打开工作目录"));
    header->addWidget(subLabel);
    header->addStretch(1);
    header->addWidget(refreshButton);
    header->addWidget(openWorkDirButton);
    header->addWidget(new LanguagePicker);
    contentLayout->addLayout(header, 0);
    connect(refreshButton, &QPushButton::clicked, client, &UupClient::fetchBuilds);
    connect(openWorkDirButton, &QPushButton::clicked, this, &MainWindow::onOpenWorkDir);

    selectionPane = new SelectionPane(content);
    QVBoxLayout *top = selectionPane->listLayout();

    // Filter row
    auto *filters = new QHBoxLayout;
    archCombo = new FluentCombo;
    archCombo->addItem(tr("全部架构"), QStringLiteral("all"));
    archCombo->addItem(QStringLiteral("x64 (amd64)"), QStringLiteral("amd64"));
    archCombo->addItem(QStringLiteral("ARM64"), QStringLiteral("arm64"));
    archCombo->addItem(QStringLiteral("x86"), QStringLiteral("x86"));
    archCombo->setCurrentIndex(0);
    searchEdit = new QLineEdit;
    searchEdit->setPlaceholderText(tr("搜索版本 / 标题，例如 26100、Windows 11、22H2"));
    filters->addWidget(new QLabel(tr("架构")), 0);
    filters->addWidget(archCombo, 0);
    filters->addWidget(searchEdit, 1);
    matchLabel = new QLabel;
    matchLabel->setObjectName(QStringLiteral("matchCount"));
    matchLabel->setTextFormat(Qt::PlainText);
    filters->addWidget(matchLabel, 0);
    top->addLayout(filters);

    // Build table
    buildTable = new QTableWidget(0, 4);
    buildTable->setHorizontalHeaderLabels({ tr("构建标题"), tr("版本号"),
                                            tr("架构"), tr("收录时间") });
    buildTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    buildTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    buildTable->setSelectionMode(QAbstractItemView::SingleSelection);
    buildTable->setAlternatingRowColors(true);
    buildTable->verticalHeader()->setVisible(false);
    // Tab leaves the list instead of walking its cells (choosing every build
    // on the way); the arrows move its row.
    buildTable->setTabKeyNavigation(false);
    QHeaderView *columns = buildTable->horizontalHeader();
    // The window sorts the list itself (the table's own sorting would move
    // rows away from the builds they show); newest first until a header is clicked.
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(true);
    columns->setSortIndicator(sortColumn, sortOrder);
    // Columns sized to their contents measure the rows in view only: the
    // shown rows are alike, and measuring all of them after every keystroke
    // cost more than the whole filter.
    columns->setResizeContentsPrecision(0);
    columns->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column <= 3; ++column)
        columns->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    top->addWidget(buildTable, 1);

    selectedLabel = new ElidingLabel(Qt::ElideRight);
    selectedLabel->setText(choicePrompt());
    selectedLabel->setObjectName(QStringLiteral("selected"));
    top->addWidget(selectedLabel, 0);

    // Options
    auto *options = new QGroupBox(tr("转换选项"));
    auto *form = new QFormLayout(options);
    langCombo = new FluentCombo;
    editionCombo = new FluentCombo;
    auto *checks = new QBoxLayout(QBoxLayout::LeftToRight);
    updatesCheck = new QCheckBox(tr("集成最新更新（推荐，影响最终版本号）"));
    updatesCheck->setChecked(true);
    esdCheck = new QCheckBox(tr("使用 ESD 高压缩（体积更小，转换更慢）"));
    esdCheck->setChecked(false);
    checks->addWidget(updatesCheck);
    checks->addWidget(esdCheck);
    checks->addStretch(1);
    auto *outputRow = new QHBoxLayout;
    outputEdit = new QLineEdit(defaultOutputDirectory());
    auto *browseButton = new QPushButton(tr("浏览…"));
    outputRow->addWidget(outputEdit, 1);
    outputRow->addWidget(browseButton, 0);
    connect(browseButton, &QPushButton::clicked, this, &MainWindow::onBrowse);
    form->addRow(tr("语言"), langCombo);
    form->addRow(tr("版本"), editionCombo);
    form->addRow(new QLabel, checks);
    form->addRow(tr("ISO 输出目录"), outputRow);
    auto *workRow = new QHBoxLayout;
    workDirLabel = new ElidingLabel(Qt::ElideMiddle);
    workDirLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *workBrowseButton = new QPushButton(tr("浏览…"));
    emptyKeptButton = new QPushButton(tr("清空保留的文件"));
    emptyKeptButton->setObjectName(QStringLiteral("emptyKeptButton"));
    emptyKeptButton->setToolTip(tr("删除为其他构建、语言或版本保留的 UUP 文件"));
    emptyKeptButton->hide();
    connect(emptyKeptButton, &QPushButton::clicked, this, &MainWindow::onEmptyKept);
    workRow->addWidget(workDirLabel, 1);
    workRow->addWidget(emptyKeptButton, 0);
    workRow->addWidget(workBrowseButton, 0);
    connect(workBrowseButton, &QPushButton::clicked, this, &MainWindow::onBrowseWorkDir);
    form->addRow(tr("工作目录"), workRow);
    proxyEdit = new QLineEdit(ProxySettings::load());
    proxyEdit->setPlaceholderText(tr("留空则使用系统代理，例如 http://127.0.0.1:7890 或 socks5://127.0.0.1:1080"));
    proxyNote = new QLabel;
    proxyNote->setTextFormat(Qt::PlainText);
    proxyNote->setWordWrap(true);
    proxyNote->setObjectName(QStringLiteral("notice"));
    const auto showProxyNote = [this]() {
        const QString note = ProxySettings::runNotice(proxyEdit->text());
        proxyNote->setText(note);
        proxyNote->setVisible(!note.isEmpty());
    };
    connect(proxyEdit, &QLineEdit::textChanged, this, showProxyNote);
    showProxyNote();
    auto *proxyColumn = new QVBoxLayout;
    proxyColumn->setContentsMargins(0, 0, 0, 0);
    proxyColumn->addWidget(proxyEdit);
    proxyColumn->addWidget(proxyNote);
    form->addRow(tr("代理"), proxyColumn);
    // Side by side, the options keep their own height; the list takes the rest.
    selectionPane->optionsLayout()->addWidget(options, 0);
    selectionPane->optionsLayout()->addStretch(1);
    selectionPane->setOptionRow(checks);

    // Actions
    auto *actionsRow = new QWidget;
    auto *actions = new QHBoxLayout(actionsRow);
    actions->setContentsMargins(0, 0, 0, 0);
    startButton = new QPushButton(tr("开始下载并制作 ISO"));
    startButton->setObjectName(QStringLiteral("start"));
    startButton->setMinimumHeight(44);
    cancelButton = new QPushButton(tr("取消任务"));
    cancelButton->setEnabled(false);
    cancelButton->setMinimumHeight(44);
    actions->addWidget(startButton, 1);
    actions->addWidget(cancelButton, 0);
    selectionPane->setActions(actionsRow);

    // Log
    auto *logPane = new QWidget(content);
    auto *logLayout = new QVBoxLayout(logPane);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(6);
    auto *logLabel = new QLabel(tr("运行日志（官方脚本输出实时显示在这里）"));
    logLabel->setObjectName(QStringLiteral("logLabel"));
    logView = new QPlainTextEdit;
    logView->setReadOnly(true);
    logView->document()->setMaximumBlockCount(4000);
    logLayout->addWidget(logLabel, 0);
    logLayout->addWidget(logView, 1);

    // On a short screen (a small laptop, or a high scale factor) the top pane
    // scrolls rather than squeezing its controls over one another.
    auto *topScroll = new QScrollArea(content);
    topScroll->setObjectName(QStringLiteral("topScroll"));
    topScroll->setFrameShape(QFrame::NoFrame);
    topScroll->setWidgetResizable(true);
    topScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    topScroll->setWidget(selectionPane);

    auto *splitter = new QSplitter(Qt::Vertical, content);
    splitter->addWidget(topScroll);
    splitter->addWidget(logPane);
    splitter->setChildrenCollapsible(false);
    contentLayout->addWidget(splitter, 1);
    root->addWidget(content, 1);
    setCentralWidget(central);

    // Status
    auto *status = new QHBoxLayout;
    stageLabel = new QLabel(tr("就绪"));
    stageLabel->setObjectName(QStringLiteral("stage"));
    stageLabel->setTextFormat(Qt::PlainText);
    detailLabel = new QLabel;
    detailLabel->setObjectName(QStringLiteral("detail"));
    detailLabel->setTextFormat(Qt::PlainText);
    progressBar = new QProgressBar;
    progressBar->setFixedWidth(220);
    status->addWidget(stageLabel, 0);
    status->addWidget(detailLabel, 1);
    status->addWidget(progressBar, 0);
    contentLayout->addLayout(status);

    auto *notice = new QLabel(tr(
            "镜像文件来自 Microsoft 官方更新服务器，通过 UUP Dump 官方 API 索引与转换脚本生成。"
            "根据 UUP Dump 条款：生成的镜像仅可用于评估，微软不提供任何支持。"));
    notice->setObjectName(QStringLiteral("notice"));
    notice->setWordWrap(true);
    contentLayout->addWidget(notice, 0);

    // Keyboard: Enter presses the focused button.
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        button->setAutoDefault(true);

    setStyleSheet(theme->styleSheet());
    connect(theme, &FluentTheme::changed, this, [this]() {
        setStyleSheet(theme->styleSheet());
        applyDwmAttributes();
    });
}

void MainWindow::connectClient()
{
    connect(client, &UupClient::buildsReady, this, &MainWindow::onBuilds);
    connect(client, &UupClient::langsReady, this, &MainWindow::onLangs);
    connect(client, &UupClient::editionsReady, this, &MainWindow::onEditions);
    connect(client, &UupClient::langsFailed, this, &MainWindow::onLangsFailed);
    connect(client, &UupClient::editionsFailed, this, &MainWindow::onEditionsFailed);
    connect(client, &UupClient::stageChanged, this, &MainWindow::onStage);
    connect(client->job(), &IsoJob::stageChanged, this, &MainWindow::onJobStage);
    connect(client, &UupClient::jobStateChanged, this, &MainWindow::updateJobControls);
    connect(client, &UupClient::jobStateChanged, this, &MainWindow::onJobState);
    connect(client, &UupClient::detailChanged, this, &MainWindow::onDetail);
    connect(client, &UupClient::logText, this, &MainWindow::onLog);
    connect(client, &UupClient::progressChanged, this, &MainWindow::onProgress);
    connect(client, &UupClient::finished, this, &MainWindow::onFinished);
    connect(client, &UupClient::errorOccurred, this, &MainWindow::onError);
    connect(archCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onFilter);
    connect(searchEdit, &QLineEdit::textChanged, this, &MainWindow::onFilter);
    connect(buildTable, &QTableWidget::currentCellChanged, this, [this](int currentRow, int, int, int) {
        if (currentRow >= 0)
            onBuildSelected();
    });
    // A click on the chosen row retries its lists after a failure (and does
    // nothing otherwise).
    connect(buildTable, &QTableWidget::cellClicked, this, [this]() { onBuildSelected(); });
    connect(buildTable->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &MainWindow::onSort);
    connect(langCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onLangChanged);
    // The edition the user picks is kept across a change of language.
    connect(editionCombo, &QComboBox::currentIndexChanged, this, [this]() {
        const QString edition = editionCombo->currentData().toString();
        if (!edition.isEmpty())
            preferredEdition = edition;
    });
    connect(startButton, &QPushButton::clicked, this, &MainWindow::onStart);
    connect(cancelButton, &QPushButton::clicked, this, &MainWindow::onCancel);

    notifier = new JobNotifier(this);
    finishBox = new FinishBox(this);
    // Only the job's failures are told outside the window, not the catalogue's.
    connect(client->job(), &IsoJob::failed, notifier, [this](const QString &message) {
        notifier->ended(false, message);
    });
    connect(finishBox, &FinishBox::openFailed, this, &MainWindow::reportOpenFailure);
    connect(finishBox, &FinishBox::workFolderChanged, this, &MainWindow::showWorkDirectory);
    connect(finishBox, &FinishBox::pendingChanged, this, &MainWindow::updateJobControls);
    connect(finishBox, &FinishBox::logText, this, &MainWindow::onLog);
    connect(finishBox, &FinishBox::statusChanged, this, [this](const QString &stage, const QString &detail) {
        onStage(stage);
        onDetail(detail);
    });
    connect(finishBox, &FinishBox::percentChanged, this, [this](int percent) {
        stopProgressAnimation();
        progressBar->setRange(0, 100);
        progressBar->setValue(percent);
    });
}

// ---- Build list ----------------------------------------------------------

void MainWindow::onBuilds(QList<UupBuild> list)
{
    builds = list;
    searchKeys.clear();
    archKeys.clear();
    searchKeys.reserve(builds.size());
    archKeys.reserve(builds.size());
    for (const UupBuild &build : std::as_const(builds)) {
        searchKeys << searchKey(build);
        archKeys << build.arch.toCaseFolded();
    }
    onSort(sortColumn, sortOrder);
}

void MainWindow::onSort(int column, Qt::SortOrder sortBy)
{
    sortColumn = column;
    sortOrder = sortBy;
    order.resize(builds.size());
    std::iota(order.begin(), order.end(), 0);
    const auto by = [this](auto key) {
        const bool ascending = sortOrder == Qt::AscendingOrder;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return ascending ? key(a) < key(b) : key(b) < key(a);
        });
    };
    switch (column) {
    case 0:
        by([this](int i) { return QStringView(searchKeys.at(i)); });
        break;
    case 1: {
        QList<QList<qint64>> numbers;
        numbers.reserve(builds.size());
        for (const UupBuild &build : std::as_const(builds))
            numbers << buildNumberKey(build.build);
        by([&numbers](int i) { return numbers.at(i); });
        break;
    }
    case 2:
        by([this](int i) { return QStringView(archKeys.at(i)); });
        break;
    default:
        // The list arrives newest first; only the other direction needs work.
        if (sortOrder == Qt::AscendingOrder)
            by([this](int i) { return builds.at(i).created; });
        break;
    }
    onFilter();
}

void MainWindow::onFilter()
{
    const QString arch = archCombo->currentData().toString();
    const QString archKey = arch.toCaseFolded();
    const QString search = searchEdit->text().trimmed().toCaseFolded();
    const bool allArchs = arch == QLatin1String("all");

    // Every view shows at most the first 400 matches: the count of all
    // matches is what the scan still has to find, and the table stays cheap
    // to refill on every keystroke however large the catalogue grows.
    visibleBuilds.clear();
    matchCount = 0;
    for (const int index : std::as_const(order)) {
        if (!allArchs && !archKeys.at(index).contains(archKey))
            continue;
        if (!search.isEmpty() && !searchKeys.at(index).contains(search))
            continue;
        if (++matchCount <= UnfilteredRowCap)
            visibleBuilds.append(builds.at(index));
    }

    if (matchCount > UnfilteredRowCap) {
        matchLabel->setText(tr("共 %1 个构建符合条件，仅显示前 %2 个；输入搜索词可缩小范围")
                                    .arg(matchCount)
                                    .arg(UnfilteredRowCap));
    } else {
        matchLabel->setText(tr("共 %1 个构建", nullptr, int(matchCount)).arg(matchCount));
    }

    // Columns that size to their contents would re-measure every row at each
    // replaced item; they are held while the rows are refilled and measured
    // once afterwards, which keeps the refill linear in the rows.
    QHeaderView *columns = buildTable->horizontalHeader();
    for (int column = 1; column <= 3; ++column)
        columns->setSectionResizeMode(column, QHeaderView::Fixed);
    buildTable->setUpdatesEnabled(false);

    {
        // The table moves its current cell on its own while rows go; the
        // chosen build is put back (or given up) below, not by those moves.
        const QSignalBlocker blocker(buildTable);
        buildTable->setRowCount(int(visibleBuilds.size()));
        // Rows that stay are rewritten in place: replacing every item made
        // the model remove and insert each cell on every keystroke.
        const auto put = [this](int row, int column, const QString &text, bool tip) {
            QTableWidgetItem *item = buildTable->item(row, column);
            if (!item) {
                item = new QTableWidgetItem(text);
                buildTable->setItem(row, column, item);
            } else if (item->text() != text) {
                item->setText(text);
            }
            if (tip) {
                // The title column is cut where the window is narrow.
                const QString toolTip = plainToolTip(text);
                if (item->toolTip() != toolTip)
                    item->setToolTip(toolTip);
            }
        };
        for (int row = 0; row < visibleBuilds.size(); ++row) {
            const UupBuild &build = visibleBuilds.at(row);
            put(row, 0, build.title, true);
            put(row, 1, build.build, false);
            put(row, 2, build.arch, false);
            put(row, 3, dateText(build.created), false);
        }
    }

    buildTable->setUpdatesEnabled(true);
    for (int column = 1; column <= 3; ++column)
        columns->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    showChosenRow();
}

// The highlighted row is always the chosen build: it is highlighted again
// where the refilled table shows it, and when the table no longer shows it
// the choice is given up rather than kept out of sight.
void MainWindow::showChosenRow()
{
    int row = -1;
    if (!selectedBuild.uuid.isEmpty()) {
        for (int i = 0; i < visibleBuilds.size() && row < 0; ++i) {
            if (visibleBuilds.at(i).uuid == selectedBuild.uuid)
                row = i;
        }
    }
    const QSignalBlocker blocker(buildTable);
    if (row >= 0) {
        buildTable->setCurrentCell(row, qMax(0, buildTable->currentColumn()));
        return;
    }
    buildTable->setCurrentCell(-1, -1);
    buildTable->clearSelection();
    if (!selectedBuild.uuid.isEmpty())
        clearChoice();
}

void MainWindow::clearChoice()
{
    selectedBuild = UupBuild();
    selectedLabel->setText(choicePrompt());
    setListState(langCombo, ListState::Idle);
    setListState(editionCombo, ListState::Idle);
}

// ---- Language and edition ------------------------------------------------

void MainWindow::onBuildSelected()
{
    const int row = buildTable->currentRow();
    if (row < 0 || row >= visibleBuilds.size())
        return;
    const UupBuild &build = visibleBuilds.at(row);
    // The same build again (another cell of its row, a click, a key) keeps
    // the languages and editions already chosen, unless their query failed.
    if (!selectedBuild.uuid.isEmpty() && build.uuid == selectedBuild.uuid && langState != ListState::Failed
        && editionState != ListState::Failed)
        return;
    selectedBuild = build;
    const QString summary = tr("已选：%1  |  %2  |  %3")
                                    .arg(selectedBuild.title, selectedBuild.build, selectedBuild.arch);
    selectedLabel->setText(summary);
    setListState(langCombo, ListState::Loading);
    setListState(editionCombo, ListState::Idle);
    client->fetchLangs(selectedBuild.uuid);
}

void MainWindow::setListState(FluentCombo *combo, ListState state)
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
}

void MainWindow::fillCodeCombo(FluentCombo *combo, const QStringList &codes, const QJsonObject &fancy,
                               const QStringList &preferred)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    int current = -1;
    int rank = int(preferred.size());
    for (const QString &code : codes) {
        combo->addItem(codeItemText(code, fancy, combo == langCombo), code);
        // The earliest preference present wins; among equal codes the last.
        const int wanted = int(preferred.indexOf(code));
        if (wanted >= 0 && wanted <= rank) {
            rank = wanted;
            current = combo->count() - 1;
        }
    }
    combo->setCurrentIndex(current >= 0 ? current : 0);
}

void MainWindow::onLangs(QStringList codes, QJsonObject fancy, QString uuid)
{
    if (uuid != selectedBuild.uuid)
        return; // a late answer for an earlier choice
    fillCodeCombo(langCombo, CatalogueOffer::isoLanguages(codes), fancy, { preferredLanguage, QStringLiteral("zh-cn") });
    setListState(langCombo, ListState::Loaded);
    onLangChanged();
}

void MainWindow::onLangsFailed(QString uuid)
{
    if (uuid != selectedBuild.uuid)
        return;
    setListState(langCombo, ListState::Failed);
    setListState(editionCombo, ListState::Idle);
}

void MainWindow::onLangChanged()
{
    const QString lang = langCombo->currentData().toString();
    // The editions shown belong to the language asked for; until its answer
    // comes there are none, so Start cannot pair one language's edition
    // with another language.
    if (!selectedBuild.uuid.isEmpty() && !lang.isEmpty()) {
        setListState(editionCombo, ListState::Loading);
        client->fetchEditions(selectedBuild.uuid, lang);
    } else {
        setListState(editionCombo, ListState::Idle);
    }
}

void MainWindow::onEditions(QStringList codes, QJsonObject fancy, QString uuid, QString lang)
{
    if (uuid != selectedBuild.uuid || lang != langCombo->currentData().toString())
        return; // a late answer for an earlier build or language
    fillCodeCombo(editionCombo, CatalogueOffer::isoEditions(codes), fancy,
                  { preferredEdition, QStringLiteral("PROFESSIONAL") });
    setListState(editionCombo, ListState::Loaded);
}

void MainWindow::onEditionsFailed(QString uuid, QString lang)
{
    if (uuid != selectedBuild.uuid || lang != langCombo->currentData().toString())
        return;
    setListState(editionCombo, ListState::Failed);
}

// ---- Job controls --------------------------------------------------------

void MainWindow::onStart()
{
    const QString lang = langCombo->currentData().toString();
    const QString edition = editionCombo->currentData().toString();
    if (selectedBuild.uuid.isEmpty()) {
        QMessageBox::warning(this, tr("未选择构建"),
                             tr("请先在列表中选择一个 Windows 构建。"));
        return;
    }
    if (langState == ListState::Failed || editionState == ListState::Failed) {
        QMessageBox::warning(this, tr("配置未完成"), tr("语言或版本列表加载失败，请再次点击所选构建重试。"));
        return;
    }
    if (langState == ListState::Loaded && langCombo->count() == 0) {
        QMessageBox::warning(this, tr("此构建不提供 ISO"),
                             tr("所选构建没有可制作 ISO 的语言（例如累积更新 Cumulative Update）。"
                                "请选择一个功能更新（Feature Update）构建。"));
        return;
    }
    if (editionState == ListState::Loaded && editionCombo->count() == 0) {
        QMessageBox::warning(this, tr("此语言不提供 ISO"), tr("所选语言没有可制作 ISO 的版本，请换一种语言或构建。"));
        return;
    }
    if (lang.isEmpty() || edition.isEmpty()) {
        QMessageBox::warning(this, tr("配置未完成"),
                             tr("语言和版本列表尚未加载完成，请稍候重试。"));
        return;
    }
    if (outputEdit->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, tr("未设置输出目录"), tr("请设置 ISO 输出目录。"));
        return;
    }
    if (client->jobState() != IsoJob::Idle)
        return;
    const QString proxy = proxyEdit->text().trimmed();
    if (!ProxySettings::problem(proxy).isEmpty()) {
        showPlainMessage(this, QMessageBox::Warning, tr("代理设置有误"), ProxySettings::problem(proxy));
        return;
    }
    ProxySettings::save(proxy);
    client->setProxy(proxy);
    logView->clear();
    logCarry.clear();
    logColumn = 0;
    JobRequest request;
    request.build = selectedBuild;
    request.lang = lang;
    request.editions = { edition };
    request.updates = updatesCheck->isChecked();
    request.esd = esdCheck->isChecked();
    request.outputDir = outputEdit->text().trimmed();
    client->startJob(request);
}

void MainWindow::stopProgressAnimation()
{
    if (progressAnimation)
        progressAnimation->stop();
}

// A job that has ended leaves no busy bar behind: a completed one fills it
// (onFinished), a failed or cancelled one leaves it empty.
void MainWindow::onJobState(IsoJob::State state)
{
    if (state != IsoJob::Idle)
        return;
    stopProgressAnimation();
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    showWorkDirectory();
    if (closeWhenCancelled) {
        closeWhenCancelled = false;
        close();
    }
}

void MainWindow::updateJobControls()
{
    const bool idle = client->jobState() == IsoJob::Idle;
    // The finish box may still delete the ended job's files: a new job
    // starts only once it has been answered.
    startButton->setEnabled(idle && !finishBox->isPending());
    cancelButton->setEnabled(!idle);
}

bool MainWindow::confirmCloseDuringJob()
{
    if (client->jobState() == IsoJob::Idle)
        return true;
    QMessageBox box(QMessageBox::Question, tr("任务正在运行"),
                    tr("ISO 制作任务仍在运行。要取消任务，还是让它在后台继续运行？\n"
                       "继续运行的任务会在下次打开 Kilnworth 时接着跟踪。"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(tr("取消任务并关闭"));
    box.button(QMessageBox::No)->setText(tr("保持运行并关闭"));
    box.button(QMessageBox::Cancel)->setText(tr("返回"));
    box.setDefaultButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Yes) {
        // The window closes once the job has ended; a cancel that could not
        // end the run (its prompt refused) keeps it open: the job goes on,
        // and the window with it.
        client->cancel();
        closeWhenCancelled = client->jobState() != IsoJob::Idle;
        return !closeWhenCancelled;
    }
    return answer == QMessageBox::No;
}

void MainWindow::onCancel()
{
    client->cancel();
    notifier->reset();
    updateJobControls();
    // A job whose run is still being ended ends later (onJobState); a run
    // that could not be ended keeps its job: the bar goes on showing it and
    // Cancel stays available for another try.
    if (client->jobState() != IsoJob::Idle)
        return;
    showWorkDirectory();
    stopProgressAnimation();
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
}

void MainWindow::onFinished(QString iso)
{
    stopProgressAnimation();
    progressBar->setRange(0, 100);
    progressBar->setValue(100);
    showWorkDirectory();
    notifier->ended(true, iso);
    showFinishedBox(iso);
    updateJobControls();
}

// The ISO's checksum is computed first (off the GUI thread, with its own
// progress), then one box offers the folder, the checksum and the UUPs.
void MainWindow::showFinishedBox(const QString &iso)
{
    finishBox->present(iso, client->workDirectory() + QStringLiteral("/UUPs"));
}

void MainWindow::reportOpenFailure(const QString &path)
{
    showPlainMessage(this, QMessageBox::Warning, tr("无法打开"),
                     tr("无法打开文件夹：\n%1").arg(QDir::toNativeSeparators(path)));
}

void MainWindow::onBrowse()
{
    const QString chosen = QFileDialog::getExistingDirectory(
            this, tr("选择 ISO 输出目录"), outputEdit->text(), QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        outputEdit->setText(QDir::toNativeSeparators(chosen));
}

void MainWindow::onOpenWorkDir()
{
    const QString folder = client->workDirectory();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        reportOpenFailure(folder);
}

void MainWindow::onBrowseWorkDir()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("选择工作目录"), client->workDirectory(),
                                                             QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        chooseWorkDirectory(chosen);
}

// Checked when chosen, so that a folder the run cannot use is never taken
// and the job never waits for a run that cannot start.
bool MainWindow::chooseWorkDirectory(const QString &chosen)
{
    const WorkFolderRule::Choice choice = WorkFolderRule::apply(chosen, FolderEnvironment::current());
    if (!choice.problem.isEmpty()) {
        showPlainMessage(this, QMessageBox::Warning, tr("无法使用此工作目录"),
                         tr("%1\n\n%2").arg(choice.problem, QDir::toNativeSeparators(choice.path)));
        return false;
    }
    if (!choice.note.isEmpty())
        onLog(tr("[提示] %1：%2\n").arg(choice.note, QDir::toNativeSeparators(choice.folder)));
    client->setWorkDirectory(choice.folder);
    QSettings().setValue(QStringLiteral("workDirectory"), choice.folder);
    showWorkDirectory();
    return true;
}

// The remembered folder (or the default beside the program) passes the same
// rule as one chosen now: the settings file may have been edited, or the
// folder replaced by a link since.
void MainWindow::useStartupWorkDirectory()
{
    const QString stored = QSettings().value(QStringLiteral("workDirectory")).toString();
    if (!stored.isEmpty()) {
        const WorkFolderRule::Choice choice = WorkFolderRule::apply(stored, FolderEnvironment::current());
        if (choice.problem.isEmpty()) {
            if (choice.note.isEmpty() && choice.folder != QDir::cleanPath(QDir::fromNativeSeparators(stored)))
                onLog(tr("[提示] 记住的工作目录按实际路径使用：%1\n").arg(QDir::toNativeSeparators(choice.folder)));
            else if (!choice.note.isEmpty())
                onLog(tr("[提示] %1：%2\n").arg(choice.note, QDir::toNativeSeparators(choice.folder)));
            client->setWorkDirectory(choice.folder);
            return;
        }
        onLog(tr("[警告] 记住的工作目录无法使用（%1）：%2，改用默认工作目录\n")
                      .arg(choice.problem, QDir::toNativeSeparators(choice.path)));
    }
    const WorkFolderRule::Choice fallback = WorkFolderRule::apply(JobFiles::workDirectory(), FolderEnvironment::current());
    if (!fallback.note.isEmpty())
        onLog(tr("[提示] %1：%2\n").arg(fallback.note, QDir::toNativeSeparators(fallback.folder)));
    // A default that is refused stays as it is: the row shows why, and
    // every job in it is refused.
    client->setWorkDirectory(fallback.folder.isEmpty() ? JobFiles::workDirectory() : fallback.folder);
}

// The downloaded UUP files stay in the work folder after a job, several GB
// for a real build: the row says where it is and how much it holds. The
// size is summed on a thread of its own, as the folder can be large.
void MainWindow::showWorkDirectory()
{
    const QString folder = client->workDirectory();
    const QString shown = QDir::toNativeSeparators(folder);
    const FolderEnvironment folders = FolderEnvironment::current();
    const QString problem = RunFolderRules::problem(folder, folders);
    if (!problem.isEmpty()) {
        workDirLabel->setText(tr("%1（%2，请另选）").arg(shown, problem));
        return;
    }
    // A default folder away from the program says why it is not beside it.
    const RunFolderRules::DefaultFolder standard =
            RunFolderRules::defaultFolder(QCoreApplication::applicationDirPath(), folders);
    const QString note = folder == standard.folder && !standard.besideProblem.isEmpty()
            ? tr("程序所在的文件夹不能用作工作目录（%1），已改用此文件夹").arg(standard.besideProblem)
            : QString();
    const auto withNote = [note](const QString &row) { return note.isEmpty() ? row : tr("%1。%2").arg(row, note); };
    workDirLabel->setText(withNote(tr("%1（正在统计占用空间…）").arg(shown)));
    QPointer<MainWindow> window(this);
    QThread *counter = QThread::create([window, folder, shown, withNote]() {
        const qint64 bytes = JobFiles::folderContentSize(folder);
        const qint64 kept = JobFiles::folderContentSize(KeptUups::keptRoot(folder));
        QMetaObject::invokeMethod(QCoreApplication::instance(), [window, folder, shown, bytes, kept, withNote]() {
            if (!window || window->client->workDirectory() != folder)
                return; // closed, or another folder chosen meanwhile
            const auto sizeText = [](qint64 count) {
                return count >= (qint64(1) << 30) ? tr("%1 GiB").arg(QString::number(count / 1073741824.0, 'f', 2))
                                                  : tr("%1 MiB").arg(QString::number(count / 1048576.0, 'f', 1));
            };
            // What was set aside for other builds stays until the user
            // empties it here.
            if (kept > 0)
                window->workDirLabel->setText(withNote(tr("%1（已占用 %2，其中为其他构建保留 %3）")
                                                               .arg(shown, sizeText(bytes), sizeText(kept))));
            else
                window->workDirLabel->setText(withNote(tr("%1（已占用 %2）").arg(shown, sizeText(bytes))));
            window->emptyKeptButton->setVisible(kept > 0);
        });
    });
    connect(counter, &QThread::finished, counter, &QObject::deleteLater);
    counter->start();
}

void MainWindow::onEmptyKept()
{
    const QString kept = KeptUups::keptRoot(client->workDirectory());
    if (client->jobState() != IsoJob::Idle) {
        showPlainMessage(this, QMessageBox::Information, tr("任务正在运行"), tr("请在任务结束后再清空保留的文件。"));
        return;
    }
    QMessageBox box(QMessageBox::Question, tr("清空保留的文件"),
                    tr("删除为其他构建、语言或版本保留的 UUP 文件？\n%1").arg(QDir::toNativeSeparators(kept)),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    // Removed without following any link inside it.
    if (!Platform::removeTree(kept))
        onLog(tr("[警告] 未能完全删除保留的文件：%1\n").arg(QDir::toNativeSeparators(kept)));
    showWorkDirectory();
}

// ---- Status display ------------------------------------------------------

// Stage texts of the catalogue queries; while a job runs, its own stage
// (onJobStage) keeps the label.
void MainWindow::onStage(QString s)
{
    if (client->jobState() == IsoJob::Idle)
        stageLabel->setText(s);
}

void MainWindow::onJobStage(QString s)
{
    stageLabel->setText(s);
}

void MainWindow::onDetail(QString s)
{
    detailLabel->setText(s);
}

void MainWindow::onLog(QString s)
{
    QTextCursor cursor = logView->textCursor();
    cursor.movePosition(QTextCursor::End);
    logView->setTextCursor(cursor);
    logView->insertPlainText(LogText::boundLines(LogText::forDisplay(s, &logCarry), &logColumn));
    cursor = logView->textCursor();
    cursor.movePosition(QTextCursor::End);
    logView->setTextCursor(cursor);
}

void MainWindow::onProgress(qlonglong done, qlonglong total)
{
    notifier->progress(done, total);
    if (total <= 0 && done > 0) {
        progressBar->setRange(0, 0); // an amount without a total: busy indicator
        return;
    }
    // Pack sizes never reach 2 GiB; should one, both figures are scaled into
    // the bar's int range instead of wrapping.
    const qlonglong scale = total > INT_MAX ? total / INT_MAX + 1 : 1;
    progressBar->setRange(0, total > 0 ? int(total / scale) : 100);
    const int target = total > 0 ? int(qBound<qlonglong>(0, done / scale, total / scale)) : 0;
    if (!animationsEnabled()) {
        progressBar->setValue(target);
        return;
    }
    if (!progressAnimation) {
        progressAnimation = new QPropertyAnimation(progressBar, "value", this);
        progressAnimation->setDuration(320);
        progressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    }
    progressAnimation->stop();
    progressAnimation->setStartValue(progressBar->value());
    progressAnimation->setEndValue(target);
    progressAnimation->start(QAbstractAnimation::KeepWhenStopped);
}

// Errors of the job and of the catalogue queries alike: the job's controls
// follow only the job's state, so a failed query during a job leaves Cancel.
void MainWindow::onError(QString msg)
{
    // A cancel that could not end the run leaves the job, and the window, going.
    closeWhenCancelled = false;
    updateJobControls();
    showWorkDirectory();
    onLog(tr("[错误] %1\n").arg(msg));
    showPlainMessage(this, QMessageBox::Warning, tr("出错了"), msg);
}
