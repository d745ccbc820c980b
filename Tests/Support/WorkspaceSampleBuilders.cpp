/*
 * Builds the little a workspace test needs: a sample joined to a named node and then added to the
 * workspace's sample manager, and 16-bit channels of range 1024 and gain 1.
 */
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"

#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

namespace wssample {

void AdoptBareSample(FWorkspace& ws, FSample* sample, const char* name)
{
    new FSampleNode(sample, SString(name), &ws);
    ws.GetSampleMgr()->Add(sample);
}

GParameter* NewChannel(FSample* sample, const char* name)
{
    ParameterInfo info;
    info.bits = 16;
    info.range = 1024;
    info.gain = 1.0f;
    SString(name).CopyTo(info.name);
    return new GParameter(info, sample);
}

}  // namespace wssample
