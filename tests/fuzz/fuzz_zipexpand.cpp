// The Linux expander on arbitrary archives: whatever the bytes, nothing is
// written outside the work folder, nothing there is a link or a special
// file, and the files together never exceed the space it was given.
#include "platform/zipexpander.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir base;
    const QString workDir = base.filePath(QStringLiteral("w"));
    const QString zipPath = base.filePath(QStringLiteral("pack.zip"));
    QDir(workDir).removeRecursively();
    QFile zip(zipPath);
    if (!zip.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    zip.write(reinterpret_cast<const char *>(data), qint64(size));
    zip.close();

    ZipExpander::Limits limits;
    limits.spaceBytes = 1024 * 1024;
    limits.maxEntries = 200;
    ZipExpander::expand(zipPath, workDir, limits);

    if (QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden).size() > 2)
        std::abort();
    qint64 total = 0;
    QDirIterator it(workDir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || (!info.isFile() && !info.isDir()))
            std::abort();
        if (info.isFile())
            total += info.size();
    }
    if (total > limits.spaceBytes)
        std::abort();
    return 0;
}
