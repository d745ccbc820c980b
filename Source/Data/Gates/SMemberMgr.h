#pragma once
// The membership matrix of one sample: one row per event, fMaskBytes bytes
// per row, bit b of a row set when the event lies in the gate owning bit b.
// Beside it, the gate object of each bit (the array's items), the mask of
// bits in use (reserved) and the mask of bits whose column is current
// (valid). Also the process-wide looping slots: copies of masks through
// which per-event loops, on the main thread or on workers, test rows
// without touching the mask table.
#include "Platform/Framework/LArray.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Platform/Toolbox/MacTypes.h"

#include <vector>

class FGate;
class SMemberMgr;

// Returned by LoopingSetup (and whatever relies on it) when every looping
// slot is taken.
constexpr OSErr kLoopingSlotsExhaustedErr = -29298;  // kMPInsufficientResourcesErr
// Bytes of storage per looping slot: the widest mask a slot can hold.
constexpr SInt32 kLoopingSlotBytes = 10240;
// Event counts at or below which a complement runs on the calling thread.
constexpr SInt32 kSetNotBitThreshold = 4999;
// Event counts at or below which a population is counted on the calling
// thread: below it one pass costs less than posting the pieces.
constexpr SInt32 kCountThreshold = 49999;

// Work record of worker function 14 (one piece of a column write).
struct MP_GateData {
    SInt32 firstEvent = 0;
    SInt32 lastEvent = -1;  // inclusive
    UInt8 allEvents = 0;    // the mask is clear: every event qualifies
    UInt8 noData = 0;       // the matrix is not loaded
    SInt32 loopSlot = -1;
    SInt16 gateBit = 0;
    SMemberMgr* matrix = nullptr;
    UInt8 inside = 1;  // 1: write membership of the mask; 0: its complement
    UInt8 countOnly = 0;  // count the piece's rows holding the mask; write nothing
    SInt32 counted = 0;   // the piece's count, when countOnly
};

// Worker function 14: writes the gate bit of every event of the piece, or
// (countOnly) counts the piece's events in the slot's mask.
bool MP_ComputeGateMasks(void* record, MPProgress& progress, SInt32 workerNumber);

// How a gate computation cuts a sample's events into pieces for the pool.
struct EventCut {
    SInt32 pieces = 1;
    SInt32 size = 0;
    bool runHere = true;
    SInt32 First(SInt32 k) const { return k * size; }
    SInt32 Last(SInt32 k, SInt32 events) const
    {
        SInt64 end = static_cast<SInt64>(k + 1) * size;
        return static_cast<SInt32>((end < events ? end : events) - 1);
    }
};
// pieces = the pool's available task count when above 1; one piece on the
// calling thread at or below threshold events.
EventCut MakeEventCut(SInt32 events, SInt32 threshold);

// The records of worker function 14 for every piece of the cut: membership
// of the slot's mask (inside) or its complement written into the gate bit.
std::vector<MP_GateData> MakeGateMaskPieces(const EventCut& cut, SInt32 events, bool allEvents, bool noData,
                                            SInt32 slot, SInt16 gateBit, SMemberMgr* matrix, bool inside);

// Tests whether the row holds every bit of the slot's mask copy; the row
// must hold at least as many bytes as the slot's copy.
bool LoopingGMM_BitsSet(const unsigned char* row, SInt32 slot);

class SMemberMgr : public LArray {
public:
    SMemberMgr(UInt32 events, UInt8 fill);
    ~SMemberMgr() override;
    SMemberMgr(const SMemberMgr&) = delete;
    SMemberMgr& operator=(const SMemberMgr&) = delete;

    // Rows.
    virtual void Set(SInt32 event, SInt16 bit, UInt8 value);
    virtual bool Test(SInt32 event, SInt32 mask);
    // Fills bit with the complement of the population of mask (worker
    // function 14 on the pool) and marks it valid; noErr, or the error of
    // taking a looping slot (the bit then stays invalid).
    virtual OSErr SetNotBit(SInt32 mask, SInt16 bit);
    virtual SInt32 Count(SInt32 mask);

