#include "client/job/logtext.h"

#include <algorithm>

namespace LogText {

namespace {

constexpr char16_t escape = 0x1B;
constexpr char16_t bell = 0x07;
// Longer unfinished sequences are not kept for the next piece.
constexpr qsizetype maxCarry = 4096;

bool isControl(char16_t c)
{
    return (c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7F && c <= 0x9F);
}

// Where the sequence that starts with ESC at 'at' ends (one past its last
// character), or -1 when the text ends before it does.
qsizetype sequenceEnd(const QString &text, qsizetype at)
{
    const qsizetype size = text.size();
    qsizetype i = at + 1;
    if (i >= size)
        return -1;
    const char16_t kind = text.at(i).unicode();
    if (kind == u'[') {
        // CSI: parameter and intermediate bytes, then one final byte. Any
        // other character ends it early (and is kept).
        for (++i; i < size; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c >= 0x40 && c <= 0x7E)
                return i + 1;
            if (c < 0x20 || c > 0x3F)
                return i;
        }
        return -1;
    }
    if (kind == u']' || kind == u'P' || kind == u'X' || kind == u'^' || kind == u'_') {
        // OSC and the other string sequences: up to BEL or ESC backslash.
        for (++i; i < size; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c == bell)
                return i + 1;
            if (c == escape) {
                if (i + 1 >= size)
                    return -1;
                return text.at(i + 1) == u'\\' ? i + 2 : i;
            }
        }
        return -1;
    }
    // Any other ESC form: intermediate bytes, then one final byte.
    for (; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x30 && c <= 0x7E)
            return i + 1;
        if (c < 0x20 || c > 0x2F)
            return i;
    }
    return -1;
}

} // namespace

QString forDisplay(const QString &text, QString *carry)
{
    QString input;
    if (carry && !carry->isEmpty()) {
        input = *carry + text;
        carry->clear();
    } else {
        input = text;
    }

    // Most text holds nothing to take out: it goes on as it is, shared
    // rather than copied a character at a time.
    if (std::none_of(input.cbegin(), input.cend(), [](QChar c) { return isControl(c.unicode()); }))
        return input;

    QString shown;
    shown.reserve(input.size());
    const qsizetype size = input.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t c = input.at(i).unicode();
        if (c == escape) {
            const qsizetype end = sequenceEnd(input, i);
            if (end < 0) {
                if (carry && size - i <= maxCarry)
                    *carry = input.mid(i);
                break;
            }
            i = end;
            continue;
        }
        if (c == u'\r') {
            // CR LF ends a line with its LF; a lone CR (a tool redrawing its
            // progress line) ends one too, so that the drawings do not run
            // together. A CR at the end of a piece waits for the next one.
            if (i + 1 == size && carry) {
                *carry = QStringLiteral("\r");
                break;
            }
            if (i + 1 == size || input.at(i + 1) != u'\n')
                shown += QLatin1Char('\n');
            ++i;
            continue;
        }
        if (!isControl(c))
            shown += input.at(i);
        ++i;
    }
    return shown;
}

QString boundLines(const QString &text, int *column, int limit)
{
    limit = qMax(1, limit);
    QString bounded;
    bounded.reserve(text.size() + text.size() / limit + 1);
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype feed = text.indexOf(QLatin1Char('\n'), from);
        const qsizetype lineEnd = feed < 0 ? text.size() : feed;
        // The rest of this line, cut where the current line reaches the limit.
        while (lineEnd - from > limit - *column) {
            if (*column >= limit) {
                bounded += QLatin1Char('\n');
                *column = 0;
                continue;
            }
            const qsizetype take = limit - *column;
            bounded += QStringView(text).mid(from, take);
            bounded += QLatin1Char('\n');
            from += take;
            *column = 0;
        }
        bounded += QStringView(text).mid(from, lineEnd - from);
        *column += int(lineEnd - from);
        from = lineEnd;
        if (feed >= 0) {
            bounded += QLatin1Char('\n');
            *column = 0;
            ++from;
        }
    }
    return bounded;
}

} // namespace LogText
