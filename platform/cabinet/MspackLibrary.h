#pragma once
// The two libmspack functions the cabinet reader calls, resolved when the first cabinet is
// read; everything else is reached through the decompressor they make. Linked into the programs,
// the library was loaded at every start while most runs read no cabinet.

#include <mspack.h>

namespace Cabinet {

struct MspackLibrary
{
    decltype(&::mspack_create_cab_decompressor) createCabDecompressor = nullptr;
    decltype(&::mspack_destroy_cab_decompressor) destroyCabDecompressor = nullptr;

    // The functions, loaded on the first call; null when libmspack is missing.
    static const MspackLibrary *get();
};

} // namespace Cabinet
