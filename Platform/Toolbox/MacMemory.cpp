#include "Platform/Toolbox/MacMemory.h"

#include "Platform/Toolbox/MacException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacLargeMemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A handle is the address of mData; the rest of the record follows it.
struct HandleRecord {
    char* mData;
    Size mSize;
    int16_t mLockCount;
    SInt8 mState;  // 0x80 locked, 0x40 purgeable
    uint8_t mDataClass;   // mData is a kept-block class's whole block (HandleClassOf); 0 for others
    size_t mLargeBytes;   // mData is a large data block of that many bytes; 0 for others
};

// Pointer blocks carry their size in a header before the returned address.
struct alignas(16) PtrHeader {
    Size mSize;
    uint32_t mMagic;
    uint32_t mSmallClass;   // the block's size class of small blocks; 0 for others
};
constexpr uint32_t kPtrMagic = 0x51594D50;  // 'QYMP'

thread_local OSErr tMemErr = noErr;
std::atomic<SInt64> gLiveBytes{0};
std::atomic<SInt64> gLimit{-1};
std::atomic<GrowZoneProcPtr> gGrowZone{nullptr};

HandleRecord* Rec(Handle h) { return reinterpret_cast<HandleRecord*>(h); }

bool WithinLimit(SInt64 extra)
{
    SInt64 limit = gLimit.load(std::memory_order_relaxed);
    return limit < 0 || gLiveBytes.load(std::memory_order_relaxed) + extra <= limit;
}

// Large data blocks lately disposed, kept for new ones: a sample read again,
// or the next of a workspace's files, writes into memory that is mapped
// already rather than into fresh pages, whose first touch costs more than
// decoding into them. The heap gives no such memory back to reuse: blocks
// freed at its top are returned to the system, so the next file's arrays
// fault in fresh pages again. A kept block serves a request it fits with
// little to spare (the smallest such one); only disposed blocks are kept,
// so nothing still in use is ever handed out again. Bounded in count and
// bytes, the oldest going first, and given back before the grow zone is
// asked for memory.
struct KeptLargeBlock {
    void* p;
    size_t n;
    UInt64 age;   // order of keeping: the least goes first
};
constexpr size_t kKeptLargeBlocks = 256;
constexpr size_t kKeptLargeBytes = 64 * 1024 * 1024;
std::mutex gKeptMutex;
KeptLargeBlock gKept[kKeptLargeBlocks];   // by size, ascending
size_t gKeptCount = 0;
size_t gKeptBytes = 0;
UInt64 gKeptAge = 0;

// At most this much larger than the request a kept block may be.
size_t KeptSlack(size_t n) { return n / 4; }

void DropKept(size_t i)
{
    gKeptBytes -= gKept[i].n;
    std::copy(gKept + i + 1, gKept + gKeptCount, gKept + i);
    --gKeptCount;
}

// The smallest kept block of at least n bytes, when it fits; its size in *size.
void* TakeKeptLarge(size_t n, size_t* size)
{
    std::lock_guard<std::mutex> lock(gKeptMutex);
    KeptLargeBlock* const end = gKept + gKeptCount;
    const KeptLargeBlock* at =
        std::lower_bound(gKept + 0, end, n, [](const KeptLargeBlock& k, size_t want) { return k.n < want; });
    if (at == end || at->n - n > KeptSlack(n))
        return nullptr;
    void* p = at->p;
    *size = at->n;
    DropKept(static_cast<size_t>(at - gKept));
    return p;
}

// Below this a block is left to the allocator, which reuses small blocks
// well; from it on the block is populated when fresh and kept when disposed.
constexpr size_t kKeptBlock = 4 * 1024;
constexpr size_t kPopulatedBlock = 8 * 1024;
thread_local bool tLeaveUnmapped = false;
// Where the blocks left unmapped are listed (null: nowhere).
thread_local std::vector<UnmappedLargeBlock>* tUnmappedList = nullptr;

