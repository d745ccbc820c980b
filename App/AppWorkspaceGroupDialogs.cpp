// The dialogs of the workspace's group commands in the running program: the
// group definition (layout 137: name, style, one keyword rule, live) and the
// order of the groups pane (layout 1008).
#include "App/AppWorkspaceGroupDialogs.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Groups/FGroup.h"
#include "Source/Groups/FGroupMgr.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FGroupNode.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr ResIDT kGroupDefinitionLayout = 137;
constexpr PaneIDT kGroupStylePopup = 110;
constexpr SInt16 kGroupDefinitionHelpPage = 9;
const char* const kGroupNameTakenHint = "Group name is not unique!";
const char* const kGroupNameEmptyHint = "Enter a group name";

SString GroupDialogFieldText(LWindow* dialog, PaneIDT id)
{
    auto* field = dynamic_cast<LEditField*>(dialog->FindPaneByID(id));
    if (field == nullptr) return SString();
    const std::string text = field->GetText();
    return SString(text.data(), static_cast<SInt32>(text.size()));
}

void GroupDialogSetField(LWindow* dialog, PaneIDT id, const SString& text)
{
    if (auto* field = dynamic_cast<LEditField*>(dialog->FindPaneByID(id)))
        field->SetText(std::string(text.Data(), static_cast<size_t>(text.Length())));
}

SInt32 GroupDialogValue(LWindow* dialog, PaneIDT id, SInt32 otherwise)
{
    LPane* pane = dialog->FindPaneByID(id);
    return pane != nullptr ? pane->GetValue() : otherwise;
}

void GroupDialogSetValue(LWindow* dialog, PaneIDT id, SInt32 value)
{
    if (LPane* pane = dialog->FindPaneByID(id)) pane->SetValue(value);
}

void GroupDialogShow(LWindow* dialog, PaneIDT id, bool shown)
{
    if (LPane* pane = dialog->FindPaneByID(id)) {
        if (shown) pane->Show();
        else pane->Hide();
    }
}

ValCriteria GroupDialogCriterion(UInt8 comparator, const SString& keyword, const SString& value)
{
    ValCriteria c;
    c.connector = kConnectorAnd;
    c.comparator = comparator;
    const size_t k = std::min<size_t>(static_cast<size_t>(keyword.Length()), sizeof c.keyword - 1);
    c.keyword[0] = static_cast<unsigned char>(k);
    std::memcpy(c.keyword + 1, keyword.Data(), k);
    const size_t v = std::min<size_t>(static_cast<size_t>(value.Length()), sizeof c.value - 1);
    c.value[0] = static_cast<unsigned char>(v);
    std::memcpy(c.value + 1, value.Data(), v);
    return c;
}

// The samples of the workspace that the group's rules take in join it; with
// rules that changed, those they no longer take leave it.
void GroupDialogApplyRules(FWorkspace* workspace, FGroup* group, bool edited)
{
    FSampleMgr* samples = workspace->GetSampleMgr();
    if (samples == nullptr) return;
    if (edited) group->RemoveNonMatchingSamples();
    for (SInt32 i = 1; i <= samples->SampleCount(); ++i)
        if (FSample* sample = samples->GetSample(i)) group->AddSampleByCriteria(sample);
}

}  // namespace

void AppWorkspaceGroupDialogs::RunCreateGroupDialog(FWorkspace* workspace) { RunGroupDefinition(workspace, nullptr); }

void AppWorkspaceGroupDialogs::RunEditGroupDialog(FWorkspace* workspace, FGroup* group)
{
    if (group != nullptr) RunGroupDefinition(workspace, group);
}

