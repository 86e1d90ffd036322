#pragma once
// The libgcab, GIO and GObject functions the cabinet writer calls, resolved when the first
// cabinet is written. libgcab brings GIO, GObject and seven more libraries with it; linked into
// the programs they were loaded and initialised at every start (a few milliseconds and about 90
// page faults), while most runs write no cabinet.

#include <libgcab.h>

namespace Cabinet {

struct GcabLibrary
{
    decltype(&::gcab_cabinet_new) cabinetNew = nullptr;
    decltype(&::gcab_cabinet_add_folder) cabinetAddFolder = nullptr;
    decltype(&::gcab_cabinet_write_simple) cabinetWriteSimple = nullptr;
    decltype(&::gcab_folder_new) folderNew = nullptr;
    decltype(&::gcab_folder_add_file) folderAddFile = nullptr;
    decltype(&::gcab_file_new_with_file) fileNewWithFile = nullptr;
    decltype(&::gcab_file_set_date_time) fileSetDateTime = nullptr;
    decltype(&::gcab_file_set_attributes) fileSetAttributes = nullptr;
    decltype(&::gcab_file_get_size) fileGetSize = nullptr;
    decltype(&::g_file_new_for_path) fileNewForPath = nullptr;
    decltype(&::g_file_replace) fileReplace = nullptr;
    decltype(&::g_output_stream_close) outputStreamClose = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
    decltype(&::g_error_free) errorFree = nullptr;
    decltype(&::g_date_time_new_local) dateTimeNewLocal = nullptr;
    decltype(&::g_date_time_unref) dateTimeUnref = nullptr;

    // The functions, loaded on the first call; null when libgcab or one of them is missing.
    static const GcabLibrary *get();
};

} // namespace Cabinet
