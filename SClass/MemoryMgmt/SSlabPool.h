#pragma once
// Many small objects of a few sizes made and freed together (the elements of
// an XML tree, the nodes of an analysis tree): slots of one size in slabs of
// 2 MB, aligned to their size so that a slot finds its slab by masking its
// address, and asked for as huge pages, so that tens of thousands of objects
// cost a few page faults instead of one per 4 KB page. A slab whose last slot
// goes is kept as a spare for any pool while fewer than kSpareSlabBudget are
// kept (a workspace opened again, or the next document read, then finds its
// memory mapped already instead of faulting and zeroing it afresh), else
// handed back to the system. Thread-safe.
#include <cstddef>
#include <mutex>

class SSlabPool {
public:
    static constexpr size_t kSlabBytes = size_t(2) * 1024 * 1024;

    static constexpr size_t kSpareSlabBudget = 32;   // 64 MB over all pools

    explicit SSlabPool(size_t slotBytes);
    ~SSlabPool();   // slabs still in use stay
    SSlabPool(const SSlabPool&) = delete;
    SSlabPool& operator=(const SSlabPool&) = delete;

    // Raises std::bad_alloc when the system has no slab to give.
    void* Take();
    void Give(void* p);
    size_t SlotBytes() const { return fSlotBytes; }

private:
    struct Slab;
    Slab* OpenSlab();
    void List(Slab* slab);
    void Unlist(Slab* slab);
    static void Reset(Slab* slab);

    const size_t fSlotBytes;
    std::mutex fLock;
    Slab* fOpen = nullptr;    // slabs with a slot to hand out
};

// Objects of many sizes up to kSlabSizedMaxBytes from pools by size class
// (multiples of 64 bytes; the pools live as long as the program); larger
// ones from the heap. Give needs the size that Take was given.
constexpr size_t kSlabSizedMaxBytes = 1024;
void* SlabSizedTake(size_t bytes);
void SlabSizedGive(void* p, size_t bytes) noexcept;