void AppWorkspaceGroupDialogs::RunGroupDefinition(FWorkspace* workspace, FGroup* editing)
{
    if (workspace == nullptr || workspace->GetGroupMgr() == nullptr) return;
    StDialogHandler handler(kGroupDefinitionLayout, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) return;
    FGroupMgr* manager = workspace->GetGroupMgr();
    const bool allSamples = editing != nullptr && editing->GetID() == kAllSamplesGroupID;
    const MessageT doIt = editing != nullptr ? 'EdtF' : 'NewF';
    GroupDialogShow(dialog, 'NewF', editing == nullptr);
    GroupDialogShow(dialog, 'EdtF', editing != nullptr);
    GroupDialogShow(dialog, 'AllH', allSamples);
    if (auto* box = dynamic_cast<LDialogBox*>(dialog)) box->SetDefaultButton(doIt);

    // The keyword menu: the workspace's keywords after "Select...".
    auto* keywords = dynamic_cast<SPopupMenu*>(dialog->FindPaneByID('Atr1'));
    if (keywords != nullptr) {
        SStringArray names;
        FGroup::GetAllAttributeNames(workspace, names, true, false);
        keywords->RemoveAll();
        keywords->AppendMenu(SString("Select..."), true);
        for (SInt32 i = 0; i < names.GetCount(); ++i)
            if (!(*names[i]).IsEmpty()) keywords->AppendMenu(*names[i], true);
        keywords->SetMaxValue(keywords->CountMenuItems());
        keywords->SetValue(1);
    }

    if (editing != nullptr) {
        GroupDialogSetField(dialog, 'GrNm', editing->GetName());
        GroupDialogSetValue(dialog, kGroupStylePopup, editing->GetStyle());
        const GroupAttributes* rules = editing->GetAttributes();
        GroupDialogSetValue(dialog, 'Live', rules->live != 0);
        if (rules->nCriteria > 0 && rules->criteria.GetCount() > 0) {
            const ValCriteria& first = rules->criteria[0];
            SString keyword(reinterpret_cast<const char*>(first.keyword + 1), first.keyword[0]);
            if (keywords != nullptr) keywords->SetStringValue(keyword, -1);
            GroupDialogSetValue(dialog, 'Cmp1', first.comparator);
            GroupDialogSetField(dialog, 'VL11', SString(reinterpret_cast<const char*>(first.value + 1), first.value[0]));
        }
        if (allSamples)
            for (PaneIDT id : {PaneIDT('GrNm'), PaneIDT('Box2'), PaneIDT('Live')})
                if (LPane* pane = dialog->FindPaneByID(id)) pane->Disable();
    }
    if (auto* name = dynamic_cast<LEditField*>(dialog->FindPaneByID('GrNm'))) {
        name->SelectAll();
        LCommander::SwitchTarget(name);
    }

    LPane* okay = dialog->FindPaneByID(doIt);
    for (;;) {
        const SString name = GroupDialogFieldText(dialog, 'GrNm');
        const bool unique = manager->IsNameUnique(name, editing);
        const bool acceptable = allSamples || (!name.IsEmpty() && unique);
        if (LPane* hint = dialog->FindPaneByID('Hint')) {
            hint->SetDescriptor(SString(name.IsEmpty() ? kGroupNameEmptyHint : kGroupNameTakenHint).PStr());
            if (acceptable) hint->Hide();
            else hint->Show();
        }
        if (okay != nullptr) {
            if (acceptable) okay->Enable();
            else okay->Disable();
        }
        const MessageT hit = handler.DoDialog();
        if (hit == 'Canc') return;
        if (hit == 'Help') {
            LaunchHelpUrl(kGroupDefinitionHelpPage);
            continue;
        }
        if (hit != doIt) continue;
        // The field as it is when the button was hit.
        const SString typed = GroupDialogFieldText(dialog, 'GrNm');
        if (!allSamples && (typed.IsEmpty() || !manager->IsNameUnique(typed, editing))) continue;

        FGroup* group = editing;
        if (group == nullptr) {
            SString newName(typed);
            group = workspace->CreateNewGroup(newName);
            if (group == nullptr) return;
        } else if (!allSamples && !typed.IsEqual(group->GetName())) {
            if (FGroupNode* node = group->GetNode()) node->SetName(typed);
        }
        group->SetStyle(static_cast<SInt16>(GroupDialogValue(dialog, kGroupStylePopup, 3)));
        if (!allSamples) {
            GroupAttributes* rules = group->GetAttributes();
            rules->live = GroupDialogValue(dialog, 'Live', 1) != 0 ? 1 : 0;
            rules->criteria.Clear();
            rules->nCriteria = 0;
            SString keyword;
            if (keywords != nullptr && keywords->GetValue() > 1) keywords->GetStringValue(keyword);
            if (!keyword.IsEmpty()) {
                const auto comparator = static_cast<UInt8>(GroupDialogValue(dialog, 'Cmp1', kCriterionEquals));
                rules->criteria.InsertItem(0, GroupDialogCriterion(comparator, keyword,
                                                                   GroupDialogFieldText(dialog, 'VL11')));
                rules->nCriteria = 1;
                FGroup::AddToGlobalAttributeFavorites(keyword);
            }
            if (!keyword.IsEmpty()) GroupDialogApplyRules(workspace, group, editing != nullptr);
        }
        workspace->SetGroup(group->GetID(), true);
        workspace->SetModified(true);
        return;
    }
}

MessageT AppWorkspaceGroupDialogs::RunGroupSortDialog(SInt32 current, MessageT& buttonOn)
{
    buttonOn = 0;
    StDialogHandler handler(kGroupSortDialog, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) return kGroupSortCancel;
    const PaneIDT radios[] = {kGroupSortByNameButton, kGroupSortByStyleButton, kGroupSortByNumberButton};
    AssertMsg_(dialog->FindPaneByID(kGroupSortByNameButton) != nullptr, "sortName");
    AssertMsg_(dialog->FindPaneByID(kGroupSortByStyleButton) != nullptr, "sortStyl");
    AssertMsg_(dialog->FindPaneByID(kGroupSortByNumberButton) != nullptr, "sortNumb");
    const PaneIDT on = current == kGroupSortBySampleCount  ? kGroupSortByNumberButton
                     : current == kGroupSortByTextStyle ? kGroupSortByStyleButton
                                                         : kGroupSortByNameButton;
    for (PaneIDT id : radios) GroupDialogSetValue(dialog, id, id == on ? 1 : 0);
    for (;;) {
        const MessageT hit = handler.DoDialog();
        if (hit == kGroupSortCancel) return kGroupSortCancel;
        if (hit != kGroupSortOkay) continue;
        for (PaneIDT id : radios)
            if (GroupDialogValue(dialog, id, 0) != 0) buttonOn = id;
        return kGroupSortOkay;
    }
}
