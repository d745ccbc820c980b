/*
 * Turns a node's settings into a fitted proliferation model and reads the results back. CalcModels
 * is the centre: it rebuilds the model from the settings, bins the parent population's events into
 * a histogram, runs the fit and keeps the coefficients in fSaved. The flag fModels.valid ties the
 * methods together: CalcModels raises it, InvalidateModels lowers it, and the readers of fitted
 * values give zeros while it is down. Setters that affect the fit store the new setting and then
 * drop the old fit, so a change reaches the model at the next CalcModels.
 */
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/Proliferation/CCProlif.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskScopes.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr SInt16 kProlifLogScaleNotice = 150;
constexpr SInt16 kProlifComputingTitle = 46;
// One less than the 31 characters a Str31 can hold, so the cut name and its length byte fit the
// option slot.
constexpr SInt32 kProlifRangeNameLength = 30;
// A fixed value this close to what the fit found keeps the fit.
constexpr float kProlifKeepFitTolerance = 0.008f;

// Attribute codes of the proliferation model.
enum : SInt16 {
    // The codes in this list are positive. The generation counts are asked for with ~g instead
    // (-1, -2, -3 and so on), so the two kinds cannot collide.
    kProlifCodePeaks = 38,
    kProlifCodeRatio = 39,
    kProlifCodeCV = 40,
    kProlifCodeDivisionIndex = 41,
    kProlifCodeProliferationIndex = 42,
    kProlifCodePercentDivided = 43,
    kProlifCodeBackground = 45,
    kProlifCodeRMS = 46,
    kProlifCodeRMSV = 47,
    kProlifCodeExpansionIndex = 48,
    kProlifCodeSDDiv = 49,
    kProlifCodeReplicationIndex = 50,
};

// Restores a flag on every way out of a scope.
class StProlifFlagSaver {
public:
    // The old value is read in the initialiser list, before the body overwrites the flag. The flag
    // is held by reference and must outlive this object.
    StProlifFlagSaver(UInt8& flag, UInt8 value) : fFlag(flag), fSaved(flag) { fFlag = value; }
    ~StProlifFlagSaver() { fFlag = fSaved; }
    StProlifFlagSaver(const StProlifFlagSaver&) = delete;
    StProlifFlagSaver& operator=(const StProlifFlagSaver&) = delete;

private:
    UInt8& fFlag;
    UInt8 fSaved;
};

}  // namespace

// ---- models from the settings ---------------------------------------------------------

void FProlifNode::CreateModelsFromOptions()
{
    // The old models go first, because AddModel appends to the list and refuses once kCCMaxModels
    // is reached.
    DeleteModels();
    AddModel(kCCTypeProliferation);
}

// Appends a model to fModels and writes the node's settings both into the model (peaks,
// constraint) and into fOptions, which ConvertOptions later turns into the form the fit takes. If
// no model can be made, fOptions stays as it was.
void FProlifNode::AddModel(SInt16 kind)
{
    if (fModels.nModels >= kCCMaxModels) {
        AssertionFailed("nModels < 10", __FILE__, __LINE__);
        return;
    }
    CCModel* model = CCModel::CreateNewModel(kind);
    if (model == nullptr) return;
    auto* prolif = dynamic_cast<CCProlif*>(model);
    // Nothing else holds the model yet, so one of the wrong type has to be deleted here. The list
    // takes it over further down, once the cast has succeeded.
    if (prolif == nullptr) {
        delete model;
        AssertionFailed("proModel", __FILE__, __LINE__);
        return;
    }
    fModels.models[fModels.nModels++] = model;
    prolif->SetNPeaks(fGenerations);
    prolif->SetConstrainedFit(fConstrained != 0);

    // With a range marker present the undivided peak is confined to that range, referred to by its
    // name. Without one the fit is free to place the peak.
    FixValueOptions& undivided = fOptions.slot[kCCSlotG1Mean];
    if (!fRanges.empty()) {
        SString name;
        fRanges.front()->GetName(name);
        const std::string text = StdOfSString(name).substr(0, kProlifRangeNameLength);
        // The name is stored as a Pascal string: the length in byte 0, the characters after it.
        // "Und" becomes 3, 'U', 'n', 'd'. Clearing first removes the tail of a longer earlier
        // name.
        std::memset(undivided.name, 0, sizeof undivided.name);
        undivided.name[0] = UInt8(text.size());
        std::memcpy(undivided.name + 1, text.data(), text.size());
        undivided.kind = WithinRange;
        undivided.value = 0.0f;
    } else {
        undivided.kind = NotFixed;
    }
    // Releasing a setting changes the kind alone and leaves the old number in o.value, so readers
    // must look at kind first.
    auto fix = [this](SInt32 slot, UInt8 fixed, float value) {
        FixValueOptions& o = fOptions.slot[slot];
        if (fixed) {
            o.kind = FixedToValue;
            o.value = value;
        } else {
            o.kind = NotFixed;
        }
    };
    fix(kCCSlotG1CV, fFixedCV, fCV);
    fix(kCCSlotG2Mean, fFixedRatio, fRatio);
    fix(kCCSlotSynchMean, fFixedBackground, fBackground);
    RefreshProliferationWindow();
}

