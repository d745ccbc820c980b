/*
 * Opens the window of a cell-cycle node, turns the messages of its controls into changes on that
 * node, and folds its control groups. Creation ties the graph pane to the node first, because the
 * window reaches its node only through that pane. An edit then takes one of two paths:
 * ModelChanged copies the panels to the node and invalidates the graph at once, while
 * ModelChangedAsynch copies them and leaves the graph for a later Apply. Moving to another sample
 * opens the other node's window and schedules this one to close.
 */
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/MenuRelated/SPopupMenuDot.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/UI/Platforms/DNACellCycle/CCWindowSupport.h"
#include "Source/UI/Platforms/DNACellCycle/GCCPane.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/UI/Workspace/Stats/FStatDialog.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <vector>

namespace {

// Graph type of the window's histogram.
constexpr UInt32 kCCGraphTypeHistogram = 5531;
// The graph specification's flag that follows the last opened or closed group.
constexpr UInt32 kCCGroupSpecFlag = 0x40;

// One control group: its triangle, body, caption and enclosure.
struct CCGroupPanes {
    // A row ties a triangle to the panes that move with it. The triangle's ID doubles as the
    // command code of its message, so ObeyGraphCommand can pass the command straight on as the key
    // of the group.
    PaneIDT triangle, box, caption, enclosure;
};
const CCGroupPanes kCCGroups[3] = {{'Tri1', 'Box1', 'Cap1', 'Enc1'},
                                   {'Tri2', 'Box2', 'Cap2', 'Enc2'},
                                   {'Tri3', 'Box3', 'Cap3', 'Enc3'}};

// Looks a group up by its triangle's code and returns null for a code outside the table.
// ShowGroup, DiscloseOptions and CloseTriangle test for that null before they touch a pane.
const CCGroupPanes* CCGroupOf(unsigned long triangle)
{
    for (const CCGroupPanes& g : kCCGroups)
        if (static_cast<unsigned long>(g.triangle) == triangle) return &g;
    return nullptr;
}

// The message's new control value (1 = checked).
SInt32 CCMessageValue(void* param) { return param != nullptr ? *static_cast<SInt32*>(param) : 0; }

// Moves only the bottom edge, so the window's top left corner stays put. With a bottom of 500, a
// dv of 100 gives 600 and a dv of -100 gives 400.
void GrowWindowBy(LWindow* window, long dv)
{
    Rect r;
    window->GetGlobalBounds(r);
    r.bottom = SInt16(r.bottom + dv);
    window->DoSetBounds(r);
}

}  // namespace

GCCWindow::GCCWindow(LStream* stream) : TFitWindow(stream) {}

// ---- creation -------------------------------------------------------------------------------

GCCWindow* GCCWindow::CreateCCWindow(FSample* sample, FWorkspace* workspace, FCCNode* node, bool offscreen)
{
    auto* window = ReadNodeWindow<GCCWindow>(kCCWindowLayoutID, workspace);
    if (window == nullptr) return nullptr;
    window->fOffscreen = offscreen;
    window->SetWorkspace(workspace);
    // The order matters here: SetCCNode stores the node in fObjPane and does nothing while that is
    // null, and FinishCreate reads the node back through GetCCNode for the title, the path and the
    // sample.
    window->FindObjPane();
    window->SetCCNode(node);
    if (node != nullptr) node->SetWindow(window, 1);
    try {
        window->FinishCreate();
        window->SetContentColor(kGray2);
        // Init needs a node: SetCellCycleFields throws without one, so a call with a null node
        // ends in the handler below and returns null.
        window->Init(sample);
        window->SetUserCon(kCCWindowLayoutID);
        if (node != nullptr) window->SetStatName(node->GetPresentableStat());
    } catch (...) {
        // A half-made window is no window: the node forgets it.
        if (node != nullptr && node->GetWindow(1) == window) node->SetWindow(nullptr, 1);
        // The node's entry is cleared before the delete, and only if it still names this window,
        // so the node isn't left with a dangling pointer and a different window registered there
        // keeps its place.
        window->AllowDeletion();
        delete window;
        Notify("The cell cycle window could not be opened.");
        return nullptr;
    }
    // Offscreen windows serve pictures only and are never shown or listed.
    if (!offscreen) UWindowsUsher::AddWindow(window);
    return window;
}

