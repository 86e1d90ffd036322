#pragma once
// The records at the end of a ZIP archive: the end of central directory record, and for ZIP64
// archives the locator and the ZIP64 end record that stand before it. Finding the end record in
// the last bytes of a file and reading the fields of the three. Header-only and free of Qt: the
// ZIP utilities, the ZIP modules and the stand-alone self-extractor all use it.

#include "platform/ByteOrder.h"

#include <cstdint>

namespace ZipEndRecord {

constexpr uint32_t Signature = 0x06054B50;
constexpr int64_t Size = 22;
constexpr int64_t MaxCommentLength = 0xFFFF;
// The record and its comment lie within the last SearchLength bytes of an archive.
constexpr int64_t SearchLength = Size + MaxCommentLength;

constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr int64_t Zip64LocatorSize = 20;
constexpr uint32_t Zip64RecordSignature = 0x06064B50;
constexpr int64_t Zip64RecordSize = 56;
// A 32-bit field of the end record with this value is held in the ZIP64 end record.
constexpr uint32_t InZip64 = 0xFFFFFFFF;

// The fields of each record, in the order they are stored.
struct Fields
{
    uint16_t disk = 0;          // number of this disk (the last one)
    uint16_t directoryDisk = 0; // disk where the central directory starts
    uint16_t entriesOnDisk = 0;
    uint16_t entries = 0;
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0; // from the start of the directory's disk
    uint16_t commentLength = 0;
};

struct Zip64Locator
{
    uint32_t recordDisk = 0;   // disk that holds the ZIP64 end record
    uint64_t recordOffset = 0; // its offset on that disk
    uint32_t diskCount = 0;
};

struct Zip64Fields
{
    uint32_t disk = 0;
    uint32_t directoryDisk = 0;
    uint64_t entriesOnDisk = 0;
    uint64_t entries = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
};

// Where the search for the end record starts in a file of fileSize bytes.
constexpr int64_t searchStart(int64_t fileSize)
{
    return fileSize > SearchLength ? fileSize - SearchLength : 0;
}

// Offset in [data, data + length) of the archive's end record; -1 when there is none. Searching
// from the end, the first record whose comment ends exactly at the end of the data is taken:
// signatures after it lie inside its comment. Without one, the last record that is there whole
// (its 22 bytes; the comment may be cut short) is taken. A signature too near the end to hold a
// record is passed over.
inline int64_t find(const unsigned char *data, int64_t length)
{
    int64_t last = -1;
    for (int64_t p = length - Size; p >= 0; --p) {
        if (ByteOrder::readLE32(data + p) != Signature)
            continue;
        if (p + Size + ByteOrder::readLE16(data + p + 20) == length)
            return p;
        if (last < 0)
            last = p;
    }
    return last;
}

// The fields of the end record whose Size bytes start at record.
inline Fields read(const unsigned char *record)
{
    using ByteOrder::readLE16, ByteOrder::readLE32;
    return {readLE16(record + 4),  readLE16(record + 6),  readLE16(record + 8),
            readLE16(record + 10), readLE32(record + 12), readLE32(record + 16),
            readLE16(record + 20)};
}

// The Zip64LocatorSize bytes at p as a ZIP64 locator; false when its signature is not there.
inline bool readZip64Locator(const unsigned char *p, Zip64Locator &locator)
{
    // The signature first: bytes that are not a locator may be shorter than one.
    if (ByteOrder::readLE32(p) != Zip64LocatorSignature)
        return false;
    locator = {ByteOrder::readLE32(p + 4), ByteOrder::readLE64(p + 8), ByteOrder::readLE32(p + 16)};
    return true;
}

// The Zip64RecordSize bytes at p as a ZIP64 end record; false when its signature is not there.
inline bool readZip64Record(const unsigned char *p, Zip64Fields &record)
{
    using ByteOrder::readLE32, ByteOrder::readLE64;
    // The signature first: bytes that are not a record may be shorter than one.
    if (readLE32(p) != Zip64RecordSignature)
        return false;
    record = {readLE32(p + 16), readLE32(p + 20), readLE64(p + 24),
              readLE64(p + 32), readLE64(p + 40), readLE64(p + 48)};
    return true;
}

} // namespace ZipEndRecord
