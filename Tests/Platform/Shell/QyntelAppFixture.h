#pragma once
// The application object over real windows, with workspace windows of layout
// 170, switchable preferences and a task manager of its own when none runs.
#include "App/AppWorkspaceWindows.h"
#include "Source/HighLevelAppObjects/QyntelApp.h"
#include "Source/Tasks/TaskManager.h"

#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <memory>
#include <string>

class QyntelAppFixture : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        TheNotificationDouble().Reset();
        mOldWindows = WorkspaceWindowService::Install(&mWindows);
        mOldPrefs = PreferencesService::Install(&mPrefs);
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        BeforeApp();
        mApp = std::make_unique<QyntelApp>();
    }
    void TearDown() override
    {
        mApp.reset();
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        mTasks.reset();
        PreferencesService::Install(mOldPrefs);
        WorkspaceWindowService::Install(mOldWindows);
        AppWindowsTest::TearDown();
    }
    // Services a fixture installs before the application object is made.
    virtual void BeforeApp() {}
    static std::string FCSFile(const char* name) { return SharedDataDir() + "/fcs/" + name; }

    AppWorkspaceWindowService mWindows;
    SwitchPreferencesDouble mPrefs;
    IWorkspaceWindowService* mOldWindows = nullptr;
    IPreferencesService* mOldPrefs = nullptr;
    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<QyntelApp> mApp;
};
