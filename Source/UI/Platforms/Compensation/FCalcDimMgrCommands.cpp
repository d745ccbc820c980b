// The matrix commands of the compensation menu, applied through the samples'
// outline pane.
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Platforms/Compensation/UCompensationWindows.h"
#include "Source/UI/Platforms/Compensation/FCompWindow.h"

#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

namespace {

class SamplePaneMatrixCommand final : public ICompMatrixCommand {
public:
    bool Apply(FWorkspace* workspace, TwistWidget* widget, SInt32 id, const SString& text,
               FAnalysisNode* node) override
    {
        // The cast also turns a null widget into null, so a missing pane and one of another type
        // both return false before anything is changed.
        auto* samples = dynamic_cast<FSampleTwistWidget*>(widget);
        if (samples == nullptr) return false;
        SString matrix(text);
        samples->DoCompensation(id, matrix, node, true);
        // The workspace is optional: without one the matrix is still applied, and only the
        // modified mark and the redraw are left out.
        if (workspace != nullptr) {
            AnalysisHostOf(workspace)->MarkModified();
            AnalysisHostOf(workspace)->RedrawWindow();
        }
        return true;
    }
};

}  // namespace

void InstallCompMatrixCommand()
{
    // Being static, the command outlives this call, so the installed pointer stays valid.
    static SamplePaneMatrixCommand sCommand;
    CompMatrixCommand::Install(&sCommand);
}
