/*
 * Lists, measures and removes folders on POSIX systems through open directory streams. The public
 * functions open the top folder with openFolderAt and close it themselves, while treeSizeOf and
 * emptyFolder walk what lies below. Entries are looked up relative to the descriptor of the folder
 * being read, and links met there are not followed. Listing and measuring skip what they cannot
 * read; removal carries on past a failure and reports it in its result.
 */
#include "platform/filelisting.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a folder for reading below dirFd, refusing a link in its place.
DIR *openFolderAt(int dirFd, const char *name)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // On success the stream owns fd, and closedir closes it later; only after a failure is fd
    // still to be closed here.
    DIR *dir = ::fdopendir(fd);
    if (!dir)
        ::close(fd);
    return dir;
}

bool isDotName(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Sums the st_size of regular files, so a file with two hard links in the tree counts twice. The
// caller keeps ownership of dir. Files at depth 64 still count, but folders found there are not
// entered.
qint64 treeSizeOf(DIR *dir, int depth)
{
    qint64 total = 0;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (isDotName(entry->d_name))
            continue;
        struct stat info;
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode)) {
            total += qint64(info.st_size);
        } else if (S_ISDIR(info.st_mode) && depth < 64) {
            if (DIR *sub = openFolderAt(dirFd, entry->d_name)) {
                total += treeSizeOf(sub, depth + 1);
                ::closedir(sub);
            }
        }
    }
    return total;
}

// Empties the folder open as dir; links inside are unlinked, not entered.
bool emptyFolder(DIR *dir, int depth)
{
    bool ok = true;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (isDotName(entry->d_name))
            continue;
        struct stat info;
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // A folder too deep or impossible to open stays in place and turns the result false.
            DIR *sub = depth < 64 ? openFolderAt(dirFd, entry->d_name) : nullptr;
            if (!sub) {
                ok = false;
                continue;
            }
            // The call stands left of && so that it runs even when ok is already false; the other
            // way round, one failure would stop later deletions.
            ok = emptyFolder(sub, depth + 1) && ok;
            ::closedir(sub);
            ok = ::unlinkat(dirFd, entry->d_name, AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = ::unlinkat(dirFd, entry->d_name, 0) == 0 && ok;
        }
    }
    return ok;
}

} // namespace

namespace Platform {

QList<ListedFile> listFiles(const QString &folder)
{
    QList<ListedFile> files;
    DIR *dir = openFolderAt(AT_FDCWD, QFile::encodeName(folder).constData());
    if (!dir)
        return files;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        // Hidden names (and "." and "..") are not listed, as with QDir::Files.
        if (entry->d_name[0] == '.')
            continue;
        // Folders and links are known from the entry itself on most file
        // systems; the stat below decides for the rest.
        if (entry->d_type == DT_DIR || entry->d_type == DT_LNK)
            continue;
        struct stat info;
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        ListedFile file;
        file.name = QFile::decodeName(entry->d_name);
        file.size = qint64(info.st_size);
        // Whole seconds and the nanosecond rest are joined in milliseconds: 12 s and 345678901 ns
        // give 12000 + 345 = 12345.
        file.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        // An inode number is unique only within one file system.
        file.identity = quint64(info.st_ino);
        files.append(file);
    }
    ::closedir(dir); // closes its descriptor too
    return files;
}

bool isLink(const QString &path)
{
    struct stat info;
    // lstat describes the link itself, where stat would describe its target. A path that does not
    // exist gives false.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

qint64 treeSize(const QString &folder)
{
    DIR *dir = openFolderAt(AT_FDCWD, QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    const qint64 total = treeSizeOf(dir, 0);
    ::closedir(dir);
    return total;
}

bool removeTree(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // A path that is already gone counts as removed; other errors do not.
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(name.constData()) == 0; // a file, or a link as itself
    DIR *dir = openFolderAt(AT_FDCWD, name.constData());
    if (!dir)
        return false;
    const bool emptied = emptyFolder(dir, 0);
    ::closedir(dir);
    // rmdir needs an empty folder, so it is tried only after emptyFolder has succeeded.
    return emptied && ::rmdir(name.constData()) == 0;
}

} // namespace Platform
