#include "adapters/extension/CakExtension.h"

#include "adapters/extension/ConsoleApp.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString FileNameKey = QStringLiteral("FILENAME");
const QString FileSizeKey = QStringLiteral("FILESIZE");
const QString PackedSizeKey = QStringLiteral("FILEPACKEDSIZE");

// The text of a listing field: columns are 1-based, STOP is the first column after the field.
QString columnText(const ExtensionScript &script, const QString &field, const QString &line)
{
    const int start = script.integer(QStringLiteral("List"), field + QStringLiteral("-START"), -1);
    const int stop = script.integer(QStringLiteral("List"), field + QStringLiteral("-STOP"), -1);
    if (start == stop || start < 1 || stop <= start)
        return QString();
    return line.mid(start - 1, stop - start);
}

// The decimal digits of text, in order, as a number ("1,234 bytes" is 1234); 0 without any.
quint64 digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    bool ok = false;
    const quint64 number = digits.toULongLong(&ok);
    return ok ? number : 0;
}

bool hasWildcard(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

} // namespace

TCakExtension::TCakExtension(TCakDir2 *owner)
    : TCakExtension(owner, ProgramFolder() + QStringLiteral("Extension/"))
{
}

TCakExtension::TCakExtension(TCakDir2 *owner, const QString &scriptDirectory)
    : TCakArchiver(owner), m_scriptDirectory(AppendSlash(scriptDirectory))
{
    scanScripts();
}

void TCakExtension::scanScripts()
{
    // Sorted by name so that the row's extensions come in the same order on every start.
    const QFileInfoList files =
        QDir(m_scriptDirectory).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        if (file.suffix().compare(QLatin1String("ini"), Qt::CaseInsensitive) != 0)
            continue;
        // The name is the extension a row matches, so it can hold neither a dot nor a blank.
        const QString name = file.completeBaseName();
        if (name.isEmpty() || name.contains(QLatin1Char('.')) || name.contains(QLatin1Char(' ')) ||
            name.contains(QLatin1Char('\t')))
            continue;
        const QString extension = QLatin1Char('.') + name.toUpper();
        if (m_scripts.contains(extension))
            continue; // ACE.INI and ace.ini: the first found serves
        m_scripts.insert(extension, file.filePath());
        m_supportFormats += QLatin1Char(' ') + extension;
    }
}

QString TCakExtension::Logfile() const
{
    return TempRoot() + QStringLiteral("CakExtension.log");
}

void TCakExtension::SetDirectory(TCakDir2 *dir)
{
    TCakArchiver::SetDirectory(dir);
    setRowExtensions(m_supportFormats);
}

void TCakExtension::GetScriptExtensions(QString &extensions)
{
    extensions = m_supportFormats;
}

QString TCakExtension::scriptFor(const QString &archive) const
{
    return m_scripts.value(ExtractFileExt(archive).toUpper());
}

bool TCakExtension::CanDo(OperationType op)
{
    const QString script = m_scripts.value(askedExtension());
    if (script.isEmpty())
        return false;
    if (op == _OpAny)
        return true;
    if (op < _OpList || op > _OpSfx)
        return false;
    const ExtensionScript parsed(script);
    if (!parsed.enables(op))
        return false;
    // A script whose program is not installed leaves its kind unavailable.
    const QString program = parsed.expand(op, currentValues()).program;
    return !ConsoleApp::findProgram(program, m_scriptDirectory).isEmpty();
}

void TCakExtension::Process(OperationType op)
{
    TCakArchiver::SetStop(false);
    TCakArchiver::Process(op);
}

bool TCakExtension::stopped() const
{
    return Stop();
}

ScriptValues TCakExtension::currentValues() const
{
    ScriptValues values;
    values.archiveName = RemoveExtension(archiveName());
    values.archiveExt = ExtractFileExt(archiveName());
    values.addFile = m_fileToAdd;
    values.extractTo = m_extractTo;
    values.fileToExtract = m_fileToExtract;
    values.fileToDelete = m_fileToDelete;
    values.password = addOptions().Password;
    values.encrypt = addOptions().Encrypt;
    return values;
}

std::optional<int> TCakExtension::runCommand(OperationType op, const QString &workingFolder)
{
    m_output.clear();
    m_errors.clear();
    const ExtensionScript script(scriptFor(archiveName()));
    if (!script.enables(op))
        return std::nullopt;
    m_lastCommand = script.expand(op, currentValues());
    const int mode = script.mode();

    int exitCode = -1;
    if (ConsoleApp::findProgram(m_lastCommand.program, m_scriptDirectory).isEmpty()) {
        Prompts::current().messageBox(
            QStringLiteral("Not found!"),
            QStringLiteral("Cannot found executable specified in Extension script\nD/L Info > ") +
                script.download(),
            Prompts::Icon::Warning, {Prompts::Button::Ok});
    } else if (mode == 0 || mode == 1) {
        ConsoleRun request;
        request.program = m_lastCommand.program;
        request.arguments = m_lastCommand.arguments;
        request.workingFolder = workingFolder;
        request.pseudoTerminal = mode == 1;
        request.stopRequested = [this] { return stopped(); };
        ConsoleResult result = ConsoleApp::run(request, m_scriptDirectory);
        m_output = result.output;
        m_errors = result.errors;
        exitCode = result.exitCode;
        if (result.truncated)
            m_errors.append(QStringLiteral("The program wrote too much and was ended"));
        if (mode == 1) {
            // The program's output as it came, for whoever wants to read it after the run; the
            // command line (which may hold a password) is never written anywhere.
            QFile log(Logfile());
            if (log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                log.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                log.write(result.rawOutput);
            }
        }
        // The lines of a failed or stopped listing are messages, not entries.
        if (op == _OpList && exitCode == 0 && !result.stopped)
            parseListing(script, m_output);
    }
    m_output.append(QStringLiteral("Exitcode = %1").arg(exitCode));
    sendOutput(exitCode);
    return exitCode;
}

