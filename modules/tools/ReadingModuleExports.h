/*
 * Expands, per module, into the C entry points a host calls: a command function named by the
 * prefix itself and list functions named by the prefix plus a suffix. The command function runs
 * runReadingCommand and hands its text to copyOutput for the caller's buffer. OpenArchive returns
 * an EntryListing as an opaque handle that the find calls step through and CloseArchive deletes,
 * so a handle must come from OpenArchive and must not be used after CloseArchive. A single
 * ProgressOwner per module, set and cleared by the owner-window calls, is what the command
 * function reports progress through.
 */
#pragma once
// The entry points of a reading module over libarchive (cab32.so, unrar32.so, unzip32.so): the
// command function extracts, the list entry points list. The modules differ only in the prefix of
// their exported names and the format libarchive is held to, so one macro writes them:
//     KESTRA_LIBARCHIVE_READING_MODULE(Cab, ModuleTools::ArchiveFormat::Cab)

#include "modules/abi/CommonArchiverModule.h"
#include "modules/tools/EntryListing.h"
#include "modules/tools/LibarchiveReader.h"

#include <new>

// The macro opens an anonymous namespace, so it belongs at namespace scope and can be used once
// per source file: a second use would define kestraModuleOwner twice. Only std::bad_alloc is
// turned into a result, and the output text is copied whatever the result. FindFirst ignores its
// pattern and restarts at the first entry; both find calls answer ARCHIVER_NOT_ARCHIVE for a null
// handle and ARCHIVER_FIND_END past the last entry. CheckArchive lists the whole archive, discards
// the listing and answers 1 or 0; window and mode arguments go unused.
#define KESTRA_LIBARCHIVE_READING_MODULE(Prefix, format)                                           \
    namespace {                                                                                    \
    ModuleSupport::ProgressOwner kestraModuleOwner;                                                \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) int Prefix(                                  \
        void *, const char *commandLine, char *output, uint32_t outputSize)                        \
    {                                                                                              \
        std::string text;                                                                          \
        int result;                                                                                \
        try {                                                                                      \
            result =                                                                               \
                ModuleTools::runReadingCommand(commandLine, format, text, &kestraModuleOwner);     \
        } catch (const std::bad_alloc &) {                                                         \
            result = ARCHIVER_NO_MEMORY;                                                           \
        }                                                                                          \
        ModuleSupport::copyOutput(text, output, outputSize);                                       \
        return result;                                                                             \
    }                                                                                              \
                                                                                                   \
    extern "C" __attribute__((visibility("default"))) void *Prefix##OpenArchive(                   \
        void *, const char *archiveName, uint32_t)                                                 \
    {                                                                                              \
        return ModuleTools::openListing(archiveName, format);                                      \
    }                                                                                              \
                                                                                                   \
    extern "C" __attribute__((visibility("default"))) int Prefix##FindFirst(                       \
        void *handle, const char *, ArchiveEntryInfo *info)                                        \
    {                                                                                              \
        if (!handle)                                                                               \
            return ARCHIVER_NOT_ARCHIVE;                                                           \
        auto *listing = static_cast<ModuleTools::EntryListing *>(handle);                          \
        listing->next = 0;                                                                         \
        return listing->nextEntry(info);                                                           \
    }                                                                                              \
                                                                                                   \
    extern "C" __attribute__((visibility("default"))) int Prefix##FindNext(void *handle,           \
                                                                           ArchiveEntryInfo *info) \
    {                                                                                              \
        if (!handle)                                                                               \
            return ARCHIVER_NOT_ARCHIVE;                                                           \
        return static_cast<ModuleTools::EntryListing *>(handle)->nextEntry(info);                  \
    }                                                                                              \
                                                                                                   \
    extern "C" __attribute__((visibility("default"))) int Prefix##CloseArchive(void *handle)       \
    {                                                                                              \
        delete static_cast<ModuleTools::EntryListing *>(handle);                                   \
        return 0;                                                                                  \
    }                                                                                              \
                                                                                                   \
    extern "C" __attribute__((visibility("default"))) int Prefix##CheckArchive(                    \
        const char *archiveName, int)                                                              \
    {                                                                                              \
        void *handle = ModuleTools::openListing(archiveName, format);                              \
        delete static_cast<ModuleTools::EntryListing *>(handle);                                   \
        return handle ? 1 : 0;                                                                     \
    }                                                                                              \
                                                                                                   \
    extern "C" __attribute__((visibility("default"))) int Prefix##SetOwnerWindowEx(                \
        void *window, ArchiverProgressProc proc)                                                   \
    {                                                                                              \
        kestraModuleOwner = {window, proc};                                                        \
        return 1;                                                                                  \
    }                                                                                              \
                                                                                                   \
    extern "C" __attribute__((visibility("default"))) int Prefix##KillOwnerWindowEx(void *)        \
    {                                                                                              \
        kestraModuleOwner = {};                                                                    \
        return 1;                                                                                  \
    }
