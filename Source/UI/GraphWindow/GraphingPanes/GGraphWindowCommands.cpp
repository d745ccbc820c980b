// The graph window's commands: what each menu item, button and control
// message does, when the menus enable it, and the ways a graph leaves the
// window (picture, counts as text, print, movie, the look of every other
// graph window).
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Workspace/Stats/FStatDialog.h"

#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/GraphSpecEditor.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/UI/GraphWindow/FMovieDefDialog.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/UI/GraphWindow/UGraphWindowTools.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/Histogram2D.h"
#include "Source/Data/GraphingAlgsAndObjs/Smoothing.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Documents/Workspace/VavArer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The tool buttons and the vertex tool: each makes the pane's tool.
const PaneIDT kGraphWindowToolCommands[] = {'Tarw', 'Tpol', 'Tpy4', 'Trng', 'Telp',
                                            'Ttel', 'Tcqd', 'TBsc', 'AGat', 'AdVx'};
// The check mark of menu items.
constexpr UInt16 kGraphMenuCheck = 0x12;
// The copy-as-text dialog.
constexpr ResIDT kCopyTextDialogLayout = 4900;
// The graph window's help page.
constexpr SInt16 kGraphWindowHelpPage = 11;
// Confirmation "change all open graphs".
constexpr SInt16 kConfirmAllGraphsLikeThis = 12;

// Fills a Pascal string: byte 0 holds the length and the characters follow without a closing zero.
// The copy is cut at 255, the most one length byte can count. "Copy Data as Text" gives 17 in
// out[0]. A null out is accepted and left alone.
void GraphMenuText(Str255 out, const char* text)
{
    if (out == nullptr) return;
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    out[0] = static_cast<UInt8>(n);
    std::memcpy(out + 1, text, n);
}

// Finds the preference through the workspace, or through whatever PrefObj answers for null when
// there is none. If no record is found, a freshly built PreferencesRecord supplies the default, so
// callers get a definite answer.
bool GraphWindowIncludesGates(FWorkspace* workspace)
{
    GenericPreferences* p = PrefObj(workspace != nullptr ? workspace->WorkspacePreferences() : nullptr);
    const PreferencesRecord* r = p != nullptr ? p->GetPreferenceSource(GW_IncludeGatesWhenCopy) : nullptr;
    return r != nullptr ? r->GW_IncludeGatesWhenCopy : PreferencesRecord().GW_IncludeGatesWhenCopy;
}

// The option of an option command: 5551 smoothing, 5552 high resolution,
// 5553 outliers (and their controls).
short GraphOptionMode(bool set) { return set ? 1 : 2; }

// Both layouts of the grid write their counts through here, so a matrix and a list show the same
// number in the same form.
void AppendGraphCount(SString& out, float count) { out.Append(count, 0); }

}  // namespace

// Answers a reference to a function-local static, so CopyText assigns through the call and the
// choice is shared by all windows of this class. It starts as a matrix.
bool& GGraphWindow::ExportMatrix()
{
    static bool sExportMatrix = true;
    return sExportMatrix;
}

// Shared in the same way as the matrix choice. CopyText stores the corrected number here, not the
// typed one, so its dialog next opens with a usable value.
SInt32& GGraphWindow::ExportChannels()
{
    static SInt32 sExportChannels = 64;
    return sExportChannels;
}

// ---- spreading an option ---------------------------------------------------------------------

long GGraphWindow::GetRecursionValue(long command)
{
    // For the three options the answer is 1 when the option is now on and 2 when it is off. It
    // describes the present state of this pane; without a pane or node the parent class answers.
    if (fObjPane != nullptr && GetGraphNode() != nullptr) {
        switch (command) {
        case 5551: return GraphOptionMode(fObjPane->GetSmoothing());
        case 5552: return GraphOptionMode(fObjPane->IsHighRes());
        case 5553: return GraphOptionMode(fObjPane->GetOutliers());
        default: break;
        }
    }
    return GParentGraphWindow::GetRecursionValue(command);
}

// ---- commands ---------------------------------------------------------------------------------