void LeaveUnmapped(void* p, size_t n)
{
    if (tUnmappedList == nullptr) return;
    try {
        tUnmappedList->push_back({p, n});
    } catch (...) {
        // Unlisted, the block is mapped as it is written.
    }
}

bool KeepLarge(void* p, size_t n)
{
    if (!kKeepsDisposedLargeBlocks || n < kKeptBlock || n > kKeptLargeBytes)
        return false;
    std::lock_guard<std::mutex> lock(gKeptMutex);
    // The oldest make room.
    while (gKeptCount > 0 && (gKeptCount == kKeptLargeBlocks || gKeptBytes + n > kKeptLargeBytes)) {
        size_t oldest = 0;
        for (size_t i = 1; i < gKeptCount; ++i)
            if (gKept[i].age < gKept[oldest].age) oldest = i;
        std::free(gKept[oldest].p);
        DropKept(oldest);
    }
    KeptLargeBlock* at =
        std::upper_bound(gKept, gKept + gKeptCount, n, [](size_t want, const KeptLargeBlock& k) { return want < k.n; });
    std::copy_backward(at, gKept + gKeptCount, gKept + gKeptCount + 1);
    *at = KeptLargeBlock{p, n, ++gKeptAge};
    ++gKeptCount;
    gKeptBytes += n;
    return true;
}

bool ReleaseKeptLarge()
{
    std::lock_guard<std::mutex> lock(gKeptMutex);
    const bool any = gKeptCount > 0;
    for (size_t i = 0; i < gKeptCount; ++i)
        std::free(gKept[i].p);
    gKeptCount = 0;
    gKeptBytes = 0;
    return any;
}

// Small pointer blocks (strings mostly) are made and freed by the hundred on
// every file read, in bursts longer than the heap's own per-size caches, so
// most frees took the heap's slow path. Each thread keeps some of its freed
// small blocks by size class for the next of their class. Bounded per class
// and per thread; given back when memory runs short and when the thread
// ends. Under the address sanitizer every block goes back at once.
constexpr size_t kSmallClassBytes = 16;
constexpr uint32_t kSmallClasses = 32;   // blocks of up to 512 bytes, header included
constexpr uint32_t kSmallPerClass = 64;
constexpr size_t kSmallKeptBytes = 256 * 1024;
// Handle data (a sample's channel arrays mostly) is kept in classes of 16
// bytes up to 512 and of 128 bytes above, up to the size from which large
// data blocks are kept instead.
constexpr size_t kMediumClassBytes = 128;
constexpr size_t kMediumTopBytes = 4 * 1024;
constexpr uint32_t kAllClasses =
    kSmallClasses + static_cast<uint32_t>((kMediumTopBytes - kSmallClasses * kSmallClassBytes) / kMediumClassBytes);

// Bytes of a block of each class.
constexpr auto kClassBytes = [] {
    std::array<uint32_t, kAllClasses + 1> bytes{};
    for (uint32_t c = 1; c <= kAllClasses; ++c)
        bytes[c] = static_cast<uint32_t>(c <= kSmallClasses ? c * kSmallClassBytes
                                                            : kSmallClasses * kSmallClassBytes +
                                                                  (c - kSmallClasses) * kMediumClassBytes);
    return bytes;
}();

constexpr size_t ClassBytes(uint32_t c)
{
    return kClassBytes[c];
}

struct SmallBlockCache {
    void* head[kAllClasses + 1] = {};
    uint32_t count[kAllClasses + 1] = {};
    size_t bytes = 0;
    bool ended = false;   // blocks freed by later destructors of the thread go back at once
    ~SmallBlockCache()
    {
        Release();
        ended = true;
    }
    bool Release()
    {
        bool any = false;
        for (uint32_t c = 1; c <= kAllClasses; ++c) {
            while (void* p = head[c]) {
                head[c] = *static_cast<void**>(p);
                std::free(p);
                any = true;
            }
            count[c] = 0;
        }
        bytes = 0;
        return any;
    }
};
thread_local SmallBlockCache tSmallBlocks;

