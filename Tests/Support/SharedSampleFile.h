#pragma once
// A real FCS file of the real test data read into a workspace of the test's
// own, as the root of its outline.
#include "Platform/Toolbox/Files.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/AnalysisServiceDoubles.h"

#include <filesystem>
#include <string>

// The sample and its node, both the workspace's; null when the file is absent
// or does not read. The node is made before the read, so a sample that does
// not read is still the workspace's.
inline FSample* LoadSharedSampleFile(const char* file, FWorkspace& workspace, FSampleNode*& node)
{
    node = nullptr;
    const std::string path = RealDataDir().empty() ? "" : RealDataDir() + "/fcs/" + file;
    if (path.empty() || !std::filesystem::exists(path)) return nullptr;
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    auto* sample = new FSample(spec, &workspace);
    node = new FSampleNode(sample, SString(file), &workspace);
    workspace.GetSampleMgr()->Add(sample);
    return sample->Reload(true) == 0 ? sample : nullptr;
}
