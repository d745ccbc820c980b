#pragma once
// Objects that get time regularly from the event loop: idlers when the loop
// is idle (after an event), repeaters at every pass, also inside nested
// event passes. Periodicals may start or stop (and die) while time is given.
#include "Platform/Toolbox/MacTypes.h"

class LPeriodical {
public:
    LPeriodical();
    LPeriodical(const LPeriodical&);  // a copy starts neither idling nor repeating
    LPeriodical& operator=(const LPeriodical&) { return *this; }
    virtual ~LPeriodical();

    void StartIdling();
    void StopIdling();
    Boolean IsIdling() const;

    void StartRepeating();
    void StopRepeating();
    Boolean IsRepeating() const;

    virtual void SpendTime(const EventRecord& inMacEvent) = 0;

    static void DevoteTimeToIdlers(const EventRecord& inMacEvent);
    static void DevoteTimeToRepeaters(const EventRecord& inMacEvent);
    // Forgets every idler and repeater (at shutdown).
    static void DeleteIdlerAndRepeaterQueues();
};
