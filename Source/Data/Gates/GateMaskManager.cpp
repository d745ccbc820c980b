/*
 * Keeps gate masks as byte vectors in a growing table and hands out their indices. New masks take
 * the lowest free slot through Store, and the calls that are given an index look it up through
 * Find, so a negative, out-of-range or released index counts as no mask. The table and the heap of
 * free slots must change together: a slot is in the heap exactly when its entry is null. A
 * released index is reused, so a holder must forget it. Nothing here takes a lock.
 */
#include "Source/Data/Gates/GateMaskManager.h"

#include "Source/Data/Gates/SMemberMgr.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr SInt32 kMaskSlotGrowth = 20;

using Mask = std::vector<UInt8>;

// Null entries are free slots; a live mask may have no bytes.
std::vector<std::unique_ptr<Mask>>& Table()
{
    // The table owns pointers, so growing it moves the pointers but not the masks, and bytes
    // handed out by GMM_MaskInfo stay where they are.
    static std::vector<std::unique_ptr<Mask>> table;
    return table;
}

// The free slots of the table as a heap with the lowest on top, so that a
// new mask does not search the table (with a mask per sample that search
// grew with the workspace) and a release allocates nothing.
std::vector<SInt32>& FreeSlots()
{
    static std::vector<SInt32> free;
    return free;
}

// std::greater puts the smallest index on top. Store has to pop with the same comparison, or the
// heap order breaks.
void AddFreeSlot(std::vector<SInt32>& free, SInt32 index)
{
    free.push_back(index);
    std::push_heap(free.begin(), free.end(), std::greater<SInt32>());
}

Mask* Find(SInt32 index)
{
    auto& t = Table();
    if (index < 0 || index >= static_cast<SInt32>(t.size()))
        return nullptr;
    return t[static_cast<size_t>(index)].get();
}

SInt32 Store(std::unique_ptr<Mask> mask)
{
    auto& t = Table();
    auto& free = FreeSlots();
    if (free.empty()) {
        const SInt32 first = static_cast<SInt32>(t.size());
        t.resize(t.size() + kMaskSlotGrowth);
        for (SInt32 i = first; i < static_cast<SInt32>(t.size()); ++i) AddFreeSlot(free, i);
    }
    // pop_heap moves the lowest index to the back, where it can be removed. With masks in 0, 1 and
    // 2, releasing 1 makes the next new mask take 1 again rather than 3.
    std::pop_heap(free.begin(), free.end(), std::greater<SInt32>());
    const SInt32 index = free.back();
    free.pop_back();
    t[static_cast<size_t>(index)] = std::move(mask);
    return index;
}

}  // namespace

SInt32 GMM_SlotCount() { return static_cast<SInt32>(Table().size()); }

SInt32 GMM_NewMask(SInt16 size)
{
    // A negative size becomes zero bytes, which is a clear mask.
    return Store(std::make_unique<Mask>(static_cast<size_t>(std::max<SInt16>(size, 0)), 0));
}

SInt32 GMM_NewMask(SInt32 index)
{
    Mask* source = Find(index);
    if (!source)
        return -1;
    return Store(std::make_unique<Mask>(*source));
}

void GMM_ReleaseMask(SInt32 index)
{
    // The check keeps a second release from adding the slot to the heap twice, which would give
    // two later masks the same index.
    if (Find(index)) {
        Table()[static_cast<size_t>(index)].reset();
        AddFreeSlot(FreeSlots(), index);
    }
}

bool GMM_MaskValid(SInt32 index) { return Find(index) != nullptr; }

void GMM_ClearMask(SInt32 index)
{
    if (Mask* m = Find(index))
        std::fill(m->begin(), m->end(), 0);
}

void GMM_ModifyBit(SInt32 index, SInt16 bit, unsigned char value)
{
    Mask* m = Find(index);
    // Bit 10 lies in byte 1, so the mask needs at least two bytes for it.
    if (!m || bit < 0 || static_cast<size_t>(bit >> 3) >= m->size())
        return;
    GMM_ModifyBit(m->data(), bit, value);
}

void GMM_ModifyBit(unsigned char* bytes, SInt16 bit, unsigned char value)
{
    if (!bytes || bit < 0)
        return;
    const unsigned char b = static_cast<unsigned char>(1u << (bit & 7));
    if (value)
        bytes[bit >> 3] |= b;
    else
        bytes[bit >> 3] &= static_cast<unsigned char>(~b);
}

bool GMM_TestBit(SInt32 index, SInt16 bit)
{
    Mask* m = Find(index);
    if (!m || bit < 0 || static_cast<size_t>(bit >> 3) >= m->size())
        return false;
    return ((*m)[static_cast<size_t>(bit >> 3)] & (1u << (bit & 7))) != 0;
}

void GMM_ExpandMask(SInt32 index, SInt16 n)
{
    Mask* m = Find(index);
    if (m && n > 0)
        m->resize(m->size() + static_cast<size_t>(n), 0);
}

bool GMM_IsClear(SInt32 index)
{
    Mask* m = Find(index);
    if (!m)
        return true;
    return std::all_of(m->begin(), m->end(), [](UInt8 b) { return b == 0; });
}

bool GMM_BitsSet(SInt32 index, const unsigned char* row)
{
    Mask* m = Find(index);
    // An index without a mask passes here just as a clear mask does. Otherwise the row must have
    // at least as many bytes as the mask.
    if (!m || GMM_IsClear(index))
        return true;
    for (size_t i = 0; i < m->size(); ++i)
        if ((row[i] & (*m)[i]) != (*m)[i])
            return false;
    return true;
}

bool GMM_BitsSet(SInt32 a, SInt32 b)
{
    if (GMM_IsClear(a))
        return true;
    // Find(a) cannot be null here, because GMM_IsClear answers true for an index without a mask.
    Mask* ma = Find(a);
    Mask* mb = Find(b);
    const size_t nb = mb ? mb->size() : 0;
    for (size_t i = 0; i < ma->size(); ++i) {
        const UInt8 x = (*ma)[i];
        if (i < nb ? (((*mb)[i] & x) != x) : x != 0)
            return false;
    }
    return true;
}

void GMM_And(SInt32 a, SInt32 b)
{
    Mask* ma = Find(a);
    if (!ma)
        return;
    Mask* mb = Find(b);
    const size_t nb = mb ? mb->size() : 0;
    for (size_t i = 0; i < ma->size(); ++i)
        (*ma)[i] = i < nb ? static_cast<UInt8>((*ma)[i] & (*mb)[i]) : 0;
}

void GMM_Or(SInt32 a, SInt32 b)
{
    Mask* ma = Find(a);
    Mask* mb = Find(b);
    if (!ma || !mb)
        return;
    const size_t n = std::min(ma->size(), mb->size());
    for (size_t i = 0; i < n; ++i)
        (*ma)[i] |= (*mb)[i];
}

void GMM_MaskInfo(SInt32 index, unsigned char*& bytes, SInt16& size)
{
    Mask* m = Find(index);
    bytes = m ? m->data() : nullptr;
    size = m ? static_cast<SInt16>(m->size()) : 0;
}

void GMM_ReleaseAllocatedMemory()
{
    // Masks still held are dropped with the table.
    auto& t = Table();
    // Both containers are emptied together, since a free slot left in the heap would point beyond
    // the new table.
    t.clear();
    t.shrink_to_fit();
    FreeSlots().clear();
    SMemberMgr::ReleaseLoopingSlots();
}
