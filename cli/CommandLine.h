#pragma once
// The kestra-cli command line: one command word, its options and its operands, parsed into a
// plain record. Parsing never touches the disk; bad usage throws UsageError.

#include "engine/ArchiveTypes.h"
#include "engine/KestraError.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace Cli {

// Exit statuses of kestra-cli.
enum ExitCode : int {
    ExitOk = 0,
    ExitFailure = 1,       // an error message, an exception, a missing archive
    ExitUsage = 2,         // the command line could not be understood
    ExitUnknownArchive = 3 // no adapter serves the archive's extension
};

// The command line is wrong; the message says what, and main prints the usage text after it.
class UsageError : public KestraError
{
public:
    using KestraError::KestraError;
};

// No registry row serves the archive (exit status 3).
class UnknownArchiveError : public KestraError
{
public:
    using KestraError::KestraError;
};

enum class Command { Kinds, List, Extract, Add, Delete, Test, Comment, Help };

enum class OverwritePolicy { Ask, Always, Never };

// How stored names are formed when adding: no folders, folders relative to the current folder,
// or the full folder of each file.
enum class PathMode { None, Relative, Full };

struct Options
{
    Command command = Command::Help;
    QString archive;
    QStringList operands; // ENTRY... for extract and delete, FILE... for add

    // every command: status lines on stderr too
    bool verbose = false;

    // list
    bool json = false;

    // extract
    QString outputFolder; // empty: the current folder
    bool flat = false;
    OverwritePolicy overwrite = OverwritePolicy::Ask;

    // list, extract, test and add. The password comes from --password, from a line read from the
    // descriptor of --password-fd, or from the KESTRA_PASSWORD variable (resolvePassword).
    std::optional<QString> password;
    std::optional<int> passwordFd;

    // add, delete and comment: end with an error instead of waiting when another program is
    // changing the archive.
    bool noWait = false;

    // add
    int level = 9;
    PathMode paths = PathMode::Relative;
    bool recurse = false;
    bool hidden = false;
    quint8 addMode = 0; // AddModeFlag bits
    bool encrypt = false;
    bool zipCrypto = false;    // traditional ZIP encryption instead of AES
    bool encryptNames = false; // 7z: the names too

    // comment
    std::optional<QString> newComment;
};

// Parses the arguments that follow the program name. Throws UsageError.
Options parseCommandLine(const QStringList &arguments);

// The usage text printed for --help and after a usage error.
QString usageText();

} // namespace Cli