Boolean GGraphWindow::ObeyGraphCommand(long command, void* param, short recursion)
{
    // Handlers are tried in a fixed order: polychromatic, node commands, tools, the switch, the
    // type numbers, the pane's gate commands, then the parent class. The first to answer true ends
    // the search, so a command put in two places obeys the earlier one.
    FGraphNode* node = GetGraphNode();
    // Taken only by the commands that need it: a node may have none to give.
    auto currentSpec = [this, node]() { return node != nullptr ? GetGraphSpec() : nullptr; };
    if (ObeyPolyChromaticCommand(command)) return true;
    if (ObeyNodeCommand(command)) return true;
    for (PaneIDT tool : kGraphWindowToolCommands)
        if (command == long(tool)) {
            // The pane reports the change back through ChangeTool.
            if (fObjPane != nullptr)
                fObjPane->SetTool(tool);
            else
                ChangeTool(fTool, tool);
            return true;
        }
    switch (command) {
    case 'CpLE':
    case 'CpLG':
        // Passes on the tool's own answer, so a copy that it declines counts as a command not
        // taken.
        return GraphWindowTools::Get().CopyToLayout(node, command == 'CpLG');
    case 'tSNE':
        GraphWindowTools::Get().OpenTSNE(node);
        return true;
    case 6005:
        // The statistics window, aimed at this graph's population.
        if (node == nullptr) return false;
        // The population is set as the target before the window is shown.
        FStatDialog::StatTarget(node);
        FStatDialog::ShowStatsWindow(node->GetWorkspace(), true, false);
        return true;
    case kGraphCmdClose:
        // The pane hears of the closing first, while the window still stands; the closing itself
        // is left to the parent class.
        if (fObjPane != nullptr) fObjPane->AboutToClose();
        return GParentGraphWindow::ObeyGraphCommand(command, param, recursion);
    // Kept out of the tool table because one button stands for two tools: Option picks 'Tcqd', but
    // only if the sample has background information. Without it, or without a pane to supply a
    // sample, Option has no effect and the tool is 'Tqud'.
    case 'Tqud': {
        FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
        const PaneIDT tool = OptionKeyIsDown() && sample != nullptr && sample->HasBackgroundInfo() ? 'Tcqd' : 'Tqud';
        if (fObjPane != nullptr)
            fObjPane->SetTool(tool);
        else
            ChangeTool(fTool, tool);
        return true;
    }
    case 16:
        if (fObjPane != nullptr) fObjPane->SelectAllDrawObjects();
        return true;
    case msg_XAxisChosen:
        // The graph is invalidated only if ChangeXAxis reports a change, but the message counts as
        // taken either way, so the parent class does not see it.
        if (ChangeXAxis()) InvalidateGraph();
        return true;
    case msg_YAxisChosen:
        if (ChangeYAxis()) InvalidateGraph();
        return true;
    case 5511:
        if (fObjPane != nullptr) {
            fObjPane->Transpose();
            GraphSpecChanged(false);
        }
        return true;
    case 5513:
    case 5519:
        // 5519 goes ahead without asking; 5513 puts the confirmation first.
        SetAllWindowsGraphSpec(command == 5519);
        return true;
    case 'GTyp':
        // Handles the pop-up's own message. A menu item for which MenuItemToType answers 0 leaves
        // the graph as it is, and so does a window without this menu.
        if (LPane* menu = FindPaneByID('GTyp'))
            if (UInt32 type = GraphSpecEditor::MenuItemToType(menu->GetValue()); type != 0) {
                SetGraphTypeFromMenu(type);
                InvalidateGraph();
            }
        return true;
    case 5551:
    case 5552:
    case 5553:
        if (fObjPane != nullptr) {
            // The recursion value is handed on as the requested mode. The specification is
            // announced and the graph invalidated only when the pane reports a change.
            const bool changed = command == 5551   ? fObjPane->ChangeSmoothing(recursion)
                                 : command == 5552 ? fObjPane->ChangeResolution(recursion)
                                                   : fObjPane->ChangeOutliers(recursion);
            if (changed) {
                GraphSpecChanged(false);
                InvalidateGraph();
            }
        }
        return true;
    case 'GOut':
    case 'GRes':
    case 'GSmo':
        // The box shows the new state: the option follows it.
        if (fObjPane != nullptr && currentSpec() != nullptr) {
            // One bit for each box: 0x1 outliers, 0x4 resolution, 0x2 smoothing. MakeGraphText
            // tests the same 0x2 before it smooths the counts.
            const UInt32 flag = command == 'GOut' ? 0x1 : command == 'GRes' ? 0x4 : 0x2;
            LPane* box = FindPaneByID(PaneIDT(command));
            // A ticked box gives 2 and an empty one 1, the reverse of GraphOptionMode. That
            // function describes the state before a change, while the box already shows the state
            // after it. A missing box gives 0.
            const short mode = box != nullptr ? (box->GetValue() != 0 ? 2 : 1) : 0;
            if (fObjPane->SetFlagByValue(flag, mode)) InvalidateGraph();
        }
        return true;
    case 5554:
    case 5555:
    case 5556:
    case 5557: {
        // Indexed by the distance from 5554, so 5556 takes entry 2, which is 50. The order of the
        // table must follow the order of the four case numbers.
        static const SInt32 kLevels[] = {20, 10, 50, -50};
        if (GraphSpec* spec = currentSpec(); spec != nullptr && spec->SetLevels(kLevels[command - 5554])) InvalidateGraph();
        return true;
    }
    case 'MinS':
    case 'MaxS':
        TakeYRangeFields();
        return true;
    case 'Tri1':
    case 'Tri2':
    case 'Tri3':
        // The command code doubles as the pane ID of the triangle, so it is passed on unchanged.
        DiscloseOptions(static_cast<unsigned long>(command));
        return true;
    case 'BGat':
        if (node != nullptr) node->ShowBackgateWindow();
        return true;
    case 'ShVx':
        if (fObjPane != nullptr) {
            // A plain toggle. Only the drawing of the gates differs, so the pane is refreshed and
            // the graph is not invalidated.
            fObjPane->SetIdentifyVertices(!fObjPane->GetIdentifyVertices());
            fObjPane->Refresh();
        }
        return true;
    case 'ExGt':
    case 'ShGt':
        if (fObjPane != nullptr) fObjPane->GrowSelected(command == 'ExGt' ? 1 : -1);
        return true;
    case 'Moov':
        MakeMovie();
        return true;
    case 'PCAd':
        // The tool is modal: it is done when this returns.
        GraphWindowTools::Get().OpenPCA(node);
        return true;
    case 'LDAd':
        GraphWindowTools::Get().OpenLDA(node);
        return true;
    case 'Help':
        LaunchHelpUrl(kGraphWindowHelpPage);
        return true;
    case kGraphCmdPrefsChanged:
        if (fObjPane != nullptr) {
            fObjPane->PrefsChanged();
            fObjPane->Refresh();
        }
        return true;
    default:
        break;
    }
    // For these commands the number is itself the graph type, which is why FindCommandStatus can
    // compare GetType() with the command to place the check mark. 5526 arrives here only if the
    // polychromatic handler at the top declined it.
    if ((command >= 5521 && command <= 5526) || command == kGraphTypeHistogram || command == kGraphTypeCDF) {
        SetGraphTypeFromMenu(UInt32(command));
        InvalidateGraph();
        return true;
    }
    // Without a pane this test and the next one fail, and the command goes on to the parent class
    // instead of being taken here.
    if (command == 5559 && fObjPane != nullptr) {
        fObjPane->ManuallyEnterGate();
        return true;
    }
    if ((command == 'GTet' || command == 'GMld') && fObjPane != nullptr) {
        if (command == 'GTet')
            fObjPane->TetherGates(nullptr);
        else
            fObjPane->MoldGates();
        return true;
    }
    // The pane is asked about its gate commands after this window's own, so a number handled above
    // never reaches it.
    if (fObjPane != nullptr && fObjPane->ObeyGateCommand(command)) return true;
    return GParentGraphWindow::ObeyGraphCommand(command, param, recursion);
}

