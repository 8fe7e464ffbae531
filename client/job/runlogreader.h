#ifndef KILNWORTH_RUNLOGREADER_H
#define KILNWORTH_RUNLOGREADER_H

#include "platform/runoutputdecoder.h"

#include <QString>

// The run log, read as the run writes it: each read gives what is new since
// the last, at most one chunk, decoded across reads so that a character
// split between two of them is not garbled. The log is outside input of any
// size: no read takes more than its bound.
class RunLogReader
{
public:
    // What one look reads at most; a burst beyond it is shown over later looks.
    static constexpr qint64 ChunkBytes = 1024 * 1024;
    // What is read at the run's end at most: its last lines, not a flood
    // written in its last second.
    static constexpr int ChunksAtEnd = 4;
    // What a failure message quotes of the log's end.
    static constexpr qint64 TailBytes = 64 * 1024;

    void setPath(const QString &path) { logPath = path; }
    QString path() const { return logPath; }
    // From the log's start again.
    void reset();
    // The text written since the last read, at most ChunkBytes of it.
    QString readChunk();
    // What a run that has ended wrote after the last read, at most
    // ChunksAtEnd chunks.
    QString readRest();
    // The end of the log as it is now, for a failure message.
    QString tail() const;

private:
    QString logPath;
    qint64 offset = 0;
    RunOutputDecoder decoder;
};

#endif
