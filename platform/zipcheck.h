#ifndef KILNWORTH_ZIPCHECK_H
#define KILNWORTH_ZIPCHECK_H

#include <QByteArray>
#include <QString>

namespace ZipCheck {

// Looks through a ZIP archive's central directory for an entry that would
// land outside the destination folder (an absolute path, a drive letter, a
// ".." component) or that is a symbolic link. Returns a description of the
// first such entry, or an empty string when every entry is safe. An archive
// whose directory cannot be read is left to the expander to reject.
QString unsafeEntry(const QByteArray &zip);

// The sum of the uncompressed sizes that the central directory declares, or
// -1 when the directory cannot be read.
qint64 declaredSize(const QByteArray &zip);

} // namespace ZipCheck

#endif
