#ifndef KILNWORTH_COMMANDLINE_H
#define KILNWORTH_COMMANDLINE_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// What the console program was asked to do.
struct CommandLineOptions
{
    QString command;        // "list", "langs", "editions", "build", "status" or "cancel"
    QStringList positional; // after the command
    QString search;
    QString arch;           // empty: every architecture
    qsizetype limit = -1;   // -1: no limit
    QString lang;
    QString edition;
    QString outDir;         // empty: the current directory
    QString workDir;        // empty: the work folder beside the program
    QString uiLang;         // "zh", "en" or empty: the interface language
    bool updates = true;
    bool esd = false;
    bool json = false;
    bool help = false;
    QString error;          // set when the command line is wrong
};

// The console program's command line: parsed without side effects, so that a
// wrong one is reported before anything reaches the network.
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    // arguments without the program name.
    static CommandLineOptions parse(const QStringList &arguments);
    static QString helpText();
};

#endif
