/*
 * Runs a window that compares populations against control populations by chi-squared and T(X), and
 * can make gates from the same run. Populations dropped on the table are stored as live-object ids
 * beside a control flag and turned into pointers at each use, so a deleted one is noticed and its
 * row dropped. Row 0 of the table is the header, so entry i of those lists sits in row i + 1.
 * Table, button and checkbox messages all meet in ListenToMessage: a change of rows rebuilds the
 * parameter boxes, while a change of controls, boxes or bins wipes the old results and sets which
 * buttons are enabled. Compute then reads the flags, boxes and bin count and writes its scores
 * back into the table.
 */
#include "Source/UI/Platforms/Comparison/FMultiNodeComparison.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Statistics/KolmogorovSmirnoff/KolmogorovSmirnoff.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr const char kMNCSource[] = "Source/Analysis/Platforms/Comparison/FMultiNodeComparison";
constexpr const char kMNCBinPrompt[] = "Enter desired number of bins:";
constexpr const char kMNCBinCaption[] = "Desired # bins: ";
constexpr ResIDT kMNCHeaderTraits = 133;
constexpr ResIDT kMNCControlTraits = 153;
constexpr ResIDT kMNCRowTraits = 128;
constexpr SInt16 kMNCCopiedSound = 132;
// The highest offset from kMNCFirstParameter. Both the box-making loop and the message range test
// include it, so offsets 0 to 100 are in use; change the two tests together.
constexpr SInt32 kMNCMaxParameterBoxes = 100;
constexpr CommandT kMNCCopyCommand = 13;

// One value serves both as the pane ID used to find a control and as the message handled in
// ListenToMessage. Parameter boxes continue upward from kMNCFirstParameter by one each.
enum : MessageT {
    kMNCCompare = 'Comp',
    kMNCGate = 'Gate',
    kMNCBigger = 'Bigr',
    kMNCSmaller = 'Smlr',
    kMNCSetBins = 'SBin',
    kMNCSetAll = 'SAll',
    kMNCClearAll = 'CAll',
    kMNCSetSelected = 'SSel',
    kMNCClearSelected = 'CSel',
    kMNCControlsChanged = 'SChg',
    kMNCCopy = 'Copy',
    kMNCHelp = 'Help',
    kMNCDone = 'Done',
    kMNCFirstParameter = 'Prm0',
};

// Gives null when the id no longer stands for a live population, which is how DropDeadRows
// recognises a dead row. The pointer goes through TwistListNode here just as it does in
// MNCIDOfNode; both casts must name the same base.
FPopulationNode* MNCNodeOfID(UInt32 id)
{
    auto* twist = static_cast<TwistListNode*>(SLiveObjects::Find(id, SLiveObjects::kNode));
    return dynamic_cast<FPopulationNode*>(twist);
}

UInt32 MNCIDOfNode(FPopulationNode* node)
{
    return SLiveObjects::IdOf(static_cast<TwistListNode*>(node), SLiveObjects::kNode);
}

// Compares the bytes by length, so case counts: "FL1-H" and "fl1-h" differ.
bool MNCSameText(const SString& a, const SString& b)
{
    return a.Length() == b.Length() && std::equal(a.Data(), a.Data() + a.Length(), b.Data());
}

SString MNCDescriptor(LPane* pane)
{
    Str255 text;
    pane->GetDescriptor(text);
    return SString(text);
}

// The parameter a box stands for: its title up to the stain's ": ".
SString MNCBoxParameter(LPane* box)
{
    // A box titled "FL1-H: CD4" stands for "FL1-H"; a title without a colon and space is the name
    // itself. RowsChanged writes the titles in this form.
    SString title = MNCDescriptor(box);
    if (const SInt32 colon = title.Find(": "); colon >= 0) title.Truncate(colon);
    return title;
}

// Restores the allow-removal flag whatever way the computation ends.
class StMNCNoClose {
public:
    explicit StMNCNoClose(PassThruCommander& passThru) : fPassThru(passThru), fWas(passThru.fAllowRemoval)
    {
        fPassThru.fAllowRemoval = false;
    }
    // Runs on each early return of Compute and on an exception too, so the window cannot be left
    // unable to close.
    ~StMNCNoClose() { fPassThru.fAllowRemoval = fWas; }
    StMNCNoClose(const StMNCNoClose&) = delete;
    StMNCNoClose& operator=(const StMNCNoClose&) = delete;

private:
    PassThruCommander& fPassThru;
    bool fWas;
};

}  // namespace