void GCCWindow::FinishCreateSelf()
{
    // Every control of the layout talks to the window.
    LinkListenerToBroadcastersDeep(this, this);
    for (PaneIDT id : {PaneIDT('Gate'), PaneIDT('pop1'), PaneIDT('G1Mv'), PaneIDT('G2Mv'), PaneIDT('SyMv'),
                       PaneIDT('21Mv'), PaneIDT('22Mv'), PaneIDT('G1Cv'), PaneIDT('G2Cv'), PaneIDT('SyCv'),
                       PaneIDT('21Cv'), PaneIDT('22Cv')})
        if (FindPaneByID(id) == nullptr) AssertionFailed("pane", __FILE__, __LINE__);
    // Gating starts out disabled, because there is no valid model yet from which gates could be
    // made. A later ModelValid(true) enables the button.
    ModelValid(false);

    FCCNode* node = GetCCNode();
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    const SString title = CCNodeWindowTitle(node, sample, "Cell Cycle Analysis");
    SetDescriptor(title.PStr());

    if (LPane* path = FindPaneByID(kCCPanePath)) path->SetDescriptor(MakePathText().PStr());

    auto* xPopup = dynamic_cast<GAxisPopup*>(FindPaneByID(kCCPaneXPopup));
    if (xPopup == nullptr) {
        AssertionFailed("popup", __FILE__, __LINE__);
    } else {
        xPopup->AddListener(this);
        // The parameter menu is filled from the sample, so without a sample the pop-up keeps what
        // the layout gave it. The values are loaded after the sample has been attached, when the
        // menu has its parameters.
        if (sample != nullptr && xPopup->GetMenuUtility() != nullptr) {
            sample->AttachToPopup(xPopup->GetMenuUtility(), false, 0);
            xPopup->LoadValues();
        }
    }
    if (SPopupMenuDot* samples = SamplePopup(); samples != nullptr && samples->GetMenuUtility() != nullptr)
        samples->GetMenuUtility()->SetMenuMinMax();
    GParentGraphWindow::FinishCreateSelf();
    EnableRecalcButton(false);
}

void GCCWindow::Init(FSample* sample)
{
    TaskApplicationService::Get().AddUsage(kCCUsageCounter, 1);
    const bool listening = IsListening();
    // Filling the panels below sets many controls. With the window deaf meanwhile, their messages
    // can't come back as user edits that would write half-filled panels to the node. Listening
    // resumes only if it was on before.
    StopListening();
    GCCPane* pane = FindObjPane();
    PrepareFrame('GCCW');
    if (pane != nullptr) pane->SetSample(sample);
    FCCNode* node = GetCCNode();
    if (GraphSpec* spec = node != nullptr ? GetGraphSpec() : nullptr) {
        spec->SetYAxisName(SString("Histogram"));
        GParameter* x = node->GetXParameter(false);
        spec->SetXAxisName(x != nullptr ? x->Name() : SString());
        spec->SetType(kCCGraphTypeHistogram);
    }
    fClosingTriangle = false;
    if (pane != nullptr) {
        pane->SetTargetable(false);
        pane->SetTool(kGraphToolRange);
    }
    // True also folds the groups whose hide flags are set in the node. The window is resized in
    // that step, so it comes before the table is set up.
    SetCellCycleFields(true);
    if (listening) StartListening();
    InitializeTable();
    InvalidateGraph();
}

GCCPane* GCCWindow::FindObjPane() { return FindGraphPane("fObjPane"); }

SString GCCWindow::MakePathText() { return CCGatingPathText(GetCCNode()); }

// ---- accessors and the node's callbacks ---------------------------------------------------------

FCCNode* GCCWindow::GetCCNode() { return fObjPane != nullptr ? fObjPane->GetCCNode() : nullptr; }

void GCCWindow::SetCCNode(FCCNode* node)
{
    if (fObjPane != nullptr) fObjPane->SetCCNode(node);
}

CellCycleGInfo GCCWindow::GetGInfo()
{
    // Without a node the caller gets a default-constructed record after the failed check, not an
    // exception as in the panel methods.
    FCCNode* node = GetCCNode();
    if (node == nullptr) {
        AssertionFailed("node", __FILE__, __LINE__);
        return CellCycleGInfo{};
    }
    return node->GetGInfo();
}

