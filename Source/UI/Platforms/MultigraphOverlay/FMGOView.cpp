/*
 * Runs the overlay window, in which a matrix of graphs shows several populations of one sample,
 * each listed as a row of a table. Row r of the list and population r + 1 of the matrix belong
 * together, so moves, colours and deletions are passed on with that shift. New rows go into the
 * list first, and RowsAdded then brings the matrix up to it. The node's state comes in through
 * SetGraphs and goes out through GetInfo, while controls, panes and nodes report to
 * ListenToMessage, which hands their messages to the methods here. A close hides the window, tells
 * the node and leaves the deletion to an idle pass.
 */
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"

#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/PanesAndViews/SSeparatorBar.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/Platforms/MultigraphOverlay/MGOSampleList.h"
#include "Source/Documents/Workspace/PictureOutput.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

enum : SInt32 { kMGOColSwatch = MGOSampleList::kSwatchColumn, kMGOColPath = MGOSampleList::kPathColumn };

// Background of the matrix and of its palette until SetGraphs or the palette brings another.
constexpr RGBColor kMGOBlack = {0, 0, 0};
// Style of a row whose path finds no population in the sample. RowsAdded sets it;
// CheckMissingForNodes and NodeAddedToSample take it off once the population is there.
constexpr SInt16 kMGOItalic = 2;
// Sent at the end of CreateNewGate to the graph window it opened for drawing the gate.
constexpr CommandT kMGOCloseWindowCommand = 8001;
constexpr CommandT kMGOShowWorkspaceCommand = 2018;

bool MGOSameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Deletes a closed overlay window's controller at the next idle pass, once
// the window's close has returned.
class OverlayViewCloser : public LPeriodical {
public:
    // Idling starts at once, so creating the object is all a caller has to do; SpendTime then runs
    // from the event loop and not inside the window's close.
    explicit OverlayViewCloser(FMGOView* view) : fView(view) { StartIdling(); }
    void SpendTime(const EventRecord&) override
    {
        // The view's destructor deletes its fCloser, which is this object. The view is told to
        // forget it first, so that the delete at the end stays the only one.
        StopIdling();
        FMGOView* view = fView;
        view->ForgetCloser();
        delete view;
        delete this;
    }

private:
    // Deleted by SpendTime. If the view goes before that, its destructor deletes this closer
    // instead, so the pointer does not outlive the view.
    FMGOView* fView;
};

// Gives the commander above the view: the node's workspace, or the application for a null node or
// one without workspace. It takes the node as an argument because the base class is built before
// fOverlayNode is set.
LCommander* OverlayCommanderOf(FOverlayNode* node)
{
    if (node != nullptr && node->GetWorkspace() != nullptr) return node->GetWorkspace();
    return LApplication::GetApplication();
}

// The descriptor the window shows for a parameter name; other text stays.
SString OverlayShownName(FSample* sample, const SString& name)
{
    if (sample == nullptr || name.IsEmpty()) return name;
    GParameter* p = sample->FindParmByName(name, false);
    if (p == nullptr) return name;
    SString shown;
    p->GetDescriptor(shown);
    return shown;
}

}  // namespace

