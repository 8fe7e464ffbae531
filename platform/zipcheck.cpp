/*
 * Judges archive entries from their name, host system and attributes alone, without touching the
 * disk. refusal ties the parts together: it tests the name first, then the kind, and builds a
 * translated message around a shortened, printable form of the name. An empty string means the
 * entry passed.
 */
#include "platform/zipcheck.h"

#include <QCoreApplication>
#include <QStringList>

namespace ZipCheck {

namespace {

constexpr quint32 unixTypeMask = 0170000;
constexpr quint32 unixRegular = 0100000;
constexpr quint32 unixDirectory = 0040000;
constexpr quint32 unixLink = 0120000;
constexpr quint32 dosDirectory = 0x10;

QString tr(const char *text)
{
    return QCoreApplication::translate("ZipCheck", text);
}

} // namespace

Kind kindOf(const Entry &entry)
{
    const bool slash = entry.name.endsWith(QLatin1Char('/'));
    if (entry.system == unixSystem) {
        // The Unix mode sits in the upper 16 bits: attributes 0x81A40000 give mode 0100644, and
        // the mask leaves 0100000, a regular file.
        switch ((entry.attributes >> 16) & unixTypeMask) {
        case 0: // no type recorded: only the name tells
            break;
        case unixRegular:
            // A trailing slash outweighs a regular-file mode, so an entry of kind File always has
            // a last component to use as its file name.
            return slash ? Kind::Directory : Kind::File;
        case unixDirectory:
            return Kind::Directory;
        case unixLink:
            return Kind::Link;
        default: // character or block device, fifo, socket
            return Kind::Special;
        }
    }
    // Reached by entries from other systems and by Unix entries without a type.
    if (slash || (entry.attributes & dosDirectory))
        return Kind::Directory;
    return Kind::File;
}

namespace {

// Windows opens these devices under any folder, with or without an
// extension (ports 0 to 9 and the superscript digits included).
bool isDeviceName(const QString &part)
{
    // Only the part before the first dot counts, without blanks around it and in any case:
    // "nul.tar.gz" and "Nul .txt" both become "NUL".
    const QString base = part.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList devices = { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                         QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$") };
    if (devices.contains(base))
        return true;
    // The length must be exactly four, so "COM1" goes on to the digit test while "COM10" and
    // "COMA.txt" do not count as devices.
    if (base.size() != 4 || !(base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))))
        return false;
    const QChar number = base.at(3);
    return (number >= QLatin1Char('0') && number <= QLatin1Char('9')) || number == QChar(0x00B9)
            || number == QChar(0x00B2) || number == QChar(0x00B3);
}

} // namespace

bool isSafeName(const QString &name)
{
    QString path = name;
    // Just one slash is taken off: "a/" becomes "a", but "a//" keeps an empty last component and
    // is refused below, and "/" alone becomes empty.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty())
        return false;
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    // A leading "/" shows as an empty first component.
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
        if (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')) || isDeviceName(part))
            return false;
    }
    return true;
}

QString displayName(const QString &name)
{
    const qsizetype shown = 200;
    QString text = name.left(shown);
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    }
    if (name.size() > shown)
        text += QChar(0x2026);
    return text;
}

QString refusal(const Entry &entry)
{
    // The name goes first, so a link with a bad name is reported for its name. This one message
    // also serves device names and empty names.
    if (!isSafeName(entry.name))
        return tr("转换包中的条目“%1”会写到工作目录之外").arg(displayName(entry.name));
    switch (kindOf(entry)) {
    case Kind::Link:
        return tr("转换包中的条目“%1”是符号链接").arg(displayName(entry.name));
    case Kind::Special:
        return tr("转换包中的条目“%1”是设备或管道等特殊文件").arg(displayName(entry.name));
    case Kind::File:
    case Kind::Directory:
        break;
    }
    return QString();
}

} // namespace ZipCheck
