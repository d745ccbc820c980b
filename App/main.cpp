// The program's entry point. Until the application shell exists it installs
// the window system's services and reports its version.
#include "App/AppDialogServices.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Source/HighLevelAppObjects/AssertionDialog.h"
#include "Source/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/HighLevelAppObjects/RegisterClasses.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Tasks/TaskProgressWindow.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Qyntel %s\n", QY_VERSION);
            return 0;
        }
    }
    // The class library reaches the application, and model code the person,
    // through these from here on.
    InstallClassLibraryServices();
    InstallQtServices();
    // Notices, confirmations and the question before a computation stops
    // are the message dialogs.
    InstallMessageDialogs();
    InstallAppDialogServices();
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
    std::printf("Qyntel %s: the application window is not built yet; "
                "the foundation library and its tests are.\n", QY_VERSION);
    // Remembered answers last until the program quits unless they are to
    // persist.
    if (!PreferencesService::Get().PreferenceOn(nullptr, "QY_PersistDialogAnswers")) ClearRememberedDialogAnswers();
    return 0;
}
