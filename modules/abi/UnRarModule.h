#pragma once
// The C interface of the UnRAR-style module unrar.so: entry points, open modes, operations,
// result codes, callback messages and the records they fill. The module (modules/unrar) and the
// two RAR components (TDFUnRar, TdRar3) are built from this header together. Names are UTF-8
// with "/" between folders.

#include <cstdint>

extern "C" {

enum RarResult : int {
    ERAR_SUCCESS = 0,
    ERAR_END_ARCHIVE = 10,
    ERAR_NO_MEMORY = 11,
    ERAR_BAD_DATA = 12,
    ERAR_BAD_ARCHIVE = 13,
    ERAR_UNKNOWN_FORMAT = 14, // also: encrypted data or headers, which the module cannot decode
    ERAR_EOPEN = 15,          // also: a volume of the set is missing
    ERAR_ECREATE = 16,        // also: a name that would land outside the destination folder
    ERAR_ECLOSE = 17,
    ERAR_EREAD = 18,
    ERAR_EWRITE = 19,
    ERAR_SMALL_BUF = 20,
    ERAR_UNKNOWN = 21 // also: stopped by a callback
};

enum RarOpenMode : unsigned { RAR_OM_LIST = 0, RAR_OM_EXTRACT = 1 };
enum RarOperation : int { RAR_SKIP = 0, RAR_TEST = 1, RAR_EXTRACT = 2 };
enum RarVolumeMode : int { RAR_VOL_ASK = 0, RAR_VOL_NOTIFY = 1 };
enum RarCallbackMessage : unsigned {
    UCM_CHANGEVOLUME = 0, // p1: char* volume name (buffer of RarNameSize), p2: RarVolumeMode
    UCM_PROCESSDATA = 1,  // p1: const unsigned char* block, p2: its size
    UCM_NEEDPASSWORD = 2  // p1: char* password buffer, p2: its size
};

// RAROpenArchiveDataEx::Flags.
enum RarArchiveFlag : unsigned {
    ROADF_VOLUME = 0x0001,
    ROADF_COMMENT = 0x0002,
    ROADF_LOCK = 0x0004,
    ROADF_SOLID = 0x0008,
    ROADF_NEWNUMBERING = 0x0010,
    ROADF_RECOVERY = 0x0040,
    ROADF_ENCHEADERS = 0x0080,
    ROADF_FIRSTVOLUME = 0x0100
};

// RARHeaderData::Flags.
enum RarHeaderFlag : unsigned {
    RHDF_SPLITBEFORE = 0x01,
    RHDF_SPLITAFTER = 0x02,
    RHDF_ENCRYPTED = 0x04,
    RHDF_SOLID = 0x10,
    RHDF_DIRECTORY = 0xE0 // all three dictionary bits set
};

// RARHeaderData::HostOS.
enum RarHostOs : unsigned { RarHostDos = 0, RarHostOs2 = 1, RarHostWindows = 2, RarHostUnix = 3 };

constexpr unsigned RarNameSize = 4096;
constexpr unsigned RarPasswordSize = 128;

// Answers -1 to stop the operation, 0 (or more) to go on.
typedef int (*UNRARCALLBACK)(unsigned msg, intptr_t userData, intptr_t p1, intptr_t p2);
typedef int (*CHANGEVOLPROC)(char *arcName, int mode);
typedef int (*PROCESSDATAPROC)(unsigned char *addr, int size);

struct RAROpenArchiveData
{
    const char *ArcName;
    unsigned OpenMode;
    unsigned OpenResult;
    char *CmtBuf; // may be null
    unsigned CmtBufSize;
    unsigned CmtSize;  // bytes written, terminating zero included
    unsigned CmtState; // 0 none, 1 read, else a RarResult
};

struct RAROpenArchiveDataEx
{
    const char *ArcName;
    unsigned OpenMode;
    unsigned OpenResult;
    char *CmtBuf;
    unsigned CmtBufSize;
    unsigned CmtSize;
    unsigned CmtState;
    unsigned Flags; // RarArchiveFlag bits, filled even when the open fails
    UNRARCALLBACK Callback;
    intptr_t UserData;
};

struct RARHeaderData
{
    char ArcName[RarNameSize]; // the volume the header was read from
    char FileName[RarNameSize];
    unsigned Flags;
    unsigned PackSize; // low 32 bits
    unsigned UnpSize;  // low 32 bits
    unsigned HostOS;
    unsigned FileCRC;  // of the whole file, 0 where none is stored
    unsigned FileTime; // MS-DOS date in the high word, time in the low word (local time)
    unsigned UnpVer;   // 10 * major + minor
    unsigned Method;   // 0x30 store .. 0x35 best
    unsigned FileAttr;
};

struct RARHeaderDataEx
{
    char ArcName[RarNameSize];
    char FileName[RarNameSize];
    unsigned Flags;
    unsigned long long PackSize; // summed over the volumes the file spans
    unsigned long long UnpSize;
    unsigned HostOS;
    unsigned FileCRC;
    unsigned FileTime;
    unsigned UnpVer;
    unsigned Method;
    unsigned FileAttr;
};

typedef void *(*RAROpenArchiveFn)(RAROpenArchiveData *data);
typedef void *(*RAROpenArchiveExFn)(RAROpenArchiveDataEx *data);
typedef int (*RARCloseArchiveFn)(void *handle);
typedef int (*RARReadHeaderFn)(void *handle, RARHeaderData *header);
typedef int (*RARReadHeaderExFn)(void *handle, RARHeaderDataEx *header);
// destName, when given, is the full file to write; otherwise destPath + the stored name.
typedef int (*RARProcessFileFn)(void *handle, int operation, const char *destPath,
                                const char *destName);
typedef void (*RARSetCallbackFn)(void *handle, UNRARCALLBACK callback, intptr_t userData);
typedef void (*RARSetChangeVolProcFn)(void *handle, CHANGEVOLPROC proc);
typedef void (*RARSetProcessDataProcFn)(void *handle, PROCESSDATAPROC proc);
typedef void (*RARSetPasswordFn)(void *handle, const char *password);
typedef int (*RARGetDllVersionFn)();

} // extern "C"

// The version RARGetDllVersion answers.
constexpr int RarModuleVersion = 8;
