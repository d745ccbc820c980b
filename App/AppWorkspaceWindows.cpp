#include "App/AppWorkspaceWindows.h"

#include "App/AppWorkspaceGroupDialogs.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FDownSampleGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FListValueGate.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/UI/Platforms/Cluster/FCluster.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/UI/Platforms/Comparison/BivCompDialog.h"
#include "Source/UI/Platforms/SampleValidity/FSampleValidity.h"
#include "Source/UI/Platforms/Comparison/FMultiNodeComparison.h"
#include "Source/Data/Sample/FConcatenator.h"
#include "Source/Data/Sample/UExportDialogService.h"
#include "Source/Data/Sample/USampleInfoService.h"
#include "Source/UI/Workspace/FKeyValueReplaceDialog.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/UI/Workspace/Notebook/VavArerView.h"
#include "Source/UI/Workspace/Stats/FStatDialog.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/WorkspaceWindow/UCalibrationApplyHook.h"
#include "Source/UI/Workspace/WorkspaceWindow/UWorkspaceCompCommands.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Source/UI/Workspace/WorkspaceWindow/FSplitView.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/FQYMLGateDlog.h"
#include "Source/UI/Platforms/Comparison/BivCompMapDialog.h"
#include "Source/UI/Platforms/Kinetics/GKineticsWindow.h"
#include "Source/UI/PCALDA/LDADialog.h"
#include "Source/UI/PCALDA/PCADialog.h"
#include "Source/UI/TSNE/tSNEDialog.h"
#include "Source/UI/Workspace/WorkspaceWindowWork.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {
// Column sets made for windows whose column bar pane is not the set itself,
// kept until their window goes.
std::map<LWindow*, std::unique_ptr<FSplitViewCMgr>>& WindowColumnSets()
{
    static std::map<LWindow*, std::unique_ptr<FSplitViewCMgr>> sSets;
    return sSets;
}
}  // namespace

WorkspaceWindowParts AppWorkspaceWindowService::MakeWorkspaceWindow(FWorkspace* workspace)
{
    WorkspaceWindowParts parts;
    parts.window = LWindow::CreateWindow(1001, workspace);
    if (parts.window == nullptr) return parts;
    parts.window->SetUserCon(kWorkspaceWindowConstant);
    // The memory displays ask the workspace; its buttons speak to it.
    for (PaneIDT id : {PaneIDT('FrMm'), PaneIDT('FMTm')})
        if (auto* display = dynamic_cast<SPaneUpdater*>(parts.window->FindPaneByID(id))) display->SetProvider(workspace);
    LinkListenerToBroadcastersDeep(workspace, parts.window);
    // A button whose command this workspace cannot carry out is shown
    // disabled. Compute is the groups pane's: it counts when this window's
    // layout brings that pane along, before the workspace knows the pane.
    for (PaneIDT id : {PaneIDT('STAT'), PaneIDT('Tabl'), PaneIDT('Layo'), PaneIDT('RClc')}) {
        const bool available = id == 'RClc' ? parts.window->FindPaneByID('Grup') != nullptr
                                            : AppWorkspaceCommands().IsAvailable(workspace, id);
        if (LPane* button = parts.window->FindPaneByID(id); button != nullptr && !available) button->Disable();
    }

    // The outline panes and the column bar between them.
    auto* split = dynamic_cast<FSplitView*>(parts.window->FindPaneByID('Splt'));
    parts.samplePane = dynamic_cast<FSampleTwistWidget*>(parts.window->FindPaneByID('Smpl'));
    parts.groupPane = dynamic_cast<FGroupTwistWidget*>(parts.window->FindPaneByID('Grup'));
    if (split == nullptr || parts.samplePane == nullptr || parts.groupPane == nullptr) {
        parts.samplePane = nullptr;
        parts.groupPane = nullptr;
        return parts;
    }
    parts.columnManager = split->GetColumnManager();
    if (parts.columnManager == nullptr) {
        auto& kept = WindowColumnSets()[parts.window];
        kept = std::make_unique<FSplitViewCMgr>();
        parts.columnManager = kept.get();
        split->SetColumnManager(kept.get());
    }
    parts.samplePane->SetWorkspace(workspace);
    parts.groupPane->SetWorkspace(workspace);
    split->SetImageWidths(parts.columnManager->GetImageWidth());
    return parts;
}

void AppWorkspaceWindowService::DeleteWorkspaceWindow(FWorkspace*, LWindow* window)
{
    delete window;
    WindowColumnSets().erase(window);
}

