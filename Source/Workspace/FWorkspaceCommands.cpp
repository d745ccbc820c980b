// The workspace as a commander: which of its commands are enabled (from a
// summary of the selection), what each does, and the values of the window's
// live displays. Work that belongs to other subsystems goes through the
// workspace command service, which disables what is not there.
#include "Source/Workspace/FWorkspace.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Gates/FEventNumberGate.h"
#include "Source/Gates/FGate.h"
#include "Source/Groups/FGroup.h"
#include "Source/Groups/FGroupMgr.h"
#include "Source/HIViewSources/XUndoStack.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Platforms/Calibration/CalibrationStandard.h"
#include "Source/Platforms/Calibration/UNameQuestionService.h"
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"
#include "Source/Platforms/Compensation/FCalcDimMgr.h"
#include "Source/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

// The fallback service is a function-local static: it is constructed on the first call, and later
// calls return the same object by reference.
template <>
IWorkspaceCommandService& ServiceSlot<IWorkspaceCommandService>::Default()
{
    static HeadlessWorkspaceCommandService sDefault;
    return sDefault;
}

namespace {

// Command numbers come in two forms that share the switches below: the plain numbers named here
// and four-character constants such as 'CpyC'. Both are ordinary integers, so a new number must
// not equal one already used as a case.
constexpr CommandT kCmdIgnored = 202;
constexpr CommandT cmd_Redo = 28;
constexpr CommandT kCmdShowStatistics = 2012;
constexpr CommandT kCmdCompensateSample = 2016;
constexpr CommandT kCmdLoadCompensator = 2017;
constexpr CommandT kCmdRename = 2019;
constexpr CommandT kCmdGroupOnly = 2020;
constexpr CommandT kCmdBuildCompMenu = 2021;
constexpr CommandT kCmdCompensateText = 2022;
constexpr CommandT kCmdCompute = 2025;
constexpr CommandT kCmdTableEditor = 2026;
constexpr CommandT kCmdLayoutEditor = 2027;
constexpr CommandT kCmdGetInfo = 2028;
constexpr CommandT kCmdClearRecompute = 2029;
constexpr CommandT kCmdUnify = 2030;
constexpr CommandT kCmdSelectEquivalent = 2032;
constexpr CommandT kCmdDeriveParameters = 2040;
constexpr CommandT kCmdKinetics = 2041;
constexpr CommandT kCmdCopyDerivedToGroup = 2042;
constexpr CommandT kCmdDeleteDerived = 2043;
constexpr CommandT kCmdFramework2044 = 2044;
constexpr CommandT kCmdDefineCalibration = 2045;
constexpr CommandT kCmdBuildDerivedMenu = 2046;
constexpr CommandT kCmdCellCycle = 2047;
constexpr CommandT kCmdComparison = 2048;
constexpr CommandT kCmdProliferation = 2049;
constexpr CommandT kCmdExport = 5509;
constexpr CommandT kCmdShowHistograms = 5510;
constexpr CommandT kCmdCreateGroup = 6001;
constexpr CommandT kCmdGroupFromSamples = 6008;

// Texts of menu items that change with the state.
const char* const kAltText[] = {
    "",
    "Show Statistics",
    "Hide Statistics",
    "Compensate Sample...",
    "Compensate Group...",
    "Compute",
    "Compute For All Samples",
    "Clear & Recompute",
    "Clear & Recompute Group",
    "Compute Gate",
    "Clear & Recompute Gate",
    "Edit Attributes...",
    "Rename...",
    "Copy Selected Items",
    "Copy Layout Picture",
    "Stop Monitoring Tasks",
    "Start Monitoring Tasks",
    "Copy With gates",
    "Copy Without gates",
    "Reset Preferences...",
    "Preferences...",
    "Copy",
    "Create New Grid...",
    "Put Into Grid",
    "Quit",
    "Can't Quit While Tasks Active",
    "Disable Tinting",
    "Enable Tinting",
    "Copy Samples as Text",
    "Copy Data as Text",
    "Lock Qyntel Version...",
    "Unlock Qyntel Version...",
    "Edit Vertices With QYML...",
    "Create New QYML Gate...",
    "Identify Gate Vertices",
    "Hide Gate Vertex IDs",
    "Enable General Undo",
    "Disabble General Undo",
    "Clone Gate...",
    "Unclone Gate",
};

const char kSelectEveryNthPrompt[] = "Enter a number for which samples to select (e.g., 3 = select every third sample)";
constexpr SInt16 kWorkspaceHelpPage = 7;
// These two go to AssertionFailed as the reported position for an unknown pane id. They are fixed
// constants, so editing the file does not move them.
constexpr SInt32 kCaptionCheckLine = 615;
constexpr SInt32 kThermCheckLine = 627;
constexpr SInt32 kDefineCalibrationUsageCounter = 30;

// Commands the workspace keeps off while another window owns the menus.
const CommandT kOwnCommands[] = {
    4, 10, 16, 2012, 2016, 2017, 2019, 2020, 2022, 2025, 2026, 2027, 2028, 2029, 2030, 2032, 2040, 2041, 2042,
    2043, 2044, 2045, 2047, 2048, 2049, 5509, 5510, 6001, 6008, 'AcqC', 'AddD', 'AddF', 'AddG', 'AddU', 'AddX',
    'BCmb', 'BCre', 'BEdt', 'Biex', 'BivG', 'BivS', 'Bool', 'CCsm', 'CNod', 'CRcl', 'Clus', 'CpKw', 'CpyA', 'CpyC',
    'CpyF', 'CpyT', 'CrGr', 'DCmp', 'DSCr', 'DSEd', 'DSGT', 'DimR', 'DupG', 'ECol', 'ECre', 'EEdt', 'EIdx', 'EvGt',
    'GSrt', 'HMac', 'ICmp', 'KeyW', 'MNCP', 'NuGW', 'OvLy', 'PosG', 'PsiB', 'Rcal', 'SMac', 'Sel2', 'Sel3', 'Sel4',
    'Sel5', 'Sel6', 'SelE', 'Seln', 'Sort', 'SubG', 'SvRm', 'SvTm', 'SvTp', 'Sxml', 'TrnD', 'TrnM', 'TrnR', 'Trns',
    'ValS',
};

// The setting is read from the object that GetPreferenceSource names for it, which need not be the
// workspace's own preferences. Without a preferences object undo counts as off, and cmd_Undo and
// cmd_Redo are then left to LSingleDoc.
bool GeneralUndoOn(FWorkspace& ws)
{
    GenericPreferences* prefs = PrefObj(ws.WorkspacePreferences());
    return prefs != nullptr && prefs->GetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo;
}

// A missing task manager counts as an empty queue, so Close is not held back by it.
bool QueueHasTasks() { return gTaskManager != nullptr && gTaskManager->TaskCount() > 0; }

// Writes a Pascal string: the length byte first, then the characters without a terminator. "Copy"
// gives out[0] = 4 and the letters in out[1] to out[4]. One byte holds the length, so text beyond
// 255 characters is cut. A null out means the caller wants no name.
void PutMenuText(Str255 out, const char* text)
{
    if (out == nullptr) return;
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    out[0] = static_cast<UInt8>(n);
    std::memcpy(out + 1, text, n);
}

// The same layout from a counted string. An empty text writes length 0, which blanks the item's
// name instead of leaving the old one.
void PutMenuText(Str255 out, const SString& text)
{
    if (out == nullptr) return;
    const SInt32 n = std::min<SInt32>(text.Length(), 255);
    out[0] = static_cast<UInt8>(n);
    std::memcpy(out + 1, text.Data(), static_cast<size_t>(n));
}

// One command per compensation matrix.
bool IsMatrixCommand(CommandT command) { return command >= 16001 && command <= 16999; }

// Sample rows and gated populations (a group's row is not one).
bool IsPopulation(FAnalysisNode* node)
{
    return node != nullptr && (node->GetType() == kSampleNode || node->GetType() == kPopulationNode);
}

// A dynamic_cast of null gives null, so node is dereferenced only after the cast has succeeded.
// The type test is needed besides the cast, since an object of a derived class can pass the cast
// while reporting another node type.
FGate* GateOf(FAnalysisNode* node)
{
    auto* population = dynamic_cast<FPopulationNode*>(node);
    return population != nullptr && node->GetType() == kPopulationNode ? population->GetGate() : nullptr;
}

// Bytes the system can still give without swapping: MemAvailable, else the
// free pages.
SInt64 WorkspaceAvailableMemory()
{
    // Each line holds a label, a number and mostly a unit. The two extractions take label and
    // number, getline swallows the rest, and the label keeps its colon. "MemAvailable: 2048 kB"
    // gives 2048 * 1024 = 2097152 bytes. If the file cannot be opened or a line does not parse,
    // the loop ends and MaxBlock answers.
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kb = 0;
    std::string unit;
    while (in >> key >> kb) {
        std::getline(in, unit);
        if (key == "MemAvailable:") return static_cast<SInt64>(kb) * 1024;
    }
    return MaxBlock();
}

}  // namespace

