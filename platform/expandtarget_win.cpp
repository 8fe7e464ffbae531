#include "platform/expandtarget.h"

#include <QDir>

#include <string>
#include <windows.h>

namespace {

QString systemError(DWORD error)
{
    return qt_error_string(int(error));
}

// A name that leads anywhere else than a plain folder below: a junction,
// a symbolic link or any other reparse point.
bool isPlainFolder(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
            && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

struct ExpandTarget::Private
{
    std::wstring root;
    std::wstring path; // of the file being written
    HANDLE file = INVALID_HANDLE_VALUE;

    ~Private()
    {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }

    std::wstring below(const QStringList &parts) const
    {
        std::wstring result = root;
        for (const QString &part : parts)
            result += L'\\' + part.toStdWString();
        return result;
    }

    // Creates, where missing, each folder of parts and checks it is a
    // plain folder before going into it.
    bool openFolders(const QStringList &parts, QString *error) const
    {
        std::wstring current = root;
        for (const QString &part : parts) {
            current += L'\\' + part.toStdWString();
            if (!CreateDirectoryW(current.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                *error = systemError(GetLastError());
                return false;
            }
            if (!isPlainFolder(current)) {
                *error = systemError(ERROR_CANT_RESOLVE_FILENAME);
                return false;
            }
        }
        return true;
    }
};

ExpandTarget::ExpandTarget() : d(std::make_unique<Private>()) { }

ExpandTarget::~ExpandTarget() = default;

bool ExpandTarget::open(const QString &destDir, QString *error)
{
    d->root = QDir::toNativeSeparators(QDir::cleanPath(destDir)).toStdWString();
    if (!isPlainFolder(d->root)) {
        *error = systemError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

bool ExpandTarget::makeFolders(const QStringList &parts, QString *error)
{
    return d->openFolders(parts, error);
}

bool ExpandTarget::createFile(const QStringList &parts, const QString &leaf, bool, QString *error)
{
    if (d->file != INVALID_HANDLE_VALUE) {
        CloseHandle(d->file);
        d->file = INVALID_HANDLE_VALUE;
    }
    d->path.clear();
    if (!d->openFolders(parts, error))
        return false;
    const std::wstring path = d->below(parts) + L'\\' + leaf.toStdWString();
    // Whatever holds the name now is replaced, never written through: a
    // link of either kind is removed itself, not what it points to.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
        if (folder && !link) {
            *error = systemError(ERROR_DIRECTORY);
            return false;
        }
        if (!link && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        if (!(folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()))) {
            *error = systemError(GetLastError());
            return false;
        }
    }
    d->file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (d->file == INVALID_HANDLE_VALUE) {
        *error = systemError(GetLastError());
        return false;
    }
    d->path = path;
    return true;
}

bool ExpandTarget::write(const char *data, qint64 size, QString *error)
{
    for (qint64 done = 0; done < size;) {
        const DWORD piece = DWORD(qMin<qint64>(size - done, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(d->file, data + done, piece, &written, nullptr)) {
            *error = systemError(GetLastError());
            return false;
        }
        if (written == 0) {
            *error = systemError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

bool ExpandTarget::closeFile(QString *error)
{
    const BOOL closed = CloseHandle(d->file);
    d->file = INVALID_HANDLE_VALUE;
    if (!closed) {
        *error = systemError(GetLastError());
        return false;
    }
    return true;
}

void ExpandTarget::discardFile()
{
    if (d->file == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(d->file);
    d->file = INVALID_HANDLE_VALUE;
    DeleteFileW(d->path.c_str());
}
