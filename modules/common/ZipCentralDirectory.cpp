/*
 * Checks whether an archive is one this reader can list itself, then lists its central directory.
 * open reads the end of the file and finds its single end record. If a ZIP64 locator sits just
 * before that record, open takes the directory's count, size and offset from the ZIP64 record
 * instead. It refuses multi-disk archives, a directory that overruns its end records, and a
 * comment that would need code page conversion. walk depends on the m_path, m_offset, m_size and
 * m_count that a successful open leaves, reopens the file itself, and parses each record through a
 * fixed buffer before handing it to the visitor.
 */
#include "modules/common/ZipCentralDirectory.h"

#include "modules/abi/ZipEndRecord.h"
#include "platform/ByteOrder.h"

#include <QFile>
#include <vector>
#include <zlib.h>

namespace ZipModules {

namespace {

using ByteOrder::readLE16;
using ByteOrder::readLE32;
using ByteOrder::readLE64;

constexpr quint32 CentralSignature = 0x02014B50;
constexpr qint64 CentralFixedSize = 46;
// The largest record: the fixed part and three 16-bit lengths of name, extra field and comment.
constexpr qint64 BufferSize = 256 * 1024;
// 46 + 3 * 65535 = 196651 bytes, which fits the 262144-byte buffer, so any single record can be
// brought in whole once ensure has compacted the buffer.
static_assert(BufferSize >= CentralFixedSize + 3 * 0xFFFF);

// Extra field ids looked up in each record, and the compression method whose entries must carry a
// valid AES field.
constexpr quint16 Zip64FieldId = 0x0001;
constexpr quint16 UnixTimeFieldId = 0x5455;
constexpr quint16 UnicodePathFieldId = 0x7075;
constexpr quint16 AesFieldId = 0x9901;
constexpr quint16 AesMethod = 99;

// A short read counts as failure, so a caller never sees a partly filled buffer.
bool readAt(QFile &file, qint64 position, char *into, qint64 length)
{
    return file.seek(position) && file.read(into, length) == length;
}

// The extra fields of a record, id by id; false when one runs past the end (libzip refuses such
// a directory, and the caller leaves it to libzip).
template <class Visit> bool forEachField(const unsigned char *extra, int length, Visit visit)
{
    int at = 0;
    while (at + 4 <= length) {
        const quint16 id = readLE16(extra + at);
        const int size = readLE16(extra + at + 2);
        if (at + 4 + size > length)
            return false;
        visit(id, extra + at + 4, size);
        at += 4 + size;
    }
    // Every field is a 2-byte id, a 2-byte size and its data. With length 9 and one field of size
    // 5, at ends at 9 and the call succeeds. With length 10, one stray byte is left, the loop
    // stops at 9, and the call fails.
    return at == length;
}

} // namespace

StoredTextForm storedTextForm(const char *text, qsizetype length)
{
    // The test libzip makes: printable ASCII with tab, CR and LF is ASCII; well-formed UTF-8
    // sequences make it UTF-8; any other byte makes it code page 437.
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    StoredTextForm form = StoredTextForm::Ascii;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned c = bytes[i];
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t')
            continue;
        form = StoredTextForm::Utf8;
        int following;
        if ((c & 0xE0) == 0xC0)
            following = 1;
        else if ((c & 0xF0) == 0xE0)
            following = 2;
        else if ((c & 0xF8) == 0xF0)
            following = 3;
        else
            return StoredTextForm::CodePage;
        // A lead byte whose continuation bytes would run past the end makes the text code page.
        // For example, 0xC3 as the last byte needs one more byte, and i + 1 == length.
        if (i + following >= length)
            return StoredTextForm::CodePage;
        for (int j = 1; j <= following; ++j)
            if ((bytes[i + j] & 0xC0) != 0x80)
                return StoredTextForm::CodePage;
        i += following;
    }
    return form;
}

