/*
 * Runs the window that divides one population into clusters, lists them in a table and turns
 * chosen rows into gated child populations shown in graphs. Pane messages and menu commands meet
 * in ListenToMessage, which starts the runs, table edits and output. A run copies the settings
 * into the engine, and the table and then the graphs are rebuilt from the result. The table is the
 * working state: its cells hold the gated and shown marks, the name that finds a row's node and
 * the label that finds its cluster, while its text traits hold the colours. The table must
 * therefore be filled before the graphs are set up.
 */
#include "Source/UI/Platforms/Cluster/FCluster.h"

#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/UI/Platforms/Cluster/FYbyYView.h"
#include "Source/UI/Platforms/Comparison/FHistoButtonView.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/PictureOutput.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr const char* kClusterWindowSource = "FCluster.cpp";
constexpr const char* kClusterDot = "\xA5";      // the bullet in Mac Roman
constexpr const char* kClusterEnDash = "\xD0";   // the en dash in Mac Roman
constexpr ResIDT kClusterHeaderTraits = 301;
constexpr ResIDT kClusterRowTraits = 134;
constexpr SInt16 kClusterCopiedSound = 132;
// ColorChanged puts this in the red component when the chosen colour equals kWhite, so a row's
// colour never becomes pure white through the palette.
constexpr UInt16 kClusterWhiteRed = 63300;
// Height that stays in the window in place of the options box while the box is closed.
// DiscloseOptions grows or shrinks the window by the box's height less this band.
constexpr SInt16 kClusterClosedBand = 15;
constexpr const char* kClusterGraphsTitle = "Cluster Graphs";

// The settings fields and check boxes read into the engine by a run.
struct ClusterSettingControl {
    PaneIDT id;
    Cluster::ClusterAttribute attribute;
    // Goes into the assertion text when the control is absent from the window.
    const char* name;
};
// ClusterPopulation reads this table to set the engine, and GetSettings reads it to save the
// controls, so a control added here takes part in both.
constexpr ClusterSettingControl kClusterSettings[] = {
    {'ShTh', Cluster::kShaveThreshold, "minShave"},
    {'ShCh', Cluster::kShaveMinimumChannels, "minShCh"},
    {'SpVS', Cluster::kSeparationMaxValleySize, "valleyHeight"},
    {'SpVW', Cluster::kSeparationValleyWeight, "valleyWeight"},
    {'SpDW', Cluster::kSeparationEventDivisionWeight, "eventWeight"},
    {'DivA', Cluster::kUniDivisionAttempt, "allowUniDiv"},
    {'Div%', Cluster::kUniDivisionPercentile, "divPerc"},
    {'DivN', Cluster::kUniDivisionCount, "divCount"},
    {'HRes', Cluster::kResolution, "hRes"},
    {'MChn', Cluster::kMinChannelDivision, "hMinChan"},
    {'PkFt', Cluster::kFindSimplePeak, "allowSimplePeak"},
    {'PkHt', Cluster::kSPkMinMode, "peakMinMode"},
    {'PkSm', Cluster::kSPkSlopeWidth, "peakWidth"},
    {'PkTS', Cluster::kSPkTriggerSlope, "peakTrigSlop"},
    {'PkFS', Cluster::kSPkFireSlope, "peakFireSlope"},
};

bool ClusterSameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

SString ClusterNumberText(SInt64 n)
{
    SString s;
    s.Append(std::to_string(n).c_str());
    return s;
}


}  // namespace

// Writes a mean as an en dash or one to four plus signs, by fifths of the resolution. The product
// is cut to a whole number and then divided as integers: with resolution 256, a mean of 120 gives
// 600 / 256 = 2, so "++", and a mean of 51 gives 255 / 256 = 0, the dash. A mean at the very top
// would give 5 and is held to 4. A resolution of zero or less also gives the dash, which avoids
// dividing by zero.
SString ClusterLevelText(float mean, SInt32 resolution)
{
    const SInt32 level = resolution > 0 ? SInt32(mean * 5.0f) / resolution : 0;
    if (level <= 0) return SString(kClusterEnDash);
    return SString(std::string(size_t(std::min<SInt32>(level, 4)), '+').c_str());
}

// Sets busy and locks the population for a scope.
class FCluster::StBusy {
public:
    // Keeps the earlier value of the flag, so the end of an inner scope leaves an outer one busy.
    // While the flag is set, AllowSubRemoval refuses to close the window.
    explicit StBusy(FCluster& owner) : fOwner(owner), fWas(owner.fBusy), fLock(owner.fPopulation) { owner.fBusy = true; }
    ~StBusy() { fOwner.fBusy = fWas; }
    StBusy(const StBusy&) = delete;
    StBusy& operator=(const StBusy&) = delete;

private:
    FCluster& fOwner;
    bool fWas;
    StNodeLocker fLock;
};

// ---- construction ---------------------------------------------------------------------------

