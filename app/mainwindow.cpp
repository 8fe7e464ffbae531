#include "app/mainwindow.h"

#include "app/finishbox.h"
#include "app/jobnotifier.h"
#include "app/languagepicker.h"
#include "app/plainmessage.h"
#include "app/selectionpane.h"
#include "app/workfolderrow.h"
#include "chrome/fluenttheme.h"
#include "chrome/fluenttitlebar.h"
#include "chrome/plaintooltip.h"
#include "client/job/logtext.h"
#include "client/proxysettings.h"
#include "client/catalogue/catalogueclient.h"
#include "platform/platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>

MainWindow::MainWindow(CatalogueClient *catalogue, IsoJob *isoJob, QWidget *parent)
    : QMainWindow(parent)
    , client(catalogue ? catalogue : new CatalogueClient(this))
    , job(isoJob ? isoJob : new IsoJob(this))
    , theme(new FluentTheme(this))
{
    buildUi();
    connectJob();
    restorePlacement();
    workFolderRow->useStartupFolder();
    workFolderRow->refresh();
    const QString proxy = ProxySettings::load();
    client->setProxy(proxy);
    job->setProxy(proxy);
    // A run started by an earlier window (closed, or killed) is followed here,
    // and shown as what it was asked to make.
    // A job that ended before the restart is shown as what a Retry makes.
    if (job->attach() || job->restoreEndedRequest())
        selectionPane->showRequest(job->request());
    updateJobControls();
    // The list kept from the last visit at once, the service's behind it.
    client->loadCachedBuilds();
    client->fetchBuilds();
}

MainWindow::~MainWindow()
{
    Platform::setElevationOwner(0);
}

