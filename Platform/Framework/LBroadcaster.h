#pragma once
// Broadcasters send messages to the listeners attached to them. A dying
// broadcaster tells its listeners (msg_BroadcasterDied, with itself as the
// parameter) and they drop it; a dying listener detaches from every
// broadcaster. Listeners may attach or detach during a broadcast.
#include "Platform/Toolbox/MacTypes.h"

#include <vector>

class LListener;

constexpr MessageT msg_Nothing = 0;
constexpr MessageT msg_BroadcasterDied = 202;

class LBroadcaster {
public:
    LBroadcaster();
    // A copy starts without listeners.
    LBroadcaster(const LBroadcaster& inOriginal);
    LBroadcaster& operator=(const LBroadcaster&) { return *this; }
    virtual ~LBroadcaster();

    void AddListener(LListener* inListener);
    void RemoveListener(LListener* inListener);
    Boolean HasListener(const LListener* inListener) const;
    SInt32 CountListeners() const { return static_cast<SInt32>(mListeners.size()); }

    // Sends to every listener that is listening, in the order they attached.
    virtual void BroadcastMessage(MessageT inMessage, void* ioParam = nullptr);

    void StartBroadcasting() { mIsBroadcasting = true; }
    void StopBroadcasting() { mIsBroadcasting = false; }
    Boolean IsBroadcasting() const { return mIsBroadcasting; }

protected:
    friend class LListener;
    // Removes the link on this side only.
    void ListenerDied(LListener* inListener);

    std::vector<LListener*> mListeners;
    Boolean mIsBroadcasting;
    // Bumped on every change of mListeners, so a broadcast notices them.
    UInt32 mListenersSerial;
};
