#include "zipwriter.h"


namespace {

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(QByteArray &out, quint64 value)
{
    put32(out, quint32(value & 0xFFFFFFFFu));
    put32(out, quint32(value >> 32));
}

// A raw deflate stream: zlib's format without its length prefix (Qt's), its
// two-byte header and its Adler-32 trailer.
QByteArray deflate(const QByteArray &data)
{
    const QByteArray zlib = qCompress(data, 9);
    return zlib.mid(6, zlib.size() - 10);
}

} // namespace

void ZipWriter::addSized(const QString &name, const QByteArray &data, bool deflated, qint64 declaredSize)
{
    entries << Entry{ name.toUtf8(), data, 0100644, deflated, declaredSize };
}

void ZipWriter::declareCount(quint64 count, bool useZip64)
{
    declaredCount = qint64(count);
    zip64 = useZip64;
}

void ZipWriter::addFile(const QString &name, const QByteArray &data, quint32 unixMode)
{
    entries << Entry{ name.toUtf8(), data, unixMode };
}

void ZipWriter::addSymlink(const QString &name, const QByteArray &target)
{
    entries << Entry{ name.toUtf8(), target, 0120777 };
}

QByteArray ZipWriter::archive() const
{
    QByteArray out;
    QByteArray directory;
    for (const Entry &entry : entries) {
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32(entry.data);
        const QByteArray stored = entry.deflated ? deflate(entry.data) : entry.data;
        const quint32 method = entry.deflated ? 8 : 0;
        const quint32 size = entry.declaredSize >= 0 ? quint32(entry.declaredSize) : quint32(entry.data.size());
        put32(out, 0x04034b50);
        put16(out, 20);                 // version needed
        put16(out, 0x0800);             // UTF-8 names
        put16(out, method);
        put16(out, 0);
        put16(out, 0x21);               // 1980-01-01
        put32(out, crc);
        put32(out, quint32(stored.size()));
        put32(out, size);
        put16(out, quint32(entry.name.size()));
        put16(out, 0);
        out += entry.name;
        out += stored;

        put32(directory, 0x02014b50);
        put16(directory, 0x0314);       // made by: Unix, 2.0
        put16(directory, 20);
        put16(directory, 0x0800);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, quint32(stored.size()));
        put32(directory, size);
        put16(directory, quint32(entry.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, entry.mode << 16);
        put32(directory, offset);
        directory += entry.name;
    }
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    const quint64 count = declaredCount >= 0 ? quint64(declaredCount) : quint64(entries.size());
    if (zip64) {
        const quint64 recordOffset = quint64(out.size());
        put32(out, 0x06064b50);
        put64(out, 44);                 // size of the rest of the record
        put16(out, 0x032D);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, quint64(directory.size()));
        put64(out, directoryOffset);
        put32(out, 0x07064b50);         // locator
        put32(out, 0);
        put64(out, recordOffset);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // A 16-bit field: more entries wrap, as a careless archiver writes them.
    put16(out, zip64 ? 0xFFFF : quint32(count & 0xFFFF));
    put16(out, zip64 ? 0xFFFF : quint32(count & 0xFFFF));
    put32(out, zip64 ? 0xFFFFFFFFu : quint32(directory.size()));
    put32(out, zip64 ? 0xFFFFFFFFu : directoryOffset);
    put16(out, 0);
    return out;
}
