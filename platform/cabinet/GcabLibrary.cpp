#include "platform/cabinet/GcabLibrary.h"

#include "platform/ModuleLoader.h"

namespace Cabinet {

namespace {

// Resolves every function through the library's handle, which reaches GIO, GObject and GLib
// below it; null when any is missing.
const GcabLibrary *load()
{
    static ModuleLoader loader;
    if (!loader.loadSystemLibrary(QStringLiteral("libgcab-1.0.so.0")))
        return nullptr;
    static GcabLibrary library;
    GcabLibrary &l = library;
    bool complete = true;
    const auto bind = [&complete](auto &function, const char *name) {
        complete = loader.bindTo(function, name) && complete;
    };
    bind(l.cabinetNew, "gcab_cabinet_new");
    bind(l.cabinetAddFolder, "gcab_cabinet_add_folder");
    bind(l.cabinetWriteSimple, "gcab_cabinet_write_simple");
    bind(l.folderNew, "gcab_folder_new");
    bind(l.folderAddFile, "gcab_folder_add_file");
    bind(l.fileNewWithFile, "gcab_file_new_with_file");
    bind(l.fileSetDateTime, "gcab_file_set_date_time");
    bind(l.fileSetAttributes, "gcab_file_set_attributes");
    bind(l.fileGetSize, "gcab_file_get_size");
    bind(l.fileNewForPath, "g_file_new_for_path");
    bind(l.fileReplace, "g_file_replace");
    bind(l.outputStreamClose, "g_output_stream_close");
    bind(l.objectUnref, "g_object_unref");
    bind(l.errorFree, "g_error_free");
    bind(l.dateTimeNewLocal, "g_date_time_new_local");
    bind(l.dateTimeUnref, "g_date_time_unref");
    return complete ? &library : nullptr;
}

} // namespace

const GcabLibrary *GcabLibrary::get()
{
    static const GcabLibrary *const library = load();
    return library;
}

} // namespace Cabinet
