#pragma once
// One CoreFoundation array with typed reads and writes, indexed from 0. An
// array made by the default constructor is settable; a wrapped one is not.
#include "Platform/CoreFoundation/CoreFoundation.h"
#include "Platform/Toolbox/MacTypes.h"

class SString;
struct SVColumn;

class FCFArray {
public:
    // A new, empty, settable array.
    FCFArray();
    // Wraps and retains array, read-only; a null reference (or a value that
    // is not an array) gives a new empty array, so a missing stored value
    // reads as 0 elements.
    explicit FCFArray(CFArrayRef array);
    ~FCFArray();
    FCFArray(const FCFArray&) = delete;
    FCFArray& operator=(const FCFArray&) = delete;

    // Not retained for the caller.
    CFArrayRef GetArray() const { return fArray; }
    bool IsSettable() const { return fSettable != 0; }
    SInt32 GetCount() const;

    // False when first is negative or first + n exceeds the count; else
    // converts n elements from first on and stops with false at the first
    // that does not convert (earlier slots are filled).
    bool GetValues(SInt32 first, float* out, SInt32 n) const;
    bool GetValues(SInt32 first, RGBColor* out, SInt32 n) const;
    bool GetValues(SInt32 first, SVColumn* out, SInt32 n) const;

    // False for an index outside 0..count-1.
    bool GetValue(SInt32 index, SString& out) const;
    // Stores element index (not retained); true when it is of that kind.
    bool GetValue(SInt32 index, CFDictionaryRef& out) const;
    bool GetValue(SInt32 index, CFArrayRef& out) const;

    // False when not settable or index is outside 0..count; index count
    // appends.
    bool SetValue(SInt32 index, const SString& text);
    bool SetValue(SInt32 index, CFTypeRef value);
    bool SetValue(SInt32 index, const char*) = delete;
    // Float numbers at first, first + 1, ...
    bool SetValues(SInt32 first, const float* values, SInt32 n);

private:
    CFArrayRef fArray;
    UInt8 fSettable;
};
