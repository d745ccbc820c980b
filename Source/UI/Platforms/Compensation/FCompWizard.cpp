// The compensation wizard's window: building it, the control rows, the
// commands and messages, the refresh after every change, and closing.
#include "Source/UI/Platforms/Compensation/FCompWizard.h"

#include "Platform/Framework/LPeriodical.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SSeparatorBar.h"
#include "SClass/PanesAndViews/SWindowBounds.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Platforms/Compensation/CompWizardMath.h"
#include "Source/UI/Platforms/Compensation/CompWizList.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <string>
#include <strings.h>
#include <vector>

// In the primary color column this text marks a row as a universal negative; IsUniversalNegative
// and Sort compare the cell with it.
const char* const kUnstained = "Unstained";
const char* const kClearEntry = "(Clear Entry)";
const char* const kOpenGraphic = "Open Graphic";
const char* const kSampleGateSeparator = " : ";
const char* const kApplyTo = "Apply to ";
const char* const kCleanedGatePrefix = "cw_";
const char* const kManualGatePrefix = "mcw_";
const char* const kScatterGateSuffix = "Size";
const char* const kWizLUMatrixName = "QY Wizard Matrix (temporary)";
const char* const kWizQRMatrixName = "*QY Wizard Matrix (temporary)";
const char* const sLasers = "DUVIBGYORMF";

SStringArray gPreviouslyDefinedCompNames;
TSArray<double> gQRWeights;

namespace {

constexpr char kCompWizBullet = '\xA5';
constexpr ResIDT kCompWizHeaderTraits = 133;
constexpr ResIDT kCompWizRowTraits = 138;

bool sCompWizSameNameNoticeShown = false;
bool sCompWizTooFewFluorsNoticeShown = false;

// Holds the addresses of the existing wizards: the constructor adds one and the destructor erases
// it. IsLive only compares addresses, so it can be asked about a wizard that is already gone.
std::vector<const FCompWizard*>& LiveCompWizards()
{
    static std::vector<const FCompWizard*> sLive;
    return sLive;
}

// Priority of an advice message: a waiting one gives way only to a higher one.
SInt32 CompWizMessagePriority(SInt32 id)
{
    // Equal priority does not replace, so of the no-positive and no-negative messages (30 each)
    // the first one asked for stays, while the no-population message (50) pushes either out.
    switch (id) {
    case kCompWizMsgTooFewColours: return 10;
    case kCompWizMsgColourTwice: return 20;
    case kCompWizMsgNoPositive: return 30;
    case kCompWizMsgNoNegative: return 30;
    case kCompWizMsgComputable: return 10;
    case kCompWizMsgReserved: return 90;
    case kCompWizMsgNoPopulation: return 50;
    default: return 0;
    }
}

// The animated cursor while controls load; the earlier state afterwards.
class StCompWizAnimatedCursor {
public:
    StCompWizAnimatedCursor() : fWas(UCursor::IsAnimated()) { UCursor::SetAnimated(true); }
    ~StCompWizAnimatedCursor() { UCursor::SetAnimated(fWas); }
    StCompWizAnimatedCursor(const StCompWizAnimatedCursor&) = delete;
    StCompWizAnimatedCursor& operator=(const StCompWizAnimatedCursor&) = delete;

private:
    Boolean fWas;
};

// Counts the wizard's commands and messages in progress.
class StCompWizDepth {
public:
    // Commands can nest, hence a count and not a flag. While it is above zero DeleteSelf(true)
    // only notes the request, because a method of the wizard is still on the stack.
    explicit StCompWizDepth(SInt32& depth) : fDepth(depth) { ++fDepth; }
    ~StCompWizDepth() { --fDepth; }
    StCompWizDepth(const StCompWizDepth&) = delete;
    StCompWizDepth& operator=(const StCompWizDepth&) = delete;

private:
    SInt32& fDepth;
};

}  // namespace

// One idle pass after a control of the window asked the wizard to close:
// the control's broadcast has ended by then.
class FCompWizard::DeferredDelete : public LPeriodical {
public:
    // The wizard points here through fDeferredDelete and this object points back. Whichever goes
    // first must cut the link: SpendTime clears it, and the wizard's destructor stops and deletes
    // a pending object.
    explicit DeferredDelete(FCompWizard* wizard) : fWizard(wizard) { StartIdling(); }
    void SpendTime(const EventRecord&) override
    {
        StopIdling();
        // The member is gone after "delete this", so the pointer is copied first. Clearing
        // fDeferredDelete before that keeps the wizard's destructor from deleting this object a
        // second time.
        FCompWizard* wizard = fWizard;
        wizard->fDeferredDelete = nullptr;
        delete this;
        wizard->DeleteSelf(true);
    }

private:
    FCompWizard* fWizard;
};

// ---- building ----------------------------------------------------------------------------------

