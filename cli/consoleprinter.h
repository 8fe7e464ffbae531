#ifndef KILNWORTH_CONSOLEPRINTER_H
#define KILNWORTH_CONSOLEPRINTER_H

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

// The console program's output in one of three forms: a terminal (the run
// log's lines above a progress line redrawn in place), plain lines (any other
// standard output: no control codes at all), or one JSON object per line.
// Text from outside (the service, the run) never reaches the output with its
// control characters.
class ConsolePrinter
{
    Q_DECLARE_TR_FUNCTIONS(ConsolePrinter)

public:
    enum class Mode { Terminal, Plain, Json };

    explicit ConsolePrinter(Mode mode);

    Mode mode() const { return outputMode; }

    // A line of human-readable output (Terminal and Plain only).
    void line(const QString &text);
    // One event (Json only); every object gets "event": name. Buffered: the
    // job's reports flush, a list is written in one go.
    void event(const QString &name, QJsonObject fields);
    // An error: to standard error for people, as an "error" event for
    // machines, with the exit code it leads to.
    void error(const QString &message, int exitCode);

    // The job's reports.
    void stage(const QString &text);
    void logText(const QString &chunk);
    void progress(qint64 done, qint64 total);
    // Ends the progress line and the last partial log line.
    void finishJob();

    // Control characters removed; a lone carriage return keeps only what
    // follows it, as a terminal would show it.
    static QString plainText(const QString &text);

private:
    void write(const QByteArray &bytes);
    void clearProgressLine();
    void drawProgress();
    void printLogLine(const QString &text);

    Mode outputMode;
    QString pendingLog;         // a run log line still without its end
    QElapsedTimer clock;
    qint64 lastDone = 0;
    qint64 lastTotal = 0;
    qint64 speedSampleAt = -1;  // clock time of the speed sample
    qint64 speedSampleDone = 0;
    double bytesPerSecond = 0;
    qint64 lastDrawnAt = -1;
    int lastPlainTenth = -1;    // the last 10 % step printed as a plain line
    bool progressShown = false;
};

#endif
