/*
 * Wraps CoreFoundation references so that tests can build strings, numbers, dictionaries and
 * arrays inline without releasing them by hand. The builders hand back an owning holder, and
 * containers are filled from borrowed references. A last helper turns a value into a std::string
 * for comparing.
 */
#pragma once
// Small helpers for the CoreFoundation conversion tests.
#include "Platform/CoreFoundation/CoreFoundation.h"
#include "Platform/Framework/LException.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/CoreFoundationInterface/CFConversion.h"
#include "Tests/Support/TestHelpers.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace cftest {

// Owns a value the test made.
class Owned {
public:
    // Takes over the caller's reference without retaining it, so a borrowed value must not be
    // wrapped here.
    explicit Owned(CFTypeRef v = nullptr) : fRef(v) {}
    ~Owned() { CFRelease(fRef); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    // The source gives up its pointer, so that one holder alone releases the reference.
    Owned(Owned&& o) noexcept : fRef(o.fRef) { o.fRef = nullptr; }
    CFTypeRef get() const { return fRef; }
    operator CFTypeRef() const { return fRef; }
    CFDictionaryRef dict() const { return static_cast<CFDictionaryRef>(fRef); }
    CFArrayRef array() const { return static_cast<CFArrayRef>(fRef); }

private:
    CFTypeRef fRef;
};

inline Owned Text(const char* s)
{
    return Owned(CFStringCreateWithCString(nullptr, s, kCFStringEncodingMacRoman));
}

inline Owned Int(SInt64 v)
{
    return Owned(CFNumberCreate(nullptr, kCFNumberSInt64Type, &v));
}

inline Owned Real(double v)
{
    return Owned(CFNumberCreate(nullptr, kCFNumberDoubleType, &v));
}

// A dictionary of (key, value) pairs; the values stay owned by the caller.
inline Owned Dict(std::initializer_list<std::pair<const char*, CFTypeRef>> pairs)
{
    // The type callbacks retain keys and values, so the dictionary outlives the holders it was
    // filled from.
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    for (const auto& p : pairs)
        CFDictionaryAddValue(d, CFKey(p.first), p.second);
    return Owned(d);
}

inline Owned Array(std::initializer_list<CFTypeRef> items)
{
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (CFTypeRef v : items)
        CFArrayAppendValue(a, v);
    return Owned(a);
}

// A value that does not convert yields a marker text, which makes a comparison fail readably.
inline std::string StringOf(CFTypeRef v)
{
    SString s;
    if (!ConvertCFValue(v, s))
        return "<not a string>";
    return Str(s);
}

// The code of the LException that f throws, or 0.

}  // namespace cftest