FCompWizard::FCompWizard(FWorkspace* workspace, TSArray<FSampleNode*>& nodes) : fWorkspace(workspace)
{
    // Listening stays off while the panes are made and filled, so their announcements do not reach
    // a half-built wizard. It is turned on again just before the saved settings are restored.
    StopListening();
    LiveCompWizards().push_back(this);
    TaskApplicationService::Get().AddUsage(kUsageCompWizard, 1);
    if (fWorkspace != nullptr) fWorkspace->AddListener(this);

    GenericPreferences* prefs = fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr;
    fSpecShowRange = PreferenceOrFactory(prefs, CW_SpecShowRange).CW_SpecShowRange;
    fSpecShowAll = PreferenceOrFactory(prefs, CW_SpecShowAll).CW_SpecShowAll;
    fSpecSortDetectors = PreferenceOrFactory(prefs, CW_SpecSortDetectors).CW_SpecSortDetectors;
    fSpecSortLaser = PreferenceOrFactory(prefs, CW_SpecSortLaser).CW_SpecSortLaser;
    // Entry 0 of the row lists stands for the header row.
    fControlNodes.InsertItem(0, static_cast<FSampleNode*>(nullptr));
    fUniNegStats.InsertItem(0, 0.0f);

    fWindow = LWindow::CreateWindow(kCompWizardWindowID, this);
    // Leaves a wizard without window, list or matrix table, which is why methods further down test
    // these pointers before using them.
    if (fWindow == nullptr) return;

    fWizList = dynamic_cast<CompWizList*>(FindWizardPane(kCWPaneControlTable, "fWizList"));
    if (fWizList != nullptr) {
        fWizList->SetWizard(this);
        fWizList->SetGrid(1, 1, kGray3);
        fWizList->SetSpacing(0, 0, 16, 2);
        fWizList->SetTableRowHeight(14);
        fWizList->SetTableTextTraits(kCompWizRowTraits);
        fWizList->SetRowTextTraits(0, kCompWizHeaderTraits);
        fWizList->AddListener(this);
        static const char* const kHeaders[kCWColumnCount] = {"Use",      "Sample Name", "Primary Color", "Comp Name",
                                                             "Positive", "Negative",    ""};
        for (SInt32 c = 0; c < kCWColumnCount; ++c) SetCellText(0, UInt32(c), SString(kHeaders[c]));
    }
    fMatrix = dynamic_cast<RowTableView*>(FindWizardPane(kCWPaneMatrixTable, "fMatrix"));
    if (fMatrix != nullptr) {
        fMatrix->SetDrawer(this);
        fMatrix->SetTableTextTraits(kCompWizRowTraits);
        fMatrix->SetGrid(1, 1, kGray3);
        fMatrix->SetSpacing(0, 0, 12, 2);
        fMatrix->SetTableRowHeight(14);
        fMatrix->AddListener(this);
        fMatrix->SetSelectOnClick(false);
    }

    auto* specMenu = dynamic_cast<SPopupMenu*>(FindWizardPane(kCWPaneSpecMenu, "specMenu"));
    // The result is dropped on purpose here and in the similar calls nearby: the lookup itself
    // reports a pane missing from the layout.
    FindWizardPane(kCWPaneYByY, "doYByY");
    FindWizardPane(kCWPaneSpecPlots, "spectralP");
    LPane* spectral = FindWizardPane(kCWPaneSpectral, "doSpec");
    FindWizardPane(kCWPaneOptimize, "optimize");
    if (spectral != nullptr) spectral->SetValue(PreferenceOrFactory(prefs, CW_Spectral).CW_Spectral ? 1 : 0);
    // Must follow the line above, because it shows or hides the panes by the value just given to
    // the spectral checkbox.
    ShowSpectralControls();
    if (specMenu != nullptr) {
        specMenu->SetValuesProvider(this);
        if (specMenu->GetMenuUtility() != nullptr) LoadMenuItems(specMenu->GetMenuUtility());
    }

    StartListening();
    LinkListenerToBroadcastersDeep(this, fWindow);
    SwitchMatrixView();

    // Each restored value that changes is announced to the wizard like a click.
    struct RestoredControl {
        PaneIDT id;
        const char* role;
        SInt32 value;
    };
    // The graphs entry is inverted: a true CW_ShowGraphs sets the pane to 0, and SaveSettings
    // negates the pane again when it stores it. The apply menu gets at least item 1.
    const RestoredControl restored[] = {
        {kCWPanePinZero, "disallowNegs", PreferenceOrFactory(prefs, CW_DisallowNegatives).CW_DisallowNegatives ? 1 : 0},
        {kCWPaneGraphs, "showGraphs", PreferenceOrFactory(prefs, CW_ShowGraphs).CW_ShowGraphs ? 0 : 1},
        {kCWPaneMatrix, "showMatrix", PreferenceOrFactory(prefs, CW_ShowMatrix).CW_ShowMatrix ? 1 : 0},
        {kCWPaneYByY, "doYByY", PreferenceOrFactory(prefs, CW_ShowYByY).CW_ShowYByY ? 1 : 0},
        {kCWPaneCleanup, "cleanup", PreferenceOrFactory(prefs, CW_AddCleanupGates).CW_AddCleanupGates ? 1 : 0},
        {kCWPaneScatter, "scatter", PreferenceOrFactory(prefs, CW_AddScatterGates).CW_AddScatterGates ? 1 : 0},
        {kCWPaneApply, "applyMenu", std::max<SInt32>(1, PreferenceOrFactory(prefs, CW_ApplyMenuItem).CW_ApplyMenuItem)},
    };
    for (const RestoredControl& r : restored)
        if (LPane* pane = FindWizardPane(r.id, r.role)) pane->SetValue(r.value);

    auto* apply = dynamic_cast<SPopupMenu*>(fWindow->FindPaneByID(kCWPaneApply));
    FGroupMgr* groups = fWorkspace != nullptr ? fWorkspace->GetGroupMgr() : nullptr;
    // The groups differ between workspaces, so they follow a separator after the saved choice was
    // set. A missing group gets no item.
    if (apply != nullptr && groups != nullptr && groups->GetCount() > 0) {
        apply->AppendMenu(SString("-"), false);
        for (SInt32 g = 0; g < groups->GetCount(); ++g) {
            FGroup* group = groups->GetGroup(g);
            if (group == nullptr) continue;
            SString item(kApplyTo);
            item.Append(group->GetName());
            apply->AppendMenu(item, true);
        }
    }

    auto* hSep = dynamic_cast<SPaneSeparatorBar*>(FindWizardPane(kCWPaneHSep, "anotherBar"));
    auto* vSep = dynamic_cast<SPaneSeparatorBar*>(FindWizardPane(kCWPaneVSep, "leftSep"));
    if (hSep != nullptr) {
        // The bars get their neighbours and minimum sizes before the saved pane sizes are applied
        // further down.
        hSep->fFirstPane = FindWizardPane(kCWPaneView1, "upperSep");
        hSep->fSecondPane = FindWizardPane(kCWPaneView2, "lowerSep");
        hSep->fFirstMin = 150;
        hSep->fSecondMin = 150;
    }
    if (vSep != nullptr) {
        vSep->fFirstPane = FindWizardPane(kCWPaneLeft, "leftSep");
        vSep->fSecondPane = FindWizardPane(kCWPanePictureScroller, "rightSep");
        vSep->fFirstMin = 350;
        vSep->fSecondMin = 150;
    }

    const Rect saved = PreferenceOrFactory(prefs, CW_WindowRect).CW_WindowRect;
    // A saved rectangle with a zero bottom or right, or one that is off the present screens, is
    // ignored and the window keeps the bounds from its layout.
    if (saved.bottom != 0 && saved.right != 0 && IsRectOnScreen(saved)) fWindow->DoSetBounds(saved);
    Rect bounds;
    fWindow->GetGlobalBounds(bounds);
    const SInt32 vPane = PreferenceOrFactory(prefs, CW_WindowVPaneSize).CW_WindowVPaneSize;
    const SInt32 hPane = PreferenceOrFactory(prefs, CW_WindowHPaneSize).CW_WindowHPaneSize;
    // A saved size is taken only if it leaves more than 150 for the other pane. In a window 600
    // high, sizes from 1 to 449 are accepted.
    if (hSep != nullptr && vPane > 0 && vPane < bounds.bottom - bounds.top - 150) hSep->SetPaneSize(vPane);
    if (vSep != nullptr && hPane > 0 && hPane < bounds.right - bounds.left - 150) vSep->SetPaneSize(hPane);

    // Loading the controls: many samples against the first one's parameters
    // are loaded only when the user asks for all of them.
    const SInt32 n = nodes.GetCount();
    // Stays 0 when the first node or its sample is missing; both limits below are then 0 and no
    // control is loaded.
    SInt32 p = 0;
    if (n > 0 && nodes[0] != nullptr && nodes[0]->GetSample() != nullptr) {
        nodes[0]->GetSample()->Reload(true);
        p = nodes[0]->GetSample()->GetNParms();
    }
    // With p = 10 parameters, 2 to 20 samples load at once, 21 to 40 load if the user agrees, and
    // a single sample or more than 40 open the wizard with an empty list.
    bool load = n >= 2 && n <= 2 * p;
    if (n > 2 * p && n <= 4 * p && n >= 2)
        load = ConfirmButtonNames(kConfirmCompWizardManySamples, "Load All Samples", "Open Wizard", 0);
    if (load) {
        StCompWizAnimatedCursor busy;
        for (SInt32 i = 0; i < n; ++i) AddNode(nodes[i]);
    }

    if (auto* picture = dynamic_cast<SPicture*>(FindWizardPane(kCWPanePicture, "drawView")))
        picture->AddListener(this);
    UWindowsUsher::AddWindow(fWindow);
    // These two calls put the wizard between its window and the workspace in the command chain, so
    // the window's commands reach the wizard first.
    fWindow->SetSuperCommander(this);
    SetSuperCommander(fWorkspace);
    fWindow->Show();
    fWindow->Enable();
    fWindow->Select();

    AssignFluors();
    ReconcilePosNegFailures();
    Sort();
    ChangeScatterGates();
    // Up to here CompDefChanged returned after clearing old results, so adding many controls did
    // not cause a full refresh for each one.
    fConstructing = false;
    CompDefChanged();
    if (load && fWizList != nullptr && ControlCount() > 0) fWizList->SetRowSelected(1, true, false);
    if (fWizList != nullptr) LCommander::SwitchTarget(fWizList);
    // CompDefChanged sets this flag during construction too. Clearing it last lets an untouched
    // wizard close without a question.
    fChanged = false;
}

