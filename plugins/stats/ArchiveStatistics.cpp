/*
 * Counts one archive's entries from the engine's directory listing. ReadArchiveStatistics checks
 * the name and the file and records the file's size. It then opens the archive and sums files,
 * sizes, packed sizes and encrypted entries, while a set collects every folder prefix. Any
 * std::exception from the engine becomes Error and keeps whatever was summed before it.
 */
#include "ArchiveStatistics.h"

#include "engine/CakDir2.h"
#include "engine/KestraError.h"
#include "engine/Utilities.h"

#include <QFileInfo>
#include <QSet>

double ArchiveStatistics::RatioPercent() const
{
    // For example, no packed sizes, a 500-byte archive file and 2000 unpacked bytes give 100 * 500
    // / 2000 = 25.
    const qint64 stored = PackedSize > 0 ? PackedSize : ArchiveFileSize;
    return Size > 0 ? 100.0 * double(stored) / double(Size) : 0.0;
}

ArchiveStatistics ReadArchiveStatistics(const QString &archiveName)
{
    ArchiveStatistics statistics;
    if (archiveName.isEmpty()) {
        statistics.Error = QStringLiteral("No archive is open.");
        return statistics;
    }
    if (!QFileInfo(archiveName).isFile()) {
        statistics.Error = QStringLiteral("The archive does not exist.");
        return statistics;
    }
    statistics.ArchiveFileSize = FileSizeOf(archiveName);
    try {
        TCakDir2 directory;
        directory.OpenArchive(archiveName);
        QSet<QString> folders;
        for (const ContentType &entry : directory.Items) {
            // Every folder on the way counts once: "a/b/" names "a/" and "a/b/".
            for (int slash = entry.Path.indexOf(QLatin1Char('/')); slash >= 0;
                 slash = entry.Path.indexOf(QLatin1Char('/'), slash + 1))
                folders.insert(entry.Path.left(slash + 1));
            // A folder's own entry ("docs/") has no file name: it is a folder, not a file.
            if (entry.FileName.isEmpty())
                continue;
            ++statistics.Files;
            statistics.Size += qint64(entry.Size);
            statistics.PackedSize += entry.PackedSize;
            if (entry.Encrypted)
                ++statistics.Encrypted;
        }
        statistics.Folders = int(folders.size());
        // An archive that opens but lists nothing is still reported as a failure, with
        // ArchiveFileSize already filled.
        if (directory.Items.isEmpty())
            statistics.Error = QStringLiteral("The archive lists no entries.");
    } catch (const std::exception &error) {
        statistics.Error = QString::fromUtf8(error.what());
    }
    return statistics;
}
