#ifndef KILNWORTH_CATALOGUECHECK_H
#define KILNWORTH_CATALOGUECHECK_H

#include "client/job/jobrequest.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

// Holds a request read back from a job record to the catalogue again before
// it is made: the service is asked for the build's languages, then for the
// language's editions, and the request comes back with them as its offered
// lists, so that the job's own rules (CatalogueOffer::requestProblem) refuse
// a language or edition the build does not have, or a build the service does
// not know (it lists no language for one), as they refuse a choice made now.
class CatalogueCheck : public QObject
{
    Q_OBJECT

public:
    CatalogueCheck(QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~CatalogueCheck() override;

    // Replaces a check still under way.
    void check(const QString &apiBaseUrl, const JobRequest &request);
    void abort();
    bool isRunning() const { return reply != nullptr; }

    // A catalogue answer is a few KB; a body beyond this is none.
    static constexpr qint64 MaximumBodySize = 4 * 1024 * 1024;

Q_SIGNALS:
    // The request with the offered lists filled in.
    void checked(JobRequest request);
    // The service could not be asked, or lists nothing for the build.
    void failed(QString reason);

private:
    void ask(const QString &endpoint, const QList<std::pair<QString, QString>> &fields);
    void onFinished(QNetworkReply *source);

    QNetworkAccessManager *manager = nullptr;
    QNetworkReply *reply = nullptr; // in flight, not owned
    QString apiBaseUrl;
    JobRequest pending;
    bool askingLangs = false;
};

#endif
