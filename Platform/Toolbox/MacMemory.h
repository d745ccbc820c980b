#pragma once
// Memory blocks of the toolbox: pointer blocks and relocatable handles.
// A Handle points at a master pointer, so **h reaches the bytes. Blocks here
// never move while locked; a resize may move an unlocked block.
#include "Platform/Toolbox/MacTypes.h"

// Last error of a memory call on this thread (noErr, memFullErr, nilHandleErr...).
OSErr MemError();
// Throws the last memory error, or memFullErr when there is none.
[[noreturn]] void ThrowMemError();

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);
// Only shrinking succeeds in place; growing fails with memFullErr as the
// design's non-relocatable blocks did.
void SetPtrSize(Ptr p, Size newSize);

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size newSize);
OSErr HandToHand(Handle* theHndl);
OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, Size size);
OSErr PtrAndHand(const void* ptr1, Handle hand2, Size size);
OSErr HandAndHand(Handle hand1, Handle hand2);
void HLock(Handle h);
void HUnlock(Handle h);
void HLockHi(Handle h);
void HNoPurge(Handle h);
void HPurge(Handle h);
SInt8 HGetState(Handle h);
void HSetState(Handle h, SInt8 flags);
bool IsHandleLocked(Handle h);
void EmptyHandle(Handle h);
void ReallocateHandle(Handle h, Size byteCount);
void MoveHHi(Handle h);
void BlockMove(const void* src, void* dst, Size count);
void BlockMoveData(const void* src, void* dst, Size count);
void BlockZero(void* dst, Size count);

// The largest block that could be allocated now.
Size MaxBlock();
Size FreeMem();
// Bytes in live blocks of this allocator (all threads).
SInt64 PlatformAllocatedBytes();

// Physical and logical (virtual) memory of the machine, in bytes.
SInt64 PhysicalMemoryBytes();
SInt64 LogicalMemoryBytes();

// Grow zone: called when an allocation fails, with the bytes needed; returns
// the bytes it freed. The allocator retries once when something was freed.
typedef int32_t (*GrowZoneProcPtr)(int32_t bytesNeeded);
void SetGrowZoneProc(GrowZoneProcPtr proc);
GrowZoneProcPtr GetGrowZoneProc();

// Tests: make allocations fail once the allocator's live total would exceed
// limitBytes (negative switches the limit off).
void SetAllocationLimitForTesting(SInt64 limitBytes);

// Keeps a handle locked for a scope, restoring its previous state.
class StHandleLocker {
public:
    explicit StHandleLocker(Handle h);
    ~StHandleLocker();
    StHandleLocker(const StHandleLocker&) = delete;
    StHandleLocker& operator=(const StHandleLocker&) = delete;

private:
    Handle mHandle;
    SInt8 mSavedState;
};

// Owns a handle for a scope; Release() gives it up.
class StHandleBlock {
public:
    explicit StHandleBlock(Size size, bool throwFail = true, bool useTempMem = false);
    explicit StHandleBlock(Handle h) : mHandle(h) {}
    ~StHandleBlock();
    StHandleBlock(const StHandleBlock&) = delete;
    StHandleBlock& operator=(const StHandleBlock&) = delete;

    Handle Get() const { return mHandle; }
    operator Handle() const { return mHandle; }
    Handle Release() { Handle h = mHandle; mHandle = nullptr; return h; }
    void Adopt(Handle h);

private:
    Handle mHandle;
};

// Owns a pointer block for a scope.
class StPointerBlock {
public:
    explicit StPointerBlock(Size size, bool throwFail = true, bool clearMem = false);
    ~StPointerBlock();
    StPointerBlock(const StPointerBlock&) = delete;
    StPointerBlock& operator=(const StPointerBlock&) = delete;
    Ptr Get() const { return mPtr; }
    operator Ptr() const { return mPtr; }
    Ptr Release() { Ptr p = mPtr; mPtr = nullptr; return p; }

private:
    Ptr mPtr;
};
