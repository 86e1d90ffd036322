#include "formats/rs/CRC32.h"

#include <array>
#include <cstring>

namespace {

// tables[0] is the classic byte table; tables[k][i] is the CRC of byte i followed by k zero
// bytes, so eight bytes fold into the register with eight independent look-ups.
using Tables = std::array<std::array<quint32, 256>, 8>;

constexpr Tables makeTables()
{
    Tables t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (quint32 i = 0; i < 256; ++i)
            t[size_t(k)][i] = t[0][t[size_t(k - 1)][i] & 0xFF] ^ (t[size_t(k - 1)][i] >> 8);
    return t;
}

constexpr Tables crcTables = makeTables();

} // namespace

quint32 TCRC32::Update(quint32 reg, const quint8 *data, std::size_t n)
{
    const auto &t = crcTables;
    while (n >= 8) {
        quint32 lo, hi;
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + 4, 4);
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
            lo = __builtin_bswap32(lo);
            hi = __builtin_bswap32(hi);
        }
        lo ^= reg;
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        data += 8;
        n -= 8;
    }
    for (std::size_t i = 0; i < n; ++i)
        reg = t[0][(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
    return reg;
}

quint32 TCRC32::Compute(const quint8 *data, std::size_t n)
{
    return Finish(Update(Start(), data, n));
}
