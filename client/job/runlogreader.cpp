#include "client/job/runlogreader.h"

#include <QFile>

void RunLogReader::reset()
{
    offset = 0;
    decoder.reset();
}

QString RunLogReader::readChunk()
{
    // Only the bytes beyond what was already read.
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    const qint64 size = log.size();
    if (size <= offset || !log.seek(offset))
        return QString();
    const QByteArray bytes = log.read(qMin(size - offset, ChunkBytes));
    offset += bytes.size();
    return decoder.decode(bytes);
}

QString RunLogReader::readRest()
{
    // A run that has ended wrote its last lines after the look's read, just
    // before its exit file: they belong in the log before its ending.
    QString text;
    for (int chunk = 0; chunk < ChunksAtEnd; ++chunk) {
        const qint64 before = offset;
        text += readChunk();
        if (offset == before)
            break;
    }
    return text;
}

QString RunLogReader::tail() const
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    if (log.size() > TailBytes)
        log.seek(log.size() - TailBytes);
    return RunOutputDecoder::decodeAll(log.read(TailBytes));
}
