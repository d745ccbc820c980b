// The program's entry point: installs the window system's services, makes
// the application object, shows the splash and runs the main loop. Files on
// the command line arrive as one open (or print) request.
#include "App/AppServices.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/UDescriptorWatch.h"
#include "Platform/PowerPlant/LMenuBarWindow.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Opens the command line's files as the first event of the loop.
class QyntelStartup : public QyntelApp {
public:
    QyntelStartup(std::vector<std::string> files, bool print) : fFiles(std::move(files)), fPrint(print) {}

protected:
    void StartUp() override
    {
        if (!fFiles.empty()) OpenOrPrintDocList(fFiles, fPrint);
    }

private:
    std::vector<std::string> fFiles;
    bool fPrint;
};

// A termination signal, taken from whichever loop runs (a question may be
// waiting): the modified workspaces are kept and the program ends without
// asking anything.
void EndOnTerminationSignal()
{
    if (!QyntelApp::TakeTerminationRequest()) return;
    // Another signal while the work is being kept (its loop may turn) waits
    // for the end already under way.
    static bool sEnding = false;
    if (sEnding) return;
    sEnding = true;
    if (gApplication != nullptr) gApplication->KeepWorkOnTermination();
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    bool print = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Qyntel %s\n", QY_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--print") == 0)
            print = true;
        else
            files.emplace_back(argv[i]);
    }
    // The class library reaches the application, and model code the person,
    // through these from here on.
    InstallClassLibraryServices();
    InstallQtServices();
    // A program already running for this person and display takes the files
    // (none: it comes forward) and this start ends.
    const std::string instanceSocket = InstanceSocketPath();
    if (!instanceSocket.empty()) {
        InstanceRequest request;
        request.print = print;
        for (const std::string& f : files) {
            std::error_code ec;
            std::filesystem::path absolute = std::filesystem::absolute(f, ec);
            request.paths.push_back(ec ? f : absolute.lexically_normal().string());
        }
        std::string reason;
        switch (ForwardToRunningInstance(instanceSocket, request, &reason)) {
        case EInstanceForward::Delivered: return 0;
        case EInstanceForward::NoInstance: break;
        case EInstanceForward::Refused:
        case EInstanceForward::Failed: std::fprintf(stderr, "qyntel: %s\n", reason.c_str()); return 1;
        }
    }
    InstallProgramServices();
    QyntelApp::InstallTerminationHandler();
    WatchDescriptorForReading(QyntelApp::TerminationRequestDescriptor(), EndOnTerminationSignal);

    auto* app = new QyntelStartup(std::move(files), print);
    if (!instanceSocket.empty()) app->ListenForLaterStarts(instanceSocket);
    // With no document window open the menus stay within reach.
    LMenuBarWindow::TurnOn("Qyntel");
    if (!app->Quitting()) {
        app->ShowSplash();
        app->Run();
    }
    // Remembered answers last until the program quits unless they are to
    // persist.
    if (!PreferencesService::Get().PreferenceOn(nullptr, "QY_PersistDialogAnswers")) ClearRememberedDialogAnswers();
    if (!gExecuteFastQuit) delete app;
    return 0;
}