// ---- the selection summary ------------------------------------------------------------------------

void FWorkspace::PreProcessMenuOptions()
{
    // During closing the previous summary stays as it is and neither pane is asked for its nodes.
    if (IsClosing()) return;
    IWorkspaceCommandService& service = WorkspaceCommandService::Get();
    WorkspaceSelectionSummary s;
    s.windowActive = service.IsWindowActive(this);
    // An inactive window has no pane on duty. Both duty flags are then false and no target is set,
    // which turns off the rules that ask for a target.
    TwistWidget* onDuty = s.windowActive ? service.OnDutyPane(this) : nullptr;
    TwistWidget* samplesPane = fSampleWidget;
    TwistWidget* groupsPane = fGroupWidget;
    s.samplesOnDuty = onDuty != nullptr && onDuty == samplesPane;
    s.groupsOnDuty = onDuty != nullptr && onDuty == groupsPane;

    TSArray<FAnalysisNode*> samplesSelected;
    TSArray<FAnalysisNode*> groupsSelected;
    // Both panes are read whichever is on duty, because samplesHaveSelection and
    // groupsHaveSelection describe each pane on its own. Only the list of the pane on duty
    // supplies first, second and the loop over node kinds.
    if (samplesPane != nullptr) samplesPane->GetSelectedNodes(samplesSelected);
    if (groupsPane != nullptr) groupsPane->GetSelectedNodes(groupsSelected);
    TSArray<FAnalysisNode*>* selected = nullptr;
    if (s.samplesOnDuty) {
        s.target = samplesPane;
        selected = &samplesSelected;
    } else if (s.groupsOnDuty) {
        s.target = groupsPane;
        selected = &groupsSelected;
    }
    if (selected != nullptr && selected->GetCount() > 0) {
        s.first = (*selected)[0];
        if (selected->GetCount() > 1) s.second = (*selected)[1];
    }
    s.samplesHaveSelection = samplesSelected.GetCount() > 0;
    s.groupsHaveSelection = groupsSelected.GetCount() > 0;
    s.sampleSelection = s.samplesOnDuty && s.samplesHaveSelection;
    s.groupSelection = s.groupsOnDuty && s.groupsHaveSelection;
    // The flags gathered here cover the whole selection, while first and second are just its
    // leading rows. Sample rows count as populations: a sample row and one gate below it give
    // populations = 2, so severalPopulations is true. analysisSelected is set by a gate or a
    // platform node, but not by a sample or group row.
    if (s.first != nullptr && selected != nullptr) {
        SInt32 populations = 0;
        for (SInt32 i = 0; i < selected->GetCount(); ++i) {
            FAnalysisNode* node = (*selected)[i];
            if (GateOf(node) != nullptr) s.gateSelected = true;
            const UInt32 type = node->GetType();
            if (type != kSampleNode && type != kGroupNode) s.analysisSelected = true;
            if (IsPopulation(node)) {
                s.populationSelected = true;
                ++populations;
            }
        }
        s.severalPopulations = s.second != nullptr && populations > 1;
    }
    // No current group is treated as the all-samples group. The test is made only with the groups
    // pane on duty, and renameAllowed below depends on it, so it must come first.
    if (s.groupsOnDuty && fGroupWidget != nullptr) {
        FGroup* current = fGroupWidget->GetCurrentGroup();
        s.allSamplesCurrent = current == nullptr || current->GetID() == kAllSamplesGroupID;
    }
    // This is true for an empty selection too. Rules that need exactly one row therefore also ask
    // for sampleSelection or populationSelected.
    s.singleSelection = s.second == nullptr;
    if (s.sampleSelection && s.first != nullptr) s.selectedSample = s.first->ParentSample();
    // Row 0 supplied selectedSample, so the comparison starts at row 1. A sample row with two of
    // its own gates keeps oneSample true; one gate of another sample ends the loop with false.
    // Rows that all lack a sample also compare equal, so oneSample does not prove that
    // selectedSample is set.
    if (s.sampleSelection) {
        s.oneSample = true;
        for (SInt32 i = 1; i < samplesSelected.GetCount(); ++i)
            if (samplesSelected[i]->ParentSample() != s.selectedSample) {
                s.oneSample = false;
                break;
            }
    }
    if (s.oneSample && s.first != nullptr) {
        const UInt32 type = s.first->GetType();
        // The range test relies on the platform node types being numbered without a gap from
        // kKineticsNode to kOverlayNode. A type added outside that range is not seen as a platform
        // node.
        s.platformNode = type >= kKineticsNode && type <= kOverlayNode;
    }
    // Renaming needs exactly one row in the pane on duty. The row of the all-samples group is
    // refused, but a gate below it passes because populationSelected is then true. Platform nodes
    // are refused except overlays.
    s.renameAllowed = (s.sampleSelection || s.groupSelection) && s.singleSelection &&
                      !(s.allSamplesCurrent && !s.populationSelected) &&
                      (!s.platformNode || (s.first != nullptr && s.first->GetType() == kOverlayNode));
    if (s.selectedSample != nullptr) {
        s.backgroundInfo = s.selectedSample->HasBackgroundInfo();
        // The manager is a temporary view of the selected sample and ends with this block; only
        // the three answers are kept in the summary.
        DerivedParameterManager parms(*s.selectedSample);
        s.tSNEParms = parms.HasParmOfType(kDPtSNE);
        s.pcaParms = parms.HasParmOfType(kDPPCA);
        s.ldaParms = parms.HasParmOfType(kDPLDA);
    }
    // These facts describe the first row alone, unlike gateSelected, which covers all rows. The
    // commands for editing a gate therefore ask for singleSelection as well.
    if (FGate* gate = GateOf(s.first)) {
        s.eventNumberGate = gate->IsEventGate();
        s.booleanGate = gate->IsBooleanGate();
        s.downSampleGate = gate->IsDownSampleGate();
        s.referentialGate = gate->IsReferential();
        s.polyOrTpy4Gate = gate->GetGateType() == 'Tpy4' || gate->GetGateType() == 'Tpol';
    }
    // This goes by the first row's sample rather than selectedSample, which is set only for the
    // samples pane. 'EIdx' adds the pane test itself.
    if (s.first != nullptr && s.first->ParentSample() != nullptr)
        s.indexSortInfo = FEventNumberGate::SampleHasIndexedInfo(s.first->ParentSample());
    s.computed = true;
    // The summary is built in a local and stored in one step, so a query made while it is being
    // gathered sees the earlier facts and not a half-filled set.
    fSelection = s;
}

