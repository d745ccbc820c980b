#pragma once
// Shared by the gate dialog tests: a real file loaded into a workspace with
// its gate manager, the populations under a node and the events they hold,
// prepared answers for the modal dialogs, and screenshots.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gatedlgtest {

class GateDialogFixture : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        TheNotificationDouble().Reset();
        StDialogHandler::ClearPreparedAnswers();
    }
    void TearDown() override
    {
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        if (mRoot != nullptr) mRoot->Delete();
        mRoot = nullptr;
        mWorkspace.reset();
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        mTasks.reset();
        StDialogHandler::ClearPreparedAnswers();
        TheNotificationDouble().Reset();
        AppWindowsTest::TearDown();
    }
    // The shared FCS file as the root of a workspace of the test's own, its
    // gates loaded; false when the data is absent or unreadable.
    bool Load(const char* file)
    {
        mWorkspace = std::make_unique<FWorkspace>();
        mSample = LoadSharedSampleFile(file, *mWorkspace, mRoot);
        if (mSample == nullptr) return false;
        mSample->MakeGateMgr();
        mMgr = mSample->GetGateMgr();
        return mMgr->Load() == noErr;
    }

    // An operand population: the events first..last (0-based) under parent.
    FPopulationNode* Range(FAnalysisNode* parent, const char* name, SInt32 first, SInt32 last)
    {
        FEventNumberGate* gate = mMgr->MakeEventGate();
        gate->SetGateBounds(first, last);
        return AddGatePopulation(gate, parent, SString(name));
    }
    static std::vector<FPopulationNode*> Children(FAnalysisNode* node)
    {
        std::vector<FPopulationNode*> out;
        for (STreeNode* c = node->Child(); c != nullptr; c = c->Next())
            if (auto* p = dynamic_cast<FPopulationNode*>(c)) out.push_back(p);
        return out;
    }
    static FPopulationNode* ChildNamed(FAnalysisNode* node, const std::string& name)
    {
        for (FPopulationNode* c : Children(node))
            if (NameOf(c) == name) return c;
        return nullptr;
    }
    // The events of the population (its bit and its ancestors'). ComputeGate
    // answers whether anything was left to compute: mustCompute checks that
    // the population was new.
    std::vector<SInt32> Members(FPopulationNode* node, bool mustCompute = true)
    {
        const SInt32 m = GMM_NewMask(SInt16(mMgr->GetMaskSize()));
        for (STreeNode* p = node; p != nullptr; p = p->Parent())
            if (auto* pop = dynamic_cast<FPopulationNode*>(p)) GMM_ModifyBit(m, pop->GetGateBit(), 1);
        const bool computed = mMgr->ComputeGate(m);
        if (mustCompute) {
            EXPECT_TRUE(computed);
        }
        std::vector<SInt32> in;
        for (SInt32 e = 0; e < mSample->GetNRows(); ++e)
            if (mMgr->Test(e, m)) in.push_back(e);
        GMM_ReleaseMask(m);
        return in;
    }

    // ---- texts ---------------------------------------------------------------------------------
    static std::string TextOf(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }
    static std::string CaptionOf(LPane* pane)
    {
        Str255 text;
        pane->GetDescriptor(text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    static std::string NameOf(FAnalysisNode* node)
    {
        SString n;
        node->GetName(n);
        return TextOf(n);
    }
    static std::string FieldText(LWindow& d, PaneIDT id)
    {
        return dynamic_cast<LEditField*>(d.FindPaneByID(id))->GetText();
    }

    // ---- prepared answers ----------------------------------------------------------------------
    static void Look(std::function<void(LWindow&)> look)
    {
        StDialogHandler::PrepareAnswer([look](LWindow& d) {
            look(d);
            return msg_Nothing;
        });
    }
    // The field's text set at once (not typed key by key).
    static void SetField(PaneIDT id, const std::string& text)
    {
        Look([id, text](LWindow& d) { dynamic_cast<LEditField*>(d.FindPaneByID(id))->SetText(text); });
    }
    static void Press(MessageT button) { StDialogHandler::PrepareAnswer(button); }
    static void Screenshot(LWindow& d, const char* file)
    {
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / file).string().c_str()));
    }

    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<FWorkspace> mWorkspace;
    FSample* mSample = nullptr;
    FSampleNode* mRoot = nullptr;
    FGateMgr* mMgr = nullptr;
};

}  // namespace gatedlgtest

#define GATE_DIALOG_LOAD_OR_SKIP(file)                                     \
    do {                                                                   \
        if (!Load(file)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/" file); \
    } while (0)