void GCCWindow::RangesChanged()
{
    if (fObjPane != nullptr) fObjPane->CollectRanges();
}

void GCCWindow::SetStatName(const SString& name)
{
    if (LPane* caption = FindPaneByID(kCCPaneStat)) caption->SetDescriptor(name.PStr());
}

void GCCWindow::EnableGatingButton(bool enable)
{
    LPane* button = FindPaneByID(kCCPaneGate);
    if (button == nullptr) {
        AssertionFailed("gateButton", __FILE__, __LINE__);
        return;
    }
    enable ? button->Enable() : button->Disable();
}

// The recompute button keeps the state the layout gave it.
void GCCWindow::EnableRecalcButton(bool) {}

// Ties the gate button to the state of the fit: an edit passes false first, so gates can't be
// requested from a model that no longer matches the controls.
void GCCWindow::ModelValid(bool valid)
{
    EnableGatingButton(valid);
    Refresh();
}

// ---- recomputing after edits -----------------------------------------------------------------

void GCCWindow::Apply()
{
    // The controls go to the node before anything else. AdjustCellCycleFields reads the constraint
    // kinds back from the node, so with the order reversed it would show and hide fields by the
    // previous choice.
    GetCellCycleFields();
    InvalidateGraph();
    AdjustCellCycleFields();
    EnableRecalcButton(false);
}

void GCCWindow::ModelChanged()
{
    ModelValid(false);
    Apply();
    AdjustCellCycleFields();
}

void GCCWindow::ModelChangedAsynch()
{
    // The graph isn't invalidated on this path. It serves the constraint menus, their number
    // fields and 'Scal', while the check boxes go through ModelChanged.
    ModelValid(false);
    EnableRecalcButton(true);
    GetCellCycleFields();
    AdjustCellCycleFields();
}

// ---- commands --------------------------------------------------------------------------------

Boolean GCCWindow::ObeyGraphCommand(long command, void* param, short recursion)
{
    FCCNode* node = GetCCNode();
    // The cases below use node without testing it, so the check stands before the switch and
    // applies to each command, including those passed on to the base class.
    if (node == nullptr) Throw_('nilP');
    auto setFlag = [&](UInt32 bit) {
        // Changes one bit and keeps the rest: flags 0x5 with bit 0x2 become 0x7 when checked, and
        // go back to 0x5 when unchecked. A null param counts as unchecked.
        const UInt32 flags = node->GetFeatureFlags();
        node->SetFeatureFlags(CCMessageValue(param) == 1 ? (flags | bit) : (flags & ~bit));
    };
    switch (command) {
    case kGraphCmdClose:
        CloseFromCommand();
        return true;
    case kCCCmdChangeXAxis:
        // A choice that yields no parameter returns false and leaves the fit and the gate button
        // untouched.
        if (ChangeXAxis()) ModelChanged();
        return true;
    case kCCCmdChooseStatistic:
        if (!node->OverlayLineGraph())
            if (LPane* overlay = FindPaneByID(kCCPaneOverlay)) overlay->SetValue(1);
        FStatDialog::ShowStatsWindow(GetWorkspace(), false, false);
        return true;
    case 'G1MV': case 'G1Mv': case 'G1CV': case 'G1Cv':
    case 'G2MV': case 'G2Mv': case 'G2CV': case 'G2Cv':
    case 'SyMV': case 'SyMv': case 'SyCV': case 'SyCv':
    case '21MV': case '21Mv': case '21CV': case '21Cv':
    case '22MV': case '22Mv': case '22CV': case '22Cv':
    case kCCPaneScale:
        ModelChangedAsynch();
        return true;
    case 'MWat':
    case 'MDJF':
    case 'Sync':
    case 'M2pp':
    case '2Div':
        // No flag is set for these boxes: they live in the model options, and GetModelsPanel reads
        // them from the controls during Apply.
        ModelChanged();
        return true;
    case 'Debs':
        setFlag(kCCFilterDebris);
        // Switching the debris filter off also resets both boundaries to 0. This happens before
        // ModelChanged, so the recomputation starts from the reset values.
        if (CCMessageValue(param) != 1) node->SetBoundary(0, 0);
        ModelChanged();
        return true;
    case 'Dubs':
        setFlag(kCCFilterDoublets);
        ModelChanged();
        return true;
    case 'Apop':
        setFlag(kCCModelApoptosis);
        ModelChanged();
        return true;
    case 'SubS':
        setFlag(kCCSplitSPhase);
        ModelChanged();
        return true;
    case kCCPaneOverlay:
        setFlag(kCCOverlayStats);
        ModelChanged();
        return true;
    case 'DCmp':
    case 'DSum':
    case 'FCmp':
        // Drawing options change only how the fit is shown. Their flags are stored in the node and
        // the window is redrawn, while the model stays valid and gating stays as it was.
        AdjustDrawOptionsFields();
        Refresh();
        return true;
    case kCCPaneCalc:
        Apply();
        return true;
    case kCCPaneCopy:
        // The scrap is emptied first, so that data from an earlier copy doesn't remain beside the
        // table.
        UScrap::ClearData();
        CopyTable();
        return true;
    case kCCPaneGate:
        node->CreateGates();
        return true;
    case kCCPaneHelp:
        LaunchHelpUrl(kCCHelpPage);
        return true;
    case 'Tri1':
    case 'Tri2':
    case 'Tri3':
        DiscloseOptions(static_cast<unsigned long>(command));
        return true;
    default:
        // Also the samples: 5514, 5515 and the pop-up 'SmpS'.
        return GParentGraphWindow::ObeyGraphCommand(command, param, recursion);
    }
}

