// GParentGraphWindow: menu states, the copy to the clipboard, printing and
// the links back to the workspace's outline.
#include "Source/UI/GraphWindow/GParentGraphWindow.h"

#include "SClass/Utilities/UFailedCheck.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/UCursor.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/SNodeList.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Tells the clipboard which kind of data DoCopy puts there; code that looks for a copied graph
// node has to ask for this same value.
constexpr ResType kGraphNodeClipboardFlavor = 'QYNL';
constexpr CommandT kGraphFirstMatrixCmd = 16001;
constexpr CommandT kGraphLastMatrixCmd = 16999;
// Entries of the alternate menu-item table.
constexpr SInt16 kGraphAltCompensate = 3;
// These are positions in kQyntelAlternativeMenuItems, so reordering that table means changing them
// here as well.
constexpr SInt16 kGraphAltCopyWithGates = 17;
constexpr SInt16 kGraphAltCopyWithoutGates = 18;
constexpr SInt16 kGraphAltCopyDataAsText = 29;

// Builds a Pascal string: byte 0 holds the length and the characters follow without a terminator.
// One byte can count to 255 at most, so a text of 300 characters is cut to 255. A null out is
// skipped, which lets a caller ask for a command's state without its name.
void GraphWindowMenuText(Str255 out, SInt16 entry)
{
    if (out == nullptr) return;
    const char* text = kQyntelAlternativeMenuItems[entry];
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    out[0] = UInt8(n);
    std::memcpy(out + 1, text, n);
}

// Takes the length from the string object instead of searching for a terminator; the cut at 255 is
// the same.
void GraphWindowMenuText(Str255 out, const SString& text)
{
    if (out == nullptr) return;
    const SInt32 n = std::min<SInt32>(text.Length(), 255);
    out[0] = UInt8(n);
    std::memcpy(out + 1, text.Data(), size_t(n));
}

}  // namespace

bool GParentGraphWindow::IsGraphMatrixCommand(long command)
{
    return command >= kGraphFirstMatrixCmd && command <= kGraphLastMatrixCmd;
}

// The preferences of the window's workspace, inheriting the application's.
const PreferencesRecord* GParentGraphWindow::GraphPreferences(UInt32 key) const
{
    // Without a workspace PrefObj is handed null. Callers have to allow for a null record, and
    // those here treat it as the preference being off.
    GenericPreferences* prefs = PrefObj(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr);
    return prefs != nullptr ? prefs->GetPreferenceSource(key) : nullptr;
}

bool GParentGraphWindow::IncludeGatesWhenCopying() const
{
    const PreferencesRecord* source = GraphPreferences(GW_IncludeGatesWhenCopy);
    return source != nullptr && source->GW_IncludeGatesWhenCopy;
}

// ---- menu states -----------------------------------------------------------------------------

