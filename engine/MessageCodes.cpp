/*
 * Turns engine message codes and archiver result numbers into report text. messageText maps a code
 * to a fixed English sentence, and cannotEncryptText builds the one composed message.
 * translateResult looks up a result in the caller's table and fills in the codes and text the row
 * leaves open.
 */
#include "engine/MessageCodes.h"

QString messageText(MessageCode code)
{
    // Progress and status codes such as MsgEntryOk or MsgCompressing have no text and fall through
    // to the empty string at the end, as does any value not listed. The MsgVolumeChange text keeps
    // its %s placeholder, and nothing here fills it.
    switch (code) {
    case MsgInternalDll:
        return QStringLiteral("Internal error (related to dll)");
    case MsgFileNotExist:
        return QStringLiteral("File not exist");
    case MsgWrongPassword:
        return QStringLiteral("Wrong password");
    case MsgSfxHeader:
        return QStringLiteral("Problem copying SFX header");
    case MsgMethodNotSupported:
        return QStringLiteral("Method not support");
    case MsgCantList:
        return QStringLiteral("Internal error (cant list)");
    case MsgDllNotFound:
        return QStringLiteral("Internal error (required dll not found)");
    case MsgCantRead:
        return QStringLiteral("Can`t Read");
    case MsgFileExists:
        return QStringLiteral("File already exist");
    case MsgUserSkip:
        return QStringLiteral("User Skip");
    case MsgNoMemory:
        return QStringLiteral("Not enough memory");
    case MsgArchiveNotFound:
        return QStringLiteral("Cant find Archive file");
    case MsgDiskFull:
        return QStringLiteral("Out of Disk space");
    case MsgCannotWrite:
        return QStringLiteral("Cannot write");
    case MsgCrcError:
        return QStringLiteral("CRC Error");
    case MsgReadError:
        return QStringLiteral("Read Error");
    case MsgFileOpened:
        return QStringLiteral("File Opened");
    case MsgVolumeChange:
        return QStringLiteral("Volume change %s");
    case MsgReadOnly:
        return QStringLiteral("Read Only");
    case MsgUnknownFileType:
        return QStringLiteral("Unknown File type");
    case MsgNoLongNames:
        return QStringLiteral("This archive type dont support long filename");
    case MsgWrongVersion:
        return QStringLiteral("Wrong Version");
    case MsgNewerFile:
        return QStringLiteral("Current file are newer");
    case MsgTooManyFiles:
        return QStringLiteral("Too Many files");
    case MsgMakeDirectory:
        return QStringLiteral("Require make directory");
    case MsgHuffmanCode:
        return QStringLiteral("Huffan code");
    case MsgCommentHeader:
        return QStringLiteral("Problem reading comment header");
    case MsgCrcHeader:
        return QStringLiteral("Problem reading CRC header");
    case MsgHeaderBroken:
        return QStringLiteral("Header broken");
    case MsgNotArchive:
        return QStringLiteral("Not an archive");
    case MsgWrongFileStyle:
        return QStringLiteral("Wrong file style");
    case MsgWrongCommand:
        return QStringLiteral("Wrong command name");
    case MsgMoreHeap:
        return QStringLiteral("More heap memory");
    case MsgAlreadyRunning:
        return QStringLiteral("Already Running");
    case MsgNotOpened:
        return QStringLiteral("HARC havent opened");
    case MsgNotSearching:
        return QStringLiteral("Not in search mode");
    case MsgWrongTimestamp:
        return QStringLiteral("Wrong timestamp");
    case MsgArchiveReadOnly:
        return QStringLiteral("Archive read only");
    case MsgTempOpen:
        return QStringLiteral("Unknown error ERROR_TMP_OPEN");
    case MsgSameName:
        return QStringLiteral("File with same name");
    case MsgResponseRead:
        return QStringLiteral("Unknown error ERROR_RESPONSE_READ");
    case MsgBadFileName:
        return QStringLiteral("Not valid filename");
    case MsgTempCopy:
        return QStringLiteral("Unable to copy to temp");
    case MsgEndOfFile:
        return QStringLiteral("End of file");
    case MsgCannotCreate:
        return QStringLiteral("Cannot Create");
    case MsgProcessedOk:
    case MsgEntryOk:
    case MsgTesting:
    case MsgCompressing:
    case MsgDeleting:
    case MsgProcessedError:
    case MsgOther:
        break;
    }
    return QString();
}

QString cannotEncryptText(const QString &archive, const QString &kindDescription)
{
    // For archive "a.tar" and kindDescription " TAR archive " this gives "a.tar: a TAR archive
    // cannot be encrypted; nothing was added (ZIP and 7z archives can be)", with trimming dropping
    // the outer blanks.
    return archive + QStringLiteral(": a %1 cannot be encrypted; nothing was added (ZIP and 7z "
                                    "archives can be)")
                         .arg(kindDescription.trimmed());
}

MessageReport translateResult(std::span<const MessageTranslation> table, int result,
                              const MessageTranslation &fallback, const QString &engineText)
{
    // The first row whose result matches wins, so a later duplicate row is never used. An empty
    // table or an unmatched result uses fallback, whose own result field is not compared.
    const MessageTranslation *row = &fallback;
    for (const MessageTranslation &candidate : table) {
        if (candidate.result == result) {
            row = &candidate;
            break;
        }
    }
    // A code field set to the ResultCode marker reports the raw result itself: for result 12 and a
    // row with cErrCode ResultCode, cErrCode comes back as 12, while a fixed errCode passes
    // unchanged.
    const auto code = [result](int value) {
        return value == MessageTranslation::ResultCode ? result : value;
    };
    // A row without text takes engineText, so the engine's own wording shows when the table has
    // none of its own.
    return {code(row->cErrCode), code(row->errCode), row->type,
            row->text ? QString::fromLatin1(row->text) : engineText};
}
