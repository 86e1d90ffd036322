#pragma once
// The C interface of the SQX module sqx.so: its thirteen entry points, the records they take and
// fill, and the callback through which it reports progress and asks questions. The adapter
// (formats/native/CakSqxSdk) and any module offering these functions are built from this header.
// Names are NUL-terminated UTF-8 with "/" between folders.
//
// The options record (828 bytes) and the compression record (3,740 bytes) hold no addresses and
// keep their fixed byte layouts. The records that do hold addresses (the file list, the archive
// list and its nodes, the callback record) are laid out for this platform: 8-byte pointers,
// 64-bit sizes, and name buffers long enough for this platform's paths.

#include <cstddef>
#include <cstdint>

extern "C" {

constexpr unsigned SqxNameSize = 4096;
constexpr unsigned SqxPasswordSize = 1024;

// Reason codes of the callback record.
enum SqxReason : int32_t {
    SqxReasonProgress = 0,    // percent holds the percentage done
    SqxReasonFileExists = 1,  // overwrite points at the file that would be replaced
    SqxReasonPassword = 3,    // write the password into the password buffer
    SqxReasonCompressing = 5, // detail: SqxDetailNewFile, anything else recompresses
    SqxReasonExtracting = 6,  // detail: SqxDetailExtract, anything else tests
    SqxReasonDeleting = 11
};

enum SqxDetail : int32_t { SqxDetailNewFile = 1, SqxDetailExtract = 2 };

// What the callback answers.
enum SqxAnswer : int32_t {
    SqxAnswerStop = 0,     // stop the operation (also: no password was given)
    SqxAnswerGoOn = 1,     // go on; to reason 1: keep the existing file
    SqxAnswerOverwrite = 2 // to reason 1: replace the existing file
};

constexpr uint32_t SqxAttributeFolder = 0x10;

// A list of file names, built with SqxInitFileList / SqxAddFileList and released with
// SqxDoneFileList. The caller owns the record; the module owns what it points at.
struct SqxFileList
{
    void *items;
    uint32_t count;
};

// One entry of an archive as SqxListFiles reports it.
struct SqxArcNode
{
    SqxArcNode *next; // null after the last node
    char fileName[SqxNameSize];
    uint64_t packedSize;
    uint64_t size;
    uint32_t dosDateTime; // MS-DOS date in the high word, time in the low word (local time)
    uint32_t attributes;  // SqxAttributeFolder marks a folder
    int32_t encrypted;    // non-zero when the entry is encrypted
    int32_t listed;       // 1 for an entry that is shown; anything else is not an entry
};

// The chain of nodes SqxListFiles fills; released with SqxDoneArcFileList, which frees the nodes.
struct SqxArcFileList
{
    uint32_t count;
    SqxArcNode *first;
};

// What SqxListFiles tells about the archive as a whole. The caller clears it; the comment, when
// the module sets it, lives until SqxDoneArcFileList.
struct SqxArchiveInfo
{
    uint32_t fileCount;
    const char *comment;
};

// The file an extraction would replace (reason 1). The name is the full path of the existing
// file, or a path relative to the target folder.
struct SqxOverwriteInfo
{
    uint64_t existingSize;
    uint32_t existingDosDateTime;
    uint32_t reserved;
    char fileName[SqxNameSize];
};

// The record the module passes to the callback.
struct SqxCallbackInfo
{
    uint32_t structSize;
    char fileName[SqxNameSize];        // the file being worked on
    char password[SqxPasswordSize];    // reason 3: the answer, NUL-terminated
    int32_t detail;                    // reasons 5 and 6
    int32_t reason;                    // SqxReason
    int32_t percent;                   // reason 0
    const SqxOverwriteInfo *overwrite; // reason 1
};

typedef int32_t (*SqxCallback)(void *parameter, SqxCallbackInfo *info);

// The options record of listing, extraction and deletion: 828 bytes, fixed offsets.
struct SqxOptions
{
    int32_t structSize;     // 828
    int32_t extract;        // 1 when extracting
    int32_t useFolderNames; // 1: recreate the stored folders below targetFolder
    char tempFolder[544];   // a folder the module may use for scratch files
    char targetFolder[272]; // where an extraction writes
};

// The compression record of adding: 3,740 bytes, fixed offsets. The adapter sets the values it
// documents and leaves every other byte 0; what they mean beyond that is the module's.
struct SqxCompression
{
    int32_t structSize; // 3740
    int32_t dictionary; // code 3 (smallest) to 8
    int32_t reserved8[2];
    int32_t optionAt16; // always 4
    int32_t reserved20[3];
    int32_t optionAt32; // always 1
    int32_t reserved36;
    char password[3700]; // empty: not encrypted
};

static_assert(sizeof(SqxOptions) == 828);
static_assert(offsetof(SqxOptions, extract) == 4);
static_assert(offsetof(SqxOptions, useFolderNames) == 8);
static_assert(offsetof(SqxOptions, tempFolder) == 12);
static_assert(offsetof(SqxOptions, targetFolder) == 556);
static_assert(sizeof(SqxCompression) == 3740);
static_assert(offsetof(SqxCompression, dictionary) == 4);
static_assert(offsetof(SqxCompression, optionAt16) == 16);
static_assert(offsetof(SqxCompression, optionAt32) == 32);
static_assert(offsetof(SqxCompression, password) == 40);
static_assert(offsetof(SqxOverwriteInfo, fileName) == 16);

// The thirteen entry points. Integer results: 0 is success, anything else the module's own code.
typedef void (*SqxInitFileListFn)(SqxFileList *list);
typedef void (*SqxDoneFileListFn)(SqxFileList *list);
typedef int32_t (*SqxAddFileListFn)(const char *fileName, SqxFileList *list);
typedef void (*SqxInitArcFileListFn)(SqxArcFileList *list);
typedef void (*SqxDoneArcFileListFn)(SqxArcFileList *list);
typedef int32_t (*SqxAddArchiveCommentFn)(const char *archive, const char *comment,
                                          SqxCallback callback, void *parameter);
typedef int32_t (*SqxAddFileCommentsFn)(const char *archive, SqxFileList *files,
                                        const char *comment, SqxCallback callback, void *parameter);
typedef int32_t (*SqxRepairFilesFn)(const char *archive, SqxCallback callback, void *parameter);
typedef int32_t (*SqxListFilesFn)(const char *archive, SqxFileList *files, SqxArcFileList *list,
                                  SqxArchiveInfo *info, SqxOptions *options, SqxCallback callback,
                                  void *parameter);
typedef int32_t (*SqxExtractFilesFn)(const char *archive, SqxFileList *files, SqxOptions *options,
                                     SqxCallback callback, void *parameter);
typedef int32_t (*SqxTestFilesFn)(const char *archive, SqxCallback callback, void *parameter);
typedef int32_t (*SqxAddFilesFn)(const char *archive, SqxFileList *files,
                                 SqxCompression *compression, SqxCallback callback,
                                 void *parameter);
typedef int32_t (*SqxDeleteFilesFn)(const char *archive, SqxFileList *files, SqxOptions *options,
                                    SqxCallback callback, void *parameter);

} // extern "C"
