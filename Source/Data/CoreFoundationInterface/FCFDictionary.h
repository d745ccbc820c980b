#pragma once
// One CoreFoundation dictionary with typed reads and writes. A dictionary
// the wrapper creates is settable; one it was given is read-only. Adding a
// key that is already present keeps the first value.
#include "Platform/CoreFoundation/CoreFoundation.h"
#include "Platform/Toolbox/MacTypes.h"

class SString;

class FCFDictionary {
public:
    // A new, empty, settable dictionary.
    FCFDictionary();
    // Wraps and retains dict, read-only; a null reference (or a value that
    // is not a dictionary) gives a new, empty, settable one.
    explicit FCFDictionary(CFDictionaryRef dict);
    ~FCFDictionary();
    FCFDictionary(const FCFDictionary&) = delete;
    FCFDictionary& operator=(const FCFDictionary&) = delete;

    // Not retained for the caller.
    CFDictionaryRef GetDictionary() const { return fDictionary; }
    bool IsSettable() const { return fSettable != 0; }
    CFIndex GetCount() const;

    // False when the key is absent, else the result of ConvertCFValue.
    bool GetValue(CFStringRef key, bool& out) const;
    bool GetValue(CFStringRef key, unsigned char& out) const;
    bool GetValue(CFStringRef key, SInt32& out) const;
    bool GetValue(CFStringRef key, SInt16& out) const;
    bool GetValue(CFStringRef key, float& out) const;
    bool GetValue(CFStringRef key, UInt32& out) const;
    bool GetValue(CFStringRef key, UInt16& out) const;
    bool GetValue(CFStringRef key, unsigned char* pstr) const;   // 256-byte target
    bool GetValue(CFStringRef key, RGBColor& out) const;
    bool GetValue(CFStringRef key, Rect& out) const;
    bool GetValue(CFStringRef key, char**& out) const;           // out is nulled first
    bool GetValue(CFStringRef key, SString& out) const;
    // The stored value itself (not retained), or null.
    CFTypeRef GetValue(CFStringRef key) const;

    // False when the wrapper is not settable; otherwise adds the value's form
    // under key (unless the key is present) and returns true.
    bool AddValue(CFStringRef key, CFTypeRef value);
    bool AddValue(CFStringRef key, bool value);
    bool AddValue(CFStringRef key, unsigned char flag);
    bool AddValue(CFStringRef key, SInt32 value);
    bool AddValue(CFStringRef key, SInt16 value);
    bool AddValue(CFStringRef key, float value);
    bool AddValue(CFStringRef key, const unsigned char* pstr);
    bool AddValue(CFStringRef key, const SString& text);
    bool AddValue(CFStringRef key, const Rect& rect);
    // A C string would otherwise be taken for a CoreFoundation value.
    bool AddValue(CFStringRef key, const char*) = delete;

private:
    CFDictionaryRef fDictionary;
    UInt8 fSettable;
};
