#include "platform/regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

RegularFileRead readRegularFile(const QString &path, qint64 maxBytes)
{
    RegularFileRead result;
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW: a link in the file's place fails with ELOOP; O_NONBLOCK:
    // opening a FIFO does not wait for a writer that never comes.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.status = errno == ENOENT || errno == ENOTDIR ? RegularFileRead::Missing
                        : errno == ELOOP                   ? RegularFileRead::NotRegular
                                                           : RegularFileRead::Failed;
        return result;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        result.status = RegularFileRead::NotRegular;
        return result;
    }
    if (info.st_size > maxBytes) {
        ::close(fd);
        result.status = RegularFileRead::TooLarge;
        return result;
    }
    // The size may change while it is read: never more than maxBytes + 1.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes)
                break;
            bytes.resize(qMin<qint64>(maxBytes + 1, qint64(bytes.size()) * 2 + 4096));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return result;
        }
        if (got == 0)
            break;
        filled += got;
    }
    ::close(fd);
    if (filled > maxBytes) {
        result.status = RegularFileRead::TooLarge;
        return result;
    }
    bytes.truncate(filled);
    result.bytes = bytes;
    result.status = RegularFileRead::Read;
    return result;
}

MoveResult replaceFile(const QString &from, const QString &to)
{
    // rename() replaces a link itself, never its target.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return MoveResult::Moved;
    return MoveResult::Failed;
}

} // namespace Platform