// Listens to the sample node, creates the window, looks up its panes, sets their first values and
// only then shows it. Without a window, or without the matrix or the list in it, it returns early
// and attaches no pane or control.
FMGOView::FMGOView(FOverlayNode* node, const Rect& bounds) : LCommander(OverlayCommanderOf(node)), fOverlayNode(node)
{
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    if (sample != nullptr) {
        sample->Reload(true);
        fSampleNode = sample->GetNode();
    }
    // Renames, additions and removals under the sample keep the rows true.
    if (fSampleNode != nullptr) fSampleNode->AddListener(this);
    try {
        fWindow = LWindow::CreateWindow(kOverlayWindowID, this);
    } catch (const LException&) {
        // No toolkit windows: the node keeps its state without a window.
        fWindow = nullptr;
    }
    if (fWindow == nullptr) return;
    UWindowsUsher::AddWindow(fWindow);
    // A width of zero or less leaves the window at the bounds it was created with.
    if (bounds.right - bounds.left > 0) fWindow->DoSetBounds(bounds);

    UpdateTitle();

    // Panes are found by their four-character ID; the second argument only names the pane in the
    // failure report. The casts give null for a pane of another class as well as for a missing
    // one, which is why the results are tested before use below.
    fMGO = dynamic_cast<FMultiGraphOverlay*>(FindOverlayPane('Grfs', "fMGO"));
    fMGOViewTable = dynamic_cast<MGOSampleList*>(FindOverlayPane('Tabl', "fMGOViewTable"));
    auto* sepBar = dynamic_cast<SPaneSeparatorBar*>(FindOverlayPane('PSep', "sepBar"));
    fNodeColor = FindOverlayControl<SPopUpPalette>('Colr', "fNodeColor");
    fBackColor = FindOverlayControl<SPopUpPalette>('Back', "fBackColor");
    auto* adder = FindOverlayControl<LControl>('AddG', "adder");
    auto* high = FindOverlayControl<LControl>('BigD', "high");
    fManageSetupMenu = FindOverlayControl<SPopupMenu>('Mang', "fManageSetupMenu");
    fParentOfGate = dynamic_cast<SCaption*>(FindOverlayPane('Dady', "fParentOfGate"));
    fSortButton = FindOverlayControl<LControl>('Sort', "fSortButton");
    fMoveTop = FindOverlayControl<LControl>('MTop', "fMoveTop");
    fMoveUp = FindOverlayControl<LControl>('MvUp', "fMoveUp");
    fMoveDown = FindOverlayControl<LControl>('MvDn', "fMoveDown");
    fMoveBottom = FindOverlayControl<LControl>('MBot', "fMoveBottom");
    fRectangle = FindOverlayControl<LControl>('Tpy4', "fRectangle");
    fPolygon = FindOverlayControl<LControl>('Tpol', "fPolygon");
    fEllipse = FindOverlayControl<LControl>('Ttel', "fEllipse");
    // These buttons need no member. The lookup is made for the report it gives when one is
    // missing; they are attached further down.
    for (PaneIDT id : {PaneIDT('Save'), PaneIDT('Copy'), PaneIDT('Prin'), PaneIDT('Exec'), PaneIDT('SciB'),
                       PaneIDT('Help')})
        FindOverlayControl<LControl>(id, "pane");
    fPercDots = dynamic_cast<LBroadcasterEditField*>(FindOverlayPane('%dot', "fPercDots"));
    if (fMGO == nullptr || fMGOViewTable == nullptr) {
        // A layout without them leaves a window that shows nothing.
        fMGO = nullptr;
        // Cleared as a pair: many methods test just one of the two pointers and then use both.
        fMGOViewTable = nullptr;
        return;
    }

    fMGO->SetSample(sample);
    fMGO->AddListener(this);
    fMGO->SetWorkspace(node != nullptr ? node->GetWorkspace() : nullptr);
    fMGOViewTable->AddListener(this);
    fMGOViewTable->SetTableRowHeight(12);
    fMGOViewTable->SetSpacing(1, 1, 2, 2);
    fMGOViewTable->AllowMultipleSelect(true);
    fMGOViewTable->fColorColumnOn = true;
    fMGOViewTable->fColorColumn = kMGOColSwatch;
    LCommander::SwitchTarget(fMGOViewTable);
    if (sepBar != nullptr) {
        // The second minimum is fixed, the first is read from the layout: the bar's present top in
        // port coordinates, less one. A bar at 151 gives 150.
        sepBar->fSecondMin = 200;
        Rect frame;
        sepBar->CalcPortFrameRect(frame);
        sepBar->fFirstMin = frame.top - 1;
    }
    if (fNodeColor != nullptr) {
        // -1: no colour while no single row is selected.
        fNodeColor->SetMinValue(-1);
        // Set after the minimum, because an LControl holds its value within its limits and would
        // not take -1 before.
        fNodeColor->SetValue(-1);
    }
    if (fBackColor != nullptr) fBackColor->SetColor(kMGOBlack);
    fMGO->SetBackgroundColor(kMGOBlack);
    fMGO->Refresh();
    if (high != nullptr) high->SetValue(0);
    if (fManageSetupMenu != nullptr) fManageSetupMenu->SetValuesProvider(this);
    // Attached after the first values are set, so that setting them does not come back as
    // messages. The null test covers controls the layout lacks.
    for (LControl* control : {static_cast<LControl*>(fNodeColor), static_cast<LControl*>(fBackColor), adder,
                              static_cast<LControl*>(fManageSetupMenu), high, fSortButton, fMoveTop, fMoveUp,
                              fMoveDown, fMoveBottom, fRectangle, fPolygon, fEllipse})
        if (control != nullptr) control->AddListener(this);
    for (PaneIDT id : {PaneIDT('Save'), PaneIDT('Copy'), PaneIDT('Prin'), PaneIDT('Exec'), PaneIDT('SciB'),
                       PaneIDT('Help')})
        if (auto* control = dynamic_cast<LControl*>(fWindow->FindPaneByID(id))) control->AddListener(this);
    if (fPercDots != nullptr) fPercDots->AddListener(this);
    // With no rows yet this turns off sorting, moving and the gate tools.
    EnDisableButtons();

    fWindow->Activate();
    fWindow->Enable();
    ShoulderToWorkspace();
    fWindow->Select();
}

// Runs from the closer's idle pass, or earlier when the view is deleted directly. Listening ends
// before the window is deleted, since its panes would otherwise announce their own end here and
// start MatrixDied.
FMGOView::~FMGOView()
{
    // Deleted before its turn (the node went): the closer must not come back.
    delete fCloser;
    fCloser = nullptr;
    // Our own window's end is no news to us.
    fDestroying = true;
    StopListening();
    if (fSampleNode != nullptr) fSampleNode->RemoveListener(this);
    for (FAnalysisNode* n : fListened) n->RemoveListener(this);
    // The matrix is a pane of the window and goes with it, so fMGO may be used only while the
    // window is alive.
    if (fMGO != nullptr && WindowAlive()) fMGO->SetBeingDeleted();
    // WindowAlive needs fWindow and is asked before the pointer is cleared. Clearing it before the
    // delete means that a call back during the delete finds no window here; when the window has
    // already gone, the delete gets null and does nothing.
    LWindow* window = WindowAlive() ? fWindow : nullptr;
    fWindow = nullptr;
    delete window;  // leaves the window menu with it
}

// Null means either a missing pane or one of another class; just the missing one is reported.
template <class T>
T* FMGOView::FindOverlayControl(PaneIDT id, const char* role)
{
    return dynamic_cast<T*>(FindOverlayPane(id, role));
}

// Looks for the pointer in the list of sub-commanders instead of asking the window itself, which
// may already be deleted.
bool FMGOView::WindowAlive() const
{
    // A window deleted elsewhere (all windows at quit) has left the list.
    const auto& subs = GetSubCommanders();
    return fWindow != nullptr && std::find(subs.begin(), subs.end(), static_cast<LCommander*>(fWindow)) != subs.end();
}

// A missing pane is reported and null returned, so callers must go on without it.
LPane* FMGOView::FindOverlayPane(PaneIDT id, const char* role) const
{
    LPane* pane = fWindow != nullptr ? fWindow->FindPaneByID(id) : nullptr;
    if (pane == nullptr) AssertionFailed(role, __FILE__, __LINE__);
    return pane;
}

// The window is shown with or without a workspace to place it beside. fWindow is not tested before
// Show, so the caller must have one.
void FMGOView::ShoulderToWorkspace()
{
    FWorkspace* ws = fOverlayNode != nullptr ? fOverlayNode->GetWorkspace() : nullptr;
    if (ws != nullptr) ws->ShoulderToShoulder(fWindow, false);
    fWindow->Show();
}

