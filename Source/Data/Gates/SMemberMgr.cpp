/*
 * Stores one row of gate bits per event and answers which events hold all the bits of a mask. A
 * gate reserves a bit, its column is written and then marked valid, and tests and counts compare
 * rows with masks from the pool. Large scans are cut into event ranges for MP_ComputeGateMasks,
 * whose workers read a copy of the mask in a looping slot. A slot must stay held until its pieces
 * have ended, and the rows must not be reallocated while pieces run.
 */
#include "Source/Data/Gates/SMemberMgr.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/GateComputeAhead.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr SInt32 kSlotsPerBlock = 8;
// With 8 slots per block this caps the table at 1024 slots.
constexpr SInt32 kMaxSlotBlocks = 128;
constexpr SInt32 kRowPadding = 8;  // storage tail, so no word read leaves the block
constexpr SInt16 kNotEnoughMemoryForGates = 127;
// Gate bits are passed as SInt16, and this is the largest value that type holds.
constexpr SInt32 kMaxGateBit = 32767;

// One looping slot: the compared byte range of a mask copy, zero-padded to
// whole 64-bit words.
struct LoopSlot {
    // This field is also the claim on the slot. It is stored last when a slot is filled, so
    // whoever sees it non-zero also sees the other fields.
    std::atomic<SInt16> size{0};  // 0: free; else the size of the mask held
    UInt8 never = 0;              // the mask has bits beyond the row: no row qualifies
    SInt16 offset = 0;            // first compared byte of a row
    SInt16 compareBytes = 0;      // bytes compared from offset
    UInt64 words[2] = {0, 0};     // the first 16 compared bytes as words
    alignas(8) UInt8 bytes[kLoopingSlotBytes + 8];
};

struct SlotBlock {
    LoopSlot slots[kSlotsPerBlock];
};

// Blocks never move once made, so a holder's slot stays put while the table
// grows.
std::atomic<SlotBlock*> gSlotBlocks[kMaxSlotBlocks];
// Slots below this number can be used. It is stored after the block pointers, so a reader that
// sees the new count also finds the block.
std::atomic<SInt32> gMaxNLoops{0};
// Held while the table grows, is released or has a slot claimed. SlotAt reads without it and
// relies on the atomics.
std::mutex gSlotMutex;
bool gWorkerRegistered = false;

// Slot 10 is entry 2 of block 1. A slot of -1 gives null, which lets cleanup and tests accept a
// slot that was never claimed.
LoopSlot* SlotAt(SInt32 slot)
{
    if (slot < 0 || slot >= gMaxNLoops.load(std::memory_order_acquire))
        return nullptr;
    SlotBlock* block = gSlotBlocks[slot / kSlotsPerBlock].load(std::memory_order_acquire);
    return block ? &block->slots[slot % kSlotsPerBlock] : nullptr;
}

// The bytes of a row or mask compared as unaligned-safe words.
template <int N>
inline UInt64 LoadN(const UInt8* p)
{
    // Zeroed first, so for N below 8 the unread bytes compare as zero. The row and the mask are
    // loaded the same way, so byte order does not affect the comparison, and memcpy permits any
    // alignment.
    UInt64 v = 0;
    std::memcpy(&v, p, N);
    return v;
}

// Takes 8 bytes at a time, then 4, then single bytes: 13 bytes are one step of each. With n of 0
// nothing is compared and the answer is true.
inline bool HoldsBytes(const UInt8* row, const UInt8* mask, SInt32 n)
{
    SInt32 i = 0;
    for (; i + 8 <= n; i += 8) {
        const UInt64 r = LoadN<8>(row + i), m = LoadN<8>(mask + i);
        // The row may hold more bits than the mask but must not lack one. Mask 0110 is held by row
        // 0111, while row 0101 leaves 0100 and fails.
        if ((r & m) != m)
            return false;
    }
    for (; i + 4 <= n; i += 4) {
        const UInt64 r = LoadN<4>(row + i), m = LoadN<4>(mask + i);
        if ((r & m) != m)
            return false;
    }
    for (; i < n; ++i)
        if ((row[i] & mask[i]) != mask[i])
            return false;
    return true;
}

// N > 0: rows compared as one word of N bytes (16: two words); N = 0: any
// width, byte string against byte string.
template <int N>
inline bool RowHolds(const UInt8* row, const UInt8* mask, const UInt64* words, SInt32 n)
{
    // The fixed widths compare against the ready-made words, which hold just the first 16 mask
    // bytes. N must be at least n there, or the last mask bytes would go untested; N of 0 ignores
    // the words.
    if constexpr (N == 0)
        return HoldsBytes(row, mask, n);
    else if constexpr (N > 8)
        return ((LoadN<8>(row) & words[0]) == words[0]) &
               ((LoadN<N - 8>(row + 8) & words[1]) == words[1]);
    else
        return (LoadN<N>(row) & words[0]) == words[0];
}