// ---- histogram and options ------------------------------------------------------------

void FProlifNode::MakeModelHistogram()
{
    // A valid fit was computed from the present histogram, so the two are kept together.
    // InvalidateModels has to run before a new one can be built.
    if (fModels.valid) return;
    delete fModels.histogram;
    // Cleared at once, since the return just below would otherwise leave a dangling pointer that
    // DrawItems and SetLimits test for null.
    fModels.histogram = nullptr;
    GParameter* x = GetXParameter();
    FSample* sample = ParentSample();
    if (x == nullptr || sample == nullptr) return;
    auto* population = dynamic_cast<FPopulationNode*>(Parent());
    // The events counted are those of the parent population; the node itself stands in when the
    // parent is no population. The cast gives both branches of the conditional a common pointer
    // type.
    StGetFullMask mask(population != nullptr ? static_cast<TwistListNode*>(population) : this);
    // A wider data range is binned down to kCCMaxHistogramBuckets. The count is kept in fModels
    // because drawing and the y axis limits scale by it.
    const SInt32 buckets = SInt32(std::min<UInt32>(x->GetDataRange(true), kCCMaxHistogramBuckets));
    fModels.nBuckets = buckets;
    sample->LoadParm(x);
    fModels.histogram = new GHistogram(x, sample->GetGateMgr(), mask, buckets, 0, -1, false, false);
}

// The options name their range instead of pointing to it. The lambda looks the marker up at
// conversion time, so a marker deleted earlier comes back as null and not as a stale pointer.
void FProlifNode::ConvertOptions(CCParameterOptions* out)
{
    CCConvertOptions(fOptions, fModels, [this](const SString& name) { return FindMarkerByName(name, nullptr); }, out);
}

// ---- computation ----------------------------------------------------------------------