// Joins the sample's descriptor and the node's name: "Tube 1" and "Overlay" give "Tube 1:
// Overlay". Without a sample the title starts with the colon.
void FMGOView::UpdateTitle()
{
    if (!WindowAlive() || fOverlayNode == nullptr) return;
    SString title;
    if (FSample* sample = fOverlayNode->ParentSample()) sample->GetDescriptor(title);
    title.Append(": ");
    SString name;
    fOverlayNode->GetName(name);
    title.Append(name);
    fWindow->SetDescriptor(title.PStr());
}

void FMGOView::BringToFront()
{
    if (fWindow != nullptr) fWindow->Select();
}

// The column widths are fitted to the text before the list is told of its new dimensions, and both
// panes are then drawn again. Testing the list is enough, as it is cleared together with the
// matrix.
void FMGOView::Redraw()
{
    if (fMGOViewTable == nullptr) return;
    fMGOViewTable->SizeWidthsToText(0);
    fMGOViewTable->DimensionsChanged();
    fMGOViewTable->Refresh();
    fMGO->Refresh();
}

// ---- state exchange ----------------------------------------------------------------------

void FMGOView::GetInfo(SStringArray& paths, SStringTable& graphs, std::vector<RGBColor>& colors, RGBColor& background,
                       SInt32& percent, Rect& bounds, UInt32& graphType)
{
    // Without a window or matrix the arguments stay as they came, so a caller's earlier state is
    // not replaced by an empty one.
    if (!WindowAlive() || fMGO == nullptr) return;
    paths.Clear();
    graphs.Clear();
    colors.clear();
    graphs = fMGO->GetGraphTable();
    // Paths and colours run in parallel: row 0 gives the first path and population 1 the first
    // colour. SetGraphs and RowsAdded count on that order when they read them back.
    for (SInt32 r = 0; r < fMGOViewTable->GetNRows(); ++r) paths.InsertItemAt(paths.GetCount(), RowPath(r));
    for (SInt32 i = 1; i <= fMGO->CountPopulations(); ++i) colors.push_back(fMGO->GetPopulationColor(i));
    background = fMGO->GetBackgroundColor();
    // The matrix's own value serves when the layout has no percent field.
    percent = fPercDots != nullptr ? fPercDots->GetValue() : fMGO->GetPercentOfDots();
    fWindow->GetGlobalBounds(bounds);
    graphType = fMGO->GetGraphType();
}

// Sets the window up from a saved state: its size, the graph type, the rows, the graphs and then
// the colours. The rows are put into the list here and reach the matrix in RowsAdded at the end.
void FMGOView::SetGraphs(const SStringArray& paths, const SStringTable& graphs, const std::vector<RGBColor>& colors,
                         const RGBColor& background, SInt32 percent, const Rect& bounds, UInt32 graphType)
{
    if (fMGO == nullptr) return;
    if (bounds.right - bounds.left > 0) {
        Rect now;
        fWindow->GetGlobalBounds(now);
        // Takes over the size but keeps the present corner. With the window at top 50, left 60,
        // bounds of top 100, left 200, bottom 400, right 700 give bottom 350 and right 560.
        const Rect sized = {now.top, now.left, SInt16(now.top + bounds.bottom - bounds.top),
                            SInt16(now.left + bounds.right - bounds.left)};
        fWindow->DoSetBounds(sized);
    }
    fMGO->DeleteAllGraphs();
    fMGO->SetGraphType(graphType);
    for (SInt32 i = 0; i < paths.GetCount(); ++i) fMGOViewTable->AddPopulationPath(*paths[i], nullptr);
    FSample* sample = fMGO->GetSample();
    // Column 0 holds the x axis and column 1 the y axis. A missing cell becomes an empty name, and
    // a name the sample knows is replaced by its descriptor.
    for (SInt32 r = 0; r < graphs.GetNRows(); ++r) {
        const SString* x = graphs.GetCell(r, 0);
        const SString* y = graphs.GetCell(r, 1);
        fMGO->AddGraphic(OverlayShownName(sample, x != nullptr ? *x : SString()),
                         OverlayShownName(sample, y != nullptr ? *y : SString()));
    }
    fMGO->SetBackgroundColor(background);
    if (fBackColor != nullptr) {
        // Silenced while it is set, because the 'Back' message would make ListenToMessage rebuild
        // the graphs in the middle of this setup.
        fBackColor->StopBroadcasting();
        fBackColor->SetColor(background);
        fBackColor->StartBroadcasting();
    }
    fMGO->Refresh();
    fMGO->SetPercentOfDots(percent);
    // Set after the matrix: should the field announce its change, the '%dot' case finds both
    // values equal and rebuilds nothing.
    if (fPercDots != nullptr) fPercDots->SetValue(percent);
    // Last, when the rows are in the list; entry i of colors belongs to row i.
    RowsAdded(&colors);
}

// ---- populations -------------------------------------------------------------------------

SString FMGOView::RowPath(SInt32 row) const
{
    const SString* path = fMGOViewTable != nullptr ? fMGOViewTable->GetCell(row, kMGOColPath) : nullptr;
    return path != nullptr ? *path : SString();
}

bool FMGOView::RowItalic(SInt32 row) const { return fMGOViewTable->IsItalicized(row); }

// With unique the list's own AddPopulationPath takes the path; without it the path is appended as
// it is and may be listed twice. RowsAdded is not called here, and the matrix gets the row when
// that runs.
void FMGOView::AddPath(const SString& path, bool unique)
{
    if (fMGOViewTable == nullptr) return;
    if (unique) {
        fMGOViewTable->AddPopulationPath(path, nullptr);
        return;
    }
    // The row count is the index just behind the last row, so writing these cells makes a new row.
    const SInt32 row = fMGOViewTable->GetNRows();
    *(*(*fMGOViewTable)[row])[kMGOColSwatch] = SString();
    *(*(*fMGOViewTable)[row])[kMGOColPath] = path;
}

