#ifndef KILNWORTH_ZIPCHECK_H
#define KILNWORTH_ZIPCHECK_H

#include <QString>

// The rules every entry of a conversion pack must pass before anything of
// the pack is written: a name that stays inside the destination folder and a
// plain file or folder, never a link or a device. Pure decisions on what the
// archive's central directory says, so that any expander can apply them.
namespace ZipCheck {

// More entries than this is no conversion pack (a real one holds a few dozen).
constexpr qint64 maxEntries = 10000;

// The host system value of the "version made by" field that carries Unix
// file modes in the high half of the external attributes.
constexpr quint8 unixSystem = 3;

enum class Kind { File, Directory, Link, Special };

struct Entry
{
    QString name;           // as stored, decoded
    quint8 system = 0;      // host system of the archiver that wrote it
    quint32 attributes = 0; // external file attributes
};

// What the entry is: its Unix mode decides where the archiver wrote one, a
// trailing slash or the DOS directory bit otherwise.
Kind kindOf(const Entry &entry);

// Whether the name stays below the destination wherever it is expanded: a
// relative path of plain components separated by "/", without "..", ".",
// empty components, backslashes, colons (drive letters, streams) or control
// characters, and without a component that Windows takes for a device (CON,
// NUL, COM1 and the like, with any extension) or silently shortens (a
// trailing dot or blank). A folder's trailing "/" is allowed.
bool isSafeName(const QString &name);

// Empty when the entry may be expanded; otherwise the reason to refuse the
// whole pack, for the user.
QString refusal(const Entry &entry);

// The entry's name as it may appear in a message: control characters
// replaced and the length bounded.
QString displayName(const QString &name);

} // namespace ZipCheck

#endif
