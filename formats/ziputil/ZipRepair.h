#pragma once
// ZipRepair: rebuilds a damaged ZIP archive (a missing or broken central directory, bytes in
// front of or behind the archive) by scanning the raw file for local file headers, copying each
// plausible entry into a new file and writing a fresh central directory and end record for them.

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

class QIODevice;
class ZipRepairReader;

namespace ZipRepair {

// One entry taken over: the 42 bytes of a central directory file header after its signature
// (little-endian, the layout of the ZIP format), the name, and where the entry began in the
// damaged file.
struct TFileInfo
{
    std::array<unsigned char, 42> fixed{};
    QByteArray name;
    qint64 oldOffset = 0;

    quint16 word(int offset) const;
    quint32 dword(int offset) const;
    void setWord(int offset, quint16 value);
    void setDword(int offset, quint32 value);
};

// Offsets into TFileInfo::fixed.
enum FileInfoField : int {
    VersionMadeBy = 0,
    VersionNeeded = 2,
    Flags = 4,
    Method = 6,
    DosTime = 8,
    DosDate = 10,
    Crc32 = 12,
    CompressedSize = 16,
    UncompressedSize = 20,
    NameLength = 24,
    ExtraLength = 26,
    CommentLength = 28,
    DiskNumberStart = 30,
    InternalAttributes = 32,
    ExternalAttributes = 34,
    LocalHeaderOffset = 38
};

// The plausible entries of the damaged bytes, in file order. Never reads outside them.
std::vector<TFileInfo> CollectEntries(ZipRepairReader &input);
std::vector<TFileInfo> CollectEntries(const unsigned char *data, qint64 size);

// Writes the rebuilt archive of the damaged bytes to output. Throws EInOutError when reading or
// writing fails or the rebuilt archive would outgrow the 32-bit offsets of the end record. When
// output is a QFile, its descriptor is written directly (entry data copied file to file by the
// kernel where it can) and its position is left at the end of what was written.
void WriteRepaired(ZipRepairReader &input, QIODevice &output);
void WriteRepaired(const unsigned char *data, qint64 size, QIODevice &output);

// Rebuilds DamagedFile into OutputFile (replaced without asking; written under a temporary
// name and renamed over). True when the output was written; throws EInOutError when the input
// cannot be read or the output cannot be written.
bool RepairZip(const QString &DamagedFile, const QString &OutputFile);

} // namespace ZipRepair