void FMGOView::AddNode(FPopulationNode* population)
{
    if (fMGOViewTable == nullptr || population == nullptr) return;
    // Passed with its sample, a population already listed is listed again;
    // the list announces the row and RowsAdded gives it to the matrix.
    if (fMGOViewTable->AddPopulation(population)) fMGOViewTable->RowsChanged();
}

// Looks the row's path up in the sample node on every call instead of keeping a pointer, so a row
// whose population has gone gives null and not a dead node. A row out of range, such as -1 for no
// selection, gives null too.
FAnalysisNode* FMGOView::GetNode(SInt32 row)
{
    if (fMGOViewTable == nullptr || fSampleNode == nullptr || row < 0 || row >= fMGOViewTable->GetNRows())
        return nullptr;
    FPopulationNode* node = nullptr;
    if (!fSampleNode->HasPopulation(RowPath(row), node)) return nullptr;
    return node;
}

// Brings the matrix up to the list by inserting the rows beyond its population count, so new rows
// must stand at the end. With 2 populations and 4 rows, i runs over 2 and 3 and makes populations
// 3 and 4. When both are level it adds nothing and just redraws.
void FMGOView::RowsAdded(const std::vector<RGBColor>* colors)
{
    if (fMGO == nullptr) return;
    for (SInt32 i = fMGO->CountPopulations(); i < fMGOViewTable->GetNRows(); ++i) {
        FAnalysisNode* node = GetNode(i);
        // A saved colour is used as far as the list of them reaches, otherwise the matrix supplies
        // one. With 2 saved colours, i = 1 takes the second and i = 2 asks the matrix.
        const RGBColor color = colors != nullptr && size_t(i + 1) <= colors->size() ? (*colors)[size_t(i)]
                                                                                      : fMGO->GetPopulationColor(-1);
        // A row without a population goes in as null. Leaving it out would shift the rows after it
        // against their populations; ReassignPopulationNode fills the place later.
        fMGO->InsertPopulation(dynamic_cast<FPopulationNode*>(node), color, i + 1);
        SetTableRowColor(i, color);
        // Read again after SetTableRowColor, which has just written the traits, so that the style
        // is added to the current ones.
        TextTraitsRecord traits = fMGOViewTable->GetRowTextTraits(i);
        traits.color = color;
        traits.style = node == nullptr ? kMGOItalic : SInt16(normal);
        fMGOViewTable->SetRowTextTraits(i, traits);
        // The matrix must not draw a population that has gone.
        if (node != nullptr && std::find(fListened.begin(), fListened.end(), node) == fListened.end()) {
            node->AddListener(this);
            fListened.push_back(node);
        }
    }
    Redraw();
    EnDisableButtons();
}

// Looks up again the rows marked missing and hands those now found to the matrix in their old
// place. Rows that are not italic are passed over.
void FMGOView::CheckMissingForNodes()
{
    if (fMGO == nullptr) return;
    for (SInt32 r = 0; r < fMGOViewTable->GetNRows(); ++r) {
        if (!RowItalic(r)) continue;
        if (auto* node = dynamic_cast<FPopulationNode*>(GetNode(r))) {
            fMGO->ReassignPopulationNode(r + 1, node);
            fMGOViewTable->SetItalic(r, false);
        }
    }
    EnDisableButtons();
}

// Compares the new population's path, without regard to case, with each row and gives the node to
// all rows that match, since a population may be listed more than once. An added node of another
// kind can still bring populations with it, so then the missing rows are looked up instead.
void FMGOView::NodeAddedToSample(FAnalysisNode* added)
{
    if (fMGO == nullptr) return;
    auto* node = dynamic_cast<FPopulationNode*>(added);
    if (node == nullptr) {
        CheckMissingForNodes();
        return;
    }
    SString path;
    node->PopulationPath(path);
    for (SInt32 r = 0; r < fMGOViewTable->GetNRows(); ++r) {
        if (!RowPath(r).IsEqualCaseless(path)) continue;
        fMGO->ReassignPopulationNode(r + 1, node);
        fMGOViewTable->SetItalic(r, false);
    }
    EnDisableButtons();
}

// The sample's own node is opened; another population is selected through its parent. A row
// without a population does nothing.
void FMGOView::DoubleClickTable(SInt32 row)
{
    FAnalysisNode* node = GetNode(row);
    if (node == nullptr) return;
    if (node->GetType() == kSampleNodeType) {
        node->Open();
        return;
    }
    if (auto* parent = dynamic_cast<FPopulationNode*>(node->Parent()))
        if (auto* child = dynamic_cast<FPopulationNode*>(node)) parent->SelectSubpopulation(child);
}

// Keeps list and matrix in the same order, with the list counting from 0 and the matrix from 1:
// moving row 3 to row 0 moves population 4 to place 1. Callers make sure that the matrix exists.
void FMGOView::MoveRowAndPopulation(SInt32 from, SInt32 to)
{
    if (from == to) return;
    fMGOViewTable->MoveRow(from, to);
    fMGO->MovePopulation(from + 1, to + 1);
}

