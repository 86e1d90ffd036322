/*
 * Opens files, composes mail and writes desktop launchers on a Linux desktop by running xdg-utils
 * tools and reading desktop entries, always passing argument lists rather than shell text. The
 * helpers form one chain: isProgram first, then queryLine for the default desktop id,
 * findDesktopEntry for its file, execLine and splitExec for its command, and defaultCommand for
 * the final argument vector with the file placed in it. openDetached and startDefaultApplication
 * run that vector and fall back to xdg-open when it comes back empty. execArgument and entryString
 * are the write-side inverse of splitExec and execLine, and writeLauncher uses them. composeMail
 * pumps interface events while it waits on xdg-email.
 */
#include "platform/DesktopShell.h"

#include "platform/EventPump.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Runs a short query tool and answers its first output line; empty when it is missing or fails.
QString queryLine(const QString &program, const QStringList &arguments)
{
    // A missing tool is caught before any process is started, and the caller gets the same empty
    // answer as for a failure.
    if (QStandardPaths::findExecutable(program).isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    // The wait is bounded at five seconds. A tool that is still running, crashed or exited
    // non-zero is killed and briefly waited on, so no child is left behind, and the answer is
    // empty.
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    // Only the first line counts: for example, output "editor.desktop\n" gives "editor.desktop".
    return QString::fromLocal8Bit(process.readAllStandardOutput())
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

// Programs and scripts are started themselves, as opening them on the desktop would do.
bool isProgram(const QFileInfo &info)
{
    // The executable bit alone is not enough: a text document marked executable has a text MIME
    // type, so it is opened rather than run.
    if (!info.isFile() || !info.isExecutable())
        return false;
    // The type comes from the file's content and name; inherits also accepts subtypes of the four
    // listed types.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const char *name : {"application/x-executable", "application/x-pie-executable",
                             "application/x-sharedlib", "application/x-shellscript"})
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

QString findDesktopEntry(const QString &desktopId)
{
    QStringList dataDirs;
    // The user's data folder is searched before the system ones, so a user's own entry shadows a
    // system entry with the same id.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    dataDirs << (dataHome.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share")
                                    : dataHome);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    // SkipEmptyParts drops the empty pieces left by "::" or a trailing colon.
    dataDirs << system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &dir : dataDirs) {
        // A desktop id "a-b.desktop" may also live as applications/a/b.desktop.
        const QString direct = dir + QStringLiteral("/applications/") + desktopId;
        if (QFileInfo(direct).isFile())
            return direct;
        QString nested = desktopId;
        // Every dash becomes a slash, so "a-b-c.desktop" is tried as applications/a/b/c.desktop;
        // the direct name is always tried first in each folder.
        nested.replace(QLatin1Char('-'), QLatin1Char('/'));
        if (QFileInfo(dir + QStringLiteral("/applications/") + nested).isFile())
            return dir + QStringLiteral("/applications/") + nested;
    }
    return {};
}

// The Exec line of a desktop entry's main group, with its string escapes undone.
QString execLine(const QString &desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inMain = false;
    // Section headers switch the main-group flag, so an Exec key in an action group such as
    // "[Desktop Action new]" is ignored.
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain || !line.startsWith(QLatin1String("Exec")))
            continue;
        const int equals = line.indexOf(QLatin1Char('='));
        // The key before "=" must be exactly Exec, which skips keys like "ExecFoo" or a localized
        // "Exec[de]" that share the prefix.
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Exec"))
            continue;
        const QString value = line.mid(equals + 1).trimmed();
        QString out;
        for (int i = 0; i < value.size(); ++i) {
            // A backslash as the last character is kept as written. "\\" yields one backslash, and
            // any other escaped character stands for itself, so "app\sfile" becomes "app file".
            if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
                const QChar next = value[++i];
                out += next == QLatin1Char('s')   ? QChar(QLatin1Char(' '))
                       : next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                       : next == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                       : next == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                                  : next;
            } else {
                out += value[i];
            }
        }
        // Only the first Exec key of the main group is used.
        return out;
    }
    return {};
}

