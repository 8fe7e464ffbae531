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

QStringList IsoHandoff::logLines(const Result &result, const QString &isoPath, const QString &outputDir)
{
    const QString target = QDir::cleanPath(outputDir);
    switch (result.outcome) {
    case Result::Moved: return { tr("ISO 已移动到：%1").arg(result.dest) };
    case Result::Copied:
        if (!result.sourceKept)
            return { tr("ISO 已复制到：%1").arg(result.dest) };
        return { tr("ISO 已复制到：%1").arg(result.dest),
                 result.sourceAside.isEmpty()
                         ? tr("[警告] 无法删除工作目录里的 ISO（可能被其他程序占用），也无法改名：%1。"
                              "它不会再次移动，可在确认复制完好后手动删除")
                                   .arg(isoPath)
                         : tr("[警告] 无法删除工作目录里的 ISO（可能被其他程序占用），已改名为 %1，不会再次移动它")
                                   .arg(result.sourceAside) };
    case Result::Cancelled: return {};
    case Result::Failed: break;
    }
    switch (result.why) {
    case Result::NoOutputFolder:
        return { tr("[警告] 无法创建输出目录：%1").arg(target) };
    case Result::Held: {
        const QString holders = result.holders.isEmpty()
                ? tr("其他程序（杀毒软件、索引服务、OneDrive 或已装载的映像）")
                : tr("程序（%1）").arg(result.holders.join(tr("、")));
        return { tr("[警告] ISO 已生成在 %1，但它被%2占用，等待 %3 秒后仍无法移动到 %4。"
                    "关闭占用它的程序后，下次开始任务时会再移动它")
                         .arg(isoPath, holders, QString::number(result.heldSeconds), target) };
    }
    case Result::TooLarge:
        return { tr("[警告] ISO 已生成在 %1，但无法复制到输出目录：%2")
                         .arg(isoPath, RoomCheck::outputTooSmallFor(result.fileSystem, result.size, target)) };
    case Result::AccessDenied:
        // On Windows the usual cause in a user's own folder is Controlled
        // Folder Access (ransomware protection), which refuses programs it
        // does not know without asking.
        return { tr("[警告] ISO 已生成在 %1，但系统拒绝写入 %2（拒绝访问）。"
                    "可能是 Windows 安全中心的“受控文件夹访问”阻止了本程序：请在“病毒和威胁防护”>"
                    "“勒索软件防护”中允许 Kilnworth，或选择不受保护的输出目录，然后重试；"
                    "也请检查该目录的写入权限")
                         .arg(isoPath, target) };
    case Result::Other: break;
    }
    return { tr("[警告] ISO 已生成在 %1，但无法移动到 %2（检查权限或剩余空间）").arg(isoPath, target) };
}