void MainWindow::buildUi()
{
    setWindowTitle(QStringLiteral("Kilnworth — Official Windows Images"));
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

    auto *header = new QHBoxLayout;
    auto *subLabel = new QLabel(tr("Microsoft 官方 UUP → ISO  ·  一键下载制作"));
    subLabel->setObjectName(QStringLiteral("sub"));
    // The tagline gives way first where the window is narrow.
    subLabel->setMinimumWidth(0);
    subLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *refreshButton = new QPushButton(tr("刷新构建列表"));
    refreshButton->setObjectName(QStringLiteral("refresh"));
    auto *openWorkDirButton = new QPushButton(tr("打开工作目录"));
    header->addWidget(subLabel, 1);
    header->addWidget(refreshButton);
    header->addWidget(openWorkDirButton);
    header->addWidget(new LanguagePicker);
    contentLayout->addLayout(header, 0);
    connect(refreshButton, &QPushButton::clicked, client, &CatalogueClient::fetchBuilds);
    connect(openWorkDirButton, &QPushButton::clicked, this, &MainWindow::onOpenWorkDir);

    selectionPane = new SelectionPane(client, content);
    selectionPane->setObjectName(QStringLiteral("selectionPane"));
    workFolderRow = new WorkFolderRow(job);
    connect(workFolderRow, &WorkFolderRow::logLine, this, &MainWindow::onLog);
    auto *workRow = new QHBoxLayout;
    workRow->setContentsMargins(0, 0, 0, 0);
    workRow->addWidget(workFolderRow);
    selectionPane->addOptionRow(tr("工作目录"), workRow);
    selectionPane->addOptionRow(tr("代理"), buildProxyRow());
    selectionPane->setActions(buildActions());

    // On a short screen (a small laptop, or a high scale factor) the top pane
    // scrolls rather than squeezing its controls over one another.
    auto *topScroll = new QScrollArea(content);
    topScroll->setObjectName(QStringLiteral("topScroll"));
    topScroll->setFrameShape(QFrame::NoFrame);
    topScroll->setWidgetResizable(true);
    topScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    topScroll->setWidget(selectionPane);
    // Only its controls take the keyboard: the pane itself is no stop on
    // the Tab road (and would be one without a name).
    topScroll->setFocusPolicy(Qt::NoFocus);

    splitter = new QSplitter(Qt::Vertical, content);
    splitter->setObjectName(QStringLiteral("split"));
    splitter->addWidget(topScroll);
    splitter->addWidget(buildLogPane());
    splitter->setChildrenCollapsible(false);
    connect(splitter, &QSplitter::splitterMoved, this, &MainWindow::saveSplit);
    contentLayout->addWidget(splitter, 1);
    root->addWidget(content, 1);
    setCentralWidget(central);

    contentLayout->addLayout(buildStatusRow());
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

QWidget *MainWindow::buildActions()
{
    auto *actionsRow = new QWidget;
    auto *actions = new QHBoxLayout(actionsRow);
    actions->setContentsMargins(0, 0, 0, 0);
    startButton = new QPushButton(tr("开始下载并制作 ISO"));
    startButton->setObjectName(QStringLiteral("start"));
    startButton->setMinimumHeight(44);
    cancelButton = new QPushButton(tr("取消任务"));
    cancelButton->setObjectName(QStringLiteral("cancel"));
    cancelButton->setEnabled(false);
    cancelButton->setMinimumHeight(44);
    // The failed or cancelled job again, in its work folder: the files it
    // downloaded count as done.
    retryButton = new QPushButton(tr("重试"));
    retryButton->setObjectName(QStringLiteral("retry"));
    retryButton->setMinimumHeight(44);
    retryButton->hide();
    actions->addWidget(startButton, 1);
    actions->addWidget(retryButton, 0);
    actions->addWidget(cancelButton, 0);
    connect(startButton, &QPushButton::clicked, this, &MainWindow::onStart);
    connect(retryButton, &QPushButton::clicked, this, &MainWindow::onRetry);
    connect(cancelButton, &QPushButton::clicked, this, &MainWindow::onCancel);
    return actionsRow;
}

QLayout *MainWindow::buildProxyRow()
{
    proxyEdit = new QLineEdit(ProxySettings::load());
    proxyEdit->setObjectName(QStringLiteral("proxy"));
    proxyEdit->setAccessibleName(tr("代理"));
    proxyEdit->setPlaceholderText(tr("留空则使用系统代理，例如 http://127.0.0.1:7890 或 socks5://127.0.0.1:1080"));
    proxyEdit->setAccessibleDescription(proxyEdit->placeholderText());
    auto *proxyNote = new QLabel;
    proxyNote->setTextFormat(Qt::PlainText);
    proxyNote->setWordWrap(true);
    proxyNote->setObjectName(QStringLiteral("notice"));
    // What the run does with the proxy typed.
    const auto showProxyNote = [this, proxyNote]() {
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
    return proxyColumn;
}

QWidget *MainWindow::buildLogPane()
{
    auto *logPane = new QWidget;
    auto *logLayout = new QVBoxLayout(logPane);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(6);
    auto *logLabel = new QLabel(tr("运行日志（官方脚本输出实时显示在这里）"));
    logLabel->setObjectName(QStringLiteral("logLabel"));
    logView = new QPlainTextEdit;
    logView->setObjectName(QStringLiteral("log"));
    logView->setAccessibleName(tr("运行日志"));
    logView->setReadOnly(true);
    logView->document()->setMaximumBlockCount(4000);
    logLayout->addWidget(logLabel, 0);
    logLayout->addWidget(logView, 1);
    return logPane;
}

QLayout *MainWindow::buildStatusRow()
{
    auto *status = new QHBoxLayout;
    stageLabel = new QLabel(tr("就绪"));
    stageLabel->setObjectName(QStringLiteral("stage"));
    stageLabel->setTextFormat(Qt::PlainText);
    detailLabel = new QLabel;
    detailLabel->setObjectName(QStringLiteral("detail"));
    detailLabel->setTextFormat(Qt::PlainText);
    progressBar = new QProgressBar;
    progressBar->setObjectName(QStringLiteral("progress"));
    progressBar->setFixedWidth(220);
    // A screen reader reads the value from the bar and the status with it.
    progressBar->setAccessibleName(tr("进度"));
    // An idle bar shows no "0%".
    progressBar->setTextVisible(false);
    status->addWidget(stageLabel, 0);
    status->addWidget(detailLabel, 1);
    status->addWidget(progressBar, 0);
    return status;
}

// Each of the job's results arrives once, from the job itself; the
// catalogue's from the catalogue.
void MainWindow::connectJob()
{
    connect(client, &CatalogueClient::stageChanged, this, &MainWindow::onCatalogueStage);
    // The catalogue's failures, each with its reason (the selection has
    // marked its lists failed first: no "loading" stays behind the box).
    connect(client, &CatalogueClient::cachedBuildsReady, this,
            [this](const QList<UupBuild> &builds) { keptListShown = !builds.isEmpty(); });
    connect(client, &CatalogueClient::buildsReady, this, [this]() { keptListShown = false; });
    connect(client, &CatalogueClient::buildsFailed, this, [this](const CatalogueResult &result) {
        // No figure of an earlier job stays beside the failure.
        if (job->state() == IsoJob::Idle) {
            detailLabel->clear();
            setBarValue(0);
        }
        // With the kept list on screen the failure is a note: the status
        // line says the list is an older one, the log says why.
        if (keptListShown)
            onLog(tr("[提示] 无法更新构建列表：%1\n").arg(result.errorString));
        else
            onCatalogueError(result.errorString);
    });
    connect(client, &CatalogueClient::keptListWritten, this, [this](bool written, const QString &failure) {
        if (!written)
            onLog(tr("[警告] 构建列表未能保存，下次启动时无法立即显示：%1\n").arg(failure));
    });
    connect(client, &CatalogueClient::langsFailed, this,
            [this](const QString &, const CatalogueResult &result) { onCatalogueError(result.errorString); });
    connect(client, &CatalogueClient::editionsFailed, this,
            [this](const QString &, const QString &, const CatalogueResult &result) {
                onCatalogueError(result.errorString);
            });
    connect(job, &IsoJob::stageChanged, stageLabel, &QLabel::setText);
    connect(job, &IsoJob::detailChanged, detailLabel, &QLabel::setText);
    connect(job, &IsoJob::stateChanged, this, &MainWindow::onJobState);
    connect(job, &IsoJob::logText, this, &MainWindow::onLog);
    connect(job, &IsoJob::stepProgress, this, &MainWindow::onProgress);
    connect(job, &IsoJob::finished, this, &MainWindow::onFinished);
    connect(job, &IsoJob::failed, this, &MainWindow::onJobFailed);
    connect(job, &IsoJob::cancelled, this, &MainWindow::updateJobControls);

    notifier = new JobNotifier(this);
    finishBox = new FinishBox(this);
    connect(finishBox, &FinishBox::openFailed, this, &MainWindow::reportOpenFailure);
    connect(finishBox, &FinishBox::workFolderChanged, workFolderRow, &WorkFolderRow::refresh);
    connect(finishBox, &FinishBox::pendingChanged, this, &MainWindow::updateJobControls);
    connect(finishBox, &FinishBox::logText, this, &MainWindow::onLog);

    // The bar tells a screen reader the status beside it (connected after
    // the labels are set).
    connect(client, &CatalogueClient::stageChanged, this, &MainWindow::describeStatus);
    connect(job, &IsoJob::stageChanged, this, &MainWindow::describeStatus);
    connect(job, &IsoJob::detailChanged, this, &MainWindow::describeStatus);
    connect(progressBar, &QProgressBar::valueChanged, this, &MainWindow::describeStatus);
    describeStatus();
}

void MainWindow::describeStatus()
{
    // The bar's own value is a figure of its range (bytes, scaled); the
    // percentage it shows is said with the words.
    QString status = stageLabel->text();
    if (!detailLabel->text().isEmpty())
        status = tr("%1：%2").arg(status, detailLabel->text());
    if (progressBar->isTextVisible() && !progressBar->text().isEmpty())
        status = tr("%1：%2").arg(progressBar->text(), status);
    progressBar->setAccessibleDescription(status);
}

// ---- Job controls --------------------------------------------------------

void MainWindow::onStart()
{
    if (job->state() != IsoJob::Idle)
        return;
    JobRequest request;
    QString title;
    QString problem;
    if (!selectionPane->request(&request, &title, &problem)) {
        showPlainMessage(this, QMessageBox::Warning, title, problem);
        return;
    }
    const QString proxy = proxyEdit->text().trimmed();
    if (!ProxySettings::problem(proxy).isEmpty()) {
        showPlainMessage(this, QMessageBox::Warning, tr("代理设置有误"), ProxySettings::problem(proxy));
        return;
    }
    ProxySettings::save(proxy);
    client->setProxy(proxy);
    job->setProxy(proxy);
    logView->clear();
    logCarry.clear();
    logColumn = 0;
    job->start(request);
}

void MainWindow::onRetry()
{
    if (job->state() != IsoJob::Idle || !job->canRetry())
        return;
    logView->clear();
    logCarry.clear();
    logColumn = 0;
    job->retry();
    updateJobControls();
}

void MainWindow::onCancel()
{
    // Hours of download are not thrown away on one click.
    const QString question = job->cancelQuestion();
    if (!question.isEmpty()) {
        QMessageBox box(QMessageBox::Question, tr("取消任务"), question, QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::PlainText);
        box.button(QMessageBox::Yes)->setText(tr("取消任务"));
        box.button(QMessageBox::No)->setText(tr("继续"));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    job->cancel();
    notifier->reset();
    updateJobControls();
    // A job whose run is still being ended ends later (onJobState); a run
    // that could not be ended keeps its job: the bar goes on showing it and
    // Cancel stays available for another try.
    if (job->state() != IsoJob::Idle)
        return;
    workFolderRow->refresh();
    setBarValue(0);
}

void MainWindow::updateJobControls()
{
    const bool idle = job->state() == IsoJob::Idle;
    // The finish box may still delete the ended job's files: a new job
    // starts only once it has been answered.
    startButton->setEnabled(idle && !finishBox->isPending());
    cancelButton->setEnabled(!idle);
    const bool retry = idle && !finishBox->isPending() && job->canRetry();
    retryButton->setVisible(retry);
    // What the retry makes, for the eye (the tooltip) and a screen reader.
    const QString again = retry ? tr("再次制作：%1").arg(SelectionPane::requestSummary(job->request())) : QString();
    retryButton->setToolTip(retry ? plainToolTip(again) : QString());
    retryButton->setAccessibleDescription(again);
}

bool MainWindow::confirmCloseDuringJob()
{
    // While the ISO is hashed it is already made and in place: closing gives
    // up only its checksum, which needs no question.
    if (job->state() == IsoJob::Idle || job->state() == IsoJob::Hashing)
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
        job->cancel();
        closeWhenCancelled = job->state() != IsoJob::Idle;
        return !closeWhenCancelled;
    }
    return answer == QMessageBox::No;
}

void MainWindow::onOpenWorkDir()
{
    const QString folder = job->workDirectory();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        reportOpenFailure(folder);
}

void MainWindow::reportOpenFailure(const QString &path)
{
    showPlainMessage(this, QMessageBox::Warning, tr("无法打开"),
                     tr("无法打开文件夹：\n%1").arg(QDir::toNativeSeparators(path)));
}

// ---- What the job says ---------------------------------------------------

// The catalogue's stage texts; while a job runs, its own stage keeps the label.
void MainWindow::onCatalogueStage(const QString &stage)
{
    if (job->state() == IsoJob::Idle)
        stageLabel->setText(stage);
}

// A job that has ended leaves no busy bar behind: a completed one fills it
// (onFinished), a failed or cancelled one leaves it empty.
void MainWindow::onJobState(IsoJob::State state)
{
    updateJobControls();
    if (state != IsoJob::Idle)
        return;
    setBarValue(0);
    workFolderRow->refresh();
    if (closeWhenCancelled) {
        closeWhenCancelled = false;
        close();
    }
}

void MainWindow::onLog(const QString &text)
{
    QTextCursor cursor = logView->textCursor();
    cursor.movePosition(QTextCursor::End);
    logView->setTextCursor(cursor);
    logView->insertPlainText(LogText::boundLines(LogText::forDisplay(text, &logCarry), &logColumn));
    cursor = logView->textCursor();
    cursor.movePosition(QTextCursor::End);
    logView->setTextCursor(cursor);
}

void MainWindow::stopProgressAnimation()
{
    if (progressAnimation)
        progressAnimation->stop();
}

void MainWindow::setBarValue(int percent)
{
    stopProgressAnimation();
    progressBar->setRange(0, 100);
    progressBar->setValue(percent);
    // A figure only for a job that runs or has made something.
    progressBar->setTextVisible(percent > 0 || job->state() != IsoJob::Idle);
}

// The figures belong to the job's current step; a step without a total yet
// is busy, never full.
void MainWindow::onProgress(IsoJob::Step, qlonglong done, qlonglong total)
{
    notifier->progress(done, total);
    progressBar->setTextVisible(true);
    if (total <= 0) {
        progressBar->setRange(0, 0);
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
        progressAnimation->setObjectName(QStringLiteral("progressAnimation"));
        progressAnimation->setDuration(320);
        progressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    }
    progressAnimation->stop();
    progressAnimation->setStartValue(progressBar->value());
    progressAnimation->setEndValue(target);
    progressAnimation->start(QAbstractAnimation::KeepWhenStopped);
}

// The job has handed the ISO off and hashed it: one box offers the folder,
// the checksum and the UUPs.
void MainWindow::onFinished(const JobOutcome &outcome)
{
    setBarValue(100);
    workFolderRow->refresh();
    notifier->ended(true, outcome.isoPath);
    finishBox->present(outcome, job->workDirectory() + QStringLiteral("/UUPs"));
    updateJobControls();
}

// The notification goes out first: a modal box would hold it back until
// answered, and the user away from the window would not hear of it.
void MainWindow::onJobFailed(const QString &message)
{
    notifier->ended(false, message);
    // A cancel that could not end the run leaves the job, and the window, going.
    closeWhenCancelled = false;
    updateJobControls();
    workFolderRow->refresh();
    onLog(tr("[错误] %1\n").arg(message));
    showPlainMessage(this, QMessageBox::Warning, tr("出错了"), message);
}

// The job's controls follow only the job's state, so a failed query during
// a job leaves Cancel as it was.
void MainWindow::onCatalogueError(const QString &message)
{
    onLog(tr("[错误] %1\n").arg(message));
    showPlainMessage(this, QMessageBox::Warning, tr("出错了"), message);
}
