/*
 * Frames every record the same way: Read checks the signature and then defers to ReadFields, while
 * Write emits the signature and then WriteFields.
 */
#include "formats/rs/ArchiveHeader.h"

#include "formats/rs/ArchiveFile.h"
#include "formats/rs/RsErrors.h"

void TArchiveHeader::Read(TArchiveFile &file)
{
    if (file.ReadLong() != GetSignature())
        throw ESignatureWrong();
    ReadFields(file);
}

void TArchiveHeader::Write(TBufferedFileStream &stream) const
{
    writeLong(stream, GetSignature());
    WriteFields(stream);
}

void TArchiveHeader::writeLong(TBufferedFileStream &stream, quint32 value)
{
    // Low byte first, so 0x11223344 goes out as 44 33 22 11, the same order that signatureOf
    // packs.
    for (int k = 0; k < 4; ++k)
        stream.WriteByte(quint8(value >> (8 * k)));
}
