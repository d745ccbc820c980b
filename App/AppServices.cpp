#include "App/AppServices.h"

#include "App/AppDialogServices.h"
#include "App/AppWorkspaceWindows.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/UI/HighLevelAppObjects/AssertionDialog.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Tasks/TaskProgressWindow.h"

void InstallProgramServices()
{
    // Notices, confirmations and the question before a computation stops
    // are the message dialogs.
    InstallMessageDialogs();
    InstallAppDialogServices();
    InstallAppWorkspaceWindows();
    // Layout classes first; then the failed-check dialog, and the progress
    // window the task manager takes up when it is made.
    RegisterClasses();
    InstallAssertionDialog();
    CreateTaskProgressWindow(nullptr);
    // Long work on the main thread reports to the task manager's window and
    // hears Ctrl+. through it.
    static TaskManager sTaskManager;
    static TaskManagerProgressService sProgress;
    ProgressService::Install(&sProgress);
}
