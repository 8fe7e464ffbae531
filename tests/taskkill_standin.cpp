// taskkill.exe for test runs under Wine, whose own taskkill has no /T: put on
// the path ahead of Wine's. It accepts exactly the one form the program
// sends,
//   taskkill /PID <pid> /T /F
// and ends the process and every process below it, as the real one does:
// "SUCCESS" lines on standard output and exit code 0, or exit code 128 when
// there is no such process. Anything else is refused with exit code 1.
#include <QCoreApplication>
#include <QList>
#include <QSet>
#include <QStringList>

#include <qt_windows.h>
#include <tlhelp32.h>

#include <cstdio>

namespace {

struct Member
{
    DWORD pid;
    DWORD parent;
};

// The process and its descendants, parents before children.
QList<Member> processTree(DWORD root)
{
    QList<Member> all;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return {};
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        all.append({ entry.th32ProcessID, entry.th32ParentProcessID });
    CloseHandle(snapshot);

    QList<Member> tree;
    QSet<DWORD> inTree;
    for (const Member &member : std::as_const(all)) {
        if (member.pid == root) {
            tree.append(member);
            inTree.insert(root);
        }
    }
    for (qsizetype i = 0; i < tree.size(); ++i) {
        for (const Member &member : std::as_const(all)) {
            if (member.parent == tree.at(i).pid && member.pid != root && !inTree.contains(member.pid)) {
                tree.append(member);
                inTree.insert(member.pid);
            }
        }
    }
    return tree;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    bool isNumber = false;
    const DWORD pid = arguments.size() == 4 ? arguments.at(1).toULong(&isNumber) : 0;
    if (!isNumber || arguments.at(0).compare(QLatin1String("/PID"), Qt::CaseInsensitive) != 0
        || arguments.at(2).compare(QLatin1String("/T"), Qt::CaseInsensitive) != 0
        || arguments.at(3).compare(QLatin1String("/F"), Qt::CaseInsensitive) != 0) {
        std::fprintf(stderr, "taskkill stand-in: unexpected arguments: %s\n",
                     qPrintable(arguments.join(QLatin1Char(' '))));
        return 1;
    }

    const QList<Member> tree = processTree(pid);
    if (tree.isEmpty()) {
        std::fprintf(stderr, "ERROR: The process \"%lu\" not found.\n", static_cast<unsigned long>(pid));
        return 128;
    }
    int result = 0;
    for (const Member &member : tree) {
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
