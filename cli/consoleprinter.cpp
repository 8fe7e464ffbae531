#include "cli/consoleprinter.h"

#include <QJsonDocument>

#include <cstdio>

namespace {

QString sizeText(double bytes)
{
    static const char *const units[] = { "B", "KiB", "MiB", "GiB", "TiB" };
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(bytes, 'f', unit == 0 ? 0 : 1),
                                       QLatin1String(units[unit]));
}

QString durationText(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
                .arg(seconds / 3600)
                .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// A JSON text with every character outside ASCII written as \uXXXX (UTF-16
// units, so a character beyond the BMP becomes its surrogate pair). Read by
// Windows PowerShell 5.1, a pipe is decoded in the console's code page, not
// UTF-8: ASCII reads the same in all of them. Outside ASCII, JSON text holds
// characters only inside strings, where the escape means the same.
QByteArray asciiJson(const QByteArray &utf8)
{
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

ConsolePrinter::ConsolePrinter(Mode mode)
    : outputMode(mode)
{
    clock.start();
}

QString ConsolePrinter::plainText(const QString &text)
{
    // A CR LF text's "\r" ends the line; any other one starts it again.
    QString visible = text;
    while (visible.endsWith(QLatin1Char('\r')))
        visible.chop(1);
    const qsizetype lastReturn = visible.lastIndexOf(QLatin1Char('\r'));
    if (lastReturn >= 0)
        visible = visible.mid(lastReturn + 1);
    QString result;
    result.reserve(visible.size());
    for (QChar c : std::as_const(visible)) {
        if (c == QLatin1Char('\t'))
            result += QLatin1Char(' ');
        else if (!isControl(c.unicode()))
            result += c;
    }
    return result;
}

void ConsolePrinter::write(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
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

void ConsolePrinter::event(const QString &name, QJsonObject fields)
{
    if (outputMode != Mode::Json)
        return;
    fields.insert(QStringLiteral("event"), name);
    write(asciiJson(QJsonDocument(fields).toJson(QJsonDocument::Compact)) + '\n');
}

void ConsolePrinter::error(const QString &message, int exitCode)
{
    if (outputMode == Mode::Json) {
        event(QStringLiteral("error"),
              { { QStringLiteral("message"), message }, { QStringLiteral("exitCode"), exitCode } });
        std::fflush(stdout);
        return;
    }
    clearProgressLine();
    std::fflush(stdout);
    const QByteArray text = tr("错误：%1").arg(plainText(message)).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

void ConsolePrinter::stage(const QString &text)
{
    if (outputMode == Mode::Json)
        event(QStringLiteral("stage"), { { QStringLiteral("text"), text } });
    else
        line(plainText(text));
    std::fflush(stdout);
}

void ConsolePrinter::logText(const QString &chunk)
{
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
    // A run that writes without line ends must not grow this without bound.
    if (pendingLog.size() > 64 * 1024) {
        printLogLine(pendingLog);
        pendingLog.clear();
    }
    std::fflush(stdout);
}

void ConsolePrinter::printLogLine(const QString &text)
{
    const QString visible = plainText(text);
    if (outputMode == Mode::Json) {
        event(QStringLiteral("log"), { { QStringLiteral("line"), visible } });
        return;
    }
    if (!visible.trimmed().isEmpty())
        line(visible);
}

void ConsolePrinter::progress(qint64 done, qint64 total)
{
    const qint64 now = clock.elapsed();
    // A new stream of progress (the pack, then the run's files) starts anew.
    if (done < lastDone || total != lastTotal || speedSampleAt < 0) {
        speedSampleAt = now;
        speedSampleDone = done;
        bytesPerSecond = 0;
        lastPlainTenth = -1;
    } else if (now - speedSampleAt >= 1000) {
        const double current = double(done - speedSampleDone) * 1000.0 / double(now - speedSampleAt);
        bytesPerSecond = bytesPerSecond > 0 ? 0.7 * bytesPerSecond + 0.3 * current : current;
        speedSampleAt = now;
        speedSampleDone = done;
    }
    lastDone = done;
    lastTotal = total;

    const bool complete = total > 0 && done >= total;
    switch (outputMode) {
    case Mode::Terminal:
        if (complete || lastDrawnAt < 0 || now - lastDrawnAt >= 100) {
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
                line(tr("进度 %1%（%2 / %3）").arg(tenth * 10).arg(sizeText(double(done)), sizeText(double(total))));
            }
        }
        break;
    case Mode::Json:
        if (complete || lastDrawnAt < 0 || now - lastDrawnAt >= 500) {
            QJsonObject fields = { { QStringLiteral("done"), done },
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

void ConsolePrinter::drawProgress()
{
    QString text;
    if (lastTotal > 0) {
        const int percent = int(qMin<qint64>(100, lastDone * 100 / lastTotal));
        const int filled = percent * 24 / 100;
        text = QStringLiteral("[%1%2] %3%")
                       .arg(QString(filled, QLatin1Char('#')), QString(24 - filled, QLatin1Char('-')))
                       .arg(percent, 3);
        text += QStringLiteral("  %1 / %2").arg(sizeText(double(lastDone)), sizeText(double(lastTotal)));
    } else {
        text = tr("已下载 %1").arg(sizeText(double(lastDone)));
    }
    if (bytesPerSecond > 0) {
        text += QStringLiteral("  %1/s").arg(sizeText(bytesPerSecond));
        if (lastTotal > lastDone)
            text += tr("  剩余 %1").arg(durationText(qint64(double(lastTotal - lastDone) / bytesPerSecond)));
    }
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
