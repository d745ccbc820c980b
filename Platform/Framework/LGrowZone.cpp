#include "Platform/Framework/LGrowZone.h"

#include "Platform/Framework/LListener.h"
#include "Platform/Toolbox/MacMemory.h"

#include <vector>

LGrowZone* LGrowZone::sGrowZone = nullptr;

namespace {
// The grow zone runs its listeners on the thread that made it; a failing
// allocation on another thread gets no help rather than a purge that races
// with the main thread.
thread_local bool tIsGrowZoneThread = false;
}  // namespace

LGrowZone::LGrowZone(SInt32 inReserveSize)
    : mLocalReserve(nullptr),
      mReserveSize(inReserveSize > 0 ? inReserveSize : 0),
      mGivingUpReserve(false),
      mInGrowZone(false)
{
    if (mReserveSize > 0)
        mLocalReserve = NewPtr(mReserveSize);
    tIsGrowZoneThread = true;
    sGrowZone = this;
    SetGrowZoneProc(&LGrowZone::GrowZoneCallBack);
    StartIdling();
}

LGrowZone::~LGrowZone()
{
    if (sGrowZone == this) {
        SetGrowZoneProc(nullptr);
        sGrowZone = nullptr;
    }
    if (mLocalReserve)
        DisposePtr(mLocalReserve);
}

SInt32 LGrowZone::GrowZoneCallBack(SInt32 inBytesNeeded)
{
    if (!sGrowZone || !tIsGrowZoneThread)
        return 0;
    return sGrowZone->DoGrowZone(inBytesNeeded);
}

SInt32 LGrowZone::DoGrowZone(SInt32 inBytesNeeded)
{
    // A listener that allocates while freeing must not come back in here.
    if (mInGrowZone)
        return 0;
    mInGrowZone = true;
    SInt32 freed = 0;
    try {
        freed = AskListenersToFree(inBytesNeeded);
    } catch (...) {
        freed = 0;
    }
    if (freed <= 0)
        freed = UseLocalReserve();
    mInGrowZone = false;
    return freed;
}

SInt32 LGrowZone::AskListenersToFree(SInt32 inBytesNeeded)
{
    if (!IsBroadcasting())
        return 0;
    // Each listener is asked for what is still missing and answers with
    // what it freed; the answers add up.
    SInt64 total = 0;
    std::vector<LListener*> snapshot = mListeners;
    for (LListener* l : snapshot) {
        if (total >= inBytesNeeded)
            break;
        if (!HasListener(l) || !l->IsListening())
            continue;
        SInt32 bytes = static_cast<SInt32>(inBytesNeeded - total);
        l->ListenToMessage(msg_GrowZone, &bytes);
        if (bytes > 0)
            total += bytes;
    }
    return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<SInt32>(total);
}

SInt32 LGrowZone::UseLocalReserve()
{
    if (!mLocalReserve)
        return 0;
    mGivingUpReserve = true;
    DisposePtr(mLocalReserve);
    mLocalReserve = nullptr;
    mGivingUpReserve = false;
    return mReserveSize;
}

void LGrowZone::SpendTime(const EventRecord&)
{
    if (mLocalReserve || mReserveSize == 0 || mInGrowZone)
        return;
    // Getting the reserve back must not itself ask anybody to free memory.
    mInGrowZone = true;
    mLocalReserve = NewPtr(mReserveSize);
    mInGrowZone = false;
}
