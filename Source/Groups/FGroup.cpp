/*
 * Positions go out counting from 1 while the member array counts from 0, so the methods that take
 * or give a position shift it by one.
 */
#include "Source/Groups/FGroup.h"

#include "Source/Workspace/FWorkspace.h"

#include <cstdlib>
#include <string>

SInt32 FGroup::GetIndexOf(const SampleIDT& id) const
{
    const SampleIDT* p = fMembers.GetData();
    for (SInt32 i = 0; i < fMembers.GetCount(); ++i)
        if (p[i].sampleID == id.sampleID) return i + 1;
    return -1;
}

bool FGroup::AddSampleByCriteria(FSample*) { return false; }

void FGroup::TakeOut(const SampleIDT& id, UInt32&)
{
    const SInt32 index = GetIndexOf(id);
    if (index > 0) fMembers.DeleteItem(index - 1);
}

FSample* FGroup::GetNthSample(const SString& n) const
{
    if (fWorkspace == nullptr) return nullptr;
    // Text with no leading number parses as 0 and fails the range check; "3abc" gives 3.
    const long index = std::strtol(std::string(n.Data(), static_cast<size_t>(n.Length())).c_str(), nullptr, 10);
    if (index < 1 || index > fMembers.GetCount()) return nullptr;
    return fWorkspace->FindSampleByID(fMembers[static_cast<SInt32>(index - 1)]);
}
