/*
 * Lays out the objects that the opaque references point at. A common base carries the type ID, the
 * reference count and the virtual Equals and Hash, and each kind derives from it and adds its own
 * storage. Code that holds a typed reference reads the fields directly, while Obj turns an untyped
 * reference back into the base. Equals and Hash have to agree within a kind, because a dictionary
 * keeps an index keyed by hash. The inline callbacks at the end fit collections whose elements are
 * such objects.
 */
#pragma once
// The objects behind the CoreFoundation-like references. Private to
// Platform/CoreFoundation.
#include "Platform/CoreFoundation/CFArray.h"
#include "Platform/CoreFoundation/CFBase.h"
#include "Platform/CoreFoundation/CFData.h"
#include "Platform/CoreFoundation/CFDictionary.h"
#include "Platform/CoreFoundation/CFNumber.h"
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/CoreFoundation/CFURL.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct QYCFObject {
    explicit constexpr QYCFObject(CFTypeID inTypeID) : typeID(inTypeID) {}
    virtual ~QYCFObject() = default;
    QYCFObject(const QYCFObject&) = delete;
    QYCFObject& operator=(const QYCFObject&) = delete;

    // By default an object equals only itself, and the address as the hash agrees with that. A
    // kind that compares contents must override both together.
    virtual bool Equals(const QYCFObject& other) const { return this == &other; }
    virtual CFHashCode Hash() const { return reinterpret_cast<CFHashCode>(this); }

    const CFTypeID typeID;
    // Starts at 1, the creator's own reference. It is mutable because references are pointers to
    // const, yet retaining must still change the count.
    mutable std::atomic<CFIndex> retainCount{1};
    bool immortal = false;  // shared constants: retain and release do nothing
};

// The constexpr constructor lets the shared booleans exist before any dynamic initializer runs.
// Identity is enough for equality as long as just the two shared objects are used.
struct QYCFBoolean : QYCFObject {
    explicit constexpr QYCFBoolean(bool v) : QYCFObject(kQYCFTypeIDBoolean), value(v)
    {
        immortal = true;
    }
    const bool value;
};

// The type decides which field counts: an SInt16 number uses i and leaves d at 0, a Float32 number
// uses d and leaves i at 0.
struct QYCFNumber : QYCFObject {
    QYCFNumber() : QYCFObject(kQYCFTypeIDNumber) {}
    bool Equals(const QYCFObject& other) const override;
    CFHashCode Hash() const override;
    CFNumberType type = kCFNumberSInt32Type;  // canonical: SInt8..64, Float32/64
    SInt64 i = 0;   // integer types
    double d = 0;   // float types (a Float32 is held widened)
    bool IsFloat() const { return type == kCFNumberFloat32Type || type == kCFNumberFloat64Type; }
};

struct QYCFString : QYCFObject {
    QYCFString() : QYCFObject(kQYCFTypeIDString) {}
    explicit QYCFString(std::u16string s) : QYCFObject(kQYCFTypeIDString), chars(std::move(s)) {}
    bool Equals(const QYCFObject& other) const override;
    CFHashCode Hash() const override;
    std::u16string chars;
};

struct QYCFData : QYCFObject {
    QYCFData() : QYCFObject(kQYCFTypeIDData) {}
    bool Equals(const QYCFObject& other) const override;
    CFHashCode Hash() const override;
    std::vector<UInt8> bytes;
};

struct QYCFArray : QYCFObject {
    QYCFArray() : QYCFObject(kQYCFTypeIDArray) {}
    ~QYCFArray() override;
    bool Equals(const QYCFObject& other) const override;
    // Equal arrays have equal lengths, so the count is a valid if coarse hash. It changes whenever
    // a mutable array grows or shrinks.
    CFHashCode Hash() const override { return values.size(); }
    const void* Retain(const void* v) const;
    void Release(const void* v) const;
    bool ValuesEqual(const void* a, const void* b) const;

    CFArrayCallBacks callBacks{};
    bool hasCallBacks = false;
    // Raw pointers, since an element need not be a CoreFoundation object; code that casts them to
    // CFTypeRef relies on what was put in.
    std::vector<const void*> values;
};

struct QYCFDictionary : QYCFObject {
    QYCFDictionary() : QYCFObject(kQYCFTypeIDDictionary) {}
    ~QYCFDictionary() override;
    bool Equals(const QYCFObject& other) const override;
    CFHashCode Hash() const override { return entries.size(); }

    CFHashCode KeyHash(const void* key) const;
    bool KeysEqual(const void* a, const void* b) const;
    bool ValuesEqual(const void* a, const void* b) const;
    // Index into entries, or -1.
    long Find(const void* key) const;
    void Add(const void* key, const void* value);  // key must be absent
    void Replace(long index, const void* value);
    void RemoveAt(long index);
    void RemoveAll();
    void Reindex();

    CFDictionaryKeyCallBacks keyCallBacks{};
    CFDictionaryValueCallBacks valueCallBacks{};
    bool hasKeyCallBacks = false;
    bool hasValueCallBacks = false;
    std::vector<std::pair<const void*, const void*>> entries;  // in order of addition
    // Maps a key's hash to its position in entries. It is a multimap because different keys can
    // share a hash, and its positions must be kept in step with entries.
    std::unordered_multimap<CFHashCode, size_t> index;
};

struct QYCFURL : QYCFObject {
    QYCFURL() : QYCFObject(kQYCFTypeIDURL) {}
    ~QYCFURL() override;
    bool Equals(const QYCFObject& other) const override;
    CFHashCode Hash() const override;
    CFStringRef string = nullptr;  // as given (retained)
    CFURLRef base = nullptr;       // retained, may be null
    std::string absolute;          // resolved text (ASCII)
};

namespace qycf {

// The cast checks nothing, so cf must really point at one of these objects.
inline const QYCFObject* Obj(CFTypeRef cf) { return static_cast<const QYCFObject*>(cf); }

// Text helpers shared by the value kinds.
std::u16string FromUTF8(const std::string& s, bool* ok = nullptr);
std::string ToUTF8(const std::u16string& s);
// Mac Roman byte for a UTF-16 unit; false when it has none.
bool MacRomanFromUnicode(UniChar c, UInt8& out);
UniChar MacRomanToUnicode(UInt8 b);
// The caller owns the result and must release it.
CFStringRef MakeString(std::u16string s);

}  // namespace qycf

// The value callbacks of collections that hold CoreFoundation objects.
inline const void* RetainCF(CFAllocatorRef, const void* value)
{
    return CFRetain(static_cast<CFTypeRef>(value));
}
// The counterpart of RetainCF; a collection needs both, or its counts drift.
inline void ReleaseCF(CFAllocatorRef, const void* value) { CFRelease(static_cast<CFTypeRef>(value)); }
inline Boolean EqualCF(const void* a, const void* b)
{
    return CFEqual(static_cast<CFTypeRef>(a), static_cast<CFTypeRef>(b));
}
