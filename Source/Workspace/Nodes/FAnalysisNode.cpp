#include "Source/Workspace/Nodes/FAnalysisNode.h"

void FAnalysisNode::NewParmInvalidateData(bool, GParameter**, SInt16) {}

void FAnalysisNode::UpdateDimensionMenu() {}

void FAnalysisNode::InvalidateData(bool) {}
