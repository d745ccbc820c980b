/*
 * Carries out the compensation, transformation, derived parameter and calibration commands of a
 * workspace and says when they can be chosen. One function tells whether a command belongs here,
 * another whether the window it needs is there, and a third carries it out. Carrying out goes in
 * stages: work of the workspace itself first, then the current group if the groups pane is on
 * duty, and otherwise the samples pane. The registration at the end fills the command table with a
 * status and an action for each entry.
 */
#include "Source/UI/Workspace/WorkspaceWindow/UWorkspaceCompCommands.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Platforms/Calibration/UCalibrationDialogs.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/UI/Platforms/Compensation/UCompMatrixImport.h"
#include "Source/Data/Platforms/Compensation/UCompensationWindows.h"
#include "Source/Data/Platforms/DerivedParameters/UParameterDialogs.h"
#include "Source/Analysis/QYML/UQYMLGateWindow.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"

namespace {

constexpr CommandT kCompCmdMakeCompensator = 2016;
constexpr CommandT kCompCmdLoadCompensator = 2017;
constexpr CommandT kCompCmdDeriveParameters = 2040;
constexpr CommandT kCompCmdDeleteDerived = 2043;
constexpr CommandT kCompCmdDefineCalibration = 2045;
// Matrix commands become positions counted from 1 by taking off kCompFirstMatrix - 1, so 16001 is
// matrix 1 and 16003 is matrix 3.
constexpr CommandT kCompFirstMatrix = 16001;
// Both ends belong to the range, which leaves room for 100 standards.
constexpr CommandT kCompFirstStandard = 17001;
constexpr CommandT kCompLastStandard = 17100;

bool IsCompMatrixCommand(CommandT command) { return FCalcDimMgr::IsCompCmd(command); }

// Everything but the three named commands means all kinds, so callers must pass delete commands
// only: another command would come out as deleting everything.
DPType DerivedKindOf(CommandT command)
{
    switch (command) {
    case 'DDpP': return kDPPCA;
    case 'DDpL': return kDPLDA;
    case 'DDpT': return kDPtSNE;
    default: return kDPAll;
    }
}

// The groups pane hands what it can to its current group.
void ObeyOnCurrentGroup(FWorkspace* workspace, CommandT command)
{
    FGroup* group = workspace->GetCurrentGroup();
    if (group == nullptr) return;
    if (IsCompMatrixCommand(command)) {
        SString text;
        // The group needs the matrix's text along with its position; without a matrix manager, or
        // when no text is found, nothing is applied.
        if (workspace->GetCalcDimMgr() == nullptr ||
            !workspace->GetCalcDimMgr()->GetText(command - (kCompFirstMatrix - 1), text))
            return;
        group->DoCompensation(command - (kCompFirstMatrix - 1), text);
        return;
    }
    switch (command) {
    case 'AcqC': group->ApplySampleDefinedComps(); break;
    case 'CWiz': {
        // The wizard on the group's sample nodes, in the group's order.
        std::vector<FSampleNode*> sampleNodes;
        FSampleList* list = group->GetSampleList();
        // The sample list counts from 1, and the loop condition also covers a missing list.
        for (SInt32 i = 1; list != nullptr && i <= SInt32(list->GetCount()); ++i) {
            FSample* sample = list->Get(i);
            // Samples without a node are left out, so the wizard may get fewer entries than the
            // group has samples.
            if (sample != nullptr && sample->GetNode() != nullptr) sampleNodes.push_back(sample->GetNode());
        }
        CompensationWindows::Get().OpenCompWizard(workspace, sampleNodes);
        break;
    }
    case kCompCmdDeleteDerived:
    case 'DDpP':
    case 'DDpL':
    case 'DDpT': group->DeleteDerivedParms(DerivedKindOf(command)); break;
    // Commands the group has no answer for, such as 'RemC', end here without effect.
    default: break;
    }
}

}  // namespace

