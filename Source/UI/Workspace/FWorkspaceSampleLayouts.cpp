// The order of the sample pane's rows: the pane is a window, so the model
// asks and the answers live here.
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Workspace/FWorkspace.h"

FAnalysisNode* FWorkspace::FirstSampleRow() const
{
    FSampleTwistWidget* pane = GetSampleWidget();
    return pane != nullptr ? pane->GetListHead()->Child(0) : nullptr;
}

std::shared_ptr<void> FWorkspace::DeferSamplePaneSizing() const
{
    return std::make_shared<TwistWidget::StDeferImageSize>(GetSampleWidget());
}
