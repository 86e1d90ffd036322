/*
 * Runs the ZIP utility subcommands. A static table maps each command word to its allowed argument
 * counts, its usage text and a handler. runZipUtilityCommand looks up the first word, checks the
 * count of the remaining arguments and any "--help", and then calls the handler. A KestraError
 * thrown by a handler becomes an "error:" line and ExitFailure. Every handler prints the resulting
 * file name or names, or a count, on stdout.
 */
#include "cli/ZipUtilityCommands.h"

#include "cli/CommandLine.h"
#include "cli/Terminal.h"
#include "engine/KestraError.h"
#include "formats/ziputil/ZipRepair.h"
#include "formats/ziputil/ZipVolumes.h"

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

// The dispatcher has already checked that exactly two arguments are given, so args[0] and args[1]
// exist.
int repair(const QStringList &args)
{
    ZipRepair::RepairZip(args[0], args[1]);
    Terminal::out(args[1] + QLatin1Char('\n'));
    return ExitOk;
}

int sfxToZip(const QStringList &args)
{
    QString zipName, message;
    // A nonzero code means failure. The message filled in by ConvertSfxToZip is printed before the
    // code.
    if (const int error = ZipVolumes::ConvertSfxToZip(args[0], zipName, message); error != 0) {
        Terminal::err(message +
                      QStringLiteral("\nError %1 occured in making .ZIP file\n").arg(error));
        return ExitFailure;
    }
    Terminal::out(zipName + QLatin1Char('\n'));
    return ExitOk;
}

// copy [--overwrite|--skip] SRC DST ENTRY...; without either option each entry already in
// DST is asked about (no answer keeps it).
int copy(const QStringList &arguments)
{
    QStringList args = arguments;
    // -1 means ask for each entry, 1 means always replace and 0 means always keep. If both options
    // are given, --skip is checked last and wins.
    int always = -1;
    if (args.removeAll(QStringLiteral("--overwrite")) > 0)
        always = 1;
    if (args.removeAll(QStringLiteral("--skip")) > 0)
        always = 0;
    // This is checked again after the options are removed, because the dispatcher counted them as
    // arguments: "copy --skip a.zip b.zip" passes the dispatcher with three arguments but has only
    // two left here.
    if (args.size() < 3)
        throw KestraError(QStringLiteral("copy needs SRC DST ENTRY..."));
    const auto ask = [&](const QString &name) {
        if (always >= 0)
            return always == 1;
        const auto answer = Terminal::ask(name + QStringLiteral(" is already in ") + args[1] +
                                          QStringLiteral(". Replace it? [y/N] "));
        // Only an answer starting with y or Y replaces the entry; an empty line or end of input
        // keeps it.
        return answer && answer->trimmed().startsWith(QLatin1Char('y'), Qt::CaseInsensitive);
    };
    const int copied = ZipVolumes::CopyZipEntries(args[0], args[1], args.mid(2), ask);
    Terminal::out(QStringLiteral("%1 entries copied\n").arg(copied));
    return ExitOk;
}

int split(const QStringList &args)
{
    bool ok = false;
    // The size is a whole number of KB and must be positive. For example, 1440 gives volumes of
    // 1440 × 1024 = 1474560 bytes.
    const qint64 kb = args[2].toLongLong(&ok);
    if (!ok || kb <= 0)
        throw KestraError(args[2] + QStringLiteral(" is not a volume size in KB"));
    const QStringList volumes = ZipVolumes::WriteSpan(args[0], args[1], kb * 1024);
    Terminal::out(volumes.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return ExitOk;
}

int join(const QStringList &args)
{
    ZipVolumes::ReadSpan(args[0], args[1]);
    Terminal::out(args[1] + QLatin1Char('\n'));
    return ExitOk;
}

const std::map<QString, UtilityCommand> &commands()
{
    // Built once on first use. The min and max counts are checked before a handler runs, so the
    // handlers can index their arguments directly.
    static const std::map<QString, UtilityCommand> table = {
        {QStringLiteral("repair"),
         {2, 2,
          "usage: kestra-cli repair DAMAGED OUTPUT\n"
          "Rebuilds a damaged ZIP archive from its local headers into OUTPUT (replaced).\n",
          repair}},
        {QStringLiteral("sfx2zip"),
         {1, 1,
          "usage: kestra-cli sfx2zip PROGRAM.exe\n"
          "Writes the ZIP archive inside a self-extractor as PROGRAM.zip beside it.\n",
          sfxToZip}},
        {QStringLiteral("copy"),
         {3, -1,
          "usage: kestra-cli copy [--overwrite|--skip] SRC.zip DST.zip ENTRY...\n"
          "Copies entries (a name ending in / takes its folder) without recompressing them;\n"
          "entries already in DST are asked about unless --overwrite or --skip is given.\n",
          copy}},
        {QStringLiteral("split"),
         {3, 3,
          "usage: kestra-cli split ZIP TARGET SIZE_KB\n"
          "Splits ZIP into volumes of at most SIZE_KB KB: TARGET big.zip gives big001.zip, ...\n",
          split}},
        {QStringLiteral("join"),
         {2, 2,
          "usage: kestra-cli join FIRST_VOLUME TARGET\n"
          "Joins a split archive (big001.zip, ... or x.z01, ..., x.zip) into one ZIP archive.\n",
          join}},
    };
    return table;
}

} // namespace

int runZipUtilityCommand(const QStringList &arguments)
{
    // A missing first word finds no entry either, so the caller goes on to its own command
    // parsing.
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
    // Only KestraError is turned into an exit status here; any other exception propagates to the
    // caller.
    try {
        return command.run(args);
    } catch (const KestraError &error) {
        Terminal::err(QStringLiteral("error: ") + error.message() + QLatin1Char('\n'));
        return ExitFailure;
    }
}

} // namespace Cli
