/*
 * Runs the dialog that adds statistics to a tree node, to the nodes selected in a workspace, or as
 * names to a list of table columns. Static calls record a shared target, and SetNewTarget then
 * brings the caption, the menus and the Add button of the current dialog into line with it. A
 * click or key leads to AddStat, which takes an undo snapshot and then works through the selected
 * rows for each destination. Node and workspace targets are borrowed pointers, so they are read
 * through TargetNode and TargetWorkspace, which check them first. RequestClose only hides the
 * dialog; the next idle call deletes it.
 */
#include "Source/UI/Workspace/Stats/FStatDialog.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Toolbox/Resources.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/Workspace/WorkspaceWindowWork.h"

#include <algorithm>
#include <cstring>
#include <memory>

// ChosenParameters recognises these three menu items by their text, so the menu must be filled
// from the same constants it is compared with.
const char* const kAllParameters = "Add for all parameters";
const char* const kAllFluorescenceParameters = "Add for all fluorescence parameters";
const char* const kAllCompensatedParameters = "Add for all compensated parameters";

// The dialog in use. It is cleared as soon as closing is requested, so the static calls stop
// reaching a dialog that is on its way out.
FStatDialog* FStatDialog::sStatsWindow = nullptr;
// A hidden dialog waiting for its idle call to delete it; at most one waits at a time.
FStatDialog* FStatDialog::sClosingWindow = nullptr;
bool FStatDialog::sStatsIsModal = false;
// Not owned, and possibly dead by the time it is read: go through TargetNode rather than using it
// directly.
FAnalysisNode* FStatDialog::sTargettedNode = nullptr;
// The workspace the node came from. sTargettedWorkspace can move on to another one while the node
// stays recorded, and ClearTarget needs to know both.
FWorkspace* FStatDialog::sTargettedNodeWorkspace = nullptr;
FWorkspace* FStatDialog::sTargettedWorkspace = nullptr;
// Borrowed from the caller. While it is set, AddStat appends column names to it instead of
// creating statistic nodes.
SStringArray* FStatDialog::sTargettedList = nullptr;
// The percentile last used for an added statistic; StatPrefix updates it and the next dialog
// starts from it.
SInt32 FStatDialog::sDefaultPercentile = 50;

namespace {

constexpr SInt16 kStatAddedSound = 128;
constexpr SInt16 kStatHiddenNotice = 121;
bool sHiddenNoticeShown = false;
// First item of both menus. A menu value of 1 therefore means that nothing is chosen, which is why
// the code tests for values above 1.
const char* const kStatChooseItem = "Choose...";
const char* const kStatColumnsTarget = "list of columns";
const char* const kStatWorkspaceTarget = "Selected nodes in workspace";
const char* const kStatNoTarget = "No target selected to add statistics.";

// Searches tree, its following siblings and everything below them, depth first. The node looked
// for is only compared by address, so a pointer to a deleted node can be asked about.
bool StatTreeHolds(STreeNode* tree, const STreeNode* node)
{
    for (STreeNode* n = tree; n != nullptr; n = n->Next()) {
        if (n == node) return true;
        if (StatTreeHolds(n->Child(), node)) return true;
    }
    return false;
}

// Looks the pointer up in the list of open workspaces without using what it points to; null counts
// as not open.
bool StatWorkspaceIsOpen(FWorkspace* ws)
{
    const auto& open = FWorkspace::OpenWorkspaces();
    return ws != nullptr && std::find(open.begin(), open.end(), ws) != open.end();
}

// Whether node still lies in one of the workspace's trees (its samples' and
// groups' outlines): a target that died without being cleared is never used.
bool StatNodeIsLive(FWorkspace* ws, FAnalysisNode* node)
{
    if (node == nullptr || !StatWorkspaceIsOpen(ws)) return false;
    // Samples are numbered from 1 up to and including the count, while the groups below run from 0
    // to the count less one.
    if (FSampleMgr* samples = ws->GetSampleMgr())
        for (SInt32 i = 1; i <= samples->SampleCount(); ++i)
            if (FSample* s = samples->GetSample(i); s != nullptr && s->GetNode() != nullptr)
                if (StatTreeHolds(s->GetNode(), node)) return true;
    if (FGroupMgr* groups = ws->GetGroupMgr())
        for (SInt32 i = 0; i < groups->GetGroupCount(); ++i)
            if (FGroup* g = groups->GetGroup(i); g != nullptr && g->GetNode() != nullptr)
                if (StatTreeHolds(g->GetNode(), node)) return true;
    return false;
}

bool StatNeedsPercentile(EStatType kind) { return kind == kStat_Percentile || kind == kStat_ChannelPercentile; }

// Kinds listed here are added once for each chosen parameter; the others are added once, without a
// parameter.
bool StatKindNeedsParameter(EStatType kind)
{
    switch (kind) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 11: case 12: case 13: case 14: case 15: case 16:
        case 18: case 19: case 20: case 21: return true;
        default: return false;
    }
}

