#ifndef KILNWORTH_COMMANDLINE_H
#define KILNWORTH_COMMANDLINE_H

#include "client/job/jobrequest.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// What the console program was asked to do.
struct CommandLineOptions
{
    QString command;        // "list", "langs", "editions", "build", "status", "cancel" or "version"
    QStringList positional; // the words after the command
    QString search;
    QString arch;           // empty: every architecture
    qsizetype limit = -1;   // -1: no limit
    QString lang;
    QStringList editions;   // --edition: one base edition, or several separated by ","
    QStringList extras;     // --extra: additional editions, separated by ","
    QString outDir;         // empty: the current directory
    QString workDir;        // empty: the work folder beside the program
    QString uiLang;         // "zh", "en" or empty: the interface language
    bool updates = true;
    bool esd = false;
    bool json = false;
    bool quiet = false;     // only the answer and the errors
    bool utf8 = false;      // --utf8: a pipe or file gets UTF-8 (Windows)
    bool offline = false;   // list: the kept build list, without the service
    bool help = false;
    QString error;          // set when the command line is wrong
};

// The console program's command line: parsed without side effects, so that a
// wrong one is reported before anything reaches the network. Options may
// stand before or after the command, as with most command-line tools; "--"
// ends them.
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    // arguments without the program name.
    static CommandLineOptions parse(const QStringList &arguments);
    static QString helpText();
    // What a build command asks for, as given (the build by its uuid or
    // search text; the catalogue fills in the rest): the reading of
    // JobRequest::toCommandLine.
    static JobRequest requestOf(const CommandLineOptions &options);
    // The whole command line of arguments quoted for this system's shell.
    static QString shellLine(const QStringList &arguments);
};

#endif
