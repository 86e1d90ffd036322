// xacrett.so: the XacRett module. It reads the old formats and encodings: ARJ through the arj
// program, uuencode, xxencode, base64 and shell archives through decoders of its own, and every
// other kind through lsar and unar. The command function extracts ("x archive folder/ names");
// the list entry points list. There are no progress entry points.

#include "modules/abi/CommonArchiverModule.h"
#include "modules/tools/ArjArchive.h"
#include "modules/tools/EntryListing.h"
#include "modules/xacrett/TextArchive.h"
#include "modules/xacrett/TextFiles.h"
#include "modules/xacrett/UnarArchive.h"

#include <filesystem>
#include <memory>
#include <new>

namespace fs = std::filesystem;

namespace {

// The three readers an archive can go to; each call chooses one afresh with readerOf.
enum class Reader { Text, Arj, Unar };

// The extension is lower-cased in ASCII only, so "DATA.UUE" and "data.uue" choose alike. The text
// kinds are chosen by extension alone and fill kind. ARJ is chosen by its extension or by
// ArjArchive::isArj looking at the file. Anything else goes to lsar and unar. kind is set only on
// the Text path.
Reader readerOf(const std::string &archive, TextArchive::Kind &kind)
{
    std::string extension = fs::path(archive).extension().string();
    for (char &c : extension)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The text test comes first, so a text extension never reaches the ARJ check.
    if (TextArchive::kindOfExtension(extension, kind))
        return Reader::Text;
    // The ".arj" extension short-circuits, so isArj reads the file only for other extensions.
    if (extension == ".arj" || ArjArchive::isArj(archive))
        return Reader::Arj;
    return Reader::Unar;
}

// Converts the chosen reader's entries to ArchiveEntryInfo records in listing.entries. Attributes
// is 0x10 for a folder and 0 for anything else.
int listArchive(const std::string &archive, ModuleTools::EntryListing &listing, std::string &output)
{
    TextArchive::Kind kind;
    switch (readerOf(archive, kind)) {
    case Reader::Text:
        return TextFiles::list(archive, kind, listing.entries, output);
    case Reader::Arj: {
        std::vector<ArjArchive::Entry> entries;
        // An ARJ read failure returns before any entry is added, so the listing stays empty.
        if (const int read = ArjArchive::readEntries(archive, entries); read != ARCHIVER_OK)
            return read;
        for (const ArjArchive::Entry &entry : entries) {
            ArchiveEntryInfo info{};
            info.OriginalSize = entry.originalSize;
            info.CompressedSize = entry.compressedSize;
            info.Crc = entry.crc;
            info.DosDate = entry.dosDate;
            info.DosTime = entry.dosTime;
            info.Attributes = entry.folder ? 0x10 : 0;
            ModuleSupport::copyName(info.FileName, entry.name);
            listing.entries.push_back(info);
        }
        return ARCHIVER_OK;
    }
    case Reader::Unar: {
        std::vector<UnarArchive::Entry> entries;
        // Whatever lsar listed is copied even when result is an error, and that error is then
        // returned; XacRettOpenArchive drops such a listing.
        const int result = UnarArchive::list(archive, entries, output);
        for (const UnarArchive::Entry &entry : entries) {
            ArchiveEntryInfo info{};
            info.OriginalSize = entry.size;
            info.CompressedSize = entry.packedSize;
            info.Crc = entry.crc;
            info.DosDate = entry.dosDate;
            info.DosTime = entry.dosTime;
            info.Attributes = entry.folder ? 0x10 : 0;
            ModuleSupport::copyName(info.FileName, entry.name);
            listing.entries.push_back(info);
        }
        return result;
    }
    }
    // Reached only if readerOf answers a value the switch does not handle.
    return ARCHIVER_NOT_ARCHIVE;
}

// Only "x" (keeping folders) and "e" (flattening) are accepted. Any other word answers
// ARCHIVER_COMMAND_NAME before the archive is looked at.
int extractArchive(const ModuleTools::ExtractCommand &command, std::string &output)
{
    if (command.command != "x" && command.command != "e")
        return ARCHIVER_COMMAND_NAME;
    if (command.archive.empty())
        return ARCHIVER_ARC_NOT_FOUND;
    const bool flatten = command.command == "e";
    // An empty folder means the current directory.
    const std::string folder = command.folder.empty() ? std::string("./") : command.folder;
    TextArchive::Kind kind;
    switch (readerOf(command.archive, kind)) {
    case Reader::Text:
        return TextFiles::extract(command.archive, kind, folder, command.names, flatten, output);
    case Reader::Arj:
        return ArjArchive::extract(command.archive, folder, command.names, flatten, std::string(),
                                   output);
    case Reader::Unar:
        return UnarArchive::extract(command.archive, folder, command.names, flatten, output);
    }
    return ARCHIVER_NOT_ARCHIVE;
}

} // namespace

