/*
 * Judges folder paths against what the conversion script can work with, and picks the default work
 * folder by the same judgement. The system is asked up front in current(), apart from the network
 * drive probe, which runs during a check. After that batchRun alone selects Windows or POSIX
 * rules. The first rule that fails supplies the message, so their order decides what the user
 * reads.
 */
#include "client/job/runfolderrules.h"

#include "client/job/jobfiles.h"
#include "platform/drivetype.h"
#include "platform/platform.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// Forward slashes, no "." or ".." parts. Windows paths are read as such on
// any system (the rules are asked about them in tests), and the leading
// pair of separators of a network path is kept.
QString normalized(const QString &path)
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // One slash is set aside because cleanPath may fold a leading pair into one.
    // "\\srv\share\..\x" becomes "//srv/share/../x", is cleaned from its second slash to "/srv/x",
    // and returns as "//srv/x".
    if (text.startsWith(QLatin1String("//")))
        return QLatin1Char('/') + QDir::cleanPath(text.mid(1));
    return QDir::cleanPath(text);
}

bool hasDriveLetter(const QString &path)
{
    // The slash is required: "C:work" is relative to the current folder of drive C, so it does not
    // count as a full path.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
    return drive.match(path).hasMatch();
}

bool isNetworkPath(const QString &path)
{
    // Both spellings are tested because problem() asks with the path as given, cloudRootHolding()
    // with a normalized one.
    return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
}

} // namespace

FolderEnvironment FolderEnvironment::current()
{
    FolderEnvironment environment;
    environment.batchRun = Platform::runsAutorunCmd();
    if (environment.batchRun) {
        // Set by the OneDrive client for the personal and the work account.
        for (const char *name : { "OneDrive", "OneDriveConsumer", "OneDriveCommercial" }) {
            const QString root = qEnvironmentVariable(name).trimmed();
            // Two of the variables may name one folder; a repeat that differs in case alone is
            // dropped.
            if (!root.isEmpty() && !environment.cloudRoots.contains(root, Qt::CaseInsensitive))
                environment.cloudRoots << root;
        }
        // Outside input like any variable: only a plain drive letter is used.
        static const QRegularExpression driveOnly(QStringLiteral("^[A-Za-z]:$"));
        const QString systemDrive = qEnvironmentVariable("SystemDrive").trimmed();
        // "D:" gives "D:/", while an unset variable or "D:\Temp" gives "C:/".
        environment.fallbackParent =
                (driveOnly.match(systemDrive).hasMatch() ? systemDrive : QStringLiteral("C:")) + QLatin1Char('/');
    } else {
        environment.fallbackParent = QDir::homePath();
    }
    // Stored, not called: the drive is looked at when problem() gets that far.
    environment.onNetworkDrive = &Platform::onNetworkDrive;
    return environment;
}

QString RunFolderRules::cloudRootHolding(const QString &path, const FolderEnvironment &environment)
{
    const QString folder = normalized(path);
    // Windows compares paths without regard to case.
    const Qt::CaseSensitivity sensitivity = environment.batchRun ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const QString &given : environment.cloudRoots) {
        const QString root = normalized(given);
        const bool full = environment.batchRun ? hasDriveLetter(root) || isNetworkPath(root)
                                               : root.startsWith(QLatin1Char('/'));
        if (!full)
            continue; // not a folder this rule can place anything in
        // The closing slash keeps a sibling out: "C:/OneDrive" must not claim "C:/OneDrive2/work".
        // A root that already ends in one gets no second, which no cleaned path would match.
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (folder.compare(root, sensitivity) == 0 || folder.startsWith(prefix, sensitivity))
            return root;
    }
    return QString();
}

QString RunFolderRules::problem(const QString &folder, const FolderEnvironment &environment)
{
    if (folder.trimmed().isEmpty())
        return tr("未选择工作目录");
    if (!environment.batchRun) {
        if (!folder.startsWith(QLatin1Char('/')))
            return tr("工作目录必须是完整路径");
        // The pack's shell script uses the folder unquoted in places.
        for (const QChar c : folder) {
            // isSpace() also catches tabs, line breaks and Unicode blanks.
            if (c.isSpace())
                return tr("工作目录不能包含空格：转换脚本会在空格处把路径断开");
        }
        return QString();
    }

    // Asked before the drive letter rule: a network path has no drive letter and would get the
    // vaguer message about full paths.
    if (isNetworkPath(folder))
        return tr("工作目录不能是网络路径（\\\\服务器\\共享）：命令提示符无法在这样的文件夹中运行转换脚本");
    const QString path = normalized(folder);
    if (!hasDriveLetter(path))
        return tr("工作目录必须是完整路径");
    if (environment.onNetworkDrive && environment.onNetworkDrive(path))
        return tr("工作目录不能在映射的网络驱动器上：以管理员身份运行的转换脚本看不到映射的驱动器");
    const QString root = cloudRootHolding(path, environment);
    if (!root.isEmpty())
        return tr("工作目录位于 OneDrive 同步文件夹（%1）中：数 GB 的下载文件会被上传到云端，请另选文件夹")
                .arg(QDir::toNativeSeparators(root));
    return JobFiles::workFolderProblem(path);
}

// Warns without refusing: it shares the cloud root lookup with problem() but applies none of its
// other rules.
QString RunFolderRules::outputNotice(const QString &outputFolder, const FolderEnvironment &environment)
{
    if (outputFolder.trimmed().isEmpty())
        return QString();
    const QString root = cloudRootHolding(outputFolder, environment);
    if (root.isEmpty())
        return QString();
    return tr("输出目录位于 OneDrive 同步文件夹（%1）中，制作好的 ISO 会被上传到云端")
            .arg(QDir::toNativeSeparators(root));
}

RunFolderRules::DefaultFolder RunFolderRules::defaultFolder(const QString &programFolder,
                                                              const FolderEnvironment &environment)
{
    DefaultFolder result;
    result.folder = normalized(programFolder + QStringLiteral("/work"));
    const QString beside = problem(programFolder + QStringLiteral("/work"), environment);
    // With no fallback parent the folder beside the program is returned even if refused, and
    // besideProblem stays empty.
    if (beside.isEmpty() || environment.fallbackParent.isEmpty())
        return result;
    result.besideProblem = beside;
    result.folder = normalized(environment.fallbackParent + QStringLiteral("/KilnworthWork"));
    return result;
}
