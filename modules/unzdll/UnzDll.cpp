// unzdll.so: the reading half of the ZIP engine (list, extract, test, comment read).

#include "modules/unzdll/ZipReader.h"

extern "C" __attribute__((visibility("default"))) ZipEngine::UnzipModule *
KestraCreateUnzipModule(int interfaceVersion)
{
    if (interfaceVersion != ZipEngine::InterfaceVersion)
        return nullptr;
    return new ZipModules::ZipReader;
}
