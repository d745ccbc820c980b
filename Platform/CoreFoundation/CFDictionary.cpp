/*
 * Keeps key-value pairs in a vector in the order they were added, beside an index from key hash to
 * position in that vector. Public calls look a key up with Find and then pick Add, Replace or
 * RemoveAt by its result. Vector and index must change together: adding extends both, removing
 * rebuilds the index, and replacing a value touches no key and so leaves the index alone. Retain,
 * release, equality and hashing come from optional callback tables copied into each dictionary.
 */
#include "Platform/CoreFoundation/CFInternal.h"

#include <utility>

namespace {

CFHashCode HashCF(const void* value) { return CFHash(static_cast<CFTypeRef>(value)); }

// String keys are copied so that a later change of a mutable key cannot
// corrupt the table.
const void* CopyStringKey(CFAllocatorRef, const void* value)
{
    auto s = static_cast<CFStringRef>(value);
    // The value may be of another kind in spite of the cast, so the type ID is checked before it
    // is copied as a string. Other kinds, immortal strings and null go to CFRetain.
    if (s && s->typeID == kQYCFTypeIDString && !s->immortal)
        return CFStringCreateCopy(nullptr, s);
    return CFRetain(s);
}

}  // namespace

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, RetainCF, ReleaseCF, nullptr,
                                                                EqualCF, HashCF};
// Differs from the table above only in retain. The copy comes with its own reference, so the
// ordinary release balances it.
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {
    0, CopyStringKey, ReleaseCF, nullptr, EqualCF, HashCF};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, RetainCF, ReleaseCF,
                                                                    nullptr, EqualCF};

QYCFDictionary::~QYCFDictionary() { RemoveAll(); }

CFHashCode QYCFDictionary::KeyHash(const void* key) const
{
    if (hasKeyCallBacks && keyCallBacks.hash)
        return keyCallBacks.hash(key);
    // Without a hash callback the address is the hash, which agrees with KeysEqual comparing
    // addresses. Keys that compare equal must also hash equal, or Find looks among the wrong
    // entries; an equal callback therefore needs a matching hash callback.
    return reinterpret_cast<CFHashCode>(key);
}

bool QYCFDictionary::KeysEqual(const void* a, const void* b) const
{
    if (a == b)
        return true;
    return hasKeyCallBacks && keyCallBacks.equal ? keyCallBacks.equal(a, b) : false;
}

bool QYCFDictionary::ValuesEqual(const void* a, const void* b) const
{
    if (a == b)
        return true;
    return hasValueCallBacks && valueCallBacks.equal ? valueCallBacks.equal(a, b) : false;
}

long QYCFDictionary::Find(const void* key) const
{
    // Different keys can share a hash, so each candidate is compared too: if the keys at positions
    // 0 and 3 both hash to 7, both are tried. The position returned holds only until an entry is
    // removed.
    auto range = index.equal_range(KeyHash(key));
    for (auto it = range.first; it != range.second; ++it) {
        if (KeysEqual(entries[it->second].first, key))
            return static_cast<long>(it->second);
    }
    return -1;
}

void QYCFDictionary::Add(const void* key, const void* value)
{
    // No check for duplicates is made here; the caller must know that the key is absent.
    const void* k = hasKeyCallBacks && keyCallBacks.retain ? keyCallBacks.retain(nullptr, key) : key;
    const void* v =
        hasValueCallBacks && valueCallBacks.retain ? valueCallBacks.retain(nullptr, value) : value;
    entries.emplace_back(k, v);
    // Hashes the stored key k, not the one passed in: a retain callback may return a copy, and
    // with address hashing the two would differ.
    index.emplace(KeyHash(k), entries.size() - 1);
}

void QYCFDictionary::Replace(long i, const void* value)
{
    // The new value is retained before the old one is released, since both may be the same object.
    // The key already stored stays in place.
    const void* v =
        hasValueCallBacks && valueCallBacks.retain ? valueCallBacks.retain(nullptr, value) : value;
    const void* old = std::exchange(entries[static_cast<size_t>(i)].second, v);
    if (hasValueCallBacks && valueCallBacks.release)
        valueCallBacks.release(nullptr, old);
}

void QYCFDictionary::RemoveAt(long i)
{
    // The pair is copied out because the erase destroys it while its pointers are still to be
    // released.
    auto entry = entries[static_cast<size_t>(i)];
    entries.erase(entries.begin() + i);
    // Later entries have moved down: removing position 1 of 4 turns 2 and 3 into 1 and 2, so the
    // index is rebuilt from scratch, at a cost that grows with the table. The releases come last,
    // when vector and index agree again.
    Reindex();
    if (hasKeyCallBacks && keyCallBacks.release)
        keyCallBacks.release(nullptr, entry.first);
    if (hasValueCallBacks && valueCallBacks.release)
        valueCallBacks.release(nullptr, entry.second);
}

