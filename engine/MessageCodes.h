#pragma once
// Every OnCMessage code the core, the adapters and their components send, by name, with the
// fixed texts that go with them; and the one row type by which an adapter turns the result codes
// of its engine or module into these messages.

#include "engine/ArchiveTypes.h"

#include <QString>
#include <limits>
#include <span>

enum MessageCode : int {
    MsgInternalDll = 1001,        // "Internal error (related to dll)"
    MsgFileNotExist = 1002,       // "File not exist"
    MsgWrongPassword = 1003,      // "Wrong password"
    MsgSfxHeader = 1004,          // "Problem copying SFX header"
    MsgMethodNotSupported = 1005, // "Method not support"
    MsgCantList = 1006,           // "Internal error (cant list)"
    MsgDllNotFound = 1007,        // "Internal error (required dll not found)"
    MsgCantRead = 1008,           // "Can`t Read"
    MsgFileExists = 1009,         // "File already exist"
    MsgUserSkip = 1010,           // "User Skip"
    MsgNoMemory = 1011,           // "Not enough memory"
    MsgArchiveNotFound = 1013,    // "Cant find Archive file"
    MsgDiskFull = 1014,           // "Out of Disk space"
    MsgCannotWrite = 1015,        // "Cannot write"
    MsgCrcError = 1016,           // "CRC Error"
    MsgReadError = 1017,          // "Read Error" (after the entry name)
    MsgFileOpened = 1018,         // "File Opened"
    MsgVolumeChange = 1019,       // "Volume change %s"
    MsgReadOnly = 1020,           // "Read Only" (after the entry name)
    MsgUnknownFileType = 1021,    // "Unknown File type"
    MsgNoLongNames = 1022,        // "This archive type dont support long filename"
    MsgWrongVersion = 1023,       // "Wrong Version"
    MsgNewerFile = 1024,          // "Current file are newer"
    MsgTooManyFiles = 1025,       // "Too Many files"
    MsgMakeDirectory = 1026,      // "Require make directory"
    MsgHuffmanCode = 1027,        // "Huffan code"
    MsgCommentHeader = 1028,      // "Problem reading comment header"
    MsgCrcHeader = 1029,          // "Problem reading CRC header"
    MsgHeaderBroken = 1030,       // "Header broken"
    MsgNotArchive = 1031,         // "Not an archive"
    MsgWrongFileStyle = 1032,     // "Wrong file style"
    MsgWrongCommand = 1033,       // "Wrong command name"
    MsgMoreHeap = 1034,           // "More heap memory"
    MsgAlreadyRunning = 1035,     // "Already Running"
    MsgNotOpened = 1036,          // "HARC havent opened"
    MsgNotSearching = 1037,       // "Not in search mode"
    MsgWrongTimestamp = 1038,     // "Wrong timestamp"
    MsgArchiveReadOnly = 1039,    // "Archive read only"
    MsgTempOpen = 1040,           // "Unknown error ERROR_TMP_OPEN"
    MsgSameName = 1041,           // "File with same name"
    MsgResponseRead = 1042,       // "Unknown error ERROR_RESPONSE_READ"
    MsgBadFileName = 1043,        // "Not valid filename"
    MsgTempCopy = 1044,           // "Unable to copy to temp"
    MsgEndOfFile = 1045,          // "End of file"
    MsgCannotCreate = 1046,       // "Cannot Create" (after the entry name)
    MsgProcessedOk = 2001,        // "Processing %s Correctly"
    MsgEntryOk = 2002,            // an entry processed: its name and " OK"; "Extracting %s"
    MsgTesting = 2003,            // "Testing %s"
    MsgCompressing = 2005,        // "Compressing %s", "Re-Compressing %s"
    MsgDeleting = 2006,           // "Deleting %s"
    MsgProcessedError = 2999,     // "Processing %s with Error"
    MsgOther = 9999               // any other message; the text comes from the engine or program
};

// The fixed text of a code; empty for the codes whose text is made for each message (2001 and
// above, 9999).
QString messageText(MessageCode code);

// The refusal of an add that asks for encryption where the kind (its registry description, such
// as "Tar Archive") cannot encrypt: plain data is never written in its place.
QString cannotEncryptText(const QString &archive, const QString &kindDescription);

// One message as it is raised.
struct MessageReport
{
    int cErrCode = 0;
    int errCode = 0;
    MessageType type = MtInformation;
    QString text;
};

// One row of a table that turns the result code of an engine or module into a message. Either
// code field may be ResultCode: the result itself goes there. A null text keeps the text the
// engine gave with the result.
struct MessageTranslation
{
    static constexpr int ResultCode = std::numeric_limits<int>::min();

    int result;
    int cErrCode;
    int errCode;
    MessageType type;
    const char *text;
};

// The message for result by the first row of table that has it, else by fallback (whose code
// fields may be ResultCode too and whose null text keeps engineText).
MessageReport translateResult(std::span<const MessageTranslation> table, int result,
                              const MessageTranslation &fallback,
                              const QString &engineText = QString());