// Enables or disables the pane but leaves its visibility alone. Null is accepted because the
// captions are looked up without a check.
void StatShow(LPane* pane, bool enabled)
{
    if (pane == nullptr) return;
    if (enabled) pane->Enable();
    else pane->Disable();
}

// Finds a pane that the layout must contain. A pane with the right ID but another class fails the
// cast and is reported just like a missing one.
template <class T>
T* StatPane(LWindow* window, PaneIDT id, const char* check)
{
    auto* pane = dynamic_cast<T*>(window->FindPaneByID(id));
    if (pane == nullptr) AssertionFailed(check, __FILE__, __LINE__);
    return pane;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------

FStatDialog::FStatDialog(ResIDT resourceID) : LCommander(LCommander::GetTopCommander()), fResourceID(resourceID)
{
    // The Option key is read once, here; pressing or releasing it later does not change the rows
    // of this dialog.
    fWithChannelKinds = OptionKeyDown();
    fWindow = LWindow::CreateWindow(resourceID, this);
    if (fWindow == nullptr) AssertionFailed("fWindow", __FILE__, __LINE__);
    LinkListenerToBroadcastersDeep(this, fWindow);
    fParameterMenu = StatPane<SPopupMenu>(fWindow, 'PopM', "menuObj");
    fAddButton = StatPane<LPane>(fWindow, 'Add!', "fAddButton");
    fAncestorMenu = StatPane<SPopupMenu>(fWindow, 'Ance', "fAncestorMenu");
    fPercentile = StatPane<LEditField>(fWindow, '%tle', "perc");
    fKindList = StatPane<SListBox>(fWindow, 'Stat', "listBox");
    fPercentileCaption = fWindow->FindPaneByID('PCap');
    fTargetCaption = fWindow->FindPaneByID('CurP');

    fParameterMenu->SetValuesProvider(this);
    fAncestorMenu->SetValuesProvider(this);
    LoadParameterMenu();
    LoadAncestorMenu();
    fAncestorMenu->SetValue(1);
    fPercentile->SetValue(sDefaultPercentile);

    fKindList->InitListBox(this);
    // The dialog owns the rows and the list box only refers to them, so the destructor detaches
    // them before deleting them.
    fKindRows = new SListData;
    fKindList->SetDataList(fKindRows);
    // The channel-number kinds stand last in the table: without them the
    // other rows keep their places.
    const SInt32 rows = fWithChannelKinds ? 21 : 15;
    // Row r stands for entry r + 1 of kDialogStatList: row 0 is entry 1 and row 14 is entry 15.
    // Each lookup from a row to its kind in this class relies on that shift.
    for (SInt32 r = 0; r < rows; ++r) {
        DataListElement e;
        SListData::InitRecordBuffer(e);
        const SString name(kQyntelStatisticStrings[kDialogStatList[r + 1]]);
        // The name is stored as a Pascal string, a length byte followed by the characters. At most
        // 63 are kept, so a name of 70 characters gets the length 63 and loses its last 7.
        e.name[0] = static_cast<unsigned char>(std::min<SInt32>(name.Length(), 63));
        std::memcpy(e.name + 1, name.Data(), e.name[0]);
        fKindRows->InsertItemsAt(1, r + 1, &e);
    }
    fKindList->AdjustImageSize();
    // Comes last because it uses the panes, menus and rows set up above.
    SetNewTarget();
}

FStatDialog::~FStatDialog()
{
    // Set first: deleting the window makes its broadcasters report their end to this listener, and
    // ListenToMessage must ignore that now.
    fDying = true;
    StopIdling();
    if (sStatsWindow == this) sStatsWindow = nullptr;
    if (sClosingWindow == this) sClosingWindow = nullptr;
    // Detaches the list box from the rows while both still exist. If the window went first, both
    // pointers are already null and there is nothing to detach.
    if (fKindList != nullptr && fWindow != nullptr) fKindList->SetDataList(nullptr);
    LWindow* window = fWindow;
    // Cleared before the delete, so that code reached while the window goes down finds no window.
    fWindow = nullptr;
    delete window;
    delete fKindRows;
    // The keyboard goes back to where statistics were asked for.
    LCommander* back = nullptr;
    // A targeted graph gets the keyboard back in its own window; otherwise it goes to the group or
    // sample list, whichever was selected in last. With no open target workspace the keyboard
    // target is left as it is.
    if (auto* graph = dynamic_cast<FGraphNode*>(TargetNode()))
        back = graph->GetGraphWindow(1);
    if (back == nullptr)
        if (FWorkspace* ws = TargetWorkspace())
            back = ws->LastSelectedWidgetIsGroup() ? static_cast<LCommander*>(ws->GetGroupWidget())
                                                   : static_cast<LCommander*>(ws->GetSampleWidget());
    if (back != nullptr) LCommander::SwitchTarget(back);
}

// ---- the static interface -------------------------------------------------------------

void FStatDialog::CloseStatsWindow()
{
    FStatDialog* dialog = sStatsWindow;
    sStatsWindow = nullptr;
    delete dialog;
    FStatDialog* closing = sClosingWindow;
    sClosingWindow = nullptr;
    delete closing;
}

// Closes in two steps, because the request often comes from a button of this window that is still
// sending its message. The dialog is hidden and unlisted here and deleted by SpendTime afterwards.
// A second request does nothing.
void FStatDialog::RequestClose()
{
    if (fClosing) return;
    fClosing = true;
    if (sStatsWindow == this) sStatsWindow = nullptr;
    // One waiting already goes now: it is outside any broadcast by now.
    if (sClosingWindow != nullptr && sClosingWindow != this) delete sClosingWindow;
    sClosingWindow = this;
    if (fWindow != nullptr) fWindow->Hide();
    // Deletion depends on SpendTime being called, so idling has to be on even if it was not
    // before.
    StartIdling();
}

// Idle time either finishes a requested close or refreshes the Add button. The refresh picks up
// changes that send no message, such as typing in the percentile field.
void FStatDialog::SpendTime(const EventRecord&)
{
    if (fClosing) {
        // No member may be touched after this, hence the immediate return.
        delete this;
        return;
    }
    HiliteAddButton();
}

// Brings up the one shared dialog, reusing it if its mode fits. The two modes use different
// layouts, so a change of mode closes the current dialog, and as RequestClose empties
// sStatsWindow, a new one is built below.
void FStatDialog::ShowStatsWindow(FWorkspace* ws, bool allowMultiple, bool modal)
{
    if (sStatsWindow != nullptr && sStatsIsModal != modal) sStatsWindow->RequestClose();
    if (sStatsWindow == nullptr) {
        sStatsWindow = new FStatDialog(modal ? kStatsColumnsWindowLayout : kStatsWindowLayout);
        sStatsIsModal = modal;
    }
    // A node recorded earlier is not cleared here. If it belongs to another workspace it has no
    // effect, since TargetNode searches only the trees of the targeted one.
    sTargettedWorkspace = ws;
    sStatsWindow->Select();
    sStatsWindow->StartIdling();
    sStatsWindow->SetNewTarget();
    sStatsWindow->SetAllowMultiple(allowMultiple);
}

// Makes the node the target along with its workspace and drops any column list; null clears all of
// them.
void FStatDialog::StatTarget(FAnalysisNode* node)
{
    sTargettedNode = node;
    sTargettedWorkspace = node != nullptr ? node->GetWorkspace() : nullptr;
    sTargettedNodeWorkspace = sTargettedWorkspace;
    sTargettedList = nullptr;
    if (sStatsWindow != nullptr) sStatsWindow->SetNewTarget();
}

// Targets the workspace as a whole. The recorded node still takes precedence over the selection if
// it lies in this workspace.
void FStatDialog::StatTarget(FWorkspace* ws)
{
    sTargettedWorkspace = ws;
    sTargettedList = nullptr;
    if (sStatsWindow != nullptr) sStatsWindow->SetNewTarget();
}

// Compares the pointer without using the node. Clearing a node leaves its workspace targeted, so
// the dialog falls back to the selected nodes there.
void FStatDialog::ClearTarget(FAnalysisNode* node)
{
    if (node != nullptr && node == sTargettedNode) {
        sTargettedNode = nullptr;
        sTargettedNodeWorkspace = nullptr;
    }
    if (sStatsWindow != nullptr) sStatsWindow->SetNewTarget();
}

void FStatDialog::ClearTarget(FWorkspace* ws)
{
    if (ws == nullptr) return;
    // The node may belong to another workspace than the one targeted now.
    if (ws == sTargettedWorkspace || ws == sTargettedNodeWorkspace) {
        sTargettedNode = nullptr;
        sTargettedNodeWorkspace = nullptr;
    }
    if (ws == sTargettedWorkspace) sTargettedWorkspace = nullptr;
    if (sStatsWindow != nullptr) sStatsWindow->SetNewTarget();
}

// Drops every target whichever list is passed, as the argument is not looked at.
void FStatDialog::ClearTarget(SStringArray&)
{
    sTargettedNode = nullptr;
    sTargettedNodeWorkspace = nullptr;
    sTargettedWorkspace = nullptr;
    sTargettedList = nullptr;
    if (sStatsWindow != nullptr) sStatsWindow->SetNewTarget();
}

// Opens the dialog in its column mode for a caller's list. The list must outlive its use as
// target; ClearTarget lets go of it.
FStatDialog* FStatDialog::StatTarget(SStringArray& columns, FAnalysisNode* node, LCommander* super)
{
    // No workspace is given because StatTarget derives it from the node on the next line.
    ShowStatsWindow(nullptr, false, true);
    StatTarget(node);
    // Must follow StatTarget, which resets the list to null. The second SetNewTarget then shows
    // the caption for a list instead of the node's name.
    sTargettedList = &columns;
    sStatsWindow->SetNewTarget();
    if (super != nullptr) sStatsWindow->SetSuperCommander(super);
    return sStatsWindow;
}

// Checks on each call that the workspace is still open, so the answer can turn null between two
// calls.
FWorkspace* FStatDialog::TargetWorkspace()
{
    return StatWorkspaceIsOpen(sTargettedWorkspace) ? sTargettedWorkspace : nullptr;
}

// Gives the node only if it is still found in the trees of the targeted, open workspace. Each call
// searches those trees, so keep the result in a local instead of asking repeatedly.
FAnalysisNode* FStatDialog::TargetNode()
{
    if (sTargettedNode == nullptr) return nullptr;
    FWorkspace* ws = TargetWorkspace();
    return StatNodeIsLive(ws, sTargettedNode) ? sTargettedNode : nullptr;
}

// ---- messages ---------------------------------------------------------------------------

void FStatDialog::ListenToMessage(MessageT message, void*)
{
    if (fDying) return;
    if (message == msg_BroadcasterDied) {
        // The window is being deleted (its close box): forget it, and go.
        if (fWindow != nullptr) {
            // Clearing both pointers makes later reports from the same window fall through and
            // keeps the destructor from deleting the window again or reaching into its list.
            fWindow = nullptr;
            fKindList = nullptr;
            RequestClose();
        }
        return;
    }
    if (fClosing || fWindow == nullptr) return;
    switch (message) {
        case kStatAddMessage:
            AddStat();
            break;
        case kStatCloseMessage:
            RequestClose();
            return;
        case kStatHelpMessage:
            LaunchHelpUrl(kStatWindowHelpPage);
            break;
        default:
            break;
    }
    // AddStat may have requested a close, which empties sStatsWindow; the button is refreshed only
    // if this dialog is still the current one.
    if (sStatsWindow == this && fWindow != nullptr) HiliteAddButton();
}

// Only the column layout has these keyboard shortcuts. True means that the key is used up.
bool FStatDialog::HandleKeyPress(SInt16 character, EventModifiers modifiers)
{
    if (fResourceID != kStatsColumnsWindowLayout || fWindow == nullptr || fClosing) return false;
    if (character == 13 || character == 3) {
        // The key is swallowed even while the button is disabled, so it does not travel on to
        // LCommander.
        if (fAddButton->IsEnabled()) AddStat();
        return true;
    }
    if (character == 27 || (character == '.' && (modifiers & cmdKey) != 0)) {
        RequestClose();
        return true;
    }
    return false;
}

Boolean FStatDialog::HandleKeyPress(const EventRecord& event)
{
    // The low byte of an event's message holds the character: 0x240D gives 0x0D, that is 13.
    if (HandleKeyPress(static_cast<SInt16>(event.message & 0xFF), event.modifiers)) return true;
    return LCommander::HandleKeyPress(event);
}

// Takes the first visible document window in the order of the window list, leaving out this
// dialog; null if there is none.
LWindow* FStatDialog::FrontRegularWindow() const
{
    for (LWindow* w : LWindow::WindowList())
        if (w != fWindow && w->IsVisible() && w->GetKind() == windowKind_Document) return w;
    return nullptr;
}

// The window floats above the others: menu commands are meant for the
// window under it, except closing, which is this one's own.
Boolean FStatDialog::ObeyCommand(CommandT command, void* param)
{
    if (command != cmd_Close)
        if (LWindow* front = FrontRegularWindow()) return front->ProcessCommand(command, param);
    return LCommander::ObeyCommand(command, param);
}

void FStatDialog::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                                    Str255 name)
{
    // Follows the same rule as ObeyCommand, so that a menu item is enabled by the very window that
    // will carry it out.
    if (command != cmd_Close)
        if (LWindow* front = FrontRegularWindow()) {
            front->ProcessCommandStatus(command, enabled, usesMark, mark, name);
            return;
        }
    LCommander::FindCommandStatus(command, enabled, usesMark, mark, name);
}

