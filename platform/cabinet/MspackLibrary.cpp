/*
 * Resolves the two libmspack entry points once per process; the && stops at the first missing
 * name, so success means both are bound.
 */
#include "platform/cabinet/MspackLibrary.h"

#include "platform/loader/ModuleLoader.h"

namespace Cabinet {

const MspackLibrary *MspackLibrary::get()
{
    static const MspackLibrary *const library = loadSystemFunctions<MspackLibrary>(
        QStringLiteral("libmspack.so.0"), [](const ModuleLoader &loader, MspackLibrary &f) {
            return loader.bindTo(f.createCabDecompressor, "mspack_create_cab_decompressor") &&
                   loader.bindTo(f.destroyCabDecompressor, "mspack_destroy_cab_decompressor");
        });
    return library;
}

} // namespace Cabinet
