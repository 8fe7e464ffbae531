#ifndef KILNWORTH_PROBES_H
#define KILNWORTH_PROBES_H

// Test access to the window's widgets and the client's job state.

#include "app/jobnotifier.h"
#include "app/mainwindow.h"
#include "app/selectionpane.h"
#include "chrome/elidinglabel.h"
#include "client/uupclient.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTableWidget>
#include "chrome/fluentcombo.h"
#include "chrome/fluenttitlebar.h"
#include <QMessageBox>
#include <QTimer>

#include <functional>

class UupClientProbe
{
public:
    static void setBaseUrls(UupClient *client, const QString &api, const QString &site)
    {
        client->apiBaseUrl = api;
        client->job()->setSiteBaseUrl(site);
        client->job()->setApiBaseUrl(api);
    }
    static void setCatalogueTimeout(UupClient *client, int ms) { client->catalogueTimeoutMs = ms; }
    static void setCatalogueDeadline(UupClient *client, int ms) { client->catalogueDeadlineMs = ms; }
    static void getJson(UupClient *client, const QUrl &url, std::function<void(bool, const QJsonObject &)> handler)
    {
        client->getJson(url, std::move(handler));
    }
    // A catalogue answer body through the completion path of fetchBuilds.
    static void completeBuildList(UupClient *client, const QByteArray &body)
    {
        client->handleJsonBody(body, [client](bool ok, const QJsonObject &response) { client->parseBuilds(ok, response); });
    }
    static quint32 scriptPid(const UupClient *client) { return client->job()->runPid(); }
};

class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow *window) : w(window) { }
    UupClient *client() const { return w->client; }
    FluentTitleBar *titleBar() const { return w->titleBar; }
    FluentCombo *archCombo() const { return w->archCombo; }
    QLineEdit *searchEdit() const { return w->searchEdit; }
    QTableWidget *buildTable() const { return w->buildTable; }
    FluentCombo *langCombo() const { return w->langCombo; }
    FluentCombo *editionCombo() const { return w->editionCombo; }
    QCheckBox *updatesCheck() const { return w->updatesCheck; }
    QCheckBox *esdCheck() const { return w->esdCheck; }
    QLineEdit *outputEdit() const { return w->outputEdit; }
    QLabel *workDirLabel() const { return w->workDirLabel; }
    bool chooseWorkDirectory(const QString &folder) { return w->chooseWorkDirectory(folder); }
    QPushButton *startButton() const { return w->startButton; }
    QPushButton *cancelButton() const { return w->cancelButton; }
    QProgressBar *progressBar() const { return w->progressBar; }
    QLabel *stageLabel() const { return w->stageLabel; }
    QLabel *detailLabel() const { return w->detailLabel; }
    QLabel *selectedLabel() const { return w->selectedLabel; }
    QPlainTextEdit *logView() const { return w->logView; }
    QLineEdit *proxyEdit() const { return w->proxyEdit; }
    JobNotifier *notifier() const { return w->notifier; }
    QPropertyAnimation *progressAnimation() const { return w->progressAnimation; }
    QPropertyAnimation *maximizeAnimation() const { return w->maximizeAnimation; }
    const UupBuild &selectedBuild() const { return w->selectedBuild; }
    const QList<UupBuild> &visibleBuilds() const { return w->visibleBuilds; }
    bool closing() const { return w->closing; }
    QRect savedGeometry() const { return w->savedGeometry; }
    SelectionPane *selectionPane() const { return w->selectionPane; }
    void fitToScreen(const QRect &available) { w->fitToScreen(available); }

    void onBuilds(const QList<UupBuild> &builds) { w->onBuilds(builds); }
    // Answers for the chosen build (and language) unless told otherwise.
    void onLangs(const QStringList &codes, const QJsonObject &fancy) { w->onLangs(codes, fancy, w->selectedBuild.uuid); }
    void onEditions(const QStringList &codes, const QJsonObject &fancy)
    {
        w->onEditions(codes, fancy, w->selectedBuild.uuid, w->langCombo->currentData().toString());
    }
    QLabel *matchLabel() const { return w->matchLabel; }
    void onProgress(qlonglong done, qlonglong total) { w->onProgress(done, total); }
    void onLog(const QString &text) { w->onLog(text); }
    void onError(const QString &text) { w->onError(text); }
    void onFinished(const QString &iso) { w->onFinished(iso); }
    bool confirmCloseDuringJob() { return w->confirmCloseDuringJob(); }
    void onStart() { w->onStart(); }
    void onCancel() { w->onCancel(); }
    void animateMinimize() { w->animateMinimize(); }
    void animateClose() { w->animateClose(); }
    void toggleMaximized() { w->toggleMaximized(); }

private:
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
