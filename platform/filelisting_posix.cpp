#include "platform/filelisting.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

QList<ListedFile> listFiles(const QString &folder)
{
    QList<ListedFile> files;
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return files;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return files;
    }
    while (const dirent *entry = ::readdir(dir)) {
        // Hidden names (and "." and "..") are not listed, as with QDir::Files.
        if (entry->d_name[0] == '.')
            continue;
        // Folders are known from the entry itself; everything else needs a
        // look at its target, since a link to a file counts as that file.
        if (entry->d_type == DT_DIR)
            continue;
        struct stat info;
        if (::fstatat(dirFd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            continue;
        ListedFile file;
        file.name = QFile::decodeName(entry->d_name);
        file.size = qint64(info.st_size);
        file.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        files.append(file);
    }
    ::closedir(dir); // closes dirFd too
    return files;
}

} // namespace Platform
