#pragma once
// A workspace of its own and a task manager of its own over the real test real
// data files; skipped without them. OpenRealSample reads one file into a
// sample of the workspace.
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include "Tests/Support/TestHelpers.h"

class RealFilesWorkspaceTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        dir = RealDataDir();
        if (dir.empty())
            QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        savedManager = gTaskManager;
        gTaskManager = new TaskManager;
        ownsManager = true;
        workspace = new FWorkspace;
    }
    void TearDown() override
    {
        delete workspace;
        workspace = nullptr;
        if (ownsManager) {
            delete gTaskManager;
            gTaskManager = savedManager;
        }
        AnsweredDialogsTest::TearDown();
    }
    // The file "fcs/name" of the real test data as a loaded sample; null when
    // it cannot be read.
    FSample* OpenRealSample(const char* name)
    {
        FSSpec spec;
        if (FSPathMakeFSSpec(dir + "/fcs/" + name, &spec) != noErr)
            return nullptr;
        auto* sample = new FSample(spec, workspace);
        new FSampleNode(sample, SString(name), workspace);
        workspace->GetSampleMgr()->Add(sample);
        if (sample->Reload(true) != 0)
            return nullptr;
        return sample;
    }

    std::string dir;
    TaskManager* savedManager = nullptr;
    bool ownsManager = false;
    FWorkspace* workspace = nullptr;
};