FCluster::FCluster(FPopulationNode* population) : LCommander(nullptr), fPopulation(population)
{
    // Comes before the table is filled, since the parent's row shows this population's count.
    if (fPopulation != nullptr) fPopulation->RecalculateSelf(false);
    fWindow = LWindow::CreateWindow(kClusterWindowID, this);
    // Without a window the object stays alive but listens to nothing.
    if (fWindow == nullptr) return;
    UWindowsUsher::AddWindow(fWindow);
    if (fPopulation != nullptr) fPopulation->AddListener(this);
    fHistoView = dynamic_cast<FHistoButtonView*>(Pane('Hsts', "fHistoView"));
    fYbyYView = dynamic_cast<FYbyYView*>(Pane('Grfs', "fYbyYView"));
    fClusterTable = dynamic_cast<EditRowTableView*>(Pane('Clus', "fClusterTable"));
    fClusterColor = dynamic_cast<SPopUpPalette*>(Pane('Colr', "fClusterColor"));
    fClusterNumber = dynamic_cast<SCaption*>(Pane('NClu', "fClusterNumber"));
    fGateButton = Pane('Cre8', "fGateButton");
    // The result isn't kept: the call is there to report a window that lacks this pane.
    Pane('Stbl', "scroll");
    if (fHistoView != nullptr) {
        fHistoView->SetUpButtons(fPopulation);
        fHistoView->AddListener(this);
    }
    if (fYbyYView != nullptr && fPopulation != nullptr) fYbyYView->SetWorkspace(fPopulation->GetWorkspace());
    if (fClusterTable != nullptr) {
        fClusterTable->AddListener(this);
        // Names are typed in the table through this field. AllowEdit decides which rows may be
        // edited, and TableEdited passes the new name on to the node.
        fClusterTable->AttachEditField('SNam');
        fClusterTable->fSingleColumn = true;
        fClusterTable->SetEditedColumn(kClusterColName);
        fClusterTable->fEditOnActivate = false;
        // Rows are chosen by click for gates, colours and showing.
        fClusterTable->SetSelectOnClick(true);
    }
    if (fClusterColor != nullptr) fClusterColor->AddListener(this);

    // Must be set before the table is filled and the graphs are set up, since both read it for the
    // parent's mark and colour.
    fShowParent = true;
    fHighlight = false;
    // Reads the box and sets fHighlight from it, so the false above lasts only if the box is
    // missing.
    Highlight();
    FillClusterInformation();
    // ButtonChanged enables 'Comp' at the end of construction. 'Join' waits for a run, and 'Cre8'
    // is set from the selection by SetGateButton.
    EnableButton('Comp', false);
    EnableButton('Join', false);
    EnableButton('Cre8', false);
    SetUpGraphs();
    SetGateButton();

    FWorkspace* workspace = fPopulation != nullptr ? fPopulation->GetWorkspace() : nullptr;
    // Commands this window passes up go to the workspace when there is one, otherwise to the
    // application.
    SetSuperCommander(workspace != nullptr ? static_cast<LCommander*>(workspace) : LApplication::GetApplication());
    fWindow->Activate();
    fWindow->Enable();
    LinkListenerToBroadcastersDeep(this, fWindow);
    if (workspace != nullptr) workspace->ShoulderToShoulder(fWindow, false);
    fWindow->Show();
    fWindow->Select();

    if (fHistoView != nullptr) {
        // Starts with all parameters chosen. The direct call to ButtonChanged then gives the
        // graphs their parameters and enables 'Comp'.
        fHistoView->SelectAll();
        ButtonChanged();
    }
    CloseTriangle();
}

FCluster::~FCluster()
{
    // A window still open goes first, while this object is whole: its panes
    // tell their listeners that they die.
    if (fWindow != nullptr) {
        // The order matters: listening stops first so the dying panes' messages don't reach this
        // object, and the pointers are cleared before the window is deleted so nothing here can
        // use a dead pane. After a normal close fWindow is already null and this block is skipped.
        StopListening();
        if (fYbyYView != nullptr) fYbyYView->SetBeingDeleted();
        UWindowsUsher::RemoveWindow(fWindow);
        LWindow* window = fWindow;
        ForgetPanes();
        delete window;
    }
}

void FCluster::ForgetPanes()
{
    fWindow = nullptr;
    fHistoView = nullptr;
    fYbyYView = nullptr;
    fClusterTable = nullptr;
    fClusterColor = nullptr;
    fClusterNumber = nullptr;
    fGateButton = nullptr;
}

// Finds a pane and reports its absence under checkName, then still returns null, so callers have
// to test the result. EnableButton looks panes up itself because it passes over a missing one
// silently.
LPane* FCluster::Pane(PaneIDT id, const char* checkName) const
{
    LPane* pane = fWindow != nullptr ? fWindow->FindPaneByID(id) : nullptr;
    if (pane == nullptr) AssertionFailed(checkName, kClusterWindowSource, __LINE__);
    return pane;
}

void FCluster::EnableButton(PaneIDT id, bool enabled)
{
    LPane* pane = fWindow != nullptr ? fWindow->FindPaneByID(id) : nullptr;
    if (pane == nullptr) return;
    if (enabled)
        pane->Enable();
    else
        pane->Disable();
}

// A missing table or cell reads as empty text, which the callers take as "not marked".
SString FCluster::Cell(SInt32 row, SInt32 column) const
{
    const SString* cell = fClusterTable != nullptr ? fClusterTable->GetCell(row, column) : nullptr;
    return cell != nullptr ? *cell : SString();
}

void FCluster::SetCell(SInt32 row, SInt32 column, const SString& text)
{
    // A negative row is ignored. FillClusterInformation builds its rows through this method after
    // clearing the table.
    if (fClusterTable == nullptr || row < 0) return;
    (*(*fClusterTable)[row])[column]->Assign(text);
}

// ---- commands and messages ------------------------------------------------------------------

