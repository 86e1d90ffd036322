#pragma once
// The writing side of the ZIP engine on libzip. Every change is committed by libzip, which
// writes a new file beside the archive and renames it over the old one.

#include "modules/abi/ZipEngineModule.h"

namespace ZipModules {

class ZipWriter : public ZipEngine::ZipModule
{
public:
    bool add(const ZipEngine::AddRequest &request, ZipEngine::Events &events) override;
    bool remove(const QString &archive, const QStringList &specs,
                ZipEngine::Events &events) override;
    bool rename(const QString &archive, const QList<QPair<QString, QString>> &names,
                ZipEngine::Events &events) override;
    bool setComment(const QString &archive, const QString &comment,
                    ZipEngine::Events &events) override;
    bool makeSfx(const ZipEngine::SfxRequest &request, ZipEngine::Events &events) override;
};

} // namespace ZipModules