void TCakExtension::sendOutput(int exitCode)
{
    if (!hasMessageReceiver())
        return;
    for (qsizetype i = 0; i + 1 < m_output.size(); ++i)
        reportMessage(0, MsgOther, MtInformation, m_output.at(i));
    for (const QString &line : std::as_const(m_errors))
        reportMessage(0, MsgOther, MtInformation, line);
    // A program that failed makes the operation fail: its exit line is an error.
    reportMessage(0, MsgOther, exitCode == 0 ? MtInformation : MtError, m_output.last());
}

void TCakExtension::parseListing(const ExtensionScript &script, const QStringList &lines)
{
    m_listing.clear();
    const qsizetype count = lines.size();
    const qsizetype first =
        qMax<qsizetype>(script.integer(QStringLiteral("List"), QStringLiteral("LINESTART"), -1), 0);
    const qsizetype last = qMin<qsizetype>(
        count - 1 + script.integer(QStringLiteral("List"), QStringLiteral("LINESTOP"), -1),
        count - 1);
    for (qsizetype i = first; i <= last; ++i) {
        const QString &line = lines.at(i);
        ContenttypeEx entry;
        entry.Name = columnText(script, FileNameKey, line).trimmed();
        entry.ArchiveName = archiveName();
        entry.Size = digitsOf(columnText(script, FileSizeKey, line));
        entry.PackedSize = digitsOf(columnText(script, PackedSizeKey, line));
        if (entry.Size > 0)
            entry.Ratio = int(double(entry.PackedSize) / double(entry.Size) * 100);
        // A line without a name (a blank or a separator inside the range) is no entry.
        if (!entry.Name.isEmpty())
            m_listing.append(entry);
    }
    const TDateTime now = Now();
    for (const ContenttypeEx &entry : std::as_const(m_listing)) {
        const QString name = SlashToBackslash(entry.Name);
        // Folder entries ("dir/") are not listed: the folders come from the files' paths.
        if (ExtractFileName(name).isEmpty())
            continue;
        addListedEntry(ExtractFilePath(name), ExtractFileName(name), entry.Size,
                       qint64(entry.PackedSize), false, now, QStringLiteral("FFFFFFFF"));
    }
}

// --- Operations ------------------------------------------------------------------------------

void TCakExtension::List()
{
    runCommand(_OpList, ExtractFilePath(archiveName()));
}

void TCakExtension::ExtractEntries()
{
    m_extractTo = extractOptions().ExtractTo;
    struct Wanted
    {
        QString name;
        qint64 size;
    };
    QList<Wanted> wanted;
    for (const ContentType &entry : entries())
        if (isWanted(entry))
            wanted.append({entry.Path + entry.FileName, qint64(entry.Size)});

    for (const Wanted &entry : std::as_const(wanted)) {
        if (stopped())
            break;
        // The program writes the entry; a name that would land outside the target is refused
        // before it runs, and an existing file is replaced only when the user agrees.
        const std::optional<QString> target = SafeTargetPath(m_extractTo, entry.name);
        if (!target) {
            reportMessage(MsgBadFileName, MsgOther, MtError,
                          entry.name + QLatin1Char(' ') + messageText(MsgBadFileName));
            continue;
        }
        if (QFileInfo::exists(*target) && !askOverwrite(*target)) {
            reportMessage(MsgUserSkip, MsgUserSkip, MtError,
                          entry.name + QLatin1Char(' ') + messageText(MsgUserSkip));
            continue;
        }
        m_fileToExtract = entry.name;
        runCommand(_OpExtract, m_extractTo);
        relayProgress(nullptr, entry.name, entry.size, entry.size);
    }
}

void TCakExtension::TestArchive()
{
    runCommand(_OpTest, ExtractFilePath(archiveName()));
}

void TCakExtension::AddFiles()
{
    const AddOptionsType &options = addOptions();
    const QString baseFolder = AppendSlash(options.BaseFolder);
    const QStringList lines = options.Files;
    for (const QString &line : lines) {
        // No shell expands wildcards here: the adapter does, and each file is added on its own.
        QString lineBase = baseFolder;
        QStringList files{line};
        if (hasWildcard(ExtractFileName(line))) {
            files = ExpandFileList(line, options.Recurse);
            if (lineBase.isEmpty())
                lineBase = AppendSlash(QDir(ExtractFilePath(line)).absolutePath());
        }
        for (const QString &file : std::as_const(files)) {
            if (stopped())
                return;
            // The program runs in the base folder and gets the name below it, so it stores a
            // relative name and never the absolute path.
            const QFileInfo info(file);
            const QString absolute = info.absoluteFilePath();
            QString folder = info.absolutePath();
            QString name = info.fileName();
            if (!lineBase.isEmpty() && absolute.startsWith(lineBase)) {
                folder = lineBase;
                name = absolute.mid(lineBase.size());
            }
            m_fileToAdd = name;
            runCommand(_OpAdd, folder);
            relayProgress(nullptr, file, FileSizeOf(file), FileSizeOf(file));
        }
    }
}

void TCakExtension::DeleteEntries()
{
    QStringList names;
    for (const ContentType &entry : entries())
        if (entry.Selected)
            names.append(entry.Path + entry.FileName);
    for (const QString &name : std::as_const(names)) {
        if (stopped())
            break;
        m_fileToDelete = name;
        runCommand(_OpDelete, ExtractFilePath(archiveName()));
    }
}

void TCakExtension::MakeSfx()
{
    runCommand(_OpSfx, ExtractFilePath(archiveName()));
}
