#include "cli/commandline.h"
#include "cli/commandrunner.h"
#include "cli/consoleprinter.h"
#include "i18n/uilanguage.h"
#include "platform/consoleoutput.h"
#include "platform/interruptwatcher.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The window's settings (its language choice, the proxy) are read from
    // the same place.
    QCoreApplication::setOrganizationName(QStringLiteral("Kilnworth"));
    QCoreApplication::setApplicationName(QStringLiteral("Kilnworth"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    const bool terminal = Platform::prepareConsoleOutput();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The interface language first (--lang zh|en, else the window's choice,
    // else the system's), then the command line again in that language.
    UiLanguage::apply(CommandLine::parse(arguments).uiLang);
    const CommandLineOptions options = CommandLine::parse(arguments);
    Platform::setPipeOutputUtf8(options.utf8);
    if (options.help) {
        Platform::writeOutput(false, CommandLine::helpText().toUtf8());
        return CommandRunner::Success;
    }
    if (!options.error.isEmpty() && options.json) {
        ConsolePrinter(ConsolePrinter::Mode::Json).error(options.error, CommandRunner::UsageError);
        return CommandRunner::UsageError;
    }
    if (!options.error.isEmpty()) {
        Platform::writeOutput(true, QCoreApplication::translate("main", "错误：%1\n请运行 kilnworth-cli --help 查看用法。\n")
                                            .arg(options.error).toUtf8());
        return CommandRunner::UsageError;
    }

    ConsolePrinter printer(options.json ? ConsolePrinter::Mode::Json
                                        : terminal ? ConsolePrinter::Mode::Terminal : ConsolePrinter::Mode::Plain,
                           options.quiet);
    CommandRunner runner(options, &printer);
    InterruptWatcher watcher;
    QObject::connect(&watcher, &InterruptWatcher::interrupted, &runner, &CommandRunner::interrupt);
    QObject::connect(&runner, &CommandRunner::done, &app, [](int exitCode) {
        std::fflush(stdout);
        QCoreApplication::exit(exitCode);
    }, Qt::QueuedConnection);
    runner.start();
    return app.exec();
}
