/*
 * Hands out pointer and handle blocks, keeps a running total of their bytes, and purges reloadable
 * objects when that total nears a share of physical RAM. An allocation first passes through
 * MemoryCheck. If the system call still fails, it is repeated after ForcePurge(false) and again
 * after ForcePurge(true). Purgeable objects sit in a doubly linked list in the order they were
 * made; FindBlockToPurge ranks them and FreeUpCarbonMemory purges the lowest score first. All
 * state is static, so the single object behind gMemMgrPtr serves to read the machine's sizes and
 * to listen for grow-zone messages. Blocks must be resized and disposed of through the same class,
 * or the total drifts.
 */
#include "SClass/MemoryMgmt/SMemoryManager.h"

#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LGrowZone.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacLargeMemory.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SLargeDataHandle.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>
#include <cstring>

SMemoryManager* gMemMgrPtr = nullptr;

SInt32 SMemoryManager::sNHandles = 0;
SInt32 SMemoryManager::sNPtrs = 0;
UInt64 SMemoryManager::sTotalAllocatedMemory = 0;
// Peaks are kept in millions of bytes, while the running total is in bytes.
float SMemoryManager::sMaxAllocatedMemory = 0.0f;
float SMemoryManager::sMaxManagedMemory = 0.0f;
SInt32 SMemoryManager::sAllocationFails = 0;
SInt64 SMemoryManager::gPhysicalRAMSizeKB = 0;
SInt64 SMemoryManager::gLogicalRAMSizeKB = 0;
bool SMemoryManager::sDumpMemInfo = false;
UInt64 SMemoryManager::sStartMemTime = 0;

float SMemoryManager::sPrefsMemUtilization = 0.75f;
// A negative value means that the purge limit and target size are out of date; the next full
// MemoryCheck then works out all three again.
float SMemoryManager::sMemFrxn = -1.0f;
UInt64 SMemoryManager::sPurgeLimit = 0;
UInt64 SMemoryManager::sTargetSize = 0;
SInt32 SMemoryManager::sChecksAutoAllowed = 0;
SPurgeableObject* SMemoryManager::sFirstObject = nullptr;
SPurgeableObject* SMemoryManager::sLastObject = nullptr;
UInt32 SMemoryManager::sObjectCount = 0;
// Equals the sum of fManagedSize over the listed objects; changes go through Account to keep it
// so.
SInt64 SMemoryManager::sManagedBytes = 0;
// Addresses of the fNext fields of the running scans, outermost first, so that RemoveMemoryObject
// can correct them. Scans nested deeper than eight have no entry here.
SPurgeableObject** SMemoryManager::sScanCursors[8] = {};
SInt32 SMemoryManager::sScanDepth = 0;

// Walks the purgeable objects in the order they were made. The next object
// is taken before the current one is handed out, and a removal moves it on,
// so that what the caller does with an object (a purge may destroy others)
// never leaves the walk on a dead one.
class StMemoryObjectScan {
public:
    StMemoryObjectScan() : fNext(SMemoryManager::sFirstObject)
    {
        // The slot is the nesting depth at entry, so scans must end in the reverse order of their
        // start, as local objects do. A ninth nested scan gets slot -1 but still raises the depth,
        // which keeps the destructor's decrement balanced.
        fSlot = SMemoryManager::sScanDepth < 8 ? SMemoryManager::sScanDepth : -1;
        if (fSlot >= 0) SMemoryManager::sScanCursors[fSlot] = &fNext;
        ++SMemoryManager::sScanDepth;
    }
    ~StMemoryObjectScan()
    {
        --SMemoryManager::sScanDepth;
        if (fSlot >= 0) SMemoryManager::sScanCursors[fSlot] = nullptr;
    }
    // The registered cursor is the address of this object's own fNext, so a copy would not be
    // followed by removals.
    StMemoryObjectScan(const StMemoryObjectScan&) = delete;
    StMemoryObjectScan& operator=(const StMemoryObjectScan&) = delete;