// Turns the run-time width into a compile-time constant once, outside the row loop, so that loop
// is compiled for each listed width. Unlisted widths, such as 0, 9 or 20, fall to the byte string
// comparison. The callable must return the same type for every width.
template <class F>
inline auto ByWidth(SInt32 n, F&& f)
{
    switch (n) {
        case 1: return f(std::integral_constant<int, 1>());
        case 2: return f(std::integral_constant<int, 2>());
        case 3: return f(std::integral_constant<int, 3>());
        case 4: return f(std::integral_constant<int, 4>());
        case 5: return f(std::integral_constant<int, 5>());
        case 6: return f(std::integral_constant<int, 6>());
        case 7: return f(std::integral_constant<int, 7>());
        case 8: return f(std::integral_constant<int, 8>());
        case 12: return f(std::integral_constant<int, 12>());
        case 16: return f(std::integral_constant<int, 16>());
        default: return f(std::integral_constant<int, 0>());
    }
}

// The compared width for n mask bytes when room bytes may be read from the
// first compared byte: odd widths round up to a whole word (the mask's extra
// bytes are zero), which is much faster than loading 3, 5, 6 or 7 bytes.
inline SInt32 CompareWidth(SInt32 n, SInt64 room)
{
    // Rounding up needs the room: 3 bytes with 4 readable become 4, but with only 3 readable they
    // stay 3. Likewise 9 bytes with room for 10 stay 9, which ByWidth compares as a byte string.
    if (n == 3 && room >= 4)
        return 4;
    if (n > 4 && n < 8 && room >= 8)
        return 8;
    if (n > 8 && n <= 12 && room >= 12)
        return 12;
    if (n > 8 && n <= 16 && room >= 16)
        return 16;
    return n;
}

// The first two 64-bit words of a mask range, zero-padded.
struct MaskWords {
    UInt64 w[2] = {0, 0};
    MaskWords(const UInt8* mask, SInt32 n)
    {
        // Bytes past n stay zero and so demand nothing of a row. Sixteen bytes are enough, because
        // larger widths do not use the words.
        std::memcpy(w, mask, static_cast<size_t>(std::min<SInt32>(std::max<SInt32>(n, 0), 16)));
    }
};

// How many of rows rows, from row (at the first compared byte) stepped by
// stride, hold the mask's n bytes, compared width bytes at a time. A row may
// be read up to width - n bytes beyond its end, so nobody may write the
// matrix meanwhile.
template <class Take>
void EachRowHolding(const UInt8* row, size_t stride, size_t rows, const UInt8* mask, const UInt64* words,
                    SInt32 n, SInt32 width, Take&& take)
{
    ByWidth(width, [&](auto w) {
        constexpr int N = decltype(w)::value;
        // take is called for rows that fail as well, with the row's number counted from the first
        // one passed in.
        for (size_t e = 0; e < rows; ++e, row += stride)
            take(e, RowHolds<N>(row, mask, words, n));
    });
}

SInt32 CountHolding(const UInt8* row, size_t stride, size_t rows, const UInt8* mask, SInt32 n, SInt32 width)
{
    const MaskWords words(mask, n);
    SInt32 count = 0;
    EachRowHolding(row, stride, rows, mask, words.w, n, width,
                   [&](size_t, bool holds) { count += static_cast<SInt32>(holds); });
    return count;
}

// The part of a mask that a row of rowBytes can be compared with: the bytes
// from the first to the last non-zero one. never: a bit beyond the row.
struct MaskRange {
    const UInt8* bytes = nullptr;
    SInt32 offset = 0;
    SInt32 n = 0;  // 0: clear
    bool never = false;
};

// Mask bytes 00 00 05 00 against a four-byte row give offset 2 and n 1, so one byte per row is
// compared. The returned pointer leads into the pool's mask and holds only until that mask is
// resized or released. An unknown mask gives n of 0.
MaskRange RangeOf(SInt32 mask, SInt16 rowBytes)
{
    MaskRange r;
    unsigned char* bytes = nullptr;
    SInt16 size = 0;
    GMM_MaskInfo(mask, bytes, size);
    SInt32 s = size;
    // Zero bytes beyond the row ask for nothing. A set bit there can be met by no row, hence
    // never.
    for (SInt32 i = rowBytes; i < s; ++i)
        if (bytes[i] != 0)
            r.never = true;
    s = std::min<SInt32>(s, rowBytes);
    SInt32 lo = 0, hi = s - 1;
    // In a clear mask lo runs up to s and passes hi, so the range stays empty.
    while (lo < s && bytes[lo] == 0)
        ++lo;
    while (hi >= lo && bytes[hi] == 0)
        --hi;
    if (lo <= hi) {
        r.bytes = bytes + lo;
        r.offset = lo;
        r.n = hi - lo + 1;
    }
    return r;
}

}  // namespace