void GGraphWindow::TakeYRangeFields()
{
    // Both fields are read and checked before anything is written, so a refused entry leaves the
    // specification untouched, flags included.
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    auto* minField = dynamic_cast<LEditField*>(FindPaneByID('MinS'));
    auto* maxField = dynamic_cast<LEditField*>(FindPaneByID('MaxS'));
    if (spec == nullptr || minField == nullptr || maxField == nullptr) return;
    // Half-typed or contradictory numbers leave the range as it was.
    auto read = [](LEditField* field, float& value) {
        const std::string text = field->GetText();
        if (text.empty()) return false;
        char* end = nullptr;
        value = std::strtof(text.c_str(), &end);
        // The whole text must be a number: "12a" is refused because reading stops at the a, and
        // "inf" or "nan" because the value is not finite. Text without any digits leaves end at
        // the start and is refused too.
        return end != text.c_str() && *end == 0 && std::isfinite(value);
    };
    float lo = 0, hi = 0;
    // Equal limits are refused as well: 5 and 5 would make a range without height. Written as !(lo
    // < hi), the test accepts nothing but a strictly rising pair.
    if (!read(minField, lo) || !read(maxField, hi) || !(lo < hi)) return;
    // Only the range and the open groups change: hide, grid and draw-all
    // bits stay as the specification has them.
    bool one = false, two = false, three = false;
    // The three bits record which option groups are open now, so that the specification agrees
    // with the window before GraphSpecChanged is called.
    GetDisclosureOptions(one, two, three);
    spec->SetFlag(0x40, one);
    spec->SetFlag(0x80, two);
    spec->SetFlag(0x4000, three);
    if (spec->SetYAxisLimits(lo, hi, false)) {
        GraphSpecChanged(false);
        InvalidateGraph();
    }
}