bool FProlifNode::CalcModels()
{
    // Tested before anything is touched: a call that arrives while a fit is running gets false and
    // leaves the models in use alone.
    if (fComputing) return false;
    if (fModels.valid) return true;
    fGenerationNodes.clear();
    // Settings take effect here. The setters do not change an existing model, so rebuilding before
    // each fit is what brings their values in.
    CreateModelsFromOptions();

    // Every return below, early or late, restores the flag through the destructor. Without that,
    // one failed attempt would block all later fits.
    StProlifFlagSaver computing(fComputing, 1);
    StSetMonitorTitle title(kProlifComputingTitle);
    FSample* sample = ParentSample();
    StObjectLocker lock(sample);
    auto* population = dynamic_cast<FPopulationNode*>(Parent());
    if (population == nullptr) {
        AssertionFailed("parent", __FILE__, __LINE__);
        return false;
    }
    StGetFullMask mask(population);
    GParameter* x = GetXParameter();
    // Nodes without a sample or parameter stay uncomputed.
    if (sample == nullptr || x == nullptr) return false;
    UInt8 log = 0;
    double offset = 0;
    float decades = 0, range = 0;
    x->GetAxisValues(log, offset, decades, range);
    // A linear axis raises a notice but does not stop the fit.
    if (log == 0) Notify(kProlifLogScaleNotice, "");

    // The histogram comes before the options, since CCConvertOptions is handed fModels and the
    // bucket count is set while the histogram is made.
    MakeModelHistogram();
    CCParameterOptions options[kCCOptionSlots];
    ConvertOptions(options);
    bool ok = fModels.histogram != nullptr;
    if (ok) {
        // The fit works on a copy, so the node's own histogram keeps the measured counts for
        // drawing and for the attribute texts. The loop ends at the first model that fails.
        GHistogram copy(fModels.histogram);
        for (SInt32 i = 0; i < fModels.nModels && ok; ++i)
            ok = fModels.models[i] != nullptr && fModels.models[i]->Compute(&copy, options, nullptr, *fSaved[i]);
    }
    // The histogram is tested again after the fit because InvalidateModels deletes it; a null here
    // means the result no longer has data behind it.
    if (ok && fModels.histogram != nullptr) {
        // Raised before the table and the windows are told, since GetStats gives zeros as long as
        // the flag is down.
        fModels.valid = true;
        TellWindowModelValid(true);
        StatsIntoTable();
        DrawObjectChanged();
        // The coefficients go back to the model as an argument of the next Compute. They survive
        // InvalidateModels, but InvalidateDataSelf clears them.
        for (SInt32 i = 0; i < fModels.nModels; ++i) fModels.models[i]->SaveCoefficients(*fSaved[i]);
    } else {
        ok = false;
        TellWindowModelFailed();
    }
    // Reached after success and failure alike, so dependents also learn that a value has gone.
    sample->StatisticChanged(ParentSampleNode());
    return ok;
}

void FProlifNode::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    if (input.code == kProlifCalcTask) {
        CalcModels();
        return;
    }
    // A node without its own window drops this task altogether, so the base class does not see it
    // either.
    if (input.code == kRecalculateTreeTask && !HasOwnWindow()) return;
    FGraphNode::ExecuteTask(input, output);
}

void FProlifNode::RecalculateSelf(bool force)
{
    if (IsLocked()) return;
    {
        // The inner block limits the node lock to the fit; it ends before the base class
        // recalculates.
        StNodeLocker locker(this);
        FSample* sample = ParentSample();
        // Without force, the fit runs only if the sample's data is already loaded, so an ordinary
        // recalculation does not start one for unloaded samples.
        if (HasOwnWindow() && (force || (sample != nullptr && sample->DataLoaded())))
            CalcModels();
    }
    FGraphNode::RecalculateSelf(force);
}

void FProlifNode::InvalidateModels()
{
    // Remembered before the flag is lowered, because redrawing and telling the windows is needed
    // only if a fit was on show.
    const bool wasValid = fModels.valid;
    // Cancelling comes before the histogram is deleted, so a computation in progress is asked to
    // stop first.
    RequestCancel();
    delete fModels.histogram;
    fModels.histogram = nullptr;
    // The models stay in the list and are merely marked invalid, so their names can still be asked
    // for. The next CalcModels replaces them.
    for (SInt32 i = 0; i < fModels.nModels; ++i)
        if (fModels.models[i] != nullptr) fModels.models[i]->Invalidate();
    fModels.valid = false;
    if (!wasValid) return;
    DrawObjectChanged();
    TellWindowModelValid(false);
}

void FProlifNode::InvalidateDataSelf()
{
    // Goes further than InvalidateModels: the saved coefficients are dropped too, so the next fit
    // does not start from results of other settings or data.
    fSaved.Clear();
    // Must be read before InvalidateModels lowers the flag. The base class is told only if there
    // was a valid fit to lose.
    const bool wasValid = fModels.valid;
    InvalidateModels();
    if (wasValid) FGraphNode::InvalidateDataSelf();
}

