/*
 * Turns a sample's position in a group into its batch number, wrapped by the batch size.
 */
#include "Source/Analysis/Groups/SampleBatchPosition.h"

#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

void ModifySampleIDForBatchIteration(FSample& sample, FGroup* group, SInt32 n, SampleIDT& id)
{
    if (n > 1) {
        if (group == nullptr && sample.GetWorkspace() != nullptr) {
            IAnalysisHost* host = AnalysisHostOf(sample.GetWorkspace());
            if (host != nullptr) group = host->CurrentGroup();
        }
        const SInt32 position = group != nullptr ? group->GetIndexOf(id) : -1;
        // The remainder keeps the numbers repeating: with n = 3, positions 0 to 5 give 0, 1, 2, 0,
        // 1, 2.
        id.batchID = static_cast<UInt32>(position % n);
    } else {
        id.batchID = 0;
    }
}
