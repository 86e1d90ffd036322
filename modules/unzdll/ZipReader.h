#pragma once
// The reading side of the ZIP engine: list, extract and test through libzip, with libarchive
// for the AES entries libzip cannot check.

#include "modules/abi/ZipEngineModule.h"

namespace ZipModules {

class ZipReader : public ZipEngine::UnzipModule
{
public:
    bool list(const QString &archive, ZipEngine::EntrySink &entries, QString &comment,
              ZipEngine::Events &events) override;
    bool extract(ZipEngine::ExtractRequest &request, ZipEngine::Events &events) override;
};

} // namespace ZipModules