    // Null at the end.
    SPurgeableObject* Next()
    {
        SPurgeableObject* object = fNext;
        if (object != nullptr) fNext = object->fNextManaged;
        return object;
    }
    // Deeper than the cursors kept: such a scan must not hand out objects
    // that its caller may destroy.
    bool Tracked() const { return fSlot >= 0; }

private:
    SPurgeableObject* fNext;
    SInt32 fSlot;
};

namespace {

constexpr SInt32 kLargestSingleRequest = MoreMemoryThanWeCanConceiveOf - 1;
constexpr SInt64 kSmallRequest = 1199;   // at most this many bytes skip most checks
constexpr float kDefaultUtilization = 0.75f;

UInt32 Now()
{
    UInt32 secs = 0;
    GetDateTime(&secs);
    return secs;
}

// Seconds since the touch date; a date in the future counts as no age.
SInt64 AgeInSeconds(UInt32 now, UInt32 touchDate)
{
    // Both dates are widened before subtracting, because an unsigned 32-bit difference would wrap
    // to a huge age for a future date.
    return std::max<SInt64>(0, static_cast<SInt64>(now) - static_cast<SInt64>(touchDate));
}

}  // namespace

// ---- set-up and accounting ---------------------------------------------------

SMemoryManager::SMemoryManager()
{
    sStartMemTime = Microseconds();
    gPhysicalRAMSizeKB = PhysicalMemoryBytes() / 1024;
    gLogicalRAMSizeKB = LogicalMemoryBytes() / 1024;
    Reset();
}

SMemoryManager::~SMemoryManager()
{
    // Only the manager currently installed clears the shared counts.
    if (gMemMgrPtr == this) {
        Reset();
        gMemMgrPtr = nullptr;
    }
}

SMemoryManager* SMemoryManager::GetMemMgr()
{
    if (gMemMgrPtr == nullptr) gMemMgrPtr = new SMemoryManager;
    return gMemMgrPtr;
}

void SMemoryManager::NewGrowZone()
{
    LGrowZone* growZone = LGrowZone::GetGrowZone();
    AssertMsg_(growZone != nullptr, "growZone");
    SMemoryManager* mgr = GetMemMgr();
    // The check keeps repeated calls from adding the manager as a listener twice.
    if (!growZone->HasListener(mgr)) growZone->AddListener(mgr);
}

void SMemoryManager::ListenToMessage(MessageT inMessage, void* ioParam)
{
    // The parameter carries the bytes needed on the way in and the gain on the way out. The gain
    // is the growth of the largest free block: 2,000,000 before and 5,000,000 after reports
    // 3,000,000. No growth, or a shrinking block, reports 0.
    if (inMessage == msg_GrowZone && ioParam != nullptr) {
        SInt32* bytesNeeded = static_cast<SInt32*>(ioParam);
        Size before = MaxBlock();
        MemoryCheck(*bytesNeeded);
        Size after = MaxBlock();
        *bytesNeeded = after > before ? after - before : 0;
    } else if (inMessage != msg_BroadcasterDied && ioParam != nullptr) {
        // The parameter of a dying broadcaster is the broadcaster itself.
        *static_cast<SInt32*>(ioParam) = 0;
    }
}

void SMemoryManager::Reset()
{
    // Peaks, the failure count and the list of purgeable objects survive a reset.
    sNHandles = 0;
    sNPtrs = 0;
    sTotalAllocatedMemory = 0;
}

void SMemoryManager::IncreaseAllocatedMemory(SInt64 delta)
{
    // A release larger than the total stops at zero; as the total is unsigned, it would otherwise
    // wrap to a huge value and set off constant purging.
    if (delta < 0 && static_cast<UInt64>(-delta) > sTotalAllocatedMemory)
        sTotalAllocatedMemory = 0;
    else
        sTotalAllocatedMemory += delta;
    // Only a rise can make a new peak.
    if (delta <= 0) return;
    float millions = static_cast<float>(static_cast<double>(sTotalAllocatedMemory) * 0.000001);
    if (millions > sMaxAllocatedMemory) sMaxAllocatedMemory = millions;
}

