/*
 * Gives all value kinds one lifetime and comparison path: references are counted in the common
 * object, and equality and hashing go to the kind's own methods. Immortal objects are neither
 * counted nor deleted.
 */
#include "Platform/CoreFoundation/CFInternal.h"
#include "Platform/CoreFoundation/CFStream.h"

using qycf::Obj;

// Only a marker to compare with; no object lives at this address.
const CFAllocatorRef kCFAllocatorNull = reinterpret_cast<CFAllocatorRef>(1);

CFTypeRef CFRetain(CFTypeRef cf)
{
    if (cf && !Obj(cf)->immortal)
        Obj(cf)->retainCount.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

void CFRelease(CFTypeRef cf)
{
    if (!cf || Obj(cf)->immortal)
        return;
    // fetch_sub returns the count before the decrement, so 1 means the last reference. The
    // acquire-release order makes other threads' earlier writes visible before the delete.
    if (Obj(cf)->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete Obj(cf);
}

CFIndex CFGetRetainCount(CFTypeRef cf)
{
    return cf ? Obj(cf)->retainCount.load(std::memory_order_relaxed) : 0;
}

CFTypeID CFGetTypeID(CFTypeRef cf) { return cf ? Obj(cf)->typeID : kQYCFTypeIDNull; }

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2)
{
    if (cf1 == cf2)
        return true;
    // Equals casts its argument to its own kind, so differing type IDs must stop here.
    if (!cf1 || !cf2 || Obj(cf1)->typeID != Obj(cf2)->typeID)
        return false;
    return Obj(cf1)->Equals(*Obj(cf2));
}

CFHashCode CFHash(CFTypeRef cf) { return cf ? Obj(cf)->Hash() : 0; }

CFTypeID CFReadStreamGetTypeID() { return kQYCFTypeIDReadStream; }
