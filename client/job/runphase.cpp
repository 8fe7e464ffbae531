#include "client/job/runphase.h"

namespace {

// What the pack's script prints when the download is over and the
// conversion begins.
const QLatin1String ConversionLine("Converting UUP files");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

bool startsConversion(QStringView line)
{
    qsizetype at = 0;
    while (at < line.size() && isBlank(line.at(at)))
        ++at;
    return line.mid(at).startsWith(ConversionLine, Qt::CaseInsensitive);
}

} // namespace

bool RunPhase::feed(QStringView text)
{
    if (seen || text.isEmpty())
        return seen;
    // The line the earlier text left unfinished, completed by this text.
    const qsizetype firstEnd = text.indexOf(QLatin1Char('\n'));
    const QString first = (carry + text.left(firstEnd < 0 ? MaxCarry : qMin(firstEnd, MaxCarry)).toString())
                                  .left(MaxCarry);
    if (startsConversion(first))
        return seen = true;
    if (firstEnd < 0) {
        carry = first;
        return false;
    }
    // The other lines: a search for the words, then a look back to the
    // start of their line, so that a large piece is not split into lines.
    const QStringView rest = text.mid(firstEnd + 1);
    for (qsizetype at = rest.indexOf(ConversionLine, 0, Qt::CaseInsensitive); at >= 0;
         at = rest.indexOf(ConversionLine, at + 1, Qt::CaseInsensitive)) {
        qsizetype start = at;
        while (start > 0 && isBlank(rest.at(start - 1)))
            --start;
        if (start == 0 || rest.at(start - 1) == QLatin1Char('\n'))
            return seen = true;
    }
    carry = rest.mid(rest.lastIndexOf(QLatin1Char('\n')) + 1).left(MaxCarry).toString();
    return false;
}

void RunPhase::reset()
{
    carry.clear();
    seen = false;
}
