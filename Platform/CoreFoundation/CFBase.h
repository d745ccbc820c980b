#pragma once
// CoreFoundation-like values: reference-counted immutable or mutable values
// (booleans, numbers, strings, data, arrays, dictionaries, URLs) behind
// opaque references. Retain counts are atomic; values themselves are not
// locked, so a mutable value is used by one thread at a time.
#include "Platform/Toolbox/MacTypes.h"

typedef long CFIndex;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef unsigned long CFTypeID;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex loc, CFIndex len) { return CFRange{loc, len}; }

enum CFComparisonResult : CFIndex {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1
};

enum : CFIndex { kCFNotFound = -1 };

// Every reference converts to the untyped CFTypeRef, as it did on the
// platform the design was made for.
struct QYCFAllocator;

typedef const void* CFTypeRef;
typedef const QYCFAllocator* CFAllocatorRef;

// Allocators are accepted for the calls' sake; every value uses the heap.
constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
constexpr CFAllocatorRef kCFAllocatorSystemDefault = nullptr;
extern const CFAllocatorRef kCFAllocatorNull;  // "do not free" for no-copy calls

// Type IDs of the value kinds.
enum : CFTypeID {
    kQYCFTypeIDNull = 0,
    kQYCFTypeIDBoolean = 21,
    kQYCFTypeIDNumber = 22,
    kQYCFTypeIDString = 7,
    kQYCFTypeIDData = 20,
    kQYCFTypeIDArray = 19,
    kQYCFTypeIDDictionary = 18,
    kQYCFTypeIDURL = 29
};

// Null-safe: CFRetain(null) returns null, CFRelease(null) does nothing.
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
// Equal kinds and equal contents (numbers by value, strings by characters).
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
CFHashCode CFHash(CFTypeRef cf);

// Keeps a reference for a scope and releases it (null-safe).
class StCFRelease {
public:
    explicit StCFRelease(CFTypeRef cf = nullptr) : mRef(cf) {}
    ~StCFRelease() { CFRelease(mRef); }
    StCFRelease(const StCFRelease&) = delete;
    StCFRelease& operator=(const StCFRelease&) = delete;
    CFTypeRef Get() const { return mRef; }
    CFTypeRef Release()
    {
        CFTypeRef r = mRef;
        mRef = nullptr;
        return r;
    }

private:
    CFTypeRef mRef;
};

// Retaining a typed reference gives back the same type.
template <class T>
inline const T* CFRetain(const T* cf)
{
    return static_cast<const T*>(CFRetain(static_cast<CFTypeRef>(cf)));
}
