#include "adapters/zip_rar/ZipRepair.h"

#include "engine/KestraError.h"

#include "adapters/zip_rar/ZipSignatures.h"

#include <QFile>
#include <QScopeGuard>
#include <QtEndian>
#include <algorithm>
#include <sys/mman.h>

namespace ZipRepair {

namespace {

constexpr quint32 LocalHeaderSignature = ZipSignatures::LocalHeader;
constexpr quint32 DataDescriptorSignature = ZipSignatures::DataDescriptor;
constexpr quint32 CentralHeaderSignature = ZipSignatures::CentralHeader;
constexpr quint32 EndRecordSignature = ZipSignatures::EndRecord;
constexpr int LocalHeaderSize = 30;
constexpr int DescriptorSize = 16;
constexpr int MaxNameLength = 260;

quint16 get16(const unsigned char *p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 get32(const unsigned char *p)
{
    return qFromLittleEndian<quint32>(p);
}
void put16(unsigned char *p, quint16 v)
{
    qToLittleEndian(v, p);
}
void put32(unsigned char *p, quint32 v)
{
    qToLittleEndian(v, p);
}

// A skip table for "PK" followed by third and fourth: how far the window end may move when it
// sees a byte. Only the signature's own bytes can end a window that overlaps a match.
struct SkipTable
{
    std::array<unsigned char, 256> skip;
    quint32 signature;

    SkipTable(unsigned char third, unsigned char fourth)
        : signature(quint32('P') | (quint32('K') << 8) | (quint32(third) << 16) |
                    (quint32(fourth) << 24))
    {
        skip.fill(4);
        skip['P'] = 3;
        skip['K'] = 2;
        skip[third] = 1;
        skip[fourth] = 0;
    }
};

const SkipTable &localTable()
{
    static const SkipTable table(3, 4);
    return table;
}

const SkipTable &descriptorTable()
{
    static const SkipTable table(7, 8);
    return table;
}

// Searches for the signature in a window whose last byte is at p; answers the start of the
// first match whose minTail bytes lie inside the data, or -1.
qint64 FindSignature(const SkipTable &table, qint64 p, int minTail, const unsigned char *data,
                     qint64 size)
{
    while (p < size) {
        const int skip = table.skip[data[p]];
        if (skip > 0) {
            p += skip;
            continue;
        }
        p -= 3;
        if (p >= 0 && get32(data + p) == table.signature && p + minTail <= size)
            return p;
        p += 7;
    }
    return -1;
}

// The search for something that may begin at start looks at the window ending at start + 3.
qint64 searchFrom(const SkipTable &table, qint64 start, int minTail, const unsigned char *data,
                  qint64 size)
{
    return FindSignature(table, start + 3, minTail, data, size);
}

class Writer
{
public:
    // Data goes out in blocks of 64 KB: one write of a whole entry from the mapped file copied
    // far more slowly (measured) than the same bytes in blocks that stay in the CPU cache.
    static constexpr qint64 ChunkSize = 64 * 1024;
    explicit Writer(QIODevice &device) : m_device(device) {}
    void write(const void *bytes, qint64 length)
    {
        const char *from = static_cast<const char *>(bytes);
        for (qint64 done = 0; done < length;) {
            const qint64 step = std::min<qint64>(length - done, ChunkSize);
            if (m_device.write(from + done, step) != step)
                throw EInOutError(QStringLiteral("Cannot write the repaired archive: ") +
                                  m_device.errorString());
            done += step;
        }
        m_position += length;
    }
    qint64 position() const { return m_position; }

private:
    QIODevice &m_device;
    qint64 m_position = 0;
};

} // namespace

quint16 TFileInfo::word(int offset) const
{
    return get16(fixed.data() + offset);
}

quint32 TFileInfo::dword(int offset) const
{
    return get32(fixed.data() + offset);
}

void TFileInfo::setWord(int offset, quint16 value)
{
    put16(fixed.data() + offset, value);
}

void TFileInfo::setDword(int offset, quint32 value)
{
    put32(fixed.data() + offset, value);
}

std::vector<TFileInfo> CollectEntries(const unsigned char *data, qint64 size)
{
    std::vector<TFileInfo> entries;
    if (size < LocalHeaderSize)
        return entries;
    qint64 p = 3;
    while (true) {
        const qint64 a = FindSignature(localTable(), p, LocalHeaderSize, data, size);
        if (a < 0)
            break;
        // Rejected candidates resume four bytes on: the signature cannot overlap itself.
        p = a + 4 + 3;

        TFileInfo info;
        std::copy(data + a + 4, data + a + LocalHeaderSize, info.fixed.begin() + 2);
        info.oldOffset = a;
        const int nameLength = info.word(NameLength);
        const int extraLength = info.word(ExtraLength);
        if (nameLength == 0 || nameLength > MaxNameLength)
            continue;
        const qint64 dataStart = a + LocalHeaderSize + nameLength + extraLength;
        if (dataStart > size)
            continue;
        const unsigned char *name = data + a + LocalHeaderSize;
        if (std::any_of(name, name + nameLength, [](unsigned char c) { return c < 32; }))
            continue;
        info.name = QByteArray(reinterpret_cast<const char *>(name), nameLength);

        qint64 next = 0;
        if (info.word(Flags) & 8) {
            const qint64 d = searchFrom(descriptorTable(), dataStart, DescriptorSize, data, size);
            if (d < 0)
                continue;
            std::copy(data + d + 4, data + d + DescriptorSize, info.fixed.begin() + Crc32);
            next = d + DescriptorSize;
        } else {
            next = dataStart + qint64(info.dword(CompressedSize));
        }
        // An entry whose data runs past the end cannot be copied whole: not an entry.
        if (dataStart + qint64(info.dword(CompressedSize)) > size)
            continue;
        entries.push_back(std::move(info));
        p = next + 3;
    }
    return entries;
}

void WriteRepaired(const unsigned char *data, qint64 size, QIODevice &output)
{
    std::vector<TFileInfo> entries = CollectEntries(data, size);
    Writer out(output);
    for (TFileInfo &info : entries) {
        const qint64 offset = out.position();
        const qint64 length = LocalHeaderSize + info.word(NameLength) + info.word(ExtraLength) +
                              qint64(info.dword(CompressedSize));
        if (offset > 0xFFFFFFFFLL)
            throw EInOutError(QStringLiteral("The repaired archive would exceed 4 GB"));
        info.setDword(LocalHeaderOffset, quint32(offset));
        info.setWord(ExtraLength, 0);
        out.write(data + info.oldOffset, length);
        // The local header keeps flag bit 3 (for encrypted entries the password check byte
        // depends on it), so its data is followed by a fresh descriptor with the values the
        // central directory holds.
        if (info.word(Flags) & 8) {
            unsigned char descriptor[DescriptorSize];
            put32(descriptor, DataDescriptorSignature);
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
        put32(signature, CentralHeaderSignature);
        out.write(signature, 4);
        out.write(info.fixed.data(), info.fixed.size());
        out.write(info.name.constData(), info.name.size());
    }
    const qint64 end = out.position();
    unsigned char record[22] = {};
    put32(record, EndRecordSignature);
    put16(record + 8, quint16(entries.size()));
    put16(record + 10, quint16(entries.size()));
    put32(record + 12, quint32(end - start));
    put32(record + 16, quint32(start));
    out.write(record, sizeof record);
}

bool RepairZip(const QString &DamagedFile, const QString &OutputFile)
{
    QFile input(DamagedFile);
    if (!input.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open ") + DamagedFile + QStringLiteral(": ") +
                          input.errorString());
    const qint64 size = input.size();
    // The whole file is scanned in memory: mapped when possible, read otherwise. The mapping is
    // filled in one go: faulting its pages in one by one cost more than the scan itself.
    QByteArray copy;
    const unsigned char *data = nullptr;
    void *mapped = size > 0 ? mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                                   input.handle(), 0)
                            : MAP_FAILED;
    const auto unmap = qScopeGuard([&] {
        if (mapped != MAP_FAILED)
            munmap(mapped, size_t(size));
    });
    if (mapped != MAP_FAILED)
        data = static_cast<const unsigned char *>(mapped);
    if (!data && size > 0) {
        copy = input.readAll();
        if (copy.size() != size)
            throw EInOutError(QStringLiteral("Cannot read ") + DamagedFile);
        data = reinterpret_cast<const unsigned char *>(copy.constData());
    }
    static const unsigned char empty = 0;
    // Written beside the output and renamed over it, so a failure leaves no half archive (and,
    // like the other archive writers, without forcing it to disk first).
    const QString partial = OutputFile + QStringLiteral(".kestra-part");
    QFile output(partial);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Cannot create ") + OutputFile + QStringLiteral(": ") +
                          output.errorString());
    try {
        WriteRepaired(data ? data : &empty, size, output);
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