void SMemoryManager::ResetChecksForTesting()
{
    sMemFrxn = -1.0f;
    sChecksAutoAllowed = 0;
}

void SMemoryManager::MemoryCheck(SInt64 inBytesNeeded)
{
    // Must come before the limits are computed, since both RAM sizes are zero until a manager
    // exists.
    if (gMemMgrPtr == nullptr) GetMemMgr();   // the machine's sizes are read on construction

    // Counted from the last full check, small requests 1 to 9 return at once, 10 to 99 return
    // unless memory is under pressure, and number 100 is checked regardless. A larger request is
    // checked every time and restarts the count.
    if (inBytesNeeded <= kSmallRequest) {
        // Most small requests pass before the pressure is worth a look.
        if (++sChecksAutoAllowed < 10) return;
        // 800 bytes for each 1024-byte KB puts the threshold at about 78% of physical RAM.
        const bool underPressure =
            sTotalAllocatedMemory > static_cast<UInt64>(std::max<SInt64>(0, gPhysicalRAMSizeKB) * 800);
        if (!underPressure && sChecksAutoAllowed < 100) return;
    }
    sChecksAutoAllowed = 0;

    float utilization = 0.0f;
    // The preference is read again at each full check, so a change takes effect without a restart.
    // Without a stored preference the default of 0.75 applies.
    if (PreferencesService::Get().MemoryUtilization(utilization)) {
        if (utilization != sPrefsMemUtilization) {
            sPrefsMemUtilization = utilization;
            sMemFrxn = -1.0f;
        }
    } else if (sPrefsMemUtilization != kDefaultUtilization) {
        sPrefsMemUtilization = kDefaultUtilization;
        sMemFrxn = -1.0f;
    }

    // The preference is raised to at least 0.2, then capped at 90% of logical memory as a share of
    // physical. With 16 GB of each and a preference of 0.75, the fraction is 0.75, the purge limit
    // 12 GB and the target 3.2 GB. At a fraction of 0.3 or less the target is about a third of the
    // limit, so it stays below the limit in either case.
    if (sMemFrxn < 0.0f) {
        double physicalKB = static_cast<double>(std::max<SInt64>(1, gPhysicalRAMSizeKB));
        float logicalShare = static_cast<float>(static_cast<double>(gLogicalRAMSizeKB) * 0.9 / physicalKB);
        sMemFrxn = std::min(std::max(sPrefsMemUtilization, 0.2f), logicalShare);
        double physicalBytes = physicalKB * 1024.0;
        sPurgeLimit = static_cast<UInt64>(static_cast<double>(sMemFrxn) * physicalBytes);
        double t = sMemFrxn > 0.3f ? 0.2 : static_cast<double>(sMemFrxn) * 0.33;
        sTargetSize = static_cast<UInt64>(t * physicalBytes);
    }

    UInt64 request = static_cast<UInt64>(std::max<SInt64>(0, inBytesNeeded));
    // Objects unused for long go first; only if the request still does not fit are others purged,
    // down to the target rather than just below the limit. Nothing is reported to the caller, who
    // finds out from the allocation itself whether there is room.
    if (request + sTotalAllocatedMemory <= sPurgeLimit) return;
    PurgeReallyOldMemory(false);
    if (request + sTotalAllocatedMemory > sPurgeLimit)
        FreeUpCarbonMemory(static_cast<SInt64>(sTargetSize), false);
}

