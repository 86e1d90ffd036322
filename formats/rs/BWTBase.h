#pragma once
// TBWTBase: the buffers a block passes through. Each stage reads the current byte buffer and
// writes the other; Swap makes its output the next stage's input without copying.

#include "formats/rs/BlockMan.h"

#include <utility>

class TBWTBase
{
public:
    TBWTBase() : m_current(m_buffers.BlockBuf()), m_other(m_buffers.WorkBuf()) {}
    virtual ~TBWTBase() = default;
    TBWTBase(const TBWTBase &) = delete;
    TBWTBase &operator=(const TBWTBase &) = delete;

    TBlockMan &Buffers() { return m_buffers; }

protected:
    void Swap() { std::swap(m_current, m_other); }
    // Back to the block in BlockBuf, as every block starts.
    void ResetBuffers()
    {
        m_current = m_buffers.BlockBuf();
        m_other = m_buffers.WorkBuf();
    }

    TBlockMan m_buffers;
    quint8 *m_current;
    quint8 *m_other;
};
