#ifndef KILNWORTH_ROOMCHECK_H
#define KILNWORTH_ROOMCHECK_H

#include <QCoreApplication>
#include <QString>

#include <functional>

// Whether a job fits on the disks before anything is downloaded: the work
// folder needs what is still to download plus room for the conversion, the
// output folder about the set's size.
class RoomCheck
{
    Q_DECLARE_TR_FUNCTIONS(RoomCheck)

public:
    struct Folder
    {
        QString path;
        qint64 need = 0;
        qint64 free = -1; // -1: unknown, never refused
    };

    // What each folder needs for a set of setBytes of which presentBytes are
    // in "UUPs" already. When both folders are on one volume the ISO is
    // renamed into place, so the output needs nothing beyond the work folder.
    static void needs(qint64 setBytes, qint64 presentBytes, bool sameVolume, Folder *work, Folder *output);

    // A message naming the first folder without room, the space it needs and
    // the space free; empty when both fit.
    static QString problem(const Folder &work, const Folder &output);

    // Free bytes on the volume of path (or of its nearest existing parent),
    // -1 when unknown.
    static qint64 freeBytes(const QString &path);
    // Whether two paths lie on the same volume, by their nearest existing parents.
    static bool sameVolume(const QString &a, const QString &b);

    // Tests stand in for the disks with this; an empty function returns to them.
    static void overrideFreeBytes(std::function<qint64(const QString &)> free);
};

#endif
