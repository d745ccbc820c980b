/*
 * Runs the window of a multigraph overlay: a table of population paths beside a matrix that draws
 * those populations against each other. Paths enter the table first, then RowsAdded resolves them
 * against the sample and gives the matrix the rows it does not have yet, so row order ties the two
 * together. GetInfo and SetGraphs carry the window's state out and back in. Closing happens in two
 * steps: the window is hidden and its removal refused, then an idle task deletes the view, which
 * deletes the window.
 */
#include "Source/Platforms/MultigraphOverlay/FMGOView.h"

#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"
#include "Source/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

#include <algorithm>

namespace {

// Table columns: the swatch cell holds empty text and serves as the table's colour column, while
// the path cell is what GetNode looks up.
enum : SInt32 { kMGOColSwatch = 0, kMGOColPath = 1 };

// Deletes a closed overlay window's controller at the next idle pass, once
// the window's close has returned.
class OverlayViewCloser : public LPeriodical {
public:
    // Must be created with new, since SpendTime deletes the object; idling starts at once and
    // nobody else needs to keep the pointer.
    explicit OverlayViewCloser(FMGOView* view) : fView(view) { StartIdling(); }
    void SpendTime(const EventRecord&) override
    {
        // Idling stops first so no further pass reaches a deleted object. Deleting this comes last
        // because fView is read just before it.
        StopIdling();
        delete fView;
        delete this;
    }

private:
    FMGOView* fView;
};

// Picks the view's superior commander: the node's workspace, or the application when there is no
// node or workspace.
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

// Builds and wires the window. If no window can be created, fWindow stays null and the
// construction ends early; the methods that would touch the panes then return at once.
FMGOView::FMGOView(FOverlayNode* node, const Rect& bounds) : LCommander(OverlayCommanderOf(node)), fOverlayNode(node)
{
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    if (sample != nullptr) {
        // The sample is reloaded before its node is fetched. fSampleNode is what GetNode searches,
        // so without a sample no row resolves to a population.
        sample->Reload(true);
        fSampleNode = sample->GetNode();
    }
    try {
        // Passing this makes the view the window's superior commander, the link that WindowAlive
        // and AllowSubRemoval depend on.
        fWindow = LWindow::CreateWindow(kOverlayWindowID, this);
    } catch (const LException&) {
        // No toolkit windows: the node keeps its state without a window.
        fWindow = nullptr;
    }
    if (fWindow == nullptr) return;
    // Bounds without width mean no stored position, so the window keeps its own.
    if (bounds.right - bounds.left > 0) fWindow->DoSetBounds(bounds);

    UpdateTitle();

    fMGO = dynamic_cast<FMultiGraphOverlay*>(FindOverlayPane('Grfs', "fMGO"));
    fMGOViewTable = dynamic_cast<ListTableView*>(FindOverlayPane('Tabl', "fMGOViewTable"));
    fMGO->SetSample(sample);
    // The matrix asks for the lists of its axis pop-ups.
    fMGO->AddListener(this);
    fMGO->SetWorkspace(node != nullptr ? node->GetWorkspace() : nullptr);
    fMGOViewTable->fAllowDeletion = false;
    fMGOViewTable->SetSpacing(1, 1, 2, 2);
    fMGOViewTable->SetTableRowHeight(12);
    fMGOViewTable->AllowMultipleSelect(true);
    fMGOViewTable->fColorColumnOn = true;
    fMGOViewTable->fColorColumn = kMGOColSwatch;
    for (PaneIDT id : {PaneIDT('Help'), PaneIDT('AddG'), PaneIDT('Mang')})
        if (auto* control = dynamic_cast<LControl*>(fWindow->FindPaneByID(id))) control->AddListener(this);
    fManageSetupMenu = dynamic_cast<SPopupMenu*>(fWindow->FindPaneByID('Mang'));
    if (fManageSetupMenu != nullptr) fManageSetupMenu->SetValuesProvider(this);

    ShoulderToWorkspace();
    fWindow->Select();
}

// Stops listening to the nodes still in fListened; those that died earlier were taken out by
// ListenToMessage.
FMGOView::~FMGOView()
{
    for (FAnalysisNode* n : fListened) n->RemoveListener(this);
    LWindow* window = WindowAlive() ? fWindow : nullptr;
    // Cleared before the delete, so calls that come back into the view during the window's
    // destruction find no window.
    fWindow = nullptr;
    delete window;
}

// Searches by pointer value alone and never dereferences fWindow, which may already be deleted.
bool FMGOView::WindowAlive() const
{
    // A window deleted elsewhere (all windows at quit) has left the list.
    const auto& subs = GetSubCommanders();
    return fWindow != nullptr && std::find(subs.begin(), subs.end(), static_cast<LCommander*>(fWindow)) != subs.end();
}

LPane* FMGOView::FindOverlayPane(PaneIDT id, const char* role) const
{
    LPane* pane = fWindow != nullptr ? fWindow->FindPaneByID(id) : nullptr;
    if (pane == nullptr) AssertionFailed(role, __FILE__, __LINE__);
    return pane;
}

void FMGOView::ShoulderToWorkspace()
{
    FWorkspace* ws = fOverlayNode != nullptr ? fOverlayNode->GetWorkspace() : nullptr;
    if (ws != nullptr) ws->ShoulderToShoulder(fWindow, false);
    fWindow->Show();
}

// Joins sample and node names, for example "Tube 1: Overlay". Does nothing once closing has begun,
// because fOverlayNode is null by then.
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

// Widths are fitted to the text first, then the swatch column is set back to its fixed 14.
void FMGOView::Redraw()
{
    if (fWindow == nullptr) return;
    fMGOViewTable->SizeWidthsToText(0);
    fMGOViewTable->SetColWidth(kMGOColSwatch, 14);
    fMGOViewTable->DimensionsChanged();
    fMGOViewTable->Refresh();
    fMGO->Refresh();
}

// ---- state exchange ----------------------------------------------------------------------

void FMGOView::GetInfo(SStringArray& paths, SStringTable& graphs, std::vector<RGBColor>& colors, RGBColor& background,
                       SInt32& percent, Rect& bounds, UInt32& graphType)
{
    // With the window gone the caller's values are left as they were, not cleared.
    if (!WindowAlive()) return;
    paths.Clear();
    graphs.Clear();
    colors.clear();
    graphs = fMGO->GetGraphTable();
    for (SInt32 r = 0; r < fMGOViewTable->GetNRows(); ++r) {
        const SString* path = fMGOViewTable->GetCell(r, kMGOColPath);
        // A missing cell still adds an empty path, so path indexes keep matching table rows.
        paths.InsertItemAt(paths.GetCount(), path != nullptr ? *path : SString());
    }
    // The matrix counts populations from 1, unlike the table's rows, which start at 0.
    for (SInt32 i = 1; i <= fMGO->CountPopulations(); ++i) colors.push_back(fMGO->GetPopulationColor(i));
    background = fMGO->GetBackgroundColor();
    percent = fMGO->GetPercentOfDots();
    fWindow->GetGlobalBounds(bounds);
    graphType = fMGO->GetGraphType();
}

// Restores stored state in order: size, matrix settings, paths, graphs, and last the populations
// through RowsAdded, which also redraws.
void FMGOView::SetGraphs(const SStringArray& paths, const SStringTable& graphs, const std::vector<RGBColor>& colors,
                         const RGBColor& background, SInt32 percent, const Rect& bounds, UInt32 graphType)
{
    if (fWindow == nullptr) return;
    if (bounds.right - bounds.left > 0) {
        Rect now;
        fWindow->GetGlobalBounds(now);
        // Only the stored size is used; the corner stays put. A window at top 40, left 60 given
        // bounds 200 high and 300 wide ends at bottom 240, right 360.
        const Rect sized = {now.top, now.left, SInt16(now.top + bounds.bottom - bounds.top),
                            SInt16(now.left + bounds.right - bounds.left)};
        fWindow->DoSetBounds(sized);
    }
    fMGO->DeleteAllGraphs();
    fMGO->SetBackgroundColor(background);
    fMGO->SetPercentOfDots(percent);
    fMGO->SetGraphType(graphType);
    for (SInt32 i = 0; i < paths.GetCount(); ++i) AddPath(*paths[i], true);
    FSample* sample = fMGO->GetSample();
    for (SInt32 r = 0; r < graphs.GetNRows(); ++r) {
        const SString* x = graphs.GetCell(r, 0);
        const SString* y = graphs.GetCell(r, 1);
        // Column 0 names the x parameter and column 1 the y parameter. Names found in the sample
        // are shown by descriptor, others as stored.
        fMGO->AddGraphic(OverlayShownName(sample, x != nullptr ? *x : SString()),
                         OverlayShownName(sample, y != nullptr ? *y : SString()));
    }
    RowsAdded(&colors);
}

// ---- populations -------------------------------------------------------------------------

void FMGOView::AddPath(const SString& path, bool unique)
{
    // With unique set, a path already listed is skipped. Only the table changes here; the caller
    // must run RowsAdded afterwards to bring the matrix up to date.
    if (unique && fMGOViewTable->FindFirstInColumn(kMGOColPath, path) >= 0) return;
    // Read once before writing, so both cells land in the same new row.
    const SInt32 row = fMGOViewTable->GetNRows();
    *(*(*fMGOViewTable)[row])[kMGOColSwatch] = SString();
    *(*(*fMGOViewTable)[row])[kMGOColPath] = path;
}

void FMGOView::AddNode(FPopulationNode* population)
{
    if (fWindow == nullptr || population == nullptr) return;
    SString path;
    population->Alias(0)->PopulationPath(path);
    // A population dropped twice is listed twice.
    AddPath(path, false);
    RowsAdded(nullptr);
}

// Resolves a row through its path each time, so no node pointer is stored per row. Null means the
// row has no path, there is no sample node, or the sample lacks the population.
FAnalysisNode* FMGOView::GetNode(SInt32 row)
{
    const SString* path = fMGOViewTable != nullptr ? fMGOViewTable->GetCell(row, kMGOColPath) : nullptr;
    if (path == nullptr || fSampleNode == nullptr) return nullptr;
    FPopulationNode* node = nullptr;
    if (!fSampleNode->HasPopulation(*path, node)) return nullptr;
    return node;
}

// Catches the matrix up with the table. If the matrix has 2 populations and the table 4 rows, rows
// 2 and 3 are inserted at positions 3 and 4.
void FMGOView::RowsAdded(const std::vector<RGBColor>* colors)
{
    if (fWindow == nullptr) return;
    for (SInt32 i = fMGO->CountPopulations(); i < fMGOViewTable->GetNRows(); ++i) {
        FAnalysisNode* node = GetNode(i);
        // Colours are looked up by row index; a row beyond the list, or a call without one, takes
        // what the matrix returns for -1.
        const RGBColor color =
            colors != nullptr && size_t(i) < colors->size() ? (*colors)[size_t(i)] : fMGO->GetPopulationColor(-1);
        // A row without a node is still inserted, as null, so the matrix count keeps step with the
        // table and later calls start at the right row.
        fMGO->InsertPopulation(dynamic_cast<FPopulationNode*>(node), color, i + 1);
        // The row shows the population's colour; a population this sample
        // lacks is italic.
        TextTraitsRecord traits = fMGOViewTable->GetRowTextTraits(i);
        traits.color = color;
        traits.style = node == nullptr ? SInt16(italic) : SInt16(normal);
        fMGOViewTable->SetRowTextTraits(i, traits);
        // The matrix must not draw a population that has gone.
        if (node != nullptr && std::find(fListened.begin(), fListened.end(), node) == fListened.end()) {
            node->AddListener(this);
            fListened.push_back(node);
        }
    }
    Redraw();
}

// ---- commands ----------------------------------------------------------------------------

Boolean FMGOView::AllowSubRemoval(LCommander* inSub)
{
    if (fWindow != nullptr && inSub == static_cast<LCommander*>(fWindow)) {
        // The first request is refused and starts the shutdown; a repeat is allowed through, so
        // the node is told once and one closer is made.
        if (fDeletionPending) return true;
        fDeletionPending = true;
        if (fOverlayNode != nullptr) fOverlayNode->ViewClosing();
        // The node is dropped after being told, since this view may outlive its interest until the
        // next idle pass.
        fOverlayNode = nullptr;
        fWindow->Hide();
        new OverlayViewCloser(this);
        return false;
    }
    return LCommander::AllowSubRemoval(inSub);
}

Boolean FMGOView::ObeyCommand(CommandT inCommand, void* ioParam)
{
    switch (inCommand) {
    case 'Help':
        LaunchHelpUrl(kOverlayHelpPage);
        return true;
    case 'AddG':
        NewGraph();
        return true;
    default:
        return LCommander::ObeyCommand(inCommand, ioParam);
    }
}

// Handles three kinds of message: requests from the matrix for axis names, the death of a
// broadcaster, and the window's buttons.
void FMGOView::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (inMessage == msg_OverlayXParameters || inMessage == msg_OverlayYParameters) {
        if (ioParam != nullptr)
            GetAxisStrings(inMessage == msg_OverlayYParameters, *static_cast<SStringArray*>(ioParam), true);
        return;
    }
    // When the matrix itself dies it must not be refreshed, so this test comes before the general
    // one.
    if (inMessage == msg_BroadcasterDied && static_cast<LBroadcaster*>(ioParam) == static_cast<LBroadcaster*>(fMGO))
        return;
    if (inMessage == msg_BroadcasterDied) {
        auto* gone = static_cast<FAnalysisNode*>(static_cast<LBroadcaster*>(ioParam));
        // The dying node's pointer is only compared. Removing it keeps the destructor from calling
        // RemoveListener on a deleted node.
        fListened.erase(std::remove(fListened.begin(), fListened.end(), gone), fListened.end());
        // The matrix hears of the node's end itself.
        if (fWindow != nullptr && WindowAlive()) fMGO->Refresh();
        return;
    }
    // The populations broadcast their own news too: only the window's
    // buttons are commands here.
    if (inMessage == 'Help' || inMessage == 'AddG') ObeyCommand(CommandT(inMessage), ioParam);
    // The set-up menu bypasses ObeyCommand because its action needs the integer passed in ioParam.
    if (inMessage == 'Mang' && ioParam != nullptr) SetupMenuAction(*static_cast<SInt32*>(ioParam), 0);
}
