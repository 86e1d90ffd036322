// ZipSignatureScan: both searches answer the first place where the whole signature begins, in
// blocks of every length around the sixteen-byte steps, with near misses around it.

#include "formats/ziputil/ZipSignatureScan.h"

#include <QByteArray>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr quint32 LocalHeader = 0x04034B50;
constexpr quint32 Descriptor = 0x08074B50;

// The plain definition: the first offset whose four bytes equal the signature.
qint64 firstByComparison(const QByteArray &block, quint32 signature)
{
    const char bytes[4] = {char(signature), char(signature >> 8), char(signature >> 16),
                           char(signature >> 24)};
    for (qint64 i = 0; i + 4 <= block.size(); ++i)
        if (std::memcmp(block.constData() + i, bytes, 4) == 0)
            return i;
    return -1;
}

TEST(ZipSignatureScan, FirstFullSignatureInEveryPlace)
{
    // Near misses (a signature cut short, bytes in the wrong order, the other signature) are
    // laid down before the real signature and must be passed over.
    const std::vector<QByteArray> fillers = {
        QByteArray(1, 'x'),          QByteArray("PK\x03", 3),      QByteArray("PPK\x03\x03", 5),
        QByteArray("KP\x03\x04", 4), QByteArray("PK\x07\x08", 4),  QByteArray("PK\x03\x04", 4),
        QByteArray("P\x03\x04", 3),  QByteArray("PKPK\x04\x03", 6)};
    quint32 seed = 1;
    int found = 0;
    for (const quint32 signature : {LocalHeader, Descriptor}) {
        const char bytes[4] = {char(signature), char(signature >> 8), char(signature >> 16),
                               char(signature >> 24)};
        for (int length = 0; length <= 70; ++length) {
            for (int at = -1; at + 4 <= length; ++at) {
                QByteArray block(length, '\0');
                for (char &c : block) {
                    seed = seed * 1103515245u + 12345u;
                    c = char(seed >> 24);
                }
                for (int i = 0; i + 6 <= length; i += 7) {
                    const QByteArray &filler = fillers[size_t((seed >> 8) + i) % fillers.size()];
                    block.replace(i, filler.size(), filler);
                }
                if (at >= 0)
                    std::memcpy(block.data() + at, bytes, 4);
                const auto *data = reinterpret_cast<const unsigned char *>(block.constData());
                const qint64 expected = firstByComparison(block, signature);
                found += expected >= 0;
                SCOPED_TRACE(testing::Message() << "length " << length << ", planted at " << at
                                                << ", signature " << std::hex << signature);
                ASSERT_EQ(ZipSignatureScan::find(data, length, signature), expected);
                ASSERT_EQ(ZipSignatureScan::findWithSkipTable(data, length, signature), expected);
            }
        }
    }
    EXPECT_GT(found, 2000); // the table above does plant and find signatures
}

} // namespace