// The class of a block of n bytes with its header; 0 when not small.
uint32_t SmallClassOf(size_t n)
{
    if (!kKeepsDisposedLargeBlocks) return 0;
    const size_t c = (n + kSmallClassBytes - 1) / kSmallClassBytes;
    return c <= kSmallClasses ? static_cast<uint32_t>(c) : 0;
}

// The class of handle data of n bytes (a block of at least one byte); 0
// when none.
uint32_t HandleClassOf(size_t n)
{
    if (!kKeepsDisposedLargeBlocks || n > kMediumTopBytes) return 0;
    if (n <= kSmallClasses * kSmallClassBytes) return n == 0 ? 1 : static_cast<uint32_t>((n + kSmallClassBytes - 1) / kSmallClassBytes);
    return kSmallClasses +
           static_cast<uint32_t>((n - kSmallClasses * kSmallClassBytes + kMediumClassBytes - 1) / kMediumClassBytes);
}

inline void* TakeSmall(SmallBlockCache& cache, uint32_t c)
{
    void* p = cache.head[c];
    if (p != nullptr) {
        cache.head[c] = *static_cast<void**>(p);
        --cache.count[c];
        cache.bytes -= ClassBytes(c);
    }
    return p;
}

inline bool KeepSmall(SmallBlockCache& cache, void* p, uint32_t c)
{
    if (cache.ended || cache.count[c] >= kSmallPerClass || cache.bytes + ClassBytes(c) > kSmallKeptBytes) return false;
    *static_cast<void**>(p) = cache.head[c];
    cache.head[c] = p;
    ++cache.count[c];
    cache.bytes += ClassBytes(c);
    return true;
}

void* TakeSmall(uint32_t c)
{
    return TakeSmall(tSmallBlocks, c);
}

bool KeepSmall(void* p, uint32_t c)
{
    return KeepSmall(tSmallBlocks, p, c);
}

bool ReleaseKeptMemory()
{
    const bool small = tSmallBlocks.Release();
    return ReleaseKeptLarge() || small;
}

// malloc that honours the test limit and asks the grow zone once on failure.
// Allocates n bytes with alloc; when that is refused (or over the limit), the
// grow zone may free memory once before the one more try.
template <class Alloc>
void* AllocWithGrowZone(size_t n, Alloc alloc)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (WithinLimit(static_cast<SInt64>(n))) {
            if (void* p = alloc())
                return p;
            if (attempt == 0 && ReleaseKeptMemory())
                continue;
        }
        GrowZoneProcPtr gz = gGrowZone.load();
        if (attempt == 0 && gz && gz(static_cast<int32_t>(n)) > 0)
            continue;
        break;
    }
    return nullptr;
}

void* RawAlloc(size_t n, bool clear)
{
    return AllocWithGrowZone(n, [n, clear] { return clear ? std::calloc(1, n ? n : 1) : std::malloc(n ? n : 1); });
}

