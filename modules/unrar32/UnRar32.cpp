// unrar32.so: RAR archives through libarchive, reading only: the command function extracts ("-x"
// with folders, "-e" without), the list entry points list.

#include "modules/tools/ReadingModuleExports.h"

KESTRA_LIBARCHIVE_READING_MODULE(Unrar, ModuleTools::ArchiveFormat::Rar)
