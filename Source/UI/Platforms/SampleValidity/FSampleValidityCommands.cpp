// The workspace's command 'SVal': the selected samples, or the current
// group's, go on the platform's list.
#include "Source/UI/Platforms/SampleValidity/FSampleValidity.h"

#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

void FSampleValidity::CheckSampleValidity(FWorkspace* workspace, TwistWidget* pane)
{
    if (workspace == nullptr) return;
    // Without a pane nothing is added: LivePlatform is asked with make false, so this branch
    // creates no platform when there is none.
    if (pane == nullptr) {
        if (FSampleValidity* platform = LivePlatform(workspace, false)) platform->BringToFront();
        return;
    }
    FGroupTwistWidget* groups = workspace->GetGroupWidget();
    // The groups pane ignores the node selection and takes the current group's samples, from a
    // list counted from 1. The other panes give a node array counted from 0.
    if (groups != nullptr && pane == static_cast<TwistWidget*>(groups)) {
        FGroup* group = groups->GetCurrentGroup();
        FSampleList* list = group != nullptr ? group->GetSampleList() : nullptr;
        if (list != nullptr)
            for (SInt32 i = 1; i <= SInt32(list->GetCount()); ++i)
                if (FSample* s = list->Get(i)) AddToList(s);
    } else {
        TSArray<FAnalysisNode*> nodes;
        pane->GetSelectedNodes(nodes);
        FSample* previous = nullptr;
        for (SInt32 i = 0; i < nodes.GetCount(); ++i) {
            FSample* s = nodes[i] != nullptr ? nodes[i]->ParentSample() : nullptr;
            // Several selected nodes can share a sample. Only neighbours are compared: nodes of
            // samples A, A, B, A pass A, B, A to AddToList.
            if (s != nullptr && s != previous) AddToList(s);
            previous = s;
        }
    }
    // Asked for after the adds, and a null answer is tolerated.
    if (FSampleValidity* platform = workspace->GetSampleValidity()) platform->BringToFront();
}