// Refills whichever of the two menus the utility belongs to; other utilities are ignored.
void FStatDialog::LoadMenuItems(SMenuUtility* menu)
{
    if (fWindow == nullptr || menu == nullptr) return;
    if (menu == fParameterMenu->GetMenuUtility()) {
        // The chosen parameter stays chosen when the sample still has it.
        SString chosen;
        // The text has to be read before the reload, which removes every item. The choice is kept
        // by name because its position may differ in the new menu.
        if (fParameterMenu->GetValue() > 1) fParameterMenu->GetStringValue(chosen);
        LoadParameterMenu();
        long item = chosen.IsEmpty() ? 1 : fParameterMenu->Find(chosen);
        fParameterMenu->SetValue(std::max<long>(1, item));
    } else if (menu == fAncestorMenu->GetMenuUtility()) {
        SString chosen;
        if (fAncestorMenu->GetValue() > 1) fAncestorMenu->GetStringValue(chosen);
        LoadAncestorMenu();
        long item = chosen.IsEmpty() ? 1 : fAncestorMenu->Find(chosen);
        // A name that is no longer found must not leave the menu without a value, so the result is
        // raised to at least 1, the "Choose..." item.
        fAncestorMenu->SetValue(std::max<long>(1, item));
    }
}

void FStatDialog::Select()
{
    if (fWindow == nullptr) return;
    fWindow->Show();
    fWindow->Select();
}

