/*
 * Owns the groups in one array whose index is the group's ID, so the group made by the constructor
 * is ID 0 and taking one out of the middle would change the IDs after it.
 */
#include "Source/Groups/FGroupMgr.h"

#include "Source/Groups/FGroup.h"

FGroupMgr::FGroupMgr(FWorkspace* workspace) : fWorkspace(workspace) { AddGroup(new FGroup); }

FGroupMgr::~FGroupMgr()
{
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) delete fGroups[i];
}

UInt32 FGroupMgr::AddGroup(FGroup* group)
{
    if (group->GetWorkspace() == nullptr) group->SetWorkspace(fWorkspace);
    fGroups.InsertItem(fGroups.GetCount(), group);
    return static_cast<UInt32>(fGroups.GetCount() - 1);
}

FGroup* FGroupMgr::FindByID(UInt32 id) const
{
    return id < static_cast<UInt32>(fGroups.GetCount()) ? fGroups[static_cast<SInt32>(id)] : nullptr;
}

void FGroupMgr::AddSampleToGroup(SampleIDT id, UInt32 group)
{
    FGroup* g = FindByID(group);
    if (g != nullptr && g->GetIndexOf(id) < 0) g->AddSample(id);
}

void FGroupMgr::RemoveSampleFromAllGroups(SampleIDT id, UInt32& flags)
{
    for (SInt32 i = 0; i < fGroups.GetCount(); ++i) {
        // Tested before each group: a flag set on entry removes nothing, one set by TakeOut spares
        // the later groups.
        if (flags & kGroupDeleteCancelled) break;
        fGroups[i]->TakeOut(id, flags);
    }
}
