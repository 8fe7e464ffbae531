/*
 * Lists, measures and removes folders on Windows by path. The public functions bring the path into
 * native form and check its attributes; forEachEntry then hands the find data of the entries to a
 * lambda that collects, sums or deletes. treeSizeOf and removeEntry recurse from inside that
 * lambda, with depth limiting how far they go. Reparse points are left out of lists and sums, and
 * are removed without being entered.
 */
#include "platform/filelisting.h"

#include <QDir>

#include <qt_windows.h>

#include <functional>

namespace {

// FILETIME counts 100 ns steps from 1601-01-01 (UTC).
qint64 fileTimeToMs(const FILETIME &time)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    const qint64 ticks = (qint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr qint64 EpochDifference = 116444736000000000LL; // 1601 to 1970
    // A millisecond has 10000 ticks, so 116444736000010000 gives 1. Times before 1970 come out
    // negative.
    return (ticks - EpochDifference) / 10000;
}

std::wstring nativePath(const QString &path)
{
    // Cleaning also resolves ".." and drops a trailing slash: "C:/a/../b/" becomes "C:\b", ready
    // for a further "\" and name.
    return QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString();
}

bool isDotName(const wchar_t *name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Calls visit for each entry directly in folder. The find data holds size,
// times and attributes already: no call per file.
void forEachEntry(const std::wstring &folder, const std::function<void(const WIN32_FIND_DATAW &)> &visit)
{
    const std::wstring pattern = folder + L"\\*";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    // A folder that cannot be searched gives no calls to visit, just like an empty one.
    if (search == INVALID_HANDLE_VALUE)
        return;
    // FindFirstFileExW has already filled found with the first entry, so visit comes before
    // FindNextFileW. The same buffer is refilled each round: visit must copy what it wants to
    // keep.
    do {
        if (!isDotName(found.cFileName))
            visit(found);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

DWORD attributesOf(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str());
}

// A folder that is a real folder, not a junction, mount point or link.
bool isPlainFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
            && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

qint64 treeSizeOf(const std::wstring &folder, int depth)
{
    qint64 total = 0;
    forEachEntry(folder, [&](const WIN32_FIND_DATAW &found) {
        const DWORD attributes = found.dwFileAttributes;
        // This test comes before the folder test because a junction carries the directory bit too,
        // and entering it could leave the tree or go round in a loop.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (depth < 64)
                total += treeSizeOf(folder + L"\\" + found.cFileName, depth + 1);
            return;
        }
        total += (qint64(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    });
    return total;
}

// Removes one entry: a reparse point as itself (a junction or a folder link
// goes with RemoveDirectoryW, which never touches its target), a folder
// after its contents.
bool removeEntry(const std::wstring &path, DWORD attributes, int depth)
{
    // Windows can refuse to delete a read-only entry, so the bit is cleared first. A failure here
    // shows up in the delete that follows.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return DeleteFileW(path.c_str()) != 0;
    bool ok = true;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (depth >= 64)
            return false;
        forEachEntry(path, [&](const WIN32_FIND_DATAW &found) {
            // The recursive call stands left of && so that the remaining entries are still removed
            // after one has failed.
            ok = removeEntry(path + L"\\" + found.cFileName, found.dwFileAttributes, depth + 1) && ok;
        });
    }
    return RemoveDirectoryW(path.c_str()) != 0 && ok;
}

} // namespace

namespace Platform {

QList<ListedFile> listFiles(const QString &folder)
{
    QList<ListedFile> files;
    const std::wstring path = nativePath(folder);
    if (!isPlainFolder(attributesOf(path)))
        return files;
    forEachEntry(path, [&files](const WIN32_FIND_DATAW &found) {
        const DWORD attributes = found.dwFileAttributes;
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_REPARSE_POINT))
            return;
        ListedFile file;
        file.name = QString::fromWCharArray(found.cFileName);
        file.size = (qint64(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        file.modifiedMs = fileTimeToMs(found.ftLastWriteTime);
        // The find data holds no file number, so the raw creation time serves as identity; files
        // created at the same tick share it.
        file.identity = (quint64(found.ftCreationTime.dwHighDateTime) << 32) | found.ftCreationTime.dwLowDateTime;
        files.append(file);
    });
    return files;
}

bool isLink(const QString &path)
{
    const DWORD attributes = attributesOf(nativePath(path));
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

qint64 treeSize(const QString &folder)
{
    const std::wstring path = nativePath(folder);
    return isPlainFolder(attributesOf(path)) ? treeSizeOf(path, 0) : 0;
}

bool removeTree(const QString &path)
{
    const std::wstring native = nativePath(path);
    const DWORD attributes = attributesOf(native);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // The error is read before another system call can replace it. A missing file or parent
        // folder counts as already removed.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return removeEntry(native, attributes, 0);
}

} // namespace Platform
