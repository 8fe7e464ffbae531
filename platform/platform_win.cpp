// Windows implementation of the platform layer.
#include "platform/platform.h"

#include "platform/launchscripts.h"

#include <QFile>
#include <QProcess>
#include <QSettings>

#include <qt_windows.h>
#include <shellapi.h>

namespace {

void addNoWindowFlag(QProcess &process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW;
    });
}

} // namespace

namespace Platform {

std::optional<bool> queryClientAreaAnimation()
{
    BOOL enabled = TRUE;
    if (!SystemParametersInfoW(0x1042 /* SPI_GETCLIENTAREAANIMATION */, 0, &enabled, 0))
        return std::nullopt;
    return enabled != FALSE;
}

QVariant queryAccentColorValue()
{
    QSettings dwm(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\DWM"),
                  QSettings::NativeFormat);
    return dwm.value(QStringLiteral("AccentColor"));
}

ExtractResult extractZip(const QString &zipPath, const QString &destDir)
{
    ExtractResult result;
    QProcess powershell;
    addNoWindowFlag(powershell);
    powershell.start(QStringLiteral("powershell.exe"),
                     { QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                       QStringLiteral("Bypass"), QStringLiteral("-Command"),
                       LaunchScripts::expandArchiveCommand(zipPath, destDir) });
    const bool started = powershell.waitForStarted(10000);
    const bool finished = started && powershell.waitForFinished(60000);
    result.ok = finished && powershell.exitStatus() == QProcess::NormalExit
            && powershell.exitCode() == 0;
    if (!result.ok && started)
        result.errorText = QString::fromLocal8Bit(powershell.readAllStandardError());
    return result; // a PowerShell still running is killed with the QProcess
}

bool runsAutorunCmd()
{
    return true;
}

QString packScriptName()
{
    return QStringLiteral("uup_download_windows.cmd");
}

bool writeLaunchHelpers(const QString &)
{
    return true;
}

LaunchResult launchRun(const QString &workDir)
{
    LaunchResult result;
    const std::wstring parameters =
            QStringLiteral("/c \"\"%1\"\"").arg(workDir + QStringLiteral("/uup_autorun.cmd")).toStdWString();

    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = L"runas";
    info.lpFile = L"cmd.exe";
    info.lpParameters = parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_HIDE;

    if (!ShellExecuteExW(&info)) {
        result.errorCode = static_cast<qint64>(GetLastError());
        return result;
    }
    result.ok = true;
    if (info.hProcess) {
        result.pid = GetProcessId(info.hProcess);
        CloseHandle(info.hProcess);
    }
    return result;
}

void killRunTree(quint32 pid)
{
    QProcess cmd;
    addNoWindowFlag(cmd);
    cmd.setProgram(QStringLiteral("cmd.exe"));
    cmd.setNativeArguments(QStringLiteral("/C taskkill /PID %1 /T /F").arg(pid));
    cmd.start();
    cmd.waitForFinished(5000); // still running afterwards: killed with the QProcess
}

} // namespace Platform
