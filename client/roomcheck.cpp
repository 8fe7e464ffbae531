#include "client/roomcheck.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

std::function<qint64(const QString &)> &freeOverride()
{
    static std::function<qint64(const QString &)> free;
    return free;
}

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

} // namespace

void RoomCheck::needs(qint64 setBytes, qint64 presentBytes, bool sameVolume, Folder *work, Folder *output)
{
    const qint64 toDownload = qMax<qint64>(0, setBytes - presentBytes);
    work->need = toDownload + 2 * setBytes;
    output->need = sameVolume ? 0 : setBytes;
}

QString RoomCheck::problem(const Folder &work, const Folder &output)
{
    for (const Folder *folder : { &work, &output }) {
        if (folder->free >= 0 && folder->need > folder->free) {
            return tr("磁盘空间不足：%1 需要约 %2 GiB，但只有 %3 GiB 可用。请清理空间或换一个目录后再开始。")
                    .arg(QDir::toNativeSeparators(folder->path), gib(folder->need), gib(folder->free));
        }
    }
    return {};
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
    return first.isValid() && second.isValid() && first.rootPath() == second.rootPath()
            && first.device() == second.device();
}

void RoomCheck::overrideFreeBytes(std::function<qint64(const QString &)> free)
{
    freeOverride() = std::move(free);
}