// ---- target and menus -------------------------------------------------------------------

FAnalysisNode* FStatDialog::ResetNode() const
{
    if (FAnalysisNode* node = TargetNode()) return node;
    if (FWorkspace* ws = TargetWorkspace())
        return dynamic_cast<FAnalysisNode*>(ws->FirstSelectedPopulation(true));
    return nullptr;
}

// A node outside any sample, such as one in a group's tree, borrows a sample from the current
// group so that parameters can still be looked up. Without a node the answer is null, even if a
// group is current.
FSample* FStatDialog::SampleOf(FAnalysisNode* node) const
{
    if (node == nullptr) return nullptr;
    if (FSample* sample = node->ParentSample()) return sample;
    FWorkspace* ws = TargetWorkspace();
    FGroup* group = ws != nullptr ? ws->GetCurrentGroup() : nullptr;
    return group != nullptr ? group->GetNthSample(SString("0")) : nullptr;
}

// Refreshes everything that depends on the target. The caption names the first that applies:
// column list, node, workspace, none. It uses panes without checking the window, so it must not be
// called once the window is gone.
void FStatDialog::SetNewTarget()
{
    if (fTargetCaption != nullptr) {
        SString text;
        if (sTargettedList != nullptr) text = SString(kStatColumnsTarget);
        else if (FAnalysisNode* node = TargetNode()) text = node->OwnName();
        else if (TargetWorkspace() != nullptr) text = SString(kStatWorkspaceTarget);
        else text = SString(kStatNoTarget);
        fTargetCaption->SetDescriptor(text.PStr());
    }
    ResetSelections(ResetNode());
}

