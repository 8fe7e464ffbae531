#include "platform/zipcheck.h"

#include <QRegularExpression>

namespace {

quint32 readLe(const QByteArray &data, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

bool escapes(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return true;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = name.split(separators);
    return parts.contains(QStringLiteral(".."));
}

struct Entry
{
    QString name;
    quint32 madeBy = 0;
    quint32 external = 0;
    quint32 size = 0;
};

// Calls visit for each entry of the central directory until it returns
// false. Returns false when the directory cannot be read.
template <typename Visit>
bool forEachEntry(const QByteArray &zip, Visit visit)
{
    const qsizetype endRecordSize = 22;
    if (zip.size() < endRecordSize)
        return false;
    qsizetype end = -1;
    const qsizetype lowest = qMax<qsizetype>(0, zip.size() - endRecordSize - 0xFFFF);
    for (qsizetype at = zip.size() - endRecordSize; at >= lowest; --at) {
        if (readLe(zip, at, 4) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return false;

    const quint32 entries = readLe(zip, end + 10, 2);
    qsizetype at = readLe(zip, end + 16, 4);
    for (quint32 i = 0; i < entries; ++i) {
        if (at < 0 || at + 46 > zip.size() || readLe(zip, at, 4) != 0x02014b50)
            return false;
        Entry entry;
        entry.madeBy = readLe(zip, at + 4, 2);
        entry.size = readLe(zip, at + 24, 4);
        const quint32 nameLength = readLe(zip, at + 28, 2);
        const quint32 extraLength = readLe(zip, at + 30, 2);
        const quint32 commentLength = readLe(zip, at + 32, 2);
        entry.external = readLe(zip, at + 38, 4);
        if (at + 46 + qsizetype(nameLength) > zip.size())
            return false;
        entry.name = QString::fromUtf8(zip.constData() + at + 46, nameLength);
        if (!visit(entry))
            return true;
        at += 46 + qsizetype(nameLength) + extraLength + commentLength;
    }
    return true;
}

} // namespace

namespace ZipCheck {

QString unsafeEntry(const QByteArray &zip)
{
    QString refusal;
    forEachEntry(zip, [&refusal](const Entry &entry) {
        if (escapes(entry.name)) {
            refusal = QStringLiteral("refused: entry \"%1\" would be written outside the destination").arg(entry.name);
        } else if ((entry.madeBy >> 8) == 3 && ((entry.external >> 16) & 0xF000) == 0xA000) {
            refusal = QStringLiteral("refused: entry \"%1\" is a symbolic link").arg(entry.name);
        }
        return refusal.isEmpty();
    });
    return refusal;
}

qint64 declaredSize(const QByteArray &zip)
{
    qint64 total = 0;
    const bool read = forEachEntry(zip, [&total](const Entry &entry) {
        total += entry.size;
        return true;
    });
    return read ? total : -1;
}

} // namespace ZipCheck
