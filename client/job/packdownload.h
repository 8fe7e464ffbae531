#ifndef KILNWORTH_PACKDOWNLOAD_H
#define KILNWORTH_PACKDOWNLOAD_H

#include "client/job/jobrequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The conversion pack's request: the site's own form for the request's
// build, language and editions, its body saved to a file as it arrives, and
// its bounds (a size no real pack reaches, an error page read only so far, a
// time without a byte). Ends once, in a Result; a pack that did not arrive
// whole is never left on disk.
class PackDownload : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        enum class Outcome {
            Saved,         // the whole pack is in the file
            AtService,     // refused, not reached, cut short, or not a pack
            NotSaved,      // the file could not be written here
        };
        Outcome outcome = Outcome::Saved;
        QString text;      // why it failed, in words for the user
        qint64 bytes = 0;  // of the pack saved
    };

    explicit PackDownload(QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~PackDownload() override;

    // How long the request may go without a byte before it fails.
    void setIdleTimeout(int ms) { idleTimeoutMs = ms; }
    // Where the pack request for request goes.
    static QUrl requestUrl(const QString &siteBaseUrl, const JobRequest &request);
    // Replaces a request still in flight.
    void start(const QString &siteBaseUrl, const JobRequest &request, const QString &filePath);
    // Drops the request in flight, if any, and what it saved; no result.
    void abort();
    bool isRunning() const { return reply != nullptr; }

    // Real packs are a few hundred KiB; an answer this large is not a pack.
    static constexpr qint64 SizeLimit = 64 * 1024 * 1024;
    static constexpr qint64 ReadBufferSize = 1024 * 1024;

Q_SIGNALS:
    void progress(qlonglong received, qlonglong total);
    void finished(PackDownload::Result result);

private:
    void onReadyRead();
    void onFinished();
    void onIdle();
    // Ends the request with result: the request and a partial file dropped.
    void end(Result::Outcome outcome, const QString &text);

    QNetworkAccessManager *manager = nullptr;
    QNetworkReply *reply = nullptr; // in flight, not owned
    QFile *file = nullptr;          // the pack as it arrives
    QString path;
    QTimer *idleTimer = nullptr;
    int idleTimeoutMs = 60000;
    qint64 bytes = 0;
    QByteArray head;                // the first bytes, to see "PK"
    QByteArray errorPage;           // the start of an error answer
    qint64 errorPageBytes = 0;      // all of the error answer so far
};

#endif
