#include "platform/expandtarget.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Opens (creating where missing) each folder of parts below root without
// following a link anywhere, and returns a descriptor of the last one.
int openFolders(int root, const QStringList &parts, QString *error)
{
    int current = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (const QString &part : parts) {
        const QByteArray name = QFile::encodeName(part);
        if (::mkdirat(current, name.constData(), 0755) == 0) {
            // Created here: its mode is ours, not the umask's.
            ::fchmodat(current, name.constData(), 0755, 0);
        } else if (errno != EEXIST) {
            *error = systemError(errno);
            ::close(current);
            return -1;
        }
        const int next = ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int openError = errno;
        ::close(current);
        if (next < 0) {
            *error = systemError(openError);
            return -1;
        }
        current = next;
    }
    return current;
}

} // namespace

struct ExpandTarget::Private
{
    int root = -1;
    int folder = -1; // of the file being written
    int file = -1;
    QByteArray leaf;

    ~Private()
    {
        closeDescriptor(file);
        closeDescriptor(folder);
        closeDescriptor(root);
    }
};

ExpandTarget::ExpandTarget() : d(std::make_unique<Private>()) { }

ExpandTarget::~ExpandTarget() = default;

bool ExpandTarget::open(const QString &destDir, QString *error)
{
    d->root = ::open(QFile::encodeName(destDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d->root < 0) {
        *error = systemError(errno);
        return false;
    }
    return true;
}

bool ExpandTarget::makeFolders(const QStringList &parts, QString *error)
{
    int folder = openFolders(d->root, parts, error);
    if (folder < 0)
        return false;
    closeDescriptor(folder);
    return true;
}

bool ExpandTarget::createFile(const QStringList &parts, const QString &leaf, bool runScript, QString *error)
{
    closeDescriptor(d->file);
    closeDescriptor(d->folder);
    d->folder = openFolders(d->root, parts, error);
    if (d->folder < 0)
        return false;
    d->leaf = QFile::encodeName(leaf);
    // Whatever holds the name now (an older file, a link, a file with
    // other links to it) is replaced, never written through.
    struct stat existing;
    if (::fstatat(d->folder, d->leaf.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        const bool isFolder = S_ISDIR(existing.st_mode);
        if (isFolder || ::unlinkat(d->folder, d->leaf.constData(), 0) != 0) {
            *error = systemError(isFolder ? EISDIR : errno);
            return false;
        }
    }
    d->file = ::openat(d->folder, d->leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (d->file < 0 || ::fchmod(d->file, runScript ? 0755 : 0644) != 0) {
        *error = systemError(errno);
        discardFile();
        return false;
    }
    return true;
}

bool ExpandTarget::write(const char *data, qint64 size, QString *error)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(d->file, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = systemError(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
    }
    return true;
}

bool ExpandTarget::closeFile(QString *error)
{
    const int result = ::close(d->file);
    d->file = -1;
    if (result != 0) {
        *error = systemError(errno);
        return false;
    }
    return true;
}

void ExpandTarget::discardFile()
{
    if (d->folder < 0)
        return;
    const bool created = d->file >= 0;
    closeDescriptor(d->file);
    if (created)
        ::unlinkat(d->folder, d->leaf.constData(), 0);
}
