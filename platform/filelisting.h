#ifndef KILNWORTH_FILELISTING_H
#define KILNWORTH_FILELISTING_H

// The monitor looks at a folder of a few hundred files every second: this
// lists them with their sizes and times in one pass, without the per-file
// objects and local-time conversions a QDir listing costs. Nothing here
// follows a link: a link in the work folder may point at the user's own
// files, which are neither counted nor removed.

#include <QList>
#include <QString>

namespace Platform {

struct ListedFile
{
    QString name;
    qint64 size = 0;
    qint64 modifiedMs = 0; // last modification, ms since the epoch (UTC)
    // What tells this file from another one later given the same name: the
    // inode on POSIX, the creation time on Windows.
    quint64 identity = 0;
};

// The ordinary files directly in folder, in no particular order: hidden
// files, folders and links of every kind (on Windows every reparse point)
// left out. Empty when the folder cannot be read or is itself a link.
QList<ListedFile> listFiles(const QString &folder);

// Whether path is itself a link: a symbolic link, or on Windows any reparse
// point (junctions and mount points included). False when nothing is there.
bool isLink(const QString &path);

// The bytes of every file below folder, subfolders included, hidden ones
// too; links are neither followed nor counted. 0 for a missing folder or
// one that is itself a link.
qint64 treeSize(const QString &folder);

// Removes path: a file or a link as itself (never its target), a folder
// with everything below it without following any link out of it. True when
// nothing is left at path.
bool removeTree(const QString &path);

} // namespace Platform

#endif
