/*
 * Stores which broadcasters a listener is linked to and whether it wants messages. The flag blocks
 * nothing by itself: the sender has to test IsListening, as LGrowZone does before it calls
 * ListenToMessage.
 */
#pragma once
// Receiver of broadcast messages (see LBroadcaster).
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Toolbox/MacTypes.h"

#include <vector>

class LListener {
public:
    LListener();
    // A copy listens to the same broadcasters as the original.
    LListener(const LListener& inOriginal);
    // Assignment keeps this object's own links and flag.
    LListener& operator=(const LListener&) { return *this; }
    virtual ~LListener();

    Boolean HasBroadcaster(const LBroadcaster* inBroadcaster) const;

    void StartListening() { mIsListening = true; }
    void StopListening() { mIsListening = false; }
    Boolean IsListening() const { return mIsListening; }

    virtual void ListenToMessage(MessageT inMessage, void* ioParam) = 0;

protected:
    friend class LBroadcaster;
    // These two change this side's list only; the broadcaster keeps its own.
    void AddBroadcaster(LBroadcaster* inBroadcaster);
    void RemoveBroadcaster(LBroadcaster* inBroadcaster);

    std::vector<LBroadcaster*> mBroadcasters;
    Boolean mIsListening;
};
