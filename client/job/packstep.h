#ifndef KILNWORTH_PACKSTEP_H
#define KILNWORTH_PACKSTEP_H

#include "client/job/jobrequest.h"
#include "client/job/packdownload.h"

#include <QObject>

class PackExpansion;
class QNetworkAccessManager;

// The conversion pack of one request, up to a run that can be launched:
// requested from the service and saved in the work folder, expanded there
// on a worker, and its script prepared for an unattended run. Each part
// says how it goes; the step ends in one of ready, failed or cancelled.
class PackStep : public QObject
{
    Q_OBJECT

public:
    // manager: the one the pack request goes through (not owned).
    explicit PackStep(QNetworkAccessManager *manager, QObject *parent = nullptr);
    // An expansion under way stops (after one piece of one file at most).
    ~PackStep() override;

    // How long the pack request may go without a byte before it fails.
    void setIdleTimeout(int ms) { download->setIdleTimeout(ms); }

    // Requests the pack for request from the service at siteBaseUrl into
    // workDir.
    void start(const QString &siteBaseUrl, const JobRequest &request, const QString &workDir);
    // Stops the step where it is; nothing more is said, and nothing more is
    // written into the work folder.
    void abort();
    // Whether an expansion is under way: a cancel then stops it, and
    // cancelled follows once it has.
    bool isExpanding() const { return expansion != nullptr; }
    void cancelExpansion();

Q_SIGNALS:
    void stageChanged(QString stage);
    void detailChanged(QString detail);
    void logText(QString text);
    void progress(qlonglong received, qlonglong total);
    // The pack is saved; its expansion begins.
    void saved();
    // The run is prepared and may be launched.
    void ready();
    // atService: the service refused the request (a retry may do better
    // later), not this machine.
    void failed(QString message, bool atService);
    void cancelled();

private:
    void note(const QString &line);
    void onDownloaded(const PackDownload::Result &result);
    void onExpanded(bool ok, const QString &errorText);

    PackDownload *download = nullptr;
    PackExpansion *expansion = nullptr; // while the pack is expanded
    bool cancelling = false;            // the expansion is being stopped
    QString workDir;
    QString zipPath;
};

#endif
