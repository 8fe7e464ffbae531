#ifndef KILNWORTH_TERMINALTEXT_H
#define KILNWORTH_TERMINALTEXT_H

#include <QString>

// Text measured as a terminal lays it out: Chinese, Japanese and Korean
// characters take two columns, combining marks none, everything else one.
// Columns of a table and a line that must fit the terminal are counted so.
namespace TerminalText {

int width(const QString &text);
// text followed by blanks up to columns (text that is wider stays whole).
QString padded(const QString &text, int columns);
// text cut to at most columns, ending in "…" when anything was cut.
QString elided(const QString &text, int columns);

} // namespace TerminalText

#endif
