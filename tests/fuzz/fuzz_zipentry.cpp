// The pack's entry checks on arbitrary names and attributes: an accepted
// entry is a plain file or folder whose name, resolved below any folder on
// Linux or on Windows, stays inside that folder.
#include "platform/zipcheck.h"

#include <QDir>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    ZipCheck::Entry entry;
    entry.system = data[0];
    std::memcpy(&entry.attributes, data + 1, 4);
    entry.name = QString::fromUtf8(reinterpret_cast<const char *>(data + 5), qsizetype(size - 5));
    const ZipCheck::Kind kind = ZipCheck::kindOf(entry);
    const QString refusal = ZipCheck::refusal(entry);
    if (!refusal.isEmpty()) {
        // A refusal names the entry without control characters, briefly.
        for (const QChar c : refusal) {
            if (c.unicode() < 0x20)
                std::abort();
        }
        if (refusal.size() > 400)
            std::abort();
        return 0;
    }
    if (kind != ZipCheck::Kind::File && kind != ZipCheck::Kind::Directory)
        std::abort();
    const QString root = QStringLiteral("/w/");
    QString windowsName = entry.name;
    windowsName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString &name : { entry.name, windowsName }) {
        const QString resolved = QDir::cleanPath(root + name);
        if (!resolved.startsWith(root) || resolved.size() <= root.size())
            std::abort();
    }
    if (entry.name.contains(QLatin1Char(':')))
        std::abort();
    return 0;
}
