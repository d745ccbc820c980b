// The dialogs of the workspace's group commands in the running program: the
// group definition (layout 137: name, colour, style, up to four keyword rows
// or a criteria formula, live and synchronized) and the order of the groups
// pane (layout 1008).
#include "App/AppWorkspaceGroupDialogs.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Groups/FGroup.h"
#include "Source/Groups/FGroupFormula.h"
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

constexpr SInt32 kGroupDialogRows = 4;
constexpr SInt16 kConvertToFormulaConfirm = 50;
constexpr SInt16 kDropAnyKeywordConfirm = 51;
constexpr UInt16 kGroupDialogBlackLimit = 1999;
constexpr SInt16 kGroupCreatedSound = 128;
// Rows shown for a new group, the keep-open box, and whether dropping
// any-keyword criteria was agreed: for as long as the program runs.
SInt32 sGroupDialogShownRows = 1;
bool sGroupDialogKeepOpen = false;
bool sGroupDialogWildCardAgreed = false;

PaneIDT GroupDialogRowPane(char a, char b, char c, SInt32 row)
{
    return (PaneIDT(UInt8(a)) << 24) | (PaneIDT(UInt8(b)) << 16) | (PaneIDT(UInt8(c)) << 8) | PaneIDT('0' + row);
}

// rows criteria rows, or the formula instead when negative.
void GroupDialogShowRows(LWindow* dialog, SInt32 rows)
{
    const bool formula = rows < 0;
    GroupDialogShow(dialog, 'Box2', !formula);
    GroupDialogShow(dialog, 'BoxF', formula);
    for (SInt32 row = 1; row <= kGroupDialogRows; ++row) {
        const bool shown = !formula && row <= rows;
        for (PaneIDT id : {GroupDialogRowPane('A', 't', 'r', row), GroupDialogRowPane('C', 'm', 'p', row),
                           GroupDialogRowPane('V', 'L', '1', row)})
            GroupDialogShow(dialog, id, shown);
        if (row > 1) GroupDialogShow(dialog, GroupDialogRowPane('A', 'n', 'd', row), shown);
    }
    if (LPane* more = dialog->FindPaneByID('More')) {
        if (!formula && rows <= 3) more->Enable();
        else more->Disable();
    }
    if (LPane* fewer = dialog->FindPaneByID('Fewr')) {
        if (!formula && rows > 1) fewer->Enable();
        else fewer->Disable();
    }
}

