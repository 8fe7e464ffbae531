#ifndef KILNWORTH_PROBES_H
#define KILNWORTH_PROBES_H

// Test access to the window's widgets, its catalogue and its job.

#include "app/buildtablemodel.h"
#include "app/jobnotifier.h"
#include "app/mainwindow.h"
#include "app/selectionpane.h"
#include "app/workfolderrow.h"
#include "chrome/elidinglabel.h"
#include "client/catalogue/catalogueclient.h"
#include "client/job/isojob.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QGraphicsEffect>
#include <QTableView>
#include "chrome/fluentcombo.h"
#include "chrome/fluenttitlebar.h"
#include <QMessageBox>
#include <QTimer>

#include <functional>

// The window as a user and the service reach it: widgets found by their
// object names, the client's and the job's answers sent as their signals.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow *window) : w(window) { }
    CatalogueClient *client() const { return w->catalogueClient(); }
    IsoJob *job() const { return w->isoJob(); }
    FluentTitleBar *titleBar() const { return w->findChild<FluentTitleBar *>(); }
    FluentCombo *archCombo() const { return find<FluentCombo>("archFilter"); }
    QLineEdit *searchEdit() const { return find<QLineEdit>("search"); }
    QTableView *buildTable() const { return find<QTableView>("buildTable"); }
    FluentCombo *langCombo() const { return find<FluentCombo>("language"); }
    FluentCombo *editionCombo() const { return find<FluentCombo>("edition"); }
    QCheckBox *updatesCheck() const { return find<QCheckBox>("integrateUpdates"); }
    QCheckBox *esdCheck() const { return find<QCheckBox>("useEsd"); }
    QLineEdit *outputEdit() const { return find<QLineEdit>("outputFolder"); }
    QLabel *workDirLabel() const { return find<QLabel>("workFolder"); }
    bool chooseWorkDirectory(const QString &folder) { return w->findChild<WorkFolderRow *>()->choose(folder); }
    QPushButton *startButton() const { return find<QPushButton>("start"); }
    QPushButton *cancelButton() const { return find<QPushButton>("cancel"); }
    QProgressBar *progressBar() const { return find<QProgressBar>("progress"); }
    QLabel *stageLabel() const { return find<QLabel>("stage"); }
    QLabel *detailLabel() const { return find<QLabel>("detail"); }
    QLabel *selectedLabel() const { return find<QLabel>("selected"); }
    QPlainTextEdit *logView() const { return find<QPlainTextEdit>("log"); }
    QLineEdit *proxyEdit() const { return find<QLineEdit>("proxy"); }
    JobNotifier *notifier() const { return w->findChild<JobNotifier *>(); }
    QPropertyAnimation *progressAnimation() const { return find<QPropertyAnimation>("progressAnimation"); }
    QPropertyAnimation *maximizeAnimation() const { return find<QPropertyAnimation>("maximizeAnimation"); }
    SelectionPane *selectionPane() const { return w->findChild<SelectionPane *>(); }
    UupBuild selectedBuild() const { return selectionPane()->chosenBuild(); }
    QList<UupBuild> visibleBuilds() const
    {
        const auto *model = qobject_cast<const BuildTableModel *>(buildTable()->model());
        return model->list().matching();
    }
    // The window fades before it closes: the fade is the sign.
    bool closing() const { return w->centralWidget()->graphicsEffect() != nullptr; }
    void fitToScreen(const QRect &available) { w->fitToScreen(available); }

    // A table cell's text and tooltip, and a row chosen as a click would.
    QString cell(int row, int column) const { return buildTable()->model()->index(row, column).data().toString(); }
    QString cellToolTip(int row, int column) const
    {
        return buildTable()->model()->index(row, column).data(Qt::ToolTipRole).toString();
    }
    void chooseRow(int row, int column = 0) const
    {
        buildTable()->setCurrentIndex(buildTable()->model()->index(row, column));
    }
    int currentRow() const { return buildTable()->currentIndex().row(); }
    int rowCount() const { return buildTable()->model()->rowCount(); }

    void onBuilds(const QList<UupBuild> &list)
    {
        Q_EMIT client()->buildsReady(list);
    }
    // Answers for the chosen build (and language) unless told otherwise.
    void onLangs(const QStringList &codes, const QJsonObject &fancy)
    {
        Q_EMIT client()->langsReady(codes, fancy, selectedBuild().uuid);
    }
    void onEditions(const QStringList &codes, const QJsonObject &fancy)
    {
        Q_EMIT client()->editionsReady(codes, fancy, selectedBuild().uuid, langCombo()->currentData().toString());
    }
    QLabel *matchLabel() const { return find<QLabel>("matchCount"); }
    void onProgress(qlonglong done, qlonglong total)
    {
        Q_EMIT job()->stepProgress(IsoJob::Step::Download, done, total);
    }
    void onLog(const QString &text) { Q_EMIT job()->logText(text); }
    void onError(const QString &text) { Q_EMIT job()->failed(text); }
    // The job's ending as it comes: its last stage, then its outcome.
    void onFinished(const QString &iso, const QString &sha256 = QString())
    {
        JobOutcome outcome;
        outcome.kind = JobOutcome::Kind::Completed;
        outcome.isoPath = iso;
        outcome.delivered = true;
        outcome.sha256 = sha256;
        Q_EMIT job()->stageChanged(QStringLiteral("ISO 制作完成"));
        Q_EMIT job()->finished(outcome);
    }
    // Closing as the user would: false when the window stays open.
    bool confirmCloseDuringJob() { return w->close(); }
    void onStart() { startButton()->click(); }
    void onCancel() { cancelButton()->click(); }
    void animateMinimize() { Q_EMIT titleBar()->minimizeRequested(); }
    void animateClose() { Q_EMIT titleBar()->closeRequested(); }
    void toggleMaximized() { Q_EMIT titleBar()->maximizeRequested(); }

private:
    template<typename T>
    T *find(const char *name) const
    {
        return w->findChild<T *>(QLatin1String(name));
    }

    MainWindow *w;
};

// Closes every modal box that opens from now on and records its title and
// text, so that tests can run code that shows message boxes.
class BoxCloser : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        QString okText; // the text of its standard OK button, if it has one
    };

    explicit BoxCloser(QObject *parent = nullptr) : QObject(parent)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, this, [this]() {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                QAbstractButton *ok = box->button(QMessageBox::Ok);
                seen << Box{ box->windowTitle(), box->text(), box->textFormat(), ok ? ok->text() : QString() };
                if (whileShown)
                    whileShown();
                box->done(answer);
            }
        });
        timer.start();
    }
    QList<Box> seen;
    // Looks at the window while a box is up, before it is closed.
    std::function<void()> whileShown;
    // The button the boxes are closed with.
    QMessageBox::StandardButton answer = QMessageBox::Ok;

private:
    QTimer timer;
};

#endif
