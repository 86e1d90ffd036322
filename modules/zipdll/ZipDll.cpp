// zipdll.so: the writing half of the ZIP engine (add, delete, rename, comment, self-extractor).

#include "modules/zipdll/ZipWriter.h"

extern "C" __attribute__((visibility("default"))) ZipEngine::ZipModule *
KestraCreateZipModule(int interfaceVersion)
{
    if (interfaceVersion != ZipEngine::InterfaceVersion)
        return nullptr;
    return new ZipModules::ZipWriter;
}
