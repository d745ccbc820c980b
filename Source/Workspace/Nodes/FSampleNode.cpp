#include "Source/Workspace/Nodes/FSampleNode.h"

#include "Source/Sample/FSample.h"

FSampleNode::FSampleNode(FSample* sample, const SString& name, FWorkspace* workspace)
    : fSample(sample), fWorkspace(workspace), fName(name)
{
    if (fSample != nullptr) {
        fSample->SetNode(this);
        fSample->AddNodeReference();
    }
}

FSampleNode::~FSampleNode()
{
    if (fSample == nullptr) return;
    if (fSample->GetNode() == this) fSample->ClearNode();
    if (fSample->RemoveNodeReference() <= 1) fSample->DeleteExec();
}