// Takes the ID of the button pressed. 'Sort' orders the rows by falling count, the others move the
// first selected row; an unknown code leaves without a redraw.
void FMGOView::MovePopulation(UInt32 code)
{
    if (fMGO == nullptr) return;
    const SInt32 rows = fMGOViewTable->GetNRows();
    if (code == 'Sort') {
        auto countOf = [this](SInt32 r) {
            auto* node = dynamic_cast<FPopulationNode*>(GetNode(r));
            // Not counted yet counts as nothing, as a missing population does.
            return node != nullptr ? std::max<SInt32>(0, node->Count(true)) : 0;
        };
        // Selection sort: each pass moves the largest remaining count up to row i. Counts 10, 50,
        // 30 become 50, 10, 30 and then 50, 30, 10. The strict comparison takes the upper of equal
        // rows, and counts are asked for by row each time because the rows have moved.
        for (SInt32 i = 0; i + 1 < rows; ++i) {
            SInt32 best = i;
            SInt32 most = countOf(i);
            for (SInt32 r = i + 1; r < rows; ++r) {
                const SInt32 c = countOf(r);
                if (c > most) {
                    most = c;
                    best = r;
                }
            }
            MoveRowAndPopulation(best, i);
        }
    } else {
        const SInt32 from = fMGOViewTable->GetFirstSelected();
        // Without a selection there is nothing to move.
        if (from < 0 || from >= rows) return;
        SInt32 to = from;
        switch (code) {
        case 'MTop': to = 0; break;
        // Held at the first row: from row 0 the target is row 0 again, and MoveRowAndPopulation
        // does nothing. The move down is held at the last row likewise.
        case 'MvUp': to = std::max<SInt32>(0, from - 1); break;
        case 'MvDn': to = std::min<SInt32>(rows - 1, from + 1); break;
        case 'MBot': to = rows - 1; break;
        default: return;
        }
        MoveRowAndPopulation(from, to);
    }
    Redraw();
    EnDisableButtons();
}

// ---- colours and highlighting ------------------------------------------------------------

bool FMGOView::SetTableRowColor(SInt32 row, const RGBColor& color)
{
    TextTraitsRecord traits = fMGOViewTable->GetRowTextTraits(row);
    // The result tells ColorChanged whether the matrix needs the colour too. An equal colour still
    // counts as a change while the swatch cell is missing, so that a new row gets its cell. The
    // cell reads "N" for the no-fill colour and is empty for another.
    if (MGOSameColor(traits.color, color) && fMGOViewTable->GetCell(row, kMGOColSwatch) != nullptr) return false;
    traits.color = color;
    fMGOViewTable->SetRowTextTraits(row, traits);
    *(*(*fMGOViewTable)[row])[kMGOColSwatch] = MGOSameColor(color, gColorOfNoFill) ? SString("N") : SString();
    fMGOViewTable->Refresh();
    return true;
}

void FMGOView::ColorChanged()
{
    if (fMGO == nullptr || fNodeColor == nullptr) return;
    RGBColor color = fNodeColor->GetColor();
    // Pure white is replaced, and nothing near it: a colour with 65534 in one component passes
    // unchanged.
    if (color.red == 65535 && color.green == 65535 && color.blue == 65535) color = kOverlayWhiteReplacement;
    for (SInt32 r = 0; r < fMGOViewTable->GetNRows(); ++r)
        if (fMGOViewTable->GetRowSelected(r) && SetTableRowColor(r, color)) fMGO->SetPopulationColor(color, r + 1, false);
}

// Follows the list's selection with the colour palette, the highlighting and the buttons.
// Highlight calls it as well, to apply the present selection.
void FMGOView::TableSelection()
{
    if (fMGO == nullptr) return;
    // Setting the palette below would otherwise come back as 'Colr' and recolour the selected row.
    // StartListening has to follow before this method ends, or the window would go deaf.
    StopListening();
    if (fNodeColor != nullptr) {
        if (fMGOViewTable->SingleSelection()) {
            fNodeColor->SetColor(fMGOViewTable->GetRowTextTraits(fMGOViewTable->GetFirstSelected()).color);
            fNodeColor->Enable();
        } else {
            fNodeColor->Disable();
            fNodeColor->SetValue(-1);
        }
    }
    StartListening();
    if (fHighlight) {
        // All highlights are cleared before the selected rows get theirs, so a row just deselected
        // loses its own.
        for (SInt32 p = 1; p <= fMGO->CountPopulations(); ++p) fMGO->SetPopulationHighlight(p, false);
        for (SInt32 r = 0; r < fMGOViewTable->GetNRows(); ++r)
            if (fMGOViewTable->GetRowSelected(r)) fMGO->SetPopulationHighlight(r + 1, true);
    }
    EnDisableButtons();
}

// Reads the box and keeps its state for later selections. fHighlight is set before TableSelection
// is called, because that method highlights only when it is true.
void FMGOView::Highlight()
{
    auto* box = fWindow != nullptr ? dynamic_cast<LControl*>(fWindow->FindPaneByID('BigD')) : nullptr;
    if (box == nullptr || fMGO == nullptr) return;
    fHighlight = box->GetValue() != 0;
    if (fHighlight) {
        TableSelection();
        return;
    }
    for (SInt32 p = 1; p <= fMGO->CountPopulations(); ++p) fMGO->SetPopulationHighlight(p, false);
}

void FMGOView::EnDisableButtons()
{
    if (fMGO == nullptr) return;
    auto enable = [](LControl* c, bool on) {
        if (c == nullptr) return;
        if (on)
            c->Enable();
        else
            c->Disable();
    };
    const SInt32 rows = fMGOViewTable->GetNRows();
    const bool single = fMGOViewTable->SingleSelection();
    const SInt32 selected = fMGOViewTable->GetFirstSelected();
    enable(fSortButton, rows > 1);
    // Moving needs exactly one selected row and another to change places with; the tests below
    // also turn off the buttons that point beyond the row's end of the list.
    const bool movable = single && rows > 1;
    enable(fMoveTop, movable && selected != 0);
    enable(fMoveUp, movable && selected != 0);
    enable(fMoveDown, movable && selected != rows - 1);
    enable(fMoveBottom, movable && selected != rows - 1);
    // A gate needs one parent row with a living population and at least one graph to draw in. The
    // tests run in this order so that RowItalic is asked only about a real row.
    fGatingAllowed = single && fMGO->CountGraphs() > 0 && !RowItalic(selected);
    for (LControl* tool : {fRectangle, fPolygon, fEllipse}) enable(tool, fGatingAllowed);
    for (LControl* button : {fMoveTop, fMoveUp, fMoveDown, fMoveBottom})
        if (button != nullptr) button->Refresh();
    if (fParentOfGate != nullptr) {
        SString text("(Select Parent)");
        if (fGatingAllowed) {
            const SString path = RowPath(selected);
            const char* chars = static_cast<const char*>(path);
            // Shows the part of the path after its last slash. "A/B/C" has it at index 3, which
            // leaves one character, "C"; without a slash the index stays -1 and the whole path is
            // shown.
            SInt32 slash = -1;
            for (SInt32 i = 0; i < path.Length(); ++i)
                if (chars[i] == '/') slash = i;
            text = SString(std::string(chars + slash + 1, size_t(path.Length() - slash - 1)).c_str());
        }
        fParentOfGate->SetDescriptor(text);
    }
}

