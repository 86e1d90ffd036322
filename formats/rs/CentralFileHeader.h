#pragma once
// TCentralFileHeader: one member in the central directory, 28 bytes plus the NUL-ended name.

#include "formats/rs/ArchiveHeader.h"

#include <QString>

class TCentralFileHeader : public TArchiveHeader
{
public:
    quint32 GetSignature() const override { return signatureOf("CFHS"); }
    void ReadFields(TArchiveFile &file) override;
    void WriteFields(TBufferedFileStream &stream) const override;

    // Splits a stored name at its last "\", "/" or ":" into FolderPath and FileName.
    void SetStoredName(const QString &name);
    QString StoredName() const { return FolderPath + FileName; }

    quint32 PackedSize = 0;
    quint32 UnpackedSize = 0;
    quint32 NumBlocks = 0;
    quint32 DataOffset = 0;
    quint32 FileTime = 0; // MS-DOS date in the high word, time in the low word, local time
    quint32 Attributes = 0;
    QString FolderPath;
    QString FileName;

    // Display caches, not stored in the file.
    int CachedIconIndex = -1;
    QString CachedTypeName = QStringLiteral("?");
    QString CachedTimeText = QStringLiteral("?");
};