bool AppWorkspaceWindowService::WindowNameExists(const SString& name)
{
    for (LWindow* window : LWindow::WindowList()) {
        Str255 title;
        window->GetDescriptor(title);
        if (title[0] == name.Length() && std::memcmp(title + 1, name.Data(), title[0]) == 0) return true;
    }
    // Workspaces without windows count by their names.
    return HeadlessWorkspaceWindowService::WindowNameExists(name);
}

void AppWorkspaceWindowService::SetWindowTitle(LWindow* window, const SString& title)
{
    if (window != nullptr) window->SetDescriptor(title.PStr());
}

void AppWorkspaceWindowService::RefreshWindow(LWindow* window)
{
    if (window != nullptr) window->Refresh();
}

void AppWorkspaceWindowService::ShowTimeSinceSave(FWorkspace* workspace, bool show)
{
    LWindow* window = workspace != nullptr ? workspace->GetWindow() : nullptr;
    auto* display = window != nullptr ? dynamic_cast<SCaptionValueDisplayer*>(window->FindPaneByID('SvTm')) : nullptr;
    if (display == nullptr) return;
    if (show) {
        // Kept up to date even while the window is in the back.
        display->SetProvider(workspace);
        display->SetAlwaysOn(true);
        display->Activate();
        display->Show();
    } else {
        display->SetAlwaysOn(false);
        display->Deactivate();
        display->Hide();
    }
}

void AppWorkspaceWindowService::AddToWindowMenu(LWindow* window) { UWindowsUsher::AddWindow(window); }

void AppWorkspaceWindowService::RemoveFromWindowMenu(LWindow* window) { UWindowsUsher::RemoveWindow(window); }

void AppWorkspaceWindowService::CloseWindow(LWindow* window)
{
    if (window != nullptr) window->AttemptClose();
}

FWorkspace* AppWorkspaceWindowService::TopWorkspace()
{
    for (LWindow* window : LWindow::WindowList()) {
        if (window->GetUserCon() != kWorkspaceWindowConstant || !window->IsVisible()) continue;
        if (auto* ws = dynamic_cast<FWorkspace*>(window->GetSuperCommander())) return ws;
    }
    return nullptr;
}

namespace {
// The save question's own layout: its text and three buttons.
const ResIDT kSaveChangesLayout = 2013;
}  // namespace