bool CentralDirectory::open(const QString &path)
{
    // State is reset first, so a failed open leaves count 0 and an empty comment.
    m_path = path;
    m_count = m_offset = m_size = 0;
    m_comment.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const qint64 fileSize = file.size();
    // A file too short to hold even the fixed end record cannot be an archive.
    if (fileSize < ZipEndRecord::Size)
        return false;
    const qint64 tailStart = ZipEndRecord::searchStart(fileSize);
    QByteArray tail(fileSize - tailStart, Qt::Uninitialized);
    if (!readAt(file, tailStart, tail.data(), tail.size()))
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(tail.constData());
    const qint64 at = ZipEndRecord::find(bytes, tail.size());
    if (at < 0)
        return false;
    // Another end record signature in the tail: which one is the archive's is libzip's call.
    for (qint64 p = 0; p + 4 <= tail.size(); ++p)
        if (p != at && readLE32(bytes + p) == ZipEndRecord::Signature)
            return false;
    const ZipEndRecord::Fields end = ZipEndRecord::read(bytes + at);
    const qint64 endPosition = tailStart + at;
    // The comment length must fit inside the bytes actually read after the record.
    if (at + ZipEndRecord::Size + end.commentLength > tail.size())
        return false;
    // Only single-disk archives are taken; split archives go to libzip.
    if (end.disk != 0 || end.directoryDisk != 0 || end.entriesOnDisk != end.entries)
        return false;

    // These plain values stand unless a ZIP64 locator directly precedes the end record.
    quint64 count = end.entries, size = end.directorySize, offset = end.directoryOffset;
    qint64 directoryLimit = endPosition; // the directory ends before the end records
    unsigned char locatorBytes[ZipEndRecord::Zip64LocatorSize];
    ZipEndRecord::Zip64Locator locator;
    if (endPosition >= ZipEndRecord::Zip64LocatorSize &&
        readAt(file, endPosition - ZipEndRecord::Zip64LocatorSize,
               reinterpret_cast<char *>(locatorBytes), ZipEndRecord::Zip64LocatorSize) &&
        ZipEndRecord::readZip64Locator(locatorBytes, locator)) {
        const qint64 locatorPosition = endPosition - ZipEndRecord::Zip64LocatorSize;
        unsigned char recordBytes[ZipEndRecord::Zip64RecordSize];
        ZipEndRecord::Zip64Fields record;
        // The ZIP64 record must lie whole before its locator, and on the only disk.
        if (locator.recordDisk != 0 || locator.diskCount > 1 ||
            locator.recordOffset > quint64(locatorPosition - ZipEndRecord::Zip64RecordSize) ||
            !readAt(file, qint64(locator.recordOffset), reinterpret_cast<char *>(recordBytes),
                    ZipEndRecord::Zip64RecordSize) ||
            !ZipEndRecord::readZip64Record(recordBytes, record))
            return false;
        if (record.disk != 0 || record.directoryDisk != 0 || record.entriesOnDisk != record.entries)
            return false;
        // Each field of the plain end record either says "see ZIP64" or agrees.
        if ((end.entries != 0xFFFF && end.entries != record.entries) ||
            (end.directorySize != ZipEndRecord::InZip64 &&
             end.directorySize != record.directorySize) ||
            (end.directoryOffset != ZipEndRecord::InZip64 &&
             end.directoryOffset != record.directoryOffset))
            return false;
        count = record.entries;
        size = record.directorySize;
        offset = record.directoryOffset;
        // With ZIP64, the directory must end before the ZIP64 record rather than before the plain
        // end record.
        directoryLimit = qint64(locator.recordOffset);
    }
    // This is written as a subtraction so that offset + size cannot overflow. For example, offset
    // 100, size 50 and limit 140 give 50 > 40, which is refused. The next check caps the count: a
    // size of 460 admits at most 10 records.
    if (offset > quint64(directoryLimit) || size > quint64(directoryLimit) - offset)
        return false;
    // Every record takes at least its fixed part.
    if (count > size / CentralFixedSize)
        return false;

    // A comment libzip would convert from code page 437 is left to libzip.
    QByteArray comment = tail.mid(at + ZipEndRecord::Size, end.commentLength);
    if (storedTextForm(comment.constData(), comment.size()) == StoredTextForm::CodePage)
        return false;
    // Members are set only once every check has passed.
    m_count = count;
    m_size = size;
    m_offset = offset;
    m_comment = std::move(comment);
    return true;
}

