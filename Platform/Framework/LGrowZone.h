#pragma once
// The framework's grow zone. When an allocation fails, the allocator asks it
// for memory: it broadcasts msg_GrowZone with a pointer to the 32-bit count
// of bytes needed, and each listener writes back the bytes it freed. When
// nobody freed anything it gives up its reserve block. While the reserve is
// gone memory counts as low; as an idler it tries to get the reserve back.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/Toolbox/MacTypes.h"

constexpr MessageT msg_GrowZone = 801;

class LGrowZone : public LBroadcaster, public LPeriodical {
public:
    // Allocates the reserve and installs itself as the allocator's grow zone.
    explicit LGrowZone(SInt32 inReserveSize);
    LGrowZone(const LGrowZone&) = delete;
    LGrowZone& operator=(const LGrowZone&) = delete;
    ~LGrowZone() override;

    // Bytes freed for a request of inBytesNeeded.
    virtual SInt32 DoGrowZone(SInt32 inBytesNeeded);
    // Broadcasts msg_GrowZone; the total the listeners report freed.
    virtual SInt32 AskListenersToFree(SInt32 inBytesNeeded);
    // Gives up the reserve; its size, or 0 when it is already gone.
    virtual SInt32 UseLocalReserve();

    Boolean MemoryIsLow() const { return mLocalReserve == nullptr; }
    SInt32 GetReserveSize() const { return mReserveSize; }

    // Tries to get the reserve back while memory is low.
    void SpendTime(const EventRecord& inMacEvent) override;

    static LGrowZone* GetGrowZone() { return sGrowZone; }

protected:
    static SInt32 GrowZoneCallBack(SInt32 inBytesNeeded);

    static LGrowZone* sGrowZone;

    Ptr mLocalReserve;
    SInt32 mReserveSize;
    Boolean mGivingUpReserve;
    Boolean mInGrowZone;
};