void GroupDialogClearRow(LWindow* dialog, SInt32 row)
{
    GroupDialogSetValue(dialog, GroupDialogRowPane('A', 't', 'r', row), 1);
    GroupDialogSetValue(dialog, GroupDialogRowPane('C', 'm', 'p', row), 1);
    if (row > 1) GroupDialogSetValue(dialog, GroupDialogRowPane('A', 'n', 'd', row), 1);
    GroupDialogSetField(dialog, GroupDialogRowPane('V', 'L', '1', row), SString());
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
    GroupDialogShow(dialog, 'Keep', editing == nullptr);
    GroupDialogShow(dialog, 'EdtF', editing != nullptr);
    GroupDialogShow(dialog, 'AllH', allSamples);
    if (auto* box = dynamic_cast<LDialogBox*>(dialog)) box->SetDefaultButton(doIt);
    auto* swatch = dynamic_cast<SPopUpPalette*>(dialog->FindPaneByID('Colr'));
    auto* formulaView = dynamic_cast<LTextEditView*>(dialog->FindPaneByID('Edit'));

    // The keyword menus: the workspace's keywords after "Select...".
    SStringArray names;
    FGroup::GetAllAttributeNames(workspace, names, true, false);
    SPopupMenu* keywords[kGroupDialogRows] = {};
    for (SInt32 row = 1; row <= kGroupDialogRows; ++row) {
        auto* menu = dynamic_cast<SPopupMenu*>(dialog->FindPaneByID(GroupDialogRowPane('A', 't', 'r', row)));
        keywords[row - 1] = menu;
        if (menu == nullptr) continue;
        menu->RemoveAll();
        menu->AppendMenu(SString("Select..."), true);
        for (SInt32 i = 0; i < names.GetCount(); ++i)
            if (!(*names[i]).IsEmpty()) menu->AppendMenu(*names[i], true);
        menu->SetMaxValue(menu->CountMenuItems());
        menu->SetValue(1);
    }

    SInt32 shownRows = sGroupDialogShownRows;
    if (editing != nullptr) {
        GroupDialogSetField(dialog, 'GrNm', editing->GetName());
        GroupDialogSetValue(dialog, kGroupStylePopup, editing->GetStyle());
        if (swatch != nullptr) swatch->SetColor(editing->GetColor());
        const GroupAttributes* rules = editing->GetAttributes();
        GroupDialogSetValue(dialog, 'Live', rules->live != 0);
        GroupDialogSetValue(dialog, 'GLiv', rules->synchronized != 0);
        const SInt32 n = std::min<SInt32>(rules->nCriteria, rules->criteria.GetCount());
        if (n > kGroupDialogRows) AssertionFailed("attr->nCriteria <= kNCriteria", __FILE__, __LINE__);
        for (SInt32 i = 0; i < n; ++i) {
            const ValCriteria& c = rules->criteria[i];
            const SString keyword(reinterpret_cast<const char*>(c.keyword + 1), c.keyword[0]);
            if (keywords[i] != nullptr) {
                keywords[i]->SetStringValue(keyword, -1);
                keywords[i]->SetMaxValue(keywords[i]->CountMenuItems());
            }
            GroupDialogSetValue(dialog, GroupDialogRowPane('C', 'm', 'p', i + 1), c.comparator);
            if (i > 0) GroupDialogSetValue(dialog, GroupDialogRowPane('A', 'n', 'd', i + 1), c.connector);
            GroupDialogSetField(dialog, GroupDialogRowPane('V', 'L', '1', i + 1),
                                SString(reinterpret_cast<const char*>(c.value + 1), c.value[0]));
        }
        if (n > 0) shownRows = n;
        else if (!rules->criteriaFormula.IsEmpty()) shownRows = -1;
        else shownRows = 1;
        if (formulaView != nullptr)
            formulaView->SetText(std::string(rules->criteriaFormula.Data(), size_t(rules->criteriaFormula.Length())));
        if (allSamples)
            for (PaneIDT id : {PaneIDT('GrNm'), PaneIDT('Box2'), PaneIDT('BoxF'), PaneIDT('Live'), PaneIDT('GLiv')})
                if (LPane* pane = dialog->FindPaneByID(id)) pane->Disable();
    } else {
        if (swatch != nullptr) swatch->SetColor(RGBColor{0, 0, 50000});
        GroupDialogSetValue(dialog, kGroupStylePopup, 3);
        GroupDialogSetValue(dialog, 'Live', 1);
        GroupDialogSetValue(dialog, 'Keep', sGroupDialogKeepOpen ? 1 : 0);
    }
    GroupDialogShowRows(dialog, shownRows);
    if (auto* name = dynamic_cast<LEditField*>(dialog->FindPaneByID('GrNm'))) {
        name->SelectAll();
        LCommander::SwitchTarget(name);
    }

    auto formulaText = [formulaView]() {
        if (formulaView == nullptr) return SString();
        const std::string text = formulaView->GetText();
        return SString(text.data(), static_cast<SInt32>(text.size()));
    };
    // The rules as the fields show them: the formula replaces the rows.
    auto rulesFromFields = [&](GroupAttributes& rules) {
        rules.criteria.Clear();
        rules.nCriteria = 0;
        rules.criteriaFormula = formulaText();
        if (!rules.criteriaFormula.IsEmpty() || shownRows < 0) return;
        for (SInt32 row = 1; row <= kGroupDialogRows; ++row) {
            SPopupMenu* menu = keywords[row - 1];
            if (menu == nullptr || !menu->IsVisible() || menu->GetValue() <= 1) continue;
            SString keyword;
            menu->GetStringValue(keyword);
            const auto comparator =
                static_cast<UInt8>(GroupDialogValue(dialog, GroupDialogRowPane('C', 'm', 'p', row), kCriterionEquals));
            ValCriteria c = GroupDialogCriterion(comparator, keyword,
                                                 GroupDialogFieldText(dialog, GroupDialogRowPane('V', 'L', '1', row)));
            if (rules.nCriteria > 0)
                c.connector = static_cast<UInt8>(GroupDialogValue(dialog, GroupDialogRowPane('A', 'n', 'd', row), 1));
            rules.criteria.InsertItem(rules.criteria.GetCount(), c);
            ++rules.nCriteria;
        }
    };

    LPane* okay = dialog->FindPaneByID(doIt);
    bool blackWarned = false;
    for (;;) {
        const SString name = GroupDialogFieldText(dialog, 'GrNm');
        const bool unique = manager->IsNameUnique(name, editing);
        const bool acceptable = allSamples || (!name.IsEmpty() && unique);
        if (LPane* hint = dialog->FindPaneByID('Hint')) {
            hint->SetDescriptor(SString(name.IsEmpty() ? kGroupNameEmptyHint : kGroupNameTakenHint).PStr());
            if (acceptable) hint->Hide();
            else hint->Show();
        }
        // A formula that does not parse cannot be confirmed; its message shows.
        SString formulaError;
        const SString formula = formulaText();
        if (!formula.IsEmpty()) FGroup::ComputeCriterionFormula(formula, nullptr, &formulaError);
        if (LPane* help = dialog->FindPaneByID('AHlp')) help->SetDescriptor(formulaError.PStr());
        if (okay != nullptr) {
            if (acceptable && formulaError.IsEmpty()) okay->Enable();
            else okay->Disable();
        }
        if (!blackWarned && swatch != nullptr) {
            const RGBColor c = swatch->GetColor();
            if (c.red <= kGroupDialogBlackLimit && c.green <= kGroupDialogBlackLimit &&
                c.blue <= kGroupDialogBlackLimit && GroupDialogValue(dialog, kGroupStylePopup, 3) == 1) {
                Notify(kPlainBlackGroupNotice, "");
                blackWarned = true;
            }
        }
        if (editing != nullptr && !allSamples) {
            GroupAttributes shown;
            FGroup::InitAttributes(shown);
            rulesFromFields(shown);
            shown.matchPanels = editing->GetAttributes()->matchPanels;
            shown.refGroupName = editing->GetAttributes()->refGroupName;
            shown.refGroupOnly = editing->GetAttributes()->refGroupOnly;
            GroupDialogShow(dialog, 'ChgW', FGroup::CompareAttributes(shown, *editing->GetAttributes()) != 0);
        }

        const MessageT hit = handler.DoDialog();
        if (hit == 'Canc' || hit == 901) break;
        switch (hit) {
            case 'Help': LaunchHelpUrl(kGroupDefinitionHelpPage); continue;
            case 'More': shownRows = std::min<SInt32>(shownRows + 1, kGroupDialogRows); GroupDialogShowRows(dialog, shownRows); continue;
            case 'Fewr':
                if (shownRows > 1) {
                    GroupDialogClearRow(dialog, shownRows);
                    GroupDialogShowRows(dialog, --shownRows);
                }
                continue;
            case 'Form': {
                if (shownRows < 0) continue;
                if (!ConfirmButtonNames(kConvertToFormulaConfirm, "Convert", "Cancel", 0)) continue;
                GroupAttributes rules;
                FGroup::InitAttributes(rules);
                rulesFromFields(rules);
                SString text;
                const bool converted = ConvertCriteriaToFormula(rules, workspace->GetKeywordList(), text, [] {
                    if (!sGroupDialogWildCardAgreed)
                        sGroupDialogWildCardAgreed =
                            ConfirmButtonNames(kDropAnyKeywordConfirm, "Remove Criterion", "Cancel", 0);
                    return sGroupDialogWildCardAgreed;
                });
                if (!converted) continue;
                if (formulaView != nullptr) formulaView->InsertText(std::string(text.Data(), size_t(text.Length())));
                shownRows = -1;
                GroupDialogShowRows(dialog, shownRows);
                continue;
            }
            default: break;
        }
        if (hit != doIt) continue;
        // The fields as they are when the button was hit.
        const SString typed = GroupDialogFieldText(dialog, 'GrNm');
        if (!allSamples && (typed.IsEmpty() || !manager->IsNameUnique(typed, editing))) continue;
        SString typedError;
        if (!formulaText().IsEmpty()) FGroup::ComputeCriterionFormula(formulaText(), nullptr, &typedError);
        if (!typedError.IsEmpty()) continue;

        FGroup* group = editing;
        if (group == nullptr) {
            SString newName(typed);
            group = workspace->CreateNewGroup(newName);
            if (group == nullptr) break;
        } else if (!allSamples && !typed.IsEqual(group->GetName())) {
            if (FGroupNode* node = group->GetNode()) node->SetName(typed);
        }
        group->SetStyle(static_cast<SInt16>(GroupDialogValue(dialog, kGroupStylePopup, 3)));
        if (swatch != nullptr) group->SetColor(swatch->GetColor());
        if (!allSamples) {
            GroupAttributes* rules = group->GetAttributes();
            rulesFromFields(*rules);
            for (SInt32 i = 0; i < rules->nCriteria; ++i) {
                const ValCriteria& c = rules->criteria[i];
                FGroup::AddToGlobalAttributeFavorites(SString(reinterpret_cast<const char*>(c.keyword + 1), c.keyword[0]));
            }
            const bool anyRule = rules->nCriteria > 0 || !rules->criteriaFormula.IsEmpty() ||
                                 rules->matchPanels.GetCount() > 0 || !rules->refGroupName.IsEmpty();
            rules->live = anyRule && GroupDialogValue(dialog, 'Live', 1) != 0 ? 1 : 0;
            rules->synchronized = GroupDialogValue(dialog, 'GLiv', 0) != 0 ? 1 : 0;
            if (anyRule) GroupDialogApplyRules(workspace, group, editing != nullptr);
        }
        workspace->SetGroup(group->GetID(), true);
        workspace->SetModified(true);
        PlaySound(true, kGroupCreatedSound);
        // With 'Keep' the dialog stays for the next group, its name empty.
        if (editing == nullptr && GroupDialogValue(dialog, 'Keep', 0) != 0) {
            GroupDialogSetField(dialog, 'GrNm', SString());
            continue;
        }
        break;
    }
    if (editing == nullptr) sGroupDialogKeepOpen = GroupDialogValue(dialog, 'Keep', 0) != 0;
    if (shownRows > 0 && !allSamples) sGroupDialogShownRows = shownRows;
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