// ---- status ---------------------------------------------------------------------------------------

void FWorkspace::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                   Str255 outName)
{
    if (IsClosing()) return;
    // Once computed is set, the same facts answer one command after another, without walking the
    // panes for each menu item. A changed selection shows only after PreProcessMenuOptions runs
    // again.
    if (!fSelection.computed) PreProcessMenuOptions();
    outUsesMark = false;
    const WorkspaceSelectionSummary& s = fSelection;
    IWorkspaceCommandService& service = WorkspaceCommandService::Get();
    // Work of another subsystem: enabled by the rule only while it is there.
    auto other = [&](bool rule) { outEnabled = rule && service.IsAvailable(this, inCommand); };
    const bool hasTarget = s.target != nullptr;
    // True when the outline has at least one top-level row, selected or not. Printing and
    // compensating a sample need no more than that.
    const bool samplesRows = fSampleWidget != nullptr && fSampleWidget->GetListHead()->Child(0) != nullptr;

    // These commands are recognised by the calibration manager and not by fixed numbers, so they
    // are settled ahead of the switch. ObeyCommand tests them in the same order.
    if (fCalibrationMgr != nullptr && fCalibrationMgr->IsDerivedCmd(inCommand)) {
        outEnabled = true;
        return;
    }
    // Matrix commands form a range, 16001 to 16999, which is tested here instead of being listed
    // as cases.
    if (IsMatrixCommand(inCommand)) {
        other(true);
        return;
    }
    // A case that returns has given the final answer. A case that breaks hands the command to
    // LSingleDoc below, after which the rules for saving and reverting may still overrule the
    // result.
    switch (inCommand) {
    // editing, printing and undo
    case cmd_Print:
        other(samplesRows);
        return;
    case cmd_Undo: {
        // With general undo off the framework's own undo answers. With it on, the text filled in
        // by Undoable becomes the item's name.
        if (!GeneralUndoOn(*this)) break;
        SString text;
        outEnabled = Undoable(text);
        PutMenuText(outName, text);
        return;
    }
    case cmd_Redo: {
        if (!GeneralUndoOn(*this)) break;
        SString text;
        outEnabled = Redoable(text);
        PutMenuText(outName, text);
        return;
    }
    case cmd_Copy:
        other(s.sampleSelection);
        // kAltText is addressed by position, and entry 21 is "Copy". An entry inserted in the
        // middle of the table would shift the names used throughout this switch, so new texts
        // belong at its end.
        PutMenuText(outName, kAltText[21]);
        return;
    case 'CpyC':
    case 'CpyA':
    case 'CpyF':
    case cmd_Clear:
        other(s.sampleSelection);
        return;
    case 'CpyT':
        other(s.windowActive);
        PutMenuText(outName, kAltText[28]);
        return;
    case cmd_Paste:
        other(s.populationSelected);
        return;
    case cmd_SelectAll:
        other(s.samplesOnDuty || s.groupsOnDuty);
        return;
    case 'WSUn':
        outEnabled = true;
        // The item names what choosing it would do, so the disabling text, entry 37, shows while
        // undo is on.
        PutMenuText(outName, kAltText[GeneralUndoOn(*this) ? 37 : 36]);
        return;
    case cmd_Open:
    case cmd_Save:
    case cmd_SaveAs:
    case cmd_Revert:
        // While a file is being read these four are off, whatever the base class would say.
        // Otherwise the answer is worked out after the switch.
        if (IsReading()) {
            outEnabled = false;
            return;
        }
        break;
    case cmd_Close:
        // Closing waits until the workspace is not blocked and the task queue is empty.
        outEnabled = !IsBlocked() && !QueueHasTasks();
        return;
    case cmd_Quit:
        if (IsBlocked()) {
            outEnabled = false;
            return;
        }
        break;

    // statistics, information, renaming and cloning
    case kCmdShowStatistics:
        other(hasTarget);
        PutMenuText(outName, kAltText[fShowingStats ? 2 : 1]);
        return;
    case kCmdGetInfo:
        other(s.samplesOnDuty && s.oneSample);
        return;
    case kCmdRename:
        other(s.renameAllowed);
        // A group's own row offers "Edit Attributes...", entry 11. A gate below a group, or a row
        // of the samples pane, offers "Rename...", entry 12.
        PutMenuText(outName, kAltText[s.groupSelection && !s.populationSelected ? 11 : 12]);
        return;
    case 'CNod':
        // populationSelected is also true for a sample row, so the type of the first row is tested
        // separately to keep samples from being cloned. That row also picks the text: 39 for a
        // clone, 38 for any other node.
        other(s.populationSelected && s.sampleSelection && s.first != nullptr && s.first->GetType() != kSampleNode);
        PutMenuText(outName, kAltText[s.first != nullptr && s.first->IsClone() ? 39 : 38]);
        return;
    case kCmdSelectEquivalent:
        // In the samples pane a selected row of any kind will do; otherwise the selection must
        // contain a gate.
        other(s.samplesOnDuty ? s.sampleSelection : s.gateSelected);
        PutMenuText(outName, "Select Equivalent Nodes");
        return;
    case kCmdUnify:
        other(s.samplesOnDuty ? s.samplesHaveSelection : s.analysisSelected);
        return;
    case 'ShDG':
        other(s.samplesOnDuty && s.gateSelected);
        return;
    case 'Sel2':
    case 'Sel3':
    case 'Sel4':
    case 'Sel5':
    case 'Sel6':
    case 'Seln':
        // An empty selection is allowed here, but rows from two different samples are not.
        other(s.samplesOnDuty && (s.oneSample || s.first == nullptr));
        return;
    case 'SelE':
        // Unlike 'Sel2' to 'Sel6', this rule can only switch the command off. When it holds,
        // LSingleDoc decides.
        if (!(s.samplesOnDuty && (s.oneSample || s.first == nullptr))) {
            outEnabled = false;
            return;
        }
        break;

    // samples, keywords and files
    case 'AddF':
    case 'AddU':
        outEnabled = hasTarget;
        return;
    case 'AddG':
        outEnabled = s.groupSelection;
        return;
    case 'AddD':
    case 'AddX':
        if (!hasTarget) {
            outEnabled = false;
            return;
        }
        break;
    case kCmdGroupOnly:
        if (!s.groupSelection) {
            outEnabled = false;
            return;
        }
        break;
    case 'KeyW':
        other(s.sampleSelection || s.groupSelection);
        return;
    case 'CpKw':
    case 'ValS':
        other(s.samplesOnDuty);
        return;
    case 'ECol':
        other(hasTarget);
        return;
    case 'Sort':
    case 'GSrt':
        outEnabled = hasTarget;
        return;
    case 'CCsm':
        other(s.sampleSelection && s.populationSelected);
        return;
    case kCmdExport:
        other(s.populationSelected);
        return;
    case 'Suro':
        other(true);
        return;
    case 'SvTm':
    case 'Sxml':
    case 'WPrf':
        outEnabled = true;
        return;
    case 'SVal':
        other(s.samplesOnDuty || s.groupSelection || fSampleValidity != nullptr);
        return;
    case 'SvRm':
    case 'SvTp':
        outEnabled = !IsReading();
        return;
    case 'PsiB':
        other(true);
        return;
    case 'SrEd':
        other(s.samplesOnDuty || s.groupsOnDuty);
        return;
    case kCmdTableEditor:
    case 'Tabl':
        outEnabled = fTableEditor != nullptr;
        return;
    case kCmdLayoutEditor:
    case 'Layo':
        outEnabled = fLayoutEditor != nullptr;
        return;

    // computing, groups and graphs
    case kCmdCompute:
        other(s.sampleSelection || s.groupSelection);
        // The text follows the pane on duty: entry 5, "Compute", for the samples pane and entry 6,
        // "Compute For All Samples", otherwise.
        PutMenuText(outName, kAltText[s.samplesOnDuty ? 5 : 6]);
        return;
    case kCmdClearRecompute:
        other(s.sampleSelection || s.groupSelection);
        PutMenuText(outName, kAltText[s.samplesOnDuty ? 7 : 8]);
        return;
    case 'Rcal':
    case 'CRcl':
        other(true);
        return;
    case kCmdCreateGroup:
        outEnabled = hasTarget;
        return;
    case kCmdGroupFromSamples:
        outEnabled = s.sampleSelection;
        return;
    case 'DupG':
        outEnabled = true;
        return;
    case 'CrGr':
        other(true);
        return;
    case 'NuGW':
        other(s.samplesOnDuty && s.populationSelected && !s.platformNode);
        return;
    case 'MNCP':
        other(true);
        return;
    case kCmdFramework2044:
        if (!(s.samplesOnDuty ? s.samplesHaveSelection : s.groupsOnDuty)) {
            outEnabled = false;
            return;
        }
        break;

    // derived parameters, platforms, dimensionality reduction
    case kCmdDeriveParameters:
    case 'Clus':
        other(s.sampleSelection && s.oneSample);
        return;
    case kCmdKinetics:
    case kCmdCellCycle:
    case kCmdComparison:
    case kCmdProliferation:
        other(s.sampleSelection && s.singleSelection && s.populationSelected);
        return;
    case 'OvLy':
        other(s.sampleSelection && s.populationSelected);
        return;
    case 'BivG':
        // With nothing selected in the samples pane this stays available; selected rows must share
        // one sample. 'BivS' below is the stricter form and needs a selection.
        other(!s.sampleSelection || s.oneSample);
        return;
    case 'BivS':
        other(s.sampleSelection && s.oneSample);
        return;
    case kCmdCopyDerivedToGroup:
        // selectedSample is tested separately because oneSample can be true for rows that have no
        // sample.
        other(s.oneSample && s.selectedSample != nullptr && s.selectedSample->HasDerivedParameters());
        return;
    case 'CDpP':
        other(s.samplesOnDuty && s.oneSample && s.pcaParms);
        return;
    case 'CDpL':
        other(s.samplesOnDuty && s.oneSample && s.ldaParms);
        return;
    case kCmdDeleteDerived:
        other(true);
        return;
    case 'DDpP':
        other(s.samplesOnDuty && s.pcaParms);
        return;
    case 'DDpL':
        other(s.samplesOnDuty && s.ldaParms);
        return;
    case 'DDpT':
        other(s.samplesOnDuty && s.tSNEParms);
        return;
    case kCmdDefineCalibration:
        // The calibration is defined in a window of the calibration platform.
        other(s.oneSample);
        return;
    case 'PCAd':
    case 'tSNE':
        other(s.sampleSelection && s.singleSelection);
        return;
    case 'LDAd':
        other(s.sampleSelection);
        return;
    case 'CpEv':
        other(s.samplesOnDuty && s.oneSample && (s.pcaParms || s.ldaParms));
        return;

    // gates
    case 'BCmb':
        other(s.sampleSelection && s.oneSample && s.severalPopulations);
        return;
    case 'BCre':
    case 'ECre':
    case 'DSCr':
    case 'SubG':
        other(s.sampleSelection && s.singleSelection);
        return;
    case 'BEdt':
        other(s.sampleSelection && s.singleSelection && s.booleanGate);
        return;
    case 'EEdt':
        other(s.sampleSelection && s.singleSelection && s.eventNumberGate);
        return;
    case 'EIdx':
        other(s.sampleSelection && s.singleSelection && s.indexSortInfo);
        return;
    case 'DSEd':
        other(s.sampleSelection && s.singleSelection && s.downSampleGate);
        return;
    case 'PosG':
        other(s.singleSelection && s.populationSelected && s.backgroundInfo);
        return;
    case 'QYgt':
        other(s.sampleSelection && s.singleSelection && (s.referentialGate || s.polyOrTpy4Gate));
        PutMenuText(outName, kAltText[32]);
        return;
    case 'Bool':
    case 'DsGt':
    case 'EvGt':
    case 'Biex':
    case 'DimR':
        outEnabled = true;
        return;

    // compensation and transformations
    case kCmdCompensateSample:
        other(samplesRows);
        return;
    case kCmdLoadCompensator:
        other(s.samplesOnDuty ? s.samplesHaveSelection : true);
        return;
    case kCmdCompensateText:
        outEnabled = true;
        PutMenuText(outName, kAltText[s.groupsOnDuty ? 4 : 3]);
        return;
    case 'CWiz':
        other(s.samplesOnDuty || s.groupsOnDuty);
        return;
    case 'RemC':
        other(true);
        return;
    case 'AcqC':
        other(fKeywordCompensation);
        return;
    case 'DCmp':
        // This one also waits for an empty task queue, the same condition that holds back Close.
        other(!QueueHasTasks());
        return;
    case 'ICmp':
        // More than one workspace has to be open, so that there is another one besides this.
        other(OpenWorkspaces().size() > 1);
        return;
    case 'HMac':
        // 'HMac' and 'SMac' are opposites: with a manager exactly one of them is enabled, and
        // without a manager neither is.
        outEnabled = fCalcDimMgr != nullptr && !fCalcDimMgr->GetHideUnused();
        return;
    case 'SMac':
        outEnabled = fCalcDimMgr != nullptr && fCalcDimMgr->GetHideUnused();
        return;
    case 'ACmp':
        other(true);
        return;
    case 'ExSc':
        other(fAutoCompensation != nullptr && fAutoCompensation->GetScriptCount() > 0);
        return;
    case 'Trns':
        // 'Trns' needs a sample or gate row, while 'TrnM' accepts any single row of a sample,
        // platform nodes included. For both, a compensator ID of 0 disables the command.
        other(s.sampleSelection && s.singleSelection && s.populationSelected && s.selectedSample != nullptr &&
              s.selectedSample->GetCompensatorID() != 0);
        return;
    case 'TrnM':
        other(s.sampleSelection && s.singleSelection && s.selectedSample != nullptr &&
              s.selectedSample->GetCompensatorID() != 0);
        return;
    case 'TrnR':
        other(s.sampleSelection && s.singleSelection && s.selectedSample != nullptr &&
              s.selectedSample->HasCustomTransformation());
        return;
    case 'TrnD':
        outEnabled = false;
        return;
    case kCmdShowHistograms:
        other(s.samplesOnDuty && s.populationSelected && s.singleSelection);
        return;
    default:
        break;
    }
    // The base class answers first and the lines below replace its answer, so they must stay after
    // this call. Save needs a change or a workspace without a file. Revert needs a change, a file
    // and its open stream.
    LSingleDoc::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    if (inCommand == cmd_Close || inCommand == cmd_SaveAs) outEnabled = true;
    else if (inCommand == cmd_Save) outEnabled = IsModified() || !IsSpecified();
    else if (inCommand == cmd_Revert) outEnabled = IsModified() && IsSpecified() && fFileStream != nullptr;
}

