// The script and ini rewrites on arbitrary bytes: every line keeps its bytes
// unless it is one the rewrite is meant to replace, and then it becomes
// exactly the replacement.
#include "client/job/jobfiles.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstdlib>

static void check(bool condition)
{
    if (!condition)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromLatin1(bytes);

    // Script: line by line
    static const QRegularExpression pauseLine(QStringLiteral("^[ \\t]*pause[ \\t]*\\r?$"));
    const QStringList before = text.split(QLatin1Char('\n'));
    const QStringList after = JobFiles::removePauseLines(text).split(QLatin1Char('\n'));
    check(before.size() == after.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QString &line = before.at(i);
        if (pauseLine.match(line).hasMatch()) {
            const QString end = line.endsWith(QLatin1Char('\r')) ? QStringLiteral("\r") : QString();
            check(after.at(i) == QStringLiteral("rem [Kilnworth] pause removed") + end);
        } else {
            check(after.at(i) == line);
        }
    }
    check(JobFiles::removePauseLines(text).toLatin1().size() >= 0);

    // The unattended argument is a word of the script.
    const QString argument = JobFiles::unattendedArgument(text);
    check(argument.isEmpty() || text.contains(QStringLiteral("[%1]").arg(argument)));

    // Ini
    QStringList edited = JobFiles::editConvertConfig(text).split(QLatin1Char('\n'));
    if (edited.size() == before.size() + 1) {
        // A pack without an AutoExit key gets one right below its section
        // header (which may gain the CR of its line end when it was last).
        qsizetype header = -1;
        for (qsizetype i = 0; i < before.size() && header < 0; ++i) {
            if (before.at(i).trimmed().compare(QLatin1String("[convert-UUP]"), Qt::CaseInsensitive) == 0)
                header = i;
        }
        check(header >= 0);
        const QString added = edited.at(header + 1);
        check(added == QLatin1String("AutoExit=1") || added == QLatin1String("AutoExit=1\r"));
        edited.removeAt(header + 1);
        if (edited.at(header) != before.at(header)) {
            check(edited.at(header) == before.at(header) + QLatin1Char('\r'));
            edited[header] = before.at(header);
        }
    }
    check(edited.size() == before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QString &line = before.at(i);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.trimmed().startsWith(QLatin1String("AutoExit")) && equals >= 0)
            check(edited.at(i) == line.left(equals + 1) + QLatin1Char('1'));
        else
            check(edited.at(i) == line);
    }
    return 0;
}
