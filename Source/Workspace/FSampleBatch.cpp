// The sample's place in a batch: its position in a group (by default the
// workspace's current one), which needs the workspace's groups.
#include "Source/Groups/FGroup.h"
#include "Source/Sample/FSample.h"
#include "Source/Workspace/FWorkspace.h"

void FSample::ModifySampleIDForBatchIteration(FGroup* group, SInt32 n, SampleIDT& id)
{
    if (n > 1) {
        if (group == nullptr && fWorkspace != nullptr) group = fWorkspace->GetCurrentGroup();
        const SInt32 position = group != nullptr ? group->GetIndexOf(id) : -1;
        id.batchID = static_cast<UInt32>(position % n);
    } else {
        id.batchID = 0;
    }
}
