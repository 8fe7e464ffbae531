#include "cli/terminaltext.h"


namespace TerminalText {

namespace {

// The East Asian wide and full-width ranges that terminals draw in two
// columns.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF)
            || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF)
            || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
            || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F)
            || (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

int columnsOf(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        return isWide(c) ? 2 : 1;
    }
}

// The code point at i and where the next one starts.
char32_t codePointAt(const QString &text, qsizetype i, qsizetype *next)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *next = i + 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *next = i + 1;
    return c.unicode();
}

} // namespace

int width(const QString &text)
{
    int columns = 0;
    for (qsizetype i = 0; i < text.size();)
        columns += columnsOf(codePointAt(text, i, &i));
    return columns;
}

QString padded(const QString &text, int columns)
{
    const int used = width(text);
    return used >= columns ? text : text + QString(columns - used, QLatin1Char(' '));
}

QString elided(const QString &text, int columns)
{
    if (width(text) <= columns)
        return text;
    if (columns <= 0)
        return QString();
    static const QString ellipsis = QStringLiteral("…");
    const int room = columns - 1; // the ellipsis takes one
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype at = i;
        const int next = columnsOf(codePointAt(text, i, &i));
        if (used + next > room)
            return text.left(at) + ellipsis;
        used += next;
    }
    return text + ellipsis;
}

QString fitted(const QList<Part> &parts, int columns)
{
    QList<Part> kept;
    for (const Part &part : parts) {
        if (!part.text.isEmpty())
            kept << part;
    }
    const auto joined = [&kept]() {
        QStringList texts;
        for (const Part &part : std::as_const(kept))
            texts << part.text;
        return texts.join(QStringLiteral("  "));
    };
    QString line = joined();
    while (kept.size() > 1 && width(line) > columns) {
        int lowest = 0;
        for (int i = 1; i < kept.size(); ++i) {
            if (kept.at(i).keep < kept.at(lowest).keep)
                lowest = i;
        }
        kept.removeAt(lowest);
        line = joined();
    }
    return elided(line, columns);
}

} // namespace TerminalText
