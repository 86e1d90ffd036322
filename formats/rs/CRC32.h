#pragma once
// TCRC32: the CRC-32 of zlib (reflected polynomial 0xEDB88320) that guards every block.

#include <QtGlobal>
#include <cstddef>

class TCRC32
{
public:
    // CRC of n bytes starting at data.
    static quint32 Compute(const quint8 *data, std::size_t n);

    // Incremental form: Start, any number of Update calls, then Finish.
    static constexpr quint32 Start() { return 0xFFFFFFFFu; }
    static quint32 Update(quint32 reg, const quint8 *data, std::size_t n);
    static constexpr quint32 Finish(quint32 reg) { return reg ^ 0xFFFFFFFFu; }
};