// A large block aligned to huge pages and advised to use them. The block is
// padded to whole huge pages when that adds at most an eighth (an array of a
// million 16-bit values just misses 2 MiB); otherwise only its whole huge
// pages are advised. The system may refuse the advice, which costs only speed.
// Large blocks are written whole at once: the fresh pages of one too small
// for huge pages are mapped in one call rather than one fault each, which
// costs more than the writing on some systems. A system without the call
// maps them as written.
void PopulateForWriting(void* p, size_t n)
{
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

// A large block of at least n bytes; its size in *size (a kept block may be larger).
void* RawAllocLarge(size_t n, size_t* size)
{
    *size = n;
    // No kept block (kKeptBlock bytes at least) is close enough in size to
    // serve a request this small: the look-up and its lock are skipped.
    if (n + KeptSlack(n) >= kKeptBlock && WithinLimit(static_cast<SInt64>(n)))
        if (void* kept = TakeKeptLarge(n, size))
            return kept;
    constexpr size_t kHuge = static_cast<size_t>(kLargeDataBlock);
    const size_t whole = (n + kHuge - 1) / kHuge * kHuge;
    const size_t advised = whole - n <= n / 8 ? whole : n / kHuge * kHuge;
    if (advised == 0) {
        void* p = RawAlloc(n, false);
        if (p != nullptr && n >= kPopulatedBlock) {
            if (!tLeaveUnmapped)
                PopulateForWriting(p, n);
            else
                LeaveUnmapped(p, n);
        }
        return p;
    }
    return AllocWithGrowZone(n, [n, advised]() -> void* {
        void* p = nullptr;
        if (posix_memalign(&p, kHuge, std::max(n, advised)) != 0 || p == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
        madvise(p, advised, MADV_HUGEPAGE);
#endif
        return p;
    });
}

void* RawRealloc(void* old, size_t oldSize, size_t n)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (n <= oldSize || WithinLimit(static_cast<SInt64>(n - oldSize))) {
            void* p = std::realloc(old, n ? n : 1);
            if (p)
                return p;
            if (attempt == 0 && ReleaseKeptMemory())
                continue;
        }
        GrowZoneProcPtr gz = gGrowZone.load();
        if (attempt == 0 && gz && gz(static_cast<int32_t>(n - oldSize)) > 0)
            continue;
        break;
    }
    return nullptr;
}

}  // namespace

OSErr MemError() { return tMemErr; }

static Ptr NewPtrFrom(Size byteCount, bool large)
{
    if (byteCount < 0) { tMemErr = paramErr; return nullptr; }
    const size_t n = sizeof(PtrHeader) + static_cast<size_t>(byteCount);
    size_t made = n;
    const uint32_t small = large ? 0 : SmallClassOf(n);
    void* raw = nullptr;
    if (small != 0) {
        raw = WithinLimit(static_cast<SInt64>(n)) ? TakeSmall(small) : nullptr;
        if (raw == nullptr) raw = RawAlloc(small * kSmallClassBytes, false);
    } else {
        raw = large ? RawAllocLarge(n, &made) : RawAlloc(n, false);
    }
    if (!raw) { tMemErr = memFullErr; return nullptr; }
    auto* hdr = static_cast<PtrHeader*>(raw);
    hdr->mSize = byteCount;
    hdr->mMagic = kPtrMagic;
    hdr->mSmallClass = small;
    gLiveBytes += byteCount;
    tMemErr = noErr;
    return reinterpret_cast<Ptr>(hdr + 1);
}

Ptr NewPtr(Size byteCount) { return NewPtrFrom(byteCount, false); }
Ptr NewLargeDataPtr(Size byteCount) { return NewPtrFrom(byteCount, true); }

Ptr NewPtrClear(Size byteCount)
{
    Ptr p = NewPtr(byteCount);
    if (p)
        std::memset(p, 0, static_cast<size_t>(byteCount));
    return p;
}

static PtrHeader* Header(Ptr p) { return reinterpret_cast<PtrHeader*>(p) - 1; }

void DisposePtr(Ptr p)
{
    if (!p) { tMemErr = noErr; return; }
    PtrHeader* hdr = Header(p);
    if (hdr->mMagic != kPtrMagic) { tMemErr = memAdrErr; return; }
    gLiveBytes -= hdr->mSize;
    hdr->mMagic = 0;
    if (hdr->mSmallClass == 0 || !KeepSmall(hdr, hdr->mSmallClass))
        std::free(hdr);
    tMemErr = noErr;
}

Size GetPtrSize(Ptr p)
{
    if (!p) { tMemErr = nilHandleErr; return 0; }
    tMemErr = noErr;
    return Header(p)->mSize;
}

void SetPtrSize(Ptr p, Size newSize)
{
    if (!p) { tMemErr = nilHandleErr; return; }
    PtrHeader* hdr = Header(p);
    if (newSize < 0 || newSize > hdr->mSize) { tMemErr = memFullErr; return; }
    gLiveBytes -= hdr->mSize - newSize;
    hdr->mSize = newSize;
    tMemErr = noErr;
}