IWorkspaceWindowService::SaveChangesAnswer AppWorkspaceWindowService::AskSaveChanges(FWorkspace* workspace,
                                                                                    bool quitting)
{
    SString prompt("Save changes to \"");
    prompt.Append(workspace->GetDescriptor());
    prompt.Append(quitting ? "\" before quitting?" : "\" before closing?");
    StDialogHandler handler(kSaveChangesLayout, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    // Without its window nobody can answer: nothing is closed or lost.
    if (dialog == nullptr) return kCancelClose;
    if (LPane* message = dialog->FindPaneByID('Mesg')) message->SetDescriptor(prompt.PStr());
    for (;;) {
        switch (handler.DoDialog()) {
        case 'Save':
            return kSaveChanges;
        case 'DSav':
            return kDiscardChanges;
        case 'Canc':
            return kCancelClose;
        default:
            break;
        }
    }
}

namespace {

// The workspace window's side of the workspace commands: whether the window
// is active and which outline pane is on duty (the one in the framework's
// target chain).
class AppWorkspaceCommandService : public HeadlessWorkspaceCommandService {
public:
    bool IsWindowActive(FWorkspace* workspace) override
    {
        LWindow* window = workspace != nullptr ? workspace->GetWindow() : nullptr;
        return window != nullptr && window->IsActive();
    }
    TwistWidget* OnDutyPane(FWorkspace* workspace) override
    {
        if (workspace == nullptr) return nullptr;
        if (TwistWidget* samples = workspace->GetSampleWidget(); samples != nullptr && samples->IsOnDuty())
            return samples;
        if (TwistWidget* groups = workspace->GetGroupWidget(); groups != nullptr && groups->IsOnDuty())
            return groups;
        return nullptr;
    }
    // Whether a workspace command can be carried out now: a command whose
    // pane or dialog is missing (in a window without it, or in a run without
    // the dialog's service) stays disabled.
    bool IsAvailable(FWorkspace* workspace, CommandT command) override
    {
        if (workspace == nullptr) return false;
        // The groups pane's commands (FGroupTwistWidgetCommands.cpp).
        if (GroupPaneCommandAvailable(workspace, command, OnDutyPane(workspace))) return true;
        // Compensation, derived parameters and transformations.
        if (IsWorkspaceCompCommand(command)) return WorkspaceCompCommandAvailable(workspace, command);
        // Node clipboard: Copy, the copies with children or ancestors, Paste.
        if (FWorkspace::IsNodeClipboardCommand(command)) return FWorkspace::NodeClipboardCommandAvailable(command);
        switch (command) {
            // Deleting the selected rows: Clear without asking, Delete asks.
            case cmd_Clear:
            case 'Dele': return workspace->GetSampleWidget() != nullptr;
            case 'ECol': return workspace->GetColumnManager() != nullptr;
            case 'PsiB': return workspace->GetVavArerView() != nullptr;
            case 'SrEd': return true;
            case 'STAT': return true;
            // Groups from keyword values.
            case 'CrGr': return workspace->GetSampleWidget() != nullptr;
            // Export and concatenation need their dialogs' services.
            case 5509: return ExportDialogService::IsInstalled();
            case 'CCsm': return ConcatenationDialogService::IsInstalled();
            case 2028: return SampleInfoService::IsInstalled();
            case 'SVal': return true;
            case 'Suro': return true;
            // Every workspace has its table editor.
            case 'Tabl': return true;
            // And its layout editor.
            case 'Layo': return true;
            case 'OvLy': return workspace->GetSampleWidget() != nullptr;
            case 2047: return workspace->GetSampleWidget() != nullptr;
            // Proliferation on the selected population.
            case 2049: return workspace->GetSampleWidget() != nullptr;
            // Population comparison on the selected population.
            case 2048: return workspace->GetSampleWidget() != nullptr;
            // Kinetics on the selected population.
            case 2041: return workspace->GetSampleWidget() != nullptr;
            // The cluster window on the selected population.
            case 'Clus': return workspace->GetSampleWidget() != nullptr;
            // The multi-sample comparison window.
            case 'MNCP': return true;
            // Bivariate difference of the first two selected populations.
            case 'BivG': return true;
            // Printing and the commands on the selected rows as a whole.
            case cmd_Print:
            case 2012:
            case 2019:
            case 'CNod':
            case 'KeyW':
            case 'CpyT': return true;
            // The Boolean and event-number gate dialogs.
            case 'BCre':
            case 'BEdt':
            case 'BCmb':
            case 'ECre':
            case 'EEdt':
            case 'EIdx': return true;
            // The list-value gate dialog.
            case 'SubG': return true;
            // The down-sample and background gate dialogs.
            case 'DSCr':
            case 'DSEd':
            case 'PosG': return true;
            // The comparison map of two sample groups.
            case 'BivS': return workspace->GetSampleWidget() != nullptr;
            // The t-SNE window on the selected population.
            case 'tSNE': return workspace->GetSampleWidget() != nullptr;
            // The principal-component tool on the selected population.
            case 'PCAd': return workspace->GetSampleWidget() != nullptr;
            // The discriminant tool on the selected nodes; the copy of a
            // stored series' coefficients.
            case 'LDAd':
            case 'CpEv': return workspace->GetSampleWidget() != nullptr;
            default: break;
        }
        // The samples pane's commands.
        if (FSampleTwistWidget::CarriesOutCommand(workspace, command, OnDutyPane(workspace))) return true;
        return false;
    }
    void Obey(FWorkspace* workspace, CommandT command, TwistWidget* pane, const WorkspaceSelectionSummary& summary,
              void* param) override
    {
        if (workspace == nullptr) return;
        // The groups pane's commands (FGroupTwistWidgetCommands.cpp).
        if (ObeyGroupPaneCommand(workspace, command, pane, param)) return;
        // Compensation, derived parameters and transformations.
        if (IsWorkspaceCompCommand(command)) {
            ObeyWorkspaceCompCommand(workspace, command, pane);
            return;
        }
        // Node clipboard: Copy, the copies with children or ancestors, Paste.
        if (workspace->ObeyNodeClipboardCommand(command)) return;
        switch (command) {
            // Deleting the selected rows: Clear without asking, Delete asks.
            case cmd_Clear:
            case 'Dele': {
                TwistWidget* onDuty = OnDutyPane(workspace);
                if (onDuty == nullptr) onDuty = workspace->GetSampleWidget();
                if (onDuty != nullptr) onDuty->DeleteSelection(command == 'Dele');
                break;
            }
            case 'ECol':
                if (FSplitViewCMgr* columns = workspace->GetColumnManager()) columns->EditColumns();
                break;
            case 'PsiB':
                if (VavArerView* notebook = workspace->GetVavArerView()) notebook->Show();
                break;
            case 'SrEd': RunKeyValueReplaceDialog(workspace); break;
            case 'STAT': FStatDialog::ShowStatsWindow(workspace, true, false); break;
            // Printing and the commands on the selected rows as a whole.
            case cmd_Print: workspace->DoPrint(); break;
            case 2012: WorkspaceWindowWork::ApplyStatisticsVisibility(*workspace, pane); break;
            case 2019: workspace->Rename(); break;
            case 'CNod': workspace->Clone(); break;
            case 5509: workspace->Export(); break;
            case 'KeyW': workspace->AddKeywordToList(); break;
            case 'CpyT': workspace->CopySamplesAsList(); break;
            case 'SVal': FSampleValidity::CheckSampleValidity(workspace, pane); break;
            case 'OvLy': OpenOverlayForSelection(workspace->GetSampleWidget()); break;
            case 2047: OpenCellCycle(workspace->GetSampleWidget()); break;
            case 2049: FProlifNode::OpenForPopulation(dynamic_cast<FPopulationNode*>(summary.first)); break;
            case 2048: FComparisonNode::OpenForPopulation(dynamic_cast<FPopulationNode*>(summary.first)); break;
            case 2041: FKineticsNode::OpenForPopulation(dynamic_cast<FPopulationNode*>(summary.first)); break;
            // The window owns itself.
            case 'Clus':
                if (auto* population = dynamic_cast<FPopulationNode*>(summary.first)) new FCluster(population);
                break;
            // The controller lives as long as its window.
            case 'MNCP': new FMultiNodeComparison(workspace); break;
            case 'BivG': BivCompDialog::Open(workspace, summary.first, summary.second); break;
            case 'tSNE': tSNEDialog(summary.first); break;
            // Groups from keyword values.
            case 'CrGr':
                if (FSampleTwistWidget* samples = workspace->GetSampleWidget()) samples->MakeGroupFromKeywordValue();
                break;
            // The Boolean and event-number gate dialogs, on the current node.
            case 'BCre':
            case 'BEdt': FBooleanGate::CreateEditNewBooleanGate(summary.first, command == 'BEdt'); break;
            case 'BCmb': FBooleanGate::CreateBooleanGateArray(workspace->GetSampleWidget()); break;
            case 'ECre':
            case 'EEdt':
                if (summary.first != nullptr) FEventNumberGate::CreateEditNewEventGate(summary.first, command == 'EEdt');
                break;
            case 'EIdx':
                if (summary.first != nullptr) FEventNumberGate::CreateIndexedGates(summary.first, true);
                break;
            case 'SubG':
                if (summary.first != nullptr) FListValueGate::AskForListValueGate(summary.first);
                break;
            // The down-sample and background gate dialogs, on the current node.
            case 'DSCr':
            case 'DSEd': FDownSampleGate::CreateEditNewDSGate(summary.first, command == 'DSEd'); break;
            case 'PosG': FBackgroundGate::CreateBackgroundGate(summary.first); break;
            // The comparison map of two sample groups, on the selected population.
            case 'BivS': BivCompMapDialog::Open(workspace, summary.first); break;
            // The principal-component tool, modal until it closes.
            case 'PCAd': PCADialog::Open(summary.first); break;
            // The discriminant tool, modal until it closes.
            case 'LDAd':
                if (FSampleTwistWidget* samples = workspace->GetSampleWidget()) {
                    TSArray<FAnalysisNode*> selected;
                    samples->GetSelectedNodes(selected);
                    LDADialog::OpenForSelection(selected);
                }
                break;
            case 'CpEv':
                LDADialog::CopyEigenvector(summary.first != nullptr ? summary.first->ParentSample() : nullptr);
                break;
            // The samples pane's commands.
            default: FSampleTwistWidget::ObeyWorkspaceCommand(workspace, command, OnDutyPane(workspace), param); break;
        }
    }
};

}  // namespace

IWorkspaceCommandService& AppWorkspaceCommands()
{
    static AppWorkspaceCommandService sCommands;
    return sCommands;
}

void InstallAppWorkspaceWindows()
{
    static AppWorkspaceWindowService sService;
    WorkspaceWindowService::Install(&sService);
    WorkspaceCommandService::Install(&AppWorkspaceCommands());
    // Calibration standards chosen from the derived-parameters menu reach
    // the samples through the window's pane.
    InstallWorkspaceCalibrationHook();
    static AppWorkspaceGroupDialogs sGroupDialogs;
    WorkspaceGroupDialogs::Install(&sGroupDialogs);
    // Graph nodes open real graph windows.
    InstallGraphWindowService();
    // Gates edited as QYML from the graph windows and the outline.
    InstallQYMLGateWindow();
    // Kinetics nodes open their windows.
    InstallKineticsWindowService();
}
