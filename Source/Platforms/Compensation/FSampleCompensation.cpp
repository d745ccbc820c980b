// The compensation operations the sample manager and the concatenation call.
// Minimal form until the compensation subsystem: a matrix is recorded as the
// sample's compensator number, and the sample's own matrix is recognised by
// its keyword.
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/FCSAndRelated/FCSKeywords.h"
#include "Source/Sample/FSample.h"

namespace {
constexpr SInt16 kConfirmChangeCompensation = 3;
}  // namespace

bool FSample::AddCompensationParms(SInt32 matrix, SString&, bool ask)
{
    const SInt32 current = GetCompensatorID();
    if (current == matrix) return false;
    // Another matrix is replaced only when the person agrees.
    if (ask && current != 0 && !ConfirmButtonNames(kConfirmChangeCompensation, "Change", "Don't Change", 0))
        return false;
    SetCompensatorID(matrix);
    return true;
}

bool FSample::ApplyKeywordCompensation(bool tell)
{
    SString text;
    if (!HasKeywordDefinedCompMatrix(&text, nullptr)) return false;
    // Nothing is computed on a sample that is being added, so recording the
    // matrix is enough; a sample in use is invalidated by its caller.
    return AddCompensationParms(-1, text, tell);
}
