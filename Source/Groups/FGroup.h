#pragma once
// A group of samples of a workspace. Minimal form: the members in order, for
// the batch iteration of layouts; criteria come with the workspace's groups.
#include "Source/Sample/SampleIDT.h"

class FSample;

class FGroup {
public:
    FGroup() = default;
    virtual ~FGroup() = default;
    FGroup(const FGroup&) = delete;
    FGroup& operator=(const FGroup&) = delete;

    void AddSample(const SampleIDT& id) { fMembers.InsertItem(fMembers.GetCount(), id); }
    // The sample's position counting from 1 (compared by sampleID), -1 when
    // absent.
    SInt32 GetIndexOf(const SampleIDT& id) const;
    SInt32 GetCount() const { return fMembers.GetCount(); }

private:
    SampleIDTArray fMembers;
};
