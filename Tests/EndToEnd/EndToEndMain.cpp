// Entry point of the end-to-end tests: the program's own services, as its
// main installs them (no test doubles), over a home, configuration and cache
// of the run's own in a temporary folder, so that nothing of the person
// running the tests is read or touched.
#include "App/AppServices.h"
#include "Platform/PowerPlant/LMenuBarWindow.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"

#include "Tests/EndToEnd/EndToEndSupport.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Before anything reads the environment: a home of the run's own, and
    // the window system of the tests unless a person asks for another.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qyntel-e2e-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return 2;
    const std::filesystem::path home = tmpl;
    for (const char* sub : {".config", ".cache", ".local/share", "Desktop", "runtime"})
        std::filesystem::create_directories(home / sub);
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    e2e::SetRunHome(home.string());
    // The offscreen screen as large as a desktop's (its own is 800 x 600),
    // so that windows stand side by side as they open instead of on top
    // of each other.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string(platform) == "offscreen") {
        const std::filesystem::path screen = home / "screen.json";
        std::ofstream(screen) << R"({ "screens": [ { "name": "e2e", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96 } ] })";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.string()).c_str(), 1);
    }

    // As the program's main does, in the same order.
    InstallClassLibraryServices();
    InstallQtServices();
    InstallProgramServices();
    LMenuBarWindow::TurnOn("Qyntel");
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) e2e::InstallPointerDragTracker();

    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    if (std::getenv("QY_E2E_KEEP") == nullptr) std::filesystem::remove_all(home, ec);
    return result;
}