// ---- command status -------------------------------------------------------------------------------

void GGraphWindow::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                                     Str255 name)
{
    // Only the rows below that carry a mark say so.
    usesMark = false;
    // Asked after usesMark is cleared, because this call has no mark argument and could not clear
    // it itself.
    if (NodeCommandStatus(command, enabled)) return;
    // Answered before the specification is looked up, since a movie depends on the pane and its
    // sample; a graph without a specification does not block it here.
    if (command == 'Moov') {
        // A sample without parameters has nothing to step along.
        enabled = fObjPane != nullptr && !WillBeDeleted() && FMovieDefDialog::CanMakeMovie(fObjPane->GetSample());
        return;
    }
    FGraphNode* node = GetGraphNode();
    // A window about to be deleted is treated as having no specification, so its node's graph is
    // not consulted and the parent class decides.
    GraphSpec* spec = node != nullptr && !WillBeDeleted() ? GetGraphSpec() : nullptr;
    if (spec == nullptr || fObjPane == nullptr) {
        GParentGraphWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
        return;
    }
    const SInt32 dims = spec->Dimensions();
    const bool transformed = spec->UsesTransformedParms();
    const SInt32 selected = fObjPane->NSelected();
    const SInt32 visible = fObjPane->VisibleItemCount();
    const UInt32 nodeType = node->GetType();
    auto option = [&](SInt32 opt) {
        // An option the graph type lacks is disabled and carries no mark. A supported one that is
        // off has usesMark true with mark 0, which lets the menu take away an earlier check.
        enabled = usesMark = spec->GraphSupportsOption(UInt32(opt));
        mark = enabled && fObjPane->IsOptionSet(opt) ? kGraphMenuCheck : 0;
    };
    switch (command) {
    case cmd_Print:
    case 'Help':
    case 'CpyT':
    case 'SciB':
    case kGraphCmdInvalidate:
    case 5514:
    case 5515:
    case 5516:
    case 5517:
    case 5519:
        enabled = true;
        if (command == 'CpyT') GraphMenuText(name, "Copy Data as Text");
        return;
    case cmd_Copy:
    case 'CpyC': {
        enabled = true;
        // The inequality works as an exclusive or. With the preference on, cmd_Copy reads "Copy
        // With gates" and 'CpyC' "Copy Without gates"; with it off, the two texts change places.
        // DoCopy uses the same rule, so the name matches the picture.
        const bool withGates = GraphWindowIncludesGates(fWorkspace) != (command == 'CpyC');
        GraphMenuText(name, withGates ? "Copy With gates" : "Copy Without gates");
        return;
    }
    case 5513:
        enabled = nodeType < 9 || nodeType > 13;
        return;
    // The reduction tools work on a sample's or a population's events.
    case 'tSNE':
        enabled = nodeType == 2 || nodeType == 3;
        return;
    case 'ShGt':
    case 'ExGt':
    case 'DnBn':
        enabled = selected > 0;
        return;
    case 'UpBn':
        // A sample's graph has no parent population to open.
        enabled = dynamic_cast<FSampleNode*>(static_cast<TwistListNode*>(node)) == nullptr;
        return;
    case 5559:
        // Typed gates need a finished plot and real parameters.
        enabled = !fObjPane->GetReadOnly() && !transformed;
        return;
    case 'GTet':
        // At least one visible item must remain unselected for the selected ones to be tethered
        // to: 2 selected of 3 enables the command, 2 of 2 does not.
        enabled = selected > 0 && visible > selected;
        return;
    case 'GMld':
        enabled = fObjPane->SelectedPolygons() >= 2 && dims == 2;
        return;
    case 6005:
        // The statistics window, once the plot is there.
        enabled = !fObjPane->GetReadOnly();
        return;
    case GatePane::cmd_RenameGate:
        enabled = selected == 1;
        return;
    case 'QYgt': {
        // With nothing selected the command makes a new gate. With a selection it needs a single
        // gate, either referential or of one of the three listed kinds. Transformed axes rule out
        // both uses.
        FGate* gate = fObjPane->GetSingleSelectedGate();
        const UInt32 kind = gate != nullptr ? UInt32(gate->GetGateType()) : 0;
        const bool editable = gate != nullptr && (gate->IsReferential() || kind == 'Tpy4' || kind == 'Tpol' || kind == 'Trng');
        enabled = !transformed && (selected == 0 || editable);
        GraphMenuText(name, gate != nullptr ? "Edit Vertices With QYML..." : "Create New QYML Gate...");
        return;
    }
    case 2025:
    case 2029: {
        // The cast answers null for a node that is not a population. Without a selection the
        // command then depends on the population's own gate being a down-sample gate.
        auto* population = dynamic_cast<FPopulationNode*>(static_cast<TwistListNode*>(node));
        FGate* gate = population != nullptr ? population->GetGate() : nullptr;
        enabled = selected > 0 || (gate != nullptr && gate->IsDownSampleGate());
        GraphMenuText(name, selected > 0 ? "Clear & Recompute Gate" : "Clear & Recompute");
        return;
    }
    case 'AdVx':
        // Judged by what is on the plot, not by a palette button, which is why the tool loop below
        // leaves 'AdVx' out.
        enabled = visible > 0 && dims == 2;
        return;
    case 'PCAd':
    case 'LDAd':
        enabled = nodeType == kPopulationNodeType || nodeType == kSampleNodeType;
        return;
    case 5551:
    case 5552:
    case 5553:
    case 5554:
    case 5555:
    case 5556:
    case 5557:
        option(command);
        return;
    case 5521:
    case 5522:
    case 5523:
    case 5524:
    case 5525:
    case 5526:
        enabled = usesMark = true;
        mark = spec->GetType() == UInt32(command) ? kGraphMenuCheck : 0;
        return;
    case 5531:
    case 5532:
        enabled = !transformed;
        usesMark = true;
        mark = spec->GetType() == UInt32(command) ? kGraphMenuCheck : 0;
        return;
    case 5511:
        enabled = dims == 2 && !transformed;
        return;
    case 'BGat':
        // If the window has no such button, enabled keeps the value the caller passed in.
        if (LPane* button = FindPaneByID('BGat')) enabled = button->IsVisible();
        return;
    case 'ShVx':
        enabled = true;
        GraphMenuText(name, fObjPane->GetIdentifyVertices() ? "Hide Gate Vertex IDs" : "Identify Gate Vertices");
        return;
    case 16:
        enabled = visible > 0;
        return;
    default:
        break;
    }
    for (PaneIDT tool : kGraphWindowToolCommands)
        if (command == CommandT(tool) && tool != 'AdVx') {
            // The menu item follows its palette button, so the two cannot disagree. The mark comes
            // from fTool and is set even where the button is missing.
            if (LPane* button = FindPaneByID(tool)) enabled = button->IsVisible() && button->IsEnabled();
            usesMark = true;
            mark = fTool == tool ? kGraphMenuCheck : 0;
            return;
        }
    GParentGraphWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
}

