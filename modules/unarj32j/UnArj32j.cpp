// unarj32j.so: ARJ archives. The headers are read in-process (every volume of a set); the data is
// extracted by the arj program, which reads multi-volume sets and garbled entries. The command
// line is the LHA-style one: "x" (with folders when -x1, without when -x0; "e" always without),
// "-g<password>" for a garbled archive, the archive, the folder and the names.

#include "modules/abi/CommonArchiverModule.h"
#include "modules/tools/ArjArchive.h"
#include "modules/tools/EntryListing.h"

#include <memory>
#include <new>

namespace {

// Progress target set by UnarjSetOwnerWindowEx and cleared by UnarjKillOwnerWindowEx; runCommand
// passes it to every extraction.
ModuleSupport::ProgressOwner g_owner;

int runCommand(const ModuleTools::ExtractCommand &command, std::string &output)
{
    // Commands that would change the archive are answered with ARCHIVER_METHOD before any other
    // check; only "x" and "e" go on.
    if (command.command == "a" || command.command == "u" || command.command == "m" ||
        command.command == "d" || command.command == "f" || command.command == "s")
        return ARCHIVER_METHOD; // reading only
    if (command.command != "x" && command.command != "e")
        return ARCHIVER_COMMAND_NAME;
    if (command.archive.empty())
        return ARCHIVER_ARC_NOT_FOUND;
    std::string password;
    // "e" always flattens; "x" flattens only with -x0.
    bool flatten = command.command == "e" || command.hasSwitch("-x0");
    // When several -g switches are given, the last one wins; without any, the password stays
    // empty.
    for (const std::string &item : command.switches)
        if (item.compare(0, 2, "-g") == 0)
            password = item.substr(2);
    // An empty folder means the current one.
    return ArjArchive::extract(command.archive,
                               command.folder.empty() ? std::string("./") : command.folder,
                               command.names, flatten, password, output, &g_owner);
}

} // namespace

#define UNARJ_EXPORT extern "C" __attribute__((visibility("default")))

UNARJ_EXPORT int Unarj(void *, const char *commandLine, char *output, uint32_t outputSize)
{
    std::string text;
    int result;
    try {
        // Parsing and extracting run inside the try, so no exception leaves the exported C
        // function. Out of memory gets its own code; any other exception has its message added to
        // the output.
        result = runCommand(ModuleTools::ExtractCommand::parse(commandLine), text);
    } catch (const std::bad_alloc &) {
        result = ARCHIVER_NO_MEMORY;
    } catch (const std::exception &error) {
        text += std::string(error.what()) + "\n";
        result = ARCHIVER_CANNOT_READ;
    }
    // The collected text is copied out on every path, errors included.
    ModuleSupport::copyOutput(text, output, outputSize);
    return result;
}

UNARJ_EXPORT void *UnarjOpenArchive(void *, const char *archiveName, uint32_t)
{
    if (!archiveName)
        return nullptr;
    try {
        std::vector<ArjArchive::Entry> entries;
        // Any failure to read the headers answers a null handle, with no message.
        if (ArjArchive::readEntries(archiveName, entries) != ARCHIVER_OK)
            return nullptr;
        // From here the caller owns the listing, and UnarjCloseArchive frees it.
        auto listing = std::make_unique<ModuleTools::EntryListing>();
        for (const ArjArchive::Entry &entry : entries) {
            ArchiveEntryInfo info{};
            info.OriginalSize = entry.originalSize;
            info.CompressedSize = entry.compressedSize;
            info.Crc = entry.crc;
            info.DosDate = entry.dosDate;
            info.DosTime = entry.dosTime;
            // Folders are marked by 0x10; all other entries get no attributes.
            info.Attributes = entry.folder ? 0x10 : 0;
            ModuleSupport::copyName(info.FileName, entry.name);
            listing->entries.push_back(info);
        }
        return listing.release();
    } catch (const std::exception &) {
        return nullptr;
    }
}

UNARJ_EXPORT int UnarjFindFirst(void *handle, const char *, ArchiveEntryInfo *info)
{
    if (!handle)
        return ARCHIVER_NOT_ARCHIVE;
    auto *listing = static_cast<ModuleTools::EntryListing *>(handle);
    // Resetting the position lets a listing be walked again from its first entry.
    listing->next = 0;
    return listing->nextEntry(info);
}

UNARJ_EXPORT int UnarjFindNext(void *handle, ArchiveEntryInfo *info)
{
    if (!handle)
        return ARCHIVER_NOT_ARCHIVE;
    return static_cast<ModuleTools::EntryListing *>(handle)->nextEntry(info);
}

UNARJ_EXPORT int UnarjCloseArchive(void *handle)
{
    // Deleting a null handle does nothing; the answer is always 0.
    delete static_cast<ModuleTools::EntryListing *>(handle);
    return 0;
}

UNARJ_EXPORT int UnarjCheckArchive(const char *archiveName, int)
{
    return archiveName && ArjArchive::isArj(archiveName) ? 1 : 0;
}

UNARJ_EXPORT int UnarjSetOwnerWindowEx(void *window, ArchiverProgressProc proc)
{
    // Returns 1 in every case.
    g_owner = {window, proc};
    return 1;
}

UNARJ_EXPORT int UnarjKillOwnerWindowEx(void *)
{
    g_owner = {};
    return 1;
}
