#pragma once
// Copying compensation matrices from another open workspace, the import
// dialog and the name prompt: the windows' answers to CompMatrixDialogs
// (Source/Data/Platforms/Compensation/UCompMatrixDialogs.h), installed at
// start-up.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <vector>

class FWorkspace;

constexpr ResIDT kCompMatrixImportDialogLayout = 1012;

class CompMatrixImport {
public:
    // The copies of the source's matrices ids, in increasing order, added
    // to the target under unique names; the new IDs.
    static std::vector<SInt32> CopyMatrices(FWorkspace* source, const std::vector<SInt32>& ids, FWorkspace* target);
};

void InstallCompMatrixDialogs();