bool SMemoryManager::MemoryAvailable(SInt32 inBytesNeeded)
{
    AssertMsg_(inBytesNeeded >= 0 && inBytesNeeded <= MoreMemoryThanWeCanConceiveOf,
               "INRANGE(inBytesNeeded, 0, MoreMemoryThanWeCanConceiveOf)");
    // The test really allocates and releases the block, so it can purge objects, and a failure
    // adds to sAllocationFails.
    Handle h = MyNewHandle(inBytesNeeded);
    if (h == nullptr) return false;
    MyDisposeHandle(h);
    return true;
}

// ---- purgeable objects ---------------------------------------------------------

void SMemoryManager::AddMemoryObject(SPurgeableObject* inObject)
{
    GetMemMgr();
    // fManaged guards against linking an object twice, which would corrupt the list.
    if (inObject == nullptr || inObject->fManaged) return;
    inObject->fManaged = true;
    inObject->fPrevManaged = sLastObject;
    inObject->fNextManaged = nullptr;
    if (sLastObject != nullptr)
        sLastObject->fNextManaged = inObject;
    else
        sFirstObject = inObject;
    sLastObject = inObject;
    ++sObjectCount;
    // Called while the object is being made: it starts purged, at size 0.
    inObject->fManagedSize = 0;
}

void SMemoryManager::RemoveMemoryObject(SPurgeableObject* inObject)
{
    GetMemMgr();
    if (inObject == nullptr || !inObject->fManaged) return;
    // The object is half destroyed here: only what was counted for it is used.
    const SInt64 others = sManagedBytes - inObject->fManagedSize;
    float millions = static_cast<float>(static_cast<double>(others) * 0.000001);
    if (millions > sMaxManagedMemory) sMaxManagedMemory = millions;
    Account(inObject, 0);

    // A scan about to hand out this object is moved to its successor, which must happen before the
    // links are cleared below. With A, B, C listed and a purge of A destroying B, the scan goes on
    // with C.
    for (SInt32 i = 0; i < std::min<SInt32>(sScanDepth, 8); ++i)
        if (sScanCursors[i] != nullptr && *sScanCursors[i] == inObject) *sScanCursors[i] = inObject->fNextManaged;
    if (inObject->fPrevManaged != nullptr)
        inObject->fPrevManaged->fNextManaged = inObject->fNextManaged;
    else
        sFirstObject = inObject->fNextManaged;
    if (inObject->fNextManaged != nullptr)
        inObject->fNextManaged->fPrevManaged = inObject->fPrevManaged;
    else
        sLastObject = inObject->fPrevManaged;
    inObject->fPrevManaged = inObject->fNextManaged = nullptr;
    inObject->fManaged = false;
    --sObjectCount;
}

void SMemoryManager::MemoryObjectChanged(SPurgeableObject* inObject)
{
    if (inObject == nullptr || !inObject->fManaged) return;
    // A purged object counts as zero bytes, whatever its GetSize would report.
    Account(inObject, inObject->TestPurged() ? 0 : inObject->GetSize());
}

void SMemoryManager::Account(SPurgeableObject* inObject, SInt64 inSize)
{
    // Only the difference is added: an object going from 500 to 300 bytes changes the sum by -200.
    sManagedBytes += inSize - inObject->fManagedSize;
    inObject->fManagedSize = inSize;
}

UInt32 SMemoryManager::MemoryObjectPosition(const SPurgeableObject* inObject)
{
    // Positions start at 1, leaving 0 to mean that the object is not in the list.
    UInt32 position = 1;
    for (const SPurgeableObject* o = sFirstObject; o != nullptr; o = o->fNextManaged, ++position)
        if (o == inObject) return position;
    return 0;
}

