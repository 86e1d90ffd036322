#include "cli/ZipUtilityCommands.h"

#include "adapters/zip_rar/ZipRepair.h"
#include "cli/CommandLine.h"
#include "cli/Terminal.h"
#include "engine/KestraError.h"

#include <QFileInfo>
#include <functional>
#include <map>

namespace Cli {

namespace {

struct UtilityCommand
{
    int argumentsMin;
    int argumentsMax; // -1: any number
    const char *usage;
    std::function<int(const QStringList &)> run;
};

int repair(const QStringList &args)
{
    ZipRepair::RepairZip(args[0], args[1]);
    Terminal::out(args[1] + QLatin1Char('\n'));
    return ExitOk;
}

const std::map<QString, UtilityCommand> &commands()
{
    static const std::map<QString, UtilityCommand> table = {
        {QStringLiteral("repair"),
         {2, 2,
          "usage: kestra-cli repair DAMAGED OUTPUT\n"
          "Rebuilds a damaged ZIP archive from its local headers into OUTPUT (replaced).\n",
          repair}},
    };
    return table;
}

} // namespace

int runZipUtilityCommand(const QStringList &arguments)
{
    const auto found = commands().find(arguments.value(0));
    if (found == commands().end())
        return -1;
    const UtilityCommand &command = found->second;
    const QStringList args = arguments.mid(1);
    if (args.size() < command.argumentsMin ||
        (command.argumentsMax >= 0 && args.size() > command.argumentsMax) ||
        args.contains(QStringLiteral("--help"))) {
        Terminal::err(QString::fromLatin1(command.usage));
        return ExitUsage;
    }
    try {
        return command.run(args);
    } catch (const KestraError &error) {
        Terminal::err(QStringLiteral("error: ") + error.message() + QLatin1Char('\n'));
        return ExitFailure;
    }
}

} // namespace Cli
