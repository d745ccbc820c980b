#pragma once
// Windows that close through a queued task name themselves in it by an ID
// their class never reuses, never by address: a task that outlives its
// window then finds nothing instead of a newer window at that address.
#include "Source/Data/Tasks/TaskUtilities.h"

#include <map>

template <class W>
class TWindowIDRegistry {
public:
    UInt32 Add(W* window)
    {
        const UInt32 id = fNext++;
        fLive[id] = window;
        return id;
    }
    void Remove(UInt32 id) { fLive.erase(id); }
    W* Find(UInt32 id) const
    {
        auto found = fLive.find(id);
        return found == fLive.end() ? nullptr : found->second;
    }

private:
    std::map<UInt32, W*> fLive;
    UInt32 fNext = 1;
};

// A close task's input: code and the ID as 4 bytes, most significant first.
TaskInput MakeWindowIDTaskInput(UInt32 code, UInt32 id);
// The ID a task of code carries; false for another code or malformed data.
bool ReadWindowIDTaskInput(const TaskInput& input, UInt32 code, UInt32& id);
