#pragma once
// A group of samples of a workspace. Minimal form: the members in order, for
// the batch iteration of layouts and the sample manager; criteria come with
// the workspace's groups.
#include "SClass/Strings/SString.h"
#include "Source/Sample/SampleIDT.h"

class FSample;
class FWorkspace;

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
    SampleIDT GetMember(SInt32 index) const { return fMembers[index]; }
    // The group's n-th sample ("1" for the first), null when there is none
    // or the group belongs to no workspace.
    FSample* GetNthSample(const SString& n) const;
    void SetWorkspace(FWorkspace* workspace) { fWorkspace = workspace; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }

    // Adds the sample when it meets the group's criteria (a group without
    // criteria takes none); true when added.
    virtual bool AddSampleByCriteria(FSample* sample);
    // Takes the sample out of the group (confirmation and deletion of the
    // sample's node for the all-samples group come with the groups).
    virtual void TakeOut(const SampleIDT& id, UInt32& deleteFlags);

private:
    SampleIDTArray fMembers;
    FWorkspace* fWorkspace = nullptr;
};
