/*
 * Estimates the space and largest file a job needs in its work and output folders, and words the
 * reason when a folder cannot take them. needs fills in the demand, which problem then compares
 * with each folder's free space and file system, so needs must run first. Those two facts are
 * queried at the nearest existing folder, unless an override shared by the whole process answers
 * instead.
 */
#include "client/job/roomcheck.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// An empty function means no override is set. The static is built on first use and handed out by
// reference, so the setter and the readers share it.
std::function<qint64(const QString &)> &freeOverride()
{
    static std::function<qint64(const QString &)> free;
    return free;
}

std::function<Platform::FileSystemInfo(const QString &)> &fileSystemOverride()
{
    static std::function<Platform::FileSystemInfo(const QString &)> fileSystem;
    return fileSystem;
}

// A folder still to be created has no volume to ask about, so its closest existing ancestor stands
// for it: D:/a/b/c with only D:/a present gives D:/a. The climb ends at a root, which is its own
// parent, even if that root does not exist.
QString nearestExisting(const QString &path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(current)) {
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    return current;
}

QString gib(qint64 bytes)
{
    return QString::number(bytes / 1073741824.0, 'f', 2);
}

// "4" for FAT32's 4 GiB - 1, "2" for FAT's 2 GiB - 1.
QString limitGib(qint64 largest)
{
    return QString::number((largest + 1) / 1073741824.0, 'g', 3);
}

bool tooLarge(const RoomCheck::Folder &folder)
{
    // A negative maxFileSize means no limit is known, and a file of exactly the limit still fits.
    return folder.fileSystem.maxFileSize >= 0 && folder.largestFile > folder.fileSystem.maxFileSize;
}

} // namespace

qint64 RoomCheck::isoEstimate(qint64 setBytes, int baseImages, int extraImages)
{
    // Each extra image counts as an average base image: a 6 GiB set with 2 base images and 1 extra
    // gives 6 + 3 = 9 GiB. A base count of zero is taken as one, which avoids a division by zero.
    return setBytes + qMax(0, extraImages) * (setBytes / qMax(1, baseImages));
}

void RoomCheck::needs(qint64 setBytes, qint64 presentBytes, bool sameVolume, Folder *work, Folder *output,
                      int baseImages, int extraImages)
{
    const qint64 toDownload = qMax<qint64>(0, setBytes - presentBytes);
    const qint64 iso = isoEstimate(setBytes, baseImages, extraImages);
    // Files already present have taken their room, so only the rest of the set is added to twice
    // the ISO. A 6 GiB set with 2 GiB present and no extras needs 4 + 12 = 16 GiB.
    work->need = toDownload + 2 * iso;
    output->need = sameVolume ? 0 : iso;
    // The ISO is written in the work folder and then moved or copied whole
    // to the output folder.
    work->largestFile = iso;
    output->largestFile = iso;
}

QString RoomCheck::problem(const Folder &work, const Folder &output)
{
    // File size limits come before free space, since clearing the disk would not help with them.
    if (tooLarge(work)) {
        return tr("工作目录所在的文件系统（%1）不能保存超过 %2 GiB 的文件，而 ISO 约有 %3 GiB：%4。"
                  "请换一个 NTFS 或 exFAT 格式的目录后再开始。")
                .arg(work.fileSystem.name, limitGib(work.fileSystem.maxFileSize), gib(work.largestFile),
                     QDir::toNativeSeparators(work.path));
    }
    if (tooLarge(output)) {
        return tr("输出目录所在的文件系统（%1）不能保存超过 %2 GiB 的文件，而 ISO 约有 %3 GiB：%4。"
                  "请换一个 NTFS 或 exFAT 格式的目录后再开始。")
                .arg(output.fileSystem.name, limitGib(output.fileSystem.maxFileSize), gib(output.largestFile),
                     QDir::toNativeSeparators(output.path));
    }
    for (const Folder *folder : { &work, &output }) {
        // Negative free space means it could not be measured, and the folder then passes.
        if (folder->free >= 0 && folder->need > folder->free) {
            return tr("磁盘空间不足：%1 需要约 %2 GiB，但只有 %3 GiB 可用。请清理空间或换一个目录后再开始。")
                    .arg(QDir::toNativeSeparators(folder->path), gib(folder->need), gib(folder->free));
        }
    }
    return {};
}

QString RoomCheck::outputTooSmallFor(const Platform::FileSystemInfo &fileSystem, qint64 fileBytes,
                                     const QString &path)
{
    return tr("输出目录所在的文件系统（%1）不能保存超过 %2 GiB 的文件，而 ISO 有 %3 GiB：%4")
            .arg(fileSystem.name, limitGib(fileSystem.maxFileSize), gib(fileBytes), QDir::toNativeSeparators(path));
}

qint64 RoomCheck::freeBytes(const QString &path)
{
    if (freeOverride())
        return freeOverride()(path);
    const QStorageInfo volume(nearestExisting(path));
    return volume.isValid() && volume.isReady() ? volume.bytesAvailable() : -1;
}

bool RoomCheck::sameVolume(const QString &a, const QString &b)
{
    if (freeOverride())
        return false; // the stand-in disks are separate
    const QStorageInfo first(nearestExisting(a));
    const QStorageInfo second(nearestExisting(b));
    // A volume that cannot be identified counts as separate, so needs still asks for room in the
    // output folder.
    return first.isValid() && second.isValid() && first.rootPath() == second.rootPath()
            && first.device() == second.device();
}

void RoomCheck::overrideFreeBytes(std::function<qint64(const QString &)> free)
{
    freeOverride() = std::move(free);
}

Platform::FileSystemInfo RoomCheck::fileSystem(const QString &path)
{
    return fileSystemProbe()(path);
}

std::function<Platform::FileSystemInfo(const QString &)> RoomCheck::fileSystemProbe()
{
    // Returned by value, so a probe already handed out keeps working unchanged when the override
    // is replaced later.
    if (fileSystemOverride())
        return fileSystemOverride();
    return [](const QString &path) { return Platform::fileSystemOf(nearestExisting(path)); };
}

void RoomCheck::overrideFileSystem(std::function<Platform::FileSystemInfo(const QString &)> fileSystem)
{
    fileSystemOverride() = std::move(fileSystem);
}