// ---- looping slots ----

void SMemberMgr::EnsureLoopingSlots()
{
    SInt32 workers = gMPTaskController ? gMPTaskController->WorkerCount() : 0;
    if (workers < 1)
        workers = 1;
    // Seven workers want 16 slots. Four want 10, for which two whole blocks are made but only 10
    // slots are published.
    const SInt32 wanted = std::min(2 * (workers + 1), kSlotsPerBlock * kMaxSlotBlocks);
    std::lock_guard<std::mutex> lock(gSlotMutex);
    SInt32 have = gMaxNLoops.load(std::memory_order_relaxed);
    while (have < wanted) {
        const SInt32 b = have / kSlotsPerBlock;
        if (!gSlotBlocks[b].load(std::memory_order_relaxed)) {
            // When memory runs out the loop stops and the slots made so far are published.
            // LoopingSetup then reports an error if they are all taken.
            auto* block = new (std::nothrow) SlotBlock;
            if (!block)
                break;
            gSlotBlocks[b].store(block, std::memory_order_release);
        }
        have = (b + 1) * kSlotsPerBlock;
    }
    const SInt32 current = gMaxNLoops.load(std::memory_order_relaxed);
    // The count never shrinks here, because a holder may still be using a slot with a higher
    // index.
    gMaxNLoops.store(std::max(current, std::min(have, wanted)), std::memory_order_release);
}

SInt32 SMemberMgr::LoopingSlotCount() { return gMaxNLoops.load(std::memory_order_acquire); }

void SMemberMgr::ReleaseLoopingSlots()
{
    std::lock_guard<std::mutex> lock(gSlotMutex);
    // The count drops to 0 first, so new lookups find nothing before the blocks are deleted. A
    // slot pointer already fetched is not protected by this, so no scan may be running.
    gMaxNLoops.store(0, std::memory_order_release);
    for (auto& b : gSlotBlocks)
        delete b.exchange(nullptr);
}

void SMemberMgr::InitializeGlobals()
{
    // The constructor calls this for every matrix, but the worker function is registered just once
    // per process.
    if (!gWorkerRegistered) {
        MPRegisterWorkerFunction(kMP_ComputeGateMasks, MP_ComputeGateMasks);
        gWorkerRegistered = true;
    }
    EnsureLoopingSlots();
}

void SMemberMgr::LoopingCleanup(SInt32 slot)
{
    // One atomic store frees the slot, without the mutex. The contents stay until the next
    // LoopingSetup overwrites them.
    if (LoopSlot* s = SlotAt(slot))
        s->size.store(0, std::memory_order_release);
}

// Ends in one of four ways: noData without rows, allEvents for a clear mask, a claimed slot, or an
// error. The slot is -1 in all but the third. Rows are looked at first, so a clear mask on an
// unloaded matrix reports noData and not allEvents.
OSErr SMemberMgr::LoopingSetup(SInt32 mask, bool& allEvents, bool& noData, SInt32& slot)
{
    allEvents = false;
    noData = false;
    slot = -1;
    // Neither case copies a mask, so neither needs a slot.
    if (!fRows) {
        noData = true;
        return noErr;
    }
    StBlockTasks block(gSemaphoreSMemberMgr);
    // Finding a free slot and claiming it must happen under one lock, or two callers could take
    // the same slot.
    std::lock_guard<std::mutex> lock(gSlotMutex);
    if (GMM_IsClear(mask)) {
        allEvents = true;
        return noErr;
    }
    const SInt32 count = gMaxNLoops.load(std::memory_order_acquire);
    LoopSlot* s = nullptr;
    for (SInt32 k = 0; k < count; ++k) {
        LoopSlot* candidate = SlotAt(k);
        if (candidate && candidate->size.load(std::memory_order_acquire) == 0) {
            s = candidate;
            slot = k;
            break;
        }
    }
    if (!s)
        return kLoopingSlotsExhaustedErr;

    unsigned char* bytes = nullptr;
    SInt16 size = 0;
    GMM_MaskInfo(mask, bytes, size);
    const MaskRange r = RangeOf(mask, fMaskBytes);
    // Removes the previous holder's bytes, so the tail beyond the new mask is zero and a
    // rounded-up width compares correctly.
    std::memset(s->bytes, 0, sizeof(s->bytes));
    if (r.n > 0)
        std::memcpy(s->bytes, r.bytes, static_cast<size_t>(r.n));
    s->never = r.never ? 1 : 0;
    s->offset = static_cast<SInt16>(r.offset);
    s->compareBytes = static_cast<SInt16>(r.n);
    std::memcpy(s->words, s->bytes, sizeof(s->words));
    // At least 1, since 0 would mark the slot free again. The release store comes last and
    // publishes the fields filled above.
    s->size.store(std::max<SInt16>(size, 1), std::memory_order_release);
    return noErr;
}

