/*
 * Implements an indexed list of untyped pointers whose retain, release and equality come from an
 * optional callback table copied into each array. Values are retained on the way in and released
 * when replaced, removed or when the array is destroyed; the getters hand out stored pointers
 * without retaining them. Calls check for null and for the range first, so a bad index leads to
 * null, kCFNotFound or no change.
 */
#include "Platform/CoreFoundation/CFInternal.h"

#include <utility>

namespace {

// An empty range may start at the very end: with 3 values, {3, 0} passes, while {2, 2} fails
// because 4 > 3.
bool InRange(CFArrayRef a, CFRange r)
{
    return a && r.location >= 0 && r.length >= 0 &&
           r.location + r.length <= static_cast<CFIndex>(a->values.size());
}

}  // namespace

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, RetainCF, ReleaseCF, nullptr, EqualCF};

QYCFArray::~QYCFArray()
{
    for (const void* v : values)
        Release(v);
}

// Callers must store the returned pointer, not the one they passed, because a retain callback may
// hand back a different object, such as a copy.
const void* QYCFArray::Retain(const void* v) const
{
    return hasCallBacks && callBacks.retain ? callBacks.retain(nullptr, v) : v;
}

void QYCFArray::Release(const void* v) const
{
    if (hasCallBacks && callBacks.release)
        callBacks.release(nullptr, v);
}

bool QYCFArray::ValuesEqual(const void* a, const void* b) const
{
    // The same address counts as equal without asking the callback. Without a callback this is the
    // only way to be equal.
    if (a == b)
        return true;
    return hasCallBacks && callBacks.equal ? callBacks.equal(a, b) : false;
}

bool QYCFArray::Equals(const QYCFObject& other) const
{
    // The cast relies on the caller having compared the type IDs, as CFEqual does. Order counts,
    // and this array's equal callback decides, not the other's.
    auto& o = static_cast<const QYCFArray&>(other);
    if (values.size() != o.values.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!ValuesEqual(values[i], o.values[i]))
            return false;
    }
    return true;
}

CFTypeID CFArrayGetTypeID() { return kQYCFTypeIDArray; }

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks)
{
    auto* a = new QYCFArray;
    if (callBacks) {
        // The table is copied, so the caller's struct need not outlive this call.
        a->callBacks = *callBacks;
        a->hasCallBacks = true;
    }
    // capacity only reserves room; the array can grow past it, and zero or less reserves nothing.
    if (capacity > 0)
        a->values.reserve(static_cast<size_t>(capacity));
    return a;
}

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks)
{
    // A null values pointer is accepted when numValues is 0 and gives an empty array.
    if (numValues < 0 || (numValues > 0 && !values))
        return nullptr;
    CFMutableArrayRef a = CFArrayCreateMutable(allocator, numValues, callBacks);
    for (CFIndex i = 0; i < numValues; ++i)
        CFArrayAppendValue(a, values[i]);
    return a;
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                           CFArrayRef theArray)
{
    // The copy takes over the source's callbacks so that its releases match its retains. A null
    // source gives an empty array of plain pointers.
    CFMutableArrayRef a = CFArrayCreateMutable(
        allocator, capacity, theArray && theArray->hasCallBacks ? &theArray->callBacks : nullptr);
    if (theArray) {
        for (const void* v : theArray->values)
            CFArrayAppendValue(a, v);
    }
    return a;
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef allocator, CFArrayRef theArray)
{
    // Unlike the mutable copy, a null source gives null here.
    if (!theArray)
        return nullptr;
    return CFArrayCreateMutableCopy(allocator, 0, theArray);
}

CFIndex CFArrayGetCount(CFArrayRef theArray)
{
    return theArray ? static_cast<CFIndex>(theArray->values.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx)
{
    if (!theArray || idx < 0 || idx >= static_cast<CFIndex>(theArray->values.size()))
        return nullptr;
    return theArray->values[static_cast<size_t>(idx)];
}

void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void** values)
{
    // The range is not clipped: with 5 values, {3, 3} copies nothing and leaves the buffer as it
    // was. The buffer needs room for range.length pointers.
    if (!values || !InRange(theArray, range))
        return;
    for (CFIndex i = 0; i < range.length; ++i)
        values[i] = theArray->values[static_cast<size_t>(range.location + i)];
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void* value)
{
    if (!InRange(theArray, range))
        return kCFNotFound;
    // The result counts from the start of the array, not of the range: looking for A in [A, B, A]
    // with range {1, 2} gives 2.
    for (CFIndex i = range.location; i < range.location + range.length; ++i) {
        if (theArray->ValuesEqual(theArray->values[static_cast<size_t>(i)], value))
            return i;
    }
    return kCFNotFound;
}

Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void* value)
{
    return CFArrayGetFirstIndexOfValue(theArray, range, value) != kCFNotFound;
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value)
{
    if (theArray)
        theArray->values.push_back(theArray->Retain(value));
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value)
{
    if (!theArray || idx < 0 || idx > static_cast<CFIndex>(theArray->values.size()))
        return;
    // Values from idx on move up by one: X inserted at 1 in [A, B] gives [A, X, B].
    theArray->values.insert(theArray->values.begin() + idx, theArray->Retain(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value)
{
    if (!theArray || idx < 0 || idx > static_cast<CFIndex>(theArray->values.size()))
        return;
    if (idx == static_cast<CFIndex>(theArray->values.size())) {
        CFArrayAppendValue(theArray, value);
        return;
    }
    // Retain comes before release: if the new value is the old one and the array holds its last
    // reference, releasing first would destroy it.
    const void* retained = theArray->Retain(value);
    const void* old = std::exchange(theArray->values[static_cast<size_t>(idx)], retained);
    theArray->Release(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx)
{
    if (!theArray || idx < 0 || idx >= static_cast<CFIndex>(theArray->values.size()))
        return;
    const void* old = theArray->values[static_cast<size_t>(idx)];
    // The slot goes before the release, so a release callback that looks at the array does not
    // find the pointer being given up.
    theArray->values.erase(theArray->values.begin() + idx);
    theArray->Release(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray)
{
    if (!theArray)
        return;
    // Swapping empties the array before the first release callback runs, and the reserved storage
    // goes away with old.
    std::vector<const void*> old;
    old.swap(theArray->values);
    for (const void* v : old)
        theArray->Release(v);
}

void CFArrayExchangeValuesAtIndices(CFMutableArrayRef theArray, CFIndex idx1, CFIndex idx2)
{
    // The count of a null array is 0, so each index fails the test and null is never dereferenced.
    // The swap moves pointers within the array, so no retain or release is needed.
    CFIndex n = CFArrayGetCount(theArray);
    if (idx1 < 0 || idx2 < 0 || idx1 >= n || idx2 >= n)
        return;
    std::swap(theArray->values[static_cast<size_t>(idx1)], theArray->values[static_cast<size_t>(idx2)]);
}