// This list and the cases carried out below have to be kept in step: WorkspaceCompCommandAvailable
// falls back on it for commands that need no window of their own.
bool IsWorkspaceCompCommand(CommandT command)
{
    if (IsCompMatrixCommand(command) || (command >= kCompFirstStandard && command <= kCompLastStandard)) return true;
    switch (command) {
    case kCompCmdMakeCompensator:
    case kCompCmdLoadCompensator:
    case kCompCmdDeriveParameters:
    case kCompCmdDeleteDerived:
    case kCompCmdDefineCalibration:
    case 'AcqC':
    case 'ICmp':
    case 'RemC':
    case 'CWiz':
    case 'DCmp':
    case 'ACmp':
    case 'ExSc':
    case 'DDpP':
    case 'DDpL':
    case 'DDpT':
    case 'Trns':
    case 'TrnM':
    case 'TrnR':
    case 'QYgt':
        return true;
    default:
        return false;
    }
}

// A command that opens a window depends on whether that window is available. The others only have
// to belong here, so 'RemC' answers true and an unknown command false. Selection plays no part;
// the status functions in the table look at that.
bool WorkspaceCompCommandAvailable(FWorkspace* workspace, CommandT command)
{
    if (workspace == nullptr) return false;
    ICompensationWindows& windows = CompensationWindows::Get();
    switch (command) {
    case kCompCmdMakeCompensator: return windows.IsAvailable(ICompensationWindows::kCompensationWindow);
    case 'CWiz': return windows.IsAvailable(ICompensationWindows::kCompensationWizard);
    case 'DCmp': return windows.IsAvailable(ICompensationWindows::kMatrixEditor);
    case 'ACmp': return windows.IsAvailable(ICompensationWindows::kScriptEditor);
    case 'ExSc': return windows.IsAvailable(ICompensationWindows::kScriptRunner);
    case kCompCmdDeriveParameters: return ParameterDialogs::Get().IsAvailable(IParameterDialogs::kDeriveParameters);
    case kCompCmdDefineCalibration: return CalibrationDialogs::Get().IsAvailable();
    case 'TrnM': return ParameterDialogs::Get().IsAvailable(IParameterDialogs::kTransformEditor);
    case 'QYgt': return QYMLGateWindow::Get().IsAvailable();
    default: return IsWorkspaceCompCommand(command);
    }
}

void ObeyWorkspaceCompCommand(FWorkspace* workspace, CommandT command, TwistWidget* pane)
{
    if (workspace == nullptr) return;
    // Work of the workspace itself, whatever pane is on duty.
    switch (command) {
    // These cases return instead of breaking, so they never reach the panes below.
    case 'DCmp': workspace->Decompensate(nullptr); return;
    case 'QYgt': workspace->EditReferentialGate(); return;
    case 'ExSc': workspace->AutoComp(); return;
    case 'ICmp': Compensation::ImportFromOtherWorkspace(workspace); return;
    case 'ACmp':
        if (workspace->GetAutoCompensation() != nullptr)
            CompensationWindows::Get().EditScripts(workspace->GetAutoCompensation());
        return;
    default: break;
    }
    // Only the groups pane itself takes this way. A null pane goes on to the samples pane.
    if (pane != nullptr && pane == workspace->GetGroupWidget()) {
        ObeyOnCurrentGroup(workspace, command);
        return;
    }
    FSampleTwistWidget* samples = workspace->GetSampleWidget();
    if (samples == nullptr) return;
    if (IsCompMatrixCommand(command)) {
        // The matrix list applies it to the selection, asking before it
        // replaces another matrix.
        if (FCalcDimMgr* matrices = workspace->GetCalcDimMgr()) matrices->ObeyCompCommand(command, samples, nullptr);
        return;
    }
    switch (command) {
    case kCompCmdMakeCompensator:
        // A null window means there is nothing to place. Otherwise the new window is set beside
        // the workspace's, which is then selected again so that the user stays in the workspace.
        if (LWindow* window = samples->MakeCompensator(nullptr)) {
            workspace->ShoulderToShoulder(window, true);
            if (LWindow* own = workspace->GetWindow()) own->Select();
        }
        break;
    case kCompCmdLoadCompensator: samples->LoadCompensator(workspace->GetCalcDimMgr(), nullptr); break;
    case 'AcqC': samples->ApplySampleDefinedComps(nullptr); break;
    case 'RemC': samples->RemoveCompensation(nullptr); break;
    case 'CWiz': samples->CompensationWizard(); break;
    case kCompCmdDeriveParameters: samples->DeriveParameters(nullptr); break;
    // One call serves the general delete command and the three specific ones; DerivedKindOf turns
    // 2043 into all kinds and 'DDpP' into PCA only.
    case kCompCmdDeleteDerived:
    case 'DDpP':
    case 'DDpL':
    case 'DDpT': samples->DeleteDerivedParms(nullptr, DerivedKindOf(command)); break;
    case 'Trns': samples->DefineTransformation(nullptr); break;
    case 'TrnM': samples->ManualTransformation(nullptr); break;
    case 'TrnR': samples->RemoveTransformation(nullptr); break;
    case kCompCmdDefineCalibration: {
        // The sample of the first selected row, with that row's population.
        TSArray<FAnalysisNode*> selected;
        samples->GetSelectedNodes(selected);
        // Further selected rows are ignored, and an empty selection or a row without a sample
        // opens nothing.
        FAnalysisNode* node = selected.GetCount() > 0 ? selected[0] : nullptr;
        if (node != nullptr && node->ParentSample() != nullptr)
            CalibrationDialogs::Get().DefineCalibration(*node->ParentSample(), node);
        break;
    }
    default: break;
    }
}

