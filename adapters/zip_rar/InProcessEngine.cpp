#include "adapters/zip_rar/InProcessEngine.h"

#include "adapters/zip_rar/InProcessTar.h"
#include "adapters/zip_rar/InProcessZip.h"
#include "engine/KindExtensions.h"
#include "engine/Utilities.h"

namespace InProcess {

SupportType Engine::kindOf(const QString &archive)
{
    const QString extension = ExtractFileExt(archive).toUpper();
    if (extension.isEmpty())
        return _Zip;
    for (SupportType kind : {_Tar, _Tgz}) {
        if (KindExtensions::registry(kind).split(QLatin1Char(' ')).contains(extension))
            return kind;
    }
    return _Zip;
}

Format Engine::formatOf(const QString &archive)
{
    return kindOf(archive) == _Zip ? Format::Zip : Format::Tar;
}

std::unique_ptr<Engine> Engine::create(Format format, const QString &archive)
{
    if (format == Format::Tar)
        return std::make_unique<TarEngineFile>(archive);
    return std::make_unique<ZipEngineFile>(archive);
}

std::unique_ptr<Engine> Engine::forArchive(const QString &archive)
{
    return create(formatOf(archive), archive);
}

} // namespace InProcess
