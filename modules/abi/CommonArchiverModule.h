#pragma once
// The C interface shared by the common-archiver modules (tar32.so, 7-zip32.so, unlha32.so) and
// the members that drive them. Every module exports the same entry points under its own prefix:
// the command function is the prefix alone ("Tar"), the others are the prefix followed by
// OpenArchive, FindFirst, FindNext, CloseArchive, CheckArchive, SetOwnerWindowEx and
// KillOwnerWindowEx. Names are UTF-8 with "/" between folders.

#include <cstdint>

extern "C" {

// Result codes of the command functions (0 is success).
enum ArchiverResult : int {
    ARCHIVER_OK = 0,
    ARCHIVER_DISK_SPACE = 0x8005,
    ARCHIVER_READ_ONLY = 0x8006,
    ARCHIVER_USER_SKIP = 0x8007,
    ARCHIVER_UNKNOWN_TYPE = 0x8008,
    ARCHIVER_METHOD = 0x8009,
    ARCHIVER_PASSWORD = 0x800A,
    ARCHIVER_VERSION = 0x800B,
    ARCHIVER_FILE_CRC = 0x800C,
    ARCHIVER_FILE_OPEN = 0x800D,
    ARCHIVER_MORE_FRESH = 0x800E,
    ARCHIVER_NOT_EXIST = 0x800F,
    ARCHIVER_ALREADY_EXIST = 0x8010,
    ARCHIVER_TOO_MANY_FILES = 0x8011,
    ARCHIVER_MAKE_DIRECTORY = 0x8012,
    ARCHIVER_CANNOT_WRITE = 0x8013,
    ARCHIVER_HUFFMAN_CODE = 0x8014,
    ARCHIVER_COMMENT_HEADER = 0x8015,
    ARCHIVER_HEADER_CRC = 0x8016,
    ARCHIVER_HEADER_BROKEN = 0x8017,
    ARCHIVER_ARC_FILE_OPEN = 0x8018,
    ARCHIVER_NOT_ARCHIVE = 0x8019,
    ARCHIVER_CANNOT_READ = 0x801A,
    ARCHIVER_FILE_STYLE = 0x801B,
    ARCHIVER_COMMAND_NAME = 0x801C,
    ARCHIVER_MORE_HEAP_MEMORY = 0x801D,
    ARCHIVER_NO_MEMORY = 0x801E,
    ARCHIVER_ALREADY_RUNNING = 0x801F,
    ARCHIVER_USER_CANCEL = 0x8020,
    ARCHIVER_NOT_OPENED = 0x8021,
    ARCHIVER_NOT_SEARCH_MODE = 0x8022,
    ARCHIVER_NOT_SUPPORT = 0x8023,
    ARCHIVER_TIME_STAMP = 0x8024,
    ARCHIVER_TMP_OPEN = 0x8025,
    ARCHIVER_LONG_FILE_NAME = 0x8026,
    ARCHIVER_ARC_READ_ONLY = 0x8027,
    ARCHIVER_SAME_NAME_FILE = 0x8028,
    ARCHIVER_ARC_NOT_FOUND = 0x8029,
    ARCHIVER_RESPONSE_READ = 0x802A,
    ARCHIVER_BAD_NAME = 0x802B,
    ARCHIVER_COPY_TEMP = 0x802C,
    ARCHIVER_END_OF_FILE = 0x802D,
};

// FindFirst/FindNext results besides 0 (an entry was returned).
constexpr int ARCHIVER_FIND_END = -1;

constexpr unsigned ArchiverNameSize = 4096;

// One listed entry. Sizes are 64-bit so that entries beyond 4 GiB list correctly.
struct ArchiveEntryInfo
{
    uint64_t OriginalSize;
    uint64_t CompressedSize;
    uint32_t Crc;     // CRC-32, or the format's 16-bit CRC, or 0 where the format has none
    uint16_t DosDate; // modification time as MS-DOS date and time words (local time)
    uint16_t DosTime;
    uint32_t Attributes; // 0x10 for folders
    char Method[16];
    char FileName[ArchiverNameSize]; // as stored, zero-terminated
};

// The file in progress, handed to the progress procedure.
struct ExtractingInfoEx
{
    uint64_t FileSize;
    uint64_t WriteSize;
    char FileName[ArchiverNameSize]; // the file on disk (extracting) or the stored name
};

// Progress states.
enum ArchiverProgressState : unsigned {
    ARCEXTRACT_BEGIN = 0,
    ARCEXTRACT_INPROCESS = 1,
    ARCEXTRACT_END = 2,
    ARCEXTRACT_OPEN = 3,
    ARCEXTRACT_COPY = 4,
};

// The progress procedure a module calls, synchronously and on the caller's thread, for the
// owner registered with SetOwnerWindowEx. It answers non-zero to stop the running command.
typedef int (*ArchiverProgressProc)(void *owner, unsigned state, const ExtractingInfoEx *info);

typedef int (*ArchiverCommandFunction)(void *window, const char *commandLine, char *output,
                                       uint32_t outputSize);
typedef void *(*ArchiverOpenArchiveFunction)(void *window, const char *archiveName, uint32_t mode);
// 7-zip32 only: OpenArchive for an archive whose names are encrypted, with its password.
typedef void *(*ArchiverOpenArchiveExFunction)(void *window, const char *archiveName, uint32_t mode,
                                               const char *password);
typedef int (*ArchiverFindFirstFunction)(void *handle, const char *wildName,
                                         ArchiveEntryInfo *info);
typedef int (*ArchiverFindNextFunction)(void *handle, ArchiveEntryInfo *info);
typedef int (*ArchiverCloseArchiveFunction)(void *handle);
typedef int (*ArchiverCheckArchiveFunction)(const char *archiveName, int mode);
typedef int (*ArchiverSetOwnerWindowExFunction)(void *window, ArchiverProgressProc proc);
typedef int (*ArchiverKillOwnerWindowExFunction)(void *window);
// tar32 only: 0 not a tar-family file, 1 plain, 2 gzip, 3 compress, 6 bzip2, 8 other filters.
typedef int (*TarGetArchiveTypeFunction)(const char *archiveName);

} // extern "C"