// The file is reopened by path on each call, so a walk depends only on the values open stored.
bool CentralDirectory::walk(const std::function<void(const CentralRecord &)> &visit) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(qint64(m_offset)))
        return false;
    std::vector<char> buffer(static_cast<size_t>(BufferSize));
    qint64 start = 0, end = 0;         // unread bytes of the buffer
    quint64 unread = m_size;           // bytes of the directory not yet in the buffer
    // Unread bytes are moved to the front, and the rest of the buffer is topped up from the file,
    // but never past the directory's m_size. A record that claims more bytes than the directory
    // has left therefore fails here.
    auto ensure = [&](qint64 length) { // at least length bytes in the buffer from start
        if (end - start >= length)
            return true;
        std::copy(buffer.begin() + start, buffer.begin() + end, buffer.begin());
        end -= start;
        start = 0;
        const qint64 wanted = qMin<qint64>(BufferSize - end, qint64(unread));
        if (wanted > 0) {
            if (file.read(buffer.data() + end, wanted) != wanted)
                return false;
            end += wanted;
            unread -= quint64(wanted);
        }
        // start is 0 at this point, so end is the count of bytes available.
        return end >= length;
    };

    for (quint64 index = 0; index < m_count; ++index) {
        if (!ensure(CentralFixedSize))
            return false;
        const auto *header = reinterpret_cast<const unsigned char *>(buffer.data() + start);
        if (readLE32(header) != CentralSignature)
            return false;
        // The name, extra and comment lengths sit at offsets 28, 30 and 32 of the fixed part.
        const int nameLength = readLE16(header + 28);
        const int extraLength = readLE16(header + 30);
        const int commentLength = readLE16(header + 32);
        const qint64 length = CentralFixedSize + nameLength + extraLength + commentLength;
        if (!ensure(length))
            return false;
        // ensure may have moved the bytes to the front of the buffer, which invalidates the
        // earlier pointer.
        header = reinterpret_cast<const unsigned char *>(buffer.data() + start);

        CentralRecord record;
        record.flags = readLE16(header + 8);
        record.method = readLE16(header + 10);
        record.dosTime = readLE16(header + 12);
        record.dosDate = readLE16(header + 14);
        record.crc = readLE32(header + 16);
        record.packedSize = readLE32(header + 20);
        record.size = readLE32(header + 24);
        const quint32 localOffset = readLE32(header + 42);
        const quint16 startDisk = readLE16(header + 34);
        // The name is not null-terminated and lives in the buffer; it stays valid only until the
        // next ensure.
        record.name = reinterpret_cast<const char *>(header + CentralFixedSize);
        record.nameLength = nameLength;
        const unsigned char *extra = header + CentralFixedSize + nameLength;

        const unsigned char *zip64 = nullptr, *unicodePath = nullptr, *aes = nullptr;
        int zip64Length = 0, unicodePathLength = 0, aesLength = 0;
        // For each id, only the first field counts and later duplicates are ignored. The Unix time
        // is taken only when bit 0 of the field's flags says a modification time follows, in at
        // least 5 bytes.
        const bool fieldsWhole =
            forEachField(extra, extraLength, [&](quint16 id, const unsigned char *data, int size) {
                if (id == Zip64FieldId && !zip64) {
                    zip64 = data;
                    zip64Length = size;
                } else if (id == UnixTimeFieldId && !record.hasUnixTime && size >= 5 &&
                           (data[0] & 1)) {
                    record.hasUnixTime = true;
                    record.unixTime = readLE32(data + 1);
                } else if (id == UnicodePathFieldId && !unicodePath) {
                    unicodePath = data;
                    unicodePathLength = size;
                } else if (id == AesFieldId && !aes) {
                    aes = data;
                    aesLength = size;
                }
            });
        if (!fieldsWhole)
            return false;

        // Fields too large for the record are in the ZIP64 field, in this order.
        const bool bigSize = record.size == 0xFFFFFFFF;
        const bool bigPacked = record.packedSize == 0xFFFFFFFF;
        const bool bigOffset = localOffset == 0xFFFFFFFF;
        const bool bigDisk = startDisk == 0xFFFF;
        if (bigSize || bigPacked || bigOffset || bigDisk) {
            // The ZIP64 field must be exactly this size. For example, a big size and a big offset
            // need 16 bytes, and adding a big disk number makes it 20. Only the two sizes are read
            // back.
            const int needed = 8 * (int(bigSize) + int(bigPacked) + int(bigOffset)) + 4 * bigDisk;
            if (!zip64 || zip64Length != needed)
                return false;
            int at = 0;
            if (bigSize) {
                record.size = readLE64(zip64 + at);
                at += 8;
            }
            // When both sizes are big, the packed size follows the size, at offset 8.
            if (bigPacked)
                record.packedSize = readLE64(zip64 + at);
        }

        // An AES entry whose field libzip would not accept makes it refuse the whole archive.
        if (record.method == AesMethod &&
            (!aes || aesLength < 7 || (readLE16(aes) != 1 && readLE16(aes) != 2) || aes[2] != 'A' ||
             aes[3] != 'E' || aes[4] < 1 || aes[4] > 3))
            return false;

        // A name flagged as UTF-8 must be; an unflagged one is taken as libzip takes it.
        const StoredTextForm form = storedTextForm(record.name, nameLength);
        if (form == StoredTextForm::CodePage)
            return false;
        // An Info-ZIP Unicode path field replaces the name when it was made for this very name.
        if (unicodePath && unicodePathLength >= 5 && unicodePath[0] == 1 &&
            readLE32(unicodePath + 1) ==
                quint32(crc32(0, reinterpret_cast<const Bytef *>(record.name), uInt(nameLength)))) {
            // The Unicode path field is a version byte, then a 4-byte CRC of the stored name, then
            // the path bytes.
            const char *text = reinterpret_cast<const char *>(unicodePath + 5);
            const int textLength = unicodePathLength - 5;
            // A path that would itself need code page conversion leaves the stored name in place.
            if (storedTextForm(text, textLength) != StoredTextForm::CodePage) {
                record.name = text;
                record.nameLength = textLength;
            }
        }
        // An empty visitor turns the walk into a pure consistency check.
        if (visit)
            visit(record);
        // The record's bytes are dropped from the buffer; the next ensure reclaims that space.
        start += length;
    }
    // The directory holds these records and nothing else.
    return unread == 0 && start == end;
}

} // namespace ZipModules
