// Extract the pack and prepare its script for an unattended run.
#include "client/isojob.h"

#include "client/jobfiles.h"
#include "client/packexpansion.h"
#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>

// The pack is expanded on a worker thread; the job waits in Preparing and
// goes on in onPackExpanded.
void IsoJob::extractPackage()
{
    Q_EMIT stageChanged(tr("正在解压转换包…"));
    cancelPending = false;
    expansion = new PackExpansion(this);
    connect(expansion, &PackExpansion::finished, this, &IsoJob::onPackExpanded);
    expansion->start(zipPath, workDir);
}

void IsoJob::onPackExpanded(bool ok, const QString &errorText)
{
    expansion->deleteLater();
    expansion = nullptr;
    if (cancelPending) {
        cancelPending = false;
        finish(Outcome::Cancelled, tr("任务已取消"));
        return;
    }
    if (jobState != Preparing)
        return;
    if (!ok) {
        finish(Outcome::Failed, tr("解压失败：%1").arg(errorText));
        return;
    }
    if (!QFileInfo(workDir + QStringLiteral("/uup_download_windows.cmd")).isFile()) {
        finish(Outcome::Failed, tr("解压后未找到 uup_download_windows.cmd"));
        return;
    }
    appendLog(tr("[3/4] 转换包已解压，正在准备无人值守运行…"));
    prepareAndRun();
}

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

void IsoJob::prepareAndRun()
{
    const QString scriptPath = workDir + QStringLiteral("/uup_download_windows.cmd");
    const QString iniPath = workDir + QStringLiteral("/ConvertConfig.ini");

    // The script is read and written as Latin-1 so that every byte outside
    // the replaced lines survives, whatever code page it was written in.
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly)) {
        finish(Outcome::Failed, tr("无法读取 UUP 脚本"));
        return;
    }
    QString text = QString::fromLatin1(script.readAll());
    script.close();
    const QString argument = JobFiles::unattendedArgument(text);
    text = JobFiles::removePauseLines(text);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) || !writeAll(script, text.toLatin1())) {
        finish(Outcome::Failed, tr("无法改写 UUP 脚本"));
        return;
    }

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
        || !Platform::writeLaunchHelpers(workDir)) {
        finish(Outcome::Failed, tr("无法创建自动运行脚本"));
        return;
    }

    launchRun();
}
