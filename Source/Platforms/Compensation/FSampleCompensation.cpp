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

bool FSample::HasKeywordDefinedCompMatrix(SString* value, ESpilloverKeywordType* kind)
{
    if (kind != nullptr) *kind = kSpilloverKeywordCOMP;
    struct Candidate {
        SInt32 keyword;
        ESpilloverKeywordType kind;
    };
    static const Candidate kCandidates[] = {
        {kFCS_SPILLOVER, kSpilloverKeywordSPILLOVER},
        {kFCS_SPILL, kSpilloverKeywordSPILL},
        {kFCS_SPILL_LEGACY, kSpilloverKeywordSPILL},
        {kFCS_COMP, kSpilloverKeywordCOMP},
    };
    for (const Candidate& c : kCandidates) {
        SString text;
        if (!GetKeywordValue(SString(FCSKeywords[c.keyword]), text, true) || text.IsBlank()) continue;
        if (value != nullptr) value->Assign(text);
        if (kind != nullptr) *kind = c.kind;
        return true;
    }
    return false;
}

bool FSample::ApplyKeywordCompensation(bool tell)
{
    SString text;
    if (!HasKeywordDefinedCompMatrix(&text, nullptr)) return false;
    // Nothing is computed on a sample that is being added, so recording the
    // matrix is enough; a sample in use is invalidated by its caller.
    return AddCompensationParms(-1, text, tell);
}

bool FSample::GetMatrixHashValue(UInt32& hash)
{
    hash = 0;
    SString text;
    if (!HasKeywordDefinedCompMatrix(&text, nullptr)) return false;
    hash = static_cast<UInt32>(text.HashValue());
    return true;
}