// ---- pictures ---------------------------------------------------------------------------------

bool GGraphWindow::InstallGraph(Pic*& graph)
{
    // GetPicture takes -2 for a picture with gates and -1 for one without. The picture passes to
    // the caller, who must free it. The answer is true even when graph is null, so callers have to
    // test the pointer, as Print does.
    graph = fObjPane != nullptr ? fObjPane->GetPicture(GraphWindowIncludesGates(fWorkspace) ? -2 : -1) : nullptr;
    return true;
}

void GGraphWindow::DoCopy(bool alternate)
{
    if (fObjPane == nullptr) return;
    // Option and alternate are joined by "or", so holding Option during an alternate copy inverts
    // the preference once, not twice.
    const bool gates = GraphWindowIncludesGates(fWorkspace) != (alternate || OptionKeyIsDown());
    std::unique_ptr<Pic> picture(fObjPane->GetPicture(gates ? -2 : -1));
    if (picture) picture->PutScrap(false);
    // The node rides along, so that a paste into the workspace makes the graph.
    GParentGraphWindow::DoCopy(alternate);
}

void GGraphWindow::CopyToVavArer(bool alternate)
{
    FGraphNode* node = GetGraphNode();
    // The node's workspace comes first; the window's own serves only when there is no node.
    FWorkspace* workspace = node != nullptr ? node->GetWorkspace() : fWorkspace;
    VavArer* notebook = workspace != nullptr ? workspace->GetVavArer() : nullptr;
    if (fObjPane == nullptr || notebook == nullptr) return;
    const bool gates = GraphWindowIncludesGates(fWorkspace) != (alternate || OptionKeyIsDown());
    std::unique_ptr<Pic> picture(fObjPane->GetPicture(gates ? -2 : -1));
    if (!picture) return;
    SString title(GetTitleUTF8().c_str());
    // The picture is only lent: it is still owned here and is freed when this method returns.
    notebook->AddItem(picture.get(), title);
}

