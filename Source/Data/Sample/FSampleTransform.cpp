// Biexponential display transforms of a sample's parameters: lookup tables
// that are linear-like around zero, logarithmic towards the top and mirrored
// below zero, kept by name in the workspace's lookup-table manager.
#include "Source/Data/Sample/FSample.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FLookupTableMgr.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

const SString kGeneralCompTransformGain1Offset1("GeneralCompensationTransform_Gain1_Offset1");
const SString kQY_CompensationName("QY_CompMatrixName");

namespace {

constexpr SInt16 kNoticeTransformChangesGates = 170;

// Samples whose data-derived tables are being made (a second call waits
// for nothing and does nothing).
std::set<const FSample*> gTransformInProgress;

// Steps 2 and 3 of the table construction: the negative decades, the zero
// channel and the total decades.
struct TableLayout {
    float A;
    SInt32 t;
    double D;
};

// The zero channel t is cut to a whole number and D is then worked out again from it, so that A /
// D matches t / N. With N = 256, W = 1, Mp = 4 and A0 = 0, A is 0.5, 28.4 becomes t = 28, and D is
// 128 / 28, about 4.57 instead of 4.5. N has to be at least 1.
TableLayout Layout(SInt32 N, double W, double Mp, double A0)
{
    TableLayout l;
    l.A = float(W / 2 + std::max(A0, 0.0));
    // At most half the table lies below zero, so the mirrored index 2 * t stays within N.
    l.t = std::clamp(SInt32(double(N) * l.A / (Mp + l.A)), SInt32(0), N / 2);
    l.D = l.t > 0 ? double(N) * l.A / l.t : Mp;
    return l;
}

// Steps 2 to 8, from the width W (decades) and the reduced positive decades
// Mp: the table is handed to the workspace under name; answers its index.
SInt32 BuildBiexponentialTable(ISampleWorkspace* workspace, SInt32 N, double T, double W, double Mp, double A0,
                               const Biexponential& remembered, const SString& name)
{
    if (N < 1)
        N = 1;
    const TableLayout l = Layout(N, W, Mp, A0);
    const float A = l.A;
    const SInt32 t = l.t;
    const double D = l.D;
    const double a = D * std::log(10.0);
    const double b = W / (2 * D);
    const double f = Compensation::LogRoot(a, b);
    const double K = std::exp((a + f) * (b + A / D));

    std::vector<double> P(size_t(N) + 1, 1.0), Q(size_t(N) + 1, 1.0);
    Compensation::LogInterpolate(P.data(), 0, N + 1, std::exp(a));
    Compensation::LogInterpolate(Q.data(), 0, N + 1, std::exp(-f));
    for (double& q : Q)
        q *= K;
    // Taking off the value at t makes that entry exactly 0; the factor after it removes the D
    // decades and scales to T.
    const double zero = P[size_t(t)] - Q[size_t(t)];
    const double scale = T * std::pow(10.0, -D);
    for (SInt32 i = t; i <= N; ++i)
        P[size_t(i)] = (P[size_t(i)] - Q[size_t(i)] - zero) * scale;
    // Reads entries above t, which the loop before has already finished: entry t - 1 takes the
    // negative of entry t + 1, and entry 0 that of entry 2 * t.
    for (SInt32 i = 0; i < t; ++i)
        P[size_t(i)] = -P[size_t(2 * t - i)];

    if (workspace == nullptr)
        return 0;
    // Large tables are thinned: N = 262144 gives a step of 64 and 4097 pairs, while N = 5000 still
    // keeps each channel. If the step does not divide N, the last pair lies a little below N.
    const SInt32 s = N > 4096 ? (N >> 12) : 1;
    const SInt32 pairs = N / s + 1;
    StHandleBlock block(Size(pairs) * 2 * Size(sizeof(float)));
    Handle h = block.Get();
    ThrowIfNil_(h);
    float* out = reinterpret_cast<float*>(*h);
    for (SInt32 k = 0; k < pairs; ++k) {
        out[2 * k] = float(k * s);
        out[2 * k + 1] = float(P[size_t(k) * size_t(s)]);
    }
    return workspace->LookupTables()->AddCalibrationTable(name, reinterpret_cast<float**>(h), remembered);
}

}  // namespace

