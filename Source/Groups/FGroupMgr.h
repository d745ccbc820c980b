#pragma once
// The groups of a workspace. Minimal form: the groups in order, the
// all-samples group first (ID 0), and the filing of samples into them;
// creation, criteria, analyses and the saved forms come with the groups.
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Sample/SampleIDT.h"

class FGroup;
class FSample;
class FWorkspace;

// The flag that stops a removal from all groups (the person cancelled).
constexpr UInt32 kGroupDeleteCancelled = 2;

class FGroupMgr {
public:
    explicit FGroupMgr(FWorkspace* workspace);
    virtual ~FGroupMgr();
    FGroupMgr(const FGroupMgr&) = delete;
    FGroupMgr& operator=(const FGroupMgr&) = delete;

    // Takes over the group; its ID is its position (0 for the first).
    UInt32 AddGroup(FGroup* group);
    // Null for an unknown ID.
    FGroup* FindByID(UInt32 id) const;
    FGroup* AllSamplesGroup() const { return FindByID(0); }
    SInt32 GetGroupCount() const { return fGroups.GetCount(); }
    // Nothing for an unknown group; a member already there is kept once.
    virtual void AddSampleToGroup(SampleIDT id, UInt32 group);
    // Visits the groups in order, stopping once bit 2 of flags is set.
    virtual void RemoveSampleFromAllGroups(SampleIDT id, UInt32& flags);
    FWorkspace* GetWorkspace() const { return fWorkspace; }
    // Applies the analyses of the sample's groups (only of group, when one
    // is given) to the sample again; the group analyses come with the
    // groups.
    virtual void ReAddAllGroupAnalyses(FSample*, FGroup*) {}

private:
    FWorkspace* fWorkspace;
    TSArray<FGroup*> fGroups;
};