void GGraphWindow::Print()
{
    Pic* raw = nullptr;
    InstallGraph(raw);
    std::unique_ptr<Pic> graph(raw);
    if (!graph) return;
    Rect p = graph->BoundingRect(false);
    // Moves the frame to the origin and keeps its size: left 30, top 20, right 286, bottom 276
    // becomes 0, 0, 256, 256.
    OffsetRect(&p, SInt16(-p.left), SInt16(-p.top));
    // The page holds the graph alone; a list so that a table can join it below.
    PicList page(p, "gpgw print", 'PLst');
    // The release hands the picture to the page, so the unique_ptr must not be used after this
    // line.
    page.AddPic(graph.release(), p, 0x7FFFFFFF);
    GenericPreferences* prefs = fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr;
    PageLayout layout;
    SString none;
    FPrint::DefaultLayout(layout, prefs, fWorkspace, none, none);
    long error = noErr;
    FPrint job(prefs, &error);
    // Prints only when the job was set up without error and has a session; otherwise the window is
    // just refreshed.
    if (error == noErr && job.HasSession()) job.PrintOnePage(&page, 4, layout, false);
    Refresh();
}

// ---- counts as text ---------------------------------------------------------------------------------

bool GGraphWindow::MakeGraphText(SString& out, bool matrix, SInt32 channels)
{
    FGraphNode* node = GetGraphNode();
    GraphSpec* spec = node != nullptr ? GetGraphSpec() : nullptr;
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    // The early failures leave out as it was, and CopyText then leaves the clipboard alone.
    if (spec == nullptr || sample == nullptr) return false;
    FGateMgr* gates = sample->GetGateMgr();
    // The pane holds its mask only while it plots: the counts take their own.
    StGetFullMask fullMask(node);
    // fullMask is a local that lives to the end of the method, so the mask stays held while either
    // kind of histogram is built.
    const SInt32 mask = fullMask.Get();
    if (spec->Dimensions() == 1) {
        GParameter* parm = sample->FindParmByName(spec->GetXAxisName(), true);
        if (parm == nullptr) {
            AssertionFailed("parm", __FILE__, __LINE__);
            return false;
        }
        // The full data range of the parameter is passed here; the matrix and channels arguments
        // play no part for a graph of one parameter.
        GHistogram histogram(parm, gates, mask, SInt32(parm->GetDataRange(true)), 0, -1, false, false);
        histogram.Export(out);
        return true;
    }
    StPtrTNoCheck<GParameter*> parms;
    node->GetGraphParms(true, spec, parms);
    if (parms.GetCount() < 2 || parms[0] == nullptr || parms[1] == nullptr) return false;
    // With a range of 1024, a request for 2 becomes 4 and one for 5000 becomes 1024. The inner max
    // keeps the upper bound from falling below 4, which std::clamp requires.
    const SInt32 n = std::clamp<SInt32>(channels, 4, std::max<SInt32>(4, SInt32(parms[0]->GetDataRange(true))));
    SInt32 events = 0, onAxis = 0;
    float* grid = nullptr;
    if (Build2DHistogram(parms, spec, gates, mask, SInt16(n), SInt16(n), events, grid, onAxis) != noErr ||
        grid == nullptr)
        return false;
    // Frees the grid on leaving the method. It was allocated as a Mac pointer block, so it goes
    // back through DisposePtr and not delete.
    struct GridRelease {
        float* g;
        ~GridRelease() { DisposePtr(reinterpret_cast<Ptr>(g)); }
    } release{grid};
    // The size handed to Smooth is the nearest of 64, 128 and 256, changing over at 96 and 192: a
    // grid of 100 channels takes 128. The grid is smoothed in place, so the exported counts are
    // the smoothed ones.
    if (spec->TestFlag(0x2)) Smooth(SInt16(n <= 95 ? 64 : n <= 191 ? 128 : 256), grid, n, n);
    // Transformed axes do not carry the names of real parameters, so the headings fall back to X
    // and Y.
    const bool named = !spec->UsesTransformedParms();
    const SString xName = named ? spec->GetXAxisName() : SString("X");
    const SString yName = named ? spec->GetYAxisName() : SString("Y");
    if (matrix) {
        out.Append("X = ").Append(xName).Append("; Y = ").Append(yName).Append("; Z = ").Append("Events").Append('\r');
        // One line for each y, starting at y = 0, with x running across. The grid is stored row by
        // row: with n = 4, the cell x = 1, y = 2 is at 1 + 2 * 4 = 9.
        for (SInt32 y = 0; y < n; ++y)
            for (SInt32 x = 0; x < n; ++x) {
                AppendGraphCount(out, grid[x + y * n]);
                out.Append(x + 1 < n ? '\t' : '\r');
            }
    } else {
        out.Append(xName).Append('\t').Append(yName).Append('\t').Append("Events").Append('\r');
        // Here x is the outer loop, so y runs fastest down the list. Empty cells are written too:
        // 64 channels give 4096 lines below the heading.
        for (SInt32 x = 0; x < n; ++x)
            for (SInt32 y = 0; y < n; ++y) {
                out.Append(x).Append('\t').Append(y).Append('\t');
                AppendGraphCount(out, grid[x + y * n]);
                out.Append('\r');
            }
    }
    return true;
}

