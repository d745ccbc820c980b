// The matrix commands of the compensation menu, applied through the samples'
// outline pane.
#include "Source/Platforms/Compensation/FCalcDimMgr.h"

#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Workspace/FWorkspace.h"

bool FCalcDimMgr::ObeyCompCommand(SInt32 command, TwistWidget* widget, FAnalysisNode* node)
{
    auto* samples = dynamic_cast<FSampleTwistWidget*>(widget);
    const SInt32 id = command - (kFirstCompCommand - 1);
    SString text;
    if (samples == nullptr || !IsCompCmd(command) || !GetText(id, text)) return false;
    samples->DoCompensation(id, text, node, true);
    if (fWorkspace != nullptr) {
        fWorkspace->SetModified(true);
        fWorkspace->Refresh();
    }
    return true;
}