// Rebuilds the menu but does not set its value; the caller has to choose an item afterwards.
// Without a workspace only "Choose..." is left.
void FStatDialog::LoadParameterMenu()
{
    fParameterMenu->RemoveAllItemsAfter(0);
    fParameterMenu->AppendMenu(SString(kStatChooseItem), true);
    FWorkspace* ws = TargetWorkspace();
    if (ws != nullptr) {
        FAnalysisNode* node = ResetNode();
        FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
        if (sample != nullptr) sample->FillDimensionPopUp(fParameterMenu->GetMenuUtility(), false, 1, false, false);
        else WorkspaceWindowWork::FillDimensionPopUp(*ws, fParameterMenu->GetMenuUtility(), 1);
        fParameterMenu->AppendMenu(SString("-"), true);
        fParameterMenu->AppendMenu(SString(kAllParameters), true);
        fParameterMenu->AppendMenu(SString(kAllFluorescenceParameters), true);
        // Unlike the lookup above, this one may fall back on a group's sample. The compensated
        // item is left out only when a sample is known and has no compensator.
        FSample* asked = SampleOf(node);
        if (asked == nullptr || asked->GetCompensatorID() != 0)
            fParameterMenu->AppendMenu(SString(kAllCompensatedParameters), true);
    }
    fParameterMenu->SetMaxValue(fParameterMenu->GetCount());
}

// Lists the populations above the node, nearest first, and stops at the first parent of another
// type. For a node C inside B inside A, item 1 is "Choose...", item 2 is B and item 3 is A; C
// itself is not listed.
void FStatDialog::LoadAncestorMenu()
{
    fAncestorMenu->RemoveAllItemsAfter(0);
    fAncestorMenu->AppendMenu(SString(kStatChooseItem), true);
    if (TargetWorkspace() != nullptr) {
        FAnalysisNode* node = ResetNode();
        for (FAnalysisNode* up = node != nullptr ? node->Parent() : nullptr;
             up != nullptr && up->GetType() == kPopulationNode; up = up->Parent())
            fAncestorMenu->AppendMenu(up->OwnName(), true);
    }
    fAncestorMenu->SetMaxValue(fAncestorMenu->GetCount());
}

// With a node and a sample, the menus are refilled and the choices kept where possible. Without a
// node they return to "Choose...". A node for which no sample is found leaves both menus as they
// were.
void FStatDialog::ResetSelections(FAnalysisNode* node)
{
    FSample* sample = SampleOf(node);
    if (node != nullptr && sample != nullptr) {
        SString chosen;
        if (fParameterMenu->GetValue() > 1) fParameterMenu->GetStringValue(chosen);
        const SInt32 ancestor = fAncestorMenu->GetValue();
        LoadParameterMenu();
        long item = 1;
        if (!chosen.IsEmpty() && sample->FindParmByDescriptor(chosen, true, false) != nullptr)
            item = std::max<long>(1, fParameterMenu->Find(chosen));
        fParameterMenu->SetValue(item);
        LoadAncestorMenu();
        // The ancestor is kept by position, not by name, and limited to the new length: position 3
        // becomes 2 when the new node has a single ancestor.
        fAncestorMenu->SetValue(std::clamp<SInt32>(ancestor, 1, fAncestorMenu->GetMaxValue()));
    } else if (node == nullptr) {
        LoadParameterMenu();
        LoadAncestorMenu();
        fParameterMenu->SetValue(1);
        fAncestorMenu->SetValue(1);
    }
    HiliteAddButton();
    if (fWindow != nullptr) fWindow->Refresh();
}

