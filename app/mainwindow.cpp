#include "app/mainwindow.h"

#include "app/finishbox.h"
#include "app/jobnotifier.h"

#include "chrome/fluentcombo.h"
#include "chrome/fluenttheme.h"
#include "chrome/fluenttitlebar.h"
#include "client/jobfiles.h"
#include "client/proxysettings.h"
#include "client/uupclient.h"
#include "platform/platform.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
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
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>

namespace {

constexpr int UnfilteredRowCap = 400;

QString defaultOutputDirectory()
{
#ifdef Q_OS_WIN
    return QStringLiteral("D:/Project/Qt/Kilnworth/ISO");
#else
    // Elsewhere the Windows path would be relative and create a folder "D:".
    QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return base + QStringLiteral("/Kilnworth/ISO");
#endif
}

QString dateText(qint64 created)
{
    if (created <= 0)
        return QStringLiteral("—");
    return QDateTime::fromSecsSinceEpoch(created).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString codeItemText(const QString &code, const QJsonObject &fancy)
{
    const QString name = fancy.value(code).toString();
    return name.isEmpty() ? code : QStringLiteral("%1 (%2)").arg(name, code);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , theme(new FluentTheme(this))
    , client(new UupClient(this))
{
    buildUi();
    connectClient();
    client->setProxy(ProxySettings::load());
    client->fetchBuilds();
}

MainWindow::~MainWindow() = default;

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
    connect(titleBar, &FluentTitleBar::closeRequested, this, [this]() { animateClose(); });
    titleBar->setMaximized(isMaximized());

    auto *content = new QWidget(central);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(18, 14, 18, 14);
    contentLayout->setSpacing(10);

    // Header row
    auto *header = new QHBoxLayout;
    auto *subLabel = new QLabel(QStringLiteral("Microsoft 官方 UUP → ISO  ·  一键下载制作"));
    subLabel->setObjectName(QStringLiteral("sub"));
    auto *refreshButton = new QPushButton(QStringLiteral("刷新构建列表"));
    auto *openWorkDirButton = new QPushButton(QStringLiteral("打开工作目录"));
    header->addWidget(subLabel);
    header->addStretch(1);
    header->addWidget(refreshButton);
    header->addWidget(openWorkDirButton);
    contentLayout->addLayout(header, 0);
    connect(refreshButton, &QPushButton::clicked, client, &UupClient::fetchBuilds);
    connect(openWorkDirButton, &QPushButton::clicked, this, &MainWindow::onOpenWorkDir);

    auto *topPane = new QWidget(content);
    auto *top = new QVBoxLayout(topPane);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);

    // Filter row
    auto *filters = new QHBoxLayout;
    archCombo = new FluentCombo;
    archCombo->addItem(QStringLiteral("全部架构"), QStringLiteral("all"));
    archCombo->addItem(QStringLiteral("x64 (amd64)"), QStringLiteral("amd64"));
    archCombo->addItem(QStringLiteral("ARM64"), QStringLiteral("arm64"));
    archCombo->addItem(QStringLiteral("x86"), QStringLiteral("x86"));
    archCombo->setCurrentIndex(0);
    searchEdit = new QLineEdit;
    searchEdit->setPlaceholderText(QStringLiteral("搜索版本 / 标题，例如 26100、Windows 11、22H2"));
    filters->addWidget(new QLabel(QStringLiteral("架构")), 0);
    filters->addWidget(archCombo, 0);
    filters->addWidget(searchEdit, 1);
    top->addLayout(filters);

    // Build table
    buildTable = new QTableWidget(0, 4);
    buildTable->setHorizontalHeaderLabels({ QStringLiteral("构建标题"), QStringLiteral("版本号"),
                                            QStringLiteral("架构"), QStringLiteral("收录时间") });
    buildTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    buildTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    buildTable->setSelectionMode(QAbstractItemView::SingleSelection);
    buildTable->setAlternatingRowColors(true);
    buildTable->verticalHeader()->setVisible(false);
    QHeaderView *columns = buildTable->horizontalHeader();
    columns->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column <= 3; ++column)
        columns->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    top->addWidget(buildTable, 1);

    selectedLabel = new QLabel(QStringLiteral("请选择上方构建（优先选 Feature Update，不要选 Cumulative Update）"));
    selectedLabel->setObjectName(QStringLiteral("selected"));
    top->addWidget(selectedLabel, 0);

