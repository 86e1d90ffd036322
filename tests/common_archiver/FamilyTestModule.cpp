// A stand-in for the family's modules that no library here can serve: it exports the entry
// points under every prefix and works on a trivial container (a first line "KESTRA-TEST-ARCHIVE",
// then one "name<TAB>content" line per entry). The command function records its command line and
// extracts; FamilyTestLastCommand hands the recorded line back. Copied under each module's name.

#include "modules/abi/CommonArchiverModule.h"
#include "modules/abi/ModuleSupport.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The most recent command line passed to any prefix's command entry point. It is shared by all of
// them because each one calls command, and FamilyTestLastCommand reads it back.
std::string g_lastCommand;

struct Entry
{
    std::string name;
    std::string content;
};

// A listing handle's state: the entries read at open, and the index of the next one FindFirst or
// FindNext returns.
struct Listing
{
    std::vector<Entry> entries;
    size_t next = 0;
};

// Returns false when the file cannot be read or its first line is not exactly the header. Each
// following line splits at its first tab, so content may itself contain tabs, and lines with no
// tab are skipped. Entries are appended to whatever entries already holds.
bool readContainer(const std::string &path, std::vector<Entry> &entries)
{
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || line != "KESTRA-TEST-ARCHIVE")
        return false;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            entries.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return true;
}

// Hands out entries in file order: with two entries, successive calls return 0, 0, then
// ARCHIVER_FIND_END. A null listing or info gives ARCHIVER_NOT_ARCHIVE.
int nextEntry(Listing *listing, ArchiveEntryInfo *info)
{
    if (!listing || !info)
        return ARCHIVER_NOT_ARCHIVE;
    if (listing->next >= listing->entries.size())
        return ARCHIVER_FIND_END;
    const Entry &entry = listing->entries[listing->next++];
    *info = ArchiveEntryInfo{};
    info->OriginalSize = info->CompressedSize = entry.content.size();
    ModuleSupport::copyName(info->FileName, entry.name);
    return 0;
}

// The listings of the BEL stand-in, which has no OpenArchive: keyed by the archive's name.
Listing g_belListing;

// Records the line, then acts only on extraction words. For "x a.arc out/ b.txt", a.arc is the
// archive, out/ the folder (the first later item ending in '/'), and b.txt a wanted name. Items
// longer than one character that start with '-' are skipped as switches.
int command(const char *commandLine, char *output, uint32_t outputSize)
{
    g_lastCommand = commandLine ? commandLine : "";
    const std::vector<std::string> items = ModuleSupport::splitCommandLine(commandLine);
    // An empty or null line is recorded and succeeds without doing any work.
    if (items.empty())
        return ARCHIVER_OK;
    const std::string &word = items[0];
    if (word != "x" && word != "e" && word != "ex" && word != "-x" && word != "-e")
        return ARCHIVER_OK; // other commands are only recorded
    std::string archive, folder;
    std::vector<std::string> names;
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string &item = items[i];
        if (item.size() > 1 && item[0] == '-')
            continue;
        if (archive.empty())
            archive = item;
        else if (folder.empty() && item.back() == '/')
            folder = item;
        else
            names.push_back(item);
    }
    std::vector<Entry> entries;
    if (!readContainer(archive, entries))
        return ARCHIVER_NOT_ARCHIVE;
    std::string text;
    for (const Entry &entry : entries) {
        // No names means every entry is extracted.
        bool wanted = names.empty();
        for (const std::string &name : names)
            wanted = wanted || name == entry.name;
        if (!wanted)
            continue;
        const std::string path = ModuleSupport::safeTargetPath(folder, entry.name);
        // A name that safeTargetPath rejects ends the command at once with ARCHIVER_BAD_NAME.
        // Entries already written stay written, and no output is copied.
        if (path.empty())
            return ARCHIVER_BAD_NAME;
        std::ofstream(path, std::ios::binary) << entry.content;
        text += entry.name + "\n";
    }
    // The output buffer gets one extracted name per line.
    ModuleSupport::copyOutput(text, output, outputSize);
    return ARCHIVER_OK;
}

} // namespace

// extern "C" keeps the exported names unmangled, and default visibility exports them from the
// shared object.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