// The row pointer is the start of a whole row, as the slot's offset is added here. The row must be
// as wide as those of the matrix the slot was set up for.
bool LoopingGMM_BitsSet(const unsigned char* row, SInt32 slot)
{
    LoopSlot* s = SlotAt(slot);
    if (!s || s->never)
        return false;
    return HoldsBytes(row + s->offset, s->bytes, s->compareBytes);
}

bool SMemberMgr::LoopingTest(SInt32 event, SInt32 slot)
{
    if (!fRows || event < 0 || static_cast<UInt32>(event) >= fTotalCount)
        return false;
    LoopSlot* s = SlotAt(slot);
    if (!s || s->never)
        return false;
    const UInt8* row = fRows + static_cast<size_t>(event) * fMaskBytes + s->offset;
    const SInt32 n = s->compareBytes;
    // The room ends with this row, because a worker may be writing the next one. In an 8-byte row
    // with offset 2, a 5-byte mask has room for 6 and is therefore compared as 5 bytes, not 8.
    return ByWidth(CompareWidth(n, fMaskBytes - s->offset), [&](auto width) {
        return RowHolds<decltype(width)::value>(row, s->bytes, s->words, n);
    });
}

// Writes one byte for each event from first to last inclusive, so members must have last - first +
// 1 bytes. Events outside the matrix get 0.
void SMemberMgr::LoopingBytes(SInt32 first, SInt32 last, SInt32 slot, UInt8* members) const
{
    if (last < first)
        return;
    std::memset(members, 0, static_cast<size_t>(last - first) + 1);
    const LoopSlot* s = SlotAt(slot);
    const SInt64 from = std::max<SInt64>(first, 0);
    const SInt64 to = std::min<SInt64>(last, static_cast<SInt64>(fTotalCount) - 1);
    if (!fRows || !s || s->never || from > to)
        return;
    const size_t stride = static_cast<size_t>(fMaskBytes);
    // Keeps the output aligned with first after clamping: with first at -2, event 0 goes to
    // members[2].
    UInt8* out = members + (from - first);
    // Read within each row, as LoopingTest reads.
    EachRowHolding(fRows + static_cast<size_t>(from) * stride + s->offset, stride, static_cast<size_t>(to - from + 1),
                   s->bytes, s->words, s->compareBytes, CompareWidth(s->compareBytes, fMaskBytes - s->offset),
                   [out](size_t e, bool holds) { out[e] = holds ? 1 : 0; });
}

// A failed setup is not thrown. The caller has to ask Error(), since both flags are then false and
// the slot is -1.
StLoopSetup::StLoopSetup(SMemberMgr* matrix, SInt32 mask, bool& allEvents, bool& noData,
                         SInt32& slot)
{
    SwitchToMask(matrix, mask, allEvents, noData, slot);
}

StLoopSetup::~StLoopSetup() { SMemberMgr::LoopingCleanup(fSlot); }

OSErr StLoopSetup::SwitchToMask(SMemberMgr* matrix, SInt32 mask, bool& allEvents, bool& noData,
                                SInt32& slot)
{
    // The old slot is given back before a new one is sought, so one holder never occupies two.
    // Pieces still using the previous mask must have ended by now.
    SMemberMgr::LoopingCleanup(fSlot);
    fSlot = -1;
    if (!matrix) {
        allEvents = false;
        noData = true;
        slot = -1;
        fError = noErr;
        return fError;
    }
    fError = matrix->LoopingSetup(mask, allEvents, noData, slot);
    fSlot = slot;
    return fError;
}

// ---- construction and storage ----

SMemberMgr::SMemberMgr(UInt32 events, UInt8 fill)
    : LArray(sizeof(FGate*)),
      fTotalCount(events),
      fMaskBytes(1),
      fReservedMask(GMM_NewMask(static_cast<SInt16>(1))),
      fValidMask(GMM_NewMask(static_cast<SInt16>(1))),
      fFillValue(fill),
      fData(nullptr)
{
    // In a new matrix this takes bit 0, which then stands for no bit, so gates start at bit 1. No
    // rows are allocated until Load.
    Reserve();
    InitializeGlobals();
}

SMemberMgr::~SMemberMgr()
{
    // The reserved mask is released after the loop because DisposeMember tests it to find the
    // gates that this matrix deletes.
    Purge();
    const SInt32 bits = fMaskBytes * 8;
    for (SInt32 b = 1; b < bits; ++b)
        DisposeMember(static_cast<SInt16>(b));
    GMM_ReleaseMask(fReservedMask);
    GMM_ReleaseMask(fValidMask);
}

