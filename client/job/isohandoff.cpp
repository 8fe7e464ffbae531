#include "client/job/isohandoff.h"

#include "client/job/jobfiles.h"
#include "client/job/roomcheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace {

std::optional<IsoHandoff::Operations> &operationsOverride()
{
    static std::optional<IsoHandoff::Operations> operations;
    return operations;
}

// A rename that keeps finding its free name taken (another program writing
// into the output folder at the same moment) gives up after this many.
constexpr int NameClashLimit = 5;
// A wait is cut into steps this long, so that a cancel ends it soon.
constexpr int PauseStepMs = 20;

} // namespace

IsoHandoff::Operations IsoHandoff::platformOperations()
{
    Operations platform;
    platform.move = &Platform::moveFile;
    platform.remove = [](const QString &path) { return QFile::remove(path); };
    platform.holders = &Platform::programsHolding;
    return platform;
}

void IsoHandoff::overrideOperations(std::optional<Operations> operations)
{
    operationsOverride() = std::move(operations);
}

IsoHandoff::IsoHandoff(const QString &isoPath, const QString &outputDir, QObject *parent)
    : QObject(parent)
    , source(isoPath)
    , target(QDir::cleanPath(outputDir))
    , operations(operationsOverride().value_or(platformOperations()))
{
    if (!operations.fileSystem)
        operations.fileSystem = RoomCheck::fileSystemProbe();
}

IsoHandoff::~IsoHandoff()
{
    if (thread) {
        stopRequested = true;
        thread->wait();
        delete thread;
    }
}

void IsoHandoff::start()
{
    if (thread)
        return;
    thread = QThread::create([this] { outcome = run(); });
    // Emitted on the thread as it ends and delivered here, after the
    // result is written.
    connect(thread, &QThread::finished, this, &IsoHandoff::done, Qt::QueuedConnection);
    thread->start();
}

void IsoHandoff::cancel()
{
    stopRequested = true;
}

bool IsoHandoff::running() const
{
    return thread && !thread->isFinished();
}

bool IsoHandoff::pause(int ms) const
{
    QElapsedTimer waited;
    waited.start();
    while (!stopRequested && waited.elapsed() < ms)
        QThread::msleep(qMin<qint64>(PauseStepMs, ms - waited.elapsed()));
    return !stopRequested;
}

IsoHandoff::Result IsoHandoff::run()
{
    Result result;
    result.size = QFileInfo(source).size();
    if (!QDir().mkpath(target)) {
        result.why = Result::NoOutputFolder;
        return result;
    }
    const QString name = QFileInfo(source).fileName();
    QElapsedTimer held; // since another program first refused the rename
    int clashes = 0;
    for (;;) {
        if (stopRequested) {
            result.outcome = Result::Cancelled;
            return result;
        }
        const QString destName = JobFiles::freeFileName(name, [this](const QString &candidate) {
            return QFileInfo::exists(target + QLatin1Char('/') + candidate);
        });
        const QString dest = target + QLatin1Char('/') + destName;
        Q_EMIT moving(destName);
        switch (operations.move(source, dest)) {
        case Platform::MoveResult::Moved:
            result.outcome = Result::Moved;
            result.dest = dest;
            return result;
        case Platform::MoveResult::TargetExists:
            // Taken since the free name was chosen: the next one is tried.
            if (++clashes < NameClashLimit)
                continue;
            return result;
        case Platform::MoveResult::SharingViolation:
            // An antivirus or indexer reading the new file lets go of it
            // within seconds; a mounted image does not.
            if (!held.isValid()) {
                held.start();
                Q_EMIT waitingForHolder((operations.retryLimitMs + 999) / 1000);
            }
            if (held.elapsed() >= operations.retryLimitMs) {
                result.why = Result::Held;
                result.heldSeconds = (operations.retryLimitMs + 999) / 1000;
                result.holders = operations.holders(source);
                return result;
            }
            if (!pause(operations.retryIntervalMs)) {
                result.outcome = Result::Cancelled;
                return result;
            }
            continue;
        case Platform::MoveResult::OtherVolume:
            copyAcross(dest, &result);
            return result;
        case Platform::MoveResult::AccessDenied:
            result.why = Result::AccessDenied;
            return result;
        case Platform::MoveResult::Failed:
            return result;
        }
    }
}

// Copies through a temporary file beside dest that becomes dest only once
// it holds every byte; on failure or cancel nothing is left at dest. Only
// then is the work folder's ISO removed.
void IsoHandoff::copyAcross(const QString &dest, Result *result)
{
    const Platform::FileSystemInfo fileSystem = operations.fileSystem(target);
    if (fileSystem.maxFileSize >= 0 && result->size > fileSystem.maxFileSize) {
        result->why = Result::TooLarge;
        result->fileSystem = fileSystem;
        return;
    }
    Q_EMIT copying(QFileInfo(dest).fileName());
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const qint64 size = in.size();
    QSaveFile out(dest);
    if (!out.open(QIODevice::WriteOnly))
        return;
    const auto discard = [&out] {
        out.cancelWriting();
        out.commit(); // removes the temporary file
    };
    qint64 copied = 0;
    Q_EMIT progress(0, size);
    while (copied < size) {
        if (stopRequested) {
            discard();
            result->outcome = Result::Cancelled;
            return;
        }
        const QByteArray chunk = in.read(CopyChunk);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            discard();
            return;
        }
        copied += chunk.size();
        Q_EMIT progress(copied, size);
        if (operations.chunkCopied)
            operations.chunkCopied(copied);
    }
    if (stopRequested) {
        discard();
        result->outcome = Result::Cancelled;
        return;
    }
    if (!out.flush() || out.size() != size || QFileInfo(source).size() != size) {
        discard();
        return;
    }
    // commit syncs the file to disk and renames it into place.
    if (!out.commit())
        return;
    in.close();
    result->outcome = Result::Copied;
    result->dest = dest;

    // The copy is the result now. A work-folder ISO that stays (another
    // program holds it) is set aside under a name no start takes for a
    // finished image, so that it is never handed off a second time; it is
    // never deleted by any other way.
    if (operations.remove(source) && !QFileInfo::exists(source))
        return;
    result->sourceKept = true;
    const QFileInfo original(source);
    const QString aside = JobFiles::freeFileName(original.fileName() + JobFiles::partialSuffix(),
                                                 [&original](const QString &candidate) {
                                                     return QFileInfo::exists(original.path() + QLatin1Char('/')
                                                                              + candidate);
                                                 });
    if (operations.move(source, original.path() + QLatin1Char('/') + aside) == Platform::MoveResult::Moved)
        result->sourceAside = aside;
}