    // Options
    auto *options = new QGroupBox(QStringLiteral("转换选项"));
    auto *form = new QFormLayout(options);
    langCombo = new FluentCombo;
    editionCombo = new FluentCombo;
    auto *checks = new QHBoxLayout;
    updatesCheck = new QCheckBox(QStringLiteral("集成最新更新（推荐，影响最终版本号）"));
    updatesCheck->setChecked(true);
    esdCheck = new QCheckBox(QStringLiteral("使用 ESD 高压缩（体积更小，转换更慢）"));
    esdCheck->setChecked(false);
    checks->addWidget(updatesCheck);
    checks->addWidget(esdCheck);
    checks->addStretch(1);
    auto *outputRow = new QHBoxLayout;
    outputEdit = new QLineEdit(defaultOutputDirectory());
    auto *browseButton = new QPushButton(QStringLiteral("浏览…"));
    outputRow->addWidget(outputEdit, 1);
    outputRow->addWidget(browseButton, 0);
    connect(browseButton, &QPushButton::clicked, this, &MainWindow::onBrowse);
    form->addRow(QStringLiteral("语言"), langCombo);
    form->addRow(QStringLiteral("版本"), editionCombo);
    form->addRow(new QLabel, checks);
    form->addRow(QStringLiteral("ISO 输出目录"), outputRow);
    proxyEdit = new QLineEdit(ProxySettings::load());
    proxyEdit->setPlaceholderText(tr("留空则使用系统代理，例如 http://127.0.0.1:7890 或 socks5://127.0.0.1:1080"));
    form->addRow(tr("代理"), proxyEdit);
    top->addWidget(options, 0);

    // Actions
    auto *actions = new QHBoxLayout;
    startButton = new QPushButton(QStringLiteral("开始下载并制作 ISO"));
    startButton->setObjectName(QStringLiteral("start"));
    startButton->setMinimumHeight(44);
    cancelButton = new QPushButton(QStringLiteral("取消任务"));
    cancelButton->setEnabled(false);
    cancelButton->setMinimumHeight(44);
    actions->addWidget(startButton, 1);
    actions->addWidget(cancelButton, 0);
    top->addLayout(actions);

    // Log
    auto *logPane = new QWidget(content);
    auto *logLayout = new QVBoxLayout(logPane);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(6);
    auto *logLabel = new QLabel(QStringLiteral("运行日志（官方脚本输出实时显示在这里）"));
    logLabel->setObjectName(QStringLiteral("logLabel"));
    logView = new QPlainTextEdit;
    logView->setReadOnly(true);
    logView->document()->setMaximumBlockCount(4000);
    logLayout->addWidget(logLabel, 0);
    logLayout->addWidget(logView, 1);

    auto *splitter = new QSplitter(Qt::Vertical, content);
    splitter->addWidget(topPane);
    splitter->addWidget(logPane);
    splitter->setSizes({ 610, 250 });
    splitter->setChildrenCollapsible(false);
    contentLayout->addWidget(splitter, 1);
    root->addWidget(content, 1);
    setCentralWidget(central);

    // Status
    auto *status = new QHBoxLayout;
    stageLabel = new QLabel(QStringLiteral("就绪"));
    stageLabel->setObjectName(QStringLiteral("stage"));
    detailLabel = new QLabel;
    detailLabel->setObjectName(QStringLiteral("detail"));
    progressBar = new QProgressBar;
    progressBar->setFixedWidth(220);
    status->addWidget(stageLabel, 0);
    status->addWidget(detailLabel, 1);
    status->addWidget(progressBar, 0);
    contentLayout->addLayout(status);

    auto *notice = new QLabel(QStringLiteral(
            "镜像文件来自 Microsoft 官方更新服务器，通过 UUP Dump 官方 API 索引与转换脚本生成。"
            "根据 UUP Dump 条款：生成的镜像仅可用于评估，微软不提供任何支持。"));
    notice->setObjectName(QStringLiteral("notice"));
    notice->setWordWrap(true);
    contentLayout->addWidget(notice, 0);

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
    connect(client, &UupClient::stageChanged, this, &MainWindow::onStage);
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
    connect(langCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onLangChanged);
    connect(startButton, &QPushButton::clicked, this, &MainWindow::onStart);
    connect(cancelButton, &QPushButton::clicked, this, &MainWindow::onCancel);

    notifier = new JobNotifier(this);
    finishBox = new FinishBox(this, JobFiles::workDirectory() + QStringLiteral("/UUPs"));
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
    onFilter();
}

