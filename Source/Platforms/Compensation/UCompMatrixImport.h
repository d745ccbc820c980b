#pragma once
// Copying compensation matrices from another open workspace, and asking for
// a matrix name no matrix of a workspace has.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <vector>

class FWorkspace;

constexpr ResIDT kCompMatrixImportDialogLayout = 1012;

class CompMatrixImport {
public:
    // The import dialog, run modally over workspace; matrices are added to
    // its list under names unique in it (case ignored). Samples are not
    // touched.
    static void ImportFromOtherWorkspace(FWorkspace* workspace);
    // The copies of the source's matrices ids, in increasing order, added
    // to the target under unique names; the new IDs.
    static std::vector<SInt32> CopyMatrices(FWorkspace* source, const std::vector<SInt32>& ids, FWorkspace* target);
    // Asks for a new matrix name (initially name) that no matrix of the
    // workspace has, case ignored; true with the name when confirmed.
    static bool AskForUniqueMatrixName(FWorkspace* workspace, SString& name);
};