// A listed command is switched off; one not in kOwnCommands goes straight to LSingleDoc, and
// neither the selection summary nor the rules of FindCommandStatus are used. A new workspace
// command must be added to that list to be switched off here.
void FWorkspace::DisableCommands(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                 Str255 outName)
{
    outUsesMark = false;
    for (CommandT own : kOwnCommands)
        if (own == inCommand) {
            outEnabled = false;
            return;
        }
    LSingleDoc::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

// ---- commands -------------------------------------------------------------------------------------

bool FWorkspace::ParseEveryNth(const SString& answer, SInt32& n)
{
    std::string text(answer.Data(), static_cast<size_t>(answer.Length()));
    const size_t b = text.find_first_not_of(" \t");
    const size_t e = text.find_last_not_of(" \t");
    // An empty answer or one of blanks alone has no first character to keep. For " 12 " b is 1 and
    // e is 2, and the cut below leaves "12".
    if (b == std::string::npos) return false;
    text = text.substr(b, e - b + 1);
    // Nine digits reach at most 999999999, which fits a 32-bit integer, so stol cannot overflow
    // and throw. Leading zeros count towards the nine.
    if (text.size() > 9) return false;
    // Digits alone are accepted, so "-3", "+3" and "3.5" are refused before the conversion.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    n = static_cast<SInt32>(std::stol(text));
    // For "0" n has already been written when the answer is false, so callers may use n only after
    // true.
    return n >= 1;
}

// Carries out a command in the order used for its status: calibration commands, matrix commands,
// then the switch. True means the command was taken, even if there was nothing to do; a case that
// breaks leaves both the work and the result to LSingleDoc.
Boolean FWorkspace::ObeyCommand(CommandT inCommand, void* ioParam)
{
    if (inCommand == kCmdIgnored) return true;
    // The Option key is read once, at the start, before a dialog or a long operation can outlast
    // the key press. Held with 'Rcal' it makes clearFirst true, just as 'CRcl' does without it.
    const bool option = OptionKeyDown();
    bool clearFirst = option || inCommand == 'CRcl';
    // The selection may have changed since the menus were updated (a node
    // deleted meanwhile): the facts are taken afresh.
    PreProcessMenuOptions();
    IWorkspaceCommandService& service = WorkspaceCommandService::Get();
    // The pane is asked for again without the window-active test, so a command that arrives while
    // the window is inactive still finds its pane. Only the two duty flags and the target are
    // replaced; the other facts stay as just gathered.
    TwistWidget* onDuty = service.OnDutyPane(this);
    fSelection.samplesOnDuty = onDuty != nullptr && onDuty == fSampleWidget;
    fSelection.groupsOnDuty = onDuty != nullptr && onDuty == fGroupWidget;
    // The samples pane stands in when neither pane is on duty. The casts are needed because the
    // two pane classes are sibling types, and a conditional expression needs one common pointer
    // type.
    TwistWidget* target = fSelection.samplesOnDuty ? static_cast<TwistWidget*>(fSampleWidget)
                        : fSelection.groupsOnDuty  ? static_cast<TwistWidget*>(fGroupWidget)
                                                   : static_cast<TwistWidget*>(fSampleWidget);
    fSelection.target = target;
    // Availability is checked again here, since a command can also arrive through ListenToMessage
    // without its menu item having been enabled. An unavailable command does nothing, yet its case
    // still returns true. param points at a local of ObeyCommand and is valid only during the
    // call.
    auto other = [&](TwistWidget* pane, void* param = nullptr) {
        if (service.IsAvailable(this, inCommand)) service.Obey(this, inCommand, pane, fSelection, param);
    };
    if (fCalibrationMgr != nullptr && fCalibrationMgr->IsDerivedCmd(inCommand))
        return fCalibrationMgr->ObeyDerivedCommand(inCommand, target, nullptr);
    if (IsMatrixCommand(inCommand)) {
        other(target);
        return true;
    }
    switch (inCommand) {
    case kCmdBuildCompMenu:
        BuildCompMenu();
        return true;
    case kCmdBuildDerivedMenu:
        BuildDerivedMenu();
        return true;
    case cmd_Undo:
        if (!GeneralUndoOn(*this)) break;
        // This workspace is replaced by the restored one: nothing of it is
        // used afterwards.
        UndoLastChange();
        return true;
    case cmd_Redo:
        if (!GeneralUndoOn(*this)) break;
        RedoLastChange();
        return true;
    case 'WSUn':
        if (GenericPreferences* prefs = PrefObj(WorkspacePreferences())) prefs->EnDisableGeneralUndo();
        return true;
    case cmd_Close:
        AttemptClose(false);
        return true;
    case cmd_Save:
        // Writing in place needs both a file and its open stream; otherwise the user is asked for
        // a file. The chosen file is not used further here.
        if (IsSpecified() && fFileStream != nullptr) {
            DoSave();
        } else {
            FSSpec chosen{};
            AskSaveAs(chosen, true);
        }
        return true;
    case cmd_SaveAs: {
        FSSpec chosen{};
        AskSaveAs(chosen, true);
        return true;
    }
    case cmd_Revert:
        DoRevert();
        return true;

    case kCmdShowStatistics:
        // The flag is turned once, before both panes are told, so that they show the same state.
        fShowingStats = !fShowingStats;
        other(fSampleWidget);
        other(fGroupWidget);
        return true;
    case kCmdGetInfo:
        if (fSelection.samplesOnDuty) GetInfo(nullptr);
        return true;
    case 'Sel2':
    case 'Sel3':
    case 'Sel4':
    case 'Sel5':
    case 'Sel6': {
        // The last character sits in the lowest byte and digits are consecutive, so 'Sel3' -
        // 'Sel0' is 3. The service gets the address of this local number.
        SInt32 n = static_cast<SInt32>(inCommand - 'Sel0');
        other(target, &n);
        return true;
    }
    case 'Seln': {
        SString answer;
        SInt32 n = 0;
        // The question offers "7" as its answer. A declined question or an unusable number ends
        // the command quietly, and it still counts as taken.
        if (NameQuestionService::Get().Ask(SString(kSelectEveryNthPrompt), SString("7"), answer) &&
            ParseEveryNth(answer, n))
            other(target, &n);
        return true;
    }

    case 'AddF':
        // With the Option key held this makes the same call as 'AddG', which passes true in any
        // case.
        AddSamples(option);
        return true;
    case 'AddG':
        AddSamples(true);
        return true;
    case 'AddU':
        AddRemoteFiles();
        return true;
    case 'Sort':
        SortSamples(true, nullptr);
        return true;
    case 'GSrt':
        SortGroups();
        return true;
    case 'CCsm':
        if (fSampleWidget != nullptr) fSampleWidget->ConcatenateFiles();
        return true;
    case 'Suro':
        MakeDBTables();
        return true;
    case 'Sur1':
        ResetDBKeyCounter();
        return true;
    case 'PrfC':
        // The samples get the parameter first, so that the view options and the layout editor are
        // brought up to date with it already in place.
        if (fSampleMgr != nullptr) fSampleMgr->AddQCParmtoAllSamples();
        SetViewOptions();
        if (fLayoutEditor != nullptr) fLayoutEditor->GroupChanged();
        return true;
    case 'SvRm':
    case 'SvTp':
        SaveAsToRemoteURL();
        return true;
    case 'SvTm':
        SaveAsTemplate();
        return true;
    case 'Sxml':
        SaveAsXML();
        return true;
    case 'WPrf':
        EditWorkspacePreferences();
        return true;
    case 'Help':
        LaunchHelpUrl(kWorkspaceHelpPage);
        return true;
    case kCmdCreateGroup:
        CreateGroup();
        return true;
    case kCmdGroupFromSamples:
        MakeGroupFromSamples();
        return true;
    case 'DupG':
        if (fGroupMgr != nullptr) fGroupMgr->DuplicateCurrentGroup();
        return true;
    case kCmdDefineCalibration:
        DefineCalibration();
        SetModified(true);
        return true;
    case 'HMac':
        if (fCalcDimMgr != nullptr) {
            // The usage flags are set before hiding is turned on, so that hiding starts from
            // current flags. Showing everything again needs no flags.
            fCalcDimMgr->SetAllUsageFlags();
            fCalcDimMgr->SetHideUnused(true);
        }
        return true;
    case 'SMac':
        if (fCalcDimMgr != nullptr) fCalcDimMgr->SetHideUnused(false);
        return true;
    case 'TrnD':
        // The menu keeps this command off. If it arrives as a message it is taken here without
        // effect and does not reach LSingleDoc.
        return true;

    // The table editor comes forward.
    case kCmdTableEditor:
    case 'Tabl':
        if (fTableEditor != nullptr) fTableEditor->Select();
        return true;
    // The layout editor comes forward.
    case kCmdLayoutEditor:
    case 'Layo':
        if (fLayoutEditor != nullptr) fLayoutEditor->Select();
        return true;

    // Work of the panes and of other subsystems.
    case cmd_Print:
    case cmd_Copy:
    case 'CpyC':
    case 'CpyA':
    case 'CpyF':
    case 'CpyT':
    case cmd_Paste:
    case cmd_Clear:
    case 'Dele':
    case 'STAT':
    case kCmdRename:
    case 'CNod':
    case kCmdSelectEquivalent:
    case kCmdUnify:
    case 'KeyW':
    case 'CpKw':
    case 'ECol':
    case 'Resi':
    case kCmdExport:
    case 'SVal':
    case 'PsiB':
    case 'SrEd':
    case kCmdCompute:
    case kCmdClearRecompute:
    case 'PCAd':
    case 'LDAd':
    case 'CpEv':
    case 'tSNE':
    case 'BCmb':
    case 'BCre':
    case 'BEdt':
    case 'ECre':
    case 'EEdt':
    case 'EIdx':
    case 'DSCr':
    case 'DSEd':
    case 'PosG':
    case 'SubG':
    case 'QYgt':
    case 'MNCP':
    case kCmdLoadCompensator:
    case 'CWiz':
    case 'RemC':
    case 'AcqC':
    case 'DCmp':
    case 'ACmp':
    case 'ExSc':
        // These go to the pane on duty, or to the samples pane when neither is. What they act on
        // is passed along in fSelection.
        other(target);
        if (inCommand == 'ACmp' || inCommand == 'ExSc') SetModified(true);
        return true;
    case 'Remo':
    case 'ShDG':
    case 'ValS':
    case 'CrGr':
    case 'OpGt':
    case 'NuGW':
    case 'OpnG':
    case 'Trns':
    case 'TrnM':
    case 'TrnR':
    case kCmdShowHistograms:
    case kCmdCompensateSample:
        // These work on the samples pane even while the groups pane is on duty.
        other(fSampleWidget);
        return true;
    case 'RClc':
    case 'Rcal':
    case 'CRcl':
        // clearFirst travels as an untyped pointer, so the receiver has to read it as a bool.
        // Plain 'Rcal' passes false; 'CRcl', or any of the three with the Option key, passes true.
        other(fGroupWidget, &clearFirst);
        return true;
    case cmd_SelectAll:
        other(fGroupWidget);
        return true;
    case kCmdDeriveParameters:
    case kCmdKinetics:
    case kCmdCellCycle:
    case kCmdComparison:
    case kCmdProliferation:
    case 'Clus':
    case 'OvLy':
        // With the groups pane on duty nothing is sent, because these commands work on a sample's
        // own rows.
        if (fSelection.samplesOnDuty) other(fSampleWidget);
        SetModified(true);
        return true;
    case 'BivG':
    case 'BivS':
        other(fSampleWidget);
        return true;
    case kCmdCopyDerivedToGroup:
    case 'CDpP':
    case 'CDpL':
        other(fGroupWidget);
        SetModified(true);
        return true;
    case kCmdDeleteDerived:
    case 'DDpP':
    case 'DDpL':
    case 'DDpT':
        other(target);
        SetModified(true);
        return true;
    case 'ICmp':
        other(target);
        SetModified(true);
        return true;
    default:
        // The final digit is the lowest byte, so 'Opn0' to 'Opn9' are ten consecutive numbers and
        // a range test covers them.
        if (inCommand >= 'Opn0' && inCommand <= 'Opn9') {
            other(fSampleWidget);
            return true;
        }
        break;
    }
    return LSingleDoc::ObeyCommand(inCommand, ioParam);
}

// Messages carry the same numbers as commands, so a button and a menu item take the same path. The
// message's parameter and the command's result are both dropped.
void FWorkspace::ListenToMessage(MessageT inMessage, void*) { ObeyCommand(inMessage, nullptr); }

// ---- live displays --------------------------------------------------------------------------------

void FWorkspace::FreeMemoryText(SInt64 bytes, SString& outText)
{
    char text[32];
    // Units are decimal and fractions are cut off: 9999999 bytes read "9999 Kb", and 10000000 read
    // "10 Mb".
    if (bytes > 9999999)
        std::snprintf(text, sizeof text, "%lld Mb", static_cast<long long>(bytes / 1000000));
    else
        std::snprintf(text, sizeof text, "%lld Kb", static_cast<long long>(bytes / 1000));
    outText.Assign(text);
}

void FWorkspace::ElapsedTimeText(UInt32 elapsed, SString& outText)
{
    const UInt32 hours = elapsed / 3600;
    const UInt32 minutes = elapsed / 60 % 60;
    // Seconds are rounded down to a multiple of 5, so the text changes at most every five seconds.
    // For 3727 the parts are 1, 2 and 7 / 5 * 5 = 5, shown as "1:02:05"; for 59 the text is
    // "00:55".
    const UInt32 seconds = elapsed % 60 / 5 * 5;
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%u:%02u:%02u", hours, minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%02u:%02u", minutes, seconds);
    outText.Assign(text);
}

