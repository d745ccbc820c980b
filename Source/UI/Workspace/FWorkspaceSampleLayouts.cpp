// What the workspace's samples tell its layout editor, and the order of the
// sample pane's rows: both are windows, so the model asks and the answers
// live here.
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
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

FAnalysisNode* FWorkspace::FirstSampleRow() const
{
    FSampleTwistWidget* pane = GetSampleWidget();
    return pane != nullptr ? pane->GetListHead()->Child(0) : nullptr;
}

std::shared_ptr<void> FWorkspace::DeferSamplePaneSizing() const
{
    return std::make_shared<TwistWidget::StDeferImageSize>(GetSampleWidget());
}