// ---- rules ------------------------------------------------------------------------------

bool FStatDialog::StatSelected(EStatType kind) const
{
    const SInt32 rows = fKindRows != nullptr ? fKindRows->CountVisibleElements() : 0;
    for (SInt32 r = 0; r < rows; ++r)
        if (kDialogStatList[r + 1] == kind) return fKindRows->TestSelected(r);
    return false;
}

// Replaces the current selection. Kinds without a row in this dialog are passed over.
void FStatDialog::SelectKinds(std::initializer_list<EStatType> kinds)
{
    fKindRows->SelectNone();
    const SInt32 rows = fKindRows->CountVisibleElements();
    for (EStatType kind : kinds)
        for (SInt32 r = 0; r < rows; ++r)
            if (kDialogStatList[r + 1] == kind) fKindRows->SetSelected(r);
    HiliteAddButton();
}

// Decides from the selected rows which inputs apply, enables those, and enables Add only when each
// of them is filled in. It runs on idle time too, so it must stay cheap and free of side effects
// beyond enabling panes.
void FStatDialog::HiliteAddButton()
{
    if (fWindow == nullptr || fClosing) return;
    const SInt32 first = fKindList->FirstSelectedRow();
    // A first selected row whose table entry is 0 is no statistic and keeps Add disabled.
    const bool kindSelected = first >= 0 && kDialogStatList[first + 1] != 0;
    const bool needsPercentile = StatSelected(kStat_Percentile) || StatSelected(kStat_ChannelPercentile);
    bool needsParameter = needsPercentile;
    for (UInt8 kind : {1, 2, 3, 4, 21, 5, 11, 20, 12, 13, 14, 15, 16, 18, 19})
        needsParameter = needsParameter || StatSelected(static_cast<EStatType>(kind));
    const bool freqOf = StatSelected(kStat_FreqOf);

    bool percentileOkay = true;
    StatShow(fPercentile, needsPercentile);
    StatShow(fPercentileCaption, needsPercentile);
    if (needsPercentile) {
        const SInt32 p = fPercentile->GetValue();
        // Both ends count: 1 and 99 are accepted, 0 and 100 disable Add.
        percentileOkay = p >= 1 && p <= 99;
    }
    bool parameterOkay = true;
    StatShow(fParameterMenu, needsParameter);
    if (needsParameter) parameterOkay = fParameterMenu->GetValue() > 1;
    StatShow(fAncestorMenu, freqOf);

    // A column list without its node, or a node without a sample, has no
    // sample to name parameters by.
    FAnalysisNode* node = TargetNode();
    const bool target = sTargettedList != nullptr ? node != nullptr && node->ParentSample() != nullptr
                                                  : TargetWorkspace() != nullptr || node != nullptr;
    const bool add = kindSelected && target && parameterOkay && percentileOkay &&
                     (!freqOf || fAncestorMenu->GetValue() > 1);
    StatShow(fAddButton, add);
}

// ---- adding -----------------------------------------------------------------------------

void FStatDialog::AddStat()
{
    if (fWindow == nullptr) return;
    FWorkspace* ws = TargetWorkspace();
    if (ws == nullptr) AssertionFailed("sTargettedWorkspace", __FILE__, __LINE__);
    // Has to come before the first change, since undo returns to the state saved here.
    SaveUndoSnapshot(ws);
    if (sTargettedList != nullptr) {
        AddAllSelectedStats(sTargettedList);
        BroadcastMessage(kStatColumnsAddedMessage, nullptr);
    } else if (FAnalysisNode* node = TargetNode()) {
        // A graph window's node: its statistics belong to the population.
        while (node != nullptr && node->GetType() == kGraphNode) node = node->Parent();
        if (node != nullptr) AddAllSelectedStats(node);
    } else {
        // A selected graph, statistic, kinetics or overlay stands for the population above it. Two
        // selected statistics of one population therefore lead to that population twice; the
        // duplicate check in AddStatToNode covers the second visit.
        for (TwistListNode* n = ws->FirstSelectedPopulation(true); n != nullptr; n = n->NextSelected(true)) {
            auto* up = dynamic_cast<FAnalysisNode*>(n);
            while (up != nullptr && (up->GetType() == kGraphNode || up->GetType() == kStatisticNode ||
                                     up->GetType() == kKineticsNode || up->GetType() == kOverlayNode))
                up = up->Parent();
            if (up != nullptr) AddAllSelectedStats(up);
        }
    }
    ws->SetModified(true);
    // Comes last, and is safe to return from because the dialog is only hidden here, not deleted.
    if (!fAllowMultiple) RequestClose();
}