bool SMemberMgr::AllocateRows(SInt64 bytes, Handle& out)
{
    out = nullptr;
    // The padding is counted before the comparison, so the total passed to NewHandleClear fits a
    // 32-bit size.
    if (bytes < 0 || bytes + kRowPadding > INT32_MAX)
        return false;
    out = NewHandleClear(static_cast<Size>(bytes + kRowPadding));
    if (!out)
        return false;
    // fRows keeps a raw pointer into the block, so the handle stays locked for as long as the rows
    // exist.
    HLock(out);
    return true;
}

// Returns noErr without doing anything when rows exist already or there are no events. In the
// latter case fRows stays null, which the row methods check for.
SInt16 SMemberMgr::Load()
{
    if (fData || fTotalCount == 0)
        return noErr;
    // Fresh rows contain just the fill value, so no column counts as computed.
    GMM_ClearMask(fValidMask);
    const SInt64 bytes = static_cast<SInt64>(fMaskBytes) * fTotalCount;
    // MemoryCheck reports a shortage by throwing, and callers of Load expect an error code.
    try {
        SMemoryManager::MemoryCheck(bytes);
    } catch (const LException& e) {
        return static_cast<SInt16>(e.GetErrorCode());
    }
    Handle h = nullptr;
    if (!AllocateRows(bytes, h)) {
        // AllocateRows can refuse a size without asking the memory manager. MemError may then be
        // noErr, so memFullErr is returned instead.
        const OSErr err = MemError();
        return err != noErr ? err : static_cast<SInt16>(memFullErr);
    }
    fData = h;
    fRows = reinterpret_cast<UInt8*>(*h);
    FillAll();
    return noErr;
}

// Drops the rows and the validity of their columns. Gates and reserved bits stay, so a later Load
// can be followed by computing the columns again.
void SMemberMgr::Purge()
{
    if (fData) {
        HUnlock(fData);
        DisposeHandle(fData);
        fData = nullptr;
        fRows = nullptr;
    }
    GMM_ClearMask(fValidMask);
}

void SMemberMgr::FillAll()
{
    AssertMsg_(fData, "fData");
    // Fills the rows only. The padding behind them keeps the zeros it was allocated with.
    std::memset(fRows, fFillValue ? 0xFF : 0, static_cast<size_t>(fMaskBytes) * fTotalCount);
}

bool SMemberMgr::ValidData() { return fData != nullptr; }

void SMemberMgr::SetNewRowCount(UInt32 n)
{
    fTotalCount = n;
    // Existing rows are not carried over: they are replaced by filled ones and no column is valid.
    // An unloaded matrix just takes the new count.
    if (fData) {
        Purge();
        Load();
    }
}

void SMemberMgr::AddRow()
{
    if (!fData)
        return;
    const SInt64 rowBytes = fMaskBytes;
    const SInt64 oldBytes = rowBytes * fTotalCount;
    Handle h = nullptr;
    if (!AllocateRows(oldBytes + rowBytes, h)) {
        // Every column is recomputed after the next Load.
        Purge();
        return;
    }
    UInt8* rows = reinterpret_cast<UInt8*>(*h);
    // The old block must live until this copy is done. Only then are the handle, the row pointer
    // and the count switched to the new one.
    std::memcpy(rows, fRows, static_cast<size_t>(oldBytes));
    std::memset(rows + oldBytes, fFillValue ? 0xFF : 0, static_cast<size_t>(rowBytes));
    HUnlock(fData);
    DisposeHandle(fData);
    fData = h;
    fRows = rows;
    ++fTotalCount;
    // The added row holds fill bits rather than results, so every column has to be computed again.
    GMM_ClearMask(fValidMask);
}

SInt32 SMemberMgr::GetTotalCount() { return static_cast<SInt32>(fTotalCount); }

SInt16 SMemberMgr::GetMaskSize() { return fMaskBytes; }

// ---- gate bits ----

bool SMemberMgr::SlotAvailable() { return true; }

// Returns the lowest unreserved bit, widening the rows when none is left. Bits of freed gates are
// thus reused before the matrix grows.
SInt16 SMemberMgr::Reserve()
{
    const SInt32 bits = fMaskBytes * 8;
    SInt32 bit = -1;
    for (SInt32 b = 0; b < bits && b <= kMaxGateBit; ++b)
        if (!GMM_TestBit(fReservedMask, static_cast<SInt16>(b))) {
            bit = b;
            break;
        }
    if (bit < 0) {
        // Beyond the last gate bit: 0 stands for no bit.
        if (bits > kMaxGateBit)
            return 0;
        // Rows grow from 1 to 2, 4, 6, 8, 12 and 16 bytes and then by 4. A full one-byte row
        // becomes two bytes, and its new bit is 8.
        ExpandMembers(fMaskBytes == 1 ? 1 : fMaskBytes < 8 ? 2 : 4);
        bit = bits;
    }
    GMM_ModifyBit(fReservedMask, static_cast<SInt16>(bit), 1);
    // A reused bit still has the old gate's column in the rows, so it must be invalid until it is
    // computed.
    GMM_ModifyBit(fValidMask, static_cast<SInt16>(bit), 0);
    FGate* none = nullptr;
    // The list counts from 1, so bit b is item b + 1, and the list needs bit + 1 items.
    while (GetCount() < static_cast<UInt32>(bit + 1))
        AddItem(&none);
    return static_cast<SInt16>(bit);
}

