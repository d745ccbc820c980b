/*
 * Lets the preferences code ask about the error dialog and drive the task window by passing its
 * calls to FErrMgr and the task manager.
 */
#include "Source/Data/Preferences/PreferencesApplication.h"

#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Tasks/TaskManager.h"

namespace {

// The error manager's dialog and the task manager's window.
class AppObjectsForPreferences : public IPreferencesApplication {
public:
    bool FailedCheckOnScreen() override { return FErrMgr::AssertionDialog(); }
    void ShowTaskWindow(bool show) override
    {
        // Without a task manager the request is simply dropped.
        if (gTaskManager) gTaskManager->SetProgressWindowState(show);
    }
};

}  // namespace

template <>
IPreferencesApplication& ServiceSlot<IPreferencesApplication>::Default()
{
    static AppObjectsForPreferences sDefault;
    return sDefault;
}
