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

} // namespace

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
        put32(out, 0x04034b50);
        put16(out, 10);                 // version needed
        put16(out, 0x0800);             // UTF-8 names
        put16(out, 0);                  // stored
        put16(out, 0);
        put16(out, 0x21);               // 1980-01-01
        put32(out, crc);
        put32(out, quint32(entry.data.size()));
        put32(out, quint32(entry.data.size()));
        put16(out, quint32(entry.name.size()));
        put16(out, 0);
        out += entry.name;
        out += entry.data;

        put32(directory, 0x02014b50);
        put16(directory, 0x0314);       // made by: Unix, 2.0
        put16(directory, 10);
        put16(directory, 0x0800);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, quint32(entry.data.size()));
        put32(directory, quint32(entry.data.size()));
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
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}