SInt32 MultiNodeBinCountFromText(const SString& text)
{
    // Reads an optional sign and the leading digits and ignores what follows: " 12abc" gives 12
    // before clamping. Text without digits counts as 0, and blank text returns the minimum at
    // once.
    std::string s(text.Data(), size_t(text.Length()));
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos) return kMinComparisonBins;
    bool negative = false;
    if (s[i] == '-' || s[i] == '+') negative = s[i++] == '-';
    // Held to ten times the maximum at each digit, so a very long number cannot overflow and yet
    // stays above the maximum for the clamp to bring down.
    SInt64 value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = std::min<SInt64>(value * 10 + (s[i] - '0'), SInt64(kMaxComparisonBins) * 10);
    return ClampComparisonBins(SInt32(negative ? -value : value));
}

// ---- PassThruCommander ------------------------------------------------------------------------

void PassThruCommander::SetPassThru(LCommander* commander)
{
    // Puts this object into the command chain directly above the commander: window to application
    // becomes window to this to application. Null takes it out again.
    if (commander != nullptr) {
        // The commander's old superior must be read before the next line replaces it, or this
        // object would become its own superior.
        SetSuperCommander(commander->GetSuperCommander());
        commander->SetSuperCommander(this);
    } else if (fPassThru != nullptr) {
        // Hands the earlier commander back the superior it had through this object, so its chain
        // no longer passes here.
        fPassThru->SetSuperCommander(GetSuperCommander());
    }
    fPassThru = commander;
    fAllowRemoval = true;
}

// ---- MNCSampleList ----------------------------------------------------------------------------

MNCSampleList::MNCSampleList(LStream* inStream) : ListTableView(inStream)
{
    mClassID = class_ID;
}

MNCSampleList::~MNCSampleList() = default;

bool MNCSampleList::IsControl(SInt32 index) const
{
    // The index counts entries from 0, not table rows, and one out of range is simply not a
    // control.
    return index >= 0 && size_t(index) < fCtrlFlags.size() && fCtrlFlags[size_t(index)] == 1;
}

bool MNCSampleList::DropDeadRows()
{
    bool dropped = false;
    // Goes from the end, so an erase moves only entries already looked at. Nothing is broadcast
    // from here: the caller must act on a true result, because row numbers may have shifted.
    for (size_t i = fNodeIDs.size(); i-- > 0;) {
        if (MNCNodeOfID(fNodeIDs[i]) != nullptr) continue;
        fNodeIDs.erase(fNodeIDs.begin() + std::ptrdiff_t(i));
        fCtrlFlags.erase(fCtrlFlags.begin() + std::ptrdiff_t(i));
        // The lists can be longer than the table, since AddNode adds no table row; the test skips
        // entries that have no row yet.
        if (SInt32(i) + 1 < GetNRows()) SStringTableByRow::DeleteRow(UInt32(i + 1));
        dropped = true;
    }
    return dropped;
}

std::vector<FPopulationNode*> MNCSampleList::GetNodeListArray()
{
    // Dead entries go first, so the pointers returned are non-null and lie in the order of the
    // rows. The pointers are for use at once; across anything that may delete populations, check
    // with DropDeadRows again.
    if (DropDeadRows()) RowTableView::RowsChanged();
    std::vector<FPopulationNode*> nodes;
    nodes.reserve(fNodeIDs.size());
    for (UInt32 id : fNodeIDs) nodes.push_back(MNCNodeOfID(id));
    return nodes;
}

void MNCSampleList::AddTree(DragInfoRec& record)
{
    auto* root = dynamic_cast<FAnalysisNode*>(GetDragNode(record));
    if (root == nullptr) return;
    bool added = false;
    TreeIterator walk(root, false, true);
    STreeNode* each = nullptr;
    // Nodes whose Alias(0) is not a population are passed over by AddNode's null test. The change
    // is announced once after the walk, because each announcement rebuilds the parameter boxes.
    while (walk.Next(each)) {
        auto* analysis = dynamic_cast<FAnalysisNode*>(each);
        auto* population = analysis != nullptr ? dynamic_cast<FPopulationNode*>(analysis->Alias(0)) : nullptr;
        if (AddNode(population, false)) added = true;
    }
    if (added) RowTableView::RowsChanged();
}

