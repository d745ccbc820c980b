/*
 * Turns mouse wheel movement over a workspace window into scrolling. Axis 0 goes to the workspace
 * that commands the window; axis 1 goes to an outline found from the mouse position, with the pane
 * 'Smpl' as the last resort. The result tells the caller whether anything took the movement, so a
 * zero delta or an unknown axis answers false.
 */
#include "Source/UI/Workspace/WorkspaceWindow/FWorkspaceWindow.h"

#include "Platform/Framework/UEventPump.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Workspace/WorkspaceWindow/UCalibrationApplyHook.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"

FWorkspaceWindow::FWorkspaceWindow(LStream* inStream) : LWindow(inStream)
{
    mClassID = class_ID;
    // Calibration standards chosen from the menu reach the selected rows.
    InstallWorkspaceCalibrationHook();
}

Boolean FWorkspaceWindow::WheelMoved(SInt16 inAxis, SInt32 inDelta)
{
    if (inDelta == 0 || (inAxis != 0 && inAxis != 1)) return false;
    if (inAxis == 0) {
        auto* workspace = dynamic_cast<FWorkspace*>(GetSuperCommander());
        if (workspace == nullptr) return false;
        workspace->ScrollWheel(inDelta, true);
        return true;
    }
    Point mouse;
    GetGlobalMouse(&mouse);
    // The walk goes from the pane under the mouse out through its superviews, so the nearest
    // outline wins over one further out.
    for (LPane* pane = FindPaneAtGlobal(mouse); pane != nullptr; pane = pane->GetSuperView()) {
        if (auto* outline = dynamic_cast<TwistWidget*>(pane)) {
            outline->WheelScroll(inDelta);
            return true;
        }
        // Over a pane's scroller (its bar), the pane it scrolls.
        if (auto* view = dynamic_cast<LView*>(pane)) {
            // Only direct subpanes are tried, and the first outline among them takes the wheel.
            for (LPane* sub : view->GetSubPanes()) {
                if (auto* outline = dynamic_cast<TwistWidget*>(sub)) {
                    outline->WheelScroll(inDelta);
                    return true;
                }
            }
        }
    }
    // Elsewhere in the window the samples pane scrolls.
    if (auto* samples = dynamic_cast<TwistWidget*>(FindPaneByID('Smpl'))) {
        samples->WheelScroll(inDelta);
        return true;
    }
    return false;
}
