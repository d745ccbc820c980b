// Kind 2 of the multi-population box: mixed single-stained controls taken
// apart by peak finding.
#include "Source/Platforms/Compensation/FMultiDropBox.h"

#include "Source/Workspace/Nodes/FPopulationNode.h"

void FMultiDropBox::DoPolyCompDrop(DragInfoRec&) {}

FPopulationNode* FMultiDropBox::CreateNewSubset(FPopulationNode*, GParameter*, long, long, SString)
{
    return nullptr;
}

void FMultiDropBox::ConvertGateType(FPopulationNode*&, FPopulationNode*, SString) {}

bool FMultiDropBox::GetCompParms(GParameter**, long&) { return false; }
