/*
 * Passes the tasks' questions about loading and reading ahead straight to FSample, and keeps no
 * state of its own between calls.
 */
#include "Source/Data/Tasks/TaskSampleReading.h"

#include "Source/Data/Sample/FSample.h"

namespace {

class SampleReading : public ITaskSampleReading {
public:
    bool DataLoaded(FSample& sample) override { return sample.DataLoaded(); }
    bool ReadAhead(FSample& sample) override { return sample.ReadAhead(); }
    bool LoadReadAhead(FSample& sample) override { return sample.LoadReadAhead(); }
    // This and the drop below take no sample: they go to FSample's static functions.
    SInt32 ReadAheadDepth() override { return FSample::ReadAheadDepth(); }
    void DropAllReadAheads() override { FSample::DropAllReadAheads(); }
};

}  // namespace

template <>
ITaskSampleReading& ServiceSlot<ITaskSampleReading>::Default()
{
    static SampleReading sDefault;
    return sDefault;
}
