#include "SClass/ListsAndIterators/SArray.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LStream.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/AppGlobals.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <cstring>
#include <vector>

namespace {

void SArrWriteBE32(LStream& stream, SInt32 value)
{
    const UInt32 v = static_cast<UInt32>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    stream.WriteBlock(b, 4);
}

SInt32 SArrReadBE32(LStream& stream)
{
    unsigned char b[4];
    stream.ReadBlock(b, 4);
    return static_cast<SInt32>((static_cast<UInt32>(b[0]) << 24) | (static_cast<UInt32>(b[1]) << 16) |
                               (static_cast<UInt32>(b[2]) << 8) | static_cast<UInt32>(b[3]));
}

// Byte size of n items, refusing what no single block may hold.
SInt32 SArrBlockBytes(SInt64 items, SInt32 itemSize)
{
    const SInt64 bytes = items * static_cast<SInt64>(itemSize);
    if (items < 0 || bytes >= MoreMemoryThanWeCanConceiveOf)
        Throw_(memFullErr);
    return static_cast<SInt32>(bytes);
}

} // namespace

void SArrayBadConstIndex(const char* file, SInt32 line)
{
    AssertionFailed("idx >= 0 and idx < GetCount()", file, line);
}

SArray::SArray() : fItemSize(1), fLockCount(0), fCount(0), fCapacity(0), fItems(nullptr) {}

SArray::SArray(const SArray& other) : SArray()
{
    Duplicate(other);
}

