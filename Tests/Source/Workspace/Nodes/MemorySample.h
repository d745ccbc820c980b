#pragma once
// A sample whose events are held in memory, for the statistic-tree fixtures.
#include "Source/Data/Sample/FSample.h"

class FWorkspace;

namespace stattree {

// Events in memory; "loaded" can be switched off.
class MemorySample : public FSample {
public:
    explicit MemorySample(FWorkspace* workspace);
    bool DataLoaded() const override { return loaded; }
    SInt16 Reload(bool) override { return 0; }
    bool loaded = true;
};

}  // namespace stattree