bool MNCSampleList::AddNode(FPopulationNode* node, bool control)
{
    if (node == nullptr) return false;
    const UInt32 id = MNCIDOfNode(node);
    // A population appears only once. Dropping it a second time changes nothing and leaves its
    // control flag as it was.
    if (std::find(fNodeIDs.begin(), fNodeIDs.end(), id) != fNodeIDs.end()) return false;
    fNodeIDs.push_back(id);
    // The two lists must grow and shrink together. Neither the table rows nor the listeners hear
    // of the new entry until the caller calls RowsChanged.
    fCtrlFlags.push_back(control ? 1 : 0);
    return true;
}

void MNCSampleList::DeleteRow(unsigned long row)
{
    // Takes a table row number, so 1 is the first population and the header in row 0 cannot be
    // deleted.
    if (row == 0 || row > fNodeIDs.size()) return;
    fNodeIDs.erase(fNodeIDs.begin() + std::ptrdiff_t(row - 1));
    fCtrlFlags.erase(fCtrlFlags.begin() + std::ptrdiff_t(row - 1));
    if (SInt32(row) < GetNRows()) SStringTableByRow::DeleteRow(UInt32(row));
    // Losing a row may remove the last control and makes earlier results stale; this message has
    // the controller check both.
    BroadcastMessage(kMNCControlsChanged, nullptr);
}

void MNCSampleList::DeleteSelectedRows()
{
    bool any = false;
    // From the bottom up, so a deletion does not renumber the rows still to be tested. Stopping at
    // 1 spares the header.
    for (SInt32 r = GetNRows() - 1; r >= 1; --r)
        if (GetRowSelected(r)) {
            DeleteRow(static_cast<unsigned long>(r));
            any = true;
        }
    if (any) RowTableView::RowsChanged();
}

void MNCSampleList::Clear()
{
    fNodeIDs.clear();
    fCtrlFlags.clear();
    ListTableView::Clear();
}

void MNCSampleList::FillCtrlFlags(bool* flags)
{
    // The caller's array needs room for one value per entry; there is no length check.
    for (size_t i = 0; i < fCtrlFlags.size(); ++i) flags[i] = fCtrlFlags[i] == 1;
}

void MNCSampleList::SetSelectedAsCtrls()
{
    for (size_t i = 0; i < fCtrlFlags.size(); ++i)
        if (GetRowSelected(SInt32(i + 1))) fCtrlFlags[i] = 1;
    // Restyles the rows but sends no message. A caller must see to the buttons and old results
    // itself, as ChangeFlags and DoubleClick do.
    SetRowTraits();
}

void MNCSampleList::ClearSelectedAsCtrls()
{
    for (size_t i = 0; i < fCtrlFlags.size(); ++i)
        if (GetRowSelected(SInt32(i + 1))) fCtrlFlags[i] = 0;
    SetRowTraits();
}

void MNCSampleList::SetAllAsCtrls()
{
    std::fill(fCtrlFlags.begin(), fCtrlFlags.end(), UInt8{1});
    SetRowTraits();
}

void MNCSampleList::ClearAllAsCtrls()
{
    std::fill(fCtrlFlags.begin(), fCtrlFlags.end(), UInt8{0});
    SetRowTraits();
}

void MNCSampleList::SetRowTraits()
{
    for (size_t i = 0; i < fCtrlFlags.size(); ++i)
        SetRowTextTraits(SInt32(i + 1), fCtrlFlags[i] == 1 ? kMNCControlTraits : kMNCRowTraits);
    // The widths are measured again because control rows use different text traits from the
    // others.
    SizeWidthsToText(0);
    Refresh();
}

long MNCSampleList::GetCtrlCt()
{
    return long(std::count(fCtrlFlags.begin(), fCtrlFlags.end(), UInt8{1}));
}

void MNCSampleList::DoubleClick(unsigned long row)
{
    if (row == 0 || row > fCtrlFlags.size()) return;
    // The row clicked sets the direction, but the change covers the whole selection: with row 2 a
    // control and row 3 not, both selected, a double-click on row 2 clears both.
    if (fCtrlFlags[row - 1] == 1) ClearSelectedAsCtrls();
    else SetSelectedAsCtrls();
    BroadcastMessage(kMNCControlsChanged, nullptr);
}

void MNCSampleList::DoubleClick(SInt32 inRow, SInt32 inColumn)
{
    RowTableView::DoubleClick(inRow, inColumn);
    if (inRow > 0) DoubleClick(static_cast<unsigned long>(inRow));
}