// Handle records and the data of small handles come from the kept blocks
// too: a read makes and disposes a handle for every parameter's channels.
constexpr uint32_t kHandleRecordClass =
    kKeepsDisposedLargeBlocks ? static_cast<uint32_t>((sizeof(HandleRecord) + kSmallClassBytes - 1) / kSmallClassBytes) : 0;
static_assert(kHandleRecordClass <= kSmallClasses);

static void FreeHandleRecord(SmallBlockCache& cache, HandleRecord* rec)
{
    if (kHandleRecordClass == 0 || !KeepSmall(cache, rec, kHandleRecordClass)) std::free(rec);
}

static Handle NewHandleFrom(Size byteCount, bool large)
{
    if (byteCount < 0) { tMemErr = paramErr; return nullptr; }
    SmallBlockCache& cache = tSmallBlocks;
    void* kept = kHandleRecordClass != 0 ? TakeSmall(cache, kHandleRecordClass) : nullptr;
    auto* rec = static_cast<HandleRecord*>(
        kept ? kept : std::malloc(kHandleRecordClass != 0 ? ClassBytes(kHandleRecordClass) : sizeof(HandleRecord)));
    if (!rec) { tMemErr = memFullErr; return nullptr; }
    const size_t n = static_cast<size_t>(byteCount);
    size_t made = 0;
    // Large data this small is a block of the heap as any other (none of it
    // is kept as a large block).
    const uint32_t dataClass = n < kKeptBlock ? HandleClassOf(n) : 0;
    char* data = nullptr;
    if (dataClass != 0) {
        data = WithinLimit(static_cast<SInt64>(n)) ? static_cast<char*>(TakeSmall(cache, dataClass)) : nullptr;
        if (!data)
            data = static_cast<char*>(AllocWithGrowZone(n, [dataClass] { return std::malloc(ClassBytes(dataClass)); }));
        made = n;
    } else {
        data = static_cast<char*>(large ? RawAllocLarge(n, &made) : RawAlloc(n, false));
    }
    if (!data) { FreeHandleRecord(cache, rec); tMemErr = memFullErr; return nullptr; }
    rec->mData = data;
    rec->mSize = byteCount;
    rec->mLockCount = 0;
    rec->mState = 0;
    rec->mDataClass = static_cast<uint8_t>(dataClass);
    rec->mLargeBytes = large && dataClass == 0 ? made : 0;
    gLiveBytes += byteCount;
    tMemErr = noErr;
    return &rec->mData;
}

void ReleaseKeptLargeDataBlocks() { ReleaseKeptMemory(); }

StLargeDataLeftUnmapped::StLargeDataLeftUnmapped(std::vector<UnmappedLargeBlock>* made)
    : fSaved(std::exchange(tLeaveUnmapped, true)), fSavedList(std::exchange(tUnmappedList, made))
{
}

StLargeDataLeftUnmapped::~StLargeDataLeftUnmapped()
{
    tLeaveUnmapped = fSaved;
    tUnmappedList = fSavedList;
}

void MapLargeDataForWriting(const UnmappedLargeBlock* blocks, size_t count)
{
    for (size_t i = 0; i < count; ++i) PopulateForWriting(blocks[i].p, blocks[i].n);
}

Handle NewHandle(Size byteCount) { return NewHandleFrom(byteCount, false); }
Handle NewLargeDataHandle(Size byteCount) { return NewHandleFrom(byteCount, true); }

Handle NewHandleClear(Size byteCount)
{
    Handle h = NewHandle(byteCount);
    if (h && byteCount > 0)
        std::memset(*h, 0, static_cast<size_t>(byteCount));
    return h;
}

void DisposeHandle(Handle h)
{
    if (!h) { tMemErr = nilHandleErr; return; }
    HandleRecord* rec = Rec(h);
    gLiveBytes -= rec->mSize;
    SmallBlockCache& cache = tSmallBlocks;
    if (rec->mDataClass != 0) {
        if (!KeepSmall(cache, rec->mData, rec->mDataClass)) std::free(rec->mData);
    } else if (rec->mLargeBytes == 0 || !KeepLarge(rec->mData, rec->mLargeBytes)) {
        std::free(rec->mData);
    }
    rec->mData = nullptr;
    FreeHandleRecord(cache, rec);
    tMemErr = noErr;
}

