#include "formats/native/CakGameContainer.h"

#include "engine/MessageCodes.h"
#include "engine/Utilities.h"

#include <QFileInfo>

bool TCakGameContainer::CanDo(OperationType op)
{
    return op <= _OpTest && IsAvailable();
}

bool TCakGameContainer::IsAvailable()
{
    return true;
}

void TCakGameContainer::SetStop(bool) {}

void TCakGameContainer::TestArchive() {}

void TCakGameContainer::AddFiles() {}

void TCakGameContainer::DeleteEntries() {}

void TCakGameContainer::MakeSfx() {}

void TCakGameContainer::RenameEntry() {}

std::optional<QString> TCakGameContainer::targetFor(const QString &relativeName) const
{
    // A stored name such as "maps/" names a folder, not a file: nothing to write.
    if (relativeName.isEmpty() || relativeName.endsWith(QLatin1Char('/'))) {
        reportMessage(
            0, MsgCannotCreate, MtError,
            QStringLiteral("Cannot Create %1: the entry has no file name").arg(relativeName));
        return std::nullopt;
    }
    const QString &folder = extractOptions().ExtractTo;
    std::optional<QString> target = SafeTargetPath(folder, relativeName);
    if (!target) {
        reportMessage(0, MsgCannotCreate, MtError,
                      QStringLiteral("Cannot Create %1: it would be written outside the target "
                                     "folder %2")
                          .arg(relativeName, folder));
        return std::nullopt;
    }
    // With "overwrite" off the user is asked before an existing file is replaced; these
    // containers would otherwise truncate it without a word.
    const QFileInfo existing(*target);
    if ((existing.isFile() || existing.isSymLink()) && !askOverwrite(*target))
        return std::nullopt;
    return target;
}
