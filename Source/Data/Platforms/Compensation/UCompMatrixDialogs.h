#pragma once
// The matrix list's questions to a person: importing matrices from another
// open workspace and naming a new matrix. The windows install the dialogs
// (Source/UI/Platforms/Compensation/UCompMatrixImport.cpp); without them
// nothing is imported and no name is given.
#include "Platform/Framework/UServices.h"

class FWorkspace;
class SString;

class ICompMatrixDialogs {
public:
    virtual ~ICompMatrixDialogs() = default;
    virtual void ImportFromOtherWorkspace(FWorkspace* workspace) = 0;
    virtual bool AskForUniqueMatrixName(FWorkspace* workspace, SString& name) = 0;
};
using CompMatrixDialogs = ServiceSlot<ICompMatrixDialogs>;
