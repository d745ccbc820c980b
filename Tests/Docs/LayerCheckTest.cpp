// The build's layer check on small trees: an include that reaches a higher
// layer of the application fails.
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A status of -1 means that the command never ran or could not be waited for; output holds stdout
// and stderr together.
struct LayerCheckRun {
    int status = -1;
    std::string output;
};

LayerCheckRun RunLayerCheck(const fs::path& root)
{
    // Script mode sees only the definitions given before -P, so ROOT comes first. popen captures
    // stdout alone, hence 2>&1 to keep cmake's error messages.
    const std::string command = "cmake -DROOT=" + root.string() + " -P " +
                                (fs::path(SourceDir()) / "cmake" / "CheckLayers.cmake").string() + " 2>&1";
    LayerCheckRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[512];
    // A line longer than 511 characters arrives in pieces, which the appending joins again.
    // Reading to the end before pclose lets the child finish its output.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.output += buffer;
    // This is a wait status, not an exit code: exit code 1 reads as 256 on Linux. Callers compare
    // it only with 0 and -1.
    run.status = ::pclose(pipe);
    return run;
}

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before cmake
    // starts.
    std::ofstream(path) << text;
}

}  // namespace

TEST(LayerCheckTest, UpwardIncludesFail)
{
    const struct {
        const char* name;
        const char* from;           // the including file
        const char* modelInclude;   // what it includes
        bool passes;
        const char* named;          // a text the failure names
    } cases[] = {
        {"downward only", "Source/Data/Model/Core.cpp", "Source/Data/Model/Other.h", true, ""},
        {"upward", "Source/Data/Model/Core.cpp", "Source/UI/Pane/Window.h", false, "Source/Data/Model/Core.cpp"},
        {"in no layer", "Source/Model/Core.cpp", "Source/Data/Model/Other.h", false, "Source/Model/Core.cpp"},
        // Inside the model: data < analysis < documents, the first folder decides.
        {"data includes analysis", "Source/Data/Sample/Column.cpp", "Source/Analysis/Workspace/Nodes/Node.h", false,
         "Source/Data/Sample/Column.cpp"},
        {"analysis includes data", "Source/Analysis/Workspace/Nodes/Node.cpp", "Source/Data/Sample/Column.h", true, ""},
        {"analysis includes documents", "Source/Analysis/Workspace/Nodes/Node.cpp", "Source/Documents/Workspace/Doc.h",
         false, "Source/Analysis/Workspace/Nodes/Node.cpp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The process id keeps parallel test processes apart; the cases of one run share the
        // folder, so each starts by emptying it.
        const fs::path root = fs::temp_directory_path() / ("qy-layers-" + std::to_string(::getpid()));
        fs::remove_all(root);
        WriteFile(root / "Source/Data/Model/Other.h", "#pragma once\n");
        for (const char* header : {"Source/Analysis/Workspace/Nodes/Node.h", "Source/Documents/Workspace/Doc.h", "Source/Data/Sample/Column.h"})
            WriteFile(root / header, "#pragma once\n");
        WriteFile(root / c.from, std::string("#include \"") + c.modelInclude + "\"\n");
        WriteFile(root / "Source/UI/Pane/Window.h", "#pragma once\n");
        // An include from UI down to Data stands in every tree, so the passing cases also show
        // that it is accepted.
        WriteFile(root / "Source/UI/Pane/Window.cpp", "#include \"Source/Data/Model/Other.h\"\n");
        const LayerCheckRun run = RunLayerCheck(root);
        // Removed before the assertions, since a failing ASSERT_NE leaves the test at once.
        fs::remove_all(root);
        ASSERT_NE(run.status, -1) << "cmake could not be started";
        EXPECT_EQ(run.status == 0, c.passes) << run.output;
        if (!c.passes) {
            // A nonzero status could also come from cmake not running properly; the including
            // file's path ties the failure to the include.
            EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
        }
    }
}
