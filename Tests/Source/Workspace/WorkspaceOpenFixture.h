#pragma once
// For tests that open workspace files as a person does, through the
// application object: the service doubles, a task manager, and the notices
// and failed checks captured afresh for each test.
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>

class WorkspaceOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheFailedCheckDouble().reports.clear();
        TheNotificationDouble().Reset();
        FGroup::ResetDefaultGroupIDs();
        if (gTaskManager == nullptr) fTasks = std::make_unique<TaskManager>();
        fApp = std::make_unique<QyntelApp>();
    }
    void TearDown() override
    {
        fApp.reset();
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        fTasks.reset();
    }

    std::unique_ptr<TaskManager> fTasks;
    std::unique_ptr<QyntelApp> fApp;
};
