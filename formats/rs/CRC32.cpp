#include "formats/rs/CRC32.h"

#include <array>

namespace {

constexpr std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> crcTable = makeTable();

} // namespace

quint32 TCRC32::Update(quint32 reg, const quint8 *data, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        reg = crcTable[(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
    return reg;
}

quint32 TCRC32::Compute(const quint8 *data, std::size_t n)
{
    return Finish(Update(Start(), data, n));
}
