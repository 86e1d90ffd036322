#include "formats/ziputil/ZipRepair.h"

#include "engine/KestraError.h"

#include "formats/ziputil/ZipSignatures.h"

#include "formats/ziputil/ZipRepairReader.h"
#include "formats/ziputil/ZipRepairWriter.h"
#include "platform/ByteOrder.h"

#include <QFile>
#include <algorithm>

namespace ZipRepair {

namespace {

constexpr int LocalHeaderSize = 30;
constexpr int DescriptorSize = 16;
constexpr int MaxNameLength = 260;

using ByteOrder::readLE16;
using ByteOrder::readLE32;
using ByteOrder::writeLE16;
using ByteOrder::writeLE32;

// Where the next data descriptor lies, remembered between searches: a run of candidates with
// flag bit 3 and no descriptor of their own would otherwise scan the same bytes to the end of
// the file once each. The first descriptor at or after a position is the same for every later
// position up to it.
class DescriptorSearch
{
public:
    explicit DescriptorSearch(ZipRepairReader &input) : m_input(input) {}
    qint64 from(qint64 start)
    {
        const bool known = m_searched && start >= m_start && (m_found < 0 || start <= m_found);
        if (!known) {
            m_found = m_input.findSignature(ZipSignatures::DataDescriptor, start, DescriptorSize);
            m_start = start;
            m_searched = true;
        }
        return m_found;
    }

private:
    ZipRepairReader &m_input;
    bool m_searched = false;
    qint64 m_start = 0;
    qint64 m_found = -1;
};

} // namespace

quint16 TFileInfo::word(int offset) const
{
    return readLE16(fixed.data() + offset);
}

quint32 TFileInfo::dword(int offset) const
{
    return readLE32(fixed.data() + offset);
}

void TFileInfo::setWord(int offset, quint16 value)
{
    writeLE16(fixed.data() + offset, value);
}

void TFileInfo::setDword(int offset, quint32 value)
{
    writeLE32(fixed.data() + offset, value);
}

std::vector<TFileInfo> CollectEntries(ZipRepairReader &input)
{
    std::vector<TFileInfo> entries;
    DescriptorSearch descriptors(input);
    const qint64 size = input.size();
    qint64 from = 0;
    while (true) {
        const qint64 a = input.findSignature(ZipSignatures::LocalHeader, from, LocalHeaderSize);
        if (a < 0)
            break;
        // Rejected candidates resume four bytes on: the signature cannot overlap itself.
        from = a + 4;

        TFileInfo info;
        unsigned char header[LocalHeaderSize];
        input.read(a, LocalHeaderSize, header);
        std::copy(header + 4, header + LocalHeaderSize, info.fixed.begin() + 2);
        info.oldOffset = a;
        const int nameLength = info.word(NameLength);
        const int extraLength = info.word(ExtraLength);
        if (nameLength == 0 || nameLength > MaxNameLength)
            continue;
        const qint64 dataStart = a + LocalHeaderSize + nameLength + extraLength;
        if (dataStart > size)
            continue;
        unsigned char name[MaxNameLength];
        input.read(a + LocalHeaderSize, nameLength, name);
        if (std::any_of(name, name + nameLength, [](unsigned char c) { return c < 32; }))
            continue;
        info.name = QByteArray(reinterpret_cast<const char *>(name), nameLength);

        qint64 next = 0;
        if (info.word(Flags) & 8) {
            const qint64 d = descriptors.from(dataStart);
            if (d < 0)
                continue;
            input.read(d + 4, DescriptorSize - 4, info.fixed.data() + Crc32);
            next = d + DescriptorSize;
        } else {
            next = dataStart + qint64(info.dword(CompressedSize));
        }
        // An entry whose data runs past the end cannot be copied whole: not an entry.
        if (dataStart + qint64(info.dword(CompressedSize)) > size)
            continue;
        entries.push_back(std::move(info));
        from = next;
    }
    return entries;
}

std::vector<TFileInfo> CollectEntries(const unsigned char *data, qint64 size)
{
    ZipRepairReader input(data, size);
    return CollectEntries(input);
}

void WriteRepaired(ZipRepairReader &input, QIODevice &output)
{
    std::vector<TFileInfo> entries = CollectEntries(input);
    ZipRepairWriter out(output);
    for (TFileInfo &info : entries) {
        const qint64 offset = out.position();
        const qint64 length = LocalHeaderSize + info.word(NameLength) + info.word(ExtraLength) +
                              qint64(info.dword(CompressedSize));
        if (offset > 0xFFFFFFFFLL)
            throw EInOutError(QStringLiteral("The repaired archive would exceed 4 GB"));
        info.setDword(LocalHeaderOffset, quint32(offset));
        info.setWord(ExtraLength, 0);
        out.copyFrom(input, info.oldOffset, length);
        // The local header keeps flag bit 3 (for encrypted entries the password check byte
        // depends on it), so its data is followed by a fresh descriptor with the values the
        // central directory holds.
        if (info.word(Flags) & 8) {
            unsigned char descriptor[DescriptorSize];
            writeLE32(descriptor, ZipSignatures::DataDescriptor);
            std::copy(info.fixed.begin() + Crc32, info.fixed.begin() + Crc32 + 12, descriptor + 4);
            out.write(descriptor, DescriptorSize);
        }
    }
    const qint64 start = out.position();
    if (start > 0xFFFFFFFFLL || entries.size() > 0xFFFF)
        throw EInOutError(QStringLiteral("The repaired archive would exceed the limits of a "
                                         "ZIP archive without ZIP64 records"));
    for (const TFileInfo &info : entries) {
        unsigned char signature[4];
        writeLE32(signature, ZipSignatures::CentralHeader);
        out.write(signature, 4);
        out.write(info.fixed.data(), info.fixed.size());
        out.write(info.name.constData(), info.name.size());
    }
    const qint64 end = out.position();
    unsigned char record[22] = {};
    writeLE32(record, ZipSignatures::EndRecord);
    writeLE16(record + 8, quint16(entries.size()));
    writeLE16(record + 10, quint16(entries.size()));
    writeLE32(record + 12, quint32(end - start));
    writeLE32(record + 16, quint32(start));
    out.write(record, sizeof record);
    out.finish();
}

void WriteRepaired(const unsigned char *data, qint64 size, QIODevice &output)
{
    ZipRepairReader input(data, size);
    WriteRepaired(input, output);
}

bool RepairZip(const QString &DamagedFile, const QString &OutputFile)
{
    QFile input(DamagedFile);
    if (!input.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open ") + DamagedFile + QStringLiteral(": ") +
                          input.errorString());
    // Read through a window of fixed size: memory stays the same whatever the file's size.
    ZipRepairReader reader(input.handle(), input.size(), DamagedFile);
    // Written beside the output and renamed over it, so a failure leaves no half archive (and,
    // like the other archive writers, without forcing it to disk first).
    const QString partial = OutputFile + QStringLiteral(".kestra-part");
    QFile output(partial);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Cannot create ") + OutputFile + QStringLiteral(": ") +
                          output.errorString());
    try {
        WriteRepaired(reader, output);
        if (!output.flush())
            throw EInOutError(QStringLiteral("Cannot write ") + OutputFile + QStringLiteral(": ") +
                              output.errorString());
        output.close();
        QFile::remove(OutputFile);
        if (!QFile::rename(partial, OutputFile))
            throw EInOutError(QStringLiteral("Cannot write ") + OutputFile);
    } catch (...) {
        output.close();
        QFile::remove(partial);
        throw;
    }
    return true;
}

} // namespace ZipRepair
