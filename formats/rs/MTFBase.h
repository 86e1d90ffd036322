#pragma once
// TMTFBase: the move-to-front list of the 256 byte values, the identity at the start of
// every block.

#include <QtGlobal>
#include <cstring>
#include <numeric>

class TMTFBase
{
public:
    TMTFBase() { Reset(); }
    void Reset() { std::iota(m_list, m_list + 256, 0); }

protected:
    // Moves the value at position rank to the front.
    void moveToFront(int rank)
    {
        const quint8 value = m_list[rank];
        std::memmove(m_list + 1, m_list, size_t(rank));
        m_list[0] = value;
    }

    quint8 m_list[256];
};
