/*
 * Turns the arguments after the program name into an Options record. parseCommandLine looks up the
 * command word in a static table that gives each command its value-less flags, its valued options,
 * its minimum operand count and whether it names an archive. It then walks the remaining
 * arguments, sending flags to applyFlag and valued options to applyValue, which check values
 * through parseLevel, parsePathMode and parseAddMode. The arguments left over become the archive
 * and the operands, checked against the same table row. Every problem is reported by throwing
 * UsageError.
 */
#include "cli/CommandLine.h"

#include <QHash>
#include <QSet>

namespace Cli {

namespace {

// One row of the table. An option name in neither set is rejected for that command, except -v and
// --verbose, which the parse loop accepts for every command.
struct CommandInfo
{
    Command command;
    QSet<QString> flags;        // options without a value
    QSet<QString> valueOptions; // options followed by a value
    // Counted after the archive name has been taken off the positional list.
    int minOperands;            // operands after ARCHIVE
    bool hasArchive;
};

const QHash<QString, CommandInfo> &commandTable()
{
    // Built once, on the first call. Only help and kinds take no archive.
    static const QHash<QString, CommandInfo> table = {
        {"kinds", {Command::Kinds, {}, {}, 0, false}},
        {"list", {Command::List, {"--json"}, {"--password", "--password-fd"}, 0, true}},
        {"extract",
         {Command::Extract,
          {"--flat", "--overwrite", "--skip"},
          {"-o", "--password", "--password-fd"},
          0,
          true}},
        {"add",
         {Command::Add,
          {"--recurse", "--hidden", "--encrypt", "--zipcrypto", "--encrypt-names", "--no-wait"},
          {"--level", "--paths", "--mode", "--password", "--password-fd"},
          1,
          true}},
        {"delete", {Command::Delete, {"--no-wait"}, {}, 1, true}},
        {"test", {Command::Test, {}, {"--password", "--password-fd"}, 0, true}},
        {"comment", {Command::Comment, {"--no-wait"}, {"--set"}, 0, true}},
        {"help", {Command::Help, {}, {}, 0, false}},
    };
    return table;
}

int parseLevel(const QString &text)
{
    bool ok = false;
    // toInt fails on empty or non-numeric text. "10" parses but fails the range check.
    const int level = text.toInt(&ok);
    if (!ok || level < 0 || level > 9)
        throw UsageError(
            QStringLiteral("--level takes a number from 0 to 9, not \"%1\"").arg(text));
    return level;
}

PathMode parsePathMode(const QString &text)
{
    if (text == QLatin1String("none"))
        return PathMode::None;
    if (text == QLatin1String("relative"))
        return PathMode::Relative;
    if (text == QLatin1String("full"))
        return PathMode::Full;
    throw UsageError(QStringLiteral("--paths takes none, relative or full, not \"%1\"").arg(text));
}

quint8 parseAddMode(const QString &text)
{
    // Plain add carries no AddModeFlag bits. A repeated --mode keeps the last value given.
    if (text == QLatin1String("add"))
        return 0;
    if (text == QLatin1String("freshen"))
        return AddModeFreshen;
    if (text == QLatin1String("update"))
        return AddModeUpdate;
    if (text == QLatin1String("move"))
        return AddModeMove;
    throw UsageError(
        QStringLiteral("--mode takes add, update, freshen or move, not \"%1\"").arg(text));
}

// Called only for names in the command's valueOptions, so any other name falls through unchanged.
// A repeated option overwrites the earlier value.
void applyValue(Options &options, const QString &name, const QString &value)
{
    if (name == QLatin1String("-o")) {
        if (value.isEmpty())
            throw UsageError(QStringLiteral("-o needs a folder name"));
        options.outputFolder = value;
    } else if (name == QLatin1String("--password")) {
        options.password = value;
    } else if (name == QLatin1String("--password-fd")) {
        bool ok = false;
        const int fd = value.toInt(&ok);
        // Descriptor 0 is accepted; negative or non-numeric values are rejected.
        if (!ok || fd < 0)
            throw UsageError(
                QStringLiteral("--password-fd takes a file descriptor number, not \"%1\"")
                    .arg(value));
        options.passwordFd = fd;
    } else if (name == QLatin1String("--level")) {
        options.level = parseLevel(value);
    } else if (name == QLatin1String("--paths")) {
        options.paths = parsePathMode(value);
    } else if (name == QLatin1String("--mode")) {
        options.addMode = parseAddMode(value);
    } else if (name == QLatin1String("--set")) {
        options.newComment = value;
    }
}

void applyFlag(Options &options, const QString &name)
{
    if (name == QLatin1String("--json")) {
        options.json = true;
    } else if (name == QLatin1String("-v") || name == QLatin1String("--verbose")) {
        options.verbose = true;
    } else if (name == QLatin1String("--flat")) {
        options.flat = true;
    } else if (name == QLatin1String("--overwrite") || name == QLatin1String("--skip")) {
        // Ask marks the unset state, so repeating the same option is fine, but --overwrite
        // together with --skip throws, in either order.
        const OverwritePolicy wanted =
            name == QLatin1String("--skip") ? OverwritePolicy::Never : OverwritePolicy::Always;
        if (options.overwrite != OverwritePolicy::Ask && options.overwrite != wanted)
            throw UsageError(QStringLiteral("--overwrite and --skip exclude each other"));
        options.overwrite = wanted;
    } else if (name == QLatin1String("--recurse")) {
        options.recurse = true;
    } else if (name == QLatin1String("--hidden")) {
        options.hidden = true;
    } else if (name == QLatin1String("--encrypt")) {
        options.encrypt = true;
    } else if (name == QLatin1String("--zipcrypto")) {
        // --zipcrypto and --encrypt-names each switch encryption on as well, so neither needs
        // --encrypt beside it.
        options.encrypt = true;
        options.zipCrypto = true;
    } else if (name == QLatin1String("--encrypt-names")) {
        options.encrypt = true;
        options.encryptNames = true;
    } else if (name == QLatin1String("--no-wait")) {
        options.noWait = true;
    }
}

} // namespace

Options parseCommandLine(const QStringList &arguments)
{
    Options options;
    if (arguments.isEmpty())
        throw UsageError(QStringLiteral("no command given"));

    // "--help" and "-h" return the default Options, whose command is Help, without looking at any
    // later arguments.
    const QString word = arguments.first();
    if (word == QLatin1String("--help") || word == QLatin1String("-h"))
        return options;
    const auto found = commandTable().constFind(word);
    if (found == commandTable().constEnd())
        throw UsageError(QStringLiteral("unknown command \"%1\"").arg(word));
    const CommandInfo &info = *found;
    options.command = info.command;

    QStringList positional;
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Options and positionals may be mixed in any order. A lone "-" counts as positional, and
        // after "--" every argument does, so a file named "-x" can still be given.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) ||
            argument == QLatin1String("-")) {
            positional.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // "--name=value" is accepted as well as "--name value".
        QString name = argument;
        std::optional<QString> inlineValue;
        const int equals = argument.indexOf(QLatin1Char('='));
        // equals > 2 requires a name after the dashes: "--level=5" splits into "--level" and "5",
        // while "--=x" and single-dash forms like "-o=dir" stay whole and are then rejected as
        // unknown options.
        if (argument.startsWith(QLatin1String("--")) && equals > 2) {
            name = argument.left(equals);
            inlineValue = argument.mid(equals + 1);
        }
        const bool everywhere = name == QLatin1String("-v") || name == QLatin1String("--verbose");
        // A flag written with "=value" does not match here and, not being a valued option, reaches
        // the error branch; for example "--json=1".
        if ((everywhere || info.flags.contains(name)) && !inlineValue) {
            applyFlag(options, name);
        } else if (info.valueOptions.contains(name)) {
            if (!inlineValue) {
                if (i + 1 >= arguments.size())
                    throw UsageError(QStringLiteral("%1 needs a value").arg(name));
                // The next argument is taken as the value even if it starts with a dash, so
                // "--password -x" sets the password to "-x".
                inlineValue = arguments.at(++i);
            }
            applyValue(options, name, *inlineValue);
        } else {
            throw UsageError(QStringLiteral("%1 does not take the option %2").arg(word, argument));
        }
    }

