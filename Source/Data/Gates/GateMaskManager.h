#pragma once
// The process-wide pool of gate masks. A mask is a set of gate bits laid out
// like a row of the membership matrix (bit b in byte b >> 3 under 1 << (b & 7))
// and is named by its index in the pool. Holders own the index and release
// it. A clear mask (no bytes, or every byte zero) selects every event.
// The table belongs to the main thread; workers test rows against copies
// held in the looping slots of the membership matrix.
#include "Platform/Toolbox/MacTypes.h"

// Number of slots of the table: 0 until the first mask, then 20, 40...
SInt32 GMM_SlotCount();

// A new mask of size zero bytes in the first free slot.
// Note: the two overloads differ by argument type only; pass the size as
// SInt16 and the index as SInt32.
SInt32 GMM_NewMask(SInt16 size);
// A new mask holding a copy of mask index; -1 when index holds no mask.
SInt32 GMM_NewMask(SInt32 index);
// Frees the mask; an index that holds no mask is ignored.
void GMM_ReleaseMask(SInt32 index);
bool GMM_MaskValid(SInt32 index);
void GMM_ClearMask(SInt32 index);
// Sets (value non-zero) or clears bit; a bit beyond the mask is ignored.
void GMM_ModifyBit(SInt32 index, SInt16 bit, unsigned char value);
// The same on any byte row (a matrix row); the caller sizes the row.
void GMM_ModifyBit(unsigned char* bytes, SInt16 bit, unsigned char value);
bool GMM_TestBit(SInt32 index, SInt16 bit);
// Grows the mask by n zero bytes at its end.
void GMM_ExpandMask(SInt32 index, SInt16 n);
bool GMM_IsClear(SInt32 index);
// A mask that lets every event through: none (negative), an unknown index
// or a clear mask.
inline bool MaskSelectsAll(SInt32 mask) { return mask < 0 || !GMM_MaskValid(mask) || GMM_IsClear(mask); }

// Holds a mask of the pool and releases it at the end of its scope (-1: none).
class StMask {
public:
    explicit StMask(SInt32 index) : fIndex(index) {}
    ~StMask()
    {
        if (fIndex >= 0) GMM_ReleaseMask(fIndex);
    }
    StMask(const StMask&) = delete;
    StMask& operator=(const StMask&) = delete;
    SInt32 Get() const { return fIndex; }
    operator SInt32() const { return fIndex; }

private:
    SInt32 fIndex;
};
// True when the mask is clear, else when every mask byte is contained in
// the row byte at the same position.
bool GMM_BitsSet(SInt32 index, const unsigned char* row);
// True when a is clear, else when every byte of a within the common length
// is contained in b's byte and every byte of a beyond b is zero.
bool GMM_BitsSet(SInt32 a, SInt32 b);
// a[i] &= b[i] below b's size; bytes of a beyond b become 0.
void GMM_And(SInt32 a, SInt32 b);
// a[i] |= b[i] below the smaller size; a keeps its size. The OR of two
// population masks is the mask of their intersection.
void GMM_Or(SInt32 a, SInt32 b);
// The mask's bytes and size; null and 0 for an index holding no mask. The
// pointer stays valid until the mask is changed in size or released.
void GMM_MaskInfo(SInt32 index, unsigned char*& bytes, SInt16& size);
// At quitting: frees the table and the looping slots.
void GMM_ReleaseAllocatedMemory();
