#pragma once
// One row of the directory's registry of archive kinds.

#include "engine/ArchiveTypes.h"
#include "engine/CakArchiver.h"

#include <memory>

// A reference to an adapter class: its name and the constructor the registry calls.
struct ArchiverClassRef
{
    const char *Name = nullptr;
    std::unique_ptr<TCakArchiver> (*Create)(TCakDir2 *owner) = nullptr;
};

template <class Adapter> ArchiverClassRef ArchiverClassOf(const char *name)
{
    return {name, [](TCakDir2 *owner) -> std::unique_ptr<TCakArchiver> {
                return std::make_unique<Adapter>(owner);
            }};
}

struct CakArchiverType
{
    QString Description;
    ArchiverClassRef ArchiverClass;
    std::unique_ptr<TCakArchiver> Archiver;
    QString Extensions;   // upper-case, each with its dot, separated by one blank
    quint16 Features = 0; // bit k stands for operation code k; informative only
    SupportType Kind = _WIT;
    bool Primary = false;
};
