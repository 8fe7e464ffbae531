// The ISO handed to the output directory, and the ISOs an earlier job left
// in the work directory. A hand-off never leaves a file under an ISO's name
// that is not the whole ISO.
#include "client/isojob.h"

#include "client/jobfiles.h"
#include "client/workfolderrule.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr qint64 CopyChunk = 4 * 1024 * 1024;

// Copies source to dest through a temporary file beside dest that becomes
// dest only once it holds every byte; on failure nothing is left at dest.
bool copyWhole(const QString &source, const QString &dest)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = in.size();
    QSaveFile out(dest);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    qint64 copied = 0;
    while (copied < size) {
        const QByteArray chunk = in.read(CopyChunk);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            out.commit(); // removes the temporary file
            return false;
        }
        copied += chunk.size();
    }
    if (!out.flush() || out.size() != size || copied != size || QFileInfo(source).size() != size) {
        out.cancelWriting();
        out.commit();
        return false;
    }
    // commit syncs the file to disk and renames it into place.
    return out.commit();
}

} // namespace

bool IsoJob::outputInsideWorkDirectory(const QString &directory) const
{
    // QFileInfo compares paths the way the file system does (without case
    // on Windows), so the output and each of its parents are compared whole.
    const QFileInfo work(WorkFolderRule::realPath(workDir));
    QString path = WorkFolderRule::realPath(directory);
    for (;;) {
        if (QFileInfo(path) == work)
            return true;
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return false;
        path = parent;
    }
}

QString IsoJob::outputFolderProblem(const QString &directory) const
{
    if (directory.isEmpty() || QDir::isRelativePath(directory))
        return tr("不是完整路径");
    if (outputInsideWorkDirectory(directory))
        return tr("是工作目录或其中的文件夹");
    return QString();
}

bool IsoJob::clearLeftoverIsos(const QString &earlierExitCode)
{
    const QList<Platform::ListedFile> files = Platform::listFiles(workDir);
    // Only the ISO of a run that ended with 0 is a result: one whose hand-off
    // failed or was cut short, or one of a run that ended while no program
    // followed it. Any other is the partial of a run that did not finish.
    QString finishedName;
    const bool handedOff = record.state == QLatin1String("completed") || record.state == QLatin1String("handing-off");
    if (handedOff && (record.exitCode.isEmpty() || record.exitCode == QLatin1String("0"))) {
        finishedName = record.isoName;
    } else if (record.live() && earlierExitCode == QLatin1String("0")) {
        finishedName = JobFiles::runIsoName(files, record.startedAt, record.build, record.lang);
        for (const Platform::ListedFile &file : files) {
            if (file.name == finishedName && file.size <= IsoMinimumSize)
                finishedName.clear();
        }
    }

    QStringList leftovers;
    for (const Platform::ListedFile &file : files) {
        if (file.name.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive))
            leftovers << file.name;
    }
    std::sort(leftovers.begin(), leftovers.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &name : std::as_const(leftovers)) {
        const QString isoPath = filePath(name);
        if (!finishedName.isEmpty() && name == finishedName) {
            if (record.state != QLatin1String("completed"))
                appendLog(tr("[提示] 上次的任务已完成，但它的 ISO 还在工作目录里，现在移到输出目录：%1").arg(name));
            if (handOff(isoPath) == isoPath) {
                Q_EMIT failed(tr("工作目录里还有上次生成的 ISO，无法移动到输出目录，请手动处理后再开始：%1").arg(isoPath));
                return false;
            }
            continue;
        }
        const QString aside = JobFiles::freeFileName(name + JobFiles::partialSuffix(), [this](const QString &candidate) {
            return QFileInfo::exists(filePath(candidate));
        });
        if (!Platform::moveWithinVolume(isoPath, filePath(aside))) {
            Q_EMIT failed(tr("工作目录里有上次未完成的 ISO，无法改名，请手动处理后再开始：%1").arg(isoPath));
            return false;
        }
        appendLog(tr("[提示] 工作目录里有上次未完成的 ISO，已改名为 %1，不会当作本次结果").arg(aside));
    }
    return true;
}

QString IsoJob::handOff(const QString &isoPath)
{
    if (!QFileInfo::exists(isoPath))
        return isoPath;

    const QString target = QDir::cleanPath(outputDir);
    if (!QDir().mkpath(target)) {
        appendLog(tr("[警告] 无法创建输出目录：%1").arg(target));
        return isoPath;
    }
    const QString name = JobFiles::freeFileName(QFileInfo(isoPath).fileName(), [&target](const QString &candidate) {
        return QFileInfo::exists(target + QLatin1Char('/') + candidate);
    });
    const QString dest = target + QLatin1Char('/') + name;

    Q_EMIT stageChanged(tr("正在移动到输出目录…"));
    Q_EMIT detailChanged(name);

    // Qt's renames fall back to a copy straight into the final name; this
    // one never copies: within one volume the ISO moves in one step.
    if (Platform::moveWithinVolume(isoPath, dest)) {
        appendLog(tr("ISO 已移动到：%1").arg(dest));
        return dest;
    }

    Q_EMIT stageChanged(tr("正在复制到输出目录（跨盘，请稍候）…"));
    if (copyWhole(isoPath, dest)) {
        QFile::remove(isoPath);
        appendLog(tr("ISO 已复制到：%1").arg(dest));
        return dest;
    }
    appendLog(tr("[警告] ISO 已生成在 %1，但无法移动到 %2（检查权限或剩余空间）").arg(isoPath, target));
    return isoPath;
}
