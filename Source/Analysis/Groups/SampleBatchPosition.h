#pragma once
// A sample's place in a batch, which needs the groups.
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/Parameters/SampleIDT.h"

class FGroup;
class FSample;

// For a batch of n (> 1): the batch number in id becomes the sample's
// position in group (null: its workspace's current group) modulo n; else 0.
void ModifySampleIDForBatchIteration(FSample& sample, FGroup* group, SInt32 n, SampleIDT& id);
