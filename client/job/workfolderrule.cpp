#include "client/job/workfolderrule.h"

#include "client/job/jobfiles.h"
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
    // Resolved one part at a time, as the file system reads it: "link/.." is
    // the folder above the link's target, not the folder that holds the
    // link. Each step starts from a path without links or "..", so Qt's own
    // cleaning of it changes nothing.
    QString given = QDir::fromNativeSeparators(path);
    if (!QDir::isAbsolutePath(given))
        given = QDir::currentPath() + QLatin1Char('/') + given;
    const QStringList parts = given.split(QLatin1Char('/'));
    QString current = parts.first() + QLatin1Char('/'); // "/" or "C:/"
    bool existing = true;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            current = QFileInfo(QDir::cleanPath(current)).path();
            continue;
        }
        const QString next = QDir::cleanPath(current + QLatin1Char('/') + part);
        if (existing && QFileInfo::exists(next)) {
            const QString canonical = QFileInfo(next).canonicalFilePath();
            current = canonical.isEmpty() ? next : canonical;
        } else {
            existing = false; // nothing below a missing folder can be a link yet
            current = next;
        }
    }
    return QDir::cleanPath(current);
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

WorkFolderRule::Choice WorkFolderRule::apply(const QString &given, const FolderEnvironment &environment)
{
    Choice choice;
    if (given.trimmed().isEmpty()) {
        choice.problem = RunFolderRules::problem(QString(), environment);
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
    const QString problem = RunFolderRules::problem(folder, environment);
    if (!problem.isEmpty()) {
        choice.problem = problem;
        choice.note.clear();
        return choice;
    }
    choice.folder = folder;
    return choice;
}