SPurgeableObject* SMemoryManager::FindBlockToPurge()
{
    GetMemMgr();
    UInt32 now = Now();
    SPurgeableObject* best = nullptr;
    double bestScore = 0.0;
    StMemoryObjectScan scan;
    while (SPurgeableObject* object = scan.Next()) {
        // Locked objects may not be purged, and purged ones have nothing to give back.
        if (object->IsLocked() || object->TestPurged()) continue;
        UInt32 touchDate;
        SInt64 size;
        SInt32 priority;
        object->GetInfo(touchDate, size, priority);
        Account(object, size);
        // The lowest score is purged first. One step of priority weighs as much as 100,000 seconds
        // of age, and each full 1000 bytes adds one point, so of two otherwise equal objects the
        // smaller goes first. Priority 1, untouched for 3600 seconds, 5,000,000 bytes: 10,000,000
        // - 360,000 + 5,000 = 9,645,000. On a tie the object made earlier wins.
        double score = static_cast<double>(priority) * 10000000.0 -
                       100.0 * static_cast<double>(AgeInSeconds(now, touchDate)) +
                       static_cast<double>(size / 1000);
        if (best == nullptr || score < bestScore) {
            best = object;
            bestScore = score;
        }
    }
    return best;
}

void SMemoryManager::FreeUpCarbonMemory(SInt64 inTargetBytes, bool inForce)
{
    SPurgeableObject* previous = nullptr;
    // With inForce the target is ignored, and the loop runs until no candidate is left or the same
    // one comes up twice in a row.
    while (inForce || static_cast<SInt64>(sTotalAllocatedMemory) > inTargetBytes) {
        SPurgeableObject* victim = FindBlockToPurge();
        // An object whose Purge leaves it loaded and unlocked would be chosen
        // for ever.
        if (victim == nullptr || victim == previous) break;
        victim->Purge(0);
        previous = victim;
    }
}

void SMemoryManager::PurgeReallyOldMemory(bool inAll)
{
    GetMemMgr();
    UInt32 now = Now();
    StMemoryObjectScan scan;
    // Purge may destroy other objects, and an unregistered scan would not be moved past them, so
    // nothing is purged at that depth.
    if (!scan.Tracked()) return;
    while (SPurgeableObject* object = scan.Next()) {
        if (object->IsLocked() || object->TestPurged()) continue;
        // The division drops part minutes, so an object qualifies from 31 full minutes: 1859
        // seconds gives 30 and stays, 1860 gives 31 and goes.
        if (inAll || AgeInSeconds(now, object->GetTouchDate()) / 60 > 30) object->Purge(0);
    }
}

void SMemoryManager::ForcePurge(bool inAll)
{
    PurgeReallyOldMemory(inAll);
    // KB times 204.8 is 20% of physical RAM in bytes. With inAll the target no longer matters, as
    // the same flag forces the purge.
    FreeUpCarbonMemory(static_cast<SInt64>(static_cast<double>(gPhysicalRAMSizeKB) * 204.8), inAll);
}

// ---- pointer blocks ---------------------------------------------------------------

namespace {

Ptr NewPtrWithRetries(SInt32 size, bool clear)
{
    // An oversized request returns null without purging anything or counting as a failure.
    if (size > kLargestSingleRequest) return nullptr;
    SMemoryManager::MemoryCheck(size);
    Ptr p = clear ? NewPtrClear(size) : NewPtr(size);
    if (p == nullptr) {
        // The first retry follows a purge of old objects and a reduction to the 20% target; the
        // second follows a purge of every object that can be purged.
        SMemoryManager::ForcePurge(false);
        p = clear ? NewPtrClear(size) : NewPtr(size);
    }
    if (p == nullptr) {
        SMemoryManager::ForcePurge(true);
        p = clear ? NewPtrClear(size) : NewPtr(size);
    }
    if (p == nullptr) {
        ++SMemoryManager::sAllocationFails;
        AssertMsg_(!SMemoryManager::sDumpMemInfo || size == 0, "size == 0 or p");
        return nullptr;
    }
    ++SMemoryManager::sNPtrs;
    SMemoryManager::IncreaseAllocatedMemory(size);
    return p;
}

}  // namespace

Ptr SMemoryManager::MyNewPtr(SInt32 size) { return NewPtrWithRetries(size, false); }

Ptr SMemoryManager::MyNewPtrClear(SInt32 size) { return NewPtrWithRetries(size, true); }