// ---- gates -------------------------------------------------------------------------------

void FMGOView::ToolSelection(UInt32 code)
{
    auto buttonOf = [this](UInt32 tool) -> LControl* {
        switch (tool) {
        case kOverlayToolRect: return fRectangle;
        case kOverlayToolPolygon: return fPolygon;
        case kOverlayToolEllipse: return fEllipse;
        default: return nullptr;
        }
    };
    // The buttons report to this view, so a value set aloud would come back as another tool click.
    auto setQuietly = [](LControl* c, SInt32 value) {
        if (c == nullptr) return;
        c->StopBroadcasting();
        c->SetValue(value);
        c->StartBroadcasting();
    };
    setQuietly(buttonOf(fCurrentTool), 0);
    if (code == 0 || code == fCurrentTool) {
        fCurrentTool = 0;
        if (fMGO != nullptr) fMGO->SetGatingMode(false);
        return;
    }
    fCurrentTool = code;
    setQuietly(buttonOf(code), 1);
    if (fMGO != nullptr) fMGO->SetGatingMode(true);
}

// Answers the matrix's question which tool a drag should use. 0 means none, a pressed tool button
// goes before the modifier keys, and with control and option both down the polygon wins because
// control is tested first. Without either, the matrix's own proposal stands.
UInt32 FMGOView::AnswerGateTool(UInt32 proposed, EventModifiers modifiers) const
{
    if (!fGatingAllowed) return 0;
    if (fCurrentTool != 0) return fCurrentTool;
    if (modifiers & controlKey) return kOverlayToolPolygon;
    if (modifiers & optionKey) return kOverlayToolRect;
    if (modifiers & cmdKey) return kOverlayToolEllipse;
    return proposed;
}

// Turns a shape drawn in the matrix into a gate of the selected population: it opens that
// population's graph on the same axes, scales the points to its pane, lets the pane create the
// gate, closes the window and lists the new population.
void FMGOView::CreateNewGate(const OverlayGateRecord& record)
{
    // Done before the tests, so that the tool is released even when the record cannot be used.
    ToolSelection(0);
    if (fMGO == nullptr || record.points == nullptr || record.count <= 0) return;
    // A plot without size cannot be scaled to the graph.
    if (record.plotWidth <= 0 || record.plotHeight <= 0) return;
    const SInt32 row = fMGOViewTable->GetFirstSelected();
    auto* population = dynamic_cast<FPopulationNode*>(GetNode(row));
    if (population == nullptr) return;
    FSample* sample = population->ParentSample();

    FWorkspace* workspace = population->GetWorkspace();
    // Starts from the population's own graph and replaces the axes and the type.
    GraphSpec spec(population->GetGraphSpec(1), workspace != nullptr ? workspace->WorkspacePreferences() : nullptr);
    SString x(record.xName);
    if (sample != nullptr) sample->TranslateParameterName(x);
    spec.SetXAxisName(x);
    // A graph without a y name has one axis, so it opens as a histogram; with a y name it opens as
    // a pseudocolor plot.
    if (!record.yName.IsEmpty()) {
        SString y(record.yName);
        if (sample != nullptr) sample->TranslateParameterName(y);
        spec.SetType(kGraphTypePseudocolor);
        spec.SetYAxisName(y);
    } else {
        spec.SetType(kGraphTypeHistogram);
        spec.SetYAxisName(SString());
    }
    if (!population->Open(&spec, false, true, true)) {
        AssertionFailed("node->Open(&spec, false, true, true)", __FILE__, __LINE__);
        return;
    }
    LWindow* window = population->GetWindow(-1);
    auto* graphWindow = dynamic_cast<GParentGraphWindow*>(window);
    auto* gatePane = graphWindow != nullptr ? dynamic_cast<GatePane*>(graphWindow->GetGraphPane()) : nullptr;
    if (gatePane == nullptr) {
        AssertionFailed("gatePane", __FILE__, __LINE__);
        return;
    }
    Rect frame;
    gatePane->CalcLocalFrameRect(frame);
    const SInt32 fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    std::vector<Point> points(record.points, record.points + record.count);
    for (Point& p : points) {
        // Scales from the drawn plot to the pane: 50 in a plot 200 wide becomes 10 + 50 * 400 /
        // 200 = 110 in a frame 400 wide starting at 10. Multiplying first keeps the fraction from
        // being lost, and in 32 bits, since a product such as 300 * 400 does not fit in 16.
        p.h = SInt16(frame.left + SInt32(p.h) * fw / record.plotWidth);
        p.v = SInt16(frame.top + SInt32(p.v) * fh / record.plotHeight);
        gatePane->LocalToPortPoint(p);
    }
    ObDraw* gate = gatePane->CreateNewDrawObject(points.data(), record.count, SInt32(record.tool), SString());
    // The gate is created with an empty name, and the name it has is read back before the window
    // gets its close command, after which the pointer should not be relied on.
    SString name;
    if (gate != nullptr) gate->GetName(name);
    // Sent also when no gate was made, so that the window does not stay open after a failed
    // attempt.
    window->ObeyCommand(kMGOCloseWindowCommand, nullptr);
    if (gate == nullptr) return;

    const SString parent = RowPath(row);
    SString path;
    // A gate on a named population gets that path in front: "Cells" and "G1" give "Cells/G1".
    // Under an empty path or the ungated one, the name alone is the path.
    if (!parent.IsEmpty() && !parent.IsEqual(SString(kText_UngatedName))) {
        path = parent;
        path.Append("/");
    }
    path.Append(name);
    if (fMGOViewTable->AddPopulationPath(path, nullptr)) RowsAdded(nullptr);
}

