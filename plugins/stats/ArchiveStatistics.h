#pragma once
// The figures the statistics plug-in shows for one archive, read through the archive directory.

#include <QString>

struct ArchiveStatistics
{
    int Files = 0;
    int Folders = 0; // distinct folders named by the entries' paths
    int Encrypted = 0;
    qint64 Size = 0;       // unpacked bytes
    qint64 PackedSize = 0; // bytes stored in the archive
    qint64 ArchiveFileSize = 0;
    QString Error; // why nothing could be listed; empty on success

    // The stored bytes as a share of the unpacked size, in percent (0 for an empty archive).
    // Formats that store entries as they are report no packed sizes; the archive file's size
    // stands in for them then.
    double RatioPercent() const;
};

// Lists archiveName with the engine and sums its entries. A missing file, an archive of a kind
// no adapter serves or one that lists nothing gives a filled Error.
ArchiveStatistics ReadArchiveStatistics(const QString &archiveName);