    // Gate objects of the bits.
    virtual void SetMember(SInt16 bit, FGate* gate);
    virtual FGate* GetMember(SInt16 bit);

    // Storage.
    virtual void Purge();
    virtual SInt16 Load();

    virtual bool TestMemberValid(SInt16 bit);
    virtual bool TestMemberValid(SInt32 mask);
    virtual void SetMemberValid(SInt16 bit, bool valid);
    virtual SInt16 GetMaskSize();
    virtual void SetNewRowCount(UInt32 n);
    virtual SInt32 GetTotalCount();

    // Looping slots. LoopingSetup answers noErr or kLoopingSlotsExhaustedErr
    // (then slot is -1 and both flags are clear); a setup that copied no
    // mask (either flag set) holds no slot.
    virtual bool LoopingTest(SInt32 event, SInt32 slot);
    virtual OSErr LoopingSetup(SInt32 mask, bool& allEvents, bool& noData, SInt32& slot);
    // LoopingTest of rows first..last at once: members[i] is 1 when row
    // first + i holds the slot's mask, else 0 (also for rows beyond the
    // matrix). No locks; workers may call it.
    void LoopingBytes(SInt32 first, SInt32 last, SInt32 slot, UInt8* members) const;

    virtual void Free(SInt16 bit);
    virtual void FillAll();
    virtual bool SlotAvailable();
    virtual SInt16 Reserve();
    virtual void ExpandMembers(SInt16 n);
    virtual void AddRow();
    virtual void DisposeMember(SInt16 bit);
    virtual bool ValidData();

    // Marks the slot free; -1 is ignored.
    static void LoopingCleanup(SInt32 slot);
    // Makes the looping slots and registers worker function 14 (once).
    static void InitializeGlobals();
    // Grows the slots to 2 x (worker count + 1) of the pool as it is now
    // (worker count 1 without workers). Main thread only, outside any wait.
    static void EnsureLoopingSlots();
    static SInt32 LoopingSlotCount();
    // Frees the looping slots (at quitting, with the mask pool's memory).
    static void ReleaseLoopingSlots();

    // The per-event work of function 14 over rows first..last; no virtual
    // calls and no locks inside.
    void WriteBitRange(const MP_GateData& data);
    // The per-event work of a count over rows first..last: how many hold the
    // slot's mask (every row when allEvents, none when noData).
    SInt32 CountBitRange(const MP_GateData& data) const;

    SInt32 GetReservedMask() const { return fReservedMask; }
    SInt32 GetValidMaskIndex() const { return fValidMask; }
    // Kept for the sample's callers.
    SInt32 GetRowCount() const { return static_cast<SInt32>(fTotalCount); }

protected:
    UInt8* Rows() const { return fRows; }

    UInt32 fTotalCount;
    SInt16 fMaskBytes;
    SInt32 fReservedMask;
    SInt32 fValidMask;
    UInt8 fFillValue;
    Handle fData;

private:
    bool AllocateRows(SInt64 bytes, Handle& out);
    UInt8* fRows = nullptr;  // the locked bytes of fData
};

// Holds one looping slot for its scope, on every path. Check Error() before
// looping: on kLoopingSlotsExhaustedErr nothing may be tested.
class StLoopSetup {
public:
    StLoopSetup(SMemberMgr* matrix, SInt32 mask, bool& allEvents, bool& noData, SInt32& slot);
    ~StLoopSetup();
    StLoopSetup(const StLoopSetup&) = delete;
    StLoopSetup& operator=(const StLoopSetup&) = delete;

    // Releases the held slot and sets up again for another mask.
    OSErr SwitchToMask(SMemberMgr* matrix, SInt32 mask, bool& allEvents, bool& noData,
                       SInt32& slot);
    OSErr Error() const { return fError; }
    SInt32 GetSlot() const { return fSlot; }

private:
    SInt32 fSlot = -1;
    OSErr fError = noErr;
};
