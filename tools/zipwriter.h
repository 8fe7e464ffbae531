#ifndef KILNWORTH_ZIPWRITER_H
#define KILNWORTH_ZIPWRITER_H

#include <QByteArray>
#include <QList>
#include <QString>

// Writes small ZIP archives (stored, no compression) for the test packs,
// including the malformed ones no archiver would make: entries that escape
// the destination, symbolic links.
class ZipWriter
{
public:
    void addFile(const QString &name, const QByteArray &data, quint32 unixMode = 0100644);
    void addSymlink(const QString &name, const QByteArray &target);
    QByteArray archive() const;

private:
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        quint32 mode;
    };
    QList<Entry> entries;
};

#endif
