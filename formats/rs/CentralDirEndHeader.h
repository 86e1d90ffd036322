#pragma once
// TCentralDirEndHeader: the end record; its last field forms the last four bytes of the file.

#include "formats/rs/ArchiveHeader.h"

class TCentralDirEndHeader : public TArchiveHeader
{
public:
    static constexpr quint32 DefaultBlockSize = 409600;

    quint32 GetSignature() const override { return signatureOf("ECDR"); }
    void ReadFields(TArchiveFile &file) override;
    void WriteFields(TBufferedFileStream &stream) const override;

    quint32 BlockSize = DefaultBlockSize;
    quint32 CentralDirOffset = 0;
};
