/*
 * Keeps the listener's side of the link between listeners and broadcasters. A copy joins through
 * each broadcaster's AddListener, and a dying listener reports to each through ListenerDied.
 */
#include "Platform/Framework/LListener.h"

#include <algorithm>

LListener::LListener() : mIsListening(true) {}

LListener::LListener(const LListener& inOriginal) : mIsListening(inOriginal.mIsListening)
{
    for (LBroadcaster* b : inOriginal.mBroadcasters)
        b->AddListener(this);
}

LListener::~LListener()
{
    std::vector<LBroadcaster*> broadcasters;
    // The list is emptied before the calls, so a RemoveBroadcaster made in answer finds nothing
    // and cannot disturb the loop.
    broadcasters.swap(mBroadcasters);
    for (LBroadcaster* b : broadcasters)
        b->ListenerDied(this);
}

Boolean LListener::HasBroadcaster(const LBroadcaster* inBroadcaster) const
{
    return std::find(mBroadcasters.begin(), mBroadcasters.end(), inBroadcaster) !=
           mBroadcasters.end();
}

void LListener::AddBroadcaster(LBroadcaster* inBroadcaster)
{
    // Without duplicates, the single erase in RemoveBroadcaster is enough to unlink.
    if (!HasBroadcaster(inBroadcaster))
        mBroadcasters.push_back(inBroadcaster);
}

void LListener::RemoveBroadcaster(LBroadcaster* inBroadcaster)
{
    auto it = std::find(mBroadcasters.begin(), mBroadcasters.end(), inBroadcaster);
    if (it != mBroadcasters.end())
        mBroadcasters.erase(it);
}
