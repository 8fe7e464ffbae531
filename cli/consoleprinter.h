#ifndef KILNWORTH_CONSOLEPRINTER_H
#define KILNWORTH_CONSOLEPRINTER_H

#include "client/job/isojob.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The console program's output in one of three forms: a terminal (the run
// log's lines above a progress line redrawn in place), plain lines (any other
// standard output: no control codes at all), or one JSON object per line.
// Text from outside (the service, the run) never reaches the output with its
// escape sequences or control characters. Quiet output keeps the answer and
// the errors and leaves out how the work goes (stages, the run log,
// progress).
class ConsolePrinter
{
    Q_DECLARE_TR_FUNCTIONS(ConsolePrinter)

public:
    enum class Mode { Terminal, Plain, Json };

    // The version of the JSON events' vocabulary, carried by the first
    // event as "schema"; it changes when a field changes meaning or goes.
    static constexpr int JsonSchema = 1;

    explicit ConsolePrinter(Mode mode, bool quiet = false);

    Mode mode() const { return outputMode; }
    bool json() const { return outputMode == Mode::Json; }

    // A line of the answer (Terminal and Plain only).
    void line(const QString &text);
    // A line about how the work goes (Terminal and Plain only, not quiet).
    void note(const QString &text);
    // Rows of the answer in columns, each column as wide as its widest cell
    // (the last one is not padded).
    void table(const QList<QStringList> &rows);
    // One event of the answer (Json only); every object gets "event": name.
    void event(const QString &name, QJsonObject fields);
    // An event about how the work goes (Json only, not quiet).
    void noteEvent(const QString &name, const QJsonObject &fields);
    // The end of a list of count items: for machines a "count" event; for
    // people, when nothing was found, emptyMessage on standard error.
    void listEnd(qsizetype count, const QString &emptyMessage);
    // Something the user should know that does not end the command: to
    // standard error for people, as a "warning" event for machines.
    void warning(const QString &text);
    // Something about the answer that is not part of it (where a list came
    // from): a line on standard error for people, the event name with
    // fields for machines.
    void remark(const QString &text, const QString &eventName, const QJsonObject &fields);
    // An error: to standard error for people, as an "error" event for
    // machines, with the exit code it leads to.
    void error(const QString &message, int exitCode);

    // The job's reports.
    void stage(const QString &text);
    void logText(const QString &chunk);
    // The figures of one step (IsoJob::stepProgress): a new step starts the
    // line anew, and a step whose total is unknown shows what it does, not
    // a size of another step.
    void progress(IsoJob::Step step, qint64 done, qint64 total);
    // The terminal's progress line for a step's figures and speed (bytes a
    // second, 0 when not known yet), within columns (0: no limit).
    static QString progressLine(IsoJob::Step step, qint64 done, qint64 total, double bytesPerSecond, int columns);
    // Ends the progress line and the last partial log line.
    void finishJob();

    // The text as one line without escape sequences or control characters
    // (the log view's filter; tabs and line breaks become blanks).
    static QString plainText(const QString &text);
    // A size as every line of the program writes it.
    static QString sizeText(double bytes);

private:
    void write(const QByteArray &bytes);
    void writeError(const QString &text);
    void clearProgressLine();
    void drawProgress();
    void printLogLine(const QString &text);

    Mode outputMode;
    bool quietOutput = false;
    bool schemaWritten = false;
    QString pendingLog;         // a run log line still without its end
    QElapsedTimer clock;
    IsoJob::Step lastStep = IsoJob::Step::None;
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
