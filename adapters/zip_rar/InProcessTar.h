#pragma once
// The in-process engine's TAR side, on libarchive: plain and compressed TAR archives (gzip,
// compress, bzip2 ... as libarchive reads them) and a lone compressed file read as one item.
// A change reads the archive and writes it again, in its own format and compression, into a new
// file beside it that is renamed over it.

#include "adapters/zip_rar/InProcessEngine.h"

namespace InProcess {

class TarEngineFile : public Engine
{
public:
    explicit TarEngineFile(const QString &archive) : Engine(archive) {}

    Format format() const override { return Format::Tar; }
    bool canEncrypt() const override { return false; }
    bool list(QList<Item> &items, QString &comment, Events &events) override;
    bool extract(const QStringList &names, const ExtractSettings &settings,
                 Events &events) override;
    bool test(const QStringList &masks, const QString &password, Events &events) override;
    bool add(const QList<AddItem> &items, const AddSettings &settings, Events &events) override;
    bool remove(const QStringList &names, Events &events) override;
    bool setComment(const QString &comment, Events &events) override;
};

} // namespace InProcess
