// A sample's compensated parameters: assigning and removing a matrix, the
// compensator ID, and the display tables of the compensated parameters.
#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/FCSAndRelated/FCSKeywords.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/ISampleWorkspace.h"

#include <cmath>
#include <string>

namespace {
constexpr SInt16 kConfirmChangeCompensation = 3;
// "The compensation matrix specified by the data file cannot be applied; ..."
constexpr SInt16 kNoticeFileMatrixNotApplied = 212;

// Whether every column of the matrix text names a measured parameter of the
// sample: the text can replace the present compensation.
bool CompTextFitsSample(FSample& sample, SString& text)
{
    SStringArray rowNames, colNames;
    double* values = nullptr;
    double* original = nullptr;
    double* weights = nullptr;
    double* origin = nullptr;
    double* factors = nullptr;
    SInt32 rows = 0, cols = 0;
    SString prefix, suffix, name;
    if (Compensation::ParseSpecification(text, rowNames, colNames, values, rows, cols, prefix, suffix, name,
                                         original, weights, origin, factors) != noErr)
        return false;
    if (rows < 1 || cols < 1) return false;
    for (SInt32 c = 0; c < cols && c < colNames.GetCount(); ++c) {
        bool found = false;
        for (SInt16 i = 0; i < sample.GetNParms() && !found; ++i) {
            GParameter* p = sample.GetParmNoLoad(i);
            found = p != nullptr && p->GetKind() == kParmMeasured && p->Name().IsEqual(*colNames[c]);
        }
        if (!found) return false;
    }
    return true;
}

// The reader's message for a text naming a parameter the sample lacks, once
// a run, without touching the sample.
void CompTextMissingParmNotice(FSample& sample, SString& text)
{
    SStringArray rowNames, colNames;
    double *values = nullptr, *original = nullptr, *weights = nullptr, *origin = nullptr, *factors = nullptr;
    SInt32 rows = 0, cols = 0;
    SString prefix, suffix, name;
    if (Compensation::ParseSpecification(text, rowNames, colNames, values, rows, cols, prefix, suffix, name,
                                         original, weights, origin, factors) != noErr)
        return;
    for (SInt32 c = 0; c < cols && c < colNames.GetCount(); ++c) {
        bool found = false;
        for (SInt16 i = 0; i < sample.GetNParms() && !found; ++i) {
            GParameter* p = sample.GetParmNoLoad(i);
            found = p != nullptr && p->GetKind() == kParmMeasured && p->Name().IsEqual(*colNames[c]);
        }
        if (found || kBadCompNotified) continue;
        kBadCompNotified = true;
        SString descriptor;
        sample.GetDescriptor(descriptor);
        SString message("Sample ");
        message.Append(descriptor);
        message.Append(" has a compensation specification referring to a missing parameter (");
        message.Append(*colNames[c]);
        message.Append(") and will not be compensated.");
        NotifyPlainText(message);
        return;
    }
}

// A matrix the data file carries but no event can be solved by: the
// person is told which file and why, and the sample stays uncompensated.
void TellUnsolvableKeywordMatrix(FSample& sample)
{
    SString keyword;
    if (!sample.KeywordCompMatrixUnsolvable(keyword)) return;
    // The name as the person sees it, however long, where there is a file.
    const FSSpec& spec = sample.GetFSSpec();
    SString file;
    if (FSSpecIsEmpty(spec))
        sample.GetFileName(file);
    else
        file = FileDisplayName(spec);
    SString reason("the matrix of its \"");
    reason.Append(keyword);
    reason.Append("\" keyword is singular");
    NotifyAboutFile(kNoticeFileMatrixNotApplied, file, reason);
}

}  // namespace

void FSample::SetCompensatorID(SInt32 matrix)
{
    if (matrix == 0) fCompensated = 0;
    fSampleInfo.compensationID = matrix;
    SString name;
    if (matrix > 0) FCalcDimMgr::GetNthName(matrix, name);
    SString current;
    // Only a change is written: the keyword list is stored with the sample.
    if (GetKeywordValue(kQY_CompensationName, current, true) ? !current.IsEqual(name) : !name.IsEmpty())
        SetKeywordValue(kQY_CompensationName, name, true, false);
}