Size GetHandleSize(Handle h)
{
    if (!h) { tMemErr = nilHandleErr; return 0; }
    tMemErr = noErr;
    return Rec(h)->mSize;
}

void SetHandleSize(Handle h, Size newSize)
{
    if (!h) { tMemErr = nilHandleErr; return; }
    if (newSize < 0) { tMemErr = paramErr; return; }
    HandleRecord* rec = Rec(h);
    if (newSize == rec->mSize) { tMemErr = noErr; return; }
    // A locked block may not move: only shrinking is allowed then.
    if (rec->mLockCount > 0 && newSize > rec->mSize) { tMemErr = memFullErr; return; }
    void* p = RawRealloc(rec->mData, static_cast<size_t>(rec->mSize), static_cast<size_t>(newSize));
    if (!p) { tMemErr = memFullErr; return; }
    gLiveBytes += static_cast<SInt64>(newSize) - rec->mSize;
    rec->mData = static_cast<char*>(p);
    rec->mSize = newSize;
    rec->mLargeBytes = 0;   // a block of the heap now
    rec->mDataClass = 0;
    tMemErr = noErr;
}

OSErr HandToHand(Handle* theHndl)
{
    if (!theHndl || !*theHndl) return tMemErr = nilHandleErr;
    Handle src = *theHndl;
    Handle dst = NewHandle(GetHandleSize(src));
    if (!dst) return tMemErr;
    if (GetHandleSize(src) > 0)
        std::memcpy(*dst, *src, static_cast<size_t>(GetHandleSize(src)));
    *theHndl = dst;
    return tMemErr = noErr;
}

OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, Size size)
{
    Handle h = NewHandle(size);
    if (!h) return tMemErr;
    if (size > 0)
        std::memcpy(*h, srcPtr, static_cast<size_t>(size));
    *dstHndl = h;
    return tMemErr = noErr;
}

OSErr PtrAndHand(const void* ptr1, Handle hand2, Size size)
{
    if (!hand2) return tMemErr = nilHandleErr;
    Size old = GetHandleSize(hand2);
    SetHandleSize(hand2, old + size);
    if (tMemErr != noErr) return tMemErr;
    if (size > 0)
        std::memcpy(*hand2 + old, ptr1, static_cast<size_t>(size));
    return noErr;
}

OSErr HandAndHand(Handle hand1, Handle hand2)
{
    if (!hand1 || !hand2) return tMemErr = nilHandleErr;
    Size n = GetHandleSize(hand1);
    Size old = GetHandleSize(hand2);
    SetHandleSize(hand2, old + n);
    if (tMemErr != noErr) return tMemErr;
    if (n > 0)
        std::memmove(*hand2 + old, *hand1, static_cast<size_t>(n));
    return noErr;
}

void HLock(Handle h)
{
    if (!h) { tMemErr = nilHandleErr; return; }
    Rec(h)->mLockCount = 1;
    Rec(h)->mState |= static_cast<SInt8>(0x80);
    tMemErr = noErr;
}

void HUnlock(Handle h)
{
    if (!h) { tMemErr = nilHandleErr; return; }
    Rec(h)->mLockCount = 0;
    Rec(h)->mState &= 0x7F;
    tMemErr = noErr;
}

void HLockHi(Handle h) { HLock(h); }
void HNoPurge(Handle h) { if (h) Rec(h)->mState &= ~0x40; tMemErr = h ? noErr : OSErr(nilHandleErr); }
void HPurge(Handle h) { if (h) Rec(h)->mState |= 0x40; tMemErr = h ? noErr : OSErr(nilHandleErr); }

SInt8 HGetState(Handle h)
{
    if (!h) { tMemErr = nilHandleErr; return 0; }
    tMemErr = noErr;
    return Rec(h)->mState;
}

