#include "client/job/unattendedrun.h"

#include "client/job/jobfiles.h"
#include "platform/platform.h"

#include <QFile>

namespace {

// 0644: what the program writes is nobody else's to change.
constexpr QFileDevice::Permissions ordinaryFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::ReadOther;

bool writeAll(QFile &file, const QByteArray &bytes)
{
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace

QString UnattendedRun::prepare(const QString &workDir)
{
    const QString scriptPath = workDir + QStringLiteral("/uup_download_windows.cmd");
    const QString iniPath = workDir + QStringLiteral("/ConvertConfig.ini");

    // The script is read and written as Latin-1 so that every byte outside
    // the replaced lines survives, whatever code page it was written in.
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly))
        return tr("无法读取 UUP 脚本");
    QString text = QString::fromLatin1(script.readAll());
    script.close();
    const QString argument = JobFiles::unattendedArgument(text);
    text = JobFiles::removePauseLines(text);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) || !writeAll(script, text.toLatin1()))
        return tr("无法改写 UUP 脚本");

    // The ini is optional; when it cannot be rewritten the run keeps its settings.
    QFile ini(iniPath);
    if (ini.open(QIODevice::ReadOnly)) {
        const QString settings = QString::fromLatin1(ini.readAll());
        ini.close();
        if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            writeAll(ini, JobFiles::editConvertConfig(settings).toLatin1());
    }

    QFile autorun(workDir + QStringLiteral("/uup_autorun.cmd"));
    if (!autorun.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !autorun.setPermissions(ordinaryFile)
        || !writeAll(autorun, JobFiles::autorunScript(workDir, argument))
        || !Platform::writeLaunchHelpers(workDir))
        return tr("无法创建自动运行脚本");
    return QString();
}