void GGraphWindow::CopyText()
{
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    if (spec == nullptr) return;
    SString text;
    // A histogram has neither layout nor channel number to choose, so no dialog is shown.
    if (spec->Dimensions() == 1) {
        if (!MakeGraphText(text, ExportMatrix(), ExportChannels())) return;
        text.PutOnClipboard(0, -1, true);
        return;
    }
    StDialogHandler dialog(kCopyTextDialogLayout, this);
    LWindow* window = dialog.GetDialog();
    LPane* matrixBox = window != nullptr ? window->FindPaneByID('Matr') : nullptr;
    auto* channelField = window != nullptr ? dynamic_cast<LEditField*>(window->FindPaneByID('Chan')) : nullptr;
    if (matrixBox == nullptr) AssertionFailed("useMatrix", __FILE__, __LINE__);
    if (channelField == nullptr) AssertionFailed("channels", __FILE__, __LINE__);
    if (matrixBox == nullptr || channelField == nullptr) return;
    matrixBox->SetValue(ExportMatrix() ? 1 : 0);
    channelField->SetValue(ExportChannels());
    window->Show();
    for (;;) {
        const MessageT hit = dialog.DoDialog();
        // Leaves before the settings are stored, so a cancelled dialog changes neither them nor
        // the clipboard. Messages other than Cancel and Okay go round the loop again.
        if (hit == 'Cncl') return;
        if (hit == 'Okay') break;
    }
    ExportMatrix() = matrixBox->GetValue() != 0;
    // The grid needs four channels a side and never finer than the data.
    StPtrTNoCheck<GParameter*> parms;
    GetGraphNode()->GetGraphParms(true, spec, parms);
    // Raised to 4, lowered to the data range, then raised again on storing, in case the range
    // itself is below 4. With a range of 256, a typed 1000 is kept as 256 and a typed 2 as 4.
    SInt32 n = std::max<SInt32>(channelField->GetValue(), 4);
    if (parms.GetCount() > 0 && parms[0] != nullptr) n = std::min<SInt32>(n, SInt32(parms[0]->GetDataRange(true)));
    ExportChannels() = std::max<SInt32>(n, 4);
    if (MakeGraphText(text, ExportMatrix(), ExportChannels())) text.PutOnClipboard(0, -1, true);
}

