#ifndef KILNWORTH_LOGTEXT_H
#define KILNWORTH_LOGTEXT_H

#include <QString>

// The run log as the log view shows it: the pack's tools colour their output
// and move the cursor with terminal escape sequences, which a text view would
// print as boxes and brackets. The log file itself keeps them.
namespace LogText {

// The text without ANSI escape sequences (CSI such as colours, OSC such as
// window titles, and the other ESC forms) and without control characters
// other than line feed and tab. A CR LF pair becomes a line feed, and so
// does a lone CR: a download tool redraws its progress line after one, and
// each drawing is a line of the log. The log arrives in pieces, so a sequence may
// be cut at the end of one: with carry given, such an unfinished tail is
// kept there and put in front of the next piece, instead of being shown or
// lost; the carry stays small (an overlong sequence is dropped). So is a CR
// at the end of a piece, whose LF may begin the next. Without carry the
// unfinished tail is dropped, and a CR at the end ends its line.
QString forDisplay(const QString &text, QString *carry = nullptr);

// Longest line the log view shows whole.
constexpr int DisplayLineLimit = 1000;

// The text with a line feed wherever a line would grow past limit
// characters. A run can write megabytes without a line feed (a tool's
// progress redrawn over and over); the view then holds one ever-longer line
// whose layout costs more with every piece, and its block limit bounds
// nothing. column carries the length of the unfinished last line from one
// piece to the next.
QString boundLines(const QString &text, int *column, int limit = DisplayLineLimit);

} // namespace LogText

#endif
