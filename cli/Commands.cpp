/*
 * Carries out each kestra-cli command on the session's archive directory and turns the outcome
 * into an exit status. runCommand sets the lock mode and then hands off to one runner per command.
 * Each runner checks the archive before the directory acts on it: the file exists, an adapter
 * serves its extension, and that adapter can do the operation. It then fills in the directory's
 * options, runs the operation, and returns ExitFailure when the session saw an error message.
 * Commands that change an archive (delete, add, setting a comment) take the writer's lock before
 * the archive is listed.
 */
#include "cli/Commands.h"

#include "cli/JsonOutput.h"
#include "cli/TableOutput.h"
#include "cli/Terminal.h"
#include "cli/TerminalPrompts.h"
#include "engine/Utilities.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Cli {

namespace {

// Resolves the name against the current folder and removes "." and ".." segments, so "a/../b.zip"
// run in /work gives "/work/b.zip"; every later check and message uses this one form.
QString absoluteName(const QString &name)
{
    return QDir::cleanPath(QFileInfo(name).absoluteFilePath());
}

QString kindDescription(TCakDir2 &dir, int row)
{
    return dir.Archivers.at(size_t(row)).Description.trimmed();
}

// "listed, extracted and tested": what the row's adapter can do, for messages.
QString supportedOperations(TCakDir2 &dir, int row)
{
    struct Named
    {
        OperationType op;
        const char *done;
    };
    // The order of this table is the order of the words in the message; a kind that can list and
    // extract gives done = ["listed"] and last = "extracted", so the result is "listed and
    // extracted".
    constexpr Named kOperations[] = {{_OpList, "listed"},
                                     {_OpExtract, "extracted"},
                                     {_OpTest, "tested"},
                                     {_OpAdd, "added to"},
                                     {_OpDelete, "deleted from"}};
    TCakArchiver *adapter = dir.Archivers.at(size_t(row)).Archiver.get();
    QStringList done;
    for (const Named &named : kOperations) {
        // A row without an adapter counts as doing nothing, so it ends with "opened by nothing
        // here".
        if (adapter && adapter->CanDo(named.op))
            done.append(QString::fromLatin1(named.done));
    }
    if (done.isEmpty())
        return QStringLiteral("opened by nothing here");
    const QString last = done.takeLast();
    return done.isEmpty() ? last : done.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Throws unless an adapter serves the archive's extension at all.
void requireKnownKind(TCakDir2 &dir, const QString &archive)
{
    const int row = dir.FindArchiverRow(TCakDir2::extensionOf(archive), _OpList);
    if (row == 1) {
        throw UnknownArchiveError(
            QStringLiteral("%1: Unknown Archive: no archive kind is served for the extension "
                           "\"%2\"")
                .arg(archive, TCakDir2::extensionOf(archive)));
    }
}

// Throws unless the archive's kind can carry out op; what names the operation in the message.
void requireOperation(TCakDir2 &dir, const QString &archive, OperationType op, const QString &what)
{
    if (dir.CanHandle(archive, op))
        return;
    // The row found for listing is used only to name the kind and what it can do in the message;
    // the operation itself was already refused by CanHandle.
    const int row = dir.FindArchiverRow(TCakDir2::extensionOf(archive), _OpList);
    throw KestraError(
        QStringLiteral("%1: cannot %2: a %3 can only be %4")
            .arg(archive, what, kindDescription(dir, row), supportedOperations(dir, row)));
}

void requireExisting(const QString &archive)
{
    const QFileInfo info(archive);
    // Existence is checked before kind, so a missing folder is reported as "not found" and not as
    // "not a file".
    if (!info.exists())
        throw KestraError(QStringLiteral("%1: archive not found").arg(archive));
    if (!info.isFile())
        throw KestraError(QStringLiteral("%1: not a file").arg(archive));
}

// Takes the writer's lock of archive before it is read, so that what is listed is what the
// change starts from; false (after the directory's message) when it cannot be had.
bool lockForChange(TCakDir2 &dir, const QString &archive)
{
    // Only the name is set, and the archive is not opened, so the lock is taken on the archive
    // before anything of it is read.
    dir.SetArchiveNameOnly(archive);
    return dir.lockForWriting();
}

// Checks the archive and lists it into the directory.
QString openExisting(Session &session, const QString &given)
{
    // The order matters: existence, then kind, then opening. A missing file is reported as missing
    // and not as an unknown kind, and OpenArchive only ever sees a file it can list.
    const QString archive = absoluteName(given);
    requireExisting(archive);
    requireKnownKind(session.dir(), archive);
    session.dir().OpenArchive(archive);
    return archive;
}

bool isMask(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// Marks the named entries (exact folder and name, or masks). Throws when a name selects
// nothing, before any entry is touched by an operation.
void selectEntries(TCakDir2 &dir, const QStringList &names)
{
    // Earlier selections are cleared, so the operation acts only on the names given here.
    for (ContentType &entry : dir.Items)
        entry.Selected = false;
    QStringList unmatched;
    for (const QString &name : names) {
        bool matched = false;
        if (isMask(name)) {
            // SelectByMask may leave entries selected by earlier names. A match is counted only
            // when some selected entry actually fits this mask, so a mask that adds nothing new
            // still counts as matched whenever an entry fits it.
            dir.SelectByMask(name, QString());
            for (int i = 0; i < dir.Count() && !matched; ++i) {
                const ContentType &entry = dir.Items.at(i);
                matched = entry.Selected && MatchesMask(entry.Path + entry.FileName, name);
            }
        } else {
            for (int i = 0; i < dir.Count(); ++i) {
                ContentType &entry = dir.Items[i];
                // The comparison is exact and case-sensitive on folder plus name. Every entry with
                // that name is marked, so duplicates are all selected.
                if (entry.Path + entry.FileName == name) {
                    entry.Selected = true;
                    matched = true;
                }
            }
        }
        if (!matched)
            unmatched.append(name);
    }
    // Every unmatched name is reported at once, so names "a.txt" and "b*" give: no entry matches
    // "a.txt", "b*".
    if (!unmatched.isEmpty()) {
        throw KestraError(QStringLiteral("no entry matches %1")
                              .arg(QLatin1Char('"') + unmatched.join(QStringLiteral("\", \"")) +
                                   QLatin1Char('"')));
    }
}

// The first line read from fd (without its line end); the descriptor is closed after.
QString readPasswordLine(int fd)
{
    QByteArray line;
    char c = 0;
    for (;;) {
        // One byte per read, so nothing after the line end is taken from the descriptor.
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw KestraError(QStringLiteral("cannot read the password from descriptor %1: %2")
                                  .arg(fd)
                                  .arg(QString::fromLocal8Bit(std::strerror(error))));
        }
        // End of input without a line end still gives what was read; an empty input gives an empty
        // password.
        if (got == 0 || c == '\n')
            break;
        line.append(c);
        // The first line is capped at 65536 bytes; past that the descriptor is closed and the read
        // refused.
        if (line.size() > 65536) {
            ::close(fd);
            throw KestraError(QStringLiteral("the password read from descriptor %1 has no line end "
                                             "in its first 64 KiB")
                                  .arg(fd));
        }
    }
    ::close(fd);
    // A CRLF line end leaves a '\r' after the '\n' is dropped; it is removed here too.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

void resolvePassword(Options &options)
{
    // takesPassword limits only the environment variable; a given --password-fd is read and closed
    // for any command.
    const bool takesPassword = options.command == Command::Extract ||
                               options.command == Command::Add || options.command == Command::Test;
    if (options.passwordFd) {
        options.password = readPasswordLine(*options.passwordFd);
        // Cleared so the descriptor, already closed, is not read a second time.
        options.passwordFd.reset();
    } else if (!options.password && takesPassword && qEnvironmentVariableIsSet("KESTRA_PASSWORD")) {
        options.password = qEnvironmentVariable("KESTRA_PASSWORD");
    }
    // Programs started later (7zz and others) do not need to inherit it.
    qunsetenv("KESTRA_PASSWORD");
}

namespace {

int finish(Session &session)
{
    return session.errorReported() ? ExitFailure : ExitOk;
}

int runKinds(Session &session)
{
    Terminal::out(registryTable(session.dir()));
    return ExitOk;
}

int runList(Session &session, const Options &options)
{
    // A password opens an archive whose names are encrypted.
    if (options.password)
        session.dir().Password = *options.password;
    openExisting(session, options.archive);
    TCakDir2 &dir = session.dir();
    if (options.json)
        Terminal::out(QString::fromUtf8(entriesToJson(dir.Items, dir.Count())));
    else
        writeEntryTable(dir.Items, dir.Count(), [](const QString &piece) { Terminal::out(piece); });
    return finish(session);
}

int runExtract(Session &session, const Options &options)
{
    // Set before opening so that an archive with encrypted names can be listed.
    if (options.password)
        session.dir().Password = *options.password;
    const QString archive = openExisting(session, options.archive);
    TCakDir2 &dir = session.dir();
    requireOperation(dir, archive, _OpExtract, QStringLiteral("extract"));

    // With no operands every entry is extracted; otherwise selectEntries throws before extraction
    // if any name matches nothing.
    if (options.operands.isEmpty()) {
        dir.SelectAll();
        dir.ExtractOptions.ExtractAll = true;
    } else {
        selectEntries(dir, options.operands);
        dir.ExtractOptions.ExtractAll = false;
    }
    const QString target =
        options.outputFolder.isEmpty() ? QDir::currentPath() : options.outputFolder;
    // Adapters join the target and the stored names by plain concatenation.
    dir.ExtractOptions.ExtractTo = AppendSlash(absoluteName(target));
    // With --flat the stored folders are dropped and every file lands directly in the target.
    dir.ExtractOptions.UseFolderNames = !options.flat;
    // Only Always turns on Overwrite and only Never sets OverwriteAll. Any other policy leaves
    // both in the state where the directory raises its overwrite event, which the session answers
    // at the terminal.
    dir.ExtractOptions.Overwrite = options.overwrite == OverwritePolicy::Always;
    dir.OverwriteAll = options.overwrite == OverwritePolicy::Never ? 2 : 0;
    // Set again after the listing, because the session's password handler notes that a listing
    // clears the password in use.
    if (options.password)
        dir.Password = *options.password;
    dir.Extract();
    return finish(session);
}

int runTest(Session &session, const Options &options)
{
    if (options.password)
        session.dir().Password = *options.password;
    const QString archive = openExisting(session, options.archive);
    TCakDir2 &dir = session.dir();
    requireOperation(dir, archive, _OpTest, QStringLiteral("test"));
    if (options.password)
        dir.Password = *options.password;
    dir.Test();
    // With an error reported, the run fails without the success line.
    if (session.errorReported())
        return ExitFailure;
    Terminal::out(QStringLiteral("%1: test finished, no errors reported\n").arg(archive));
    return ExitOk;
}

int runDelete(Session &session, const Options &options)
{
    // Existence is checked before locking, so a missing archive is refused and not locked under
    // its name.
    requireExisting(absoluteName(options.archive));
    if (!lockForChange(session.dir(), absoluteName(options.archive)))
        return finish(session);
    const QString archive = openExisting(session, options.archive);
    TCakDir2 &dir = session.dir();
    requireOperation(dir, archive, _OpDelete, QStringLiteral("delete entries"));
    // An empty operand list selects nothing and throws nothing.
    selectEntries(dir, options.operands);
    dir.Delete();
    return finish(session);
}

// The lines of AddOptions.Files: absolute file names, folders as "folder/*.*" (always taken with
// their sub-folders), anything else (wildcard specs) as given but made absolute.
QStringList addFileList(const QStringList &operands, bool &hasFolder)
{
    QStringList files;
    QStringList missing;
    hasFolder = false;
    for (const QString &operand : operands) {
        const QFileInfo info(operand);
        // Folders are checked first, then existing files, so a file whose name really contains '*'
        // is taken as a file and not as a mask.
        if (info.isDir()) {
            files.append(AppendSlash(absoluteName(operand)) + QStringLiteral("*.*"));
            hasFolder = true;
        } else if (info.exists()) {
            files.append(absoluteName(operand));
        } else if (isMask(ExtractFileName(operand))) {
            files.append(AppendSlash(absoluteName(ExtractFilePath(operand).isEmpty()
                                                      ? QStringLiteral(".")
                                                      : ExtractFilePath(operand))) +
                         ExtractFileName(operand));
        } else {
            missing.append(operand);
        }
    }
    // Every missing operand is named in one message, and nothing has been locked or opened yet.
    if (!missing.isEmpty())
        throw KestraError(
            QStringLiteral("no such file: %1").arg(missing.join(QStringLiteral(", "))));
    return files;
}

int runAdd(Session &session, const Options &options)
{
    TCakDir2 &dir = session.dir();
    // The archive may not exist yet; only an existing path that is not a file is refused here.
    const QString archive = absoluteName(options.archive);
    const QFileInfo info(archive);
    if (info.exists() && !info.isFile())
        throw KestraError(QStringLiteral("%1: not a file").arg(archive));
    requireKnownKind(dir, archive);
    requireOperation(dir, archive, _OpAdd, QStringLiteral("add files"));

    bool hasFolder = false;
    const QStringList files = addFileList(options.operands, hasFolder);

    // Asked before any password: a kind that cannot encrypt gets no plain archive instead.
    if (options.encrypt && !dir.CanEncrypt(archive)) {
        const int row = dir.FindArchiverRow(TCakDir2::extensionOf(archive), _OpAdd);
        throw KestraError(QStringLiteral("%1: a %2 cannot be encrypted; nothing was added (ZIP "
                                         "and 7z archives can be)")
                              .arg(archive, kindDescription(dir, row)));
    }
    // Decided by extension alone, compared without case, so "x.7Z" is accepted.
    if (options.encryptNames &&
        ExtractFileExt(archive).compare(QLatin1String(".7z"), Qt::CaseInsensitive) != 0)
        throw UsageError(QStringLiteral("--encrypt-names is for 7z archives"));

    QString password;
    if (options.encrypt) {
        if (options.password) {
            password = *options.password;
        } else if (Terminal::stdinIsTerminal()) {
            // Asked twice and compared. End of input on either question, or an empty first answer,
            // is a usage error.
            const std::optional<QString> first = Terminal::ask(QStringLiteral("password: "), true);
            const std::optional<QString> again =
                Terminal::ask(QStringLiteral("password again: "), true);
            if (!first || !again || first->isEmpty())
                throw UsageError(QStringLiteral("--encrypt needs a password"));
            if (*first != *again)
                throw KestraError(QStringLiteral("the two passwords differ"));
            password = *first;
        } else {
            throw UsageError(QStringLiteral("--encrypt needs a password (--password-fd, "
                                            "KESTRA_PASSWORD or --password) when stdin is not a "
                                            "terminal"));
        }
    }

    // The lock is taken only after every check and question, so any throw above happens before the
    // lock.
    if (!lockForChange(dir, archive))
        return finish(session);
    if (info.exists()) {
        // An existing archive is listed first, so the add starts from its current entries.
        dir.OpenArchive(archive);
    } else {
        // "add" to a name that does not exist asks for a new archive: that question is answered.
        if (auto *terminal = dynamic_cast<TerminalPrompts *>(&Prompts::current()))
            terminal->presetAnswer(QStringLiteral("Create new archive?"), Prompts::Button::Yes);
        dir.SetArchiveNameOnly(archive);
    }

    AddOptionsType &add = dir.AddOptions;
    add.Files = files;
    add.BaseFolder = AppendSlash(QDir::currentPath());
    add.Recurse = options.recurse || hasFolder;
    add.IncludeHidden = options.hidden;
    add.StoreFolderNames = options.paths != PathMode::None;
    add.RelativePaths = options.paths == PathMode::Relative;
    add.AddMode = options.addMode;
    add.CompressionLevel = quint8(options.level);
    add.Encrypt = options.encrypt;
    add.TraditionalEncryption = options.zipCrypto;
    add.EncryptNames = options.encryptNames;
    add.Password = password;
    dir.Add();
    // Cleared as soon as Add returns, so the password does not stay in the directory's options.
    add.Password.clear();
    return finish(session);
}

int runComment(Session &session, const Options &options)
{
    // Only setting a comment locks the archive; reading it takes no lock.
    if (options.newComment) {
        requireExisting(absoluteName(options.archive));
        if (!lockForChange(session.dir(), absoluteName(options.archive)))
            return finish(session);
    }
    const QString archive = openExisting(session, options.archive);
    TCakDir2 &dir = session.dir();
    if (!options.newComment) {
        const QString comment = dir.ArchiveComment();
        // A line end is added only when the comment has text and lacks one, so an empty comment
        // prints nothing.
        Terminal::out(comment.isEmpty() || comment.endsWith(QLatin1Char('\n'))
                          ? comment
                          : comment + QLatin1Char('\n'));
        return finish(session);
    }
    dir.setArchiveComment(*options.newComment);
    // A failure the adapter reported ends the run here, before the read-back could add a second
    // message.
    if (session.errorReported())
        return ExitFailure;
    // Adapters of kinds without comments accept the call and keep nothing; read it back so
    // that the user is not told it worked.
    if (dir.ArchiveComment() != *options.newComment) {
        const int row = dir.FindArchiverRow(TCakDir2::extensionOf(archive), _OpList);
        throw KestraError(QStringLiteral("%1: the comment was not stored: the %2 kind keeps no "
                                         "comment")
                              .arg(archive, kindDescription(dir, row)));
    }
    return ExitOk;
}

} // namespace

int runCommand(Session &session, const Options &options)
{
    // Set before any runner, so every lock taken by the command follows --no-wait.
    session.dir().LockNoWait = options.noWait;
    switch (options.command) {
    case Command::Kinds:
        return runKinds(session);
    case Command::List:
        return runList(session, options);
    case Command::Extract:
        return runExtract(session, options);
    case Command::Add:
        return runAdd(session, options);
    case Command::Delete:
        return runDelete(session, options);
    case Command::Test:
        return runTest(session, options);
    case Command::Comment:
        return runComment(session, options);
    case Command::Help:
        Terminal::out(usageText());
        return ExitOk;
    }
    // Reached only for a command value outside the enumerators handled above.
    return ExitUsage;
}

} // namespace Cli
