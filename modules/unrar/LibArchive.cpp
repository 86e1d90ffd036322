#include "modules/unrar/LibArchive.h"

#include "platform/ModuleLoader.h"

#include <type_traits>

namespace UnRarModule {

namespace {

const LibArchive *load()
{
    static ModuleLoader loader;
    if (!loader.loadSystemLibrary(QStringLiteral("libarchive.so.13")))
        return nullptr;
    static LibArchive library;
    LibArchive &l = library;
    bool complete = true;
    const auto bind = [&complete](auto &function, const char *name) {
        function = loader.bind<std::remove_reference_t<decltype(function)>>(name);
        complete = complete && function;
    };
    bind(l.readNew, "archive_read_new");
    bind(l.readFree, "archive_read_free");
    bind(l.supportFormatRar, "archive_read_support_format_rar");
    bind(l.supportFormatRar5, "archive_read_support_format_rar5");
    bind(l.setOpenCallback, "archive_read_set_open_callback");
    bind(l.setReadCallback, "archive_read_set_read_callback");
    bind(l.setSkipCallback, "archive_read_set_skip_callback");
    bind(l.setCloseCallback, "archive_read_set_close_callback");
    bind(l.setSwitchCallback, "archive_read_set_switch_callback");
    bind(l.appendCallbackData, "archive_read_append_callback_data");
    bind(l.open1, "archive_read_open1");
    bind(l.nextHeader, "archive_read_next_header");
    bind(l.dataBlock, "archive_read_data_block");
    bind(l.errorString, "archive_error_string");
    bind(l.setError, "archive_set_error");
    bind(l.entrySizeIsSet, "archive_entry_size_is_set");
    bind(l.entrySize, "archive_entry_size");
    bind(l.entryFiletype, "archive_entry_filetype");
    bind(l.entrySymlinkUtf8, "archive_entry_symlink_utf8");
    return complete ? &library : nullptr;
}

} // namespace

const LibArchive *LibArchive::get()
{
    static const LibArchive *const library = load();
    return library;
}

} // namespace UnRarModule