void MNCSampleList::SetRowSelected(unsigned long row, bool selected)
{
    if (row == 0) return;
    SStringTableByRow::SetRowSelected(SInt32(row), selected, false);
}

void MNCSampleList::SelectionChanged()
{
    // The header row is never selected.
    if (GetRowSelected(0)) SStringTableByRow::SetRowSelected(0, false, true);
    // Called after the header has been deselected, so the base class does not see row 0 as part of
    // the selection.
    ListTableView::SelectionChanged();
}

Boolean MNCSampleList::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    // Either flavor is enough. Asking for the flags tests that the flavor is present without
    // fetching its data.
    for (FlavorType flavor : {FlavorType('Flv2'), FlavorType('Flv3')}) {
        FlavorFlags flags = 0;
        if (GetFlavorFlags(inDragRef, inItemRef, flavor, &flags) == noErr) return true;
    }
    return false;
}

void MNCSampleList::DoDragReceive(DragReference inDragRef)
{
    ListTableView::DoDragReceive(inDragRef);
    // Node ids mean nothing in another process.
    if (!DragIsFromThisApplication(inDragRef)) return;
    UInt16 items = 0;
    CountDragItems(inDragRef, &items);
    FWorkspace* workspace = nullptr;
    // Drag items are numbered from 1.
    for (UInt32 i = 1; i <= items; ++i) {
        ItemReference item = 0;
        GetDragItemReferenceNumber(inDragRef, i, &item);
        DragInfoRec record;
        // An unreadable record ends the loop, but trees added from earlier items stay in the
        // table.
        if (!ReadNodeDragRecord(inDragRef, item, record)) break;
        if (auto* node = dynamic_cast<FAnalysisNode*>(GetDragNode(record)); node != nullptr && node->GetWorkspace())
            workspace = node->GetWorkspace();
        AddTree(record);
    }
    // Done once, after the last tree has been added, on the workspace of the last item that had
    // one.
    if (workspace != nullptr) workspace->ReleaseNodeLists();
}

// ---- FMultiNodeComparison ---------------------------------------------------------------------

FMultiNodeComparison::FMultiNodeComparison(FWorkspace* workspace) : LCommander(nullptr), fWorkspace(workspace)
{
    fPassThru.fAllowRemoval = true;
    fWindow = LWindow::CreateWindow(kMultiNodeComparisonWindowID, LApplication::GetApplication());
    ThrowIfNil_(fWindow);
    UWindowsUsher::AddWindow(fWindow);
    SetSuperCommander(fWindow);
    // After this the window's superior is fPassThru, whose own superior is the application the
    // window was created under.
    fPassThru.SetPassThru(fWindow);
    fWindow->Activate();
    fWindow->Enable();
    LinkListenerToBroadcastersDeep(this, fWindow);

    fTable = dynamic_cast<MNCSampleList*>(fWindow->FindPaneByID('Tabl'));
    // A missing pane is reported but does not stop the constructor, so the pointers to panes stay
    // possibly null and are tested before use.
    if (fTable == nullptr) AssertionFailed("fTable", kMNCSource, __LINE__);
    if (fTable != nullptr) fTable->AddListener(this);
    if (fWorkspace != nullptr) fWorkspace->AddListener(this);
    for (PaneIDT id : {kMNCSetBins, kMNCSetAll, kMNCClearAll, kMNCClearSelected, kMNCSetSelected, kMNCGate,
                       kMNCBigger, kMNCSmaller})
        if (LControl* control = Control(id, "pane")) control->AddListener(this);
    fCopyBtn = dynamic_cast<LBevelButton*>(fWindow->FindPaneByID(kMNCCopy));
    if (fCopyBtn == nullptr) AssertionFailed("fCopyBtn", kMNCSource, __LINE__);
    if (fCopyBtn != nullptr) {
        fCopyBtn->AddListener(this);
        // There are no results to copy yet; Compute enables the button and ClearStats disables it
        // again.
        fCopyBtn->Disable();
    }
    fBinCt = dynamic_cast<SCaption*>(fWindow->FindPaneByID('#Bin'));
    if (fBinCt == nullptr) AssertionFailed("fBinCt", kMNCSource, __LINE__);

    fBins = 1000;
    if (fTable != nullptr) LCommander::SwitchTarget(fTable);
    // These four calls bring buttons, bin caption, header and boxes into line with an empty table
    // before the window is shown.
    ParmOrCtrlSelection();
    SetBinCt();
    RowsChanged();
    SelectionChanged();
    if (fWorkspace != nullptr) fWorkspace->ShoulderToShoulder(fWindow, false);
    fWindow->Show();
    fWindow->Select();
}