Boolean FCluster::ObeyCommand(CommandT command, void*)
{
    // Commands share the switch with pane messages but carry no data, which is one reason the
    // cases below test param before using it.
    ListenToMessage(MessageT(command), nullptr);
    return true;
}

void FCluster::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark, Str255 name)
{
    if (command == cmd_Print || command == cmd_Copy) {
        enabled = true;
        usesMark = false;
        return;
    }
    LCommander::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void FCluster::ListenToMessage(MessageT message, void* param)
{
    switch (message) {
    case 'Comp': ClusterPopulation(); break;
    case 'Join': JoinPopulations(); break;
    case 'Cre8': CreateGates(); break;
    case kHistoButtonsChanged: ButtonChanged(); break;
    case 'SelA':
        if (fHistoView != nullptr) {
            // The state is a fraction of the buttons: at 1.0 all are on and the click turns them
            // off. With even one off, the click turns them all on.
            if (fHistoView->GetButtonStates(nullptr) >= 1.0f)
                fHistoView->UnselectAll();
            else
                fHistoView->SelectAll();
            ButtonChanged();
        }
        break;
    case 'ShoH':
        if (LPane* box = Pane('ShoH', "showHis"); box != nullptr && fYbyYView != nullptr)
            fYbyYView->SetShowHistograms(box->GetValue() != 0);
        break;
    case 'BigD': Highlight(); break;
    case 'Colr': ColorChanged(); break;
    case 'CTab': CopyTable(); break;
    case 'Tri1': DiscloseOptions(); break;
    case 'Help': LaunchHelpUrl(kClusterHelpPage); break;
    case 'Copy':
    case 'Save':
    case 'Exec':
    case 'Prin':
    case 'SciB': DoOutput(message); break;
    case cmd_Print: DoOutput('Prin'); break;
    case cmd_Copy: DoOutput('Copy'); break;
    case msg_ERTVAboutToEdit:
        // The row is passed by reference inside the table's own record, so AllowEdit can refuse
        // the edit by changing it there.
        if (param != nullptr) AllowEdit(static_cast<RTVCell*>(param)->row);
        break;
    case msg_ERTVCellChanged: TableChanged(); break;
    case msg_ERTVPreChange:
        // The text is the table's own string. TableEdited may replace it with a unique name before
        // it goes into the cell.
        if (param != nullptr) TableEdited(*static_cast<SString*>(param));
        break;
    case msg_ERTVSelectionChanged: TableSelection(); break;
    case msg_RTVDoubleClickRecord:
        if (param != nullptr) DoubleClickTable(static_cast<RTVDoubleClickRecord*>(param)->row);
        break;
    case msg_BroadcasterDied: CheckGatedPopulations(param); break;
    default: break;
    }
}

Boolean FCluster::AllowSubRemoval(LCommander* sub)
{
    // Handles the closing of this window and leaves other subcommanders to the base class.
    if (fWindow == nullptr || sub != static_cast<LCommander*>(fWindow)) return LCommander::AllowSubRemoval(sub);
    // Refuses to close while a run holds StBusy or the graphs are executing, since both still use
    // this object and its panes.
    if (fBusy || (fYbyYView != nullptr && fYbyYView->IsExecuting())) return false;
    UWindowsUsher::RemoveWindow(fWindow);
    StopListening();
    if (fYbyYView != nullptr) fYbyYView->SetBeingDeleted();
    // The window is left to the caller to destroy. With fWindow null, the destructor won't delete
    // it a second time.
    ForgetPanes();
    // Deletion is scheduled instead of done here because this method is still running on the
    // object.
    if (auto* app = dynamic_cast<QyntelApp*>(LApplication::GetApplication())) app->ScheduleDeleteObject(this);
    return true;
}

// ---- runs -----------------------------------------------------------------------------------

void FCluster::ClusterPopulation()
{
    if (fWindow == nullptr) return;
    StBusy busy(*this);
    // Old clusters leave the engine, the table and the graphs before the settings are read, so a
    // run that stops early shows no stale rows.
    fCluster.ClearClusters();
    FillClusterInformation();
    SetUpGraphs();
    for (const ClusterSettingControl& setting : kClusterSettings) {
        LPane* pane = fWindow->FindPaneByID(setting.id);
        if (pane == nullptr) {
            AssertionFailed((std::string("[") + setting.name + "]").c_str(), kClusterWindowSource, __LINE__);
            // One missing control ends the run before the engine starts. StBusy still restores the
            // flag and releases the lock on the way out.
            return;
        }
        // Edit fields give their number. Other controls, such as check boxes, give 1 or 0.
        if (auto* field = dynamic_cast<LEditField*>(pane))
            fCluster.SetAttribute(setting.attribute, GetFloatingValue(field));
        else
            fCluster.SetAttribute(setting.attribute, pane->GetValue() != 0 ? 1.0f : 0.0f);
    }
    SStringArray names;
    GetParameters(names, nullptr);
    fCluster.CreateClusters(fPopulation, names);
    // The field shows the resolution the run used.
    if (auto* res = dynamic_cast<LEditField*>(fWindow->FindPaneByID('HRes')); res != nullptr && fCluster.GetNParms() > 0)
        res->SetDescriptor(ClusterNumberText(fCluster.GetResolution()).PStr());
    EnableButton('Join', true);
    EnableButton('Cre8', true);
    FillClusterInformation();
    SetUpGraphs();
}

void FCluster::JoinPopulations()
{
    if (fWindow == nullptr) return;
    StBusy busy(*this);
    // Refilling rebuilds the cluster rows with empty gated marks. Populations gated earlier stay
    // in the workspace, but their rows no longer stand for them and their graphs are dropped.
    FillClusterInformation();
    SetUpGraphs();
    auto* minC = dynamic_cast<LEditField*>(Pane('MinC', "minClus"));
    auto* sdSum = dynamic_cast<LEditField*>(Pane('JsdS', "sdSumFactor"));
    if (minC == nullptr || sdSum == nullptr) return;
    // The count is cut to a whole number, so 3.7 typed in the field becomes 3.
    fCluster.SetAttribute(Cluster::kMinClusters, float(SInt32(GetFloatingValue(minC))));
    fCluster.SetAttribute(Cluster::kSDSumFactor, GetFloatingValue(sdSum));
    fCluster.JoinClusters();
    FillClusterInformation();
    SetUpGraphs();
    EnableButton('Cre8', true);
}

void FCluster::CreateGates()
{
    if (fClusterTable == nullptr) return;
    StBusy busy(*this);
    for (SInt32 row = kClusterFirstRow; row < fClusterTable->GetNRows(); ++row) {
        // A row that already has its gate is skipped, so pressing the button twice doesn't create
        // a second population for it.
        if (!fClusterTable->GetRowSelected(row) || IsGated(row)) continue;
        // The table is sorted by events, so a row's position doesn't identify its cluster. The
        // label column does, and it is read back from its text here.
        const SInt32 label = std::atoi(StdOfSString(Cell(row, kClusterColLabel)).c_str());
        FPopulationNode* node = nullptr;
        fCluster.CreateSubsets(label, node, SString());
        // The node is returned through the reference argument. If it stays null, the row is left
        // ungated.
        if (node == nullptr) continue;
        // Lets CheckGatedPopulations clear the row's mark when this node dies.
        node->AddListener(this);
        SString name;
        node->GetName(name);
        // The row must carry the node's own name, because GetNode finds the node by comparing
        // names.
        SetCell(row, kClusterColName, name);
        SetCell(row, kClusterColGated, SString(kClusterDot));
        SetCell(row, kClusterColShow, SString(kClusterDot));
    }
    TableChanged();
    SetUpGraphs();
    TableSelection();
}

// Collects the names of the parameters whose buttons are on, in sample order, and if asked a
// parallel list of labels: the stain, or the name where there is no stain. It also updates the
// caption of the select button. Without a view, population or sample, the lists come back empty.
void FCluster::GetParameters(SStringArray& names, SStringArray* labels)
{
    names.Clear();
    if (labels != nullptr) labels->Clear();
    if (fHistoView == nullptr || fPopulation == nullptr) return;
    FSample* sample = fPopulation->ParentSample();
    if (sample == nullptr) return;
    SInt32 shown = 0, total = 0;
    fHistoView->GetParmCt(total, shown);
    // At least one element, so that data() has storage to point to even when no button is shown.
    std::vector<unsigned char> states(size_t(std::max<SInt32>(shown, 1)), 0);
    const float fraction = fHistoView->GetButtonStates(states.data());
    if (LPane* select = Pane('SelA', "selButton"))
        select->SetDescriptor(SString(fraction >= 1.0f ? "Unselect All" : "Select All").PStr());
    SInt32 button = 0;
    for (SInt32 i = 0; i < sample->GetNParms() && button < shown; ++i) {
        // Parameters that the view leaves out have no button, so the two counters drift apart. If
        // parameter 1 of 0 to 3 is left out, buttons 0, 1 and 2 stand for parameters 0, 2 and 3.
        if (!fHistoView->ParmView(i)) continue;
        const bool selected = states[size_t(button++)] != 0;
        if (!selected) continue;
        GParameter* p = sample->GetParm(SInt16(i), false);
        if (p == nullptr) continue;
        *names[SStringArray::NextNewElement] = p->Name();
        if (labels != nullptr) *(*labels)[SStringArray::NextNewElement] = p->Stain().IsEmpty() ? p->Name() : p->Stain();
    }
}

void FCluster::ButtonChanged()
{
    EnableButton('Comp', true);
    SStringArray names;
    GetParameters(names, nullptr);
    if (fYbyYView != nullptr) fYbyYView->SetParameters(names);
}

// ---- the table ------------------------------------------------------------------------------

void FCluster::FillClusterInformation()
{
    // Rebuilds the whole table from the engine: header in row 0, parent in row 1, clusters below.
    // Gated marks and edited names of cluster rows are lost, so callers follow it with SetUpGraphs
    // to bring the graphs into line.
    if (fClusterTable == nullptr) return;
    fClusterTable->Clear();
    fClusterTable->SetGrid(1, 1, RGBColor{0, 0, 0});
    fClusterTable->SetSpacing(1, 1, 2, 2);
    fClusterTable->AllowMultipleSelect(true);
    // The clusters a person counts: populations, not the single outlying
    // events the division isolates (the table still lists those).
    if (fClusterNumber != nullptr)
        fClusterNumber->SetDescriptor(ClusterNumberText(fCluster.CountPopulationClusters()));

    struct Row {
        SInt32 events;
        SInt32 label;
        std::vector<float> means;
    };
    std::vector<Row> rows;
    // The engine counts its groups from 1. A group it can't deliver is passed over.
    for (SInt32 i = 1; i <= fCluster.CountGroups(); ++i) {
        ClusterGroup group;
        SInt32 label = 0;
        if (!fCluster.GetClusterByIndex(i, group, label)) continue;
        Row row{group.eventCount, label, {}};
        for (const ClusterGroupParameter& p : group.parameters) row.means.push_back(p.mean);
        rows.push_back(std::move(row));
    }
    // Largest cluster first. The stable sort keeps the engine's order among clusters with equal
    // counts.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.events > b.events; });
    // Cuts the list after sorting, so the clusters dropped for lack of rows are the smallest.
    if (rows.size() > size_t(kClusterLastRow - 1)) rows.resize(size_t(kClusterLastRow - 1));

    SStringArray names, labels;
    GetParameters(names, &labels);
    // The header and the parent.
    SetCell(0, kClusterColGated, SString("Gated"));
    SetCell(0, kClusterColShow, SString("Show"));
    SetCell(0, kClusterColEvents, SString("Events"));
    SetCell(0, kClusterColName, SString("Name"));
    SetCell(0, kClusterColLabel, SString());
    const SStringArray& used = fCluster.GetParameterNames();
    // After a run, the columns must follow the parameters the engine used, since the means come in
    // that order and the buttons may have changed since. Before a run, the chosen buttons give the
    // titles.
    const bool fromRun = fCluster.GetNParms() > 0 && !rows.empty();
    const SInt32 columns = fromRun ? used.GetCount() : labels.GetCount();
    for (SInt32 c = 0; c < columns; ++c) {
        SString title = fromRun ? *used[c] : *labels[c];
        // The engine knows parameters by name, so the stain for the title is looked up in the
        // sample. The name stays as the title if the parameter isn't found or has no stain.
        if (fromRun && fPopulation != nullptr && fPopulation->ParentSample() != nullptr)
            if (GParameter* p = fPopulation->ParentSample()->FindParmByName(*used[c], false); p != nullptr && !p->Stain().IsEmpty())
                title = p->Stain();
        SetCell(0, kClusterColFirstLevel + c, title);
    }
    fClusterTable->SetRowTextTraits(0, kClusterHeaderTraits);
    SetCell(1, kClusterColGated, SString(kClusterDot));
    SetCell(1, kClusterColShow, SString(fShowParent ? kClusterDot : ""));
    SetCell(1, kClusterColEvents, ClusterNumberText(fPopulation != nullptr ? fPopulation->Count(true) : 0));
    SetCell(1, kClusterColName, SString("(Parent)"));
    SetCell(1, kClusterColLabel, SString());
    fClusterTable->SetRowTextTraits(1, kClusterRowTraits);
    SetRowColor(1, kGray7);
    for (size_t i = 0; i < rows.size(); ++i) {
        const SInt32 row = SInt32(i) + kClusterFirstRow;
        SetCell(row, kClusterColGated, SString());
        SetCell(row, kClusterColShow, SString());
        SetCell(row, kClusterColEvents, ClusterNumberText(rows[i].events));
        SString name("Cluster #");
        // With the header and the parent above, row 2 becomes "Cluster #1". The number is a rank
        // by size, not the engine's label.
        name.Append(std::to_string(row - 1).c_str());
        SetCell(row, kClusterColName, name);
        SetCell(row, kClusterColLabel, ClusterNumberText(rows[i].label));
        // Column c of the means falls under title c, set above from the same run.
        for (size_t c = 0; c < rows[i].means.size(); ++c)
            SetCell(row, kClusterColFirstLevel + SInt32(c), ClusterLevelText(rows[i].means[c], fCluster.GetResolution()));
        fClusterTable->SetRowTextTraits(row, kClusterRowTraits);
        const RGBColor color = fYbyYView != nullptr ? fYbyYView->GetPopulationColor(row) : kGray7;
        SetRowColor(row, color);
        if (fYbyYView != nullptr) fYbyYView->SetPopulationColor(color, row, true);
    }
    fClusterTable->SetTableRowHeight(11);
    TableChanged();
    fClusterTable->RowsChanged();
}

RGBColor FCluster::RowColor(SInt32 row) const
{
    // A row's colour is stored nowhere but in its text traits. Hiding a population leaves it
    // untouched, so the colour is still there when the population is shown again.
    return fClusterTable != nullptr ? fClusterTable->GetRowTextTraits(row).color : kGray7;
}

void FCluster::SetRowColor(SInt32 row, const RGBColor& color)
{
    if (fClusterTable == nullptr) return;
    // Reads the traits first and changes the colour alone, so the row's font settings survive.
    TextTraitsRecord traits = fClusterTable->GetRowTextTraits(row);
    traits.color = color;
    fClusterTable->SetRowTextTraits(row, traits);
}

void FCluster::TableChanged()
{
    if (fClusterTable == nullptr) return;
    fClusterTable->SizeWidthsToText(0);
    // Must follow the fitting of widths, which would otherwise open the label column. The column
    // is hidden but still holds the labels that CreateGates needs.
    fClusterTable->SetColWidth(kClusterColLabel, 0);
    fClusterTable->Refresh();
}

// Gives the row's position among the graphs' populations, counted from 1, or 0 for a row that has
// none. With the parent in row 1 and rows 3 and 5 gated, row 5 gives 3 and row 4 gives 0. It
// agrees with SetUpGraphs because both go through the gated rows from the top down.
SInt32 FCluster::GatedIndex(SInt32 row) const
{
    if (row <= 0 || fClusterTable == nullptr || !IsGated(row)) return 0;
    SInt32 index = 0;
    for (SInt32 r = 1; r <= row; ++r)
        if (IsGated(r)) ++index;
    return index;
}

// Looks for a child of the clustered population whose name equals the text in the row's name cell,
// and returns the first match or null. The cell and the node must therefore be renamed together,
// as TableEdited does.
FPopulationNode* FCluster::GetNode(SInt32 row) const
{
    if (fPopulation == nullptr) return nullptr;
    const SString name = Cell(row, kClusterColName);
    for (TwistListNode* child = fPopulation->Child(0); child != nullptr; child = child->Next(0)) {
        auto* population = dynamic_cast<FPopulationNode*>(child);
        if (population == nullptr) continue;
        SString childName;
        population->GetName(childName);
        if (childName.IsEqual(name)) return population;
    }
    return nullptr;
}

void FCluster::SetUpGraphs()
{
    if (fYbyYView == nullptr || fClusterTable == nullptr) return;
    // Keeps the parent in position 1 and rebuilds those after it. The parent is inserted only when
    // the view has no populations.
    fYbyYView->DeletePopulationsAfter(1);
    if (fYbyYView->GetNPopulations() == 0)
        fYbyYView->InsertPopulation(fPopulation, fShowParent ? RowColor(1) : gColorOfNoFill, 1);
    for (SInt32 row = kClusterFirstRow; row < fClusterTable->GetNRows(); ++row) {
        if (!IsGated(row)) continue;
        const bool shown = !Cell(row, kClusterColShow).IsEmpty();
        // A hidden population is still inserted, with no fill, so the ones after it keep the
        // positions that GatedIndex works out.
        fYbyYView->InsertPopulation(GetNode(row), shown ? RowColor(row) : gColorOfNoFill,
                                    fYbyYView->GetNPopulations() + 1);
    }
    TableChanged();
}

void FCluster::TableSelection()
{
    if (fClusterTable == nullptr) return;
    const SInt32 selected = fClusterTable->SelectionCount();
    if (fClusterColor != nullptr) {
        // The palette reports its new value: that is no colour choice.
        const bool was = fSettingPalette;
        fSettingPalette = true;
        // Several rows may differ in colour, so the palette falls back to value 0. With no row
        // selected it is left as it was.
        if (selected > 1)
            fClusterColor->SetValue(0);
        else if (selected == 1)
            fClusterColor->SetColor(RowColor(fClusterTable->GetFirstSelected()));
        fSettingPalette = was;
    }
    SetGateButton();
    if (fHighlight && fYbyYView != nullptr) {
        fYbyYView->SetAllHighlightsOff();
        // Starts at the parent's row. Selected rows without a gate have index 0 and nothing to
        // highlight.
        for (SInt32 row = 1; row < fClusterTable->GetNRows(); ++row)
            if (fClusterTable->GetRowSelected(row))
                if (const SInt32 index = GatedIndex(row); index > 0) fYbyYView->SetPopulationHighlight(index, true);
        fYbyYView->Refresh();
    }
}

void FCluster::Highlight()
{
    LPane* box = Pane('BigD', "high");
    if (box == nullptr) return;
    // Turning the box on takes the highlights from the present selection, and turning it off
    // clears them all.
    fHighlight = box->GetValue() != 0;
    if (fHighlight)
        TableSelection();
    else if (fYbyYView != nullptr) {
        fYbyYView->SetAllHighlightsOff();
        fYbyYView->Refresh();
    }
}

void FCluster::SetGateButton()
{
    if (fClusterTable == nullptr) return;
    bool any = false;
    // Stops at the first selected row without a gate, since one is enough to enable the button.
    for (SInt32 row = kClusterFirstRow; row < fClusterTable->GetNRows() && !any; ++row)
        any = fClusterTable->GetRowSelected(row) && !IsGated(row);
    EnableButton('Cre8', any);
}

void FCluster::ColorChanged()
{
    if (fClusterColor == nullptr || fClusterTable == nullptr || fSettingPalette) return;
    RGBColor color = fClusterColor->GetColor();
    if (ClusterSameColor(color, kWhite)) color.red = kClusterWhiteRed;
    for (SInt32 row = 1; row < fClusterTable->GetNRows(); ++row) {
        if (!fClusterTable->GetRowSelected(row) || ClusterSameColor(RowColor(row), color)) continue;
        SetRowColor(row, color);
        // A hidden gated cluster takes the new colour in the table but not in the graphs, where it
        // would reappear. DoubleClickTable applies the stored colour when it is shown again.
        if (row == 1 || !Cell(row, kClusterColShow).IsEmpty() || !IsGated(row))
            if (const SInt32 index = GatedIndex(row); index > 0 && fYbyYView != nullptr)
                fYbyYView->SetPopulationColor(color, index, false);
    }
    fClusterTable->Refresh();
}

void FCluster::DoubleClickTable(SInt32)
{
    if (fClusterTable == nullptr || fYbyYView == nullptr) return;
    // Acts on the whole selection, not on the row passed in, and switches each gated row by its
    // own state. With one shown and one hidden row selected, they trade places.
    for (SInt32 row = 1; row < fClusterTable->GetNRows(); ++row) {
        if (!fClusterTable->GetRowSelected(row)) continue;
        const SInt32 index = GatedIndex(row);
        if (index == 0) continue;
        const bool shown = !Cell(row, kClusterColShow).IsEmpty();
        SetCell(row, kClusterColShow, SString(shown ? "" : kClusterDot));
        // Hiding sets the fill to none and doesn't remove the population, so the other
        // populations' positions don't change.
        fYbyYView->SetPopulationColor(shown ? gColorOfNoFill : RowColor(row), index, false);
        // Kept apart from the cell because FillClusterInformation clears the table and writes the
        // parent's mark anew from this field.
        if (row == 1) fShowParent = !shown;
    }
    fClusterTable->Refresh();
}

void FCluster::AllowEdit(SInt32& row)
{
    // A row of -1 tells the table not to edit. The header, the parent and clusters without a gate
    // have no node here to rename.
    if (row <= 1 || !IsGated(row)) row = -1;
}

void FCluster::TableEdited(const SString& name)
{
    if (fClusterTable == nullptr) return;
    const SInt32 row = fClusterTable->GetEditedRow();
    if (row < 0) {
        AssertionFailed("false", kClusterWindowSource, __LINE__);
        return;
    }
    // Works because the cell still holds the old name at this point: the message comes before the
    // change, and GetNode searches by the cell's text.
    FPopulationNode* node = GetNode(row);
    if (node == nullptr) return;
    SString unique = name;
    // Unique among the clustered population's children, the node's siblings.
    if (fPopulation != nullptr) fPopulation->EnsureUniqueName(unique);
    node->SetName(unique);
    // The table shows the name the node took.
    const_cast<SString&>(name).Assign(unique);
}

void FCluster::CheckGatedPopulations(void* dying)
{
    // The pointer is compared as an LBroadcaster, the base through which the node announces its
    // death, because the address of that base may differ from the node's own.
    if (dying == static_cast<LBroadcaster*>(fPopulation)) {
        if (fYbyYView != nullptr) fYbyYView->DeletePopulationsAfter(0);
        StopListening();
        // The window may stay open after this, so methods that use the population have to test it
        // for null.
        fPopulation = nullptr;
        return;
    }
    if (fClusterTable == nullptr) return;
    // The dying node is still a child: look past it.
    for (SInt32 row = kClusterFirstRow; row < fClusterTable->GetNRows(); ++row) {
        if (!IsGated(row)) continue;
        FPopulationNode* node = GetNode(row);
        // A gated row whose node can't be found by name loses its mark too, as happens when the
        // node was renamed elsewhere.
        if (node == nullptr || static_cast<LBroadcaster*>(node) == dying) SetCell(row, kClusterColGated, SString());
    }
    TableChanged();
    // Rebuilds the graphs from the marks that remain, which drops the dying node's population.
    SetUpGraphs();
}

void FCluster::CopyTable()
{
    if (fClusterTable != nullptr) fClusterTable->PutOnClipboard(SString("\t"), SString("\r"), 0);
}

// ---- output ---------------------------------------------------------------------------------

void FCluster::DoOutput(UInt32 kind)
{
    // No picture is taken while the graphs are executing.
    if (fYbyYView == nullptr || fYbyYView->IsExecuting()) return;
    if (fClusterTable != nullptr) fClusterTable->ClearAllSelections(true);
    std::unique_ptr<Pic> picture(fYbyYView->GetPic());
    if (picture == nullptr) return;
    picture->SetTitle(SString(kClusterGraphsTitle));
    FWorkspace* workspace = fPopulation != nullptr ? fPopulation->GetWorkspace() : nullptr;
    // Passed on as a callable that builds the title from the population's name: for a population
    // named "Lymphocytes" it gives "Lymphocytes: Cluster Graphs".
    auto notebookName = [this] {
        SString name;
        if (fPopulation != nullptr) fPopulation->GetName(name);
        name.Append(": ");
        name.Append(kClusterGraphsTitle);
        return name;
    };
    if (kind == 'Prin') {
        // The printout carries the table after the graphs.
        PicList pages(Rect{0, 0, 0, 0}, "test");
        // Read before release() below, after which the pointer here is empty. Inside the call, the
        // order of evaluating the arguments would not be certain.
        const Rect graphs = picture->BoundingRect(false);
        pages.AddPic(picture.release(), graphs, 0x7FFFFFFF);
        if (fClusterTable != nullptr)
            if (Pic* table = fClusterTable->GetPic()) pages.AddPic(table, table->BoundingRect(false), 0x7FFFFFFF);
        OutputPicture(&pages, kind, workspace, SString(kClusterGraphsTitle), notebookName, true);
        return;
    }
    // Only lends the picture, which this method's unique_ptr frees afterwards.
    OutputPicture(picture.get(), kind, workspace, SString(kClusterGraphsTitle), notebookName);
    if (kind == 'Copy') PlaySound(true, kClusterCopiedSound);
}

// ---- opened again on a rebuilt workspace ----------------------------------------------------

FWorkspace* FCluster::ShownWorkspace()
{
    return fPopulation != nullptr ? fPopulation->GetWorkspace() : nullptr;
}

WindowAgain FCluster::Again()
{
    // Records the population and a function that opens the window again on its counterpart. The
    // settings are captured by value, so the function doesn't depend on this object still being
    // alive. Clusters aren't carried over: the new window has the old settings and needs a fresh
    // run.
    WindowAgain again;
    again.nodes.push_back(fPopulation);
    again.open = [settings = GetSettings()](FWorkspace&, const std::vector<FAnalysisNode*>& nodes) -> LWindow* {
        // The first node answers to the population pushed above. If it is null or of another type,
        // no window is opened.
        auto* population = dynamic_cast<FPopulationNode*>(nodes.front());
        if (population == nullptr) return nullptr;
        auto* cluster = new FCluster(population);
        cluster->ApplySettings(settings);
        return cluster->GetWindow();
    };
    return again;
}

// Saves the chosen parameters by name, edit fields as the text typed and other controls as values.
// A missing pane is left out, and the order of ids is the order in which ApplySettings sets them
// again.
FCluster::Settings FCluster::GetSettings()
{
    Settings s;
    GetParameters(s.parameters, nullptr);
    std::vector<PaneIDT> ids;
    for (const ClusterSettingControl& setting : kClusterSettings) ids.push_back(setting.id);
    // The disclosure last: it sizes the window for the box it shows.
    for (PaneIDT id : {PaneIDT('MinC'), PaneIDT('JsdS'), PaneIDT('ShoH'), PaneIDT('BigD'), PaneIDT('Tri1')})
        ids.push_back(id);
    for (PaneIDT id : ids) {
        LPane* pane = fWindow != nullptr ? fWindow->FindPaneByID(id) : nullptr;
        if (auto* field = dynamic_cast<LEditField*>(pane)) {
            Str255 text;
            field->GetDescriptor(text);
            s.texts.emplace_back(id, SString(text));
        } else if (pane != nullptr) {
            s.values.emplace_back(id, pane->GetValue());
        }
    }
    return s;
}

void FCluster::ApplySettings(const Settings& s)
{
    if (fWindow == nullptr) return;
    for (const auto& [id, text] : s.texts)
        if (LPane* pane = fWindow->FindPaneByID(id)) pane->SetDescriptor(text.PStr());
    // Each box tells this window, which follows it.
    for (const auto& [id, value] : s.values)
        if (LPane* pane = fWindow->FindPaneByID(id)) pane->SetValue(value);
    if (fHistoView == nullptr || fPopulation == nullptr || fPopulation->ParentSample() == nullptr) return;
    FSample* sample = fPopulation->ParentSample();
    // Keeps the view from reacting to the buttons one by one. The single ButtonChanged at the end
    // passes the whole choice on.
    fHistoView->StopListening();
    for (SInt32 k = 0; FHistogramButton* button = fHistoView->GetButton(k); ++k) {
        const SInt32 index = fHistoView->ParmIndexOfButton(k);
        GParameter* p = index >= 0 ? sample->GetParm(SInt16(index), false) : nullptr;
        bool chosen = false;
        // Matches by name, since a parameter may stand at another index in the new sample. A
        // button whose parameter isn't found is turned off.
        for (SInt32 i = 0; p != nullptr && i < s.parameters.GetCount() && !chosen; ++i)
            chosen = s.parameters[i]->IsEqual(p->Name());
        button->SetValue(chosen ? 1 : 0);
        button->Refresh();
    }
    fHistoView->StartListening();
    ButtonChanged();
}

// ---- the options --------------------------------------------------------------------------

void FCluster::DiscloseOptions()
{
    // CloseTriangle sets the flag while it moves the triangle, so the message from that change
    // does nothing here.
    if (fLayoutChange || fWindow == nullptr) return;
    LPane* triangle = Pane('Tri1', "Tri1");
    LPane* box = Pane('Box1', "Box1");
    LPane* enclosure = Pane('Enc1', "Enc1");
    if (triangle == nullptr || box == nullptr || enclosure == nullptr) return;
    LPane* caption = fWindow->FindPaneByID('Cap1');
    SDimension16 size{};
    box->GetFrameSize(size);
    // Nothing when the box already shows the triangle's state.
    const bool open = triangle->GetValue() != 0;
    if (open == bool(box->IsVisible())) return;
    SInt16 h = 0;
    if (open) {
        if (caption != nullptr) caption->Hide();
        box->Show();
        // Negative when opening, positive when closing. For a box 115 high, opening gives 15 - 115
        // = -100: the window's bottom moves down by 100 and ResizeGraph moves the lower panes down
        // by the same amount. Closing gives 100 and reverses both.
        h = SInt16(kClusterClosedBand - size.height);
    } else {
        if (caption != nullptr) caption->Show();
        box->Hide();
        h = SInt16(size.height - kClusterClosedBand);
    }
    Rect bounds;
    fWindow->GetGlobalBounds(bounds);
    bounds.bottom = SInt16(bounds.bottom - h);
    fWindow->DoSetBounds(bounds);
    ResizeGraph(h);
}

void FCluster::ResizeGraph(SInt16 h)
{
    if (fWindow == nullptr) return;
    // The graphs follow the window by their binding; the panes below the
    // settings take up the room the box leaves.
    for (PaneIDT id : {PaneIDT('Stbl'), PaneIDT('Enc1'), PaneIDT('Div2'), PaneIDT('CTab')})
        if (LPane* pane = fWindow->FindPaneByID(id)) pane->MoveBy(0, SInt16(-h), false);
    fWindow->Refresh();
}

void FCluster::CloseTriangle()
{
    LPane* triangle = Pane('Tri1', "Tri1");
    if (triangle == nullptr) return;
    // The layout is done once, by the direct call below. That call is needed because a triangle
    // already at 0 might send no message while the box is still open.
    fLayoutChange = true;
    triangle->SetValue(0);
    fLayoutChange = false;
    DiscloseOptions();
}
