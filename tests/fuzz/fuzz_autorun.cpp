// The autorun writer on arbitrary work directory paths: whenever the job
// accepts the path, the cd line names exactly that path.
#include "client/job/jobfiles.h"

#include <QList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString workDir = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray script = JobFiles::autorunScript(workDir, QString());
    const QList<QByteArray> lines = script.split('\n');
    if (!JobFiles::autorunCanName(workDir))
        return 0;
    // Six CR LF lines (the call, the code kept, written and returned); the
    // second changes to W, whose "%" cmd reads back from "%%".
    if (lines.size() != 7 || !lines.at(6).isEmpty())
        std::abort();
    QByteArray cd = lines.at(1);
    if (!cd.startsWith("cd /d \"") || !cd.endsWith("\"\r"))
        std::abort();
    cd = cd.mid(7, cd.size() - 9);
    if (cd.replace("%%", "%") != workDir.toLatin1())
        std::abort();
    return 0;
}
