#pragma once
// TBWTBase: the two byte buffers a block passes through. Each stage reads the current buffer
// and writes the other; Swap makes its output the next stage's input without copying.

#include "formats/rs/BlockMan.h"

#include <utility>

class TBWTBase
{
public:
    TBWTBase()
        : m_current(TBlockMan::Instance().BlockBuf()), m_other(TBlockMan::Instance().WorkBuf())
    {
    }
    virtual ~TBWTBase() = default;

protected:
    void Swap() { std::swap(m_current, m_other); }
    // Back to the block in BlockBuf, as every block starts.
    void ResetBuffers()
    {
        m_current = TBlockMan::Instance().BlockBuf();
        m_other = TBlockMan::Instance().WorkBuf();
    }

    quint8 *m_current;
    quint8 *m_other;
};
