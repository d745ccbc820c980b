/*
 * Gives typed access to one CFDictionary, on which the object holds a single reference until its
 * destructor. Typed reads look the key up with the untyped GetValue and convert the result through
 * ConvertCFValue; typed writes make a CoreFoundation value with MakeCFType and pass it to the
 * AddValue that takes a CFTypeRef, the one place where entries are stored. fSettable guards the
 * writes and is true only for a dictionary created here.
 */
#include "Source/Data/CoreFoundationInterface/FCFDictionary.h"

#include "SClass/Strings/SString.h"
#include "Source/Data/CoreFoundationInterface/CFConversion.h"

namespace {

CFDictionaryRef NewDictionary()
{
    return CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

}  // namespace

FCFDictionary::FCFDictionary() : fDictionary(NewDictionary()), fSettable(true) {}

FCFDictionary::FCFDictionary(CFDictionaryRef dict) : fDictionary(nullptr), fSettable(false)
{
    // A stored value of another kind reads as a missing one.
    if (dict && CFGetTypeID(dict) == CFDictionaryGetTypeID()) {
        // fSettable stays false on this path: the dictionary may be immutable, and AddValue casts
        // its const away.
        fDictionary = CFRetain(dict);
    } else {
        fDictionary = NewDictionary();
        // The replacement is new and mutable, so unlike a wrapped dictionary it accepts AddValue.
        fSettable = true;
    }
}

FCFDictionary::~FCFDictionary()
{
    CFRelease(fDictionary);
}

CFIndex FCFDictionary::GetCount() const
{
    return CFDictionaryGetCount(fDictionary);
}

CFTypeRef FCFDictionary::GetValue(CFStringRef key) const
{
    // The result is not retained for the caller; it stays valid only while the dictionary keeps
    // it.
    return key ? CFDictionaryGetValue(fDictionary, key) : nullptr;
}

namespace {

template <class T>
bool Get(const FCFDictionary& d, CFStringRef key, T& out)
{
    CFTypeRef v = d.GetValue(key);
    // A null key, a missing entry and a value that does not convert all give false, so callers
    // cannot tell them apart.
    return v && ConvertCFValue(v, out);
}

}  // namespace

bool FCFDictionary::GetValue(CFStringRef key, bool& out) const { return Get(*this, key, out); }
bool FCFDictionary::GetValue(CFStringRef key, unsigned char& out) const { return Get(*this, key, out); }
bool FCFDictionary::GetValue(CFStringRef key, SInt32& out) const { return Get(*this, key, out); }
bool FCFDictionary::GetValue(CFStringRef key, SInt16& out) const { return Get(*this, key, out); }
bool FCFDictionary::GetValue(CFStringRef key, float& out) const { return Get(*this, key, out); }
bool FCFDictionary::GetValue(CFStringRef key, UInt32& out) const { return Get(*this, key, out); }
bool FCFDictionary::GetValue(CFStringRef key, UInt16& out) const { return Get(*this, key, out); }
bool FCFDictionary::GetValue(CFStringRef key, RGBColor& out) const { return Get(*this, key, out); }
bool FCFDictionary::GetValue(CFStringRef key, Rect& out) const { return Get(*this, key, out); }
bool FCFDictionary::GetValue(CFStringRef key, SString& out) const { return Get(*this, key, out); }

bool FCFDictionary::GetValue(CFStringRef key, unsigned char* pstr) const
{
    CFTypeRef v = GetValue(key);
    // No buffer size is passed along, so the caller must provide enough room at pstr.
    return v && ConvertCFValue(v, pstr);
}

bool FCFDictionary::GetValue(CFStringRef key, char**& out) const
{
    // Cleared first, so a null key or a missing entry leaves out null rather than at its earlier
    // value.
    out = nullptr;
    return Get(*this, key, out);
}

bool FCFDictionary::AddValue(CFStringRef key, CFTypeRef value)
{
    if (!fSettable || !key || !value)
        return false;
    // An existing key keeps its old value: adding 1 and then 2 under one key leaves 1, and both
    // calls return true. The dictionary retains the key and value it stores.
    CFDictionaryAddValue(const_cast<CFMutableDictionaryRef>(fDictionary), key, value);
    return true;
}

namespace {

// Adds the value's form and drops the reference made for it.
template <class T>
bool AddMade(FCFDictionary& d, CFStringRef key, const T& value)
{
    // Tested before MakeCFType so that nothing is created for a read-only dictionary. AddValue
    // tests it again, along with the key.
    if (!d.IsSettable())
        return false;
    CFTypeRef made = MakeCFType(value);
    bool added = d.AddValue(key, made);
    CFRelease(made);
    return added;
}

}  // namespace

bool FCFDictionary::AddValue(CFStringRef key, bool value)
{
    // The shared booleans need no release.
    return AddValue(key, static_cast<CFTypeRef>(MakeCFType(value)));
}

bool FCFDictionary::AddValue(CFStringRef key, unsigned char flag)
{
    return AddValue(key, static_cast<CFTypeRef>(MakeCFType(flag)));
}

bool FCFDictionary::AddValue(CFStringRef key, SInt32 value) { return AddMade(*this, key, value); }
bool FCFDictionary::AddValue(CFStringRef key, SInt16 value) { return AddMade(*this, key, value); }
bool FCFDictionary::AddValue(CFStringRef key, float value) { return AddMade(*this, key, value); }
bool FCFDictionary::AddValue(CFStringRef key, const SString& text) { return AddMade(*this, key, text); }
bool FCFDictionary::AddValue(CFStringRef key, const Rect& rect) { return AddMade(*this, key, rect); }

bool FCFDictionary::AddValue(CFStringRef key, const unsigned char* pstr)
{
    if (!fSettable)
        return false;
    CFTypeRef made = MakeCFType(pstr);
    bool added = AddValue(key, made);
    // A stored value is retained by the dictionary, so this drops only the reference made above;
    // if AddValue refused it, this frees it.
    CFRelease(made);
    return added;
}
