#pragma once
// Positions of the directory's entries by a 64-bit hash of folder and name, in one flat table:
// an entry costs 8 bytes and no allocation of its own, where a node-based multi-hash cost about
// 60 bytes and an allocation per entry (a fifth of the page faults of a 100,000-entry listing).
// Several positions may share a hash, and different hashes may share the stored 32 bits: the
// caller checks each candidate against the entry itself.

#include <QtGlobal>

#include <cstddef>
#include <vector>

class EntryIndex
{
public:
    void clear();
    void reserve(qsizetype count);
    void insert(size_t hash, int position);
    qsizetype size() const { return m_size; }

    // Calls visit(position) for every position inserted under a hash equal to this one in its
    // low 32 bits, in no particular order.
    template <class Visit> void forEachCandidate(size_t hash, Visit visit) const
    {
        if (m_slots.empty())
            return;
        const quint32 tag = quint32(hash);
        for (size_t i = tag & m_mask;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (slot.position < 0)
                return;
            if (slot.tag == tag)
                visit(slot.position);
        }
    }

private:
    struct Slot
    {
        quint32 tag = 0;
        qint32 position = -1; // -1: empty
    };

    void place(Slot slot);
    void rehash(size_t capacity);

    std::vector<Slot> m_slots; // a power of two long, at most half full
    size_t m_mask = 0;
    qsizetype m_size = 0;
};