// Returns the length of the whole recorded line regardless of size, so a caller can compare it
// with the buffer it passed.
TEST_EXPORT int FamilyTestLastCommand(char *buffer, uint32_t size)
{
    ModuleSupport::copyOutput(g_lastCommand, buffer, size);
    return int(g_lastCommand.size());
}

// Every prefix of the family, each with the same entry points.
#define FAMILY_ENTRY_POINTS(P)                                                                     \
    TEST_EXPORT int P(void *, const char *line, char *output, uint32_t size)                       \
    {                                                                                              \
        return command(line, output, size);                                                        \
    }                                                                                              \
    TEST_EXPORT void *P##OpenArchive(void *, const char *name, uint32_t)                           \
    {                                                                                              \
        auto *listing = new Listing;                                                               \
        if (name && readContainer(name, listing->entries))                                         \
            return listing;                                                                        \
        delete listing;                                                                            \
        return nullptr;                                                                            \
    }                                                                                              \
    TEST_EXPORT int P##FindFirst(void *handle, const char *, ArchiveEntryInfo *info)               \
    {                                                                                              \
        return nextEntry(static_cast<Listing *>(handle), info);                                    \
    }                                                                                              \
    TEST_EXPORT int P##FindNext(void *handle, ArchiveEntryInfo *info)                              \
    {                                                                                              \
        return nextEntry(static_cast<Listing *>(handle), info);                                    \
    }                                                                                              \
    TEST_EXPORT int P##CloseArchive(void *handle)                                                  \
    {                                                                                              \
        delete static_cast<Listing *>(handle);                                                     \
        return 0;                                                                                  \
    }                                                                                              \
    TEST_EXPORT int P##CheckArchive(const char *name, int)                                         \
    {                                                                                              \
        std::vector<Entry> entries;                                                                \
        return name && readContainer(name, entries) ? 1 : 0;                                       \
    }                                                                                              \
    TEST_EXPORT int P##SetOwnerWindowEx(void *, ArchiverProgressProc)                              \
    {                                                                                              \
        return 1;                                                                                  \
    }                                                                                              \
    TEST_EXPORT int P##KillOwnerWindowEx(void *)                                                   \
    {                                                                                              \
        return 1;                                                                                  \
    }

// Each expansion defines, for one prefix, the command entry point plus OpenArchive, FindFirst,
// FindNext, CloseArchive, CheckArchive and the owner-window pair. OpenArchive returns a new
// Listing that the caller owns until CloseArchive deletes it, or null when the file is not the
// container. FindFirst ignores its pattern and, like FindNext, simply continues the listing. The
// owner-window calls ignore their arguments and return 1.
FAMILY_ENTRY_POINTS(UnZip)
FAMILY_ENTRY_POINTS(Zip)
FAMILY_ENTRY_POINTS(Unzip)
FAMILY_ENTRY_POINTS(Cab)
FAMILY_ENTRY_POINTS(Unrar)
FAMILY_ENTRY_POINTS(Bga)
FAMILY_ENTRY_POINTS(UnGCA)
FAMILY_ENTRY_POINTS(Yz1)
FAMILY_ENTRY_POINTS(Unimp)

// The BEL stand-in has no OpenArchive: FindFirst receives the archive's name.
TEST_EXPORT int Unbel(void *, const char *line, char *output, uint32_t size)
{
    return command(line, output, size);
}

// The first argument is taken as the archive's name, a C string, rather than as a handle.
TEST_EXPORT int UnbelFindFirst(void *archiveName, const char *, ArchiveEntryInfo *info)
{
    // The listing is reset first because readContainer appends. With one shared listing, only one
    // BEL listing can be walked at a time.
    g_belListing = Listing{};
    if (!archiveName ||
        !readContainer(static_cast<const char *>(archiveName), g_belListing.entries))
        return ARCHIVER_NOT_ARCHIVE;
    return nextEntry(&g_belListing, info);
}

TEST_EXPORT int UnbelFindNext(void *, ArchiveEntryInfo *info)
{
    // The handle is ignored: this continues whichever listing the last UnbelFindFirst loaded.
    return nextEntry(&g_belListing, info);
}

TEST_EXPORT int UnbelCheckArchive(const char *name, int)
{
    // The same check as the family's CheckArchive: 1 for a readable container, 0 otherwise.
    std::vector<Entry> entries;
    return name && readContainer(name, entries) ? 1 : 0;
}
