/*
 * Gives typed access to one CFArray, on which the object holds a single reference from constructor
 * to destructor. Reads check the range and then pass elements to ConvertCFValue; writes first
 * check fSettable, which is true only for an array made here as mutable, and that is what makes
 * their const_cast valid.
 */
#include "Source/Data/CoreFoundationInterface/FCFArray.h"

#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/CoreFoundationInterface/CFConversion.h"

namespace {

CFArrayRef NewArray()
{
    return CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
}

template <class T>
bool ReadRange(CFArrayRef array, SInt32 first, T* out, SInt32 n)
{
    // The sum is formed in CFIndex, not SInt32. With 5 elements, first 3 and n 2 pass but n 3
    // fails; n 0 passes even at first 5.
    if (first < 0 || n < 0 || static_cast<CFIndex>(first) + n > CFArrayGetCount(array))
        return false;
    for (SInt32 i = 0; i < n; ++i) {
        if (!ConvertCFValue(CFArrayGetValueAtIndex(array, first + i), out[i]))
            return false;
    }
    return true;
}

}  // namespace

FCFArray::FCFArray() : fArray(NewArray()), fSettable(true) {}

FCFArray::FCFArray(CFArrayRef array) : fArray(nullptr), fSettable(false)
{
    // A stored value of another kind reads as a missing one.
    if (array && CFGetTypeID(array) == CFArrayGetTypeID())
        fArray = CFRetain(array);
    else
        fArray = NewArray();
}

FCFArray::~FCFArray()
{
    CFRelease(fArray);
}

SInt32 FCFArray::GetCount() const
{
    return static_cast<SInt32>(CFArrayGetCount(fArray));
}

bool FCFArray::GetValues(SInt32 first, float* out, SInt32 n) const
{
    return ReadRange(fArray, first, out, n);
}

bool FCFArray::GetValues(SInt32 first, RGBColor* out, SInt32 n) const
{
    return ReadRange(fArray, first, out, n);
}

bool FCFArray::GetValues(SInt32 first, SVColumn* out, SInt32 n) const
{
    return ReadRange(fArray, first, out, n);
}

bool FCFArray::GetValue(SInt32 index, SString& out) const
{
    if (index < 0 || index >= GetCount())
        return false;
    return ConvertCFValue(CFArrayGetValueAtIndex(fArray, index), out);
}

bool FCFArray::GetValue(SInt32 index, CFDictionaryRef& out) const
{
    if (index < 0 || index >= GetCount())
        return false;
    CFTypeRef v = CFArrayGetValueAtIndex(fArray, index);
    // Set before the kind is checked, so after false out may refer to a value of another kind; use
    // it only when the result is true.
    out = static_cast<CFDictionaryRef>(v);
    return v && CFGetTypeID(v) == CFDictionaryGetTypeID();
}

bool FCFArray::GetValue(SInt32 index, CFArrayRef& out) const
{
    if (index < 0 || index >= GetCount())
        return false;
    CFTypeRef v = CFArrayGetValueAtIndex(fArray, index);
    out = static_cast<CFArrayRef>(v);
    return v && CFGetTypeID(v) == CFArrayGetTypeID();
}

bool FCFArray::SetValue(SInt32 index, CFTypeRef value)
{
    if (!fSettable || !value || index < 0 || index > GetCount())
        return false;
    // Replaces the element at index, or appends when index equals the count. The array retains
    // value.
    CFArraySetValueAtIndex(const_cast<CFMutableArrayRef>(fArray), index, value);
    return true;
}

bool FCFArray::SetValue(SInt32 index, const SString& text)
{
    if (!fSettable || index < 0 || index > GetCount())
        return false;
    CFStringRef s = MakeCFType(text);
    // The array holds its own reference once stored, so the one made here is released whether or
    // not storing succeeded.
    bool stored = SetValue(index, static_cast<CFTypeRef>(s));
    CFRelease(s);
    return stored;
}

bool FCFArray::SetValues(SInt32 first, const float* values, SInt32 n)
{
    if (!fSettable || first < 0 || first > GetCount() || n < 0 || (n > 0 && !values))
        return false;
    for (SInt32 i = 0; i < n; ++i) {
        CFNumberRef number = MakeCFType(values[i]);
        // Each store at the end raises the count by one, so the next index is valid too: with 3
        // elements, first 2 and n 3 replace element 2 and append 3 and 4.
        CFArraySetValueAtIndex(const_cast<CFMutableArrayRef>(fArray), first + i, number);
        CFRelease(number);
    }
    return true;
}
