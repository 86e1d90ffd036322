#pragma once
// The engine's OnCMessage codes shared by the core and the adapters; adapters add their own.

enum MessageCode : int {
    MsgInternalDll = 1001,       // "Internal error (related to dll)"
    MsgWrongPassword = 1003,     // "Wrong password"
    MsgSfxHeader = 1004,         // "Problem copying SFX header"
    MsgMethodNotSupported = 1005, // "Method not support"
    MsgCantList = 1006,          // "Internal error (cant list)"
    MsgDllNotFound = 1007,       // "Internal error (required dll not found)"
    MsgCantRead = 1008,          // "Can`t Read"
    MsgUserSkip = 1010,          // "User Skip"
    MsgArchiveNotFound = 1013,   // "Cant find Archive file"
    MsgReadError = 1017,         // "Read Error"
    MsgFileOpened = 1018,        // "File Opened"
    MsgVolumeChange = 1019,      // "Volume change %s"
    MsgReadOnly = 1020,          // "Read Only"
    MsgCannotCreate = 1046,      // "Cannot Create"
    MsgEntryOk = 2002,           // entry name followed by " OK"
    MsgOther = 9999              // any other message
};