bool FSample::AddCompensationParms(SInt32 matrix, SString& text, bool ask)
{
    if (matrix == 0) return false;
    SStringArray rowNames, colNames;
    double* values = nullptr;
    double* weights = nullptr;
    double* origin = nullptr;
    SInt32 rows = 0, cols = 0;
    SString prefix, suffix;
    const SInt32 current = GetCompensatorID();
    // A text that does not fit the sample keeps what it has, without a
    // question; the reader says why.
    if (!CompTextFitsSample(*this, text)) {
        if (current == 0)
            ParseCompensationSpec(text, rowNames, colNames, values, rows, cols, prefix, suffix, matrix, weights,
                                  origin);
        else
            CompTextMissingParmNotice(*this, text);
        return false;
    }
    bool replaced = false;
    if (current != 0 && current != matrix && ask) {
        if (!ConfirmButtonNames(kConfirmChangeCompensation, "Change", "Don't Change", 0)) return false;
        replaced = true;
    }
    if (current != 0) RemoveCompensationParms();
    const SInt16 result =
        ParseCompensationSpec(text, rowNames, colNames, values, rows, cols, prefix, suffix, matrix, weights, origin);
    if (result == noErr) SetCompensatorID(matrix);
    return replaced;
}

bool FSample::ApplyKeywordCompensation(bool ask)
{
    if (!HasKeywordDefinedCompMatrix(nullptr, nullptr)) {
        TellUnsolvableKeywordMatrix(*this);
        return false;
    }
    if (GetCompensatorID() == -1) return false;
    SString text;
    FCalcDimMgr::FindByID(-1, text, this);
    if (text.IsEmpty()) return false;
    return AddCompensationParms(-1, text, ask);
}

void FSample::RescaleCompParms()
{
    FGateMgr* gates = GetGateMgr();
    // The whole sample: every event.
    constexpr SInt32 mask = -1;
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* P = GetParmNoLoad(i);
        if (P == nullptr || P->GetKind() != kParmCompensated) continue;
        GParameter* U = UncompensatedEquivalent(P);
        if (U == nullptr) continue;
        LoadParm(U);
        P->SetCalibrationTable(0, 1.0f, 5.0f);
        const SInt32 R = static_cast<SInt32>(P->GetDataRange(true));
        if (R < 8) continue;
        const SInt32 s = R <= 8191 ? 1 : R >> 12;
        bool valid = false;
        double lo = U->Percentile(gates, mask, 1.0f, true, 0, -1, valid);
        if (!(lo > 0)) lo = U->ChannelToScaleF(static_cast<float>(U->ScaleToChannel(0, true) + 1));
        double hi = U->Percentile(gates, mask, 99.0f, true, 0, -1, valid);
        if (!(hi > 0)) hi = U->ChannelToScaleF(static_cast<float>(U->GetDataRange(true)));
        float d = std::max(3.0f, static_cast<float>(std::log10(hi) - std::log10(lo)));
        if (!std::isfinite(d)) d = 3.0f;
        while (d > 5.0f) {
            d -= 1.0f;
            lo *= 10.0;
        }
        const SInt32 q = R / 8;
        const float w = static_cast<float>(R - q) / (2.0f * d + 2.0f);
        const SInt32 t = static_cast<SInt32>(static_cast<float>(R) - (d + 1.0f) * w);
        const SInt32 z = t - q;
        const SInt32 entries = R / s + 1;
        auto* T = reinterpret_cast<double*>(SMemoryManager::MyNewPtrClear(static_cast<SInt32>(entries * sizeof(double))));
        if (T == nullptr) Throw_(memFullErr);
        for (SInt32 c = R - 1; c >= 0; c -= s) {
            double v;
            if (c > t)
                v = lo * std::pow(10.0, static_cast<double>(static_cast<float>(c - t) / w));
            else if (c >= z)
                v = 2.0 * lo * (c - z) / q - lo;
            else
                v = -lo * std::pow(10.0, static_cast<double>(static_cast<float>(z - c) / w));
            T[c / s] = v;
        }
        // The entry past the top channel continues the curve, for lookups
        // that interpolate to the next entry.
        T[entries - 1] = lo * std::pow(10.0, static_cast<double>(static_cast<float>(R - t) / w));
        P->DeletePCETable(false);
        P->CreatePCETable(T, s);
        // A parameter that takes no table (a linear one) leaves it here.
        if (!P->HasPCETable()) SMemoryManager::MyDisposePtr(T);
    }
}
