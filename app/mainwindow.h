#ifndef KILNWORTH_MAINWINDOW_H
#define KILNWORTH_MAINWINDOW_H

#include "client/job/isojob.h"

#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include <functional>

class FinishBox;
class FluentTheme;
class FluentTitleBar;
class JobNotifier;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QSplitter;
class QVBoxLayout;
class SelectionPane;
class CatalogueClient;
class WindowDragHandler;
class WorkFolderRow;

// The one window: a frameless dark frame with its own title bar around the
// selection (SelectionPane), the job's controls, its status and the run log.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // catalogue: the one the lists are asked through; job: the ISO job the
    // window starts and follows (neither owned); by default the window makes
    // its own.
    explicit MainWindow(CatalogueClient *catalogue = nullptr, IsoJob *job = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    CatalogueClient *catalogueClient() const { return client; }
    IsoJob *isoJob() const { return job; }

    // After the window went to another screen: arranged for it, and made to
    // fit when it is larger than the screen's area.
    void fitToScreen(const QRect &available);

protected:
    // Window chrome (mainwindow_chrome.cpp)
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    QWidget *buildActions();
    QLayout *buildProxyRow();
    QWidget *buildLogPane();
    QLayout *buildStatusRow();
    void connectJob();

    // Job controls
    void onStart();
    void onCancel();
    void onRetry();
    void onOpenWorkDir();
    // Start and Cancel follow the job's state, here and nowhere else.
    void updateJobControls();
    // Asked when the window closes during a job: false keeps the window open.
    bool confirmCloseDuringJob();

    // What the job says
    void onCatalogueStage(const QString &stage);
    void onJobState(IsoJob::State state);
    void onLog(const QString &text);
    void onProgress(IsoJob::Step step, qlonglong done, qlonglong total);
    void setBarValue(int percent);
    // The status line's words as the progress bar's description.
    void describeStatus();
    void onFinished(const JobOutcome &outcome);
    void onJobFailed(const QString &message);
    void onCatalogueError(const QString &message);
    void reportOpenFailure(const QString &path);
    void stopProgressAnimation();

    // Placement and arrangement (mainwindow_settings.cpp)
    // Where the window was when it last closed, kept within today's screens.
    void restorePlacement();
    void placeWindow(const QRect &savedGeometry, bool maximized);
    // The arrangement and minimum size that suit a screen's available area.
    void arrangeForScreen(const QRect &available);
    // What the window needs with the top pane whole, at a given width.
    QSize layoutMinimum(int width);
    void fitSplit();
    // The log's height, as the user left it by dragging the split.
    void saveSplit();
    void saveWindowPlacement();

    // Window chrome (mainwindow_chrome.cpp)
    void animateClose();
    void animateMinimize();
    void toggleMaximized();
    void fadeCentralWidget(double from, double to, int durationMs, std::function<void()> done = {});
    void syncNormalPlacement();
    void applyDwmAttributes();

    CatalogueClient *client = nullptr;
    IsoJob *job = nullptr;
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
    // On a screen with the room: the height that gives the build list all
    // the rows it wants, and the top pane's height with them; 0 elsewhere.
    int roomyHeight = 0;
    int paneWantedHeight = 0;
    bool followsScreen = false;
    WindowDragHandler *dragHandler = nullptr;
    QVBoxLayout *contentLayout = nullptr;
    SelectionPane *selectionPane = nullptr;
    WorkFolderRow *workFolderRow = nullptr;
    QSplitter *splitter = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *retryButton = nullptr;
    bool keptListShown = false; // the build list on screen is the one kept from a visit before
    QProgressBar *progressBar = nullptr;
    QLabel *stageLabel = nullptr;
    QLabel *detailLabel = nullptr;
    QPlainTextEdit *logView = nullptr;
    QString logCarry; // an escape sequence cut at the end of the last log piece
    int logColumn = 0; // length of the log view's unfinished last line
    QLineEdit *proxyEdit = nullptr;
    FinishBox *finishBox = nullptr;
    JobNotifier *notifier = nullptr;
};

#endif
