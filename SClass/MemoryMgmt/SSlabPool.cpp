/*
 * Serves small allocations from equal slots cut out of aligned slabs. A pool's open list holds the
 * slabs that still have a slot: Take draws on its head and drops a slab once full, while Give
 * lists it again and lets an emptied one go. Empty slabs pass through one store shared by the
 * pools, where OpenSlab looks before mapping new memory. The sized functions at the end choose a
 * pool from the byte count alone. Each pool has its own lock, and the store's lock is taken inside
 * it.
 */
#include "SClass/MemoryMgmt/SSlabPool.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

struct SSlabPool::Slab {
    Slab* prev;
    Slab* next;
    void* free;     // slots given back
    char* fresh;    // slots never used, up to end
    char* end;
    size_t live;
    bool listed;
};

namespace {
// A multiple of 16, so slots start on a 16-byte boundary.
constexpr size_t kSlabHeaderBytes = 64;

// Empty slabs kept for any pool: a slab is the same 2 MB whatever size its
// slots had, so the memory an XML document's elements gave back serves the
// analysis nodes made next. Never destroyed: pools may outlive statics.
class SpareSlabs {
public:
    // Takes the slab when there is room in the budget.
    bool Keep(void* slab)
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fCount >= SSlabPool::kSpareSlabBudget)
            return false;
        *static_cast<void**>(slab) = fFirst;
        // The link just written overlays the slab's own header, so a slab taken from here needs
        // Reset before use.
        fFirst = slab;
        ++fCount;
        return true;
    }
    void* Take()
    {
        std::lock_guard<std::mutex> lock(fLock);
        void* slab = fFirst;
        if (slab != nullptr) {
            fFirst = *static_cast<void**>(slab);
            --fCount;
        }
        return slab;
    }

private:
    std::mutex fLock;
    void* fFirst = nullptr;
    size_t fCount = 0;
};

SpareSlabs& Spares()
{
    static auto* spares = new SpareSlabs;
    return *spares;
}
}  // namespace

// Rounds up to a multiple of 16: 40 bytes become 48.
SSlabPool::SSlabPool(size_t slotBytes) : fSlotBytes((slotBytes + 15) / 16 * 16)
{
    static_assert(sizeof(Slab) <= kSlabHeaderBytes, "the slab's header fits its first line");
}

SSlabPool::~SSlabPool() = default;

void* SSlabPool::Take()
{
    std::lock_guard<std::mutex> lock(fLock);
    Slab* slab = fOpen;
    if (slab == nullptr)
        slab = OpenSlab();
    void* p;
    // Slots given back go first, so fresh memory is touched only when none is left.
    if (slab->free != nullptr) {
        p = slab->free;
        slab->free = *static_cast<void**>(p);
    } else {
        p = slab->fresh;
        slab->fresh += fSlotBytes;
    }
    ++slab->live;
    // Full once nothing was given back and no whole slot fits before the end; with 64-byte slots
    // that is after 32,767.
    if (slab->free == nullptr && slab->fresh + fSlotBytes > slab->end)
        Unlist(slab);
    return p;
}

void SSlabPool::Give(void* p)
{
    std::lock_guard<std::mutex> lock(fLock);
    // Slabs are aligned to their size, so clearing the low 21 bits of a slot's address yields the
    // header.
    Slab* slab = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(p) & ~(kSlabBytes - 1));
    *static_cast<void**>(p) = slab->free;
    slab->free = p;
    --slab->live;
    if (!slab->listed)
        List(slab);
    if (slab->live == 0) {
        // Must leave the list before another pool can take the slab or it is unmapped.
        Unlist(slab);
        if (!Spares().Keep(slab))
            ::munmap(slab, kSlabBytes);
    }
}

void SSlabPool::Reset(Slab* slab)
{
    slab->prev = slab->next = nullptr;
    slab->free = nullptr;
    slab->fresh = reinterpret_cast<char*>(slab) + kSlabHeaderBytes;
    slab->end = reinterpret_cast<char*>(slab) + kSlabBytes;
    slab->live = 0;
    slab->listed = false;
}

SSlabPool::Slab* SSlabPool::OpenSlab()
{
    auto* slab = static_cast<Slab*>(Spares().Take());
    if (slab != nullptr) {
        Reset(slab);
    } else {
        // Twice the size, then the aligned slab is kept and the rest cut.
        void* raw = ::mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
        // Rounds up to a slab boundary: a mapping at 3 MB gives a slab at 4 MB, with 1 MB cut off
        // before it and 1 MB after.
        const std::uintptr_t aligned = (start + kSlabBytes - 1) & ~(kSlabBytes - 1);
        if (aligned > start)
            ::munmap(raw, aligned - start);
        if (aligned + kSlabBytes < start + 2 * kSlabBytes)
            ::munmap(reinterpret_cast<void*>(aligned + kSlabBytes), start + 2 * kSlabBytes - aligned - kSlabBytes);
        ::madvise(reinterpret_cast<void*>(aligned), kSlabBytes, MADV_HUGEPAGE);
        slab = reinterpret_cast<Slab*>(aligned);
        Reset(slab);
    }
    List(slab);
    return slab;
}

void SSlabPool::List(Slab* slab)
{
    slab->prev = nullptr;
    slab->next = fOpen;
    if (fOpen != nullptr)
        fOpen->prev = slab;
    fOpen = slab;
    slab->listed = true;
}

void SSlabPool::Unlist(Slab* slab)
{
    if (!slab->listed)
        return;
    if (slab->prev != nullptr)
        slab->prev->next = slab->next;
    else
        fOpen = slab->next;
    if (slab->next != nullptr)
        slab->next->prev = slab->prev;
    slab->prev = slab->next = nullptr;
    slab->listed = false;
}

// ---- pools by size class ----------------------------------------------------------------------

namespace {

constexpr size_t kSlabSizeClassBytes = 64;
constexpr size_t kSlabSizeClasses = kSlabSizedMaxBytes / kSlabSizeClassBytes;

// Never destroyed: objects may outlive every static object.
SSlabPool& SlabPoolForBytes(size_t bytes)
{
    static SSlabPool** pools = [] {
        auto** made = new SSlabPool*[kSlabSizeClasses];
        for (size_t i = 0; i < kSlabSizeClasses; ++i)
            made[i] = new SSlabPool((i + 1) * kSlabSizeClassBytes);
        return made;
    }();
    // 1 to 64 bytes give index 0, 65 gives 1 and 1024 gives 15; a count of 0 would wrap, so
    // callers handle it first.
    return *pools[(bytes - 1) / kSlabSizeClassBytes];
}

}  // namespace

void* SlabSizedTake(size_t bytes)
{
    if (bytes == 0 || bytes > kSlabSizedMaxBytes)
        return ::operator new(bytes);
    return SlabPoolForBytes(bytes).Take();
}

void SlabSizedGive(void* p, size_t bytes) noexcept
{
    if (p == nullptr)
        return;
    // The same test as in SlabSizedTake, so a heap block goes back to the heap and never reaches
    // the address mask.
    if (bytes == 0 || bytes > kSlabSizedMaxBytes) {
        ::operator delete(p);
        return;
    }
    SlabPoolForBytes(bytes).Give(p);
}