void QYCFDictionary::RemoveAll()
{
    std::vector<std::pair<const void*, const void*>> old;
    // Both structures are empty before the first callback runs, so a release callback that reads
    // this dictionary finds no released pointer.
    old.swap(entries);
    index.clear();
    for (auto& e : old) {
        if (hasKeyCallBacks && keyCallBacks.release)
            keyCallBacks.release(nullptr, e.first);
        if (hasValueCallBacks && valueCallBacks.release)
            valueCallBacks.release(nullptr, e.second);
    }
}

void QYCFDictionary::Reindex()
{
    index.clear();
    for (size_t i = 0; i < entries.size(); ++i)
        index.emplace(KeyHash(entries[i].first), i);
}

bool QYCFDictionary::Equals(const QYCFObject& other) const
{
    auto& o = static_cast<const QYCFDictionary&>(other);
    if (entries.size() != o.entries.size())
        return false;
    // Order does not count: {a: 1, b: 2} equals {b: 2, a: 1}. With equal sizes and distinct keys,
    // finding each key of one side in the other is enough.
    for (auto& e : entries) {
        long j = o.Find(e.first);
        if (j < 0 || !ValuesEqual(e.second, o.entries[static_cast<size_t>(j)].second))
            return false;
    }
    return true;
}

CFTypeID CFDictionaryGetTypeID() { return kQYCFTypeIDDictionary; }

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks)
{
    auto* d = new QYCFDictionary;
    // The two tables are independent: keys may be retained while values are plain pointers, or the
    // other way round.
    if (keyCallBacks) {
        d->keyCallBacks = *keyCallBacks;
        d->hasKeyCallBacks = true;
    }
    if (valueCallBacks) {
        d->valueCallBacks = *valueCallBacks;
        d->hasValueCallBacks = true;
    }
    return d;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys,
                                   const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks)
{
    if (numValues < 0 || (numValues > 0 && (!keys || !values)))
        return nullptr;
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(allocator, numValues, keyCallBacks, valueCallBacks);
    // With a repeated key the last value wins and the first position stays: keys a, b, a with
    // values 1, 2, 3 give a = 3, b = 2.
    for (CFIndex i = 0; i < numValues; ++i)
        CFDictionarySetValue(d, keys[i], values[i]);
    return d;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                                     CFDictionaryRef theDict)
{
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(
        allocator, capacity, theDict && theDict->hasKeyCallBacks ? &theDict->keyCallBacks : nullptr,
        theDict && theDict->hasValueCallBacks ? &theDict->valueCallBacks : nullptr);
    if (theDict) {
        // Add can skip the lookup because the source's keys are already distinct. The order of the
        // keys carries over.
        for (auto& e : theDict->entries)
            d->Add(e.first, e.second);
    }
    return d;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef allocator, CFDictionaryRef theDict)
{
    if (!theDict)
        return nullptr;
    return CFDictionaryCreateMutableCopy(allocator, 0, theDict);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict)
{
    return theDict ? static_cast<CFIndex>(theDict->entries.size()) : 0;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key)
{
    return theDict && theDict->Find(key) >= 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key)
{
    if (!theDict)
        return nullptr;
    long i = theDict->Find(key);
    // An absent key and a stored null value both give null; CFDictionaryGetValueIfPresent tells
    // them apart. The value is not retained for the caller, who must do so to keep it beyond its
    // removal.
    return i < 0 ? nullptr : theDict->entries[static_cast<size_t>(i)].second;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key,
                                      const void** value)
{
    if (!theDict)
        return false;
    long i = theDict->Find(key);
    if (i < 0)
        return false;
    // value may be null when only presence matters. When the key is absent, *value is left
    // unchanged.
    if (value)
        *value = theDict->entries[static_cast<size_t>(i)].second;
    return true;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values)
{
    if (!theDict)
        return;
    // keys[i] and values[i] belong to the same entry. Each array passed needs room for the full
    // count, and nothing is retained for the caller.
    for (size_t i = 0; i < theDict->entries.size(); ++i) {
        if (keys)
            keys[i] = theDict->entries[i].first;
        if (values)
            values[i] = theDict->entries[i].second;
    }
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value)
{
    // When the key is present, neither the key nor the value is retained.
    if (theDict && theDict->Find(key) < 0)
        theDict->Add(key, value);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value)
{
    if (!theDict)
        return;
    long i = theDict->Find(key);
    if (i < 0)
        theDict->Add(key, value);
    else
        theDict->Replace(i, value);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void* key, const void* value)
{
    if (!theDict)
        return;
    long i = theDict->Find(key);
    if (i >= 0)
        theDict->Replace(i, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key)
{
    if (!theDict)
        return;
    long i = theDict->Find(key);
    if (i >= 0)
        theDict->RemoveAt(i);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict)
{
    if (theDict)
        theDict->RemoveAll();
}