// Does nothing unless undo is enabled. Settings come from the workspace's preferences, then from
// the application's, and from the defaults of an empty record if neither exists.
void FStatDialog::SaveUndoSnapshot(FWorkspace* ws)
{
    Preferences* prefs = ws->WorkspacePreferences();
    if (prefs == nullptr) prefs = gPrefsMgr;
    const PreferencesRecord defaults{};
    const bool undo = prefs != nullptr ? prefs->GetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo
                                       : defaults.QY_EnableGeneralUndo;
    if (!undo) return;
    const bool versioning = prefs != nullptr ? prefs->GetPreferenceSource(WS_FileVersioning)->WS_FileVersioning
                                             : defaults.WS_FileVersioning;
    const std::string undoText = QyCopyLocalizedString("Undo Add Statistic", "UndoStrings");
    const std::string redoText = QyCopyLocalizedString("Redo Add Statistic", "UndoStrings");
    CFStringRef undoName = CFStringCreateWithCString(nullptr, undoText.c_str(), kCFStringEncodingUTF8);
    CFStringRef redoName = CFStringCreateWithCString(nullptr, redoText.c_str(), kCFStringEncodingUTF8);
    ws->SaveWorkspaceToHandle(false, versioning, undoName, redoName, false);
    // The Create calls hand over ownership, so each name is released here. CFRelease does not
    // accept null, hence the tests.
    if (undoName != nullptr) CFRelease(undoName);
    if (redoName != nullptr) CFRelease(redoName);
}

// Puts the percentile in front of the text, in place: with 5 in the field, "X" becomes "5th X".
// Call it once per text, as a second call would add a second prefix. Other kinds are left
// unchanged.
void FStatDialog::StatPrefix(EStatType kind, SString& text)
{
    if (!StatNeedsPercentile(kind)) return;
    const SInt32 p = fPercentile->GetValue();
    sDefaultPercentile = p;
    SString ordinal;
    NumToCardinalString(p, ordinal);  // "5th "
    ordinal.Append(text);
    text = ordinal;
}

void FStatDialog::AddAllSelectedStats(FAnalysisNode* node)
{
    if (node == nullptr) AssertionFailed("inNodeToAddTo", __FILE__, __LINE__);
    for (SInt32 r = fKindList->FirstSelectedRow(); r >= 0; r = fKindList->NextSelectedRow(r)) {
        // A fresh copy for each row, because AddStatToNode may put the percentile in front of it.
        SString text = fKindRows->GetNthName(r);
        AddStatToNode(static_cast<EStatType>(kDialogStatList[r + 1]), text, node);
    }
    PlaySound(true, kStatAddedSound);
}

// Fills out with pairs of parameter name and stain, one for each statistic to add. Kinds without a
// parameter get one empty pair, so that callers still loop once, and a frequency of an ancestor
// carries the ancestor's name in the first place. False means that the sample or the parameter is
// missing; true with an empty list is possible when no parameter passes the filters.
bool FStatDialog::ChosenParameters(FSample* sample, EStatType kind, std::vector<std::pair<SString, SString>>& out)
{
    if (kind == kStat_FreqOf) {
        SString ancestor;
        fAncestorMenu->GetStringValue(ancestor);
        out.emplace_back(ancestor, SString());
        return true;
    }
    if (!StatKindNeedsParameter(kind)) {
        out.emplace_back(SString(), SString());
        return true;
    }
    if (sample == nullptr) return false;
    SString chosen;
    fParameterMenu->GetStringValue(chosen);
    const bool all = chosen.IsEqual(SString(kAllParameters));
    const bool fluor = chosen.IsEqual(SString(kAllFluorescenceParameters));
    const bool comp = chosen.IsEqual(SString(kAllCompensatedParameters));
    if (all || fluor || comp) {
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* p = sample->GetParm(i, false);
            if (p == nullptr || p->IsEventNumber()) continue;
            // The filters build on each other. Given one scatter, one uncompensated fluorescence
            // and one compensated fluorescence parameter, "all" yields three, "fluorescence" two
            // and "compensated" one. Event numbers are left out of all three.
            if ((fluor || comp) && !GParameter::IsFluorescenceParameter(p->Name(), p)) continue;
            if (comp && !p->IsCompensated()) continue;
            SString stain;
            p->GetStain(stain);
            out.emplace_back(p->Name(), stain);
        }
        return true;
    }
    GParameter* p = sample->FindParmByDescriptor(chosen, true, false);
    if (p == nullptr) return false;
    SString stain;
    p->GetStain(stain);
    out.emplace_back(p->Name(), stain);
    return true;
}

