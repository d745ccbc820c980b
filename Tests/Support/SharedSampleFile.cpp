/*
 * Puts a sample and its node for a real data file into the workspace, and reads the file only
 * after the sample manager has the sample.
 */
#include "Tests/Support/SharedSampleFile.h"

#include "Platform/Toolbox/Files.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <filesystem>
#include <string>

FSample* LoadSharedSampleFile(const char* file, FWorkspace& workspace, FSampleNode*& node)
{
    node = nullptr;
    // An empty data folder keeps the path empty, instead of making it start at "/fcs/".
    const std::string path = RealDataDir().empty() ? "" : RealDataDir() + "/fcs/" + file;
    if (path.empty() || !std::filesystem::exists(path)) return nullptr;
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    auto* sample = new FSample(spec, &workspace);
    node = new FSampleNode(sample, SString(file), &workspace);
    workspace.GetSampleMgr()->Add(sample);
    return sample->Reload(true) == 0 ? sample : nullptr;
}
