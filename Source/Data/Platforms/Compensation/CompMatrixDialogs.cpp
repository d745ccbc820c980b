// The matrix list's questions: each asks the installed dialogs.
#include "Source/Data/Platforms/Compensation/UCompMatrixDialogs.h"

#include "Source/Data/Platforms/Compensation/Compensation.h"

namespace {

// Stands in while no dialogs are installed: importing does nothing, and asking for a name answers
// false and leaves the text untouched.
class NoCompMatrixDialogs final : public ICompMatrixDialogs {
public:
    void ImportFromOtherWorkspace(FWorkspace*) override {}
    bool AskForUniqueMatrixName(FWorkspace*, SString&) override { return false; }
};

}  // namespace

template <>
ICompMatrixDialogs& ServiceSlot<ICompMatrixDialogs>::Default()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static NoCompMatrixDialogs sNone;
    return sNone;
}

void Compensation::ImportFromOtherWorkspace(FWorkspace* workspace)
{
    CompMatrixDialogs::Get().ImportFromOtherWorkspace(workspace);
}

bool Compensation::AskForUniqueMatrixName(FWorkspace* workspace, SString& name)
{
    return CompMatrixDialogs::Get().AskForUniqueMatrixName(workspace, name);
}
