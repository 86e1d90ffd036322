// kestra-cli: lists, extracts, adds, deletes, tests and comments archives from the command line
// through the same archive directory the kestra window uses.

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "cli/SfxCommand.h"
#include "cli/Terminal.h"
#include "cli/TerminalPrompts.h"
#include "cli/ZipUtilityCommands.h"
#include "platform/TimeZone.h"

#include <QCoreApplication>
#include <QStringList>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// The arguments after the program's name, decoded as QCoreApplication would decode them.
QStringList commandArguments(int argc, char **argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char **argv)
{
    TimeZone::cacheLocalZone();
    // No QCoreApplication: nothing here runs an event loop (child programs are waited for
    // directly), and its set-up was about a millisecond of every start. The locale is taken from
    // the environment as it would take it.
    std::setlocale(LC_ALL, "");
    // Messages in English whatever the user's language: the libraries' texts (libarchive's come
    // from the C library) are printed beside ours.
    std::setlocale(LC_MESSAGES, "C");
    QCoreApplication::setApplicationName(QStringLiteral("kestra-cli"));
    const QStringList arguments = commandArguments(argc, argv);

    using namespace Cli;
    if (arguments.value(0) == QLatin1String("sfx"))
        return runSfxCommand(arguments.mid(1));
    if (const int status = runZipUtilityCommand(arguments); status >= 0)
        return status;
    Options options;
    try {
        options = parseCommandLine(arguments);
    } catch (const UsageError &error) {
        Terminal::err(QStringLiteral("kestra-cli: ") + error.message() + QStringLiteral("\n\n") +
                      usageText());
        return ExitUsage;
    }

    TerminalPrompts prompts;
    PromptsInstaller installPrompts(&prompts);
    Prompts::setMainCaption(QStringLiteral("kestra-cli"));
    try {
        resolvePassword(options);
        Session session(options);
        const int status = runCommand(session, options);
        if (options.command == Command::List) {
            // Listing changes nothing and its output is written: end here, leaving the freeing
            // of a possibly huge entry list to the end of the process.
            Terminal::endProgress();
            std::fflush(nullptr);
            std::_Exit(status);
        }
        return status;
    } catch (const UsageError &error) {
        Terminal::err(QStringLiteral("kestra-cli: ") + error.message() + QStringLiteral("\n\n") +
                      usageText());
        return ExitUsage;
    } catch (const UnknownArchiveError &error) {
        Terminal::err(QStringLiteral("error: ") + error.message() + QLatin1Char('\n'));
        return ExitUnknownArchive;
    } catch (const KestraError &error) {
        Terminal::err(QStringLiteral("error: ") + error.message() + QLatin1Char('\n'));
        return ExitFailure;
    } catch (const std::exception &error) {
        Terminal::err(QStringLiteral("error: ") + QString::fromLocal8Bit(error.what()) +
                      QLatin1Char('\n'));
        return ExitFailure;
    }
}
