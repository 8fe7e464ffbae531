// The collision naming on arbitrary file names: the name chosen is never one
// that is taken.
#include "client/job/jobfiles.h"

#include <QSet>
#include <QStringList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList names = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size))
                                      .split(QLatin1Char('\n'));
    const QString wanted = names.first();
    const QSet<QString> taken(names.begin(), names.end());
    const QString chosen = JobFiles::freeFileName(wanted, [&taken](const QString &name) { return taken.contains(name); });
    if (taken.contains(chosen))
        std::abort();
    return 0;
}
