#pragma once
// TCakExtension: archivers described by script files. Each INI file in the Extension folder
// (ACE.INI serves .ace archives) names a command-line archiver, how to call it for each operation
// and where the fields of its listing stand; the adapter runs the program, passes its output on
// as messages and cuts listed entries out of fixed columns. The registry row of this adapter
// serves the extensions of the scripts found when the adapter was made.

#include "adapters/extension/ExtensionScript.h"
#include "engine/CakArchiver.h"

#include <QMap>

struct ContenttypeEx
{
    QString Name;
    QString ArchiveName;
    quint64 Size = 0;
    quint64 PackedSize = 0;
    int Ratio = 100;
};

class TCakExtension : public TCakArchiver
{
public:
    // The scripts of the program's Extension folder.
    explicit TCakExtension(TCakDir2 *owner);
    // The scripts of another folder (tests, or a second set of scripts).
    TCakExtension(TCakDir2 *owner, const QString &scriptDirectory);

    void SetDirectory(TCakDir2 *dir) override;
    void Process(OperationType op) override;
    bool CanDo(OperationType op) override;
    void GetScriptExtensions(QString &extensions) override;

    // For each script, a blank and its extension with the dot, in upper case.
    const QString &Supportformats() const { return m_supportFormats; }
    const QString &ScriptDirectory() const { return m_scriptDirectory; }
    // Where mode-1 runs leave the program's output (in the temporary folder: the program folder
    // is never written to).
    QString Logfile() const;
    // The lines of the last run, its exit line included, and the last parsed listing.
    const QStringList &OutputLines() const { return m_output; }
    const QList<ContenttypeEx> &ParsedListing() const { return m_listing; }
    // The command of the last run (for tests and diagnostics; may hold a password).
    const ScriptCommand &LastCommand() const { return m_lastCommand; }

protected:
    void List() override;
    void ExtractEntries() override;
    void TestArchive() override;
    void AddFiles() override;
    void DeleteEntries() override;
    void MakeSfx() override;

private:
    void scanScripts();
    QString scriptFor(const QString &archive) const;
    ScriptValues currentValues() const;
    // Runs the command of op in workingFolder and sends its lines; the exit code, or nullopt
    // when the script does not enable op (nothing ran).
    std::optional<int> runCommand(OperationType op, const QString &workingFolder);
    void parseListing(const ExtensionScript &script, const QStringList &lines);
    void sendOutput(int exitCode);
    bool stopped() const;

    QString m_scriptDirectory;
    QString m_supportFormats;
    QMap<QString, QString> m_scripts; // ".EXT" -> script file

    QStringList m_output;
    QStringList m_errors;
    QList<ContenttypeEx> m_listing;
    ScriptCommand m_lastCommand;
    QString m_extractTo;
    QString m_fileToExtract;
    QString m_fileToAdd;
    QString m_fileToDelete;
};
