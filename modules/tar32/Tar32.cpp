// tar32.so: the entry points of the TAR-family module. They convert arguments and call the work
// in TarArchive.cpp.

#include "modules/abi/CommonArchiverModule.h"
#include "modules/tar32/TarArchive.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The one progress owner for the whole module: set and cleared by the owner-window calls and
// passed to every command run, whatever handle is open.
ModuleSupport::ProgressOwner g_owner;

} // namespace

#define TAR_EXPORT extern "C" __attribute__((visibility("default")))

TAR_EXPORT int Tar(void *, const char *commandLine, char *output, uint32_t outputSize)
{
    std::string text;
    int result;
    try {
        // Only std::bad_alloc becomes a result code here; whatever report text was gathered before
        // it is still copied out.
        result = Tar32::runCommand(commandLine, text, g_owner);
    } catch (const std::bad_alloc &) {
        result = ARCHIVER_NO_MEMORY;
    }
    ModuleSupport::copyOutput(text, output, outputSize);
    return result;
}

TAR_EXPORT void *TarOpenArchive(void *, const char *archiveName, uint32_t)
{
    if (!archiveName)
        return nullptr;
    // The caller owns the raw Listing pointer until TarCloseArchive deletes it; null when the file
    // cannot be opened as an archive.
    return Tar32::Listing::open(archiveName).release();
}

TAR_EXPORT int TarFindFirst(void *handle, const char *wildName, ArchiveEntryInfo *info)
{
    if (!handle || !info)
        return ARCHIVER_NOT_ARCHIVE;
    // A null wildcard lists every entry.
    return static_cast<Tar32::Listing *>(handle)->next(*info, wildName ? wildName : "*.*");
}

TAR_EXPORT int TarFindNext(void *handle, ArchiveEntryInfo *info)
{
    if (!handle || !info)
        return ARCHIVER_NOT_ARCHIVE;
    return static_cast<Tar32::Listing *>(handle)->next(*info, "*.*");
}

TAR_EXPORT int TarCloseArchive(void *handle)
{
    // Deleting a null handle does nothing.
    delete static_cast<Tar32::Listing *>(handle);
    return 0;
}

TAR_EXPORT int TarCheckArchive(const char *archiveName, int)
{
    return archiveName && Tar32::archiveType(archiveName) != 0 ? 1 : 0;
}

TAR_EXPORT int TarGetArchiveType(const char *archiveName)
{
    return archiveName ? Tar32::archiveType(archiveName) : 0;
}

TAR_EXPORT int TarSetOwnerWindowEx(void *window, ArchiverProgressProc proc)
{
    // Replaces the owner for every later command.
    g_owner = {window, proc};
    return 1;
}

TAR_EXPORT int TarKillOwnerWindowEx(void *)
{
    g_owner = {};
    return 1;
}
