#ifndef KILNWORTH_ISOHASHER_H
#define KILNWORTH_ISOHASHER_H

#include <QObject>
#include <QString>
#include <QStringList>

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

    // Does nothing while a file is being hashed. editions: what the ISO
    // holds, named in the sum file when there are several.
    void start(const QString &isoPath, const QStringList &editions = QStringList());
    // The thread stops at its next read and reports nothing more.
    void cancel();
    bool isRunning() const;

    // The sum file's name for an ISO: "<iso name>.sha256" in the same folder.
    static QString sumFilePath(const QString &isoPath);
    // The sum file's text: the line sha256sum reads, after a comment line
    // ("# Editions: PROFESSIONAL, CORE, Enterprise") for an ISO of several
    // editions; sha256sum -c passes over lines that begin with "#".
    static QByteArray sumFileText(const QString &hex, const QString &isoName, const QStringList &editions);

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
