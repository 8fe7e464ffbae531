#include "client/workfolderrule.h"

#include "client/jobfiles.h"
#include "platform/filelisting.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The path as given, made absolute, without a trailing separator: a
// trailing one would make the link check look through the link.
QString absoluteAsGiven(const QString &given)
{
    QString path = QDir::fromNativeSeparators(given);
    if (!QDir::isAbsolutePath(path))
        path = QDir::currentPath() + QLatin1Char('/') + path;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1String(":/")))
        path.chop(1);
    return path;
}

bool isEmptyFolder(const QString &folder)
{
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

QString WorkFolderRule::realPath(const QString &path)
{
    // Not cleaned before it is resolved: "link/.." is the folder above the
    // link's target, as the file system reads it, not the folder that holds
    // the link.
    QString existing = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0 || (slash == 2 && existing.at(1) == QLatin1Char(':')))
            return QDir::cleanPath(existing + rest);
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}

bool WorkFolderRule::isWorkFolder(const QString &folder)
{
    // A job's record stays after it ends; a folder whose record is gone
    // still has the pack's script, or the downloaded files in "UUPs".
    const QDir dir(folder);
    return dir.exists(QStringLiteral("uup_download_windows.cmd")) || dir.exists(QStringLiteral("uup_autorun.cmd"))
            || dir.exists(JobFiles::recordFileName()) || dir.exists(JobFiles::lockFileName())
            || QFileInfo(folder + QStringLiteral("/UUPs")).isDir();
}

WorkFolderRule::Choice WorkFolderRule::apply(const QString &given, bool batchSafe)
{
    Choice choice;
    if (given.trimmed().isEmpty()) {
        choice.problem = JobFiles::workFolderProblem(QString());
        return choice;
    }
    const QString asGiven = absoluteAsGiven(given);
    // A link would let every deletion in the folder reach wherever it points.
    choice.path = asGiven;
    if (Platform::isLink(asGiven)) {
        choice.problem = tr("工作目录是一个链接（或目录联接），Kilnworth 不会在链接指向的位置删除或改名文件，请选择一个普通文件夹");
        return choice;
    }
    QString folder = realPath(asGiven);
    choice.path = folder;
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        choice.problem = tr("工作目录不是文件夹");
        return choice;
    }
    if (info.exists() && !isEmptyFolder(folder) && !isWorkFolder(folder)) {
        folder += QStringLiteral("/KilnworthWork");
        choice.path = folder;
        choice.note = tr("所选文件夹里已有其他文件，任务将在其中的子文件夹 KilnworthWork 里进行");
        const QFileInfo sub(folder);
        if (Platform::isLink(folder)) {
            choice.problem = tr("子文件夹 KilnworthWork 是一个链接（或目录联接），Kilnworth 不会在链接指向的位置删除或改名文件");
            return choice;
        }
        if (sub.exists() && !sub.isDir()) {
            choice.problem = tr("所选文件夹里的 KilnworthWork 不是文件夹");
            return choice;
        }
        if (sub.exists() && !isEmptyFolder(folder) && !isWorkFolder(folder)) {
            choice.problem = tr("所选文件夹里的 KilnworthWork 已有其他文件，请另选一个空文件夹");
            return choice;
        }
    }
    if (batchSafe) {
        const QString problem = JobFiles::workFolderProblem(folder);
        if (!problem.isEmpty()) {
            choice.problem = problem;
            choice.note.clear();
            return choice;
        }
    }
    choice.folder = folder;
    return choice;
}
