#ifndef KILNWORTH_MAINWINDOW_H
#define KILNWORTH_MAINWINDOW_H

#include "client/uupbuild.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include <functional>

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
class UupClient;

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
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    // Build list
    void onBuilds(QList<UupBuild> builds);
    // Language and edition
    void onLangs(QStringList codes, QJsonObject fancy);
    void onEditions(QStringList codes, QJsonObject fancy);
    void onFilter();
    void onBuildSelected();
    void onLangChanged();
    // Job controls
    void onStart();
    void onCancel();
    void onBrowse();
    void onOpenWorkDir();
    // Status display
    void onStage(QString s);
    void onDetail(QString s);
    void onLog(QString s);
    void onProgress(qlonglong done, qlonglong total);
    void onFinished(QString iso);
    void onError(QString msg);

private:
    friend class MainWindowProbe; // tests reach the widgets through it

    void buildUi();
    void connectClient();
    void fillCodeCombo(FluentCombo *combo, const QStringList &codes, const QJsonObject &fancy,
                       const QString &preferred);
    void stopProgressAnimation();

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
    UupClient *client = nullptr;
    QList<UupBuild> builds;
    QList<UupBuild> visibleBuilds;
    UupBuild selectedBuild;
    FluentCombo *archCombo = nullptr;
    QLineEdit *searchEdit = nullptr;
    QTableWidget *buildTable = nullptr;
    FluentCombo *langCombo = nullptr;
    FluentCombo *editionCombo = nullptr;
    QCheckBox *updatesCheck = nullptr;
    QCheckBox *esdCheck = nullptr;
    QLineEdit *outputEdit = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *stageLabel = nullptr;
    QLabel *detailLabel = nullptr;
    QLabel *selectedLabel = nullptr;
    QPlainTextEdit *logView = nullptr;
    QLineEdit *proxyEdit = nullptr;
    FinishBox *finishBox = nullptr;
    JobNotifier *notifier = nullptr;
};

#endif
