#ifndef KILNWORTH_ZIPWRITER_H
#define KILNWORTH_ZIPWRITER_H

#include <QByteArray>
#include <QList>
#include <QString>

// Writes small ZIP archives (stored, no compression) for the test packs,
// including the malformed ones no archiver would make: entries that escape
// the destination, symbolic links, sizes and counts that lie.
class ZipWriter
{
public:
    void addFile(const QString &name, const QByteArray &data, quint32 unixMode = 0100644);
    void addSymlink(const QString &name, const QByteArray &target);
    // An entry deflated, or stored, that declares declaredSize uncompressed
    // bytes (-1: the truth) whatever data holds.
    void addSized(const QString &name, const QByteArray &data, bool deflated, qint64 declaredSize);
    // Writes count into the end records instead of the real number of
    // entries; with zip64 the count goes into a ZIP64 end record.
    void declareCount(quint64 count, bool zip64);
    QByteArray archive() const;

private:
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        quint32 mode;
        bool deflated = false;
        qint64 declaredSize = -1;
    };
    QList<Entry> entries;
    qint64 declaredCount = -1;
    bool zip64 = false;
};

#endif
