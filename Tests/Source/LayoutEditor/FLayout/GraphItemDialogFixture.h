/*
 * Sets up what the tests of graph item dialogs share: a workspace holding one sample with two
 * parameters and two nested populations, and an editor joined to a page. SetUp builds these from
 * the sample upwards, and TearDown parts them before freeing each one, since they point at one
 * another. A test derives from the fixture, prepares a dialog answer with Act, and uses Type and
 * FieldText inside it to fill and read the fields.
 */
#pragma once
// The dialogs of layout graph items: a sample S1 (CD4, CD8) with
// populations A and B under A, an editor and a page in the test's
// workspace, with real dialog windows answered by prepared answers.
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Source/LayoutEditor/LayoutItemTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <functional>
#include <memory>
#include <string>

namespace layoutitems {

class GraphItemDialogFixture : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
        sample = new stattree::MemorySample(&workspace);
        sample->GetInfo().name.Assign("S1");
        FGateMgr* gates = sampletest::LoadEventsAndGates(*sample, stattree::kEvents);
        sample->AddParameter(new GParameter(SString("FL1-H"), SString("CD4"), sample), false);
        sample->AddParameter(new GParameter(SString("FL2-H"), SString("CD8"), sample), false);
        root = new FSampleNode(sample, SString("S1"), &workspace);
        workspace.GetSampleMgr()->Add(sample);
        // B's range of 20 to 59 lies inside A's 0 to 59.
        a = stattree::AddEventPopulation(root, gates, root, "A", 0, 59);
        b = stattree::AddEventPopulation(root, gates, a, "B", 20, 59);
        editor = new ItemTestEditor(nullptr, &workspace);
        workspace.SetLayoutEditor(editor);
        view = std::make_unique<ItemTestView>();
        editor->SetLayoutView(view.get());
        view->SetLayoutEditor(editor);
    }
    void TearDown() override
    {
        AnsweredDialogsTest::TearDown();
        // The editor lets go of the page before the page is freed, and the workspace lets go of
        // the editor before that is deleted.
        editor->SetLayoutView(nullptr);
        view.reset();
        workspace.SetLayoutEditor(nullptr);
        delete editor;
        workspace.GetSampleMgr()->SampleNodeDeleted(sample);
        root->Delete();
    }
    // The multi-item preference, in the application's and the workspace's
    // preferences (graph items follow the workspace's).
    void UseMultiItemDialog(bool on)
    {
        mPrefs.Set(LE_UseMultiItemUI)->LE_UseMultiItemUI = on;
        // The workspace may have no preferences of its own, so the pointer is checked first.
        if (GenericPreferences* prefs = workspace.WorkspacePreferences())
            prefs->SetPreferenceSource(LE_UseMultiItemUI)->LE_UseMultiItemUI = on;
    }
    static StDialogHandler::AnswerFunc Act(std::function<void(LWindow&)> act, MessageT message)
    {
        // The answer first acts on the open dialog and then returns the message that stands for
        // the button pressed.
        return [act, message](LWindow& d) {
            act(d);
            return message;
        };
    }
    static void Type(LWindow& d, PaneIDT id, const char* text) { dynamic_cast<LEditField*>(d.FindPaneByID(id))->SetText(text); }
    static std::string FieldText(LWindow& d, PaneIDT id) { return dynamic_cast<LEditField*>(d.FindPaneByID(id))->GetText(); }

    // Declared before the workspace, so it is built first and outlives it.
    ScopedAppPreferences mPrefs;
    FWorkspace workspace;
    stattree::MemorySample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* a = nullptr;
    FPopulationNode* b = nullptr;
    ItemTestEditor* editor = nullptr;
    std::unique_ptr<ItemTestView> view;
};

}  // namespace layoutitems