void FWorkspace::GetCaptionValue(long inPaneID, SString& outText, Point)
{
    // Clearing first means that an unknown pane id ends with an empty text.
    outText.Clear();
    switch (inPaneID) {
    case 'SvTm': {
        const UInt32 now = QyGetDateTime();
        // Unmodified, the workspace is as good as saved this moment.
        if (!IsModified()) fLastSaveTime = now;
        // The times are unsigned, so a clock set back would make the difference wrap to a huge
        // value; it shows as zero instead.
        ElapsedTimeText(now > fLastSaveTime ? now - fLastSaveTime : 0, outText);
        break;
    }
    case 'FrMm':
        FreeMemoryText(WorkspaceAvailableMemory(), outText);
        break;
    default:
        try {
            // The failed check is reported, but an LException it throws ends here, so an unknown
            // pane does not break off the drawing of the display.
            AssertionFailed("false", "Source/Workspace/FWorkspace", kCaptionCheckLine);
        } catch (const LException&) {
        }
        break;
    }
}

void FWorkspace::GetThermValue(long inPaneID, float& outValue, RGBColor& ioColor, Point)
{
    // The colour is set before the pane is looked at, so an unknown pane gets it too, while
    // outValue then keeps the caller's value. Channels run from 0 to 65535, which makes this a
    // medium green.
    ioColor = RGBColor{0, 50000, 0};
    if (inPaneID == 'FMTm') {
        outValue = 0;
        return;
    }
    try {
        AssertionFailed("false", "Source/Workspace/FWorkspace", kThermCheckLine);
    } catch (const LException&) {
    }
}

// Without a selected row nothing is defined: there is no sample to take the
// calibration from.
void FWorkspace::DefineCalibration()
{
    // The use is counted before the checks, so a call without a selected row counts as well.
    TaskApplicationService::Get().AddUsage(kDefineCalibrationUsageCounter, 1);
    if (fSampleWidget == nullptr) return;
    TSArray<FAnalysisNode*> selected;
    // The rows are read from the samples pane itself and not from fSelection, so the test holds
    // whichever pane is on duty. The first row must lead to a sample.
    fSampleWidget->GetSelectedNodes(selected);
    if (selected.GetCount() == 0 || selected[0]->ParentSample() == nullptr) return;
    WorkspaceCommandService::Get().Obey(this, kCmdDefineCalibration, fSampleWidget, fSelection, nullptr);
}
