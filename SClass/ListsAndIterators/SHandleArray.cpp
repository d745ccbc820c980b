/*
 * Keeps handles and type codes in two parallel growable arrays of equal length, so that one index
 * serves both. operator[] and Assign pass through CheckIndex, which resolves the append index and
 * creates the empty items needed to reach it; the const getters, Delete and MoveItem test the
 * range themselves and do not grow the list. The list owns what it stores, so Delete, Clear, the
 * destructor and a replacing Assign dispose of handles through SMemoryManager.
 */
#include "SClass/ListsAndIterators/SHandleArray.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/UFailedCheck.h"

SHandleArray::SHandleArray(SInt32 n)
{
    Initialize(n);
}

SHandleArray::SHandleArray(const SHandleArray& other)
{
    CopyArray(other);
}

SHandleArray& SHandleArray::operator=(const SHandleArray& other)
{
    if (this != &other)
        CopyArray(other);
    return *this;
}

SHandleArray::~SHandleArray()
{
    for (SInt32 i = 0; i < mHandles.GetCount(); ++i) {
        Handle h = mHandles.GetData()[i];
        if (h)
            SMemoryManager::MyDisposeHandle(h, __FILE__, __LINE__, kStreamValueUntagged);
    }
}

void SHandleArray::Initialize(SInt32 n)
{
    Clear();
    ExpandTo(n);
}

void SHandleArray::AppendEmpty()
{
    Handle h = SMemoryManager::MyNewHandle(0, __FILE__, __LINE__, kStreamValueUntagged);
    if (!h)
        Throw_(memFullErr);
    // The type goes in first, so a failure while adding the handle leaves mTypes one longer than
    // mHandles. The catch block removes that extra type to keep the arrays parallel, then disposes
    // of h, which no item holds yet.
    try {
        mTypes[NextNewElement] = kNoType;
        mHandles[NextNewElement] = h;
    } catch (...) {
        if (mTypes.GetCount() > mHandles.GetCount())
            mTypes.DeleteItem(mTypes.GetCount() - 1);
        SMemoryManager::MyDisposeHandle(h, __FILE__, __LINE__, kStreamValueUntagged);
        throw;
    }
}

void SHandleArray::ExpandTo(SInt32 n)
{
    while (GetCount() < n)
        AppendEmpty();
}

void SHandleArray::Clear()
{
    for (SInt32 i = mHandles.GetCount() - 1; i >= 0; --i) {
        Handle h = mHandles.GetData()[i];
        if (h)
            SMemoryManager::MyDisposeHandle(h, __FILE__, __LINE__, kStreamValueUntagged);
    }
    mHandles.Clear();
    mTypes.Clear();
}

void SHandleArray::CheckIndex(SInt32& i)
{
    if (i < 0 && i != NextNewElement)
        AssertionFailed("idx >= 0 or idx == NextNewElement", __FILE__, __LINE__);
    const SInt32 ct = GetCount();
    if (i == NextNewElement)
        i = ct;
    // Bounds how many items a stray index can create. With 5 items, index 103 passes (103 - 5 =
    // 98) and adds 99 items, while 104 is reported.
    if (i - ct >= kMaxHandlesToAddByImplication - 1)
        AssertionFailed("arrayIndex - ct < kMaxHandlesToAddByImplication", __FILE__, __LINE__);
    ExpandTo(i + 1);
}

Handle SHandleArray::operator[](SInt32 i)
{
    CheckIndex(i);
    return mHandles.GetData()[i];
}

void SHandleArray::Assign(SInt32 i, Handle h, UInt32 type)
{
    CheckIndex(i);
    // The slot is looked up after CheckIndex because growing the array can move its storage.
    Handle& slot = mHandles.GetData()[i];
    // Storing the handle an item already holds must not free it, so only its type changes then.
    if (slot && slot != h)
        SMemoryManager::MyDisposeHandle(slot, __FILE__, __LINE__, kStreamValueUntagged);
    slot = h;
    mTypes.GetData()[i] = type;
}

Handle SHandleArray::GetHandle(SInt32 i) const
{
    return (i >= 0 && i < GetCount()) ? mHandles.GetData()[i] : nullptr;
}

UInt32 SHandleArray::GetType(SInt32 i) const
{
    return (i >= 0 && i < GetCount()) ? mTypes.GetData()[i] : kNoType;
}

bool SHandleArray::Delete(SInt32 i)
{
    if (i < 0 || i >= GetCount())
        return false;
    Handle h = mHandles.GetData()[i];
    if (h)
        SMemoryManager::MyDisposeHandle(h, __FILE__, __LINE__, kStreamValueUntagged);
    mHandles.DeleteItem(i);
    mTypes.DeleteItem(i);
    return true;
}

void SHandleArray::RemoveItemsAfter(SInt32 i)
{
    if (i < -1)
        i = -1;
    // Going from the end down keeps the indices still to be deleted from shifting.
    for (SInt32 k = GetCount() - 1; k > i; --k)
        Delete(k);
}

void SHandleArray::MoveItem(SInt32 from, SInt32 to)
{
    const SInt32 ct = GetCount();
    if (from < 0 || from >= ct || to < 0 || from == to)
        return;
    if (to >= ct)
        to = ct - 1;
    // The handle changes place without being disposed of. Since removal comes before insertion,
    // `to` is the index in the finished order: moving 0 to 2 in A B C D gives B C A D.
    const Handle h = mHandles.GetData()[from];
    const UInt32 type = mTypes.GetData()[from];
    mHandles.DeleteItem(from);
    mTypes.DeleteItem(from);
    mHandles.InsertItem(to, h);
    mTypes.InsertItem(to, type);
}

void SHandleArray::CopyArray(const SHandleArray& other)
{
    if (this == &other)
        return;
    // This disposes of the current items, which is why copying from itself returns early. Each
    // empty handle made here is then freed as Assign puts a duplicate in its place.
    Initialize(other.GetCount());
    for (SInt32 i = 0; i < other.GetCount(); ++i)
        Assign(i, SMemoryManager::DupHandle(other.GetHandle(i)), other.GetType(i));
}
