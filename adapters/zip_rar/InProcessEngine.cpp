// inprocess.so: the in-process engine's one entry point.

#include "adapters/zip_rar/InProcessEngine.h"

#include "adapters/zip_rar/InProcessTar.h"
#include "adapters/zip_rar/InProcessZip.h"

extern "C" __attribute__((visibility("default"))) InProcess::Engine *
KestraCreateInProcessEngine(int interfaceVersion, int format, const QString &archive)
{
    // A caller asking for any other interface version gets null rather than an engine it was not
    // built against.
    if (interfaceVersion != InProcess::InterfaceVersion)
        return nullptr;
    if (format == int(InProcess::Format::Tar))
        return new InProcess::TarEngineFile(archive);
    // Every format value other than Tar, unknown ones included, gets the ZIP engine; the caller
    // owns the engine made with new.
    return new InProcess::ZipEngineFile(archive);
}
