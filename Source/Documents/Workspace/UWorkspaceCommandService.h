#pragma once
// What the workspace's commands need from outside the workspace document:
// which outline pane the framework has as its target, and the work of
// commands that belongs to other subsystems (outline panes, graph windows,
// the editors, compensation, platforms, dimensionality reduction, sample
// validity, notebook, keyword replacement). A subsystem that is not there
// answers "unavailable" and the workspace disables the command; the headless
// default has none of them and no window.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class FAnalysisNode;
class FSample;
class FWorkspace;
class TwistWidget;

// The facts about the selection that the command states are computed from.
struct WorkspaceSelectionSummary {
    bool windowActive = false;
    bool samplesOnDuty = false;
    bool groupsOnDuty = false;
    TwistWidget* target = nullptr;
    FAnalysisNode* first = nullptr;
    FAnalysisNode* second = nullptr;
    bool samplesHaveSelection = false;
    bool groupsHaveSelection = false;
    bool sampleSelection = false;
    bool groupSelection = false;
    bool gateSelected = false;
    bool analysisSelected = false;
    bool populationSelected = false;
    bool allSamplesCurrent = false;
    bool severalPopulations = false;
    bool singleSelection = true;
    FSample* selectedSample = nullptr;
    bool oneSample = false;
    bool platformNode = false;
    bool renameAllowed = false;
    bool backgroundInfo = false;
    bool tSNEParms = false;
    bool pcaParms = false;
    bool ldaParms = false;
    bool eventNumberGate = false;
    bool booleanGate = false;
    bool downSampleGate = false;
    bool referentialGate = false;
    bool polyOrTpy4Gate = false;
    bool indexSortInfo = false;
    bool computed = false;
};

class IWorkspaceCommandService {
public:
    virtual ~IWorkspaceCommandService() = default;

    // The workspace's window is the active window.
    virtual bool IsWindowActive(FWorkspace* workspace) = 0;
    // The pane the framework has as its target (the samples or the groups
    // pane of the workspace), null when neither.
    virtual TwistWidget* OnDutyPane(FWorkspace* workspace) = 0;
    // Whether the subsystem that carries out command is there.
    virtual bool IsAvailable(FWorkspace* workspace, CommandT command) = 0;
    // Carries out command on the pane (null: none) with the selection facts;
    // param is the command's own (the n of 'Seln', else null).
    virtual void Obey(FWorkspace* workspace, CommandT command, TwistWidget* pane,
                      const WorkspaceSelectionSummary& summary, void* param) = 0;
};
using WorkspaceCommandService = ServiceSlot<IWorkspaceCommandService>;

// No window, no other subsystem.
class HeadlessWorkspaceCommandService : public IWorkspaceCommandService {
public:
    bool IsWindowActive(FWorkspace*) override { return false; }
    TwistWidget* OnDutyPane(FWorkspace*) override { return nullptr; }
    bool IsAvailable(FWorkspace*, CommandT) override { return false; }
    void Obey(FWorkspace*, CommandT, TwistWidget*, const WorkspaceSelectionSummary&, void*) override {}
};