void SMemberMgr::ExpandMembers(SInt16 n)
{
    if (n <= 0)
        return;
    const SInt16 oldBytes = fMaskBytes;
    fMaskBytes = static_cast<SInt16>(fMaskBytes + n);
    // The two masks grow with the row width even when no rows are loaded. If allocation fails
    // below, the new width stays and the next Load uses it.
    GMM_ExpandMask(fReservedMask, n);
    GMM_ExpandMask(fValidMask, n);
    if (!fData)
        return;
    Handle h = nullptr;
    if (!AllocateRows(static_cast<SInt64>(fMaskBytes) * fTotalCount, h)) {
        Notify(kNotEnoughMemoryForGates, "");
        Purge();
        return;
    }
    UInt8* rows = reinterpret_cast<UInt8*>(*h);
    const UInt8 fill = fFillValue ? 0xFF : 0;
    // Rows are copied singly because the stride changes: going from 2 to 4 bytes, row 3 moves from
    // byte 6 to byte 12. Existing columns keep their values and their validity.
    for (UInt32 r = 0; r < fTotalCount; ++r) {
        UInt8* to = rows + static_cast<size_t>(r) * fMaskBytes;
        std::memcpy(to, fRows + static_cast<size_t>(r) * oldBytes, static_cast<size_t>(oldBytes));
        // New bytes are already zero from the allocation, so only a non-zero fill has to be
        // written.
        if (fill)
            std::memset(to + oldBytes, fill, static_cast<size_t>(n));
    }
    HUnlock(fData);
    DisposeHandle(fData);
    fData = h;
    fRows = rows;
}

void SMemberMgr::SetMember(SInt16 bit, FGate* gate)
{
    AssertMsg_(bit >= 0 && bit <= fMaskBytes * 8 - 1, "INRANGE(idx, 0, fMaskBytes * 8 - 1)");
    FGate* none = nullptr;
    while (GetCount() < static_cast<UInt32>(bit + 1))
        AddItem(&none);
    // Replaces the pointer without deleting a gate stored there before. The matrix deletes the new
    // one through DisposeMember.
    SetItemAt(bit + 1, &gate);
}

FGate* SMemberMgr::GetMember(SInt16 bit)
{
    // An unreserved bit gives null even if the list has an item for it.
    if (bit < 0 || bit > fMaskBytes * 8 - 1 || !GMM_TestBit(fReservedMask, bit))
        return nullptr;
    FGate* gate = nullptr;
    if (!FetchItemAt(bit + 1, &gate))
        return nullptr;
    return gate;
}

void SMemberMgr::DisposeMember(SInt16 bit)
{
    AssertMsg_(bit >= 0 && bit <= fMaskBytes * 8 - 1, "INRANGE(idx, 0, fMaskBytes * 8 - 1)");
    if (!GMM_TestBit(fReservedMask, bit))
        return;
    FGate* gate = nullptr;
    if (!FetchItemAt(bit + 1, &gate))
        return;
    FGate* none = nullptr;
    // The entry is emptied before the delete, so a lookup of this bit from the gate's destructor
    // finds null. The bit itself stays reserved until Free.
    SetItemAt(bit + 1, &none);
    delete gate;
}

void SMemberMgr::Free(SInt16 bit)
{
    // The order matters: DisposeMember skips unreserved bits, so clearing the reservation first
    // would leave the gate undeleted. Bit 0 is never given back.
    GMM_ModifyBit(fValidMask, bit, 0);
    DisposeMember(bit);
    if (bit != 0)
        GMM_ModifyBit(fReservedMask, bit, 0);
}

// The argument type picks the overload: an SInt16 names one bit, an SInt32 a mask in the pool.
bool SMemberMgr::TestMemberValid(SInt16 bit) { return GMM_TestBit(fValidMask, bit); }

// A mask is valid when every column it names is. A clear mask names none and is therefore valid.
bool SMemberMgr::TestMemberValid(SInt32 mask) { return GMM_BitsSet(mask, fValidMask); }

void SMemberMgr::SetMemberValid(SInt16 bit, bool valid) { GMM_ModifyBit(fValidMask, bit, valid ? 1 : 0); }

// ---- rows ----

