#pragma once
// Opens an .RS archive through the archive manager and extracts every member into the manager's
// ExtractFolder. Malformed input ends in a KestraError, which the caller catches.

#include "formats/rs/ArchiveManager.h"

#include <QString>
#include <vector>

inline void openAndExtractAll(TArchiveManager &manager, const QString &archive)
{
    manager.OpenArchive(archive, false);
    TCentralDir &dir = manager.ArchiveFile->CentralDir();
    std::vector<const TCentralFileHeader *> headers;
    for (int i = 0; i < dir.Count(); ++i)
        headers.push_back(&dir[i]);
    int count = 0;
    qint64 bytes = 0;
    manager.ExtractFiles(headers, count, bytes);
}
