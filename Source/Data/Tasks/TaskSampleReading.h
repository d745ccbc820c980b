#pragma once
// What the task manager asks of the samples its recalculations work on, to
// read their files ahead on the worker pool: whether a sample's events are in
// memory, to start reading its file ahead (true when started), to load a
// sample whose file is read ahead now, taking its read over (true when its
// events are in), how many files may be read ahead at once, and to drop
// every read ahead not taken. The samples answer in the default
// (Source/Data/Sample/SampleTaskReading.cpp), which sits above this folder.
#include "Platform/Framework/UServices.h"

class FSample;

class ITaskSampleReading {
public:
    virtual ~ITaskSampleReading() = default;
    virtual bool DataLoaded(FSample& sample) = 0;
    virtual bool ReadAhead(FSample& sample) = 0;
    virtual bool LoadReadAhead(FSample& sample) = 0;
    virtual SInt32 ReadAheadDepth() = 0;
    virtual void DropAllReadAheads() = 0;
};
using TaskSampleReading = ServiceSlot<ITaskSampleReading>;
