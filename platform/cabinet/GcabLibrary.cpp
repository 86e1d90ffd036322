/*
 * Resolves, once per process, the libgcab and GIO, GObject and GLib entry points the cabinet
 * writer calls, filling a GcabLibrary from the shared library named below through the module
 * loader.
 */
#include "platform/cabinet/GcabLibrary.h"

#include "platform/loader/ModuleLoader.h"

namespace Cabinet {

const GcabLibrary *GcabLibrary::get()
{
    // Every function is resolved through the library's handle, which reaches GIO, GObject and
    // GLib below it.
    static const GcabLibrary *const library = loadSystemFunctions<GcabLibrary>(
        QStringLiteral("libgcab-1.0.so.0"), [](const ModuleLoader &loader, GcabLibrary &l) {
            // The && chain stops binding at the first name that does not resolve, and the lambda
            // then returns false, so a true result means all sixteen pointers are set.
            return loader.bindTo(l.cabinetNew, "gcab_cabinet_new") &&
                   loader.bindTo(l.cabinetAddFolder, "gcab_cabinet_add_folder") &&
                   loader.bindTo(l.cabinetWriteSimple, "gcab_cabinet_write_simple") &&
                   loader.bindTo(l.folderNew, "gcab_folder_new") &&
                   loader.bindTo(l.folderAddFile, "gcab_folder_add_file") &&
                   loader.bindTo(l.fileNewWithFile, "gcab_file_new_with_file") &&
                   loader.bindTo(l.fileSetDateTime, "gcab_file_set_date_time") &&
                   loader.bindTo(l.fileSetAttributes, "gcab_file_set_attributes") &&
                   loader.bindTo(l.fileGetSize, "gcab_file_get_size") &&
                   loader.bindTo(l.fileNewForPath, "g_file_new_for_path") &&
                   loader.bindTo(l.fileReplace, "g_file_replace") &&
                   loader.bindTo(l.outputStreamClose, "g_output_stream_close") &&
                   loader.bindTo(l.objectUnref, "g_object_unref") &&
                   loader.bindTo(l.errorFree, "g_error_free") &&
                   loader.bindTo(l.dateTimeNewLocal, "g_date_time_new_local") &&
                   loader.bindTo(l.dateTimeUnref, "g_date_time_unref");
        });
    // The static is initialised on the first call only, and the language makes that happen once
    // even when threads race; every later call returns the same pointer.
    return library;
}

} // namespace Cabinet
