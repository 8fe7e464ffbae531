#ifndef KILNWORTH_ISODELIVERY_H
#define KILNWORTH_ISODELIVERY_H

#include "client/job/isohandoff.h"

#include <QObject>
#include <QStringList>

class IsoHasher;

// A finished ISO's way out of the work folder: handed to the output folder
// on a thread of its own (renamed, or copied across volumes), then its
// SHA-256 and sum file computed beside it on the hasher's thread. Each step
// says how it goes and ends in one signal; the job decides what follows.
class IsoDelivery : public QObject
{
    Q_OBJECT

public:
    explicit IsoDelivery(QObject *parent = nullptr);
    // A copy in progress stops after its chunk and leaves the ISO in the
    // work folder.
    ~IsoDelivery() override;

    bool isHandingOff() const { return handoff != nullptr; }
    // Hands isoPath to outputDir; handedOff follows.
    void handOff(const QString &isoPath, const QString &outputDir);
    // The SHA-256 of the ISO at isoPath and its sum file, which names
    // editions: hashingStarted, then hashed; only hashed, at once, when
    // there is no ISO there to hash.
    void hash(const QString &isoPath, const QStringList &editions);
    // Stops the hand-off (handedOff then says it was cancelled), or gives up
    // the checksum (nothing more is said of it).
    void cancel();

Q_SIGNALS:
    void stageChanged(QString stage);
    void detailChanged(QString detail);
    void logText(QString text);
    void copyProgress(qlonglong copied, qlonglong total);
    void hashingStarted();
    void hashProgress(qlonglong done, qlonglong total);
    // The log has said where the ISO went, or why it stayed at isoPath.
    void handedOff(IsoHandoff::Result result, QString isoPath);
    // hex empty: no checksum, error says why; sumFile empty: no sum file.
    // The log has said both.
    void hashed(QString hex, QString sumFile, QString error);

private:
    void note(const QString &line);
    void onHandOffDone(IsoHandoff *finished);
    void onHashed(const QString &hex, const QString &sumFile, const QString &error);

    IsoHandoff *handoff = nullptr; // the hand-off in progress (a child)
    QString outputDir;
    QString copyName; // the name the copy goes under
    IsoHasher *hasher = nullptr;
};

#endif
