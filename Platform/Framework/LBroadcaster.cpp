/*
 * Keeps the links between a broadcaster and its listeners and delivers messages along them.
 * Attaching and detaching change the list here first, bump the serial, then have the listener
 * update its own side. Delivery walks a copy of the list and uses the serial to notice changes
 * made meanwhile.
 */
#include "Platform/Framework/LBroadcaster.h"

#include "Platform/Framework/LListener.h"

#include <algorithm>

LBroadcaster::LBroadcaster() : mIsBroadcasting(true), mListenersSerial(0) {}

LBroadcaster::LBroadcaster(const LBroadcaster& inOriginal)
    : mIsBroadcasting(inOriginal.mIsBroadcasting), mListenersSerial(0)
{
}

LBroadcaster::~LBroadcaster()
{
    // Listeners may keep our address: tell them whatever the broadcasting
    // state, then drop every link.
    mIsBroadcasting = true;
    // During destruction this virtual call runs this class's version, not a subclass override.
    BroadcastMessage(msg_BroadcasterDied, this);
    // Emptying the list first means a listener calling back finds no link left to remove.
    std::vector<LListener*> listeners;
    listeners.swap(mListeners);
    ++mListenersSerial;
    for (LListener* l : listeners)
        l->RemoveBroadcaster(this);
}

void LBroadcaster::AddListener(LListener* inListener)
{
    if (!inListener || HasListener(inListener))
        return;
    mListeners.push_back(inListener);
    ++mListenersSerial;
    inListener->AddBroadcaster(this);
}

void LBroadcaster::RemoveListener(LListener* inListener)
{
    auto it = std::find(mListeners.begin(), mListeners.end(), inListener);
    if (it == mListeners.end())
        return;
    mListeners.erase(it);
    ++mListenersSerial;
    inListener->RemoveBroadcaster(this);
}

Boolean LBroadcaster::HasListener(const LListener* inListener) const
{
    return std::find(mListeners.begin(), mListeners.end(), inListener) != mListeners.end();
}

void LBroadcaster::ListenerDied(LListener* inListener)
{
    auto it = std::find(mListeners.begin(), mListeners.end(), inListener);
    if (it != mListeners.end()) {
        mListeners.erase(it);
        ++mListenersSerial;
    }
}

void LBroadcaster::BroadcastMessage(MessageT inMessage, void* ioParam)
{
    if (!mIsBroadcasting)
        return;
    // Work on a snapshot; a listener removed (or destroyed) by an earlier one
    // during this broadcast is skipped.
    std::vector<LListener*> snapshot = mListeners;
    UInt32 serial = mListenersSerial;
    for (LListener* l : snapshot) {
        // While the serial is unchanged the linear search is skipped. Listeners attached during
        // the broadcast are not in the snapshot and miss this message.
        if (serial != mListenersSerial && !HasListener(l))
            continue;
        if (l->IsListening() || inMessage == msg_BroadcasterDied)
            l->ListenToMessage(inMessage, ioParam);
    }
}
