#pragma once
// The libarchive functions the module decodes RAR data with, resolved when data is first tested
// or extracted. Listing reads the headers itself and never needs them, and loading libarchive
// with the six libraries under it costs more than a whole listing of a small archive.

#include <archive.h>
#include <archive_entry.h>

namespace UnRarModule {

struct LibArchive
{
    decltype(&::archive_read_new) readNew = nullptr;
    decltype(&::archive_read_free) readFree = nullptr;
    decltype(&::archive_read_support_format_rar) supportFormatRar = nullptr;
    decltype(&::archive_read_support_format_rar5) supportFormatRar5 = nullptr;
    decltype(&::archive_read_set_open_callback) setOpenCallback = nullptr;
    decltype(&::archive_read_set_read_callback) setReadCallback = nullptr;
    decltype(&::archive_read_set_skip_callback) setSkipCallback = nullptr;
    decltype(&::archive_read_set_close_callback) setCloseCallback = nullptr;
    decltype(&::archive_read_set_switch_callback) setSwitchCallback = nullptr;
    decltype(&::archive_read_append_callback_data) appendCallbackData = nullptr;
    decltype(&::archive_read_open1) open1 = nullptr;
    decltype(&::archive_read_next_header) nextHeader = nullptr;
    decltype(&::archive_read_data_block) dataBlock = nullptr;
    decltype(&::archive_error_string) errorString = nullptr;
    decltype(&::archive_set_error) setError = nullptr;
    decltype(&::archive_entry_size_is_set) entrySizeIsSet = nullptr;
    decltype(&::archive_entry_size) entrySize = nullptr;
    decltype(&::archive_entry_filetype) entryFiletype = nullptr;
    decltype(&::archive_entry_symlink_utf8) entrySymlinkUtf8 = nullptr;

    // The functions, loaded on the first call; null when libarchive or one of them is missing.
    static const LibArchive *get();
};

} // namespace UnRarModule