// Adds one kind to one node, once for each chosen parameter. The text may be changed by the
// percentile prefix.
void FStatDialog::AddStatToNode(EStatType kind, SString& text, FAnalysisNode* node)
{
    if (node == nullptr) return;
    if (kind == kStat_FreqOf && fAncestorMenu->GetValue() <= 1) return;
    StatPrefix(kind, text);
    const SInt32 percentile = StatNeedsPercentile(kind) ? fPercentile->GetValue() : 0;
    std::vector<std::pair<SString, SString>> parameters;
    if (!ChosenParameters(SampleOf(node), kind, parameters)) return;
    bool added = false;
    FWorkspace* ws = TargetWorkspace();
    for (const auto& [name, stain] : parameters) {
        // Kind, parameter and percentile together identify a statistic, so the 5th and the 95th
        // percentile of one parameter can stand side by side while a repeated 5th is skipped.
        if (node->HasStatNode(kind, name, percentile) != nullptr) continue;
        if (auto* cellCycle = dynamic_cast<FCCNode*>(node)) {
            // A cell-cycle node keeps its statistics as attribute texts.
            cellCycle->SetStat(MakeXMLString(kind, SString(), stain, name, SString(), SString()));
            continue;
        }
        auto* stat = new FStatNode(text, node->GetIndent() + 1, kind, name, stain, percentile, ws);
        // Hidden like the others while the workspace hides statistics; the
        // user hears why once per run.
        if (ws != nullptr) {
            stat->SetVisible(ws->IsShowingStats());
            if (!ws->IsShowingStats() && !sHiddenNoticeShown) {
                sHiddenNoticeShown = true;
                Notify(kStatHiddenNotice, "");
            }
        }
        // A group's population passes the statistic on to every sample of
        // the group, as a drop on it does; the copies are the group's.
        FGroupTwistWidget* groups = ws != nullptr ? ws->GetGroupWidget() : nullptr;
        if (groups != nullptr && dynamic_cast<FGroupPopulationNode*>(node) != nullptr && node->ParentGroup() != nullptr) {
            UInt32 flags = GroupApplicationDropFlags();
            // The new node serves only as the pattern for the drop and is deleted at the end of
            // this round; it never enters the tree itself.
            std::unique_ptr<FStatNode> dropped(stat);
            groups->DropNodeOntoNode(dropped.get(), node, flags);
            continue;
        }
        // From here on the node belongs to the tree, unlike the dropped pattern above.
        node->InsertChild(stat, true);
        added = true;
    }
    // One recalculation after the loop covers all the parameters added. It is not requested for
    // statistics that went to a cell-cycle node or through a group drop.
    if (added) node->ScheduleRecalculate(true);
}

// Appends one column name for each selected kind and parameter, in the form text, colon,
// parameter, as in "5th X:FL1". Kinds without a parameter give the text alone, and a frequency
// puts the ancestor after the colon.
void FStatDialog::AddAllSelectedStats(SStringArray* columns)
{
    FAnalysisNode* node = TargetNode();
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    // Without the node handed over with the list there is nothing to name.
    if (columns == nullptr || sample == nullptr) return;
    for (SInt32 r = fKindList->FirstSelectedRow(); r >= 0; r = fKindList->NextSelectedRow(r)) {
        const auto kind = static_cast<EStatType>(kDialogStatList[r + 1]);
        SString text = fKindRows->GetNthName(r);
        StatPrefix(kind, text);
        auto append = [columns](const SString& column) { columns->InsertItemAt(columns->GetCount(), column); };
        if (kind == kStat_FreqOf || !StatKindNeedsParameter(kind)) {
            SString column(text);
            if (kind == kStat_FreqOf) {
                // Without a chosen ancestor only this row is skipped; the remaining rows are still
                // added.
                if (fAncestorMenu->GetValue() <= 1) continue;
                SString ancestor;
                fAncestorMenu->GetStringValue(ancestor);
                column.Append(':');
                column.Append(ancestor);
            }
            append(column);
            continue;
        }
        SString chosen;
        fParameterMenu->GetStringValue(chosen);
        std::vector<std::pair<SString, SString>> parameters;
        if (!ChosenParameters(sample, kind, parameters)) {
            // A parameter the sample lacks: the descriptor's name part.
            SString name(chosen);
            const SInt32 colon = name.Find(':');
            // Keeps what stands before the first colon: in "FL1-H:CD4" the colon is at index 5,
            // which leaves "FL1-H". A text without a colon is used whole.
            if (colon >= 0) name.Truncate(colon);
            parameters.emplace_back(name, SString());
        }
        for (const auto& parameter : parameters) {
            SString column(text);
            column.Append(':');
            column.Append(parameter.first);
            append(column);
        }
    }
    // A column list belongs to a workspace: its own sound setting counts.
    FWorkspace* workspace = node->GetWorkspace();
    if (!PreferencesService::Get().PreferenceOn(workspace != nullptr ? workspace->WorkspacePreferences() : nullptr,
                                                "QY_MuteSounds"))
        PlaySound(true, kStatAddedSound);
}
