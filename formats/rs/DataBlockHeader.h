#pragma once
// TDataBlockHeader: the 20-byte header in front of every block's packed bits.

#include "formats/rs/ArchiveHeader.h"

class TDataBlockHeader : public TArchiveHeader
{
public:
    static constexpr int Size = 20;

    quint32 GetSignature() const override { return signatureOf("DATA"); }
    void ReadFields(TArchiveFile &file) override;
    void WriteFields(TBufferedFileStream &stream) const override;

    quint32 BlockCRC = 0;
    quint32 PackedSize = 0;
    quint32 PrimaryIndex = 0;
    quint32 virtual_char_index = 0;
};
