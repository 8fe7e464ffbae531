/*
 * Reads a file through one handle from open to close: the type and size checks ask the handle, not
 * the path, so they describe the same file the bytes come from. The read then runs to end of file
 * in a buffer that grows up to one byte past maxBytes, because the reported size may no longer
 * hold. Replacing is a single move call whose error code is sorted into the two kinds of failure.
 */
#include "platform/regularfile.h"

#include <QDir>

#include <windows.h>

namespace Platform {

namespace {

std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

} // namespace

RegularFileRead readRegularFile(const QString &path, qint64 maxBytes)
{
    RegularFileRead result;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link (or junction) itself, which
    // is then refused below instead of followed.
    HANDLE file = CreateFileW(nativePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        result.status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? RegularFileRead::Missing
                                                                                      : RegularFileRead::Failed;
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(file);
        result.status = RegularFileRead::NotRegular;
        return result;
    }
    // The size arrives as two 32-bit halves. Widening the high half before the shift keeps its
    // bits: high 1 and low 5 give 4294967301.
    const qint64 size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes) {
        CloseHandle(file);
        result.status = RegularFileRead::TooLarge;
        return result;
    }
    // The extra byte lets an unchanged file reach its end without a resize: 10 bytes get a buffer
    // of 11, the first read fills 10 and the next one returns 0.
    QByteArray bytes(qsizetype(size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes)
                break;
            // Growth stops at maxBytes + 1, enough to prove the file too large; below that, 11
            // bytes grow to 4118.
            bytes.resize(qMin<qint64>(maxBytes + 1, qint64(bytes.size()) * 2 + 4096));
        }
        // ReadFile counts in a DWORD, so one call asks for at most 1 GiB. The resize above keeps
        // the chunk above zero; a request for nothing would look like end of file.
        const DWORD chunk = DWORD(qMin<qint64>(bytes.size() - filled, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + filled, chunk, &got, nullptr)) {
            CloseHandle(file);
            return result;
        }
        if (got == 0)
            break;
        filled += got;
    }
    CloseHandle(file);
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
    // A rename over a link replaces the link. A file that another program
    // opened without FILE_SHARE_DELETE cannot be replaced while it is open:
    // Windows answers with a sharing violation or, for the replace, with
    // access denied.
    if (MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return MoveResult::Moved;
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION
            ? MoveResult::SharingViolation
            : MoveResult::Failed;
}

} // namespace Platform
