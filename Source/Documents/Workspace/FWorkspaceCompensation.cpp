// The thin entry points through which the compensation and gate platforms
// act on the workspace's samples. The windows themselves belong to those
// platforms and are reached through their services.
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Platforms/Compensation/UCompensationWindows.h"
#include "Source/Analysis/QYML/UQYMLGateWindow.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"

// Passes compensation and gate requests on to the platforms' window services, choosing the matrix,
// gate or sample they act on. The selection summary supplies the gate's population, and the sample
// when the caller gives none; it is taken afresh before such a read. fDeCompensator is the shared
// state that keeps a second matrix editor from being made while one is running. The two
// registration functions add the gate and platform commands to the workspace's command table,
// where most rules combine facts of that same summary.
template <>
ICompensationWindows& ServiceSlot<ICompensationWindows>::Default()
{
    static HeadlessCompensationWindows sDefault;
    return sDefault;
}

template <>
IQYMLGateWindow& ServiceSlot<IQYMLGateWindow>::Default()
{
    static HeadlessQYMLGateWindow sDefault;
    return sDefault;
}

namespace {
constexpr SInt32 kDecompensateUsageCounter = 43;
}  // namespace

SInt32 FWorkspace::AutoComp()
{
    // Without an auto compensation the result is 0; otherwise it is whatever number the service
    // returns, unchanged.
    if (fAutoCompensation == nullptr) return 0;
    return CompensationWindows::Get().RunAllScripts(fAutoCompensation);
}

void FWorkspace::EditReferentialGate()
{
    // This can be called outside ObeyCommand, so the summary may be old and is taken again before
    // its node is used.
    PreProcessMenuOptions();
    // The cast gives null both for an empty selection and for a node that is no population, so one
    // test covers the two.
    auto* population = dynamic_cast<FPopulationNode*>(GetSelectionSummary().first);
    if (population == nullptr) return;
    auto* gate = dynamic_cast<FPolygonGate*>(population->GetGate());
    // Other kinds of gate end here, and so does a polygon gate without a polygon, as there would
    // be no vertices to show.
    if (gate == nullptr || gate->GetPolygon() == nullptr) return;
    QYMLGateWindow::Get().OpenGateVertices(gate->GetPolygon(), population);
}

// The sample is sought in a fixed order: the one given, the selected one, that of the first row,
// then sample 1 of the manager. The first one found is used; with none, nothing opens.
void FWorkspace::Decompensate(FSample* sample)
{
    ICompensationWindows& windows = CompensationWindows::Get();
    // Tested before the sample is looked at, so a request for another sample also just brings the
    // running editor forward.
    if (fDeCompensator != nullptr) {
        windows.ActivateMatrixEditor(fDeCompensator);
        return;
    }
    if (sample == nullptr) {
        PreProcessMenuOptions();
        sample = GetSelectionSummary().selectedSample;
    }
    // Only row 0 is tried. If it is missing or no sample node, the cast gives null and the search
    // goes on with the sample manager.
    if (sample == nullptr && fSampleWidget != nullptr) {
        if (auto* first = dynamic_cast<FSampleNode*>(fViews->SampleRows()->Child(0))) sample = first->GetSample();
    }
    if (sample == nullptr && fSampleMgr != nullptr) sample = fSampleMgr->GetSample(SInt32(1));
    if (sample == nullptr) return;

    // Counted only once a sample is found; bringing an open editor forward does not count.
    TaskApplicationService::Get().AddUsage(kDecompensateUsageCounter, 1);
    // This method owns the editor: each way out after a successful creation passes it to
    // DeleteMatrixEditor.
    DeCompensator* editor = windows.NewMatrixEditor(this, sample);
    if (editor == nullptr) return;
    // Remembered only while its modal loop runs: a second request then
    // brings it forward instead of making another.
    fDeCompensator = editor;
    try {
        windows.RunMatrixEditor(editor);
    } catch (...) {
        // Cleared before the deletion, so that no request made meanwhile can reach an editor being
        // deleted. The normal way out keeps the same order.
        fDeCompensator = nullptr;
        windows.DeleteMatrixEditor(editor);
        throw;
    }
    fDeCompensator = nullptr;
    windows.DeleteMatrixEditor(editor);
}

bool FWorkspace::ForceRecompensation(SInt32 matrix, UInt32 hash, bool flag)
{
    return fSampleMgr != nullptr && fSampleMgr->ForceRecompensation(matrix, hash, flag);
}

void FWorkspace::ReassignMatrix(SInt32 matrix, UInt32 hash, bool ask)
{
    if (fSampleMgr == nullptr) return;
    fSampleMgr->ReassignMatrix(matrix, hash, ask);
    // Runs whatever came of the reassignment, since the call above gives no answer that is looked
    // at.
    Refresh();
}