// ---- the workspace's entries for these commands ---------------------------------------------------

void RegisterWorkspaceCompCommands(WorkspaceCommandTable& table)
{
    using Status = WorkspaceCommandStatus;
    using Call = WorkspaceCommandCall;
    constexpr CommandT kCompensateText = 2022;
    constexpr CommandT kCopyDerivedToGroup = 2042;
    // Passes the command to the target and then marks the workspace modified, whatever the target
    // made of it. It captures nothing, so several entries can share it.
    constexpr WorkspaceCommandAction onTargetModifying = [](Call& c) {
        c.Other(c.target);
        c.workspace.SetModified(true);
        return true;
    };
    // Sends the command to the groups pane even when the samples pane is on duty, because copying
    // to a group takes its source from the selected sample but is carried out by the groups pane.
    constexpr WorkspaceCommandAction toGroupModifying = [](Call& c) {
        c.Other(c.GroupsPane());
        c.workspace.SetModified(true);
        return true;
    };

    // compensation
    table.Add(kCompCmdMakeCompensator, [](Status& c) { return c.Other(c.SampleRows()); }, Call::OnSamples);
    // A selection is asked for only while the samples pane is on duty; with another pane the
    // condition holds.
    table.Add(kCompCmdLoadCompensator, [](Status& c) {
        return c.Other(c.s.samplesOnDuty ? c.s.samplesHaveSelection : true);
    }, Call::OnTarget);
    // This entry has no action: it only sets its text, which differs between the groups pane and
    // the others, and stays enabled.
    table.Add(kCompensateText, [](Status& c) {
        c.SetName(WorkspaceAltText(c.s.groupsOnDuty ? 4 : 3));
        return c.Enable(true);
    }, nullptr);
    table.Add('CWiz', [](Status& c) { return c.Other(c.s.samplesOnDuty || c.s.groupsOnDuty); }, Call::OnTarget);
    table.Add('RemC', Status::WhileThere, Call::OnTarget);
    table.Add('AcqC', [](Status& c) { return c.Other(c.workspace.GetKeywordCompensation()); }, Call::OnTarget);
    // Held back while the workspace queue still has tasks.
    table.Add('DCmp', [](Status& c) { return c.Other(!WorkspaceQueueHasTasks()); }, Call::OnTarget);
    // Importing needs a second open workspace as its source, so a count of 1 is not enough.
    table.Add('ICmp', [](Status& c) { return c.Other(FWorkspace::OpenWorkspaces().size() > 1); }, onTargetModifying);
    // This entry and 'SMac' are opposites: with a matrix manager exactly one of them is enabled,
    // and without one neither is.
    table.Add('HMac', [](Status& c) {
        FCalcDimMgr* matrices = c.workspace.GetCalcDimMgr();
        return c.Enable(matrices != nullptr && !matrices->GetHideUnused());
    }, [](Call& c) {
        if (FCalcDimMgr* matrices = c.workspace.GetCalcDimMgr()) {
            // The usage flags are set before hiding by use is switched on.
            matrices->SetAllUsageFlags();
            matrices->SetHideUnused(true);
        }
        return true;
    });
    table.Add('SMac', [](Status& c) {
        FCalcDimMgr* matrices = c.workspace.GetCalcDimMgr();
        return c.Enable(matrices != nullptr && matrices->GetHideUnused());
    }, [](Call& c) {
        if (FCalcDimMgr* matrices = c.workspace.GetCalcDimMgr()) matrices->SetHideUnused(false);
        return true;
    });
    table.Add('ACmp', Status::WhileThere, onTargetModifying);
    table.Add('ExSc', [](Status& c) {
        FAutoCompensation* scripts = c.workspace.GetAutoCompensation();
        // The null test has to come first; a missing script object and an empty one lead to the
        // same status.
        return c.Other(scripts != nullptr && scripts->GetScriptCount() > 0);
    }, onTargetModifying);

    // transformations
    table.Add('Trns', [](Status& c) {
        // Asks for a selected population on top of what 'TrnM' needs. The order of the tests
        // matters, as selectedSample may be null and is used only after the check.
        return c.Other(c.s.sampleSelection && c.s.singleSelection && c.s.populationSelected &&
                       c.s.selectedSample != nullptr && c.s.selectedSample->GetCompensatorID() != 0);
    }, Call::OnSamples);
    table.Add('TrnM', [](Status& c) {
        return c.Other(c.s.sampleSelection && c.s.singleSelection && c.s.selectedSample != nullptr &&
                       c.s.selectedSample->GetCompensatorID() != 0);
    }, Call::OnSamples);
    table.Add('TrnR', [](Status& c) {
        // Goes by the sample's own transformation and not by its compensator, unlike the two
        // entries above.
        return c.Other(c.s.sampleSelection && c.s.singleSelection && c.s.selectedSample != nullptr &&
                       c.s.selectedSample->HasCustomTransformation());
    }, Call::OnSamples);
    table.Add('TrnD', [](Status& c) { return c.Enable(false); }, [](Call&) { return true; });

    // derived parameters and calibration
    table.Add(kCopyDerivedToGroup, [](Status& c) {
        return c.Other(c.s.oneSample && c.s.selectedSample != nullptr && c.s.selectedSample->HasDerivedParameters());
    }, toGroupModifying);
    table.Add('CDpP', [](Status& c) {
        return c.Other(c.s.samplesOnDuty && c.s.oneSample && c.s.pcaParms);
    }, toGroupModifying);
    table.Add('CDpL', [](Status& c) {
        return c.Other(c.s.samplesOnDuty && c.s.oneSample && c.s.ldaParms);
    }, toGroupModifying);
    table.Add(kCompCmdDeleteDerived, Status::WhileThere, onTargetModifying);
    // Each of these three looks at the flag of its own kind, so a sample with only tSNE parameters
    // leaves PCA and LDA deletion without their condition.
    table.Add('DDpP', [](Status& c) { return c.Other(c.s.samplesOnDuty && c.s.pcaParms); }, onTargetModifying);
    table.Add('DDpL', [](Status& c) { return c.Other(c.s.samplesOnDuty && c.s.ldaParms); }, onTargetModifying);
    table.Add('DDpT', [](Status& c) { return c.Other(c.s.samplesOnDuty && c.s.tSNEParms); }, onTargetModifying);
    // The calibration is defined in a window of the calibration platform.
    table.Add(kCompCmdDefineCalibration, [](Status& c) { return c.Other(c.s.oneSample); }, [](Call& c) {
        // Calls the workspace directly instead of passing the command to a pane.
        c.workspace.DefineCalibration();
        c.workspace.SetModified(true);
        return true;
    });

    // dimensionality reduction
    table.Add({'PCAd', 'tSNE'}, [](Status& c) {
        return c.Other(c.s.sampleSelection && c.s.singleSelection);
    }, Call::OnTarget);
    // Several selected rows are accepted here, while 'PCAd' and 'tSNE' take a single one.
    table.Add('LDAd', [](Status& c) { return c.Other(c.s.sampleSelection); }, Call::OnTarget);
    table.Add('CpEv', [](Status& c) {
        // Either PCA or LDA parameters will do; tSNE parameters alone do not meet the condition.
        return c.Other(c.s.samplesOnDuty && c.s.oneSample && (c.s.pcaParms || c.s.ldaParms));
    }, Call::OnTarget);
}
