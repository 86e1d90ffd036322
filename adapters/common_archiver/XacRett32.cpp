#include "adapters/common_archiver/XacRett32.h"

#include "adapters/common_archiver/ArchiverMembers.h"
#include "engine/Utilities.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

ArchiverModule &TXacRett32::Module()
{
    return FamilyModule(XacRettModule);
}

bool TXacRett32::ReadsExtension(const QString &extension)
{
    static const QStringList read = {".arj", ".zoo", ".arc", ".cpt", ".pit", ".bin",
                                     ".sh",  ".uue", ".uu",  ".enc", ".xxe", ".b64"};
    return read.contains(extension.toLower());
}

bool TXacRett32::SetOwnerWindow(void *window, ArchiverProgressProc proc)
{
    return TArchiver::SetOwnerWindow(window, proc);
}

bool TXacRett32::KillOwnerWindow(void *window)
{
    return TArchiver::KillOwnerWindow(window);
}

int TXacRett32::UnpackFiles(const ArchiverCall &call)
{
    const QString temporary = NewTempFolder();
    // x "archive" "temporary folder" "*", with window 0 rather than the caller's.
    TCmdOpt cmd;
    cmd.AddStr(QString(), call.ArchiveName);
    cmd.AddStr(QString(), temporary);
    cmd.AddStr(QString(), QStringLiteral("*"));
    ArchiverCall unpack = call;
    unpack.OwnerWindow = nullptr;
    int result = runCommand(QStringLiteral("x"), cmd, unpack);

    // An empty list asks for every name: whatever the module wrote is moved.
    QStringList names = call.Files;
    if (names.isEmpty()) {
        QDirIterator it(temporary, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names.append(QDir(temporary).relativeFilePath(it.next()));
    }
    for (const QString &name : names) {
        // Both ends go through the check that keeps a name inside its folder: a stored ".."
        // never reaches outside the temporary folder or the destination.
        const std::optional<QString> from = SafeTargetPath(temporary, name);
        const std::optional<QString> to = SafeTargetPath(call.Folder, name);
        if (!from || !to) {
            if (result == ARCHIVER_OK)
                result = ARCHIVER_BAD_NAME;
            continue;
        }
        if (!QFileInfo::exists(*from))
            continue; // the module's result tells why
        QDir().mkpath(QFileInfo(*to).path());
        if (QFileInfo::exists(*to))
            QFile::remove(*to);
        if (!QFile::rename(*from, *to) && result == ARCHIVER_OK)
            result = ARCHIVER_CANNOT_WRITE;
    }
    return result;
}
