#ifndef KILNWORTH_ROOMCHECK_H
#define KILNWORTH_ROOMCHECK_H

#include "platform/platform.h"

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
        // The file system and the largest file it takes (-1: no limit
        // known), and the largest file the job writes there (the ISO).
        Platform::FileSystemInfo fileSystem;
        qint64 largestFile = 0;
    };

    // What each folder needs for a set of setBytes of which presentBytes are
    // in "UUPs" already, made into an ISO of baseImages editions from the set
    // and extraImages additional ones derived from them. When both folders
    // are on one volume the ISO is renamed into place, so the output needs
    // nothing beyond the work folder.
    static void needs(qint64 setBytes, qint64 presentBytes, bool sameVolume, Folder *work, Folder *output,
                      int baseImages = 1, int extraImages = 0);
    // The ISO's size as the room check reckons it: about the set's for the
    // base editions, and for each additional edition as much again as one
    // base edition's share of the set (the converter makes it as a whole
    // image from its base; an upper bound, as the images share files).
    static qint64 isoEstimate(qint64 setBytes, int baseImages, int extraImages);

    // A message naming the first folder whose file system cannot hold the
    // ISO, or else the first without room, the space it needs and the space
    // free; empty when both fit.
    static QString problem(const Folder &work, const Folder &output);
    // What the output folder's file system refuses, for a file of fileBytes:
    // "its file system (name) cannot hold files over N GiB".
    static QString outputTooSmallFor(const Platform::FileSystemInfo &fileSystem, qint64 fileBytes,
                                     const QString &path);

    // Free bytes on the volume of path (or of its nearest existing parent),
    // -1 when unknown.
    static qint64 freeBytes(const QString &path);
    // Whether two paths lie on the same volume, by their nearest existing parents.
    static bool sameVolume(const QString &a, const QString &b);

    // The file system that holds path (or its nearest existing parent).
    static Platform::FileSystemInfo fileSystem(const QString &path);
    // What fileSystem() answers with, taken at the call: a function that
    // another thread may call later.
    static std::function<Platform::FileSystemInfo(const QString &)> fileSystemProbe();

    // Tests stand in for the disks with this; an empty function returns to them.
    static void overrideFreeBytes(std::function<qint64(const QString &)> free);
    // The same for the file systems (a FAT32 disk without mounting one).
    static void overrideFileSystem(std::function<Platform::FileSystemInfo(const QString &)> fileSystem);
};

#endif
