#include "platform/filelisting.h"

#include <QDir>
#include <QFileInfo>

#include <qt_windows.h>

namespace {

// FILETIME counts 100 ns steps from 1601-01-01 (UTC).
qint64 fileTimeToMs(const FILETIME &time)
{
    const qint64 ticks = (qint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr qint64 EpochDifference = 116444736000000000LL; // 1601 to 1970
    return (ticks - EpochDifference) / 10000;
}

} // namespace

namespace Platform {

QList<ListedFile> listFiles(const QString &folder)
{
    QList<ListedFile> files;
    const QString pattern = QDir::toNativeSeparators(QDir::cleanPath(folder)) + QStringLiteral("\\*");
    WIN32_FIND_DATAW found;
    // The find data already holds size, time and attributes: no call per
    // file, unlike a stat on POSIX.
    const HANDLE search = FindFirstFileExW(reinterpret_cast<const wchar_t *>(pattern.utf16()), FindExInfoBasic,
                                           &found, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do {
        const DWORD attributes = found.dwFileAttributes;
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN))
            continue;
        ListedFile file;
        file.name = QString::fromWCharArray(found.cFileName);
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link: its target decides, as with QDir::Files.
            const QFileInfo target(folder + QLatin1Char('/') + file.name);
            if (!target.isFile())
                continue;
            file.size = target.size();
            file.modifiedMs = target.lastModified().toMSecsSinceEpoch();
        } else {
            file.size = (qint64(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
            file.modifiedMs = fileTimeToMs(found.ftLastWriteTime);
        }
        files.append(file);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

} // namespace Platform