// A missing pane is reported under the given role and returned as null, so callers must still test
// the result. Code that needs no report asks fWindow directly.
LPane* FCompWizard::FindWizardPane(PaneIDT id, const char* role) const
{
    LPane* pane = fWindow != nullptr ? fWindow->FindPaneByID(id) : nullptr;
    if (pane == nullptr) AssertionFailed(role, __FILE__, __LINE__);
    return pane;
}

// ---- closing -----------------------------------------------------------------------------------

FCompWizard::~FCompWizard()
{
    // Listening ends and fDeleting is set before anything is torn down, since RowDied and
    // ObeyCommand return at once when that flag is set.
    StopListening();
    fDeleting = true;
    // A pending deletion would otherwise run at the next idle pass with a pointer to a dead
    // wizard.
    if (fDeferredDelete != nullptr) {
        fDeferredDelete->StopIdling();
        delete fDeferredDelete;
        fDeferredDelete = nullptr;
    }
    RemoveCompFromControls();
    if (fWindow != nullptr) {
        UWindowsUsher::RemoveWindow(fWindow);
        // The settings are read from the panes, so they must be saved while the window still
        // exists.
        SaveSettings();
        // The window's panes tell their listeners that they die: the
        // wizard must still be whole then, so the window goes here rather
        // than with the commander base.
        if (fWizList != nullptr) fWizList->SetWizard(nullptr);
        LWindow* window = fWindow;
        // The members are cleared before the delete, so anything called back while the window is
        // destroyed finds null and not a dying pane.
        fWindow = nullptr;
        fWizList = nullptr;
        fMatrix = nullptr;
        delete window;
    }
    delete fDrawnPic;
    fDrawnPic = nullptr;
    auto& live = LiveCompWizards();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void FCompWizard::SaveSettings()
{
    // Needs an existing window: fWindow is used untested, and the destructor checks it before the
    // call.
    Rect bounds{};
    fWindow->GetGlobalBounds(bounds);
    auto* hSep = dynamic_cast<SPaneSeparatorBar*>(fWindow->FindPaneByID(kCWPaneHSep));
    auto* vSep = dynamic_cast<SPaneSeparatorBar*>(fWindow->FindPaneByID(kCWPaneVSep));
    const SInt32 vPane = hSep != nullptr ? hSep->GetPaneSize() : 0;
    const SInt32 hPane = vSep != nullptr ? vSep->GetPaneSize() : 0;
    LPane* apply = fWindow->FindPaneByID(kCWPaneApply);
    SInt32 applyItem = apply != nullptr ? apply->GetValue() : 1;
    // The separator and the group items depend on the workspace.
    if (applyItem >= 3) applyItem = 1;
    // The same values go to the workspace's own preferences and to the application's; a missing
    // target is skipped.
    GenericPreferences* targets[] = {fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr,
                                     gPrefsMgr};
    for (GenericPreferences* prefs : targets) {
        if (prefs == nullptr) continue;
        prefs->SaveCompWizardSettings(false, PaneIsOn(kCWPaneMatrix), !PaneIsOn(kCWPaneGraphs),
                                      PaneIsOn(kCWPanePinZero), bounds, PaneIsOn(kCWPaneYByY), hPane, vPane,
                                      PaneIsOn(kCWPaneCleanup), PaneIsOn(kCWPaneScatter), applyItem,
                                      PaneIsOn(kCWPaneSpectral), fSpecShowRange, fSpecShowAll, fSpecSortDetectors,
                                      fSpecSortLaser);
    }
}

Boolean FCompWizard::AllowSubRemoval(LCommander*)
{
    // The answer is false on every path, because true would let the caller remove the window while
    // the wizard arranges its own deletion. A busy wizard, whose rows are being worked on, ignores
    // the request.
    if (fBusy || fDeleting) return false;
    if (fChanged && !ConfirmButtonNames(kConfirmCompWizardClose, "Close", "Keep Open", 0)) return false;
    DeleteSelf(false);
    return false;
}

void FCompWizard::DeleteSelf(bool now)
{
    // With now false the deletion waits for an idle pass, and repeated requests share one
    // DeferredDelete. With now true it happens at once, unless a command is in progress; then it
    // is noted for DeleteIfRequested.
    if (fDeleting) return;
    if (!now) {
        // A control of the window is still broadcasting the click.
        if (fDeferredDelete == nullptr) fDeferredDelete = new DeferredDelete(this);
        return;
    }
    if (fCommandDepth > 0) {
        fDeleteRequested = true;
        return;
    }
    fDeleting = true;
    DeleteExec();
}

void FCompWizard::DeleteIfRequested()
{
    // The wizard may be destroyed in here, so a caller must not touch any member afterwards.
    if (fCommandDepth == 0 && fDeleteRequested && !fDeleting) {
        fDeleteRequested = false;
        DeleteSelf(true);
    }
}

bool FCompWizard::IsLive(const FCompWizard* wizard)
{
    const auto& live = LiveCompWizards();
    return wizard != nullptr && std::find(live.begin(), live.end(), wizard) != live.end();
}

void FCompWizard::ResetRunNotices()
{
    // AddNode shows each notice once and then refuses further controls silently; clearing the
    // flags lets both appear again.
    sCompWizSameNameNoticeShown = false;
    sCompWizTooFewFluorsNoticeShown = false;
}

// ---- commands and messages ---------------------------------------------------------------------

void FCompWizard::ListenToMessage(MessageT inMessage, void* ioParam)
{
    // With this message ioParam is the dying object itself, which RowDied uses to find its rows.
    if (inMessage == msg_BroadcasterDied) {
        RowDied(ioParam);
        return;
    }
    ObeyCommand(inMessage, ioParam);
}

Boolean FCompWizard::ObeyCommand(CommandT inCommand, void* ioParam)
{
    // Answers "handled", so that nothing new is started on a wizard that is being torn down.
    if (fDeleting) return true;
    bool handled = true;
    {
        // The enclosing block ends before DeleteIfRequested is called, so this command no longer
        // counts when the deletion is considered.
        StCompWizDepth depth(fCommandDepth);
        switch (inCommand) {
        case cmd_Close:
        // The answer can be dropped, since AllowSubRemoval schedules the deletion itself and does
        // not use its argument.
        case kCWPaneCancel: AllowSubRemoval(nullptr); break;
        case kDefiningGateChangedMessage: GateChangedFor(static_cast<FGraphNode*>(ioParam)); break;
        case kCWPaneCopyMatrix:
            if (fMatrix != nullptr) {
                SString text;
                fMatrix->CopyTo(text, '\t', '\r', false);
                UScrap::ClearData();
                UScrap::SetData('TEXT', text.Data(), text.Length());
            }
            break;
        case kCWPaneCleanup: ChangeCleanups(); break;
        case kCWPaneCreate: CreateMatrix(); break;
        case kCWPaneDeselect: DeselectAll(); break;
        case kCWPaneExact:
        case kCWPanePinZero:
        case kCWPaneSpectral: CompDefChanged(); break;
        case kCWPaneGraphs: SwitchGraphView(); break;
        case kCWPaneHelp:
            if (SpectralMode()) LaunchUrl(kCompWizardSpectralWebLink);
            else LaunchHelpUrl(kCompWizardHelpPage);
            break;
        case kCWPaneMatrix: SwitchMatrixView(); break;
        case kNodeAddedMessage:
        case kSampleTaskNodeDeleted: NewNodeOnSample(static_cast<TwistListNode*>(ioParam)); break;
        case 'Copy':
        case 'Exec':
        case 'Prin':
        case 'Save':
        case 'SciB': OutputGraphic(inCommand); break;
        case 'NoMn':
            if (fWizList != nullptr) fWizList->FinishEditing(false);
            break;
        case kCWPaneOptimize: Optimize(); break;
        case msg_SPictureDoubleClick:
            if (ioParam != nullptr) GraphicDoubleClick(*static_cast<SPictureClick*>(ioParam));
            break;
        case msg_RTVDoubleClickCell:
            if (ioParam != nullptr) {
                const auto* cell = static_cast<const RTVCell*>(ioParam);
                // The signs are tested before the conversion, because -1 would become a huge row
                // number as UInt32.
                if (cell->row >= 0 && cell->column >= 0) DoubleClick(UInt32(cell->row), UInt32(cell->column));
            }
            break;
        case msg_RTVRowDragged:
            // The drag changes the order of the table's rows only. The control nodes must be
            // matched to the new order before the matrix is computed from them.
            ReassignSampleList();
            CompDefChanged();
            break;
        case 'SDel': ScheduleRecalc(); break;
        case kCWPaneSSM: ComputeSSM(false); break;
        case kCWPaneScatter: ChangeScatterGates(); break;
        case msg_LTVSelectionChanged: {
            if (fWizList != nullptr) fWizList->FinishEditing(true);
            LPane* yByY = fWindow != nullptr ? fWindow->FindPaneByID(kCWPaneYByY) : nullptr;
            // A missing pane counts as on. The present graphs are redrawn only when this pane is
            // off and the spectral plots are not showing; otherwise they are created anew.
            const bool yByYOn = yByY == nullptr || yByY->GetValue() != 0;
            if (!yByYOn && !(PaneIsOn(kCWPaneSpectral) && PaneIsOn(kCWPaneSpecPlots))) DrawGraphs();
            else RecreateGraphs();
            break;
        }
        case msg_SPictureResized:
        case kCWPaneSpecPlots:
        case kCWPaneYByY: RecreateGraphs(); break;
        case kCWPaneEditField: HandleEditField(); break;
        case kCWPaneSpecMenu: HandleSpecMenu(); break;
        case msg_WorkspaceClosing:
            // The command count is at least 1 here, so this only records the request;
            // DeleteIfRequested carries it out once the outermost command has ended.
            DeleteSelf(true);
            break;
        default:
            // Commands not known here go to the workspace, whose answer is returned; without a
            // workspace the command counts as not handled.
            handled = fWorkspace != nullptr && fWorkspace->ObeyCommand(inCommand, ioParam);
            break;
        }
    }
    // The wizard may be gone after this call. The result can still be returned because handled is
    // a local variable.
    DeleteIfRequested();
    return handled;
}

void FCompWizard::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                    UInt16& outMark, Str255 outName)
{
    outUsesMark = false;
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

// A control's node or sample going away takes its row with it.
void FCompWizard::RowDied(void* broadcaster)
{
    if (fWizList == nullptr || fDeleting) return;
    bool removed = false;
    // Runs from the last row up, so a deletion does not shift rows still to be checked: if 2 and 3
    // both go, 3 goes first and 2 keeps its number.
    for (SInt32 r = fControlNodes.GetCount() - 1; r >= 1; --r) {
        FSampleNode* node = fControlNodes[r];
        if (node == nullptr) continue;
        // A dying node is only compared, never asked anything.
        const bool nodeDies = static_cast<LBroadcaster*>(node) == broadcaster;
        const bool sampleDies = !nodeDies && node->GetSample() != nullptr &&
                                static_cast<LBroadcaster*>(node->GetSample()) == broadcaster;
        if (!nodeDies && !sampleDies) continue;
        // The node outlives its sample in this case, so the wizard must stop listening to it or
        // would still hear from a control without a row.
        if (sampleDies) node->RemoveListener(this);
        // The node list, the statistics and the table share their row numbers, so all three must
        // lose the same row together.
        fControlNodes.DeleteItem(r);
        fUniNegStats.DeleteItem(r);
        fWizList->DeleteRow(UInt32(r));
        removed = true;
    }
    if (!removed) return;
    fWizList->RowsChanged();
    FormatList();
    CompDefChanged();
}

// ---- rows --------------------------------------------------------------------------------------

UInt32 FCompWizard::ControlCount() const
{
    if (fWizList == nullptr) return 0;
    const SInt32 rows = fWizList->GetNRows();
    // Row 0 is the header: a table of 5 rows holds 4 controls, and a header alone holds none.
    return rows > 1 ? UInt32(rows - 1) : 0;
}

FSampleNode* FCompWizard::ControlNode(UInt32 row) const
{
    return row >= 1 && SInt32(row) < fControlNodes.GetCount() ? fControlNodes[SInt32(row)] : nullptr;
}

SString FCompWizard::CellText(UInt32 row, UInt32 col) const
{
    const SString* cell = fWizList != nullptr ? fWizList->GetCell(SInt32(row), SInt32(col)) : nullptr;
    // A missing table or cell reads as empty text, so callers can compare the result without a
    // null test.
    return cell != nullptr ? *cell : SString();
}

void FCompWizard::SetCellText(UInt32 row, UInt32 col, const SString& text)
{
    if (fWizList == nullptr) return;
    SStringArray* cells = (*fWizList)[SInt32(row)];
    if (cells == nullptr) return;
    // A new or short row is widened to all columns before the write, so each column number below
    // kCWColumnCount can be stored.
    if (cells->GetCount() < kCWColumnCount) cells->ExpandTo(kCWColumnCount);
    *(*cells)[SInt32(col)] = text;
}

bool FCompWizard::PaneIsOn(PaneIDT id) const
{
    LPane* pane = fWindow != nullptr ? fWindow->FindPaneByID(id) : nullptr;
    return pane != nullptr && pane->GetValue() != 0;
}

void FCompWizard::AddNode(FSampleNode* node)
{
    // Adds the control as a new last row or leaves the list as it was. A missing or unloadable
    // sample, a node already listed, a name already used and a sample with fewer than two usable
    // parameters are refused.
    if (node == nullptr || fWizList == nullptr) return;
    FSample* sample = node->GetSample();
    if (sample == nullptr || sample->Reload(true) != noErr) return;
    const UInt32 count = ControlCount();
    for (UInt32 r = 1; r <= count; ++r)
        if (ControlNode(r) == node) return;
    SString name;
    node->GetName(name);
    for (UInt32 r = 1; r <= count; ++r) {
        // Names must be unique because ReassignSampleList finds the node of a row by its name; two
        // equal names would both lead to the same node.
        if (CellText(r, kCWColSampleName).IsEqual(name)) {
            if (!sCompWizSameNameNoticeShown) {
                sCompWizSameNameNoticeShown = true;
                Notify(kNoteCompWizardSameName, nullptr);
            }
            return;
        }
    }
    if (!SampleAcceptable(node)) {
        if (!sCompWizTooFewFluorsNoticeShown) {
            sCompWizTooFewFluorsNoticeShown = true;
            Notify(kNoteCompWizardNeedsTwoFluors, nullptr);
        }
        return;
    }
    // With three controls the new one gets row 4. Both lists and the cells are extended at that
    // index before the calls below look the row up.
    const UInt32 row = count + 1;
    fControlNodes.InsertItem(SInt32(row), node);
    fUniNegStats.InsertItem(SInt32(row), 0.0f);
    for (UInt32 c = 0; c < UInt32(kCWColumnCount); ++c) SetCellText(row, c, SString());
    SetCellText(row, kCWColSampleName, name);
    fWizList->RowsChanged();
    SetSampleInclusion(row, true);
    FindPosNegGates(row, true);
    // Runs after the gate search and only while the color cell is empty, so a color already there
    // is not replaced by a guess.
    if (CellText(row, kCWColPrimaryColor).IsEmpty()) GuessParameter(row);
    // The wizard listens to the node and to its sample, because the death of either must remove
    // the row through RowDied.
    node->AddListener(this);
    sample->AddListener(this);
    FormatList();
}

bool FCompWizard::SampleAcceptable(FSampleNode* node)
{
    FSample* sample = node != nullptr ? node->GetSample() : nullptr;
    if (sample == nullptr) return false;
    SInt32 usable = 0;
    // Counting stops at the second usable parameter, as two are enough for the answer.
    for (SInt16 i = 0; i < sample->GetNParms() && usable < 2; ++i)
        if (UseParameter(sample, sample->GetParmNoLoad(i), true)) ++usable;
    return usable >= 2;
}

bool FCompWizard::SampleIncluded(UInt32 row) const
{
    const SString use = CellText(row, kCWColUse);
    // SetSampleInclusion writes two spaces and the bullet, so the character at index 2 decides.
    // The length test comes first to keep shorter text from being read past its end.
    return use.Length() >= 3 && use.Data()[2] == kCompWizBullet;
}

void FCompWizard::SetSampleInclusion(UInt32 row, bool on)
{
    if (row < 1 || row > ControlCount()) return;
    static const char kIncludedMark[] = {' ', ' ', kCompWizBullet, 0};
    SetCellText(row, kCWColUse, SString(on ? kIncludedMark : ""));
    fWizList->Refresh();
    MakeListOfAcceptableParms();
    CompDefChanged();
}

void FCompWizard::DeselectAll()
{
    const UInt32 count = ControlCount();
    if (count == 0) return;
    // Rows from 2 on are cleared directly and only row 1 goes through SetSampleInclusion, so the
    // parameter list and the matrix are refreshed once and not for each row.
    for (UInt32 r = 2; r <= count; ++r) SetCellText(r, kCWColUse, SString());
    SetSampleInclusion(1, false);
}

void FCompWizard::DeleteSelectedRows()
{
    if (fWizList == nullptr) return;
    // The header can be selected like any row, so it is deselected first to keep it from being
    // deleted.
    fWizList->SetRowSelected(0, false, true);
    // Goes from the last row up, so the lists' remaining indexes still agree with the table, whose
    // own rows are removed only after the loop.
    for (SInt32 r = SInt32(ControlCount()); r >= 1; --r) {
        if (!fWizList->GetRowSelected(r)) continue;
        if (FSampleNode* node = ControlNode(UInt32(r))) {
            node->RemoveListener(this);
            if (node->GetSample() != nullptr) node->GetSample()->RemoveListener(this);
        }
        fControlNodes.DeleteItem(r);
        fUniNegStats.DeleteItem(r);
    }
    // The loop above needs the selection, so the table rows go last. Naming the base class calls
    // its version directly and bypasses any override.
    fWizList->ListTableView::DeleteSelectedRows();
    RecreateGraphs();
    FormatList();
    CompDefChanged();
}

void FCompWizard::NewNodeOnSample(TwistListNode* node)
{
    {
        // While the flag is set AllowSubRemoval refuses to close the wizard. The inner block ends
        // it before the refresh below.
        CompWizMath::StCompWizFlag busy(fBusy, true);
        auto* analysis = dynamic_cast<FAnalysisNode*>(node);
        FSampleNode* sampleNode = dynamic_cast<FSampleNode*>(analysis);
        // A node below a sample leads to that sample's row. If no sample node is found, the gates
        // of all rows are searched again.
        if (sampleNode == nullptr && analysis != nullptr) sampleNode = analysis->ParentSampleNode();
        for (UInt32 r = 1; r <= ControlCount(); ++r)
            if (sampleNode == nullptr || ControlNode(r) == sampleNode) FindPosNegGates(r, true);
    }
    FormatList();
    CompDefChanged();
}

void FCompWizard::FormatList()
{
    if (fWizList == nullptr) return;
    fWizList->SizeWidthsToText(0);
    // The widths just computed from the text are overridden here: the user color column is kept at
    // 0, though UserSelectedColor still reads its cells, and the comp name is shown only in
    // spectral mode.
    fWizList->SetColWidth(kCWColUserColor, 0);
    if (!PaneIsOn(kCWPaneSpectral)) fWizList->SetColWidth(kCWColCompName, 0);
    fWizList->Refresh();
}

void FCompWizard::Sort()
{
    const UInt32 count = ControlCount();
    if (count == 0) return;
    // Only copies of the cell texts are sorted and written back; ReassignSampleList then brings
    // the nodes into the same order.
    std::vector<std::vector<SString>> rows;
    for (UInt32 r = 1; r <= count; ++r) {
        std::vector<SString> cells;
        for (UInt32 c = 0; c < UInt32(kCWColumnCount); ++c) cells.push_back(CellText(r, c));
        rows.push_back(cells);
    }
    // Case is ignored, and rows of equal color keep their former order because the sort is stable.
    std::stable_sort(rows.begin(), rows.end(), [](const std::vector<SString>& a, const std::vector<SString>& b) {
        return strcasecmp(StdOfSString(a[kCWColPrimaryColor]).c_str(), StdOfSString(b[kCWColPrimaryColor]).c_str()) < 0;
    });
    // Universal negatives go last.
    for (SInt32 i = SInt32(rows.size()) - 1; i >= 0; --i) {
        // Going from the last row up, moved rows land behind the index and are not visited again.
        // Several unstained rows end in reverse order: A, U1, B, U2 becomes A, B, U2, U1.
        if (!rows[size_t(i)][kCWColPrimaryColor].IsEqual(SString(kUnstained))) continue;
        std::vector<SString> moved = rows[size_t(i)];
        rows.erase(rows.begin() + i);
        rows.push_back(moved);
    }
    for (UInt32 r = 1; r <= count; ++r)
        for (UInt32 c = 0; c < UInt32(kCWColumnCount); ++c) SetCellText(r, c, rows[r - 1][c]);
    ReassignSampleList();
}

void FCompWizard::ReassignSampleList()
{
    // Rebuilds the node list in the table's row order by matching names, taking the nodes from a
    // copy of the former list.
    CompWizMath::StCompWizFlag busy(fBusy, true);
    TSArray<FSampleNode*> old;
    old.CopyFrom(fControlNodes);
    fControlNodes.Clear();
    fUniNegStats.Clear();
    fControlNodes.InsertItem(0, static_cast<FSampleNode*>(nullptr));
    fUniNegStats.InsertItem(0, 0.0f);
    // The count comes from the table, so it still holds although both lists were just emptied.
    const UInt32 count = ControlCount();
    for (UInt32 r = 1; r <= count; ++r) {
        const SString name = CellText(r, kCWColSampleName);
        FSampleNode* found = nullptr;
        for (SInt32 i = 1; i < old.GetCount() && found == nullptr; ++i) {
            SString oldName;
            if (old[i] != nullptr) old[i]->GetName(oldName);
            if (old[i] != nullptr && oldName.IsEqual(name)) found = old[i];
        }
        // A name without a match stores null, which keeps the later rows at their own numbers;
        // users of ControlNode must expect it.
        fControlNodes.InsertItem(SInt32(r), found);
        fUniNegStats.InsertItem(SInt32(r), 0.0f);
    }
    // A separate pass, so the statistics are computed only when the nodes of all rows are in
    // place. Other rows keep 0.
    for (UInt32 r = 1; r <= count; ++r)
        if (IsUniversalNegative(r)) ComputeUniversalNegativeStats(r);
}

bool FCompWizard::IsUniversalNegative(UInt32 row) const { return CellText(row, kCWColPrimaryColor).IsEqual(SString(kUnstained)); }

bool FCompWizard::UserSelectedColor(UInt32 row) const { return !CellText(row, kCWColUserColor).IsEmpty(); }

// ---- refresh -----------------------------------------------------------------------------------

void FCompWizard::ShowSpectralControls()
{
    if (fWindow == nullptr) return;
    const bool spectral = PaneIsOn(kCWPaneSpectral);
    for (PaneIDT id : {kCWPaneOptimize, kCWPaneSpecPlots, kCWPaneSpecMenu})
        if (LPane* pane = fWindow->FindPaneByID(id)) pane->SetVisible(spectral);
    if (LPane* yByY = fWindow->FindPaneByID(kCWPaneYByY)) yByY->SetVisible(!spectral);
}

void FCompWizard::CompDefChanged()
{
    // Everything derived from the controls is dropped first, even during construction, so no old
    // weights, origin or matrix outlive a change.
    fChanged = true;
    fHasWeights = false;
    fWeights.Clear();
    fHasOrigin = false;
    fOrigin.Clear();
    if (fMatrix != nullptr) {
        fMatrix->Clear();
        fMatrix->Refresh();
    }
    // The constructor refreshes once when every control is in.
    if (fConstructing || fWindow == nullptr) return;
    fComputable = MatrixComputable();
    ShowSpectralControls();
    for (PaneIDT id : {kCWPaneCreate, kCWPaneSSM, kCWPaneCopyMatrix})
        if (LPane* pane = fWindow->FindPaneByID(id)) fComputable ? pane->Enable() : pane->Disable();
    CheckMessageStatus();
    LPane* optimize = fWindow->FindPaneByID(kCWPaneOptimize);
    // Starts disabled on each refresh; FillMatrixTable enables it only for a matrix with fewer
    // rows than columns.
    if (optimize != nullptr) optimize->Disable();
    if (fComputable) FillMatrixTable();
    RecreateGraphs();
    FormatList();
}

void FCompWizard::FillMatrixTable()
{
    if (fMatrix == nullptr) return;
    SStringArray columns;
    SStringArray rowNames;
    TSArray<float> values;
    if (PaneIsOn(kCWPaneSpectral)) {
        // The spectral matrix has its own row names and may not be square. The other kind uses the
        // same names on both sides, so they are copied from the columns.
        ComputeQRMatrix(columns, rowNames, values, nullptr);
    } else {
        ComputeMatrix(columns, values, false);
        rowNames.CopyArray(columns);
    }
    const SInt32 nRows = rowNames.GetCount();
    const SInt32 nCols = columns.GetCount();
    // An empty or incomplete result leaves the table cleared; the loops below would otherwise read
    // past the end of the values.
    if (nRows == 0 || nCols == 0 || values.GetCount() < nRows * nCols) return;
    GenericPreferences* prefs = PrefObj(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr);
    auto put = [this](SInt32 r, SInt32 c, const SString& text) {
        SStringArray* cells = (*fMatrix)[r];
        if (cells->GetCount() <= c) cells->ExpandTo(c + 1);
        *(*cells)[c] = text;
    };
    put(0, 0, SString("Comp"));
    for (SInt32 j = 0; j < nCols; ++j) put(0, j + 1, *columns[j]);
    for (SInt32 i = 0; i < nRows; ++i) {
        put(i + 1, 0, *rowNames[i]);
        for (SInt32 j = 0; j < nCols; ++j) {
            // Values lie column by column and are shown as percentages: with 3 rows, row 1 and
            // column 2 are at index 1 + 2 * 3 = 7, and 0.125 appears as 12.5.
            const float pct = values[i + j * nRows] * 100.0f;
            SString text;
            text.Assign(pct, prefs != nullptr ? prefs->GetSigFigs(pct) : 4);
            put(i + 1, j + 1, text);
        }
    }
    fMatrix->SizeWidthsToText(0);
    fMatrix->RowsChanged();
    fMatrix->Refresh();
    if (LPane* optimize = fWindow->FindPaneByID(kCWPaneOptimize)) {
        if (nRows < nCols) optimize->Enable();
        else optimize->Disable();
    }
}

// ---- advice messages ---------------------------------------------------------------------------

void FCompWizard::SetDesiredMessageID(SInt32 id)
{
    // Only records the wish, with 0 meaning that none is waiting; CheckMessageStatus shows the
    // winner at the end of the checks.
    if (fDesiredMessage == 0 || CompWizMessagePriority(fDesiredMessage) < CompWizMessagePriority(id))
        fDesiredMessage = id;
}

void FCompWizard::CheckMessageStatus()
{
    // The text is replaced only when the wanted message differs from the one shown. The wish is
    // cleared either way, so the next round of checks starts from nothing.
    if (fDesiredMessage != 0 && fDesiredMessage != fShownMessage) SetMessage(fDesiredMessage);
    fDesiredMessage = 0;
}

void FCompWizard::SetMessage(SInt32 id)
{
    fShownMessage = id;
    auto* pane = dynamic_cast<LTextEditView*>(FindWizardPane(kCWPaneMessages, "msg"));
    if (pane == nullptr) return;
    // An ID of 130 would look up "TEXT/130.txt" among the embedded resources; if there is none,
    // the pane's text is left alone.
    const std::string name = "TEXT/" + std::to_string(id) + ".txt";
    const EmbeddedResource* text = FindEmbeddedResource(name.c_str());
    if (text == nullptr) return;
    std::string body(reinterpret_cast<const char*>(text->data), text->size);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    // The view's text uses carriage returns as line ends, so the newlines of the resource are
    // converted after its trailing ones were cut.
    std::replace(body.begin(), body.end(), '\n', '\r');
    pane->SetText(body);
}

// ---- the spectral display menu -----------------------------------------------------------------

void FCompWizard::LoadMenuItems(SMenuUtility* inMenu)
{
    if (inMenu == nullptr) return;
    // Old items go first, so loading the menu again does not double its entries.
    inMenu->RemoveAllItemsAfter(0);
    static const char* const kItems[] = {"Choose option",
                                         "-",
                                         "Show individual spectra",
                                         "Line width shows distribution",
                                         "-",
                                         "Sort by laser then wavelength",
                                         "Sort by wavelength then laser"};
    for (const char* item : kItems) inMenu->AppendMenu(SString(item), item[0] != '-');
    // Where char is signed this character is negative; going through unsigned char keeps the mark
    // at 165 and not -91.
    const short bullet = static_cast<unsigned char>(kCompWizBullet);
    // Item numbers start at 1 and count the separators, so the first option is item 3. At most one
    // of items 6 and 7 is marked, and neither when the detectors are not sorted.
    if (fSpecShowAll) inMenu->SetItemMark(3, bullet);
    if (fSpecShowRange) inMenu->SetItemMark(4, bullet);
    if (fSpecSortDetectors && fSpecSortLaser) inMenu->SetItemMark(6, bullet);
    if (fSpecSortDetectors && !fSpecSortLaser) inMenu->SetItemMark(7, bullet);
}
