#include "cli/SfxCommand.h"

#include "cli/Session.h"
#include "cli/Terminal.h"
#include "cli/TerminalPrompts.h"
#include "engine/Utilities.h"

#include <QFileInfo>

namespace Cli {

namespace {

const char *const SfxUsage =
    "usage: kestra-cli sfx ARCHIVE.zip [--caption TEXT] [--message TEXT] [--command LINE]\n"
    "                      [--folder DIR] [--autorun] [--overwrite]\n"
    "Writes ARCHIVE.exe, a program that extracts the archive (ZipSFX.bin -d DIR -y|-n);\n"
    "the archive stays and a backup ~ARCHIVE.zip is kept.\n";

} // namespace

int runSfxCommand(const QStringList &arguments)
{
    Options options;
    options.command = Command::Help;
    SfxOptionsType sfx;
    QString archive;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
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
    if (!dir.CanHandle(full, _OpSfx)) {
        Terminal::err(QStringLiteral("error: ") + full +
                      QStringLiteral(": not an archive that can become a self-extractor\n"));
        return ExitUnknownArchive;
    }
    dir.SfxOptions = sfx;
    dir.RunOperation(_OpSfx);
    const QString program = RemoveExtension(full) + QStringLiteral(".exe");
    if (session.errorReported() || !QFileInfo::exists(program))
        return ExitFailure;
    Terminal::out(program + QLatin1Char('\n'));
    return ExitOk;
}

} // namespace Cli
