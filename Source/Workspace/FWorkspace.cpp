/*
 * Owns a workspace's panes, managers and preferences, and forwards node, sample and keyword calls
 * to them. The panes are built before the managers because the group manager is handed the groups
 * pane. Teardown runs the other way: the closing flag goes up, then the managers go while both
 * panes still exist. The lookups test the manager pointers for null, so they also answer without a
 * manager.
 */
#include "Source/Workspace/FWorkspace.h"

#include "Platform/Toolbox/DateTimeUtils.h"
#include "Source/Groups/FGroupMgr.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <atomic>
#include <ctime>

namespace {
// Distinct even for workspaces made within the same second.
std::atomic<UInt32> sLastCreationTime{0};

UInt32 NewCreationTime()
{
    // Seconds since 1904, as the workspace files store it.
    UInt32 now = static_cast<UInt32>(std::time(nullptr)) + kQySecondsFrom1904To1970;
    UInt32 last = sLastCreationTime.load();
    UInt32 next;
    do {
        // With last 100 and now 100 the result is 101, and a third workspace gets 102. A failed
        // exchange reloads last, so next has to be worked out again inside the loop.
        next = now > last ? now : last + 1;
    } while (!sLastCreationTime.compare_exchange_weak(last, next));
    return next;
}
}  // namespace

FWorkspace::FWorkspace() : fCreationTime(NewCreationTime()), fPreferences(new GenericPreferences)
{
    fPreferences->SetSource(gPrefsMgr);
    fSampleWidget = new FSampleTwistWidget(this);
    fGroupWidget = new FGroupTwistWidget(this);
    fGroupMgr = new FGroupMgr(this, fGroupWidget);
    fGroupMgr->FinishCreateSelf(fGroupWidget, true);
    fSampleMgr = new FSampleMgr(this);
}

FWorkspace::~FWorkspace()
{
    fClosing = true;
    // The manager deletes the samples' nodes, which still reach the outline.
    delete fSampleMgr;
    // The group manager deletes the group nodes, which own their groups.
    delete fGroupMgr;
    fGroupMgr = nullptr;
    delete fGroupWidget;
    delete fSampleWidget;
    delete fPreferences;
}

void FWorkspace::AddNodeElement(FAnalysisNode* node, FAnalysisNode* parent, bool sorted)
{
    fSampleWidget->InsertNodeElement(node, parent, sorted);
}

FGroup* FWorkspace::GetCurrentGroup() const
{
    return fCurrentGroup != nullptr ? fCurrentGroup : fGroupMgr->AllSamplesGroup();
}

FSample* FWorkspace::FindSampleByID(SampleIDT id) const
{
    return fSampleMgr != nullptr ? fSampleMgr->GetSample(id) : nullptr;
}

void FWorkspace::AddStainChannelName(const SString& name)
{
    // Blank names are dropped here, so menus never get an empty item from this list.
    if (name.IsBlank()) return;
    fStainChannelNames.AddUnique(name);
}

void FWorkspace::SampleAttributesModified(FSample* sample)
{
    if (fGroupMgr != nullptr) fGroupMgr->SampleAttributesModified(sample);
}

void FWorkspace::AddFCSHeader(FFCSHeader* header) { fKeywords.AddHeader(header); }