void SMemberMgr::Set(SInt32 event, SInt16 bit, UInt8 value)
{
    if (!fRows || event < 0 || static_cast<UInt32>(event) >= fTotalCount || bit < 0 ||
        (bit >> 3) >= fMaskBytes)
        return;
    // Reads and rewrites a whole byte without a lock, so two threads must not set bits in the same
    // byte of one event.
    GMM_ModifyBit(fRows + static_cast<size_t>(event) * fMaskBytes, bit, value);
}

bool SMemberMgr::Test(SInt32 event, SInt32 mask)
{
    if (!fRows || event < 0 || static_cast<UInt32>(event) >= fTotalCount)
        return false;
    // Looks the mask up in the pool for each call, which belongs to the main thread. Workers use
    // LoopingTest with a slot instead.
    const MaskRange r = RangeOf(mask, fMaskBytes);
    if (r.never)
        return false;
    return r.n == 0 ||
           HoldsBytes(fRows + static_cast<size_t>(event) * fMaskBytes + r.offset, r.bytes, r.n);
}

SInt32 SMemberMgr::Count(SInt32 mask)
{
    // A clear mask counts every event even when no rows are loaded, while any other mask counts 0
    // without rows.
    if (GMM_IsClear(mask))
        return static_cast<SInt32>(fTotalCount);
    if (!fRows)
        return 0;
    const MaskRange r = RangeOf(mask, fMaskBytes);
    if (r.never)
        return 0;
    if (r.n == 0)
        return static_cast<SInt32>(fTotalCount);
    const SInt32 events = static_cast<SInt32>(fTotalCount);
    const EventCut cut = MakeEventCut(events, kCountThreshold);
    if (gMPTaskController && !cut.runHere && cut.pieces > 1) {
        EnsureLoopingSlots();
        bool allEvents = false, noData = false;
        SInt32 slot = -1;
        // Lives until the return below, after the wait, so the slot is not reused while pieces
        // still read it.
        StLoopSetup setup(this, mask, allEvents, noData, slot);
        // Without a free slot the count runs here, with the same result.
        if (setup.Error() == noErr && !allEvents && !noData) {
            std::vector<MP_GateData> records =
                MakeGateMaskPieces(cut, events, false, false, slot, 0, this, true);
            // Makes the worker function count into the record instead of writing a column, so the
            // gate bit 0 passed above is not used.
            for (MP_GateData& d : records)
                d.countOnly = 1;
            MPPostRecordsAndWait(kMP_ComputeGateMasks, records, cut.runHere);
            SInt64 count = 0;
            for (const MP_GateData& d : records)
                count += d.counted;
            return static_cast<SInt32>(count);
        }
    }
    // No worker writes while counting, so a row may be read beyond its end
    // into the next one or the storage's padding.
    return CountHolding(fRows + r.offset, static_cast<size_t>(fMaskBytes), fTotalCount, r.bytes, r.n,
                        CompareWidth(r.n, 16));
}

// Runs on workers and so reads the mask from the slot, not from the pool. The range is clamped to
// the matrix, and a piece that lies wholly beyond the end counts 0.
SInt32 SMemberMgr::CountBitRange(const MP_GateData& d) const
{
    if (!fRows || d.noData || fTotalCount == 0)
        return 0;
    const SInt64 first = std::max<SInt64>(d.firstEvent, 0);
    const SInt64 last = std::min<SInt64>(d.lastEvent, static_cast<SInt64>(fTotalCount) - 1);
    if (first > last)
        return 0;
    const size_t n = static_cast<size_t>(last - first + 1);
    if (d.allEvents)
        return static_cast<SInt32>(n);
    const LoopSlot* s = SlotAt(d.loopSlot);
    if (!s || s->never)
        return 0;
    const size_t stride = static_cast<size_t>(fMaskBytes);
    // The pieces only read, so the next piece's rows and the padding may be
    // read as well.
    return CountHolding(fRows + static_cast<size_t>(first) * stride + s->offset, stride, n, s->bytes,
                        s->compareBytes, CompareWidth(s->compareBytes, 16));
}

