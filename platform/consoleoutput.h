#ifndef KILNWORTH_CONSOLEOUTPUT_H
#define KILNWORTH_CONSOLEOUTPUT_H

#include <QByteArray>
#include <QString>

namespace Platform {

// Prepares standard output for the console program and says whether it is an
// interactive terminal that takes the codes that redraw a line in place. On
// Windows a console is switched to UTF-8 output and to virtual-terminal
// processing (a console without it gets plain lines); the console's own
// code page is restored when the program exits or is ended by a console
// event.
bool prepareConsoleOutput();

// Writes text (UTF-8) to standard output, or to standard error. On Windows a
// console gets it through WriteConsoleW, with no code page involved; a pipe
// or a file gets it in the console's output code page, which is what a shell
// capturing it (PowerShell's $r = ...) decodes it with, or in UTF-8 after
// setPipeOutputUtf8(true) (--utf8). Elsewhere the bytes go out as they are.
void writeOutput(bool toError, const QByteArray &utf8);
void setPipeOutputUtf8(bool utf8);

// How many columns the terminal that standard output writes to has, read
// anew on each call so that a resized window is followed; 0 when standard
// output is no terminal or the width is unknown.
int terminalColumns();

// One word of a command line as the system's usual shell reads it back as
// that word: as it is when it holds no character the shell treats
// specially, else quoted (single quotes on POSIX shells; double quotes,
// which cmd.exe and PowerShell both take, on Windows, where a path holds no
// double quote).
QString shellWord(const QString &word);

} // namespace Platform

#endif