OSErr SMemoryManager::MyDisposePtr(Ptr& p)
{
    if (p == nullptr) return noErr;
    // The size has to be read while the block still exists.
    IncreaseAllocatedMemory(-static_cast<SInt64>(GetPtrSize(p)));
    DisposePtr(p);
    OSErr err = MemError();
    // The count falls only if the disposal succeeded, but the caller's pointer is cleared either
    // way.
    if (err == noErr) --sNPtrs;
    p = nullptr;
    return err;
}

OSErr SMemoryManager::MySetPtrSize(Ptr& p, SInt32 newSize)
{
    MemoryCheck(newSize);
    SInt32 oldSize = GetPtrSize(p);
    // Pointer blocks may only shrink or keep their size here; there is no purge and retry as there
    // is for handles.
    AssertMsg_(newSize <= oldSize, "newsize <= oldSize");
    IncreaseAllocatedMemory(-static_cast<SInt64>(oldSize));
    SetPtrSize(p, newSize);
    OSErr err = MemError();
    // Adds the size the block really has now, so a failed resize leaves the total as it was.
    IncreaseAllocatedMemory(GetPtrSize(p));
    return err;
}

Ptr SMemoryManager::MyNewPtr(SInt32 size, const char*, SInt32, EStreamValueType)
{
    // This and the other overloads taking a file, line and category ignore those arguments and
    // forward to the plain form.
    return MyNewPtr(size);
}

Ptr SMemoryManager::MyNewPtrClear(SInt32 size, const char*, SInt32, EStreamValueType)
{
    return MyNewPtrClear(size);
}

OSErr SMemoryManager::MyDisposePtr(Ptr& p, const char*, SInt32, EStreamValueType)
{
    return MyDisposePtr(p);
}

OSErr SMemoryManager::MySetPtrSize(Ptr& p, SInt32 newSize, const char*, SInt32, EStreamValueType)
{
    return MySetPtrSize(p, newSize);
}

// ---- handles --------------------------------------------------------------------------

namespace {

// MyNewHandle with the block from allocate; purges and retries as memory runs short.
Handle NewManagedHandle(SInt32 size, Handle (*allocate)(Size))
{
    AssertMsg_(size < MoreMemoryThanWeCanConceiveOf, "size < MoreMemoryThanWeCanConceiveOf");
    SMemoryManager::MemoryCheck(size);
    Handle h = allocate(size);
    if (h == nullptr) {
        SMemoryManager::ForcePurge(false);
        h = allocate(size);
    }
    if (h == nullptr) {
        SMemoryManager::ForcePurge(true);
        h = allocate(size);
    }
    if (h == nullptr) {
        ++SMemoryManager::sAllocationFails;
        AssertMsg_(!SMemoryManager::sDumpMemInfo || size == 0, "size == 0 or h");
        return nullptr;
    }
    ++SMemoryManager::sNHandles;
    // The block's actual size is counted, matching what MyDisposeHandle later takes off.
    SMemoryManager::IncreaseAllocatedMemory(GetHandleSize(h));
    return h;
}

}  // namespace

Handle SMemoryManager::MyNewHandle(SInt32 size) { return NewManagedHandle(size, &NewHandle); }

Handle MyNewLargeDataHandle(SInt32 size) { return NewManagedHandle(size, &NewLargeDataHandle); }

OSErr SMemoryManager::MyDisposeHandle(Handle& h)
{
    if (h == nullptr) return noErr;
    // As with pointers, the size is taken before disposal, and the caller's handle becomes null
    // even on an error.
    IncreaseAllocatedMemory(-static_cast<SInt64>(GetHandleSize(h)));
    DisposeHandle(h);
    OSErr err = MemError();
    if (err == noErr) --sNHandles;
    h = nullptr;
    return err;
}