// The width basis is a negative number whose size gives the width: -100 over a divisor of 1 gives
// W = 2, and 4.5 positive decades then leave Mp = 3.5.
SInt32 FSample::CreateDefaultTransformation(ISampleWorkspace* workspace, SInt32 channels, float top, float extra,
                                            float widthBasis, float positiveDecades, float widthDivisor,
                                            SString& name)
{
    double W = std::log10(-double(widthBasis) / double(widthDivisor));
    double Mp;
    // Written as a negated range test so that NaN, which a basis above zero gives with a positive
    // divisor, also falls back to half a decade.
    if (!(W >= 0.5 && W <= 3)) {
        W = 0.5;
        Mp = positiveDecades - 0.25;
    } else {
        Mp = positiveDecades - W / 2;
    }
    return BuildBiexponentialTable(workspace, channels, top, W, Mp, extra,
                                   Biexponential{positiveDecades, extra, widthBasis}, name);
}

void FSample::SetNewCustomDefaultTransform(GParameter* p)
{
    if (p == nullptr || fWorkspaceHost == nullptr)
        return;
    const SInt32 range = SInt32(std::min<UInt32>(p->GetDataRange(true), 0x7FFFFFFF));
    const double T = p->ChannelToScale(range, false, false);
    SString name(kGeneralCompTransformGain1Offset1);
    name.Append("ScaleTo");
    // The top of the scale is part of the name, so parameters with the same top share a table. The
    // clamp keeps the conversion to a whole number in range.
    name.Append(SInt32(std::clamp(T, -2147483648.0, 2147483647.0)));
    SInt32 index = fWorkspaceHost->LookupTables()->GetCalibrationTableIndex(name);
    if (index <= 0) {
        GenericPreferences* prefs = PrefObj(fWorkspaceHost->WorkspacePreferences());
        PreferencesRecord factory;
        const PreferencesRecord& d = prefs ? *prefs->GetPreferenceSource(DT_32BitFPDecades) : factory;
        const PreferencesRecord& e = prefs ? *prefs->GetPreferenceSource(DT_32BitFPExtra) : factory;
        const PreferencesRecord& w = prefs ? *prefs->GetPreferenceSource(DT_32BitCustomWidth) : factory;
        float decades = d.DT_32BitFPDecades;
        if (decades < 2)
            decades = 4.5f;
        index = CreateDefaultTransformation(fWorkspaceHost, range, float(T), e.DT_32BitFPExtra, w.DT_32BitCustomWidth,
                                            decades, 1, name);
    }
    p->SetCalibrationTable(index, float(p->GetLogOffset()), p->GetDecades());
}

// Looks for a compensated parameter whose table is none of the three standard ones. Without a
// workspace the standard numbers stay 0, so any table number above 0 counts as custom.
bool FSample::HasCustomTransformation()
{
    SInt32 standard[3] = {0, 0, 0};
    if (fWorkspaceHost != nullptr) {
        const FLookupTableMgr* tables = fWorkspaceHost->LookupTables();
        standard[0] = tables->GetCalibrationTableIndex(kInputTransformGain1Offset1);
        standard[1] = tables->GetCalibrationTableIndex(kGeneralCompTransformGain1Offset1);
        standard[2] = tables->GetCalibrationTableIndex(kInputTransformGain1Offset1BigWidth);
    }
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p == nullptr || !p->IsCompensated())
            continue;
        const SInt32 table = p->GetCalibrationTable();
        if (table > 0 && table != standard[0] && table != standard[1] && table != standard[2])
            return true;
    }
    return false;
}

