#include "Source/Groups/FGroup.h"

SInt32 FGroup::GetIndexOf(const SampleIDT& id) const
{
    const SampleIDT* p = fMembers.GetData();
    for (SInt32 i = 0; i < fMembers.GetCount(); ++i)
        if (p[i].sampleID == id.sampleID) return i + 1;
    return -1;
}
