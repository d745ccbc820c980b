#pragma once
// What a text-box drawer needs of the batch job it counts in: one
// outstanding task more or less, and message 202 (msg_BroadcasterDied) from
// the job's broadcaster when the job is destroyed. Jobs are tasks' business;
// the drawer (Source/Analysis/QYML/QYMLDrawer.h) only counts in them.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Toolbox/MacTypes.h"

class QYMLDrawerJob {
public:
    virtual ~QYMLDrawerJob() = default;
    virtual void IncrementTasks() = 0;
    virtual void DecrementTasks(UInt8 cancelled) = 0;
    virtual LBroadcaster& JobBroadcaster() = 0;
};
