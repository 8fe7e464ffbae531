#ifndef KILNWORTH_REGULARFILE_H
#define KILNWORTH_REGULARFILE_H

#include "platform/platform.h"

#include <QByteArray>
#include <QString>

namespace Platform {

// A small file the program keeps for itself (the build list), read whole.
struct RegularFileRead
{
    enum Status {
        Read,       // bytes holds the whole file
        Missing,    // nothing at the path
        NotRegular, // a link, a folder, a FIFO, a device: not opened for reading
        TooLarge,   // more than the bytes asked for
        Failed,     // it could not be opened or read
    };
    Status status = Failed;
    QByteArray bytes;
};

// Reads the regular file at path, at most maxBytes of it. A link is never
// followed and a FIFO or device never waited on. On Windows the file is
// opened sharing read, write and delete, so that another program (or a
// second Kilnworth) that replaces it meanwhile is not refused because of
// this read: without FILE_SHARE_DELETE, renaming over an open file fails.
RegularFileRead readRegularFile(const QString &path, qint64 maxBytes);

// Puts the file from in place of to in one step, replacing what is there: a
// file, or a link as a link (never what a link points at). from and to lie
// in one folder. Moved, SharingViolation when another program holds to open
// without letting it be replaced (Windows), Failed otherwise.
MoveResult replaceFile(const QString &from, const QString &to);

} // namespace Platform

#endif