    // The archive is the first positional argument, wherever it appeared among the options.
    if (info.hasArchive) {
        if (positional.isEmpty())
            throw UsageError(QStringLiteral("%1 needs an archive name").arg(word));
        options.archive = positional.takeFirst();
        if (options.archive.isEmpty())
            throw UsageError(QStringLiteral("the archive name is empty"));
    }
    // For example, "delete a.zip" leaves no operands and fails with "delete needs at least one
    // entry name".
    if (positional.size() < info.minOperands) {
        throw UsageError(options.command == Command::Add
                             ? QStringLiteral("add needs at least one file to add")
                             : QStringLiteral("%1 needs at least one entry name").arg(word));
    }
    // For list, test, comment, kinds and help, any leftover positional is an error; the text for
    // comment comes only through --set.
    const bool takesOperands = options.command == Command::Extract ||
                               options.command == Command::Add ||
                               options.command == Command::Delete;
    if (!takesOperands && !positional.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(positional.first()));
    options.operands = positional;
    // Presence is what counts, so "--password=" sets an empty but present password, which still
    // clashes with --password-fd.
    if (options.password && options.passwordFd)
        throw UsageError(QStringLiteral("--password and --password-fd exclude each other"));
    return options;
}

// The option names in this text are written out by hand, not produced from commandTable.
QString usageText()
{
    return QStringLiteral(
        "usage:\n"
        "  kestra-cli kinds\n"
        "  kestra-cli list [--json] [PASSWORD] ARCHIVE\n"
        "  kestra-cli extract [-o DIR] [--flat] [--overwrite|--skip] [PASSWORD] ARCHIVE "
        "[ENTRY...]\n"
        "  kestra-cli add [--level N] [--paths none|relative|full] [--recurse] [--hidden]\n"
        "                 [--mode add|update|freshen|move] [--no-wait]\n"
        "                 [--encrypt [--zipcrypto|--encrypt-names]] [PASSWORD] ARCHIVE FILE...\n"
        "  kestra-cli delete [--no-wait] ARCHIVE ENTRY...\n"
        "  kestra-cli test [PASSWORD] ARCHIVE\n"
        "  kestra-cli comment [--no-wait] ARCHIVE [--set TEXT]\n"
        "  kestra-cli repair DAMAGED OUTPUT\n"
        "  kestra-cli sfx ARCHIVE.zip [--caption TEXT] [--message TEXT] [--command LINE]\n"
        "  kestra-cli sfx2zip PROGRAM.exe\n"
        "  kestra-cli copy [--overwrite|--skip] SRC.zip DST.zip ENTRY...\n"
        "  kestra-cli split ZIP TARGET SIZE_KB\n"
        "  kestra-cli join FIRST_VOLUME TARGET\n"
        "  kestra-cli COMMAND --help    (repair, sfx, sfx2zip, copy, split, join)\n"
        "\n"
        "-v (any command) also shows status lines; by default only warnings and errors go to\n"
        "stderr.\n"
        "ENTRY is a folder and name as listed (maps/e1m1.bsp); a name holding * or ? is a mask.\n"
        "PASSWORD is --password-fd N (a line read from descriptor N) or --password PW, which\n"
        "other users can see in the process list; without either, KESTRA_PASSWORD is used, and\n"
        "at a terminal the password is asked with echo off.\n"
        "Exit status: 0 success, 1 error, 2 bad usage, 3 archive kind not served.\n");
}

} // namespace Cli