// ---- output ------------------------------------------------------------------------------

PicItem* FMGOView::MakeOutputPicture()
{
    // Puts the list above the matrix in one picture, which the caller owns. Null when there is no
    // matrix or either part gives no picture.
    if (fMGO == nullptr) return nullptr;
    // Selected rows would otherwise appear as selected in the output.
    fMGOViewTable->ClearAllSelections(false);
    std::unique_ptr<Pic> matrix(fMGO->GetPic());
    std::unique_ptr<Pic> list(fMGOViewTable->GetPic());
    if (matrix == nullptr || list == nullptr) return nullptr;
    const Rect m = matrix->BoundingRect(true);
    const Rect l = list->BoundingRect(true);
    // Right and bottom serve as width and height, so both bounds are expected to start at 0, 0. A
    // list 300 by 100 and a matrix 500 by 400 give a picture 500 by 510: the list moves right by
    // 100 to the centre, the matrix down by 110, which leaves a gap of 10.
    const Rect r = {0, 0, SInt16(m.bottom + l.bottom + 10), std::max(m.right, l.right)};
    auto out = std::make_unique<PicList>(r, "FMGOView", 'PLst');
    Rect lPlace = l;
    OffsetRect(&lPlace, SInt16((r.right - l.right) / 2), 0);
    Rect mPlace = m;
    OffsetRect(&mPlace, SInt16((r.right - m.right) / 2), SInt16(l.bottom + 10));
    // release hands each part to the combined picture, so the unique pointers no longer delete it.
    out->AddPic(list.release(), lPlace, -1);
    out->AddPic(matrix.release(), mPlace, -1);
    return out.release();
}

// Refused while the matrix is still executing. The picture belongs to this method and is freed
// when it returns.
void FMGOView::DoOutput(UInt32 code)
{
    if (fMGO == nullptr || fMGO->IsExecuting()) return;
    std::unique_ptr<PicItem> picture(MakeOutputPicture());
    if (picture == nullptr) return;
    FWorkspace* workspace = fOverlayNode != nullptr ? fOverlayNode->GetWorkspace() : nullptr;
    // The name is passed as a function that puts the sample's descriptor in front, as in "Tube 1:
    // Overlay Graphs".
    OutputPicture(picture.get(), code, workspace, SString("Overlay Graphs"), [this] {
        SString name;
        if (FSample* sample = fMGO->GetSample()) sample->GetDescriptor(name);
        name.Append(": ");
        name.Append("Overlay Graphs");
        return name;
    });
}

// ---- commands ----------------------------------------------------------------------------

void FMGOView::ScheduleDeletion()
{
    // One closer is enough: a second would delete the view again after the first had done so.
    if (fScheduled) return;
    fScheduled = true;
    fCloser = new OverlayViewCloser(this);
}

// Handles the matrix going while this view still stands. The call comes from inside the dying
// pane's own message, so the view is not deleted here but by the closer.
void FMGOView::MatrixDied()
{
    // The window is going down with its panes: it is not ours to delete,
    // and the node keeps what it had.
    StopListening();
    fMGO = nullptr;
    fMGOViewTable = nullptr;
    fWindow = nullptr;
    fDeletionPending = true;
    // The pane pointers are already cleared, so a GetInfo call made from here returns without
    // touching its arguments.
    if (fOverlayNode != nullptr) fOverlayNode->ViewClosing();
    fOverlayNode = nullptr;
    ScheduleDeletion();
}

// Answers the window when it asks its super commander for leave to close. The first time the
// answer is no: the window is hidden, the node told and the deletion left to the closer. With a
// deletion already pending the answer is yes.
Boolean FMGOView::AllowSubRemoval(LCommander* inSub)
{
    if (fWindow != nullptr && inSub == static_cast<LCommander*>(fWindow)) {
        if (fDeletionPending) return true;
        fDeletionPending = true;
        if (fMGO != nullptr) fMGO->RequestCancel();
        StopListening();
        // Told while window and matrix still stand, so GetInfo can still deliver the final state.
        // The pointer is then cleared, which keeps the node from being told twice or used after it
        // has let go of the view.
        if (fOverlayNode != nullptr) fOverlayNode->ViewClosing();
        fOverlayNode = nullptr;
        fWindow->Hide();
        if (fMGO != nullptr) fMGO->SetBeingDeleted();
        ScheduleDeletion();
        return false;
    }
    return LCommander::AllowSubRemoval(inSub);
}

void FMGOView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                 Str255 outName)
{
    // These are offered whatever the state of the matrix; DoOutput itself does nothing while it is
    // executing.
    switch (inCommand) {
    case cmd_Print:
    case cmd_Copy:
    case kMGOShowWorkspaceCommand:
        outEnabled = true;
        outUsesMark = false;
        outMark = 0;
        return;
    default: LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    }
}

Boolean FMGOView::ObeyCommand(CommandT inCommand, void* ioParam)
{
    FWorkspace* workspace = fOverlayNode != nullptr ? fOverlayNode->GetWorkspace() : nullptr;
    switch (inCommand) {
    case cmd_Print: DoOutput('Prin'); return true;
    case cmd_Copy: DoOutput('Copy'); return true;
    case kMGOShowWorkspaceCommand:
        if (workspace != nullptr && workspace->GetWindow() != nullptr) workspace->GetWindow()->Select();
        return true;
    case 'Help': LaunchHelpUrl(kOverlayHelpPage); return true;
    case 'AddG': NewGraph(); return true;
    default:
        // Commands not handled here go to the workspace directly, or up the normal chain when
        // there is none, as after a close has cleared the node.
        if (workspace != nullptr) return workspace->ObeyCommand(inCommand, ioParam);
        return LCommander::ObeyCommand(inCommand, ioParam);
    }
}

