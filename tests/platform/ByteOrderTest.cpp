// ByteOrder: every width in both byte orders reads the bytes of a known field in the right
// order, at any address, and writing gives back the same bytes.

#include "platform/ByteOrder.h"

#include <QByteArray>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Eight distinct bytes with the high bit set in some, so that sign extension would show.
constexpr std::array<unsigned char, 8> Field = {0x81, 0x02, 0xF3, 0x44, 0x05, 0xA6, 0x07, 0xC8};

// Each row drives one width through the same loop body. The read and write functions are widened
// to uint64_t so that all three widths fit one table. The expected values come straight from
// Field: for width 16, the bytes 0x81 and 0x02 read as 0x0281 little-endian and as 0x8102
// big-endian.
struct WidthCase
{
    const char *name;
    int size;
    uint64_t littleEndian; // Field's first size bytes read little-endian
    uint64_t bigEndian;
    uint64_t (*readLE)(const void *);
    uint64_t (*readBE)(const void *);
    // The write lambdas narrow v to the width. Because the test only writes the table's own
    // expected values, the narrowing never drops a set bit.
    void (*writeLE)(void *, uint64_t);
    void (*writeBE)(void *, uint64_t);
};

const std::vector<WidthCase> widthCases = {
    {"16", 2, 0x0281, 0x8102, [](const void *p) -> uint64_t { return ByteOrder::readLE16(p); },
     [](const void *p) -> uint64_t { return ByteOrder::readBE16(p); },
     [](void *p, uint64_t v) { ByteOrder::writeLE16(p, uint16_t(v)); },
     [](void *p, uint64_t v) { ByteOrder::writeBE16(p, uint16_t(v)); }},
    {"32", 4, 0x44F30281, 0x8102F344,
     [](const void *p) -> uint64_t { return ByteOrder::readLE32(p); },
     [](const void *p) -> uint64_t { return ByteOrder::readBE32(p); },
     [](void *p, uint64_t v) { ByteOrder::writeLE32(p, uint32_t(v)); },
     [](void *p, uint64_t v) { ByteOrder::writeBE32(p, uint32_t(v)); }},
    {"64", 8, 0xC807A60544F30281, 0x8102F34405A607C8,
     [](const void *p) -> uint64_t { return ByteOrder::readLE64(p); },
     [](const void *p) -> uint64_t { return ByteOrder::readBE64(p); },
     [](void *p, uint64_t v) { ByteOrder::writeLE64(p, v); },
     [](void *p, uint64_t v) { ByteOrder::writeBE64(p, v); }},
};

TEST(ByteOrder, ReadsAndWritesEveryWidthAtEveryAlignment)
{
    for (const WidthCase &c : widthCases) {
        for (int at = 0; at < 8; ++at) {
            SCOPED_TRACE(testing::Message() << c.name << " bits at offset " << at);
            // The buffer is zero-initialised, so only the copied field holds non-zero bytes.
            std::array<unsigned char, 24> buffer{};
            std::copy(Field.begin(), Field.begin() + c.size, buffer.begin() + at);
            EXPECT_EQ(c.readLE(buffer.data() + at), c.littleEndian);
            EXPECT_EQ(c.readBE(buffer.data() + at), c.bigEndian);

            // Writing touches exactly size bytes and gives back Field's bytes.
            std::array<unsigned char, 24> written;
            // 0x5A is a marker. Any byte it no longer holds outside [at, at + size) was written by
            // mistake.
            written.fill(0x5A);
            // Writing the little-endian expected value must lay Field's bytes down in their
            // original order, since that value was read from Field.
            c.writeLE(written.data() + at, c.littleEndian);
            for (int i = 0; i < int(written.size()); ++i) {
                const bool inside = i >= at && i < at + c.size;
                EXPECT_EQ(written[size_t(i)], inside ? Field[size_t(i - at)] : 0x5A)
                    << "byte " << i;
            }
            written.fill(0x5A);
            c.writeBE(written.data() + at, c.bigEndian);
            // The big-endian write is checked on the field itself and on the one byte that follows
            // it.
            EXPECT_TRUE(std::equal(Field.begin(), Field.begin() + c.size, written.begin() + at));
            EXPECT_EQ(written[size_t(at + c.size)], 0x5A);
        }
    }
}

TEST(ByteOrder, ContainersAreReadAtAByteOffset)
{
    // The explicit length of 9 is needed because the literal begins with a NUL byte, which would
    // otherwise end the text at once. The leading zero puts the field at offset 1.
    const QByteArray qt("\x00\x81\x02\xF3\x44\x05\xA6\x07\xC8", 9);
    const std::string text(qt.constData(), size_t(qt.size()));
    const std::vector<unsigned char> vector(qt.begin(), qt.end());
    // Three container types are read at the same offset and give the same values as the width
    // table.
    EXPECT_EQ(ByteOrder::readLE16(qt, 1), 0x0281u);
    EXPECT_EQ(ByteOrder::readLE32(text, 1), 0x44F30281u);
    EXPECT_EQ(ByteOrder::readLE64(vector, 1), 0xC807A60544F30281u);

    QByteArray out(6, '\0');
    // 0x04034B50 written little-endian gives the bytes 50 4B 03 04, which the expected text shows
    // as 'P', 'K', 3, 4. They sit after the two untouched zero bytes, and the size stays 6.
    ByteOrder::writeLE32(out, 2, 0x04034B50);
    EXPECT_EQ(out, QByteArray("\0\0PK\x03\x04", 6));
    std::vector<unsigned char> appended = {0xEE};
    // The count of 5 appends only the low five bytes, lowest first, after the existing 0xEE: 05 04
    // 03 02 01.
    ByteOrder::appendLE(appended, 0x0102030405, 5);
    EXPECT_EQ(appended, (std::vector<unsigned char>{0xEE, 0x05, 0x04, 0x03, 0x02, 0x01}));
}

} // namespace
