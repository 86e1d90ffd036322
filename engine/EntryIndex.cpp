/*
 * Grows and fills the open-addressing table that forEachCandidate reads. insert doubles the table
 * before it would pass half full, and rehash re-places every occupied slot by its tag, so an empty
 * slot always ends each probe.
 */
#include "engine/EntryIndex.h"

void EntryIndex::clear()
{
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_mask = 0;
    m_size = 0;
}

void EntryIndex::reserve(qsizetype count)
{
    size_t capacity = 16;
    while (capacity < size_t(count) * 2)
        capacity *= 2;
    if (capacity > m_slots.size())
        rehash(capacity);
}

void EntryIndex::insert(size_t hash, int position)
{
    // Growth happens at half load: the 9th insert into 16 slots checks 18 > 16 and first grows the
    // table to 32.
    if (size_t(m_size + 1) * 2 > m_slots.size())
        rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
    place(Slot{quint32(hash), position});
    ++m_size;
}

// Linear probing from the slot the tag names; the table is never full.
void EntryIndex::place(Slot slot)
{
    size_t i = slot.tag & m_mask;
    while (m_slots[i].position >= 0)
        i = (i + 1) & m_mask;
    m_slots[i] = slot;
}

void EntryIndex::rehash(size_t capacity)
{
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.resize(capacity);
    m_mask = capacity - 1;
    for (const Slot &slot : old)
        if (slot.position >= 0)
            place(slot);
}