void GParentGraphWindow::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                                           Str255 name)
{
    // Both outputs are set before the first return, so a path that leaves early reports a
    // disabled, unmarked item. The clocker is asked next and may write enabled itself; when it
    // answers true, its state stands.
    enabled = false;
    usesMark = false;
    if (ClockerCommandStatus(command, enabled)) return;
    FGraphNode* node = GetGraphNode();
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    FCalibrationMgr* calibration = fWorkspace != nullptr ? fWorkspace->GetCalibrationMgr() : nullptr;
    // These commands come as number ranges, which a switch on single values cannot catch, so they
    // are tested first. They are enabled even without a graph node; for a matrix command
    // ObeyWorkspaceGraphCommand then finds no node and does nothing.
    if (IsGraphMatrixCommand(command) || (calibration != nullptr && calibration->IsDerivedCmd(SInt32(command)))) {
        enabled = true;
        return;
    }
    switch (command) {
    // Returns with enabled still false instead of falling to the default case, where LWindow would
    // decide.
    case 8:   // Page Setup
        return;
    case 9:   // Print
    case 2018:
    case 2028:
    case 2040:
    case 2043:
    case 2044:
    case kGraphCmdCloseAll:
    case 'Biex':
    case 'GSpc':
        enabled = true;
        return;
    // The pane is asked before the workspace, in the same order as ObeyWorkspaceGraphCommand, so
    // the menu text names the step that the command will really undo. Keep the two in step.
    case 11: {   // Undo
        SString text;
        GGraphPane* pane = GetGraphPane();
        enabled = pane != nullptr && pane->Undoable(text);
        // Gates made or deleted are undone with the workspace.
        if (!enabled && fWorkspace != nullptr) enabled = fWorkspace->Undoable(text);
        // Nothing to undo gives no text: the item keeps its own.
        if (enabled && !text.IsEmpty()) GraphWindowMenuText(name, text);
        return;
    }
    // Redo belongs to the workspace alone; the pane is not asked here or when the command is
    // obeyed.
    case 28: {   // Redo
        SString text;
        enabled = fWorkspace != nullptr && fWorkspace->Redoable(text);
        if (enabled && !text.IsEmpty()) GraphWindowMenuText(name, text);
        return;
    }
    // Copy and 'CpyC' show opposite texts. With the preference on, Copy gets entry 17 and 'CpyC'
    // entry 18; with it off, they swap.
    case 13:   // Copy
        enabled = true;
        GraphWindowMenuText(name, IncludeGatesWhenCopying() ? kGraphAltCopyWithGates : kGraphAltCopyWithoutGates);
        return;
    case 'CpyC':
        enabled = true;
        GraphWindowMenuText(name, IncludeGatesWhenCopying() ? kGraphAltCopyWithoutGates : kGraphAltCopyWithGates);
        return;
    case 'CpyT':
        enabled = true;
        GraphWindowMenuText(name, kGraphAltCopyDataAsText);
        return;
    // A sample that is still loading keeps these two disabled, as does a window without a sample.
    case 2017:
    case 'Trns':
        enabled = sample != nullptr && !sample->IsLoading();
        return;
    case 2022:
        enabled = true;
        GraphWindowMenuText(name, kGraphAltCompensate);
        return;
    case 'AcqC':
        enabled = sample != nullptr && sample->HasKeywordDefinedCompMatrix(nullptr, nullptr);
        return;
    case 'TrnM':
        enabled = sample != nullptr && sample->GetCompensatorID() != 0;
        return;
    case 'TrnR':
        enabled = sample != nullptr && sample->HasCustomTransformation();
        return;
    default:
        LWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
        return;
    }
}

// ---- commands that reach the workspace ---------------------------------------------------------

// The workspace is rebuilt and this window closes with the old one; the
// rebuilt workspace opens its graph windows again, this one in front.
void GParentGraphWindow::ScheduleWorkspaceUndo(bool redo)
{
    SString text;
    if (fWorkspace == nullptr) return;
    // Asked again here, so that a request with nothing to undo or redo schedules no task. The text
    // is filled in only because the two queries need somewhere to put it.
    if (!(redo ? fWorkspace->Redoable(text) : fWorkspace->Undoable(text))) return;
    fWorkspace->ScheduleUndoRedo(redo ? kRedoAction : kUndoAction, nullptr);
}