SArray& SArray::operator=(const SArray& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

SArray::~SArray()
{
    // Never throws from a destructor: the storage goes whatever the locks.
    if (fItems)
        SMemoryManager::MyDisposeHandle(fItems, __FILE__, __LINE__, kStreamValueUntagged);
}

void SArray::Initialize(SInt32 initialCapacity, bool lockForLife, SInt32 itemSize)
{
    fItemSize = itemSize > 0 ? itemSize : 1;
    if (fItems)
        SMemoryManager::MyDisposeHandle(fItems, __FILE__, __LINE__, kStreamValueUntagged);
    fItems = nullptr;
    fCount = 0;
    fCapacity = 0;
    fLockCount = 0;
    ExpandTo(initialCapacity);
    if (lockForLife) {
        if (fItems)
            HLock(fItems);
        fLockCount = -1;
    }
}

void SArray::Lock()
{
    if (fLockCount != -1 && fItems) {
        ++fLockCount;
        HLock(fItems);
    }
}

void SArray::Unlock()
{
    if (fLockCount > 0) {
        --fLockCount;
        if (fLockCount == 0 && fItems)
            HUnlock(fItems);
    }
}

void SArray::ExpandTo(SInt32 n)
{
    if (n <= fCapacity)
        return;
    const SInt64 s = static_cast<SInt64>(n) + fCapacity;
    SInt64 newCapacity;
    if (fItemSize <= 8)
        newCapacity = s > 109 ? n + s / 10 : static_cast<SInt64>(n) + 10;
    else if (fItemSize <= 16)
        newCapacity = s > 119 ? n + s / 20 : static_cast<SInt64>(n) + 5;
    else
        newCapacity = n;
    // The slack may not fit where the request itself does.
    if (newCapacity * fItemSize >= MoreMemoryThanWeCanConceiveOf)
        newCapacity = n;
    const SInt32 newBytes = SArrBlockBytes(newCapacity, fItemSize);
    const SInt32 oldBytes = fCapacity * fItemSize;

    if (!fItems) {
        Handle h = SMemoryManager::MyNewHandle(newBytes, __FILE__, __LINE__, kStreamValueUntagged);
        if (!h)
            Throw_(memFullErr);
        std::memset(*h, 0, static_cast<size_t>(newBytes));
        fItems = h;
        if (fLockCount != 0)
            HLock(fItems);
    } else {
        const bool locked = fLockCount != 0;
        if (locked)
            HUnlock(fItems);
        try {
            SMemoryManager::MySetHandleSize(fItems, newBytes, __FILE__, __LINE__, kStreamValueUntagged);
        } catch (...) {
            if (locked)
                HLock(fItems);
            throw;
        }
        if (locked)
            HLock(fItems);
        std::memset(*fItems + oldBytes, 0, static_cast<size_t>(newBytes - oldBytes));
    }
    fCapacity = static_cast<SInt32>(newCapacity);
}

void SArray::TrimStorage() const
{
    if (!fItems || fCount == fCapacity)
        return;
    if (fCount == 0 && fLockCount == 0) {
        SMemoryManager::MyDisposeHandle(fItems, __FILE__, __LINE__, kStreamValueUntagged);
        fItems = nullptr;
        fCapacity = 0;
        return;
    }
    const bool locked = fLockCount != 0;
    if (locked)
        HUnlock(fItems);
    try {
        SMemoryManager::MySetHandleSize(fItems, fCount * fItemSize, __FILE__, __LINE__, kStreamValueUntagged);
    } catch (...) {
        if (locked)
            HLock(fItems);
        throw;
    }
    if (locked)
        HLock(fItems);
    fCapacity = fCount;
}

void SArray::TrimTo(SInt32 n)
{
    if (n < 0)
        n = 0;
    if (n < fCount) {
        std::memset(ItemAddress(n), 0, static_cast<size_t>(fCount - n) * fItemSize);
        fCount = n;
    }
}

void SArray::Clear()
{
    AssertMsg_(fLockCount <= 0, "fLockCount <= 0");
    if (fItems)
        SMemoryManager::MyDisposeHandle(fItems, __FILE__, __LINE__, kStreamValueUntagged);
    fItems = nullptr;
    fCount = 0;
    fCapacity = 0;
}

void SArray::EmptyOut()
{
    if (fItems)
        std::memset(*fItems, 0, static_cast<size_t>(fCapacity) * fItemSize);
    fCount = 0;
}

void SArray::AdoptAsContents(Handle h)
{
    AssertMsg_(fLockCount <= 0, "fLockCount <= 0");
    if (fItems && fItems != h)
        SMemoryManager::MyDisposeHandle(fItems, __FILE__, __LINE__, kStreamValueUntagged);
    fItems = h;
    const SInt32 n = h ? GetHandleSize(h) / fItemSize : 0;
    fCount = n;
    fCapacity = n;
    if (fItems && fLockCount != 0)
        HLock(fItems);
}

void* SArray::GetPointerTo(SInt32 index)
{
    if (index < 0 && index != NextNewElement)
        AssertionFailed("idx >= 0 or idx == SArray::NextNewElement", __FILE__, __LINE__);
    if (index == NextNewElement)
        index = fCount;
    const SInt64 slack = betaTestVersion ? 10 : 10000000;
    if (static_cast<SInt64>(index) - fCapacity > slack)
        AssertionFailed("false", __FILE__, __LINE__);
    if (index >= fCount) {
        ExpandTo(index + 1);
        fCount = index + 1;
    }
    return ItemAddress(index);
}

void SArray::InsertItem(SInt32 index, const void* item)
{
    if (index == NextNewElement)
        index = fCount;
    AssertMsg_(index >= 0 && index <= fCount, "idx >= 0 and idx <= GetCount()");
    // The item may lie in this array's storage, which may move.
    char small[64];
    std::vector<char> large;
    char* copy = small;
    if (fItemSize > static_cast<SInt32>(sizeof small)) {
        large.resize(static_cast<size_t>(fItemSize));
        copy = large.data();
    }
    std::memcpy(copy, item, static_cast<size_t>(fItemSize));
    ExpandTo(fCount + 1);
    char* at = ItemAddress(index);
    std::memmove(at + fItemSize, at, static_cast<size_t>(fCount - index) * fItemSize);
    std::memcpy(at, copy, static_cast<size_t>(fItemSize));
    ++fCount;
}

void SArray::DeleteItem(SInt32 index)
{
    if (static_cast<UInt32>(index) >= static_cast<UInt32>(fCount))
        return;
    char* at = ItemAddress(index);
    std::memmove(at, at + fItemSize, static_cast<size_t>(fCount - index - 1) * fItemSize);
    std::memset(ItemAddress(fCount - 1), 0, static_cast<size_t>(fItemSize));
    --fCount;
}

SInt32 SArray::FetchIndexOf(const void* item) const
{
    for (SInt32 i = 0; i < fCount; ++i)
        if (std::memcmp(ItemAddress(i), item, static_cast<size_t>(fItemSize)) == 0)
            return i;
    return -1;
}

void SArray::CopyFrom(const SArray& other)
{
    Duplicate(other);
}

void SArray::Duplicate(const SArray& other)
{
    if (this == &other)
        return;
    Clear();
    fItemSize = other.fItemSize;
    fLockCount = 0;
    ExpandTo(other.fCount);
    fCount = other.fCount;
    if (fCount > 0)
        std::memcpy(*fItems, *other.fItems, static_cast<size_t>(fCount) * fItemSize);
}

void SArray::DuplicateNoClear(const SArray& other)
{
    if (this == &other)
        return;
    if (fItemSize != other.fItemSize) {
        // Slots of another size cannot be kept.
        Duplicate(other);
        return;
    }
    ExpandTo(other.fCount);
    fCount = other.fCount;
    if (fCount > 0)
        std::memcpy(*fItems, *other.fItems, static_cast<size_t>(fCount) * fItemSize);
}

bool SArray::StreamTo(LStream& stream) const
{
    SArrWriteBE32(stream, fCount);
    if (fCount >= 1)
        WriteSelf(stream);
    return true;
}

void SArray::WriteSelf(LStream& stream) const
{
    const SInt32 bytes = fItems ? fCapacity * fItemSize : 0;
    SArrWriteBE32(stream, bytes);
    if (bytes > 0)
        stream.WriteBlock(*fItems, bytes);
}

bool SArray::StreamFrom(LStream& stream)
{
    const SInt32 count = SArrReadBE32(stream);
    if (count < 0)
        Throw_(err_BadStreamData);
    Handle h = nullptr;
    if (count > 0) {
        const SInt32 length = SArrReadBE32(stream);
        const SInt64 remaining = static_cast<SInt64>(stream.GetLength()) - stream.GetMarker();
        // Damaged data: no room for the items it claims, or more bytes than
        // the stream holds.
        if (length < 0 || length > remaining ||
            static_cast<SInt64>(length) < static_cast<SInt64>(count) * fItemSize)
            Throw_(err_BadStreamData);
        h = SMemoryManager::MyNewHandle(length, __FILE__, __LINE__, kStreamValueUntagged);
        if (!h)
            Throw_(memFullErr);
        try {
            if (length > 0)
                stream.ReadBlock(*h, length);
        } catch (...) {
            SMemoryManager::MyDisposeHandle(h, __FILE__, __LINE__, kStreamValueUntagged);
            throw;
        }
    }
    if (fLockCount > 0) {
        SMemoryManager::MyDisposeHandle(h, __FILE__, __LINE__, kStreamValueUntagged);
        AssertionFailed("fLockCount <= 0", __FILE__, __LINE__);
    }
    if (fItems)
        SMemoryManager::MyDisposeHandle(fItems, __FILE__, __LINE__, kStreamValueUntagged);
    fItems = h;
    if (fItems && fLockCount != 0)
        HLock(fItems);
    fCount = count;
    fCapacity = count;
    SwapDataBigToHost();
    return true;
}

void SArray::SwapDataBigToHost() {}
void SArray::SwapDataHostToBig() {}

// ---------------------------------------------------------------------------

Ptr StPtrAllocate(SInt64 byteCount, bool clear, const char* file, SInt32 line)
{
    if (byteCount <= 0 || byteCount >= MoreMemoryThanWeCanConceiveOf)
        return nullptr;
    const SInt32 n = static_cast<SInt32>(byteCount);
    return clear ? SMemoryManager::MyNewPtrClear(n, file, line, kStreamValueUntagged)
                 : SMemoryManager::MyNewPtr(n, file, line, kStreamValueUntagged);
}

void StPtrFree(Ptr& p, const char* file, SInt32 line)
{
    if (p)
        SMemoryManager::MyDisposePtr(p, file, line, kStreamValueUntagged);
    p = nullptr;
}