#define XACRETT_EXPORT extern "C" __attribute__((visibility("default")))

// Parses the command line, extracts, and copies the collected text into output whatever the
// result. A std::bad_alloc becomes ARCHIVER_NO_MEMORY. Any other std::exception appends its what()
// to the text and becomes ARCHIVER_CANNOT_READ. The window argument is ignored.
XACRETT_EXPORT int XacRett(void *, const char *commandLine, char *output, uint32_t outputSize)
{
    std::string text;
    int result;
    try {
        result = extractArchive(ModuleTools::ExtractCommand::parse(commandLine), text);
    } catch (const std::bad_alloc &) {
        result = ARCHIVER_NO_MEMORY;
    } catch (const std::exception &error) {
        text += std::string(error.what()) + "\n";
        result = ARCHIVER_CANNOT_READ;
    }
    ModuleSupport::copyOutput(text, output, outputSize);
    return result;
}

// The handle is an owned EntryListing filled by listing the whole archive up front. A listing
// error or exception answers null. A non-null handle must be released with XacRettCloseArchive.
// The mode argument is ignored.
XACRETT_EXPORT void *XacRettOpenArchive(void *, const char *archiveName, uint32_t)
{
    if (!archiveName)
        return nullptr;
    try {
        auto listing = std::make_unique<ModuleTools::EntryListing>();
        std::string output;
        if (listArchive(archiveName, *listing, output) != ARCHIVER_OK)
            return nullptr;
        return listing.release();
    } catch (const std::exception &) {
        return nullptr;
    }
}

XACRETT_EXPORT int XacRettFindFirst(void *handle, const char *, ArchiveEntryInfo *info)
{
    if (!handle)
        return ARCHIVER_NOT_ARCHIVE;
    auto *listing = static_cast<ModuleTools::EntryListing *>(handle);
    // Resetting next restarts the walk, so FindFirst can be called again on the same handle. The
    // wildcard argument is ignored, so every entry is returned.
    listing->next = 0;
    return listing->nextEntry(info);
}

XACRETT_EXPORT int XacRettFindNext(void *handle, ArchiveEntryInfo *info)
{
    if (!handle)
        return ARCHIVER_NOT_ARCHIVE;
    // Continues from where the previous FindFirst or FindNext stopped.
    return static_cast<ModuleTools::EntryListing *>(handle)->nextEntry(info);
}

XACRETT_EXPORT int XacRettCloseArchive(void *handle)
{
    // Deleting a null pointer does nothing, so closing a null handle also answers 0.
    delete static_cast<ModuleTools::EntryListing *>(handle);
    return 0;
}

// Tests an archive by listing it completely and discarding the listing. It answers 1 when that
// works and 0 otherwise; the mode argument is ignored.
XACRETT_EXPORT int XacRettCheckArchive(const char *archiveName, int)
{
    void *handle = XacRettOpenArchive(nullptr, archiveName, 0);
    if (!handle)
        return 0;
    XacRettCloseArchive(handle);
    return 1;
}
