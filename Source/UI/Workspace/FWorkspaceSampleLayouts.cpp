// What the workspace's samples tell its layout editor: the editor is a
// window, so the model asks through ISampleWorkspace and the answer lives here.
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

void FWorkspace::LayoutStatisticChanged(FSampleNode* node)
{
    if (FLayoutEditor* editor = GetLayoutEditor()) editor->StatisticChanged(node);
}

void FWorkspace::LayoutCompensationChanged(FSample* sample)
{
    if (FLayoutEditor* editor = GetLayoutEditor()) editor->CompensationChanged(sample);
}

void FWorkspace::LayoutForcePlaceHolders()
{
    if (FLayoutEditor* editor = GetLayoutEditor()) editor->ForcePlaceHolders(true);
}