void MainWindow::onFilter()
{
    const QString arch = archCombo->currentData().toString();
    const QString search = searchEdit->text().trimmed();
    const bool allArchs = arch == QLatin1String("all");
    const bool capped = search.isEmpty() && allArchs;

    visibleBuilds.clear();
    for (const UupBuild &build : std::as_const(builds)) {
        if (!allArchs && !build.arch.contains(arch, Qt::CaseInsensitive))
            continue;
        if (!search.isEmpty() && !build.title.contains(search, Qt::CaseInsensitive)
            && !build.build.contains(search, Qt::CaseInsensitive))
            continue;
        visibleBuilds.append(build);
        if (capped && visibleBuilds.size() == UnfilteredRowCap)
            break;
    }

    // Columns that size to their contents would re-measure every row at each
    // replaced item; they are held while the rows are refilled and measured
    // once afterwards, which keeps the refill linear in the rows.
    QHeaderView *columns = buildTable->horizontalHeader();
    for (int column = 1; column <= 3; ++column)
        columns->setSectionResizeMode(column, QHeaderView::Fixed);
    buildTable->setUpdatesEnabled(false);

    buildTable->setRowCount(int(visibleBuilds.size()));
    for (int row = 0; row < visibleBuilds.size(); ++row) {
        const UupBuild &build = visibleBuilds.at(row);
        buildTable->setItem(row, 0, new QTableWidgetItem(build.title));
        buildTable->setItem(row, 1, new QTableWidgetItem(build.build));
        buildTable->setItem(row, 2, new QTableWidgetItem(build.arch));
        buildTable->setItem(row, 3, new QTableWidgetItem(dateText(build.created)));
    }

    buildTable->setUpdatesEnabled(true);
    for (int column = 1; column <= 3; ++column)
        columns->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

// ---- Language and edition ------------------------------------------------

void MainWindow::onBuildSelected()
{
    const int row = buildTable->currentRow();
    if (row < 0 || row >= visibleBuilds.size())
        return;
    selectedBuild = visibleBuilds.at(row);
    selectedLabel->setText(QStringLiteral("已选：%1  |  %2  |  %3")
                                   .arg(selectedBuild.title, selectedBuild.build, selectedBuild.arch));
    langCombo->clear();
    editionCombo->clear();
    client->fetchLangs(selectedBuild.uuid);
}

void MainWindow::fillCodeCombo(FluentCombo *combo, const QStringList &codes, const QJsonObject &fancy,
                               const QString &preferred)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    int current = -1;
    for (const QString &code : codes) {
        combo->addItem(codeItemText(code, fancy), code);
        if (code == preferred)
            current = combo->count() - 1;
    }
    combo->setCurrentIndex(current >= 0 ? current : 0);
}

void MainWindow::onLangs(QStringList codes, QJsonObject fancy)
{
    fillCodeCombo(langCombo, codes, fancy, QStringLiteral("zh-cn"));
    onLangChanged();
}

void MainWindow::onLangChanged()
{
    const QString lang = langCombo->currentData().toString();
    if (!selectedBuild.uuid.isEmpty() && !lang.isEmpty())
        client->fetchEditions(selectedBuild.uuid, lang);
}

void MainWindow::onEditions(QStringList codes, QJsonObject fancy)
{
    fillCodeCombo(editionCombo, codes, fancy, QStringLiteral("PROFESSIONAL"));
}

// ---- Job controls --------------------------------------------------------

void MainWindow::onStart()
{
    const QString lang = langCombo->currentData().toString();
    const QString edition = editionCombo->currentData().toString();
    if (selectedBuild.uuid.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("未选择构建"),
                             QStringLiteral("请先在列表中选择一个 Windows 构建。"));
        return;
    }
    if (lang.isEmpty() || edition.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("配置未完成"),
                             QStringLiteral("语言和版本列表尚未加载完成，请稍候重试。"));
        return;
    }
    if (outputEdit->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("未设置输出目录"), QStringLiteral("请设置 ISO 输出目录。"));
        return;
    }
    const QString proxy = proxyEdit->text().trimmed();
    if (!ProxySettings::problem(proxy).isEmpty()) {
        QMessageBox::warning(this, tr("代理设置有误"), ProxySettings::problem(proxy));
        return;
    }
    ProxySettings::save(proxy);
    client->setProxy(proxy);
    logView->clear();
    startButton->setEnabled(false);
    cancelButton->setEnabled(true);
    client->startJob(selectedBuild, lang, edition, updatesCheck->isChecked(), esdCheck->isChecked(),
                     outputEdit->text().trimmed());
}

void MainWindow::stopProgressAnimation()
{
    if (progressAnimation)
        progressAnimation->stop();
}

void MainWindow::onCancel()
{
    client->cancel();
    notifier->reset();
    startButton->setEnabled(true);
    cancelButton->setEnabled(false);
    stopProgressAnimation();
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
}

void MainWindow::onFinished(QString iso)
{
    startButton->setEnabled(true);
    cancelButton->setEnabled(false);
    stopProgressAnimation();
    progressBar->setRange(0, 100);
    progressBar->setValue(100);
    notifier->ended(true, iso);
    finishBox->present(iso);
}

void MainWindow::onBrowse()
{
    const QString chosen = QFileDialog::getExistingDirectory(
            this, QStringLiteral("选择 ISO 输出目录"), outputEdit->text(), QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        outputEdit->setText(QDir::toNativeSeparators(chosen));
}

void MainWindow::onOpenWorkDir()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(JobFiles::workDirectory()));
}

// ---- Status display ------------------------------------------------------

void MainWindow::onStage(QString s)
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
    logView->insertPlainText(s);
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

void MainWindow::onError(QString msg)
{
    if (cancelButton->isEnabled())
        notifier->ended(false, msg); // a job ended, not a catalogue query
    startButton->setEnabled(true);
    cancelButton->setEnabled(false);
    onLog(QStringLiteral("[错误] %1\n").arg(msg));
    QMessageBox::warning(this, QStringLiteral("出错了"), msg);
}