// The return value says whether the command was taken, while result is the answer to pass on. A
// taken command returns true even when a missing workspace, widget or node left nothing to do.
// Only the calibration manager's answer and the default case change result from true.
bool GParentGraphWindow::ObeyWorkspaceGraphCommand(long command, Boolean& result)
{
    FGraphNode* node = GetGraphNode();
    FSampleTwistWidget* widget = fWorkspace != nullptr ? fWorkspace->GetSampleWidget() : nullptr;
    FCalibrationMgr* calibration = fWorkspace != nullptr ? fWorkspace->GetCalibrationMgr() : nullptr;
    result = true;
    if (IsGraphMatrixCommand(command)) {
        SString text;
        // Matrix ids count from 1: command 16001 gives id 1 and 16999 gives id 999. An id for
        // which GetText finds no text is dropped without a message.
        const SInt32 id = SInt32(command - (kGraphFirstMatrixCmd - 1));
        FCalcDimMgr* matrices = fWorkspace != nullptr ? fWorkspace->GetCalcDimMgr() : nullptr;
        if (widget != nullptr && node != nullptr && matrices != nullptr && matrices->GetText(id, text))
            widget->DoCompensation(id, text, node, false);
        return true;
    }
    if (calibration != nullptr && calibration->IsDerivedCmd(SInt32(command))) {
        result = calibration->ObeyDerivedCommand(SInt32(command), widget, node);
        return true;
    }
    switch (command) {
    case 11: {
        SString text;
        // A step the pane can undo itself is taken first, since it leaves the window open. Only
        // when the pane has none does the undo go to the workspace, which costs a rebuild.
        if (GGraphPane* pane = GetGraphPane(); pane != nullptr && pane->Undoable(text)) {
            pane->Undo();
            return true;
        }
        ScheduleWorkspaceUndo(false);
        return true;
    }
    case 28: ScheduleWorkspaceUndo(true); return true;
    case 9: Print(); return true;
    case 2018: ShowWorkspace(); return true;
    case 2028:
        if (fWorkspace != nullptr && node != nullptr) fWorkspace->GetInfo(node);
        return true;
    case 'DCmp':
        if (fWorkspace != nullptr && node != nullptr) fWorkspace->Decompensate(node->ParentSample());
        return true;
    case 'SciB': CopyToVavArer(false); return true;
    // These cases only leave the switch, so that they share the null test below before the second
    // switch acts on them. A new widget command has to be added to both switches, or it ends in a
    // default case.
    case 2017:
    case 2040:
    case 2043:
    case 'AcqC':
    case 'RemC':
    case 'TrnM':
    case 'TrnR':
    case 'Trns':
        break;
    default:
        result = false;
        return false;
    }
    // A widget can only have come from a workspace, so this test also covers the use of fWorkspace
    // in the next switch.
    if (widget == nullptr || node == nullptr) return true;
    switch (command) {
    case 2017: widget->LoadCompensator(fWorkspace->GetCalcDimMgr(), node); break;
    case 2040: widget->DeriveParameters(node); break;
    case 2043: widget->DeleteDerivedParms(node, DPType(0)); break;
    case 'AcqC': widget->ApplySampleDefinedComps(node); break;
    case 'RemC': widget->RemoveCompensation(node); break;
    case 'TrnM': widget->ManualTransformation(node); break;
    case 'TrnR': widget->RemoveTransformation(node); break;
    case 'Trns': widget->DefineTransformation(node); break;
    default: break;
    }
    return true;
}

void GParentGraphWindow::ShowWorkspace()
{
    if (fWorkspace == nullptr) {
        AssertionFailed("fWorkspace", __FILE__, __LINE__);
        return;
    }
    LWindow* window = fWorkspace->GetWindow();
    if (window == nullptr) {
        AssertionFailed("win", __FILE__, __LINE__);
        return;
    }
    window->Select();
}

// Stays quiet when the workspace, widget or node is missing, whereas ClearRowAdornment reports a
// missing workspace or widget.
void GParentGraphWindow::SetRowAdornment()
{
    FSampleTwistWidget* widget = fWorkspace != nullptr ? fWorkspace->GetSampleWidget() : nullptr;
    FGraphNode* node = GetGraphNode();
    if (widget != nullptr && node != nullptr) widget->AdornOne(node, 129);
}

void GParentGraphWindow::ClearRowAdornment()
{
    if (fWorkspace == nullptr) {
        AssertionFailed("fWorkspace", __FILE__, __LINE__);
        return;
    }
    FSampleTwistWidget* widget = fWorkspace->GetSampleWidget();
    if (widget == nullptr) {
        AssertionFailed("widget", __FILE__, __LINE__);
        return;
    }
    widget->AdornNone();
}

// ---- copy ------------------------------------------------------------------------------------

void GParentGraphWindow::Copy(bool alternate)
{
    // The specification is asked for only when there is a node. Without one the copy still runs,
    // but no flags are changed or put back.
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    const UInt32 flags = spec != nullptr ? spec->GetFlags() : 0;
    try {
        if (spec != nullptr) {
            // The record is fetched anew for each key, because the preference source is looked up
            // by key and need not be the same record for all three.
            auto hidden = [this](UInt32 key) {
                const PreferencesRecord* r = GraphPreferences(key);
                if (r == nullptr) return false;
                switch (key) {
                case Gr_HideAxesTicks: return r->Gr_HideAxesTicks;
                case Gr_HideAxesLabels: return r->Gr_HideAxesLabels;
                default: return r->Gr_HideAxesNumbers;
                }
            };
            // Each mask sets two bits and no two masks share one: 0x900 is 0x800 and 0x100, 0x2400
            // is 0x2000 and 0x400, 0x1200 is 0x1000 and 0x200. The three preferences therefore
            // work independently.
            if (hidden(Gr_HideAxesTicks)) spec->SetFlag(0x900);
            if (hidden(Gr_HideAxesLabels)) spec->SetFlag(0x2400);
            if (hidden(Gr_HideAxesNumbers)) spec->SetFlag(0x1200);
        }
        DoCopy(alternate);
    } catch (...) {
        // Nothing copied; the flags are put back below.
    }
    // Runs after success and after a caught failure alike. The whole flag word is written back, so
    // any flag DoCopy itself changes on this specification is lost too.
    if (spec != nullptr) spec->SetFlags(flags);
}