void SMemberMgr::WriteBitRange(const MP_GateData& d)
{
    if (!fRows || d.gateBit < 0 || (d.gateBit >> 3) >= fMaskBytes || fTotalCount == 0)
        return;
    const SInt64 first = std::max<SInt64>(d.firstEvent, 0);
    const SInt64 last = std::min<SInt64>(d.lastEvent, static_cast<SInt64>(fTotalCount) - 1);
    if (first > last)
        return;
    const size_t stride = static_cast<size_t>(fMaskBytes);
    UInt8* target = fRows + static_cast<size_t>(first) * stride + (d.gateBit >> 3);
    // Gate bit 10 is value 4 in byte 1, and keep is 0xFB, which preserves the other seven gates of
    // that byte.
    const UInt8 value = static_cast<UInt8>(1u << (d.gateBit & 7));
    const UInt8 keep = static_cast<UInt8>(~value);
    const size_t n = static_cast<size_t>(last - first + 1);

    auto fill = [&](bool in) {
        UInt8* t = target;
        for (size_t e = 0; e < n; ++e, t += stride)
            *t = in ? static_cast<UInt8>(*t | value) : static_cast<UInt8>(*t & keep);
    };
    if (d.allEvents || d.noData) {
        // Without data the column becomes 0 whatever inside says. With all events selected it is 1
        // for inside and 0 for outside, as nothing lies outside.
        fill(d.allEvents && d.inside);
        return;
    }
    LoopSlot* s = SlotAt(d.loopSlot);
    if (!s || s->never) {
        // No row can hold this mask, so the column is 0 for inside and 1 for outside.
        fill(!d.inside);
        return;
    }
    const UInt8* mask = s->bytes;
    const SInt32 m = s->compareBytes;
    const MaskWords words(mask, m);
    const UInt8* row = fRows + static_cast<size_t>(first) * stride + s->offset;
    const bool inside = d.inside != 0;
    // Other workers write other rows: read no further than this row's end.
    ByWidth(CompareWidth(m, fMaskBytes - s->offset), [&](auto width) {
        constexpr int N = decltype(width)::value;
        UInt8* t = target;
        const UInt8* r = row;
        for (size_t e = 0; e < n; ++e, t += stride, r += stride) {
            // Comparing with inside gives the complement without a second loop: when inside is
            // false, rows that fail the mask get the bit.
            const bool in = RowHolds<N>(r, mask, words.w, m) == inside;
            *t = in ? static_cast<UInt8>(*t | value) : static_cast<UInt8>(*t & keep);
        }
        return 0;
    });
}

// The record must outlive the piece. A count goes into the piece's own record and is summed after
// the wait, so no lock is needed.
bool MP_ComputeGateMasks(void* record, MPProgress&, SInt32)
{
    auto* d = static_cast<MP_GateData*>(record);
    if (d && d->matrix) {
        if (d->countOnly)
            d->counted = d->matrix->CountBitRange(*d);
        else
            d->matrix->WriteBitRange(*d);
    }
    return false;
}

EventCut MakeEventCut(SInt32 events, SInt32 threshold)
{
    EventCut cut;
    const SInt32 available = gMPTaskController ? gMPTaskController->GetAvailableTaskCount() : 1;
    cut.pieces = available > 1 ? available : 1;
    cut.runHere = false;
    if (events <= threshold || GateComputeAhead::KeepSmallWorkHere(events)) {
        cut.pieces = 1;
        cut.runHere = true;
    }
    // The added 1 makes the pieces cover the remainder: 10 events in 4 pieces give size 3, enough
    // for 12. With no events the size is still 1.
    cut.size = std::max<SInt32>(events, 0) / cut.pieces + 1;
    return cut;
}

// Writes the complement of the mask into one column: an event gets the bit when it lacks at least
// one of the mask's bits. If no slot can be had, the error is returned and the column's validity
// is left as it was.
OSErr SMemberMgr::SetNotBit(SInt32 mask, SInt16 bit)
{
    EnsureLoopingSlots();
    bool allEvents = false, noData = false;
    SInt32 slot = -1;
    StLoopSetup setup(this, mask, allEvents, noData, slot);
    if (setup.Error() != noErr)
        return setup.Error();

    const SInt32 events = static_cast<SInt32>(fTotalCount);
    const EventCut cut = MakeEventCut(events, kSetNotBitThreshold);
    std::vector<MP_GateData> records = MakeGateMaskPieces(cut, events, allEvents, noData, slot, bit, this, false);
    if (!gMPTaskController) {
        for (MP_GateData& d : records)
            WriteBitRange(d);
    } else {
        MPPostRecordsAndWait(kMP_ComputeGateMasks, records, cut.runHere);
    }
    // Set only after the pieces have ended, so nobody takes a half-written column for a computed
    // one.
    SetMemberValid(bit, true);
    return noErr;
}

std::vector<MP_GateData> MakeGateMaskPieces(const EventCut& cut, SInt32 events, bool allEvents, bool noData,
                                            SInt32 slot, SInt16 gateBit, SMemberMgr* matrix, bool inside)
{
    // Sized once and not grown afterwards, because the addresses of the records are what gets
    // posted. The records share one slot, which they only read.
    std::vector<MP_GateData> records(static_cast<size_t>(cut.pieces));
    for (SInt32 k = 0; k < cut.pieces; ++k) {
        MP_GateData& d = records[static_cast<size_t>(k)];
        d.firstEvent = cut.First(k);
        d.lastEvent = cut.Last(k, events);
        d.allEvents = allEvents ? 1 : 0;
        d.noData = noData ? 1 : 0;
        d.loopSlot = slot;
        d.gateBit = gateBit;
        d.matrix = matrix;
        d.inside = inside ? 1 : 0;
    }
    return records;
}
