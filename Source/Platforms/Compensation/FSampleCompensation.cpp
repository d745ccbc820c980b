// The compensation operations the sample manager and the concatenation call.
// Minimal form until the compensation subsystem: a matrix is recorded as the
// sample's compensator number, and the sample's own matrix is recognised by
// its keyword.
#include "Source/FCSAndRelated/FCSKeywords.h"
#include "Source/Sample/FSample.h"

bool FSample::AddCompensationParms(SInt32 matrix, SString&, bool)
{
    if (GetCompensatorID() == matrix) return false;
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
    AddCompensationParms(-1, text, tell);
    return false;
}

bool FSample::GetMatrixHashValue(UInt32& hash)
{
    hash = 0;
    SString text;
    if (!HasKeywordDefinedCompMatrix(&text, nullptr)) return false;
    hash = static_cast<UInt32>(text.HashValue());
    return true;
}