void FSample::CreateTransformation(SInt32 mask, SInt32 matrixIndex, SString&, float extra, float negativePercent,
                                   float positiveDecades)
{
    if (gTransformInProgress.count(this) != 0)
        return;
    // The entry goes in before the reloading and compensating below, and the destructor of done
    // takes it out again on each way out, early returns and exceptions included.
    gTransformInProgress.insert(this);
    struct Done {
        const FSample* s;
        ~Done() { gTransformInProgress.erase(s); }
    } done{this};

    RemoveCompensationParms();
    Reload();
    SString matrix;
    FCalcDimMgr::FindByID(matrixIndex, matrix, this);
    if (matrix.Length() == 0)
        return;
    AddCompensationParms(matrixIndex, matrix, false);
    // The widths below come from the compensated values, on freshly re-scaled
    // compensated parameters.
    CalcCompensation(true);
    SString matrixName(matrix);
    for (SInt32 i = 0; i < matrixName.Length(); ++i)
        if (matrixName.Data()[i] == '\r' || matrixName.Data()[i] == '\n') {
            matrixName.Assign(matrix.Data(), i);
            break;
        }

    // The fallback for a compensated parameter without an uncompensated equivalent; if this is
    // missing too, that parameter gets no table.
    GParameter* reference = nullptr;
    if (HasBeenCompensated())
        for (SInt16 i = 0; i < GetNParms() && reference == nullptr; ++i) {
            GParameter* p = GetParm(i, false);
            if (p != nullptr && !p->IsCompensated() && GParameter::IsFluorescenceParameter(p->Name(), p))
                reference = p;
        }
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParm(i, true);
        if (p == nullptr || !p->IsCompensated())
            continue;
        GParameter* u = UncompensatedEquivalent(p);
        if (u == nullptr)
            u = reference;
        if (u == nullptr)
            continue;
        // The width from the spread of the negative population below zero.
        GHistogram histogram(p, GetGateMgr(), mask, 0, 0, -1, false, false);
        // Events in the lowest three buckets are left out of the total, the count below zero and
        // the percentile.
        for (SInt32 b = 0; b <= 2 && b < histogram.GetNBuckets(); ++b)
            histogram.SetBucketValue(b, 0);
        SInt32 total = 0;
        for (SInt32 b = 0; b < histogram.GetNBuckets(); ++b)
            total += histogram.EventsAt(b);
        const SInt32 zeroChannel = p->ScaleToChannel(0, true);
        const SInt32 range = SInt32(std::max<UInt32>(p->GetDataRange(true), 1));
        // Turns the zero channel into a bucket: channel 65536 of 262144 with 256 buckets is bucket
        // 64. The product is formed in 64 bits, as it can exceed 32.
        const SInt32 zeroBin = SInt32(SInt64(zeroChannel) * histogram.GetNBuckets() / range);
        SInt32 below = 0;
        for (SInt32 b = 0; b < zeroBin && b < histogram.GetNBuckets(); ++b)
            below += histogram.EventsAt(b);
        const double M0 = positiveDecades;
        const SInt32 N = SInt32(std::min<UInt32>(u->GetDataRange(true), 0x7FFFFFFF));
        const double T = u->ChannelToScale(N, false, false);
        double W = 0.5;
        if (below > 10 && total > 0) {
            // q is a percentage of the counted events. With 50 of 10000 below zero it is 10 * 50 /
            // 10000 = 0.05, the fifth event from the bottom; from 100 events below zero on,
            // negativePercent of those events is used.
            const double q = (below > 99 ? double(negativePercent) : 500.0 / below) * below / total;
            const double G = p->ChannelToScaleF(histogram.ChannelPercentile(float(q), false));
            const double w = std::log10(-G / (T * std::pow(10.0, -M0)));
            // With T = 262144 and 4.5 decades the divisor is about 8.29, so G = -829 gives a width
            // of 2. A G of zero or above has no usable logarithm and gives 0.
            W = std::isfinite(w) ? std::max(0.0, w) : 0.0;
        }
        W = std::min(W, 5.0);
        const double M = M0 != 0 ? M0 : double(u->GetDecades());
        SString name(matrixName);
        UInt32 hash = 0;
        // Under index -1 the matrix hash becomes part of the name, so tables of different matrices
        // with the same first line stay apart.
        if (matrixIndex == -1 && GetMatrixHashValue(hash)) {
            name.Append(":");
            name.Append(hash);
        }
        name.Append(" ");
        name.Append(p->Name());
        // Uses the same inputs as the table construction, including the lower limit of 1 on N, so
        // the remembered D is the one the table is built with.
        const double D = Layout(std::max(N, SInt32(1)), W, M - W / 2, extra).D;
        BuildBiexponentialTable(fWorkspaceHost, N, T, W, M - W / 2, extra,
                                Biexponential{D, extra, -std::pow(10.0, W)}, name);
    }
    UInt32 hash = 0;
    GetMatrixHashValue(hash);
    FSampleMgr* manager = fWorkspaceHost != nullptr ? fWorkspaceHost->GetSampleMgr() : nullptr;
    if (manager != nullptr && manager->ForceRecompensation(matrixIndex, hash, false))
        Notify(kNoticeTransformChangesGates, nullptr);
}
