#pragma once
// Scoped owners of plain blocks from the memory manager, for work buffers.
// No bounds checks; a refused block is null (callers that need it test it).
#include "Platform/Toolbox/MacTypes.h"

#include <cstring>

// Block allocation through the memory manager (null when refused or when the
// byte count is negative or too large).
Ptr StPtrAllocate(SInt64 byteCount, bool clear, const char* file, SInt32 line);
void StPtrFree(Ptr& p, const char* file, SInt32 line);

template <class T>
class StPtrTNoCheck {
public:
    explicit StPtrTNoCheck(SInt32 n = 0) : mPtr(nullptr), mCount(n) { mPtr = Allocate(n, false); }
    StPtrTNoCheck(SInt32 n, bool clear) : mPtr(nullptr), mCount(n) { mPtr = Allocate(n, clear); }
    // A new block holding a copy of n items at source.
    StPtrTNoCheck(const T* source, SInt32 n) : mPtr(nullptr), mCount(n)
    {
        mPtr = Allocate(n, false);
        if (mPtr && source && n > 0)
            std::memcpy(static_cast<void*>(mPtr), source, static_cast<size_t>(n) * sizeof(T));
    }
    StPtrTNoCheck(const StPtrTNoCheck&) = delete;
    StPtrTNoCheck& operator=(const StPtrTNoCheck&) = delete;
    virtual ~StPtrTNoCheck() { Free(); }

    // A new block of n items replaces the old one; the contents are lost.
    virtual void ResetSize(SInt32 n) { Reset(n, false); }
    virtual void ResetSizeClear(SInt32 n) { Reset(n, true); }
    virtual SInt32 GetCount() const { return mCount; }

    T* Get() const { return mPtr; }
    operator T*() const { return mPtr; }
    T& operator[](SInt32 i) const { return mPtr[i]; }
    T* operator->() const { return mPtr; }

private:
    static T* Allocate(SInt32 n, bool clear)
    {
        if (n <= 0)
            return nullptr;
        return reinterpret_cast<T*>(StPtrAllocate(static_cast<SInt64>(n) * static_cast<SInt64>(sizeof(T)),
                                                  clear, __FILE__, __LINE__));
    }
    void Free()
    {
        Ptr p = reinterpret_cast<Ptr>(mPtr);
        StPtrFree(p, __FILE__, __LINE__);
        mPtr = nullptr;
    }
    void Reset(SInt32 n, bool clear)
    {
        Free();
        mCount = n;
        mPtr = Allocate(n, clear);
    }

    T* mPtr;
    SInt32 mCount;
};

// Owns an untyped block of bytes from the memory manager; frees it on
// destruction.
class StPtr {
public:
    explicit StPtr(SInt32 byteCount, bool clear = false)
        : mPtr(byteCount > 0 ? StPtrAllocate(byteCount, clear, __FILE__, __LINE__) : nullptr) {}
    StPtr(const StPtr&) = delete;
    StPtr& operator=(const StPtr&) = delete;
    virtual ~StPtr() { StPtrFree(mPtr, __FILE__, __LINE__); }

    Ptr Get() const { return mPtr; }
    operator Ptr() const { return mPtr; }

private:
    Ptr mPtr;
};
