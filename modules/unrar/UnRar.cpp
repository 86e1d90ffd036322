// unrar.so: the UnRAR-style entry points over RarArchive (read only; RAR 4 and RAR 5, solid and
// multi-volume, through libarchive).

#include "modules/abi/UnRarModule.h"
#include "modules/unrar/RarArchive.h"

#include <QFile>
#include <cstring>
#include <memory>
#include <new>

using UnRarModule::RarArchive;

// Gives each entry point C linkage and default visibility, so the symbols are exported by their
// plain names even when the rest of the library is built with hidden visibility.
#define RAR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A handle is the RarArchive pointer that openArchive returned. It is cast back without any check,
// so only live handles may be passed in.
RarArchive *archiveOf(void *handle)
{
    return static_cast<RarArchive *>(handle);
}

// Copies the stored comment into the caller's buffer and sets the comment state.
void fillComment(const RarArchive &rar, char *buffer, unsigned bufferSize, unsigned &size,
                 unsigned &state)
{
    // Resetting first means a missing buffer, a zero size or an empty comment all report size 0
    // and state 0.
    size = 0;
    state = 0;
    QByteArray text = rar.comment();
    // Trailing NULs are stripped, so the size counts the text plus exactly one terminator. For
    // example, "abc\0\0" becomes "abc" and gives size 4.
    while (text.endsWith('\0'))
        text.chop(1);
    if (text.isEmpty() || !buffer || bufferSize == 0)
        return;
    // A truncated copy still ends in NUL. For example, a 10-byte comment with bufferSize 8 copies
    // 7 bytes and a NUL, and reports size 8 with ERAR_SMALL_BUF.
    if (unsigned(text.size()) + 1 > bufferSize) {
        std::memcpy(buffer, text.constData(), bufferSize - 1);
        buffer[bufferSize - 1] = '\0';
        size = bufferSize;
        state = ERAR_SMALL_BUF;
        return;
    }
    std::memcpy(buffer, text.constData(), size_t(text.size()));
    buffer[text.size()] = '\0';
    size = unsigned(text.size()) + 1;
    state = 1;
}

void *openArchive(RAROpenArchiveDataEx &data)
{
    // These outputs are preset so that every early return leaves them defined.
    data.OpenResult = ERAR_EOPEN;
    data.CmtSize = 0;
    data.CmtState = 0;
    data.Flags = 0;
    if (!data.ArcName)
        return nullptr;
    auto *rar = new (std::nothrow) RarArchive;
    if (!rar) {
        data.OpenResult = ERAR_NO_MEMORY;
        return nullptr;
    }
    // The result of RarArchive::open is passed straight through as the UnRAR error code. Flags is
    // copied before a failed archive is deleted, so the caller sees it either way.
    data.OpenResult = unsigned(rar->open(QFile::decodeName(data.ArcName), data.OpenMode));
    data.Flags = rar->archiveFlags();
    if (data.OpenResult != ERAR_SUCCESS) {
        delete rar;
        return nullptr;
    }
    // The callback and user data are attached only to an archive that opened successfully.
    rar->callback = data.Callback;
    rar->userData = data.UserData;
    fillComment(*rar, data.CmtBuf, data.CmtBufSize, data.CmtSize, data.CmtState);
    return rar;
}

} // namespace

RAR_EXPORT void *RAROpenArchive(RAROpenArchiveData *data)
{
    if (!data)
        return nullptr;
    // Value-initialisation leaves Callback and UserData null, because the older structure carries
    // neither.
    RAROpenArchiveDataEx ex{};
    ex.ArcName = data->ArcName;
    ex.OpenMode = data->OpenMode;
    ex.CmtBuf = data->CmtBuf;
    ex.CmtBufSize = data->CmtBufSize;
    void *handle = openArchive(ex);
    data->OpenResult = ex.OpenResult;
    data->CmtSize = ex.CmtSize;
    data->CmtState = ex.CmtState;
    return handle;
}

RAR_EXPORT void *RAROpenArchiveEx(RAROpenArchiveDataEx *data)
{
    return data ? openArchive(*data) : nullptr;
}

RAR_EXPORT int RARCloseArchive(void *handle)
{
    if (!handle)
        return ERAR_ECLOSE;
    // Once the archive is deleted, the handle must not be passed to any entry point again.
    delete archiveOf(handle);
    return ERAR_SUCCESS;
}

RAR_EXPORT int RARReadHeaderEx(void *handle, RARHeaderDataEx *header)
{
    if (!handle || !header)
        return ERAR_BAD_ARCHIVE;
    return archiveOf(handle)->readHeader(*header);
}

RAR_EXPORT int RARReadHeader(void *handle, RARHeaderData *header)
{
    if (!handle || !header)
        return ERAR_BAD_ARCHIVE;
    // The header is read into the extended structure and then narrowed field by field into the
    // older one.
    auto ex = std::make_unique<RARHeaderDataEx>();
    const int result = archiveOf(handle)->readHeader(*ex);
    std::memcpy(header->ArcName, ex->ArcName, RarNameSize);
    std::memcpy(header->FileName, ex->FileName, RarNameSize);
    header->Flags = ex->Flags;
    // The sizes are cast to unsigned, so their high bits are dropped in the older structure.
    header->PackSize = unsigned(ex->PackSize);
    header->UnpSize = unsigned(ex->UnpSize);
    header->HostOS = ex->HostOS;
    header->FileCRC = ex->FileCRC;
    header->FileTime = ex->FileTime;
    header->UnpVer = ex->UnpVer;
    header->Method = ex->Method;
    header->FileAttr = ex->FileAttr;
    return result;
}

RAR_EXPORT int RARProcessFile(void *handle, int operation, const char *destPath,
                              const char *destName)
{
    if (!handle)
        return ERAR_BAD_ARCHIVE;
    // Null path arguments become empty QStrings, and processFile decides what an empty path means.
    return archiveOf(handle)->processFile(operation,
                                          destPath ? QFile::decodeName(destPath) : QString(),
                                          destName ? QFile::decodeName(destName) : QString());
}

RAR_EXPORT void RARSetCallback(void *handle, UNRARCALLBACK callback, intptr_t userData)
{
    if (!handle)
        return;
    // Replaces any callback that was given at open time.
    archiveOf(handle)->callback = callback;
    archiveOf(handle)->userData = userData;
}

RAR_EXPORT void RARSetChangeVolProc(void *handle, CHANGEVOLPROC proc)
{
    if (handle)
        archiveOf(handle)->changeVolProc = proc;
}

RAR_EXPORT void RARSetProcessDataProc(void *handle, PROCESSDATAPROC proc)
{
    if (handle)
        archiveOf(handle)->processDataProc = proc;
}

RAR_EXPORT void RARSetPassword(void *handle, const char *password)
{
    // Kept for the interface; libarchive has no RAR decryption, so it is never used to decode.
    if (handle)
        archiveOf(handle)->password = password ? QByteArray(password) : QByteArray();
}

RAR_EXPORT int RARGetDllVersion()
{
    // The version number comes from the module ABI header, not from libarchive.
    return RarModuleVersion;
}