FMultiNodeComparison::~FMultiNodeComparison()
{
    // Must come first: fPassThru is a member and dies with this object, so the window would
    // otherwise keep a superior that no longer exists.
    fPassThru.SetPassThru(nullptr);
    if (fWindow != nullptr) UWindowsUsher::RemoveWindow(fWindow);
}

LControl* FMultiNodeComparison::Control(PaneIDT id, const char* checkName) const
{
    // Reports a missing control under checkName and returns null, which callers must test.
    auto* control = fWindow != nullptr ? dynamic_cast<LControl*>(fWindow->FindPaneByID(id)) : nullptr;
    if (control == nullptr) AssertionFailed(checkName, kMNCSource, __LINE__);
    return control;
}

bool FMultiNodeComparison::Ticked(PaneIDT id, const char* checkName) const
{
    LControl* box = Control(id, checkName);
    // A missing box counts as not ticked.
    return box != nullptr && box->GetValue() != 0;
}

void FMultiNodeComparison::ListenToMessage(MessageT message, void* /*param*/)
{
    switch (message) {
    case kMNCCompare: Compute(false); break;
    case kMNCGate: Compute(true); break;
    case kMNCSetAll: ChangeFlags(&MNCSampleList::SetAllAsCtrls); break;
    case kMNCClearAll: ChangeFlags(&MNCSampleList::ClearAllAsCtrls); break;
    case kMNCSetSelected: ChangeFlags(&MNCSampleList::SetSelectedAsCtrls); break;
    case kMNCClearSelected: ChangeFlags(&MNCSampleList::ClearSelectedAsCtrls); break;
    case kMNCBigger:
    case kMNCSmaller:
    // The table sends this when it changes rows or flags by itself, as in DeleteRow and
    // DoubleClick.
    case kMNCControlsChanged: ParmOrCtrlSelection(); break;
    case kMNCSetBins: GetBinCt(); break;
    case msg_RTVRowsChanged: RowsChanged(); break;
    case msg_LTVSelectionChanged: SelectionChanged(); break;
    case kMNCCopy:
    case kMNCCopyCommand: CopyTable(); break;
    case kMNCHelp: LaunchHelpUrl(kMultiNodeComparisonHelpPage); break;
    case msg_WorkspaceClosing:
        // Forgotten before the window is asked to close, so nothing run by the closing can reach
        // the workspace through this object.
        fWorkspace = nullptr;
        if (fWindow != nullptr) fWindow->AttemptClose();
        break;
    // Ignored while Compute runs, since its guard holds fAllowRemoval false and closing would
    // delete this object under it. Touch no member after DoClose.
    case kMNCDone:
        // The window owns the controller: closing it deletes both.
        if (fWindow != nullptr && fPassThru.fAllowRemoval) fWindow->DoClose();
        break;
    default:
        if (message >= kMNCFirstParameter && message <= kMNCFirstParameter + kMNCMaxParameterBoxes)
            ParmOrCtrlSelection();
        break;
    }
}

void FMultiNodeComparison::ChangeFlags(void (MNCSampleList::*change)())
{
    if (fTable != nullptr) (fTable->*change)();
    // The number of controls may have gone to or from zero, which decides whether Compare and Gate
    // are enabled.
    ParmOrCtrlSelection();
}

Boolean FMultiNodeComparison::ObeyCommand(CommandT command, void* /*param*/)
{
    // Commands share the switch with the controls' messages, so the Copy command takes the same
    // path as the Copy button.
    ListenToMessage(MessageT(command), nullptr);
    return true;
}

