#include "platform/cabinet/MspackLibrary.h"

#include "platform/ModuleLoader.h"

namespace Cabinet {

const MspackLibrary *MspackLibrary::get()
{
    static const MspackLibrary *const library = []() -> const MspackLibrary * {
        static ModuleLoader loader;
        static MspackLibrary functions;
        if (!loader.loadSystemLibrary(QStringLiteral("libmspack.so.0")) ||
            !loader.bindTo(functions.createCabDecompressor, "mspack_create_cab_decompressor") ||
            !loader.bindTo(functions.destroyCabDecompressor, "mspack_destroy_cab_decompressor"))
            return nullptr;
        return &functions;
    }();
    return library;
}

} // namespace Cabinet
