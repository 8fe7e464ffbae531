#include "cli/consoleprinter.h"

#include "cli/terminaltext.h"
#include "client/job/logtext.h"
#include "platform/consoleoutput.h"

#include <QJsonDocument>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// A run that writes without line ends must not grow a held line without bound.
constexpr qsizetype MaxPendingLog = 64 * 1024;

QString durationText(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
                .arg(seconds / 3600)
                .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A JSON text with every character outside ASCII written as \uXXXX (UTF-16
// units, so a character beyond the BMP becomes its surrogate pair). Read by
// Windows PowerShell 5.1, a pipe is decoded in the console's code page, not
// UTF-8: ASCII reads the same in all of them. Outside ASCII, JSON text holds
// characters only inside strings, where the escape means the same.
QByteArray asciiJson(const QByteArray &utf8)
{
    // Most lines are ASCII already (a list of 20,000 builds is 20,000 lines).
    if (std::all_of(utf8.cbegin(), utf8.cend(), [](char c) { return uchar(c) < 0x80; }))
        return utf8;
    const QString text = QString::fromUtf8(utf8);
    QByteArray ascii;
    ascii.reserve(utf8.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            ascii += char(c.unicode());
        else
            ascii += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return ascii;
}

} // namespace

ConsolePrinter::ConsolePrinter(Mode mode, bool quiet)
    : outputMode(mode)
    , quietOutput(quiet)
{
    clock.start();
}

QString ConsolePrinter::sizeText(double bytes)
{
    static const char *const units[] = { "B", "KiB", "MiB", "GiB", "TiB" };
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    // Two decimals, as the job's own lines ("3.37 GiB") write sizes.
    return QStringLiteral("%1 %2").arg(QString::number(bytes, 'f', unit == 0 ? 0 : 2),
                                       QLatin1String(units[unit]));
}

QString ConsolePrinter::plainText(const QString &text)
{
    // Escape sequences go whole, as in the window's log; what that keeps of
    // the line breaks does not belong in one line.
    QString result = LogText::forDisplay(text);
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char16_t c = result.at(i).unicode();
        if (c == u'\t' || c == u'\n' || c == 0x2028 || c == 0x2029)
            result[i] = QLatin1Char(' ');
    }
    return result;
}

void ConsolePrinter::write(const QByteArray &bytes)
{
    Platform::writeOutput(false, bytes);
}

void ConsolePrinter::writeError(const QString &text)
{
    clearProgressLine();
    std::fflush(stdout);
    Platform::writeOutput(true, text.toUtf8() + '\n');
    std::fflush(stderr);
    if (progressShown)
        drawProgress();
}

void ConsolePrinter::line(const QString &text)
{
    if (outputMode == Mode::Json)
        return;
    clearProgressLine();
    write(text.toUtf8() + '\n');
    if (progressShown)
        drawProgress();
}

void ConsolePrinter::note(const QString &text)
{
    if (!quietOutput)
        line(text);
}

void ConsolePrinter::table(const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QStringList &row : rows) {
        for (qsizetype column = 0; column + 1 < row.size(); ++column) {
            if (widths.size() <= column)
                widths.append(0);
            widths[column] = qMax(widths.at(column), TerminalText::width(row.at(column)));
        }
    }
    for (const QStringList &row : rows) {
        QString text;
        for (qsizetype column = 0; column < row.size(); ++column) {
            if (column + 1 < row.size())
                text += TerminalText::padded(row.at(column), widths.at(column)) + QStringLiteral("  ");
            else
                text += row.at(column);
        }
        // A blank last cell leaves no blanks at the end of the line.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        line(text);
    }
}

void ConsolePrinter::event(const QString &name, QJsonObject fields)
{
    if (outputMode != Mode::Json)
        return;
    fields.insert(QStringLiteral("event"), name);
    if (!schemaWritten) {
        fields.insert(QStringLiteral("schema"), JsonSchema);
        schemaWritten = true;
    }
    write(asciiJson(QJsonDocument(fields).toJson(QJsonDocument::Compact)) + '\n');
}

void ConsolePrinter::noteEvent(const QString &name, const QJsonObject &fields)
{
    if (!quietOutput)
        event(name, fields);
}

void ConsolePrinter::listEnd(qsizetype count, const QString &emptyMessage)
{
    if (outputMode == Mode::Json)
        event(QStringLiteral("count"), { { QStringLiteral("count"), qint64(count) } });
    else if (count == 0)
        writeError(emptyMessage);
}

void ConsolePrinter::warning(const QString &text)
{
    if (outputMode == Mode::Json) {
        event(QStringLiteral("warning"), { { QStringLiteral("message"), plainText(text) } });
        std::fflush(stdout);
        return;
    }
    writeError(tr("警告：%1").arg(plainText(text)));
}

