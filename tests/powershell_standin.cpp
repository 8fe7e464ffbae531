// powershell.exe for test runs under Wine, which has no PowerShell: built as
// "powershell.exe" in the stand-ins' folder that the Wine run puts first on
// the path. The packs' scripts call PowerShell for small things; here it does
// nothing and ends with 0. With KILNWORTH_STANDIN_CONSOLE_REPORT naming a
// file, it first writes there what console it was given, so that a test can
// see how a program the run starts is placed.
#include <QCoreApplication>
#include <QFile>

#include <qt_windows.h>

namespace {

// "window=<0|1> processes=<n>": whether the console has a window, and how
// many processes share it (1: a console of its own).
void reportConsole()
{
    const QString path = qEnvironmentVariable("KILNWORTH_STANDIN_CONSOLE_REPORT");
    if (path.isEmpty())
        return;
    DWORD processes[8];
    const DWORD count = GetConsoleProcessList(processes, 8);
    QFile report(path);
    if (report.open(QIODevice::WriteOnly))
        report.write(QStringLiteral("window=%1 processes=%2\n").arg(GetConsoleWindow() ? 1 : 0).arg(count).toLatin1());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    reportConsole();
    return 0;
}