void SMemoryManager::MySetHandleSize(Handle h, SInt32 newSize)
{
    MemoryCheck(newSize);
    // The old size leaves the total before the resize, so the purges below run with this block not
    // counted.
    IncreaseAllocatedMemory(-static_cast<SInt64>(GetHandleSize(h)));
    SetHandleSize(h, newSize);
    // MemError reports on the latest memory call, so it is read straight after each SetHandleSize,
    // before a purge can overwrite it.
    OSErr err = MemError();
    if (err != noErr) {
        ForcePurge(false);
        SetHandleSize(h, newSize);
        err = MemError();
    }
    if (err != noErr) {
        ForcePurge(true);
        SetHandleSize(h, newSize);
        err = MemError();
    }
    // The actual size is added back before any throw, which keeps the total right for a block that
    // could not be resized. Unlike MyNewHandle, which returns null, a final failure here throws.
    IncreaseAllocatedMemory(GetHandleSize(h));
    if (err != noErr) {
        ++sAllocationFails;
        Throw_(err);
    }
}

Handle SMemoryManager::MyNewHandle(SInt32 size, const char*, SInt32, EStreamValueType)
{
    return MyNewHandle(size);
}

OSErr SMemoryManager::MyDisposeHandle(Handle& h, const char*, SInt32, EStreamValueType)
{
    return MyDisposeHandle(h);
}

void SMemoryManager::MySetHandleSize(Handle h, SInt32 newSize, const char*, SInt32, EStreamValueType)
{
    MySetHandleSize(h, newSize);
}

void SMemoryManager::AppendToHandle(Handle h, const void* bytes, SInt32 count)
{
    if (h == nullptr) return;
    SInt64 oldSize = GetHandleSize(h);
    // The sum is formed in 64 bits and tested before it is narrowed: 2,000,000,000 + 1,000,000,000
    // would overflow a 32-bit integer.
    SInt64 newSize = oldSize + count;
    if (count < 0 || newSize > kLargestSingleRequest) Throw_(memFullErr);
    MySetHandleSize(h, static_cast<SInt32>(newSize));
    // The block may have moved while growing, so *h is read only after the resize.
    if (count > 0) std::memmove(*h + oldSize, bytes, static_cast<size_t>(count));
}

Handle SMemoryManager::DupHandleImpl(Handle h, EStreamValueType category)
{
    if (h == nullptr) return nullptr;
    SInt32 size = GetHandleSize(h);
    Handle copy = MyNewHandle(size, __FILE__, __LINE__, category);
    // Running out of memory throws, so a null result means only that the input was null. An empty
    // handle yields a new empty handle.
    if (copy == nullptr) Throw_('nilP');
    if (size > 0) std::memcpy(*copy, *h, static_cast<size_t>(size));
    return copy;
}

Handle SMemoryManager::DupHandle(Handle h) { return DupHandleImpl(h, kStreamValueDupHandle); }

Handle SMemoryManager::DupHandleNR(Handle h) { return DupHandleImpl(h, kStreamValueDupHandleNR); }

void SMemoryManager::NullOutBytes(void* address, SInt32 count)
{
    // A negative count would turn into an enormous size_t, so it is ignored along with zero.
    if (address != nullptr && count > 0) std::memset(address, 0, static_cast<size_t>(count));
}

void SMemoryManager::RegisterHandle(Handle h, const char*, SInt32, EStreamValueType)
{
    // Accounting only; the block itself is not touched. sDumpMemInfo must have the same value when
    // a handle is registered and unregistered, or the counts no longer balance.
    if (!sDumpMemInfo || h == nullptr) return;
    ++sNHandles;
    IncreaseAllocatedMemory(GetHandleSize(h));
}

void SMemoryManager::UnregisterHandle(Handle h, const char*, SInt32, EStreamValueType)
{
    if (!sDumpMemInfo || h == nullptr) return;
    --sNHandles;
    IncreaseAllocatedMemory(-static_cast<SInt64>(GetHandleSize(h)));
}