void HSetState(Handle h, SInt8 flags)
{
    if (!h) { tMemErr = nilHandleErr; return; }
    Rec(h)->mState = flags;
    Rec(h)->mLockCount = (flags & 0x80) ? 1 : 0;
    tMemErr = noErr;
}

bool IsHandleLocked(Handle h) { return h && Rec(h)->mLockCount > 0; }

void EmptyHandle(Handle h)
{
    if (!h) { tMemErr = nilHandleErr; return; }
    SetHandleSize(h, 0);
}

void ReallocateHandle(Handle h, Size byteCount) { SetHandleSize(h, byteCount); }
void MoveHHi(Handle) { tMemErr = noErr; }

void BlockMove(const void* src, void* dst, Size count)
{
    if (count > 0) std::memmove(dst, src, static_cast<size_t>(count));
}
void BlockMoveData(const void* src, void* dst, Size count) { BlockMove(src, dst, count); }
void BlockZero(void* dst, Size count)
{
    if (count > 0) std::memset(dst, 0, static_cast<size_t>(count));
}

SInt64 PhysicalMemoryBytes()
{
    // Asked once: the system counts its pages anew on every call, which
    // costs more than reading a small data file.
    static const SInt64 sBytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page = sysconf(_SC_PAGESIZE);
        return (pages > 0 && page > 0) ? static_cast<SInt64>(pages) * page : (SInt64(1) << 30);
    }();
    return sBytes;
}

SInt64 LogicalMemoryBytes()
{
    // Virtual memory is, for our purposes, physical memory plus swap; without
    // a swap figure, treat it as twice the physical size as the design's
    // machines reported it.
    return PhysicalMemoryBytes() * 2;
}

Size MaxBlock()
{
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page = sysconf(_SC_PAGESIZE);
    SInt64 avail = (pages > 0 && page > 0) ? static_cast<SInt64>(pages) * page : 0;
    SInt64 limit = gLimit.load();
    if (limit >= 0)
        avail = std::max<SInt64>(0, limit - gLiveBytes.load());
    return static_cast<Size>(std::min<SInt64>(avail, INT32_MAX));
}

Size FreeMem() { return MaxBlock(); }
SInt64 PlatformAllocatedBytes() { return gLiveBytes.load(); }

void SetGrowZoneProc(GrowZoneProcPtr proc) { gGrowZone.store(proc); }
GrowZoneProcPtr GetGrowZoneProc() { return gGrowZone.load(); }
void SetAllocationLimitForTesting(SInt64 limitBytes) { gLimit.store(limitBytes); }

StHandleLocker::StHandleLocker(Handle h) : mHandle(h), mSavedState(0)
{
    if (mHandle) {
        mSavedState = HGetState(mHandle);
        HLock(mHandle);
    }
}

StHandleLocker::~StHandleLocker()
{
    if (mHandle)
        HSetState(mHandle, mSavedState);
}

StHandleBlock::StHandleBlock(Size size, bool throwFail, bool)
    : mHandle(NewHandle(size))
{
    if (!mHandle && throwFail)
        ThrowException(memFullErr);
}

StHandleBlock::~StHandleBlock()
{
    if (mHandle)
        DisposeHandle(mHandle);
}

void StHandleBlock::Adopt(Handle h)
{
    if (mHandle && mHandle != h)
        DisposeHandle(mHandle);
    mHandle = h;
}

StPointerBlock::StPointerBlock(Size size, bool throwFail, bool clearMem)
    : mPtr(clearMem ? NewPtrClear(size) : NewPtr(size))
{
    if (!mPtr && throwFail)
        ThrowException(memFullErr);
}

StPointerBlock::~StPointerBlock()
{
    if (mPtr)
        DisposePtr(mPtr);
}

void ThrowMemError()
{
    const OSErr err = MemError();
    ThrowException(err != noErr ? static_cast<ExceptionCode>(err) : static_cast<ExceptionCode>(memFullErr));
}
