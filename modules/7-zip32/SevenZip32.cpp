// 7-zip32.so: the entry points of the 7z module. They convert arguments and call the work in
// SevenZipRunner.cpp.

#include "modules/7-zip32/SevenZipRunner.h"
#include "modules/abi/CommonArchiverModule.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Shared by every SevenZip call: SevenZipSetOwnerWindowEx sets it, and SevenZipKillOwnerWindowEx
// resets it to an empty value.
ModuleSupport::ProgressOwner g_owner;

} // namespace

#define SEVENZIP_EXPORT extern "C" __attribute__((visibility("default")))

SEVENZIP_EXPORT int SevenZip(void *, const char *commandLine, char *output, uint32_t outputSize)
{
    std::string text;
    int result;
    try {
        result = SevenZipWork::runCommand(commandLine, text, g_owner);
    } catch (const std::bad_alloc &) {
        result = ARCHIVER_NO_MEMORY;
    }
    // The output is copied even after a bad_alloc, so the caller's buffer gets whatever text was
    // collected.
    ModuleSupport::copyOutput(text, output, outputSize);
    return result;
}

SEVENZIP_EXPORT void *SevenZipOpenArchive(void *, const char *archiveName, uint32_t)
{
    // The released Listing belongs to the caller until SevenZipCloseArchive deletes it; a null
    // name gives a null handle.
    return archiveName ? SevenZipWork::Listing::open(archiveName).release() : nullptr;
}

// OpenArchive with the password of an archive whose names are encrypted.
SEVENZIP_EXPORT void *SevenZipOpenArchiveEx(void *, const char *archiveName, uint32_t,
                                            const char *password)
{
    // A null password is passed on as an empty one.
    return archiveName
               ? SevenZipWork::Listing::open(archiveName, password ? password : "").release()
               : nullptr;
}

SEVENZIP_EXPORT int SevenZipFindFirst(void *handle, const char *, ArchiveEntryInfo *info)
{
    if (!handle || !info)
        return ARCHIVER_NOT_ARCHIVE;
    // SevenZipFindFirst and SevenZipFindNext both just take the next entry, and the wildcard is
    // ignored.
    return static_cast<SevenZipWork::Listing *>(handle)->next(*info);
}

SEVENZIP_EXPORT int SevenZipFindNext(void *handle, ArchiveEntryInfo *info)
{
    if (!handle || !info)
        return ARCHIVER_NOT_ARCHIVE;
    return static_cast<SevenZipWork::Listing *>(handle)->next(*info);
}

SEVENZIP_EXPORT int SevenZipCloseArchive(void *handle)
{
    delete static_cast<SevenZipWork::Listing *>(handle);
    return 0;
}

SEVENZIP_EXPORT int SevenZipCheckArchive(const char *archiveName, int)
{
    // Returns 1 only when a name is given, programPath is not empty and isSevenZip accepts the
    // file.
    return archiveName && !SevenZipWork::programPath().empty() &&
                   SevenZipWork::isSevenZip(archiveName)
               ? 1
               : 0;
}

SEVENZIP_EXPORT int SevenZipSetOwnerWindowEx(void *window, ArchiverProgressProc proc)
{
    g_owner = {window, proc};
    return 1;
}

SEVENZIP_EXPORT int SevenZipKillOwnerWindowEx(void *)
{
    g_owner = {};
    return 1;
}