void ConsolePrinter::remark(const QString &text, const QString &eventName, const QJsonObject &fields)
{
    if (outputMode == Mode::Json) {
        event(eventName, fields);
        std::fflush(stdout);
        return;
    }
    writeError(plainText(text));
}

void ConsolePrinter::error(const QString &message, int exitCode)
{
    if (outputMode == Mode::Json) {
        event(QStringLiteral("error"),
              { { QStringLiteral("message"), plainText(message) }, { QStringLiteral("exitCode"), exitCode } });
        std::fflush(stdout);
        return;
    }
    // An error ends what the progress line showed.
    clearProgressLine();
    progressShown = false;
    writeError(tr("错误：%1").arg(plainText(message)));
}

void ConsolePrinter::stage(const QString &text)
{
    if (outputMode == Mode::Json)
        noteEvent(QStringLiteral("stage"), { { QStringLiteral("text"), plainText(text) } });
    else
        note(plainText(text));
    std::fflush(stdout);
}

void ConsolePrinter::logText(const QString &chunk)
{
    if (quietOutput)
        return;
    // Whole lines only: an escape sequence cut at the end of a chunk waits
    // here for its rest instead of leaving a remnant on screen.
    pendingLog += chunk;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = pendingLog.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            break;
        printLogLine(pendingLog.mid(start, end - start));
        start = end + 1;
    }
    pendingLog.remove(0, start);
    if (pendingLog.size() > MaxPendingLog) {
        printLogLine(pendingLog);
        pendingLog.clear();
    }
    std::fflush(stdout);
}

void ConsolePrinter::printLogLine(const QString &text)
{
    // A CR LF line's "\r" ends it; any other one ends a line as well (the
    // download tool redraws its progress so), and each drawing is a line of
    // its own instead of running into the next.
    QString drawn = text;
    while (drawn.endsWith(QLatin1Char('\r')))
        drawn.chop(1);
    const QStringList drawings = drawn.split(QLatin1Char('\r'));
    for (const QString &drawing : drawings) {
        const QString visible = plainText(drawing);
        if (outputMode == Mode::Json) {
            if (drawings.size() == 1 || !visible.trimmed().isEmpty())
                event(QStringLiteral("log"), { { QStringLiteral("line"), visible } });
            continue;
        }
        if (!visible.trimmed().isEmpty())
            line(visible);
    }
}

namespace {

// The words in front of a step's figures; the download's stand alone.
QString stepLabel(IsoJob::Step step)
{
    switch (step) {
    case IsoJob::Step::Pack: return ConsolePrinter::tr("转换包");
    case IsoJob::Step::Hashing: return ConsolePrinter::tr("校验 SHA-256");
    case IsoJob::Step::None:
    case IsoJob::Step::SizeList:
    case IsoJob::Step::Download:
    case IsoJob::Step::Conversion: break;
    }
    return QString();
}

const char *stepName(IsoJob::Step step)
{
    switch (step) {
    case IsoJob::Step::None: return "none";
    case IsoJob::Step::Pack: return "pack";
    case IsoJob::Step::SizeList: return "sizeList";
    case IsoJob::Step::Download: return "download";
    case IsoJob::Step::Conversion: return "conversion";
    case IsoJob::Step::Hashing: return "hashing";
    }
    return "none";
}

} // namespace

void ConsolePrinter::progress(IsoJob::Step step, qint64 done, qint64 total)
{
    if (quietOutput)
        return;
    const qint64 now = clock.elapsed();
    // A new step, or a new stream of progress within one, starts anew.
    if (step != lastStep || done < lastDone || total != lastTotal || speedSampleAt < 0) {
        speedSampleAt = now;
        speedSampleDone = done;
        bytesPerSecond = 0;
        if (step != lastStep)
            lastPlainTenth = -1;
    } else if (now - speedSampleAt >= 1000) {
        const double current = double(done - speedSampleDone) * 1000.0 / double(now - speedSampleAt);
        bytesPerSecond = bytesPerSecond > 0 ? 0.7 * bytesPerSecond + 0.3 * current : current;
        speedSampleAt = now;
        speedSampleDone = done;
    }
    const bool newStep = step != lastStep;
    lastStep = step;
    lastDone = done;
    lastTotal = total;

    const bool complete = total > 0 && done >= total;
    switch (outputMode) {
    case Mode::Terminal:
        if (newStep || complete || lastDrawnAt < 0 || now - lastDrawnAt >= 100) {
            progressShown = true;
            drawProgress();
            lastDrawnAt = now;
        }
        break;
    case Mode::Plain:
        if (total > 0) {
            const int tenth = int(qMin<qint64>(10, done * 10 / total));
            if (tenth != lastPlainTenth) {
                lastPlainTenth = tenth;
                const QString label = stepLabel(step);
                const QString figures = tr("%1%（%2 / %3）")
                                                .arg(tenth * 10)
                                                .arg(sizeText(double(done)), sizeText(double(total)));
                line(label.isEmpty() ? tr("进度 %1").arg(figures) : tr("%1 %2").arg(label, figures));
            }
        }
        break;
    case Mode::Json:
        if (newStep || complete || lastDrawnAt < 0 || now - lastDrawnAt >= 500) {
            QJsonObject fields = { { QStringLiteral("step"), QLatin1String(stepName(step)) },
                                   { QStringLiteral("done"), done },
                                   { QStringLiteral("total"), total },
                                   { QStringLiteral("bytesPerSecond"), qint64(bytesPerSecond) } };
            if (total > 0 && bytesPerSecond > 0)
                fields.insert(QStringLiteral("secondsLeft"), qint64(double(total - done) / bytesPerSecond));
            event(QStringLiteral("progress"), fields);
            std::fflush(stdout);
            lastDrawnAt = now;
        }
        break;
    }
}

