#pragma once
// One script of a command-line archiver (an INI file in the Extension folder): which operations
// it enables, how each command is called, how its listing is laid out. Section and key names are
// read without regard to case.
//
// A command is a template: a name between two "%" signs is replaced by its value. The script's
// own texts (commands, the Strings section) may hold placeholders and blanks that separate
// arguments, with double quotes grouping; values that come from outside (archive and file names,
// folders, the password) are always one piece of one argument and are never read for
// placeholders, so a name can change neither the words of the command nor what runs.

#include "engine/ArchiveTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The values of the placeholders that come from the operation.
struct ScriptValues
{
    QString archiveName; // ARCHIVE-NAME: full name without extension
    QString archiveExt;  // ARCHIVE-EXT: extension with its dot
    QString addFile;     // ADDFILE, FILE2ADD
    QString extractTo;   // EXTRACTTO
    QString fileToExtract;
    QString fileToDelete;
    QString password; // PASSWORD
    bool encrypt = false;
};

struct ScriptCommand
{
    QString program;        // set by EXEPATH or UNEXEPATH; empty when none was met
    QStringList arguments;  // the words of the expanded template
    QString parameterText;  // the expanded template as one text (the arguments before splitting)
    bool malformed = false; // an unclosed "%", or placeholders expanding into each other
};

class ExtensionScript
{
public:
    // The longest expanded command and the deepest nesting of placeholders.
    static constexpr qsizetype MaxCommandLength = 64 * 1024;
    static constexpr int MaxDepth = 16;

    // Reads path; a missing or unreadable file gives an empty script (which enables nothing).
    explicit ExtensionScript(const QString &path);

    QString value(const QString &section, const QString &key,
                  const QString &fallback = QString()) const;
    // A value that is not a decimal integer reads as fallback.
    int integer(const QString &section, const QString &key, int fallback) const;

    // The word of an operation's keys: LIST, EXTRACT, TEST, ADD, DELETE, SFX; empty for others.
    static QString operationWord(OperationType op);
    // Features key of op is 1.
    bool enables(OperationType op) const;
    // Commands MODE (default 0).
    int mode() const;
    QString download() const; // Info DOWNLOAD, "<none>" when absent

    ScriptCommand expand(OperationType op, const ScriptValues &values) const;

private:
    QHash<QString, QHash<QString, QString>> m_sections; // upper-cased names
};