// Splits an Exec value into arguments (double quotes group, backslash escapes inside them).
QStringList splitExec(const QString &exec)
{
    QStringList args;
    QString current;
    bool inQuotes = false, have = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        // Inside quotes a backslash takes the next character literally; outside quotes it is an
        // ordinary character.
        if (inQuotes) {
            if (c == QLatin1Char('"'))
                inQuotes = false;
            else if (c == QLatin1Char('\\') && i + 1 < exec.size())
                current += exec[++i];
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            // Setting have on the opening quote keeps an empty pair "" as an empty argument.
            // Example: prog "a b" c gives prog, a b and c.
            inQuotes = have = true;
        } else if (c.isSpace()) {
            if (have)
                args << current;
            current.clear();
            have = false;
        } else {
            current += c;
            have = true;
        }
    }
    // An unclosed quote still yields whatever was collected up to the end.
    if (have)
        args << current;
    return args;
}

// The command that opens file with its default application, parameters before the file.
QStringList defaultCommand(const QString &file, const QStringList &parameters)
{
    const QFileInfo info(file);
    // A program is run with the parameters directly after its own path, and no desktop entry is
    // involved.
    if (isProgram(info))
        return QStringList{info.absoluteFilePath()} + parameters;
    const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
    const QString desktopId = queryLine(QStringLiteral("xdg-mime"),
                                        {QStringLiteral("query"), QStringLiteral("default"), mime});
    const QString entry = desktopId.isEmpty() ? QString() : findDesktopEntry(desktopId);
    const QStringList exec = entry.isEmpty() ? QStringList() : splitExec(execLine(entry));
    // Any failed step ends here with an empty command, which callers take as the cue to use
    // xdg-open. Failed steps include a missing tool, no default application, an entry that is not
    // found, or no Exec key.
    if (exec.isEmpty())
        return {};
    QStringList command;
    bool placed = false;
    // Only arguments that are exactly a field code are replaced; a code inside a longer argument
    // such as "--file=%f" only has "%%" collapsed. Each occurrence of a file code adds the
    // parameters and the file again.
    for (const QString &arg : exec) {
        if (arg == QLatin1String("%f") || arg == QLatin1String("%F")) {
            command << parameters << info.absoluteFilePath();
            placed = true;
        } else if (arg == QLatin1String("%u") || arg == QLatin1String("%U")) {
            command << parameters << QUrl::fromLocalFile(info.absoluteFilePath()).toString();
            placed = true;
        } else if (arg == QLatin1String("%i") || arg == QLatin1String("%c") ||
                   arg == QLatin1String("%k")) {
            continue; // icon, name and entry location are of no use to a started program
        } else {
            QString plain = arg;
            plain.replace(QLatin1String("%%"), QLatin1String("%"));
            command << plain;
        }
    }
    // An Exec line that names no file code still gets the parameters and the file appended at the
    // end.
    if (!placed)
        command << parameters << info.absoluteFilePath();
    return command;
}

} // namespace

