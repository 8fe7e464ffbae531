#include "platform/consoleoutput.h"

#include <QRegularExpression>

#include <qt_windows.h>

#include <cstdlib>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// The console's output code page as the user's console had it; 0 when this
// program did not change it.
UINT userOutputCodePage = 0;

void restoreOutputCodePage()
{
    if (userOutputCodePage != 0)
        SetConsoleOutputCP(userOutputCodePage);
}

// Called only when no other handler took the event (the interrupt watcher
// takes Ctrl+C and ends the program through exit, which restores the code
// page): the system is about to end the process.
BOOL WINAPI restoreOnControl(DWORD)
{
    restoreOutputCodePage();
    return FALSE;
}

} // namespace

namespace Platform {

bool prepareConsoleOutput()
{
    // The program writes UTF-8 whether or not the output is a console. The
    // console belongs to the user's shell, which reads it on after this
    // program: its code page goes back as it was when the program ends.
    const UINT current = GetConsoleOutputCP(); // 0: no console
    if (current != 0 && current != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        userOutputCodePage = current;
        std::atexit(restoreOutputCodePage);
        SetConsoleCtrlHandler(restoreOnControl, TRUE);
    }
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode))
        return false; // a file or a pipe
    return SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int terminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return 0;
    // The visible window, not the buffer, which is often far wider.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

QString shellWord(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=@%+,\\\\-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    return QLatin1Char('"') + quoted.remove(QLatin1Char('"')) + QLatin1Char('"');
}

} // namespace Platform
