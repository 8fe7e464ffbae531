#ifndef KILNWORTH_UUPFILELIST_H
#define KILNWORTH_UUPFILELIST_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

// One file of a UUP set as the service lists it.
struct UupFile
{
    QString name;
    qint64 size = 0;
    QString sha256; // lower-case hex, empty when the service has none
};

// Asks the JSON API which files make up the UUP set of a build, language and
// edition, with their sizes, without generating download links. The answer
// only improves what the job shows; a failure is reported but never ends a
// job.
class UupFileList : public QObject
{
    Q_OBJECT

public:
    UupFileList(QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~UupFileList() override;

    // Replaces a query still in flight. Several editions ask for the files
    // of all of them together (the set of an ISO that holds them all).
    void fetch(const QString &apiBaseUrl, const QString &uuid, const QString &lang, const QStringList &editions);
    void abort();

    // The files of a get.php answer; an empty list with *error set when the
    // body is not such an answer.
    static QList<UupFile> parse(const QByteArray &body, QString *error);

    // Answers above this size are not a file list.
    static constexpr qint64 MaximumBodySize = 16 * 1024 * 1024;
    static constexpr qint64 ReadBufferSize = 1024 * 1024;

Q_SIGNALS:
    void ready(QList<UupFile> files);
    void failed(QString reason);

private:
    void takeBody(QNetworkReply *source);
    void onFinished(QNetworkReply *source);

    QNetworkAccessManager *manager = nullptr;
    QNetworkReply *reply = nullptr; // in flight, not owned
    QByteArray body;                // of the reply in flight, as it came
    bool tooLarge = false;
};

#endif
