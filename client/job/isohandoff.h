#ifndef KILNWORTH_ISOHANDOFF_H
#define KILNWORTH_ISOHANDOFF_H

#include "platform/platform.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

class QThread;

// One finished ISO handed from the work folder to the output folder, on a
// thread of its own: renamed when both lie on one volume, copied (and the
// original removed) only when they do not. A rename that another program's
// open handle refuses is tried again for a while. Whatever happens, no file
// under an ISO's name is left in the output folder that is not the whole
// ISO, and the work folder's ISO is only ever removed once a whole copy is
// in place.
//
// What the thread learns comes back through signals queued to the thread
// that owns the object; done() is emitted there once the thread has ended.
class IsoHandoff : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        enum Outcome { Moved, Copied, Cancelled, Failed };
        enum Why {
            Other,          // no reason known: rights, space, a broken disk
            NoOutputFolder, // the output folder could not be made
            Held,           // another program kept the ISO open the whole time
            TooLarge,       // the output's file system takes no file that large
            AccessDenied,   // the system refused to write there (rights, Controlled Folder Access)
        };
        Outcome outcome = Failed;
        Why why = Other;              // when Failed
        QString dest;                 // Moved, Copied: where the ISO is now
        qint64 size = 0;              // the ISO's size
        QStringList holders;          // Held: the programs named by the system
        int heldSeconds = 0;          // Held: how long the rename was tried
        Platform::FileSystemInfo fileSystem; // TooLarge: the output's
        bool sourceKept = false;      // Copied: the work folder's ISO could not be removed
        QString sourceAside;          // ... and the name it was set aside under, if it could be
    };

    // What the hand-off does to files. Each is called on the hand-off's
    // thread; tests stand in for them to play a disk that is not there.
    struct Operations
    {
        std::function<Platform::MoveResult(const QString &, const QString &)> move;
        std::function<bool(const QString &)> remove;
        std::function<QStringList(const QString &)> holders;
        // Empty: the room check's (taken when a hand-off is made).
        std::function<Platform::FileSystemInfo(const QString &)> fileSystem;
        // Called after every chunk copied, with the bytes copied so far.
        std::function<void(qint64)> chunkCopied;
        int retryIntervalMs = 500;
        int retryLimitMs = 30000;
    };

    static Operations platformOperations();
    // Every hand-off made after this call uses operations; nullopt returns
    // to the platform's.
    static void overrideOperations(std::optional<Operations> operations);

    IsoHandoff(const QString &isoPath, const QString &outputDir, QObject *parent = nullptr);
    // Stops a copy and waits for the chunk in hand; a rename in progress is
    // one step and ends by itself.
    ~IsoHandoff() override;

    void start();
    // Asks the thread to stop: a copy stops after its current chunk and
    // removes what it wrote, a wait for another program's handle ends.
    // done() still follows, with what really happened (a rename that was
    // already through stays Moved).
    void cancel();
    bool running() const;
    QString isoPath() const { return source; }
    // Valid once done() has been emitted.
    const Result &result() const { return outcome; }

    static constexpr qint64 CopyChunk = 4 * 1024 * 1024;

    // What the log says of a hand-off that ended as result: where the ISO
    // went, or why it stayed at isoPath instead of going to outputDir.
    static QStringList logLines(const Result &result, const QString &isoPath, const QString &outputDir);

Q_SIGNALS:
    void moving(QString destName);
    void waitingForHolder(int limitSeconds);
    void copying(QString destName);
    void progress(qlonglong copied, qlonglong total);
    void done();

private:
    // On the hand-off's thread.
    Result run();
    void copyAcross(const QString &dest, Result *result);
    // Sleeps for ms unless a cancel comes first; false when it did.
    bool pause(int ms) const;

    QString source;
    QString target;
    Operations operations;
    QThread *thread = nullptr;
    std::atomic<bool> stopRequested{ false };
    Result outcome;
};

#endif
