/*
 * Resolves, on the first call to get, the libarchive functions that decode RAR and RAR5 data from
 * libarchive.so.13. The resulting table is kept for the rest of the process, and a failure is not
 * retried.
 */
#include "modules/unrar/LibArchive.h"

#include "platform/loader/ModuleLoader.h"

namespace UnRarModule {

const LibArchive *LibArchive::get()
{
    // The function-local static is initialized once, even with concurrent callers, and later calls
    // return the same pointer. The && chain stops at the first function that cannot be bound.
    static const LibArchive *const library = loadSystemFunctions<LibArchive>(
        QStringLiteral("libarchive.so.13"), [](const ModuleLoader &loader, LibArchive &l) {
            return loader.bindTo(l.readNew, "archive_read_new") &&
                   loader.bindTo(l.readFree, "archive_read_free") &&
                   loader.bindTo(l.supportFormatRar, "archive_read_support_format_rar") &&
                   loader.bindTo(l.supportFormatRar5, "archive_read_support_format_rar5") &&
                   loader.bindTo(l.setOpenCallback, "archive_read_set_open_callback") &&
                   loader.bindTo(l.setReadCallback, "archive_read_set_read_callback") &&
                   loader.bindTo(l.setSkipCallback, "archive_read_set_skip_callback") &&
                   loader.bindTo(l.setCloseCallback, "archive_read_set_close_callback") &&
                   loader.bindTo(l.setSwitchCallback, "archive_read_set_switch_callback") &&
                   loader.bindTo(l.appendCallbackData, "archive_read_append_callback_data") &&
                   loader.bindTo(l.open1, "archive_read_open1") &&
                   loader.bindTo(l.nextHeader, "archive_read_next_header") &&
                   loader.bindTo(l.dataBlock, "archive_read_data_block") &&
                   loader.bindTo(l.errorString, "archive_error_string") &&
                   loader.bindTo(l.setError, "archive_set_error") &&
                   loader.bindTo(l.entrySizeIsSet, "archive_entry_size_is_set") &&
                   loader.bindTo(l.entrySize, "archive_entry_size") &&
                   loader.bindTo(l.entryFiletype, "archive_entry_filetype") &&
                   loader.bindTo(l.entrySymlinkUtf8, "archive_entry_symlink_utf8");
        });
    return library;
}

} // namespace UnRarModule
