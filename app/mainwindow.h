#ifndef KILNWORTH_MAINWINDOW_H
#define KILNWORTH_MAINWINDOW_H

#include "client/isojob.h"
#include "client/uupbuild.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include <functional>

class ElidingLabel;
class FinishBox;
class FluentCombo;
class FluentTheme;
class FluentTitleBar;
class JobNotifier;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class SelectionPane;
class UupClient;
class WindowDragHandler;

// The one window: catalogue, selection, job controls, status and run log,
// in a frameless dark frame with its own title bar.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    // Window chrome (mainwindow_chrome.cpp)
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    // Build list
    void onBuilds(QList<UupBuild> builds);
    // Language and edition
    void onLangs(QStringList codes, QJsonObject fancy, QString uuid);
    void onEditions(QStringList codes, QJsonObject fancy, QString uuid, QString lang);
    void onLangsFailed(QString uuid);
    void onEditionsFailed(QString uuid, QString lang);
    void onFilter();
    void onSort(int column, Qt::SortOrder direction);
    void onBuildSelected();
    void onLangChanged();
    // Job controls
    void onStart();
    void onCancel();
    void onBrowse();
    void onOpenWorkDir();
    void onBrowseWorkDir();
    // Status display
    void onStage(QString s);
    void onJobStage(QString s);
    void onJobState(IsoJob::State state);
    void onDetail(QString s);
    void onLog(QString s);
    void onProgress(qlonglong done, qlonglong total);
    void onFinished(QString iso);
    void onError(QString msg);

private:
    friend class MainWindowProbe; // tests reach the widgets through it

    void buildUi();
    void connectClient();
    // Where a language or edition list stands; what Start may do follows it.
    enum class ListState { Idle, Loading, Loaded, Failed };

    void fillCodeCombo(FluentCombo *combo, const QStringList &codes, const QJsonObject &fancy,
                       const QStringList &preferred);
    void setListState(FluentCombo *combo, ListState state);
    void clearChoice();
    void showChosenRow();
    void stopProgressAnimation();
    bool chooseWorkDirectory(const QString &chosen);
    void useStartupWorkDirectory();
    // Deletes, once the user agrees, the files kept for other builds.
    void onEmptyKept();
    void showWorkDirectory();
    // Start and Cancel follow the job's state, here and nowhere else.
    void updateJobControls();
    // Asked when the window closes during a job: false keeps the window open.
    bool confirmCloseDuringJob();
    void showFinishedBox(const QString &iso);
    void reportOpenFailure(const QString &path);

    // Remembered choices and placement (mainwindow_settings.cpp)
    void loadSettings();
    void placeWindow(const QRect &savedGeometry, bool maximized);
    // The arrangement and minimum size that suit a screen's available area.
    void arrangeForScreen(const QRect &available);
    // What the window needs with the top pane whole, at a given width.
    QSize layoutMinimum(int width);
    // After the window went to another screen: arranged for it, and made to
    // fit when it is larger than the screen's area.
    void fitToScreen(const QRect &available);
    void fitSplit();
    void saveWindowPlacement();

    // Window chrome (mainwindow_chrome.cpp)
    void animateClose();
    void animateMinimize();
    void toggleMaximized();
    void fadeCentralWidget(double from, double to, int durationMs, std::function<void()> done = {});
    void syncNormalPlacement();
    void applyDwmAttributes();

    FluentTitleBar *titleBar = nullptr;
    FluentTheme *theme = nullptr;
    QPropertyAnimation *progressAnimation = nullptr;
    QPropertyAnimation *maximizeAnimation = nullptr;
    QRect savedGeometry;
    bool frameInitialized = false;
    bool fadeInPlayed = false;
    bool dwmApplied = false;
    bool minimizing = false;
    bool closing = false;
    bool closeWhenCancelled = false; // "cancel and close" waits for the job's end
    bool splitFitted = false;
    bool followsScreen = false;
    WindowDragHandler *dragHandler = nullptr;
    QString preferredLanguage = QStringLiteral("zh-cn");
    QString preferredEdition = QStringLiteral("PROFESSIONAL");
    UupClient *client = nullptr;
    QList<UupBuild> builds;
    QList<UupBuild> visibleBuilds;
    // Per build of `builds`: the searched texts and the architecture, case
    // folded once when the list arrives, so that a keystroke only scans.
    QStringList searchKeys;
    QStringList archKeys;
    // Indexes into `builds` in the order the table shows them (the column
    // header chosen by the user; by default the list's own newest-first order).
    QList<int> order;
    int sortColumn = 3;
    Qt::SortOrder sortOrder = Qt::DescendingOrder;
    qsizetype matchCount = 0;
    UupBuild selectedBuild;
    ListState langState = ListState::Idle;
    ListState editionState = ListState::Idle;
    QVBoxLayout *contentLayout = nullptr;
    SelectionPane *selectionPane = nullptr;
    QLabel *matchLabel = nullptr;
    FluentCombo *archCombo = nullptr;
    QLineEdit *searchEdit = nullptr;
    QTableWidget *buildTable = nullptr;
    FluentCombo *langCombo = nullptr;
    FluentCombo *editionCombo = nullptr;
    QCheckBox *updatesCheck = nullptr;
    QCheckBox *esdCheck = nullptr;
    QLineEdit *outputEdit = nullptr;
    ElidingLabel *workDirLabel = nullptr;
    QPushButton *emptyKeptButton = nullptr; // shown while other builds' files are kept
    QPushButton *startButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *stageLabel = nullptr;
    QLabel *detailLabel = nullptr;
    ElidingLabel *selectedLabel = nullptr;
    QPlainTextEdit *logView = nullptr;
    QString logCarry; // an escape sequence cut at the end of the last log piece
    int logColumn = 0; // length of the log view's unfinished last line
    QLineEdit *proxyEdit = nullptr;
    QLabel *proxyNote = nullptr; // what the run does with the proxy typed
    FinishBox *finishBox = nullptr;
    JobNotifier *notifier = nullptr;
};

#endif
