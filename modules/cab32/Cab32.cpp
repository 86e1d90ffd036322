// cab32.so: cabinets through libarchive, reading only: the command function extracts ("-x" with
// folders, "-x -j" without), the list entry points list.

#include "modules/tools/ReadingModuleExports.h"

KESTRA_LIBARCHIVE_READING_MODULE(Cab, ModuleTools::ArchiveFormat::Cab)
