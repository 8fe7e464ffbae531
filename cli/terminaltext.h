#ifndef KILNWORTH_TERMINALTEXT_H
#define KILNWORTH_TERMINALTEXT_H

#include <QList>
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

// One part of a line that gives way when the terminal is narrow.
struct Part
{
    QString text;
    int keep = 0; // the part with the lowest keep goes first
};
// The parts in their order, joined by two blanks, within columns: while the
// line is too wide, the parts of the lowest keep are left out (a fixed
// order, whatever the figures); what is left is cut with "…" when still too
// wide. Empty parts are skipped.
QString fitted(const QList<Part> &parts, int columns);

} // namespace TerminalText

#endif