void GCCWindow::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark, Str255 name)
{
    if (command == kCCPaneCopy) {
        enabled = true;
        usesMark = false;
        return;
    }
    GParentGraphWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void GCCWindow::LoadMenuItems(SMenuUtility* menu)
{
    // The sample pop-up is told apart by its pane ID, and other menus are taken for mean menus. A
    // null menu takes the second branch too, where LoadMeanMenuItems returns at once.
    if (menu != nullptr && menu->GetPaneID() == kGraphSamplePopup)
        GParentGraphWindow::LoadMenuItems(menu);
    else
        LoadMeanMenuItems(menu);
}

// ---- samples and the X parameter ----------------------------------------------------------------

namespace {

// Opens other's window where this window's graph stands and lets this one go.
bool OpenInPlaceOf(GCCWindow& window, FCCNode* own, FCCNode* other)
{
    // False tells the caller to keep its window: there is no other node, or it is the node already
    // shown, and closing would then leave the user with nothing open.
    if (other == nullptr || other == own) return false;
    if (own != nullptr) own->SaveWindowPosition();
    GraphSpec* spec = window.GetGraphSpec();
    Rect sizes = spec != nullptr ? spec->GetGraphSizesInfo() : window.GetGraphInfoRect();
    other->Open(&sizes);
    return true;
}

}  // namespace

void GCCWindow::NextSample(bool forward, void*)
{
    FCCNode* own = GetCCNode();
    FSampleTwistWidget* samples = SampleWidgetOf(GetWorkspace());
    if (own == nullptr || samples == nullptr) return;
    // The cast gives null when the neighbour isn't a cell-cycle node or none is found, and
    // OpenInPlaceOf then refuses, so this window stays.
    auto* other = dynamic_cast<FCCNode*>(samples->FindAdjacentEquivNode(own, forward, true));
    if (OpenInPlaceOf(*this, own, other)) ScheduleClose(true);
}

void GCCWindow::GotoSample(long index)
{
    SPopupMenuDot* popup = SamplePopup();
    if (popup == nullptr) {
        AssertionFailed("SmpS", __FILE__, __LINE__);
        return;
    }
    // Index 0 stands for the item the pop-up currently shows. Items count from 1 and the node list
    // from 0, so item 3 opens nodes[2]. The index is tested against both the menu and the list,
    // since their lengths may differ.
    if (index == 0) index = popup->GetValue();
    if (popup->GetCount() < index || index < 1) return;
    const auto& nodes = GetNodeList();
    if (size_t(index) > nodes.size()) return;
    FCCNode* own = GetCCNode();
    if (!OpenInPlaceOf(*this, own, dynamic_cast<FCCNode*>(nodes[size_t(index - 1)]))) return;
    fNodeList.clear();
    ScheduleClose(true);
}

void GCCWindow::SetAxesPopups()
{
    CCShowXAxisInPopup(*this, kCCPaneXPopup, fObjPane != nullptr ? fObjPane->GetSample() : nullptr);
}

bool GCCWindow::ChangeXAxis()
{
    FCCNode* node = GetCCNode();
    if (node == nullptr) return false;
    GParameter* parm =
        CCTakeXAxisFromPopup(*this, kCCPaneXPopup, fObjPane != nullptr ? fObjPane->GetSample() : nullptr);
    if (parm == nullptr) return false;
    // The node takes the parameter before GraphSpecChanged is called, so whatever reacts to that
    // call finds the new X axis in the node.
    node->SetXParameter(parm);
    GraphSpecChanged(false);
    return true;
}

// ---- control groups -----------------------------------------------------------------------------

void GCCWindow::ResizeGraph(long dv)
{
    if (LPane* enclosure = FindPaneByID(kCCPaneGraphEnclosure)) enclosure->ResizeFrameBy(0, SInt16(dv), true);
    Refresh();
}

// Starts at the given group's enclosure and counts down: 'Enc2' moves 'Enc2' and 'Enc1' and leaves
// 'Enc3' in place. The IDs must stay consecutive for the loop to reach the right panes.
void GCCWindow::MoveEnclosures(unsigned long id, long dv)
{
    // The enclosures' codes are consecutive: 'Enc3', 'Enc2', 'Enc1'.
    for (unsigned long at = id; at >= static_cast<unsigned long>(kCCPaneEnclosure1); --at)
        if (LPane* enclosure = FindPaneByID(PaneIDT(at))) enclosure->MoveBy(0, dv, false);
}

void GCCWindow::ShowGroup(unsigned long triangle, bool open)
{
    const CCGroupPanes* g = CCGroupOf(triangle);
    if (g == nullptr) return;
    LPane* box = FindPaneByID(g->box);
    LPane* caption = FindPaneByID(g->caption);
    SDimension16 size = {0, 0};
    if (box != nullptr) box->GetFrameSize(size);
    // The caption's strip remains when the body is hidden, so it is taken off the height. A body
    // 115 high gives d = 100: opening adds 100 to the window, takes 100 from the graph enclosure
    // and moves the group enclosures by -100. Closing uses the opposite signs, so the two cancel
    // out.
    const long d = long(size.height) - kCCGroupCaptionHeight;
    if (caption != nullptr) open ? caption->Hide() : caption->Show();
    if (box != nullptr) open ? box->Show() : box->Hide();
    GrowWindowBy(this, open ? d : -d);
    ResizeGraph(open ? -d : d);
    MoveEnclosures(g->enclosure, open ? -d : d);
}

void GCCWindow::DiscloseOptions(unsigned long triangle)
{
    if (fClosingTriangle) return;
    const CCGroupPanes* g = CCGroupOf(triangle);
    if (g == nullptr) return;
    LPane* tri = FindPaneByID(g->triangle);
    if (tri == nullptr || FindPaneByID(g->box) == nullptr || FindPaneByID(g->enclosure) == nullptr) return;
    // The triangle already holds its new value when its message arrives, so the value is the state
    // to bring about. Unlike CloseTriangle, this method doesn't turn the triangle itself.
    const bool open = tri->GetValue() != 0;
    ShowGroup(triangle, open);
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    if (spec == nullptr) {
        AssertionFailed("spec", __FILE__, __LINE__);
    } else {
        spec->SetFlag(kCCGroupSpecFlag, open);
    }
    // Fields of a group just opened may be out of step with the options, so they are pinned,
    // enabled and shown anew.
    if (open) AdjustCellCycleFields();
}

void GCCWindow::CloseTriangle(unsigned long triangle)
{
    const CCGroupPanes* g = CCGroupOf(triangle);
    LPane* tri = g != nullptr ? FindPaneByID(g->triangle) : nullptr;
    // A closed group stays as it is: closing it again would shrink the window twice.
    if (tri == nullptr || tri->GetValue() == 0) return;
    // The mark is up before SetValue, whose message could otherwise reach DiscloseOptions and
    // resize the window a second time for one closing.
    fClosingTriangle = true;
    tri->SetValue(0);
    ShowGroup(triangle, false);
    fClosingTriangle = false;
}
