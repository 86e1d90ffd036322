#pragma once
// The in-process engine's ZIP side: the ZIP engine's reader and writer (libzip), linked in
// rather than loaded, with their events turned into the in-process engine's.

#include "adapters/zip_rar/InProcessEngine.h"

namespace InProcess {

class ZipEngineFile : public Engine
{
public:
    explicit ZipEngineFile(const QString &archive) : Engine(archive) {}

    Format format() const override { return Format::Zip; }
    bool canEncrypt() const override { return true; }
    bool list(QList<Item> &items, QString &comment, Events &events) override;
    bool extract(const QStringList &names, const ExtractSettings &settings,
                 Events &events) override;
    bool test(const QStringList &masks, const QString &password, Events &events) override;
    bool add(const QList<AddItem> &items, const AddSettings &settings, Events &events) override;
    bool remove(const QStringList &names, Events &events) override;
    bool setComment(const QString &comment, Events &events) override;
};

} // namespace InProcess
