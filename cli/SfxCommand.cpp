/*
 * Runs "kestra-cli sfx" apart from the normal command line. It reads its own arguments into
 * SfxOptions, opens the archive in a fresh session, and runs the directory's self-extractor
 * operation. It then looks for the program made beside the archive and prints its name. Success
 * needs both no reported error and the program file actually present.
 */
#include "cli/SfxCommand.h"

#include "cli/Session.h"
#include "cli/Terminal.h"
#include "cli/TerminalPrompts.h"
#include "engine/KestraError.h"
#include "engine/Utilities.h"

#include <QFileInfo>

namespace Cli {

namespace {

const char *const SfxUsage =
    "usage: kestra-cli sfx ARCHIVE.zip [--caption TEXT] [--message TEXT] [--command LINE]\n"
    "                      [--folder DIR] [--autorun] [--overwrite]\n"
    "Writes ARCHIVE.exe, a program that extracts the archive (ZipSFX.bin -d DIR -y|-n);\n"
    "the archive stays and a backup ~ARCHIVE.zip is kept.\n"
    "A .7z becomes ARCHIVE.exe (run it with -oDIR -y); a .tar, .tgz, .taz or .tar.Z becomes\n"
    "ARCHIVE.EXE (run it with -d DIR -y|-n); the options above apply to ZIP only.\n";

} // namespace

int runSfxCommand(const QStringList &arguments)
{
    Options options;
    // Options keeps its defaults apart from the command; the session reads it only for how it
    // answers the engine's events.
    options.command = Command::Help;
    SfxOptionsType sfx;
    QString archive;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // Takes the next argument as the option's value and moves i past it. When none is left it
        // gives nullopt, and the option, which starts with '-', falls to the error branch; so a
        // trailing "--caption" is "unexpected".
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        std::optional<QString> text;
        if (arg == QLatin1String("--caption") && (text = value()))
            sfx.SfxCaption = *text;
        else if (arg == QLatin1String("--message") && (text = value()))
            sfx.SfxMessage = *text;
        else if (arg == QLatin1String("--command") && (text = value()))
            sfx.SfxCommandLine = *text;
        else if (arg == QLatin1String("--folder") && (text = value()))
            sfx.SfxDefaultFolder = *text;
        else if (arg == QLatin1String("--autorun"))
            sfx.SfxAutoRun = true;
        else if (arg == QLatin1String("--overwrite"))
            sfx.SfxOverwrite = true;
        else if (!arg.startsWith(QLatin1Char('-')) && archive.isEmpty())
            archive = arg;
        else {
            Terminal::err(QStringLiteral("kestra-cli sfx: unexpected ") + arg + QLatin1Char('\n') +
                          QString::fromLatin1(SfxUsage));
            return ExitUsage;
        }
    }
    if (archive.isEmpty()) {
        Terminal::err(QString::fromLatin1(SfxUsage));
        return ExitUsage;
    }

    // The installer keeps these prompts in place for the whole function, and it is made before the
    // session so the session's questions reach them.
    TerminalPrompts prompts;
    PromptsInstaller installPrompts(&prompts);
    Session session(options);
    TCakDir2 &dir = session.dir();
    const QString full = QFileInfo(archive).absoluteFilePath();
    if (!QFileInfo(full).isFile()) {
        session.reportError(full + QStringLiteral(": no such archive"));
        return ExitFailure;
    }
    dir.OpenArchive(full);
    // Checked after opening, so the kind found for the file decides whether it can become a
    // self-extractor.
    if (!dir.CanHandle(full, _OpSfx)) {
        Terminal::err(QStringLiteral("error: ") + full +
                      QStringLiteral(": not an archive that can become a self-extractor\n"));
        return ExitUnknownArchive;
    }
    dir.SfxOptions = sfx;
    try {
        dir.RunOperation(_OpSfx);
    } catch (const KestraError &error) {
        // A refusal (a bzip2 tar, a missing stub) leaves no program behind.
        Terminal::err(QStringLiteral("error: ") + error.message() + QLatin1Char('\n'));
        return ExitFailure;
    }
    // The program is searched under ".exe" first, then ".EXE".
    QString program = RemoveExtension(full) + QStringLiteral(".exe");
    // The TAR members name their self-extractor with an upper-case extension.
    if (!QFileInfo::exists(program))
        program = RemoveExtension(full) + QStringLiteral(".EXE");
    if (session.errorReported() || !QFileInfo::exists(program))
        return ExitFailure;
    Terminal::out(program + QLatin1Char('\n'));
    return ExitOk;
}

} // namespace Cli