// ---- the gate commands ----------------------------------------------------------------------------

void RegisterWorkspaceGateCommands(WorkspaceCommandTable& table)
{
    using Status = WorkspaceCommandStatus;
    using Call = WorkspaceCommandCall;
    // Combining takes several populations, all of one sample; the entries after it want a single
    // selection instead.
    table.Add('BCmb', [](Status& c) {
        return c.Other(c.s.sampleSelection && c.s.oneSample && c.s.severalPopulations);
    }, Call::OnTarget);
    table.Add({'BCre', 'ECre', 'DSCr', 'SubG'}, [](Status& c) {
        return c.Other(c.s.sampleSelection && c.s.singleSelection);
    }, Call::OnTarget);
    table.Add('BEdt', [](Status& c) {
        return c.Other(c.s.sampleSelection && c.s.singleSelection && c.s.booleanGate);
    }, Call::OnTarget);
    table.Add('EEdt', [](Status& c) {
        return c.Other(c.s.sampleSelection && c.s.singleSelection && c.s.eventNumberGate);
    }, Call::OnTarget);
    table.Add('EIdx', [](Status& c) {
        return c.Other(c.s.sampleSelection && c.s.singleSelection && c.s.indexSortInfo);
    }, Call::OnTarget);
    table.Add('DSEd', [](Status& c) {
        return c.Other(c.s.sampleSelection && c.s.singleSelection && c.s.downSampleGate);
    }, Call::OnTarget);
    table.Add('PosG', [](Status& c) {
        return c.Other(c.s.singleSelection && c.s.populationSelected && c.s.backgroundInfo);
    }, Call::OnTarget);
    // Either kind of gate fact will do, but only together with a single selection in a sample.
    table.Add('QYgt', [](Status& c) {
        c.SetName(WorkspaceAltText(32));
        return c.Other(c.s.sampleSelection && c.s.singleSelection && (c.s.referentialGate || c.s.polyOrTpy4Gate));
    }, Call::OnTarget);
    // On regardless of the selection; with no action here, obeying them is left to the framework.
    table.Add({'Bool', 'DsGt', 'EvGt', 'Biex', 'DimR'}, Status::Always, nullptr);
    table.Add('ShDG', [](Status& c) {
        return c.Other(c.s.samplesOnDuty && c.s.gateSelected);
    }, Call::OnSamples);
}

// ---- the platform windows -------------------------------------------------------------------------

void RegisterWorkspacePlatformCommands(WorkspaceCommandTable& table)
{
    using Status = WorkspaceCommandStatus;
    using Call = WorkspaceCommandCall;
    constexpr CommandT kDeriveParameters = 2040;
    constexpr CommandT kKinetics = 2041;
    constexpr CommandT kCellCycle = 2047;
    constexpr CommandT kComparison = 2048;
    constexpr CommandT kProliferation = 2049;
    constexpr CommandT kShowHistograms = 5510;
    // A platform made from the samples pane's selection adds to the workspace.
    constexpr WorkspaceCommandAction makePlatform = [](Call& c) {
        if (c.s.samplesOnDuty) c.Other(c.SamplesPane());
        // Set whatever the pane answered. It turns Save on and lets the time since saving start to
        // count in the caption.
        c.workspace.SetModified(true);
        return true;
    };
    // Several populations may be selected here as long as they share one sample; the next entry
    // takes exactly one population.
    table.Add({kDeriveParameters, 'Clus'}, [](Status& c) {
        return c.Other(c.s.sampleSelection && c.s.oneSample);
    }, makePlatform);
    table.Add({kKinetics, kCellCycle, kComparison, kProliferation}, [](Status& c) {
        return c.Other(c.s.sampleSelection && c.s.singleSelection && c.s.populationSelected);
    }, makePlatform);
    table.Add('OvLy', [](Status& c) { return c.Other(c.s.sampleSelection && c.s.populationSelected); }, makePlatform);
    // With no sample selection this is on, and with one it must stay within a single sample.
    // 'BivS' below differs only in requiring the selection.
    table.Add('BivG', [](Status& c) { return c.Other(!c.s.sampleSelection || c.s.oneSample); }, Call::OnSamples);
    table.Add('BivS', [](Status& c) { return c.Other(c.s.sampleSelection && c.s.oneSample); }, Call::OnSamples);
    table.Add(kShowHistograms, [](Status& c) {
        return c.Other(c.s.samplesOnDuty && c.s.populationSelected && c.s.singleSelection);
    }, Call::OnSamples);
}
