#pragma once
// Records, codes and callback shapes shared by the cabinet compression (Fci.h) and
// decompression (Fdi.h) interfaces. The interfaces are plain C++ with C-style callbacks so that
// the object layer above them can hand out static trampolines; names are UTF-8.

#include <cstdint>

namespace Cabinet {

// The error record every call fills: the operation's error code, the system error behind it
// (errno, or 0) and whether the last call failed.
struct ERF
{
    int erfOper = 0;
    int erfType = 0;
    bool fError = false;
};

// Error codes of the compression interface.
enum FCIERROR : int {
    FCIERR_NONE = 0,
    FCIERR_OPEN_SRC = 1,
    FCIERR_READ_SRC = 2,
    FCIERR_ALLOC_FAIL = 3,
    FCIERR_TEMP_FILE = 4,
    FCIERR_BAD_COMPR_TYPE = 5,
    FCIERR_CAB_FILE = 6,
    FCIERR_USER_ABORT = 7,
    FCIERR_MCI_FAIL = 8,
    FCIERR_CAB_FORMAT_LIMIT = 9
};

// Error codes of the decompression interface.
enum FDIERROR : int {
    FDIERROR_NONE = 0,
    FDIERROR_CABINET_NOT_FOUND = 1,
    FDIERROR_NOT_A_CABINET = 2,
    FDIERROR_UNKNOWN_CABINET_VERSION = 3,
    FDIERROR_CORRUPT_CABINET = 4,
    FDIERROR_ALLOC_FAIL = 5,
    FDIERROR_BAD_COMPR_TYPE = 6,
    FDIERROR_MDI_FAIL = 7,
    FDIERROR_TARGET_FILE = 8,
    FDIERROR_RESERVE_MISMATCH = 9,
    FDIERROR_WRONG_CABINET = 10,
    FDIERROR_USER_ABORT = 11,
    FDIERROR_EOF = 12
};

// Open flags of the file callbacks (the values the callbacks have always received).
enum OpenFlag : int {
    OpenReadOnly = 0x0000,
    OpenWriteOnly = 0x0001,
    OpenReadWrite = 0x0002,
    OpenAppend = 0x0008,
    OpenCreate = 0x0100,
    OpenTruncate = 0x0200,
    OpenExclusive = 0x0400,
    OpenBinary = 0x8000
};

// Permission argument of the open callback when it creates a file.
enum OpenPermission : int { PermissionRead = 0x0100, PermissionWrite = 0x0080 };

// Seek origins of the seek callback.
enum SeekOrigin : int { SeekStart = 0, SeekCurrent = 1, SeekEnd = 2 };

// File attributes as a cabinet stores them.
enum FileAttribute : int {
    AttributeReadOnly = 0x01,
    AttributeHidden = 0x02,
    AttributeSystem = 0x04,
    AttributeArchive = 0x20,
    AttributeExecute = 0x40,
    AttributeNameIsUtf = 0x80
};

// Compression code: the type in the low four bits; Quantum level and memory, or the LZX
// window (15-21), in the bits above.
using TCOMP = unsigned short;
enum CompressionType : TCOMP {
    tcompTYPE_NONE = 0x0000,
    tcompTYPE_MSZIP = 0x0001,
    tcompTYPE_QUANTUM = 0x0002,
    tcompTYPE_LZX = 0x0003,
    tcompMASK_TYPE = 0x000F
};
constexpr TCOMP compressionType(TCOMP code)
{
    return TCOMP(code & tcompMASK_TYPE);
}
constexpr TCOMP lzxCompression(int windowBits)
{
    return TCOMP((windowBits << 8) | tcompTYPE_LZX);
}
constexpr int lzxWindowBits(TCOMP code)
{
    return (code >> 8) & 0x1F;
}
constexpr TCOMP quantumCompression(int level, int memoryBits)
{
    return TCOMP((memoryBits << 8) | (level << 4) | tcompTYPE_QUANTUM);
}

// Handles are what the open callback returns; -1 is a failed open.
using FileHandle = std::intptr_t;

// The file callbacks. Errors go to *error (errno) where the shape has a slot for it.
using PFNOPEN = FileHandle (*)(const char *name, int flags, int permission, int *error,
                               void *context);
using PFNREAD = unsigned (*)(FileHandle handle, void *buffer, unsigned count, int *error,
                             void *context);
using PFNWRITE = unsigned (*)(FileHandle handle, const void *buffer, unsigned count, int *error,
                              void *context);
using PFNCLOSE = int (*)(FileHandle handle, int *error, void *context);
using PFNSEEK = long long (*)(FileHandle handle, long long distance, int origin, int *error,
                              void *context);
using PFNDELETE = int (*)(const char *name, int *error, void *context);
using PFNALLOC = void *(*)(unsigned long size);
using PFNFREE = void (*)(void *memory);

struct FileCallbacks
{
    PFNOPEN open = nullptr;
    PFNREAD read = nullptr;
    PFNWRITE write = nullptr;
    PFNCLOSE close = nullptr;
    PFNSEEK seek = nullptr;
    PFNDELETE remove = nullptr;
};

} // namespace Cabinet
