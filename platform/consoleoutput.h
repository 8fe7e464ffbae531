#ifndef KILNWORTH_CONSOLEOUTPUT_H
#define KILNWORTH_CONSOLEOUTPUT_H

namespace Platform {

// Prepares standard output for the console program and says whether it is an
// interactive terminal that takes the codes that redraw a line in place. On
// Windows a console is switched to UTF-8 output and to virtual-terminal
// processing (a console without it gets plain lines); the console's own
// code page is restored when the program exits or is ended by a console
// event.
bool prepareConsoleOutput();

// How many columns the terminal that standard output writes to has, read
// anew on each call so that a resized window is followed; 0 when standard
// output is no terminal or the width is unknown.
int terminalColumns();

} // namespace Platform

#endif
