// The dialogs of the workspace's group commands in the running program: the
// group definition (FCreateGroupDlog, layout 137) and the order of the
// groups pane (layout 1008).
#include "App/AppWorkspaceGroupDialogs.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/UI/Workspace/FCreateGroupDlog.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

namespace {

SInt32 GroupDialogValue(LWindow* dialog, PaneIDT id, SInt32 otherwise)
{
    LPane* pane = dialog->FindPaneByID(id);
    return pane != nullptr ? pane->GetValue() : otherwise;
}

void GroupDialogSetValue(LWindow* dialog, PaneIDT id, SInt32 value)
{
    if (LPane* pane = dialog->FindPaneByID(id)) pane->SetValue(value);
}

}  // namespace

void AppWorkspaceGroupDialogs::RunCreateGroupDialog(FWorkspace* workspace) { RunGroupDefinition(workspace, nullptr); }

void AppWorkspaceGroupDialogs::RunEditGroupDialog(FWorkspace* workspace, FGroup* group)
{
    // RunGroupDefinition takes null to mean a new group, so without this test a null group here
    // would open the dialog for creating one.
    if (group != nullptr) RunGroupDefinition(workspace, group);
}

void AppWorkspaceGroupDialogs::RunGroupDefinition(FWorkspace* workspace, FGroup* editing)
{
    // The workspace is tested first because AnalysisHostOf is asked with it; without a group
    // manager no dialog opens.
    if (workspace == nullptr || AnalysisHostOf(workspace)->GroupManager() == nullptr) return;
    FCreateGroupDlog dialog(workspace, editing);
    dialog.DlogLoop();
}

MessageT AppWorkspaceGroupDialogs::RunGroupSortDialog(SInt32 current, MessageT& buttonOn)
{
    // Cleared first, so buttonOn is 0 after a cancel, a missing window, or an OK with no radio on.
    buttonOn = 0;
    StDialogHandler handler(kGroupSortDialog, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) return kGroupSortCancel;
    const PaneIDT radios[] = {kGroupSortByNameButton, kGroupSortByStyleButton, kGroupSortByNumberButton};
    AssertMsg_(dialog->FindPaneByID(kGroupSortByNameButton) != nullptr, "sortName");
    AssertMsg_(dialog->FindPaneByID(kGroupSortByStyleButton) != nullptr, "sortStyl");
    AssertMsg_(dialog->FindPaneByID(kGroupSortByNumberButton) != nullptr, "sortNumb");
    // Any other value of current, known or not, falls to sorting by name.
    const PaneIDT on = current == kGroupSortBySampleCount  ? kGroupSortByNumberButton
                     : current == kGroupSortByTextStyle ? kGroupSortByStyleButton
                                                         : kGroupSortByNameButton;
    // All three radios are set, so whatever the layout had on is overridden. With current equal to
    // kGroupSortBySampleCount, kGroupSortByNumberButton gets 1 and the other two get 0.
    for (PaneIDT id : radios) GroupDialogSetValue(dialog, id, id == on ? 1 : 0);
    for (;;) {
        const MessageT hit = handler.DoDialog();
        if (hit == kGroupSortCancel) return kGroupSortCancel;
        if (hit != kGroupSortOkay) continue;
        // The radios are read only on OK. There is no early exit, so were two on, the later in the
        // array would win.
        for (PaneIDT id : radios)
            if (GroupDialogValue(dialog, id, 0) != 0) buttonOn = id;
        return kGroupSortOkay;
    }
}