void GParentGraphWindow::DoCopy(bool)
{
    FGraphNode* node = GetGraphNode();
    if (node == nullptr) return;
    // The new scrap list has to be made before AddNode, which goes through the global
    // gScrapNodeList.
    SNodeList::MakeNewScrapList(false, false, fWorkspace);
    gScrapNodeList->AddNode(node);
    // A mark only, never an address: the list stays in this process, and
    // the clipboard refuses the flavour when it comes from another one.
    const UInt32 mark = 1;
    UScrap::SetData(kGraphNodeClipboardFlavor, &mark, sizeof mark, false);
}

// ---- printing --------------------------------------------------------------------------------

bool GParentGraphWindow::InstallGraph(Pic*& graph)
{
    // True comes back even when there is no pane or no picture, so callers must test the pointer
    // and not the result.
    graph = nullptr;
    if (GGraphPane* pane = GetGraphPane()) graph = pane->GetPicture(IncludeGatesWhenCopying() ? -2 : -1);
    return true;
}

bool GParentGraphWindow::InstallTable(PicItem*& table)
{
    table = nullptr;
    return false;
}

PicList* GParentGraphWindow::MakePrintPage()
{
    Pic* graphPic = nullptr;
    PicItem* tablePic = nullptr;
    InstallGraph(graphPic);
    // Owned before the table is asked for, so the picture is freed on every early way out. A table
    // that throws costs only the table; a graph that throws ends the page, and Print catches it.
    std::unique_ptr<PicItem> graph(graphPic);
    try {
        InstallTable(tablePic);
    } catch (...) {
        tablePic = nullptr;
    }
    std::unique_ptr<PicItem> table(tablePic);
    if (graph == nullptr && table == nullptr) return nullptr;
    // Both from the origin: a picture recorded at its pane's place would
    // otherwise overlap the other or leave a gap.
    Rect g = graph != nullptr ? graph->BoundingRect(false) : Rect{0, 0, 0, 0};
    Rect t = table != nullptr ? table->BoundingRect(false) : Rect{0, 0, 0, 0};
    OffsetRect(&g, SInt16(-g.left), SInt16(-g.top));
    OffsetRect(&t, SInt16(-t.left), SInt16(-t.top));
    // The page is as high as both together and as wide as the wider one. A graph 300 wide and 200
    // high over a table 400 wide and 100 high gives a page of 400 by 300; the graph moves 50
    // right, the table stays at 0 and moves 200 down.
    Rect p = g;
    p.bottom = SInt16(g.bottom + t.bottom);
    p.right = std::max(g.right, t.right);
    const SInt16 pageWidth = SInt16(p.right - p.left);
    OffsetRect(&g, SInt16((pageWidth - (g.right - g.left)) / 2), 0);
    OffsetRect(&t, SInt16((pageWidth - (t.right - t.left)) / 2), SInt16(g.bottom - g.top));
    auto page = std::make_unique<PicList>(p, "gpgw print", 'PLst');
    // Release hands the picture to the list, so the smart pointer must not free it as well.
    if (graph != nullptr) page->AddPic(graph.release(), g, 0x7FFFFFFF);
    if (table != nullptr) page->AddPic(table.release(), t, 0x7FFFFFFF);
    return page.release();
}

void GParentGraphWindow::Print()
{
    std::unique_ptr<PicList> page;
    try {
        // The page is built before any print job exists, so a window with nothing to show ends
        // here without starting one.
        page.reset(MakePrintPage());
    } catch (...) {
        return;   // no picture, nothing to print
    }
    if (page == nullptr) return;
    GenericPreferences* prefs = PrefObj(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr);
    long error = noErr;
    FPrint job(prefs, &error);
    // The constructor reports through error, and the job is used only when that is still noErr.
    // The page stays owned here and must live until PrintOnePage returns.
    if (error == noErr) {
        PageLayout layout;
        SString noTitle, noGroup;
        FPrint::DefaultLayout(layout, prefs, fWorkspace, noTitle, noGroup);
        job.PrintOnePage(page.get(), 4, layout, false);
    }
    Refresh();
}
