/*
 * Keeps two process-wide queues, one for idlers and one for repeaters, and calls SpendTime on the
 * entries in the order they were added. SpendTime may start, stop or delete periodicals or cause
 * another walk, so a removal during a walk leaves a null slot, and the outermost walk sweeps the
 * slots when it ends. The queues take no lock, so calls must not overlap between threads.
 */
#include "Platform/Framework/LPeriodical.h"

#include <algorithm>
#include <vector>

namespace {

// A queue that may change while it is being walked: removed entries become
// null and are swept when no walk is running.
struct PeriodicalQueue {
    std::vector<LPeriodical*> items;
    // A count and not a flag, because SpendTime can lead to a nested walk of the same queue.
    int walking = 0;
    bool holes = false;

    bool Contains(const LPeriodical* p) const
    {
        return std::find(items.begin(), items.end(), p) != items.end();
    }
    void Add(LPeriodical* p)
    {
        if (!Contains(p))
            items.push_back(p);
    }
    void Remove(const LPeriodical* p)
    {
        auto it = std::find(items.begin(), items.end(), p);
        if (it == items.end())
            return;
        // Erasing here would shift the later entries down, and the running walk would skip the one
        // after the removed slot.
        if (walking) {
            *it = nullptr;
            holes = true;
        } else {
            items.erase(it);
        }
    }
    void Walk(const EventRecord& e)
    {
        ++walking;
        // Periodicals added during the walk get their turn next time.
        size_t n = items.size();
        try {
            // Walks by index because an Add during SpendTime may reallocate the vector and
            // invalidate iterators.
            for (size_t i = 0; i < n && i < items.size(); ++i) {
                if (LPeriodical* p = items[i])
                    p->SpendTime(e);
            }
        } catch (...) {
            // Without this, an exception would leave walking above 0 for good and null slots would
            // no longer be swept.
            Done();
            throw;
        }
        Done();
    }
    void Done()
    {
        if (--walking == 0 && holes) {
            items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
            holes = false;
        }
    }
};

// Never destroyed: periodicals with static lifetime may stop after exit
// handlers have run.
PeriodicalQueue& Idlers()
{
    static PeriodicalQueue* sQueue = new PeriodicalQueue;
    return *sQueue;
}

PeriodicalQueue& Repeaters()
{
    static PeriodicalQueue* sQueue = new PeriodicalQueue;
    return *sQueue;
}

}  // namespace

LPeriodical::LPeriodical() = default;

LPeriodical::LPeriodical(const LPeriodical&) {}

LPeriodical::~LPeriodical()
{
    // Leaving both queues here keeps a walk from calling an object that has died.
    StopIdling();
    StopRepeating();
}

void LPeriodical::StartIdling() { Idlers().Add(this); }
void LPeriodical::StopIdling() { Idlers().Remove(this); }
Boolean LPeriodical::IsIdling() const { return Idlers().Contains(this); }

void LPeriodical::StartRepeating() { Repeaters().Add(this); }
void LPeriodical::StopRepeating() { Repeaters().Remove(this); }
Boolean LPeriodical::IsRepeating() const { return Repeaters().Contains(this); }

void LPeriodical::DevoteTimeToIdlers(const EventRecord& inMacEvent) { Idlers().Walk(inMacEvent); }

void LPeriodical::DevoteTimeToRepeaters(const EventRecord& inMacEvent)
{
    Repeaters().Walk(inMacEvent);
}

void LPeriodical::DeleteIdlerAndRepeaterQueues()
{
    for (PeriodicalQueue* q : {&Idlers(), &Repeaters()}) {
        // A running walk keeps its slots but finds them null, so nobody else is called, and Done
        // removes them.
        if (q->walking) {
            std::fill(q->items.begin(), q->items.end(), nullptr);
            q->holes = true;
        } else {
            q->items.clear();
        }
    }
}