namespace DesktopShell {

// Quotes one argument for an Exec line (then escaped once more as a desktop-entry string).
QString execArgument(const QString &arg)
{
    // Each of the four reserved characters gets a backslash, so a"b becomes "a\"b" including the
    // surrounding quotes.
    QString quoted = QStringLiteral("\"");
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Doubling comes after quoting: 50% becomes "50%%" in quotes, and defaultCommand collapses
    // "%%" back to "%" when the line is read.
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return quoted;
}

// Undone by the escape loop in execLine, so execArgument's backslashes reach splitExec intact:
// "a\"b" is written as "a\\"b" and read back as "a\"b".
QString entryString(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

bool openDetached(const QString &file, const QStringList &parameters)
{
    if (file.isEmpty())
        return false;
    // The desktop-entry route is taken only when parameters need placing or the file is itself a
    // program; otherwise xdg-open chooses the application.
    if (!parameters.isEmpty() || isProgram(QFileInfo(file))) {
        const QStringList command = defaultCommand(file, parameters);
        // A start failure on this route is returned directly, without trying xdg-open.
        if (!command.isEmpty())
            return QProcess::startDetached(command.first(), command.mid(1));
    }
    // When no command could be built, the parameters are dropped and xdg-open gets the bare file.
    if (!QFileInfo::exists(file))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {file});
}

std::unique_ptr<QProcess> startDefaultApplication(const QString &file,
                                                  const QStringList &parameters)
{
    // Unlike openDetached, the file must exist before any route is tried.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return nullptr;
    QStringList command = defaultCommand(file, parameters);
    if (command.isEmpty())
        command = {QStringLiteral("xdg-open"), file};
    auto process = std::make_unique<QProcess>();
    // The child shares this process's standard output, error and input streams.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start(command.first(), command.mid(1));
    // A child still starting after one second is returned all the same; only one that has already
    // ended gives null. The caller owns the returned process.
    if (!process->waitForStarted(1000) && process->state() == QProcess::NotRunning)
        return nullptr;
    return process;
}

int composeMail(const QString &subject, const QString &body, const QString &recipientAddress,
                const QString &attachmentPath)
{
    const QString program = QStringLiteral("xdg-email");
    if (QStandardPaths::findExecutable(program).isEmpty())
        return -1;
    // The subject is always passed, even when empty. Body and recipient are left out when blank,
    // and the trimmed recipient goes last as the positional address.
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject};
    if (!body.trimmed().isEmpty())
        arguments << QStringLiteral("--body") << body;
    if (!attachmentPath.isEmpty())
        arguments << QStringLiteral("--attach") << attachmentPath;
    if (!recipientAddress.trimmed().isEmpty())
        arguments << recipientAddress.trimmed();

    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, arguments);
    if (!process->waitForStarted(5000))
        return -1;
    // Most mail programs take the message over and xdg-email ends at once; some stay in the
    // foreground until the message is sent. Those are left running on their own.
    QElapsedTimer clock;
    clock.start();
    // Polls in 50 ms steps and pumps interface events between them, so the interface keeps
    // responding while the mail program is open.
    while (!process->waitForFinished(50)) {
        // waitForFinished also answers false when the process has already ended; the state check
        // tells that case apart from a timeout.
        if (process->state() == QProcess::NotRunning)
            break;
        EventPump::pump();
        if (clock.elapsed() > 30000) {
            // After 30 seconds the process is handed to Qt's object lifetime: deleteLater runs
            // when it finishes, and the answer is 0 as for success.
            QProcess *running = process.release();
            QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
            return 0;
        }
    }
    // A crash answers 4 instead of an exit code that would carry no meaning.
    if (process->exitStatus() != QProcess::NormalExit)
        return 4;
    return process->exitCode();
}

bool writeLauncher(const QString &linkFile, const QString &target)
{
    if (linkFile.isEmpty() || target.isEmpty())
        return false;
    const QFileInfo info(target);
    // fileName is empty for a target ending in "/", so the whole target text becomes the name.
    const QString name = entryString(info.fileName().isEmpty() ? target : info.fileName());
    QString text = QStringLiteral("[Desktop Entry]\nVersion=1.0\n");
    if (isProgram(info)) {
        // The path is quoted for Exec and then escaped as an entry string, the pair that execLine
        // and splitExec undo. Path makes the program start in its own folder.
        text += QStringLiteral("Type=Application\nExec=") +
                entryString(execArgument(info.absoluteFilePath())) + QLatin1Char('\n');
        text += QStringLiteral("Path=") + entryString(info.absolutePath()) + QLatin1Char('\n');
    } else {
        text +=
            QStringLiteral("Type=Link\nURL=") +
            entryString(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)) +
            QLatin1Char('\n');
    }
    text +=
        QStringLiteral("Name=") + name + QStringLiteral("\nComment=") + name + QLatin1Char('\n');

    // Parent folders are created first so that the save file can be opened in a folder that does
    // not exist yet.
    QDir().mkpath(QFileInfo(linkFile).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so an interrupted write
    // leaves any older launcher intact.
    QSaveFile file(linkFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    // Desktops only trust launchers that are marked executable.
    return QFile::setPermissions(linkFile, QFile::permissions(linkFile) | QFileDevice::ExeOwner |
                                               QFileDevice::ExeUser);
}

} // namespace DesktopShell
