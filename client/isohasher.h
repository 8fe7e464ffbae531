#ifndef KILNWORTH_ISOHASHER_H
#define KILNWORTH_ISOHASHER_H

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Computes the SHA-256 of a finished ISO on a thread of its own, so that
// gigabytes never hold up the window, and writes "<iso name>.sha256" beside
// it in the format sha256sum reads ("<hex>  <name>\n").
class IsoHasher : public QObject
{
    Q_OBJECT

public:
    explicit IsoHasher(QObject *parent = nullptr);
    ~IsoHasher() override; // cancels and waits for the thread

    // Does nothing while a file is being hashed.
    void start(const QString &isoPath);
    // The thread stops at its next read and reports nothing more.
    void cancel();
    bool isRunning() const;

    // The sum file's name for an ISO: "<iso name>.sha256" in the same folder.
    static QString sumFilePath(const QString &isoPath);

Q_SIGNALS:
    void progressChanged(qint64 done, qint64 total);
    // hex is empty when the file could not be read; sumFile is empty when
    // the sum file could not be written (error then says why).
    void finished(QString hex, QString sumFile, QString error);

private:
    QThread *thread = nullptr;
    std::shared_ptr<std::atomic_bool> stopFlag;
};

#endif
