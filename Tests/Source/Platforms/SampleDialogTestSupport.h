#pragma once
// Shared by the tests of dialogs that work on one sample: the application,
// dialogs answered only from prepared answers, and a real file as the root
// of a workspace of the test's own.
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace sampledlgtest {

class OneSampleDialogFixture : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
        TheNotificationDouble().Reset();
        mApp = std::make_unique<LApplication>();
    }
    void TearDown() override
    {
        if (mNode != nullptr) mNode->Delete();
        mNode = nullptr;
        mWorkspace.reset();
        TheNotificationDouble().Reset();
        AnsweredDialogsTest::TearDown();
        mApp.reset();
    }
    // The shared FCS file read into the workspace; false when it is absent,
    // unreadable or has fewer than two parameters.
    bool Load(const char* file)
    {
        mWorkspace = std::make_unique<FWorkspace>();
        mSample = LoadSharedSampleFile(file, *mWorkspace, mNode);
        return mSample != nullptr && mSample->GetNParms() >= 2;
    }

    std::unique_ptr<LApplication> mApp;
    std::unique_ptr<FWorkspace> mWorkspace;
    FSample* mSample = nullptr;
    FSampleNode* mNode = nullptr;
};

}  // namespace sampledlgtest
