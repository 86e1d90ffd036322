// unzip32.so: ZIP archives through libarchive, reading only: the command function extracts ("-x"
// with folders, "-x -j" without), the list entry points list.

#include "modules/abi/CommonArchiverModule.h"
#include "modules/tools/EntryListing.h"
#include "modules/tools/LibarchiveReader.h"

#include <new>

namespace {

// Progress owner shared by every UnZip command in this process; the owner-window entry points
// below set and clear it, so it applies to all commands run after them.
ModuleSupport::ProgressOwner g_owner;
constexpr ModuleTools::ArchiveFormat Format = ModuleTools::ArchiveFormat::Zip;

} // namespace

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

MODULE_EXPORT int UnZip(void *, const char *commandLine, char *output, uint32_t outputSize)
{
    std::string text;
    int result;
    try {
        // A bad_alloc from anywhere in the run becomes ARCHIVER_NO_MEMORY; other exceptions are
        // not caught here.
        result = ModuleTools::runReadingCommand(commandLine, Format, text, &g_owner);
    } catch (const std::bad_alloc &) {
        result = ARCHIVER_NO_MEMORY;
    }
    // Whatever text was gathered is copied out even when the command failed or ran out of memory.
    ModuleSupport::copyOutput(text, output, outputSize);
    return result;
}

MODULE_EXPORT void *UnZipOpenArchive(void *, const char *archiveName, uint32_t)
{
    return ModuleTools::openListing(archiveName, Format);
}

MODULE_EXPORT int UnZipFindFirst(void *handle, const char *, ArchiveEntryInfo *info)
{
    if (!handle)
        return ARCHIVER_NOT_ARCHIVE;
    auto *listing = static_cast<ModuleTools::EntryListing *>(handle);
    // Resetting the position to 0 lets FindFirst restart the listing from its first entry on an
    // already open handle.
    listing->next = 0;
    return listing->nextEntry(info);
}

MODULE_EXPORT int UnZipFindNext(void *handle, ArchiveEntryInfo *info)
{
    if (!handle)
        return ARCHIVER_NOT_ARCHIVE;
    return static_cast<ModuleTools::EntryListing *>(handle)->nextEntry(info);
}

MODULE_EXPORT int UnZipCloseArchive(void *handle)
{
    delete static_cast<ModuleTools::EntryListing *>(handle);
    return 0;
}

MODULE_EXPORT int UnZipCheckArchive(const char *archiveName, int)
{
    void *handle = ModuleTools::openListing(archiveName, Format);
    // Opening a listing is the whole check: the handle is freed at once, and the answer is only
    // whether it could be opened.
    delete static_cast<ModuleTools::EntryListing *>(handle);
    return handle ? 1 : 0;
}

MODULE_EXPORT int UnZipSetOwnerWindowEx(void *window, ArchiverProgressProc proc)
{
    g_owner = {window, proc};
    return 1;
}

MODULE_EXPORT int UnZipKillOwnerWindowEx(void *)
{
    g_owner = {};
    return 1;
}