// Receives the messages of the controls, the two panes, the sample node and the population nodes.
// Some are questions, which are answered by writing into what ioParam points to.
void FMGOView::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (fDestroying) return;
    // Handled before the test for the matrix, because the node pointers have to be dropped even
    // when the window has no matrix.
    if (inMessage == msg_BroadcasterDied) {
        if (fMGO != nullptr && static_cast<LBroadcaster*>(ioParam) == static_cast<LBroadcaster*>(fMGO)) {
            MatrixDied();
            return;
        }
        // The broadcaster is being destroyed, so it is compared by address and not used otherwise.
        auto* gone = static_cast<LBroadcaster*>(ioParam);
        fListened.erase(std::remove_if(fListened.begin(), fListened.end(),
                                       [gone](FAnalysisNode* n) { return static_cast<LBroadcaster*>(n) == gone; }),
                        fListened.end());
        if (fSampleNode != nullptr && static_cast<LBroadcaster*>(fSampleNode) == gone) fSampleNode = nullptr;
        // The matrix hears of the node's end itself and rebuilds its graphs.
        return;
    }
    if (fMGO == nullptr) return;
    switch (inMessage) {
    case msg_OverlayXParameters:
    case msg_OverlayYParameters:
        if (ioParam != nullptr)
            GetAxisStrings(inMessage == msg_OverlayYParameters, *static_cast<SStringArray*>(ioParam), true);
        return;
    case msg_OverlayOpenable: {
        // Writes one byte per population, 1 for a selected row whose population exists and 0
        // otherwise. The loop stops at the shorter of list and matrix, so a buffer of
        // CountPopulations() bytes is enough.
        auto* bytes = static_cast<UInt8*>(ioParam);
        for (SInt32 r = 0; bytes != nullptr && r < fMGOViewTable->GetNRows() && r < fMGO->CountPopulations(); ++r)
            bytes[r] = GetNode(r) != nullptr && fMGOViewTable->GetRowSelected(r) ? 1 : 0;
        return;
    }
    case msg_OverlayGateTool:
        if (ioParam != nullptr) {
            // The same variable brings the proposed tool in and carries the answer out.
            auto* tool = static_cast<UInt32*>(ioParam);
            *tool = AnswerGateTool(*tool, GetCurrentKeyModifiers());
        }
        return;
    case msg_OverlayNewGate:
        if (ioParam != nullptr) CreateNewGate(*static_cast<OverlayGateRecord*>(ioParam));
        return;
    case 'AddG':
    case 'Help': ObeyCommand(CommandT(inMessage), ioParam); return;
    case 'Back':
        if (fBackColor != nullptr) {
            fMGO->SetBackgroundColor(fBackColor->GetColor());
            fMGO->RecreateGraphs();
            fMGO->Refresh();
        }
        return;
    case 'BigD': Highlight(); return;
    case 'Colr': ColorChanged(); return;
    case 'Copy':
    case 'Exec':
    case 'Prin':
    case 'Save':
    case 'SciB': DoOutput(inMessage); return;
    case msg_MGODeleteRow:
        // The message carries the row counted from 0, the matrix counts from 1.
        if (ioParam != nullptr) fMGO->DeletePopulation(*static_cast<SInt32*>(ioParam) + 1);
        return;
    case 'MBot':
    case 'MTop':
    case 'MvDn':
    case 'MvUp':
    case 'Sort': MovePopulation(inMessage); return;
    case 'Mang':
        if (ioParam != nullptr) SetupMenuAction(*static_cast<SInt32*>(ioParam), 0);
        return;
    // The pointer was passed as a TwistListNode and has to be taken back as that type first;
    // casting the void pointer straight to FAnalysisNode could give a wrong address if the base
    // does not lie at its start.
    case kNodeAddedMessage: NodeAddedToSample(static_cast<FAnalysisNode*>(static_cast<TwistListNode*>(ioParam))); return;
    case FPopulationNode::kNodeRenamedMessage: {
        // The first string is the path before the renaming, the second the one after it; a message
        // with fewer than two is ignored.
        auto* names = static_cast<SStringArray*>(ioParam);
        if (names == nullptr || names->GetCount() < 2) return;
        for (SInt32 r = 0; r < fMGOViewTable->GetNRows(); ++r)
            if (RowPath(r).IsEqual(*(*names)[0])) {
                *(*(*fMGOViewTable)[r])[kMGOColPath] = *(*names)[1];
                break;
            }
        Redraw();
        return;
    }
    // Sent for instance after AddNode has put a population into the list.
    case msg_RTVRowsChanged: RowsAdded(nullptr); return;
    case msg_RTVDoubleClickRecord:
        if (ioParam != nullptr) DoubleClickTable(static_cast<RTVDoubleClickRecord*>(ioParam)->row);
        return;
    case kMultiGraphNodeRemoved:
        if (ioParam != nullptr) {
            // The message counts populations from 1. The row stays in the list in italics, so its
            // place and path are kept for a population that comes back.
            const SInt32 row = *static_cast<SInt32*>(ioParam) - 1;
            if (row >= 0 && row < fMGOViewTable->GetNRows()) fMGOViewTable->SetItalic(row, true);
            EnDisableButtons();
        }
        return;
    case msg_LTVSelectionChanged: TableSelection(); return;
    case 'Tpol':
    case 'Tpy4':
    case 'Ttel': ToolSelection(inMessage); return;
    case '%dot':
        // The graphs are rebuilt only for a changed value, so a message that repeats the present
        // percentage costs nothing.
        if (fPercDots != nullptr && fPercDots->GetValue() != fMGO->GetPercentOfDots()) {
            fMGO->SetPercentOfDots(fPercDots->GetValue());
            fMGO->RecreateGraphs();
        }
        return;
    default: return;
    }
}

void FMGOView::RecreateGraphs()
{
    if (fMGO != nullptr) fMGO->RecreateGraphs();
}
