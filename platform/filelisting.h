#ifndef KILNWORTH_FILELISTING_H
#define KILNWORTH_FILELISTING_H

// The monitor looks at a folder of a few hundred files every second: this
// lists them with their sizes and times in one pass, without the per-file
// objects and local-time conversions a QDir listing costs.

#include <QList>
#include <QString>

namespace Platform {

struct ListedFile
{
    QString name;
    qint64 size = 0;
    qint64 modifiedMs = 0; // last modification, ms since the epoch (UTC)
};

// The files directly in folder, in no particular order: the same ones
// QDir::Files lists (links to files followed and counted as their target,
// hidden files left out, folders and links to nothing left out). Empty when
// the folder cannot be read.
QList<ListedFile> listFiles(const QString &folder);

} // namespace Platform

#endif
