// taskkill.exe for test runs under Wine, whose own taskkill has no /T: put on
// the path ahead of Wine's. It accepts exactly the one form the program
// sends,
//   taskkill /PID <pid> /T /F
// and ends the process and every process below it, as the real one does:
// "SUCCESS" lines on standard output and exit code 0, or exit code 128 when
// there is no such process. Anything else is refused with exit code 1.
// With KILNWORTH_STANDIN_TASKKILL_REPORT naming a file, it first writes its
// arguments there, so that a test can see the command it was given.
#include "processtree_win.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString reportPath = qEnvironmentVariable("KILNWORTH_STANDIN_TASKKILL_REPORT");
    if (!reportPath.isEmpty()) {
        QFile report(reportPath);
        if (report.open(QIODevice::WriteOnly))
            report.write(arguments.join(QLatin1Char(' ')).toLocal8Bit() + '\n');
    }
    bool isNumber = false;
    const DWORD pid = arguments.size() == 4 ? arguments.at(1).toULong(&isNumber) : 0;
    if (!isNumber || arguments.at(0).compare(QLatin1String("/PID"), Qt::CaseInsensitive) != 0
        || arguments.at(2).compare(QLatin1String("/T"), Qt::CaseInsensitive) != 0
        || arguments.at(3).compare(QLatin1String("/F"), Qt::CaseInsensitive) != 0) {
        std::fprintf(stderr, "taskkill stand-in: unexpected arguments: %s\n",
                     qPrintable(arguments.join(QLatin1Char(' '))));
        return 1;
    }

    const QList<ProcessTree::Member> tree = ProcessTree::of(pid);
    if (tree.isEmpty()) {
        std::fprintf(stderr, "ERROR: The process \"%lu\" not found.\n", static_cast<unsigned long>(pid));
        return 128;
    }
    int result = 0;
    for (const ProcessTree::Member &member : tree) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, member.pid);
        if (process && TerminateProcess(process, 1)) {
            std::printf("SUCCESS: The process with PID %lu (child process of PID %lu) has been terminated.\n",
                        static_cast<unsigned long>(member.pid), static_cast<unsigned long>(member.parent));
        } else {
            std::fprintf(stderr, "ERROR: The process with PID %lu could not be terminated.\n",
                         static_cast<unsigned long>(member.pid));
            result = 255;
        }
        if (process)
            CloseHandle(process);
    }
    return result;
}