QString ConsolePrinter::progressLine(IsoJob::Step step, qint64 done, qint64 total, double bytesPerSecond, int columns)
{
    QString text;
    QList<TerminalText::Part> parts;
    const QString label = stepLabel(step);
    // A narrow terminal loses parts in a fixed order: the bar, then the
    // phase's words, then the sizes; the speed and the time left stay
    // longest after the percentage.
    enum Keep { Bar, Phase, Sizes, Speed, Left, Percent };
    if (step == IsoJob::Step::SizeList) {
        text = tr("正在获取 UUP 文件列表");
    } else if (step == IsoJob::Step::Conversion) {
        // The conversion's length is unknown; what it has written is known. (No
        // line ends with "…": that says a line was cut to the terminal's width.)
        text = done > 0 ? tr("正在转换为 ISO · 已写入 %1").arg(sizeText(double(done))) : tr("正在转换为 ISO");
    } else if (total > 0) {
        const int percent = int(qMin<qint64>(100, done * 100 / total));
        const int filled = percent * 24 / 100;
        parts << TerminalText::Part{ label, Phase }
              << TerminalText::Part{ QStringLiteral("[%1%2]").arg(QString(filled, QLatin1Char('#')),
                                                                  QString(24 - filled, QLatin1Char('-'))),
                                     Bar }
              << TerminalText::Part{ QStringLiteral("%1%").arg(percent, 3), Percent }
              << TerminalText::Part{ QStringLiteral("%1 / %2").arg(sizeText(double(done)), sizeText(double(total))),
                                     Sizes };
    } else if (step == IsoJob::Step::Download) {
        parts << TerminalText::Part{ tr("已下载 %1").arg(sizeText(double(done))), Percent };
    } else {
        parts << TerminalText::Part{ label.isEmpty() ? tr("请稍候") : label, Percent };
    }
    const bool figures = step != IsoJob::Step::SizeList && step != IsoJob::Step::Conversion;
    if (figures && bytesPerSecond > 0) {
        parts << TerminalText::Part{ QStringLiteral("%1/s").arg(sizeText(bytesPerSecond)), Speed };
        if (total > done)
            parts << TerminalText::Part{ tr("剩余 %1").arg(durationText(qint64(double(total - done) / bytesPerSecond))),
                                         Left };
    }
    if (columns <= 0)
        columns = INT_MAX;
    return parts.isEmpty() ? TerminalText::elided(text, columns) : TerminalText::fitted(parts, columns);
}

void ConsolePrinter::drawProgress()
{
    // A line as wide as the terminal would wrap, and each redraw would then
    // leave its first part behind; the last column stays free as well, since
    // some terminals wrap as soon as it is written.
    const int columns = Platform::terminalColumns();
    const QString text = progressLine(lastStep, lastDone, lastTotal, bytesPerSecond, columns > 1 ? columns - 1 : 0);
    // Return to the line start and erase it, then draw; the cursor stays on
    // the line so that the next drawing replaces it.
    write("\r\x1b[K" + text.toUtf8());
    std::fflush(stdout);
}

void ConsolePrinter::clearProgressLine()
{
    if (outputMode == Mode::Terminal && progressShown)
        write("\r\x1b[K");
}

void ConsolePrinter::finishJob()
{
    if (!pendingLog.isEmpty()) {
        printLogLine(pendingLog);
        pendingLog.clear();
    }
    if (progressShown) {
        clearProgressLine();
        progressShown = false;
    }
    std::fflush(stdout);
}
