#ifndef KILNWORTH_DOWNLOADPROGRESS_H
#define KILNWORTH_DOWNLOADPROGRESS_H

#include "client/job/uupfilelist.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <limits>
#include <utility>

// How far a run is, from what lies in its "UUPs" folder: bytes of the set
// that are there, the speed over the last seconds, the time left, and when
// the download gives way to the conversion. Fed once per monitor tick with
// the time and the folder's listing; keeps no clock or file access of its
// own.
class DownloadProgress
{
    Q_DECLARE_TR_FUNCTIONS(DownloadProgress)

public:
    enum class Phase { Downloading, Converting };

    struct Snapshot
    {
        Phase phase = Phase::Downloading;
        qint64 done = 0;           // bytes of the set present
        qint64 total = 0;          // bytes of the whole set
        // What this job fetches: the bytes missing at its first look at the
        // folder, and how many of them have arrived since. Files an earlier
        // job left count as done, but not as this job's speed or share.
        qint64 toFetch = 0;
        qint64 fetched = 0;
        int percent = 0;           // of toFetch; 100 when nothing is missing
        double bytesPerSecond = -1; // -1 until two samples far enough apart
        qint64 secondsLeft = -1;    // -1 while the speed is unknown
        QString detail;             // the line shown under the stage
    };

    // The set this job downloads; clears what was seen before.
    void setFiles(const QList<UupFile> &files);
    void clear();
    // The run said the conversion has begun (its log): from now on as if
    // the set were complete. A set already whole at the first look is not
    // taken for the conversion: the run checks it first.
    void setConverting() { converting = true; }
    bool hasFiles() const { return !expected.isEmpty(); }
    qint64 total() const { return totalBytes; }

    // listing: file name -> size of the files directly in "UUPs". isoSize:
    // size of the ISO in the work folder, -1 when there is none yet.
    Snapshot update(qint64 nowMs, const QHash<QString, qint64> &listing, qint64 isoSize);

    // Bytes of the set already present in listing (files of other sets and
    // files still being written by the download tool count as what they are).
    qint64 presentBytes(const QHash<QString, qint64> &listing, bool *complete = nullptr) const;

    static QString gibText(qint64 bytes);
    static QString timeLeftText(qint64 seconds);

    // Samples older than this are forgotten: the speed follows the last
    // seconds, not the whole run.
    static constexpr qint64 SpeedWindowMs = 10000;

private:
    // What a listed name is: the index of one of the set's files, the index
    // of a set file's download control file as -1 - index, or NotInSet.
    static constexpr int NotInSet = std::numeric_limits<int>::min();
    int classify(const QString &name) const;

    QHash<QString, int> expected; // lower-cased name -> index into sizes
    QList<qint64> sizes;
    // Names seen in earlier listings and what they are: the folder changes
    // little from one tick to the next, so each name is lower-cased once.
    mutable QHash<QString, int> seenNames;
    qint64 totalBytes = 0;
    std::deque<std::pair<qint64, qint64>> samples; // (time, done)
    qint64 startBytes = -1;      // done at the first look, -1 before it
    bool seenIncomplete = false; // the set has been short of whole
    bool converting = false;
};

#endif
