#include "formats/ziputil/ZipSignatureScan.h"

#include "formats/ziputil/ZipSignatures.h"
#include "platform/ByteOrder.h"

#include <array>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZipSignatureScan {

namespace {

struct SkipTable
{
    std::array<unsigned char, 256> skip;

    explicit SkipTable(quint32 signature)
    {
        skip.fill(4);
        for (int i = 0; i < 4; ++i)
            skip[(signature >> (8 * i)) & 0xFF] = static_cast<unsigned char>(3 - i);
    }
};

#if defined(__SSE2__)
// Compares sixteen windows at once: lane i of the mask is set when the four bytes at i match.
qint64 findSixteenAtATime(const unsigned char *data, qint64 length, quint32 signature)
{
    const __m128i first = _mm_set1_epi8(char(signature & 0xFF));
    const __m128i second = _mm_set1_epi8(char((signature >> 8) & 0xFF));
    const __m128i third = _mm_set1_epi8(char((signature >> 16) & 0xFF));
    const __m128i fourth = _mm_set1_epi8(char(signature >> 24));
    qint64 i = 0;
    // The last load reads bytes i + 3 .. i + 18: each block needs 19 bytes.
    for (; i + 19 <= length; i += 16) {
        const auto at = [&](int shift) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + shift));
        };
        const __m128i match = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(at(0), first), _mm_cmpeq_epi8(at(1), second)),
            _mm_and_si128(_mm_cmpeq_epi8(at(2), third), _mm_cmpeq_epi8(at(3), fourth)));
        if (const int mask = _mm_movemask_epi8(match))
            return i + __builtin_ctz(unsigned(mask));
    }
    const qint64 rest = findWithSkipTable(data + i, length - i, signature);
    return rest < 0 ? -1 : i + rest;
}
#endif

} // namespace

qint64 findWithSkipTable(const unsigned char *data, qint64 length, quint32 signature)
{
    // The two tables the repair uses are built once; any other signature gets its own.
    static const SkipTable localHeader(ZipSignatures::LocalHeader);
    static const SkipTable descriptor(ZipSignatures::DataDescriptor);
    std::optional<SkipTable> other;
    if (signature != ZipSignatures::LocalHeader && signature != ZipSignatures::DataDescriptor)
        other.emplace(signature);
    const SkipTable &table = other                                     ? *other
                             : signature == ZipSignatures::LocalHeader ? localHeader
                                                                       : descriptor;
    // p is the last byte of the 4-byte window.
    qint64 p = 3;
    while (p < length) {
        const int skip = table.skip[data[p]];
        if (skip > 0) {
            p += skip;
            continue;
        }
        if (ByteOrder::readLE32(data + p - 3) == signature)
            return p - 3;
        p += 4;
    }
    return -1;
}

qint64 find(const unsigned char *data, qint64 length, quint32 signature)
{
#if defined(__SSE2__)
    return findSixteenAtATime(data, length, signature);
#else
    return findWithSkipTable(data, length, signature);
#endif
}

} // namespace ZipSignatureScan
