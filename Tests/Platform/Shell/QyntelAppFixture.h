#pragma once
// The application object over real windows, with workspace windows of layout
// 1001, switchable preferences and a task manager of its own when none runs.
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Source/Data/Tasks/TaskManager.h"

#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    static std::string FCSFile(const char* name) { return RealDataDir() + "/fcs/" + name; }
    // The shared files in one new workspace window, shown and selected; null
    // when a file is absent or no new window came.
    FWorkspace* OpenFiles(const std::vector<const char*>& names)
    {
        std::vector<std::string> paths;
        for (const char* name : names) {
            paths.push_back(FCSFile(name));
            if (!std::filesystem::exists(paths.back())) return nullptr;
        }
        const size_t before = mApp->GetWorkspaceList().size();
        mApp->OpenOrPrintDocList(paths, false);
        if (mApp->GetWorkspaceList().size() != before + 1) return nullptr;
        FWorkspace* ws = mApp->GetWorkspaceList().back();
        if (LWindow* w = ws->GetWindow()) {
            w->Show();
            w->Select();
        }
        return ws;
    }

    // Appends a column of the given heading, width and kind after the
    // workspace's columns; answers it and its 1-based index.
    static std::pair<SVColumn, SInt32> AppendColumn(FWorkspace* ws, const char* heading, SInt16 width, UInt8 type)
    {
        std::vector<SVColumn> set;
        for (SInt32 k = 1; k <= static_cast<SInt32>(ws->GetCMgr()->GetCount()); ++k) {
            SVColumn c{};
            ws->GetCMgr()->GetColumn(k, c);
            set.push_back(c);
        }
        const SVColumn keyword =
            ColumnOfType(type, heading, static_cast<SInt16>(set.back().tabPosition + set.back().columnWidth), width);
        set.push_back(keyword);
        Handle h = NewHandle(static_cast<Size>(set.size() * sizeof(SVColumn)));
        std::memcpy(*h, set.data(), set.size() * sizeof(SVColumn));
        ws->GetCMgr()->SetColumnInfo(reinterpret_cast<SVColumn**>(h));
        DisposeHandle(h);
        return {keyword, static_cast<SInt32>(set.size())};
    }

    AppWorkspaceWindowService mWindows;
    SwitchPreferencesDouble mPrefs;
    IWorkspaceWindowService* mOldWindows = nullptr;
    IPreferencesService* mOldPrefs = nullptr;
    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<QyntelApp> mApp;
};
