/*
 * Keeps one list of matrix texts for the whole process and applies a numbered matrix to a sample.
 * AddIfNotPresent gives out the numbers, FindByID turns a number back into text, and DoComp hands
 * both to the sample. RemoveAllMatrices restarts the numbering, so numbers held from before it no
 * longer name the same texts.
 */
#include "Source/Platforms/Compensation/FCalcDimMgr.h"

#include "Source/Sample/FSample.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include <vector>

const SString kInputTransformGain1Offset1("InputParameterTransform_Gain1_Offset1");
const SString kInputTransformGain1Offset1BigWidth("InputParameterTransform_Gain1_Offset1_BigWidth");

namespace {
// The list is built on the first call, so constructors of globals in other files can already use
// it.
std::vector<SString>& Matrices()
{
    static std::vector<SString> sMatrices;
    return sMatrices;
}
}  // namespace

void FCalcDimMgr::FindByID(SInt32 matrix, SString& text, FSample* sample)
{
    if (matrix < 0) {
        if (sample != nullptr) sample->HasKeywordDefinedCompMatrix(&text, nullptr);
        return;
    }
    // Number 1 reads element 0. Zero, or a number past the end, leaves text as the caller passed
    // it.
    if (matrix >= 1 && static_cast<size_t>(matrix) <= Matrices().size()) text.Assign(Matrices()[static_cast<size_t>(matrix - 1)]);
}

SInt32 FCalcDimMgr::AddIfNotPresent(const SString& text)
{
    for (size_t i = 0; i < Matrices().size(); ++i)
        if (Matrices()[i].IsEqual(text)) return static_cast<SInt32>(i + 1);
    Matrices().push_back(text);
    return static_cast<SInt32>(Matrices().size());
}

void FCalcDimMgr::RemoveAllMatrices() { Matrices().clear(); }

void FCalcDimMgr::GetNthName(SInt32, SString& name) { name.Clear(); }

bool FCalcDimMgr::HasBackgroundInfo(SInt32) { return false; }

void FCalcDimMgr::DoComp(SInt32 id, FPopulationNode* node)
{
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    if (sample == nullptr) return;
    SString text;
    FindByID(id, text, sample);
    // False means the sample already has this number, so what it computed still holds. The last
    // argument suppresses the confirmation question.
    if (sample->AddCompensationParms(id, text, false)) sample->NewCompInvalidate();
}