// ---- settings -------------------------------------------------------------------------

void FProlifNode::SetFixedValue(FixedSetting which, bool fixed, float value)
{
    // Flag and value are picked as references, so one body serves all three settings. Both must be
    // chosen by the same test to stay a pair.
    UInt8& flag = which == FixedSetting::kCV ? fFixedCV : which == FixedSetting::kRatio ? fFixedRatio : fFixedBackground;
    float& stored = which == FixedSetting::kCV ? fCV : which == FixedSetting::kRatio ? fRatio : fBackground;
    const bool wasFixed = flag != 0;
    const float previous = stored;
    flag = fixed ? 1 : 0;
    // A value of -1 means "leave the stored number alone", which lets a caller switch the flag
    // without knowing the value.
    if (value != -1.0f) stored = value;
    SInt32 peaks = 0;
    float cv = 0, ratio = 0, background = 0;
    bool invalidate = false;
    if (GetLastComputedParameters(peaks, cv, ratio, background)) {
        const float found = which == FixedSetting::kCV ? cv : which == FixedSetting::kRatio ? ratio : background;
        // Fixing a value close to the fitted one keeps the fit: with 0.500 found, 0.505 differs by
        // 0.005 and changes nothing, while 0.510 differs by 0.010 and invalidates. Releasing a
        // value invalidates only if it was fixed before.
        invalidate = fixed ? std::fabs(stored - found) > kProlifKeepFitTolerance : wasFixed;
    } else {
        // With no model to compare with, the change is judged against the former settings. A new
        // number for a value that is not fixed does not count.
        invalidate = fixed != wasFixed || (fixed && stored != previous);
    }
    if (invalidate) InvalidateDataSelf();
    CheckGroupOwnership();
}

void FProlifNode::SetFixedRatio(bool fixed, float value) { SetFixedValue(FixedSetting::kRatio, fixed, value); }

void FProlifNode::SetFixedCV(bool fixed, float value) { SetFixedValue(FixedSetting::kCV, fixed, value); }

void FProlifNode::SetFixedBackground(bool fixed, float value)
{
    SetFixedValue(FixedSetting::kBackground, fixed, value);
}

void FProlifNode::SetNGenerations(SInt32 n)
{
    const SInt32 before = fGenerations;
    // Pinned to the allowed limits. AddModel passes this number to the model as its peak count,
    // and CreateGates makes its gates by it.
    fGenerations = std::clamp(n, kProlifMinGenerations, kProlifMaxGenerations);
    if (n == before) return;
    InvalidateDataSelf();
    CheckGroupOwnership();
}

void FProlifNode::SetConstrained(bool constrained)
{
    const UInt8 value = constrained ? 1 : 0;
    // Setting the same value again returns early, which spares a valid fit.
    if (value == fConstrained) return;
    fConstrained = value;
    InvalidateDataSelf();
    CheckGroupOwnership();
}

// Reports what was asked for, not what was found; the fitted counterparts come from
// GetLastComputedParameters.
void FProlifNode::GetParameterValues(SInt32& generations, bool& fixedCV, float& cv, bool& fixedRatio, float& ratio,
                                     bool& fixedBackground, float& background, bool& constrained) const
{
    generations = fGenerations;
    fixedCV = fFixedCV != 0;
    cv = fCV;
    fixedRatio = fFixedRatio != 0;
    ratio = fRatio;
    fixedBackground = fFixedBackground != 0;
    background = fBackground;
    constrained = fConstrained != 0;
}

// These options affect drawing alone, so the fit stays valid and a refresh of the window is
// enough.
void FProlifNode::SetModelDrawOptions(bool drawComponents, bool drawSum, bool fillModels, bool drawAnnotations)
{
    fDrawComponents = drawComponents ? 1 : 0;
    fDrawSum = drawSum ? 1 : 0;
    fFillModels = fillModels ? 1 : 0;
    fDrawAnnotations = drawAnnotations ? 1 : 0;
    RefreshProliferationWindow();
}

