#pragma once
// The compensation wizard on real single-stain controls: the five files of
// the real test compensation set read into one workspace, each with one child
// population of all its events named with a "+", and a wizard built on
// their sample nodes. Tests of the wizard's parts share it.
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/UI/Platforms/Compensation/CompWizList.h"
#include "Source/UI/Platforms/Compensation/FCompWizard.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace compwiztest {

// The controls in file order and the stain each carries ("unstained" for
// the universal negative), as the set's comp_match names them.
struct CompWizControl {
    const char* file;
    const char* stain;
};
inline const std::vector<CompWizControl>& CompWizControls()
{
    static const std::vector<CompWizControl> controls = {
        {"060909.001", "unstained"}, {"060909.002", "FL1-H"}, {"060909.003", "FL2-H"},
        {"060909.004", "FL4-H"},     {"060909.005", "FL3-H"},
    };
    return controls;
}

class CompWizardFixture : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        if (gTaskManager == nullptr) tasks = std::make_unique<TaskManager>();
        TheNotificationDouble().Reset();
        StDialogHandler::ClearPreparedAnswers();
    }
    void TearDown() override
    {
        // A wizard may have deleted itself already.
        if (FCompWizard::IsLive(wizard)) delete wizard;
        wizard = nullptr;
        FCompWizard::ResetRunNotices();
        // Graph windows a test opened belong to the graph-window double: it
        // deletes them and forgets them, so no window is deleted twice.
        TheGraphWindowDouble().Reset();
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        for (FSampleNode* n : nodes) n->Delete();
        nodes.clear();
        workspace.reset();
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        tasks.reset();
        StDialogHandler::ClearPreparedAnswers();
        TheNotificationDouble().Reset();
        AppWindowsTest::TearDown();
    }

    // Reads the controls into a fresh workspace, each with its "+"
    // population; false when the real test data is absent or unreadable.
    bool LoadControls()
    {
        workspace = std::make_unique<FWorkspace>();
        for (const CompWizControl& c : CompWizControls()) {
            FSampleNode* node = nullptr;
            FSample* sample = LoadSharedSampleFile((std::string("compensation/") + c.file).c_str(), *workspace, node);
            if (node != nullptr) nodes.push_back(node);
            if (sample == nullptr) return false;
            node->SetName(SString(c.file));
            sample->MakeGateMgr();
            if (sample->GetGateMgr()->Load() != noErr) return false;
            FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
            gate->SetGateBounds(0, sample->GetNRows() - 1);
            positives.push_back(AddGatePopulation(gate, node, SString((std::string(c.file) + "+").c_str())));
            stains[node] = c.stain;
        }
        return true;
    }

    // A wizard on the given nodes (all controls when none are given).
    FCompWizard* MakeWizard(std::vector<FSampleNode*> on = {})
    {
        if (on.empty()) on = nodes;
        TSArray<FSampleNode*> list;
        for (FSampleNode* n : on) list.InsertItem(list.GetCount(), n);
        wizard = new FCompWizard(workspace.get(), list);
        return wizard;
    }

    // The text of a control-table cell.
    std::string Cell(UInt32 row, UInt32 col) const
    {
        const SString* s = wizard->GetWizList()->GetCell(SInt32(row), SInt32(col));
        return s == nullptr ? std::string() : std::string(s->Data(), size_t(s->Length()));
    }

    std::unique_ptr<TaskManager> tasks;
    std::unique_ptr<FWorkspace> workspace;
    std::vector<FSampleNode*> nodes;
    std::vector<FPopulationNode*> positives;
    std::map<FSampleNode*, std::string> stains;
    FCompWizard* wizard = nullptr;
};

}  // namespace compwiztest

#define COMP_WIZARD_LOAD_OR_SKIP()                                                          \
    do {                                                                                   \
        if (!LoadControls()) QY_FAIL_OR_SKIP_MISSING("no compensation controls (fcs/compensation)"); \
    } while (0)