// ---- movies and the look of every graph window ----------------------------------------------------

void GGraphWindow::MakeMovie()
{
    // Repeats the test behind the menu item, because the command can arrive without the menu
    // having been asked.
    if (fObjPane == nullptr || !FMovieDefDialog::CanMakeMovie(fObjPane->GetSample())) return;
    MovieSettings settings;
    {
        // The inner block destroys the dialog before the frames are made, so it is gone while the
        // pane draws them.
        FMovieDefDialog dialog(fObjPane);
        if (!dialog.DlogLoop(settings)) return;
    }
    // Clamped while still 32 bits wide, so a large frame count cannot wrap when it is narrowed to
    // short.
    const short frames = short(std::clamp<SInt32>(settings.frameCount, FMovieDefDialog::kMinFrames,
                                                  FMovieDefDialog::kMaxFrames));
    if (settings.timeMovie) {
        fObjPane->MakeTimeMovie(frames, settings.accumulate, settings.showGates);
        return;
    }
    FSample* sample = fObjPane->GetSample();
    // A parameter movie needs its parameter in this sample. If the descriptor finds none, the
    // method ends without making a movie.
    if (GParameter* parm = sample != nullptr ? sample->FindParmByDescriptor(settings.parameter, true, true) : nullptr)
        fObjPane->MakeParameterMovie(frames, parm, settings.equalChannels, settings.accumulate, settings.showGates);
}

void GGraphWindow::SetAllWindowsGraphSpec(bool noQuestion)
{
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    if (spec == nullptr) return;
    if (!noQuestion && !ConfirmButtonNames(kConfirmAllGraphsLikeThis, "Change", "Cancel", 'Canc')) return;
    // This window already has the look, and windows about to be deleted are passed over. The
    // others receive this window's specification through their nodes, with the window itself named
    // as the third argument.
    for (GParentGraphWindow* other : AllGraphWindows()) {
        if (other == this || other->WillBeDeleted()) continue;
        if (FGraphNode* node = other->GetGraphNode()) node->SetGraphSpec(spec, false, static_cast<LPane*>(other));
    }
}