void FProlifNode::GetModelDrawOptions(bool& drawComponents, bool& drawSum, bool& fillModels,
                                      bool& drawAnnotations) const
{
    drawComponents = fDrawComponents != 0;
    drawSum = fDrawSum != 0;
    fillModels = fFillModels != 0;
    drawAnnotations = fDrawAnnotations != 0;
}

// ---- fitted values --------------------------------------------------------------------

namespace {

// The node's proliferation model, null when it has none.
CCProlif* ProlifModelOf(const CCModelsInfo& models)
{
    // Looks at the first model only, which suffices because CreateModelsFromOptions adds a single
    // one.
    return models.nModels > 0 ? dynamic_cast<CCProlif*>(models.models[0]) : nullptr;
}

// Reads the value of one attribute text of the computed model.
template <class T> void ProlifReadAttribute(CCProlif* model, const CCModelsInfo& models, SInt16 code, T& value)
{
    // The value passes through the model's text form, so it has no more precision than that text
    // shows.
    SString text;
    model->GetModelAttribute(models.histogram, code, false, text);
    text.CopyTo(value);
}

}  // namespace

// The result tells whether a model exists, not whether it has been fitted. With a model but no
// valid fit the caller gets true and zeros.
bool FProlifNode::GetLastComputedParameters(SInt32& peaks, float& cv, float& ratio, float& background)
{
    peaks = 0;
    cv = ratio = background = 0.0f;
    CCProlif* model = ProlifModelOf(fModels);
    if (model == nullptr) return false;
    if (!fModels.valid) return true;
    auto read = [&](SInt16 code, auto& value) { ProlifReadAttribute(model, fModels, code, value); };
    read(kProlifCodePeaks, peaks);
    read(kProlifCodeCV, cv);
    read(kProlifCodeRatio, ratio);
    read(kProlifCodeBackground, background);
    return true;
}

// generationCells comes back as a new[] array that the caller must release with delete[], or as
// null when there are no peaks. As in GetLastComputedParameters, true does not promise a fit.
bool FProlifNode::GetStats(SInt32& peaks, float& cv, float& ratio, float*& generationCells, float& divisionIndex,
                           float& background, float& mRMS, float& mRMSV, float& proliferationIndex,
                           float& percentDivided, float& expansionIndex, float& sdDiv, float& replicationIndex)
{
    peaks = 0;
    cv = ratio = divisionIndex = background = mRMS = mRMSV = 0.0f;
    proliferationIndex = percentDivided = expansionIndex = sdDiv = replicationIndex = 0.0f;
    generationCells = nullptr;
    CCProlif* model = ProlifModelOf(fModels);
    if (model == nullptr) return false;
    if (!fModels.valid) return true;
    auto read = [&](SInt16 code, auto& value) { ProlifReadAttribute(model, fModels, code, value); };
    read(kProlifCodePeaks, peaks);
    read(kProlifCodeCV, cv);
    read(kProlifCodeRatio, ratio);
    read(kProlifCodeDivisionIndex, divisionIndex);
    read(kProlifCodeRMS, mRMS);
    read(kProlifCodeRMSV, mRMSV);
    read(kProlifCodeBackground, background);
    read(kProlifCodeProliferationIndex, proliferationIndex);
    read(kProlifCodePercentDivided, percentDivided);
    read(kProlifCodeExpansionIndex, expansionIndex);
    read(kProlifCodeReplicationIndex, replicationIndex);
    read(kProlifCodeSDDiv, sdDiv);
    // The model never holds more than the generations allowed; a text that
    // reads otherwise must not size the array.
    peaks = std::clamp(peaks, SInt32(0), model->GetNPeaks());
    if (peaks > 0) {
        // The empty parentheses set all cells to zero before they are read.
        generationCells = new float[size_t(peaks)]();
        // Generation g has the code ~g: generation 0 is -1 and generation 3 is -4.
        for (SInt32 g = 0; g < peaks; ++g) read(SInt16(~g), generationCells[g]);
    }
    return true;
}