void FMultiNodeComparison::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                                             Str255 name)
{
    usesMark = false;
    // The Copy command does not depend on fCopyBtn, which is enabled only after a run.
    if (command == kMNCCopyCommand) {
        enabled = true;
        return;
    }
    LCommander::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void FMultiNodeComparison::Compute(bool makeGates)
{
    StMNCNoClose guard(fPassThru);
    const bool higher = Ticked(kMNCBigger, "bigger");
    const bool lower = Ticked(kMNCSmaller, "smaller");
    // A gate needs a side to lie on, so at least one of the two boxes must be ticked; a plain
    // comparison needs neither.
    if (makeGates && !higher && !lower) return;
    if (fTable == nullptr) return;
    // Wiped before the run, so a return further down cannot leave old scores looking like new
    // ones.
    ClearStats();
    SStringArray names;
    GetSelectedParms(names, false);
    // Fetched before the control flags are read: dropping dead rows here keeps nodes and flags the
    // same length and in the same order.
    const std::vector<FPopulationNode*> nodes = fTable->GetNodeListArray();
    if (nodes.empty()) return;
    std::unique_ptr<bool[]> controls(new bool[nodes.size()]);
    fTable->FillCtrlFlags(controls.get());
    // Rows the run never reached (gate making cancelled) keep no value.
    std::vector<float> chi(nodes.size(), std::numeric_limits<float>::quiet_NaN());

    MultiDimCompare compare;
    compare.defaultDialogPosition = true;
    compare.multiSample = false;
    compare.reuseCutoffs = false;
    compare.lastSample = false;
    // The run gets a copy, so fBins keeps the number the user chose. The score below uses whatever
    // the copy holds after the run.
    SInt32 bins = fBins;
    SInt32 controlEvents = 0;
    if (!compare.MultiChiSquare(nodes, controls.get(), names, bins, chi.data(), controlEvents, makeGates, higher,
                                lower))
        return;
    // The cutoff dialog may have let the workspace drop some of them.
    if (fTable->DropDeadRows()) {
        // The nodes and scores no longer line up with the rows, and some pointers may be dead, so
        // the whole result is given up and the table rebuilt.
        RowsChanged();
        return;
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (std::isnan(chi[i])) continue;
        // The T(X) score uses the smaller of the two event counts: 5000 events against 20000
        // control events gives 5000.
        const SInt32 m = std::min(nodes[i]->Count(true), controlEvents);
        const ChiSquaredTScore score = ChiSquaredT(chi[i], bins, m);
        SStringArray& row = *(*fTable)[SInt32(i + 1)];
        row[1]->Assign(chi[i], 5);
        row[2]->Assign(score.t, 5);
    }
    if (fCopyBtn != nullptr) {
        fCopyBtn->Enable();
        fCopyBtn->Refresh();
    }
    fTable->SizeWidthsToText(0);
    fTable->Refresh();
}

void FMultiNodeComparison::RowsChanged()
{
    if (fTable == nullptr || fWindow == nullptr) return;
    SStringArray ticked;
    // The ticked names are saved and the old boxes deleted together. This must precede making the
    // new boxes, which reuse the same pane IDs.
    GetSelectedParms(ticked, true);
    // Dropping dead rows here first leaves GetNodeListArray nothing to drop, so it does not
    // announce another change of rows and start this method again from within.
    fTable->DropDeadRows();
    const std::vector<FPopulationNode*> nodes = fTable->GetNodeListArray();
    for (size_t i = 0; i < nodes.size(); ++i) {
        SString path;
        nodes[i]->Path(path);
        SStringArray& row = *(*fTable)[SInt32(i + 1)];
        *row[0] = path;
        *row[1] = "";
        *row[2] = "";
    }
    SStringArray& header = *(*fTable)[0];
    *header[0] = "Undivided";
    *header[1] = "ChiSq";
    *header[2] = "T(X)";
    fTable->SetRowTextTraits(0, kMNCHeaderTraits);
    fTable->SetGrid(1, 1, kGray3);
    fTable->SetSpacing(0, 0, 12, 2);
    fTable->SetTableRowHeight(14);
    fTable->SizeWidthsToText(0);
    fTable->SetRowTraits();

    auto* container = dynamic_cast<LView*>(fWindow->FindPaneByID('PLis'));
    if (container == nullptr) AssertionFailed("containerList", kMNCSource, __LINE__);
    if (container == nullptr) return;
    SDimension16 size;
    container->GetFrameSize(size);
    SInt32 referenceParms = 0;
    // The first row's sample supplies the candidates, and a parameter gets a box only if the
    // sample of each other row has it as well. An empty table gets no boxes.
    FSample* reference = nodes.empty() ? nullptr : nodes.front()->ParentSample();
    if (reference != nullptr) {
        referenceParms = reference->GetNParms();
        const bool compensated = reference->IsCompensated();
        SInt32 kept = 0;
        for (SInt16 p = 0; p < reference->GetNParms() && kept <= kMNCMaxParameterBoxes; ++p) {
            GParameter* parm = reference->GetParmNoLoad(p);
            if (parm == nullptr || parm->IsEventNumber()) continue;
            const SString& name = parm->Name();
            // In a compensated sample the uncompensated fluorescence parameters are left out, so
            // the choice is among their compensated forms.
            if (compensated && !parm->IsCompensated() && GParameter::IsFluorescenceParameter(name, parm)) continue;
            bool everywhere = true;
            bool sameStain = true;
            for (size_t i = 1; i < nodes.size() && everywhere; ++i) {
                FSample* other = nodes[i]->ParentSample();
                GParameter* match = other != nullptr ? other->FindParmByName(name, false) : nullptr;
                if (match == nullptr) everywhere = false;
                else if (!MNCSameText(match->Stain(), parm->Stain())) sameStain = false;
            }
            if (!everywhere) continue;
            SString title(name);
            SString stain(parm->Stain());
            stain.Trim(3, " \t");
            // The stain is shown only when all rows agree on it. If FL1-H is CD4 in each sample,
            // the box reads "FL1-H: CD4"; if one has CD8, just "FL1-H".
            if (sameStain && stain.Length() > 0) title.Append(": ").Append(stain);

            SPaneInfo info;
            // Numbered by boxes made, not by parameter index, so skipped parameters leave no gap.
            // GetSelectedParms and ApplySettings stop at the first missing ID.
            info.paneID = PaneIDT(kMNCFirstParameter + kept);
            info.width = size.width;
            info.height = 16;
            // Boxes 16 high are set 18 apart: the third, with kept at 2, starts at 36.
            info.top = 18 * kept;
            info.visible = true;
            info.enabled = true;
            info.superView = container;
            bool wasTicked = false;
            // Compares with the bare name, as GetSelectedParms has cut off the stain; a tick
            // therefore survives even when the stain in the title comes or goes.
            for (SInt32 k = 0; k < ticked.GetCount() && !wasTicked; ++k) wasTicked = MNCSameText(*ticked[k], name);
            auto* box = new LStdCheckBox(info, MessageT(kMNCFirstParameter + kept), wasTicked ? 1 : 0, title.PStr());
            box->AddListener(this);
            ++kept;
        }
    }
    // The height is reckoned from all the reference sample's parameters, which is at least the
    // number of boxes, so each box fits in the scrolled image.
    container->ResizeImageTo(size.width, 18 * referenceParms, false);
    container->Show();
    container->Activate();
    container->Enable();
    fWindow->Refresh();
    ParmOrCtrlSelection();
}

void FMultiNodeComparison::SelectionChanged()
{
    // Only the two buttons that act on selected rows depend on the selection; those for all rows
    // are left alone.
    const bool any = fTable != nullptr && fTable->AnySelected();
    for (PaneIDT id : {kMNCClearSelected, kMNCSetSelected})
        if (LControl* button = Control(id, "pane")) {
            if (any) button->Enable();
            else button->Disable();
        }
}

void FMultiNodeComparison::GetSelectedParms(SStringArray& names, bool removeBoxes)
{
    if (fWindow == nullptr) return;
    // Walks the pane IDs upward until one is missing. The name is read before the box is deleted,
    // and removal does not disturb the walk because the IDs of the others stay put.
    for (SInt32 k = 0;; ++k) {
        auto* box = dynamic_cast<LStdCheckBox*>(fWindow->FindPaneByID(PaneIDT(kMNCFirstParameter + k)));
        if (box == nullptr) break;
        if (box->GetValue() != 0) *names[SStringArray::NextNewElement] = MNCBoxParameter(box);
        if (removeBoxes) delete box;
    }
    if (removeBoxes) fWindow->Refresh();
}

void FMultiNodeComparison::ParmOrCtrlSelection()
{
    SStringArray names;
    GetSelectedParms(names, false);
    // Comparing needs at least one ticked parameter and one control. Gate needs a ticked direction
    // besides, tested below.
    const bool ready = names.GetCount() > 0 && fTable != nullptr && fTable->GetCtrlCt() > 0;
    LControl* compare = Control(kMNCCompare, "compare");
    LControl* gate = Control(kMNCGate, "gate");
    if (compare != nullptr) {
        if (ready) compare->Enable();
        else compare->Disable();
    }
    if (gate != nullptr) {
        if (ready && (Ticked(kMNCBigger, "bigger") || Ticked(kMNCSmaller, "smaller"))) gate->Enable();
        else gate->Disable();
    }
    // Each caller reports a change in what the scores rest on, so scores from before it must go.
    ClearStats();
}

void FMultiNodeComparison::SetBinCt()
{
    if (fBinCt != nullptr) {
        SString text(kMNCBinCaption);
        text.Append(fBins);
        fBinCt->SetDescriptor(text.PStr());
    }
    // The scores depend on the bin count.
    ClearStats();
}

void FMultiNodeComparison::GetBinCt()
{
    SString answer;
    // A cancelled question leaves both the bin count and the results alone.
    if (!NameQuestionService::Get().Ask(SString(kMNCBinPrompt), SString(), answer)) return;
    const SInt32 bins = MultiNodeBinCountFromText(answer);
    // Entering the present number again keeps the results, since SetBinCt would wipe them.
    if (bins == fBins) return;
    fBins = bins;
    SetBinCt();
}

void FMultiNodeComparison::ClearStats()
{
    if (fTable != nullptr) {
        // Starts at row 1 and column 1, which keeps the header and the population paths.
        for (SInt32 r = 1; r < fTable->GetNRows(); ++r) {
            SStringArray* row = fTable->GetRow(r);
            for (SInt32 c = 1; row != nullptr && c < row->GetCount(); ++c) (*row)[c]->Assign("");
        }
        fTable->Refresh();
    }
    if (fCopyBtn != nullptr) {
        fCopyBtn->Disable();
        fCopyBtn->Refresh();
    }
}

WindowAgain FMultiNodeComparison::Again()
{
    WindowAgain again;
    Settings settings;
    if (fTable != nullptr)
        for (FPopulationNode* node : fTable->GetNodeListArray()) {
            // The size of again.nodes is the index of this node only until the next line adds it,
            // so the flag must be read first.
            settings.controls.push_back(fTable->IsControl(SInt32(again.nodes.size())));
            again.nodes.push_back(node);
        }
    GetSelectedParms(settings.parameters, false);
    settings.bins = fBins;
    settings.bigger = Ticked(kMNCBigger, "bigger");
    settings.smaller = Ticked(kMNCSmaller, "smaller");
    // Captures the settings by value and not this object, so the window can be opened again after
    // this one is gone. The nodes passed in must keep the order of settings.controls.
    again.open = [settings](FWorkspace& ws, const std::vector<FAnalysisNode*>& nodes) -> LWindow* {
        auto* comparison = new FMultiNodeComparison(&ws);
        comparison->ApplySettings(nodes, settings);
        return comparison->GetWindow();
    };
    return again;
}

void FMultiNodeComparison::ApplySettings(const std::vector<FAnalysisNode*>& nodes, const Settings& settings)
{
    if (fTable == nullptr || fWindow == nullptr) return;
    bool added = false;
    // Flags match nodes by position. An entry that is null or not a population is skipped without
    // shifting the flags of those after it.
    for (size_t i = 0; i < nodes.size() && i < settings.controls.size(); ++i)
        if (fTable->AddNode(dynamic_cast<FPopulationNode*>(nodes[i]), settings.controls[i])) added = true;
    // Makes the parameter boxes of the rows.
    if (added) fTable->RowTableView::RowsChanged();
    // Works on the boxes just made, so a saved parameter that the new rows do not share has no box
    // and is dropped.
    for (SInt32 k = 0;; ++k) {
        auto* box = dynamic_cast<LStdCheckBox*>(fWindow->FindPaneByID(PaneIDT(kMNCFirstParameter + k)));
        if (box == nullptr) break;
        const SString name = MNCBoxParameter(box);
        bool ticked = false;
        for (SInt32 i = 0; i < settings.parameters.GetCount() && !ticked; ++i)
            ticked = MNCSameText(*settings.parameters[i], name);
        box->SetValue(ticked ? 1 : 0);
    }
    for (auto [id, on] : {std::pair{PaneIDT(kMNCBigger), settings.bigger}, std::pair{PaneIDT(kMNCSmaller), settings.smaller}})
        if (LControl* box = Control(id, "pane")) box->SetValue(on ? 1 : 0);
    fBins = settings.bins;
    SetBinCt();
    // Comes last, when rows, control flags, boxes and directions are all in place, so the buttons
    // reflect the whole restored state.
    ParmOrCtrlSelection();
}

void FMultiNodeComparison::CopyTable()
{
    // Columns are separated by tabs and rows by carriage returns, so the text can be pasted as a
    // table.
    if (fTable == nullptr) return;
    // The header row stays behind.
    fTable->PutOnClipboard(SString("\t"), SString("\r"), 1);
    PlaySound(true, kMNCCopiedSound);
}
