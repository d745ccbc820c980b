// The proliferation node's statistics as texts, named values, table columns
// and the layout table's text, and the model curves and generation numbers
// over its histogram.
#include "Source/Analysis/Platforms/Proliferation/FProlifNodeStats.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/Proliferation/CCProlif.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FTableXMLNames.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Groups/SampleBatchPosition.h"

#include <initializer_list>
#include <memory>

namespace {

// One more than the highest code, 50, so that a code can index the flag array directly.
constexpr SInt16 kProlifAttributeCodes = 51;
constexpr const char* kProlifInvalidText = "Invalid";
constexpr const char* kProlifInvalidModelText = "(Invalid model)";

// The fitted values of a node, with the generation cells released on exit.
struct ProlifFitValues {
    SInt32 peaks = 0;
    float cv = 0, ratio = 0, divisionIndex = 0, background = 0, mRMS = 0, mRMSV = 0, proliferationIndex = 0,
          percentDivided = 0, expansionIndex = 0, sdDiv = 0, replicationIndex = 0;
    std::unique_ptr<float[]> cells;

    // Collects the values without starting a fit, so a node that has not been computed yields
    // zeros.
    explicit ProlifFitValues(FProlifNode& node)
    {
        float* generations = nullptr;
        node.GetStats(peaks, cv, ratio, generations, divisionIndex, background, mRMS, mRMSV, proliferationIndex,
                      percentDivided, expansionIndex, sdDiv, replicationIndex);
        // Takes over the array GetStats allocated.
        cells.reset(generations);
        // Makes peaks == 0 the single test for "nothing to show", and guarantees that a loop up to
        // peaks never indexes a null array.
        if (cells == nullptr) peaks = 0;
    }
};

SString ProlifAttributeName(SInt16 code)
{
    SString name;
    GetAttributeName(code, name);
    return name;
}

// The name is itself an attribute of the model. GetStatValue and ModelInUse match on it, and the
// table commands are built with it, so they must all obtain it here.
SString ProlifModelName(CCModel* model, GHistogram* histogram)
{
    SString name;
    model->GetModelAttribute(histogram, kAttrModel, false, name);
    return name;
}

// The statistic names of the shown attributes (codes 1..50), then of the
// generations.
std::vector<SString> ProlifShownStatistics(FProlifNode& node)
{
    unsigned char flags[kProlifAttributeCodes] = {};
    node.BuildAttributeList(flags);
    std::vector<SString> names;
    // Starts at 1, so code 0 is not listed even if BuildAttributeList flags it.
    for (SInt16 c = 1; c < kProlifAttributeCodes; ++c)
        if (flags[c]) names.push_back(ProlifAttributeName(c));
    // Generations follow the ordinary attributes under the codes ~g; three generations add -1, -2
    // and -3.
    for (SInt32 g = 0; g < node.GetGenerationCount(); ++g) names.push_back(ProlifAttributeName(~g));
    return names;
}

// Keeps the port's text settings, restored through the picture layer.
class StProlifTextState {
public:
    // Reads the settings of the current port, so it has to be created before the first SetTextMode
    // of the scope.
    StProlifTextState()
        : fFont(::GetPortTextFont(QyCurrentPort())),
          fFace(::GetPortTextFace(QyCurrentPort())),
          fSize(::GetPortTextSize(QyCurrentPort()))
    {
    }
    ~StProlifTextState() { SetTextMode(fFont, fSize, fFace, nullptr); }
    StProlifTextState(const StProlifTextState&) = delete;
    StProlifTextState& operator=(const StProlifTextState&) = delete;

private:
    SInt16 fFont;
    Style fFace;
    SInt16 fSize;
};

struct ProlifLine {
    SInt16 code;
    float value;
};

// name, separator, value and CR for each line.
void ProlifAppendLines(SString& out, std::initializer_list<ProlifLine> lines, const char* separator)
{
    for (const ProlifLine& line : lines)
        out.Append(ProlifAttributeName(line.code)).Append(separator).Append(line.value, 0).Append('\r');
}

}  // namespace

// Writes the readable form with ": " between name and value and blank lines between groups. It
// does not compute: without a valid fit it returns false and leaves out empty.
bool ProlifStatisticsText(FProlifNode& node, SString& out)
{
    out.Clear();
    const ProlifFitValues v(node);
    if (v.peaks == 0) return false;
    ProlifAppendLines(out,
                      {{kAttrPctDivided, v.percentDivided},
                       {kAttrProliferationIndex, v.proliferationIndex},
                       {kAttrExpansionIndex, v.expansionIndex},
                       {kAttrDivisionIndex, v.divisionIndex},
                       {kAttrReplicationIndex, v.replicationIndex},
                       {kAttrSDDivided, v.sdDiv}},
                      ": ");
    out.Append('\r');
    out.Append(ProlifAttributeName(kAttrPeakCount)).Append(": ").Append(v.peaks).Append('\r');
    ProlifAppendLines(out, {{kAttrPeakCV, v.cv}, {kAttrPeakRatio, v.ratio}, {kAttrFluorBackground, v.background}},
                      ": ");
    out.Append('\r').Append(ProlifAttributeName(kAttrCellCounts)).Append(": \r");
    // peaks was clamped in GetStats before the cells were allocated, so the index stays inside the
    // array.
    for (SInt32 g = 0; g < v.peaks; ++g)
        out.Append(sGenerationName).Append(' ').Append(g).Append(": ").Append(v.cells[g], 0).Append('\r');
    out.Append('\r');
    ProlifAppendLines(out, {{kAttrMRMS, v.mRMS}}, ": ");
    out.Append('\r');
    ProlifAppendLines(out, {{kAttrMRMSV, v.mRMSV}}, ": ");
    return true;
}

// ---- statistics -----------------------------------------------------------------------------------

SInt16 FProlifNode::BuildAttributeList(unsigned char* flags)
{
    SInt16 count = 0;
    for (SInt16 c = 0; c < kProlifAttributeCodes; ++c) {
        bool shown = CCProlif::AttributeByDefault(c);
        // One model that supports the attribute is enough. Once shown is true, the short circuit
        // skips the question for the remaining models.
        for (SInt32 m = 0; m < fModels.nModels; ++m)
            if (fModels.models[m] != nullptr) shown = shown || fModels.models[m]->AttributeApplicable(c, false);
        flags[c] = shown ? 1 : 0;
        if (shown) ++count;
    }
    return count;
}

// Gives the same values as ProlifStatisticsText, in a different order and with tabs, so that the
// text splits into columns.
void FProlifNode::StatsIntoTabDelimitedText(SString& out)
{
    out.Clear();
    const ProlifFitValues v(*this);
    if (v.peaks == 0) {
        // Unlike ProlifStatisticsText, this has no result to signal failure with, so the text
        // itself says that there is no fit.
        out.Assign(kProlifInvalidModelText);
        return;
    }
    out.Append(ProlifAttributeName(kAttrPeakCount)).Append('\t').Append(v.peaks).Append('\r');
    ProlifAppendLines(out,
                      {{kAttrPeakCV, v.cv},
                       {kAttrPeakRatio, v.ratio},
                       {kAttrDivisionIndex, v.divisionIndex},
                       {kAttrProliferationIndex, v.proliferationIndex},
                       {kAttrPctDivided, v.percentDivided},
                       {kAttrExpansionIndex, v.expansionIndex},
                       {kAttrReplicationIndex, v.replicationIndex},
                       {kAttrSDDivided, v.sdDiv},
                       {kAttrFluorBackground, v.background}},
                      "\t");
    out.Append('\r').Append(ProlifAttributeName(kAttrCellCounts)).Append("\t\r");
    for (SInt32 g = 0; g < v.peaks; ++g)
        out.Append(sGenerationName).Append(g).Append('\t').Append(v.cells[g], 0).Append('\r');
    out.Append('\r');
    ProlifAppendLines(out, {{kAttrMRMS, v.mRMS}}, "\t");
    out.Append('\r');
    ProlifAppendLines(out, {{kAttrMRMSV, v.mRMSV}}, "\t");
}

void FProlifNode::GetAdditionalAnnotations(SString& out, bool brief)
{
    out.Clear();
    // The order here is the order in the annotation. The first code must not occur twice, as the
    // loop below recognises the start of the list by it.
    static constexpr SInt16 kShown[] = {kAttrPctDivided, kAttrDivisionIndex, kAttrProliferationIndex,
                                        kAttrExpansionIndex, kAttrReplicationIndex};
    for (SInt32 m = 0; m < fModels.nModels; ++m) {
        CCModel* model = fModels.models[m];
        if (model == nullptr) continue;
        if (brief) {
            out.Append(ProlifModelName(model, fModels.histogram)).Append('.');
        } else if (model->IsValid()) {
            for (SInt16 code : kShown) {
                // Puts the separator before each entry except the first, giving "a = 1; b = 2."
                // with the full stop added after the loop.
                if (code != kShown[0]) out.Append("; ");
                SString value;
                model->GetModelAttribute(fModels.histogram, code, false, value);
                out.Append(ProlifAttributeName(code)).Append(" = ").Append(value);
            }
            out.Append('.');
        } else {
            // The annotation does not wait for a fit: a recalculation is queued and "Invalid."
            // stands in for the values.
            ScheduleTask(kRecalculateSelfTask, kRecalculatePriority);
            out.Append(kProlifInvalidText).Append('.');
        }
    }
}

// The short form computes when necessary, so asking for a statistic this way can start a whole
// fit.
bool FProlifNode::GetStatValue(const SString& statistic, const SString& model, SString& result)
{
    return GetStatValue(statistic, model, result, false, true);
}

bool FProlifNode::GetStatValue(const SString& statistic, const SString& model, SString& result, bool flag,
                               bool compute)
{
    // With compute set, a failed fit is not reported here; the lookup goes on. Without it, an
    // invalid fit ends the call with false and leaves result untouched.
    if (compute) CalcModels();
    else if (!fModels.valid) return false;
    result.Assign(kText_NotApplicable);
    for (SInt32 m = 0; m < fModels.nModels; ++m) {
        CCModel* held = fModels.models[m];
        // Models are found by name. Those that do not match are passed over, and the request moves
        // on to the parent if none does.
        if (held == nullptr || !ProlifModelName(held, fModels.histogram).IsEqual(model)) continue;
        // A name the model does not answer stays "(n/a)" rather than empty.
        if (!held->GetModelAttribute(fModels.histogram, CCProlif::FindAttributeByName(statistic), false, result))
            result.Assign(kText_NotApplicable);
        // True means the model was found here, even when it had no such statistic and the result
        // is the not-applicable text.
        return true;
    }
    // No model of that name here, so the parent is asked. A population takes flag and compute
    // along; other parents have only the short form called.
    FAnalysisNode* parent = Parent();
    if (auto* population = dynamic_cast<FPopulationNode*>(parent))
        return population->GetStatValue(statistic, model, result, flag, compute);
    if (parent != nullptr) return parent->GetStatValue(statistic, model, result);
    result.Assign(kText_NotApplicable);
    return true;
}

// Works on an invalid fit as well, since the models keep their place in the list after
// InvalidateModels.
bool FProlifNode::ModelInUse(const SString& name)
{
    for (SInt32 m = 0; m < fModels.nModels; ++m)
        if (fModels.models[m] != nullptr && ProlifModelName(fModels.models[m], fModels.histogram).IsEqual(name))
            return true;
    return false;
}

// Builds one command per model and statistic in the form "statistic:model". The population's path
// is returned separately and is not part of the commands.
void FProlifNode::GetQYMLStatCommands(SStringArray& commands, SString& path)
{
    PopulationPath(path);
    commands.Clear();
    const std::vector<SString> names = ProlifShownStatistics(*this);
    for (SInt32 m = 0; m < fModels.nModels; ++m) {
        if (fModels.models[m] == nullptr) continue;
        const SString modelName = ProlifModelName(fModels.models[m], fModels.histogram);
        for (const SString& name : names) {
            SString command(name);
            command.Append(':').Append(modelName);
            commands.InsertItemAt(commands.GetCount(), command);
        }
    }
}

SXMLElement* FProlifNode::GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32)
{
    const std::vector<SString> names = ProlifShownStatistics(*this);
    const SString subset = SubsetTextOf(Alias(0)->Parent());
    // Stays at its default value when the node has no sample; the columns are still made.
    SampleIDT id;
    FSample* sample = ParentSample();
    if (sample != nullptr) {
        id = sample->GetSampleID();
        // Within a batch the ID is adjusted for the given group and iteration, so the columns can
        // refer to another sample than the node's own.
        ModifySampleIDForBatchIteration(*sample, group, iteration, id);
    }
    // A nameless element that just carries the columns. The unique_ptr frees it if building fails;
    // on success release() hands it to the caller.
    auto columns = std::make_unique<SXMLElement>(SString(), 1);
    for (SInt32 m = 0; m < fModels.nModels; ++m) {
        if (fModels.models[m] == nullptr) continue;
        const SString modelName = ProlifModelName(fModels.models[m], fModels.histogram);
        for (const SString& name : names)
            columns->AddElement(NewTableStatisticColumn(id, XMLValue_TE_CO_StatisticOfNode, subset, name, modelName));
    }
    return columns.release();
}

// Produces a header row with the subset and the statistic names, then a row for each model. The
// cells hold commands that identify a statistic, not its value, so no fit is needed here.
SString FProlifNode::LayoutTableText()
{
    const std::vector<SString> names = ProlifShownStatistics(*this);
    SString path;
    PopulationPath(path);
    SString text = SubsetTextOf(Alias(0)->Parent());
    // Header and rows walk the same names vector, which keeps each command under its heading.
    for (const SString& name : names) text.Append('\t').Append(name);
    text.Append('\r');
    FSample* sample = ParentSample();
    SampleIDT id = sample != nullptr ? sample->GetSampleID() : SampleIDT();
    for (SInt32 m = 0; m < fModels.nModels; ++m) {
        if (fModels.models[m] == nullptr) continue;
        SString modelName = ProlifModelName(fModels.models[m], fModels.histogram);
        text.Append(modelName);
        for (SString name : names) {
            SString command;
            QYML::ConstructStatCommand(command, path, name, modelName, &id, false);
            text.Append('\t').Append(command);
        }
        text.Append('\r');
    }
    return text;
}

// ---- drawing --------------------------------------------------------------------------------------

void FProlifNode::DrawItems(GraphSpec* spec, SInt16 gate, Rect& frame, bool showFrequencies, bool showNames,
                            bool useSpecColour, SInt16 parentBit)
{
    // The base class draws first, so the model curves and numbers lie on top of its graph.
    FGraphNode::DrawItems(spec, gate, frame, showFrequencies, showNames, useSpecColour, parentBit);
    // With curves and sum both off nothing more is done: no fit is started, and the generation
    // numbers are left out even if annotations are on.
    if (!fDrawComponents && !fDrawSum) return;
    // Drawing can thus start the fit. Once it is valid the call returns at once, so repeated
    // redraws stay cheap.
    CalcModels();
    const SDimension16 size{static_cast<SInt16>(frame.right - frame.left),
                            static_cast<SInt16>(frame.bottom - frame.top)};
    float yMin = 0.0f, yMax = 0.0f;
    if (spec != nullptr) spec->GetYAxisLimits(yMin, yMax);
    // CalcModels may have failed without leaving a histogram, and its result is not looked at
    // above.
    if (fModels.histogram == nullptr) return;
    // The x axis of the curves runs in buckets from 0 to nBuckets, matching the histogram they
    // were fitted to, while y uses the limits of the graph.
    for (SInt32 m = 0; m < fModels.nModels; ++m)
        if (fModels.models[m] != nullptr)
            fModels.models[m]->Draw(size, 0.0f, static_cast<float>(fModels.nBuckets), yMin, yMax, fModels.histogram,
                                    fDrawComponents != 0, fDrawSum != 0, fFillModels != 0);
    if (fDrawAnnotations) ProlifDrawGenerationLabels(*this, size.width, GetGraphSpec(1)->GetBackColor());
}

void ProlifDrawGenerationLabels(FProlifNode& node, SInt32 width, const RGBColor& back)
{
    GParameter* x = node.GetXParameter();
    // A missing parameter becomes a range of 0, which the test below rejects. That also protects
    // the division by range in centre.
    const SInt32 range = x != nullptr ? static_cast<SInt32>(x->GetDataRange(true)) : 0;
    const SInt32 n = node.GetGenerationCount();
    CCModelsInfo* models = node.GetModelsInfo();
    if (range <= 0 || n <= 0 || models == nullptr) return;

    // Must precede the SetTextMode calls below, so that the caller's font, face and size are the
    // ones restored.
    StProlifTextState textState;
    IAnalysisHost* host = node.GetHost();
    const TextTraitsRecord traits =
        PreferenceOrFactory(host != nullptr ? host->AnalysisPreferences() : nullptr, GW_GraphGateFrequencyTextTraits)
            .GW_GraphGateFrequencyTextTraits;
    FontInfo info{};
    SetTextMode(traits, &info);
    const SInt16 ascent = info.ascent;
    auto centre = [&](SInt32 k) {
        const SInt32 channel = static_cast<SInt32>(CCProlif::GetProlifPeakPosition(k, *models, x));
        // Multiplied before dividing, as these are integers: width 256 and channel 512 of 1024
        // give 131072 / 1024 = 128, whereas 512 / 1024 first would give 0.
        return width * channel / range;
    };
    auto label = [](SInt32 k) {
        SString text;
        text.Append(k);
        return text;
    };
    // A QuickDraw Rect lists top, left, bottom, right. The last generation bounds the band on the
    // left and generation 0 on the right, because each division moves the peak to a lower channel.
    // Half a label and 2 pixels are added at either end.
    const Rect band{0, static_cast<SInt16>(centre(n - 1) - label(n - 1).TextWidth() / 2 - 2),
                    static_cast<SInt16>(ascent + 2), static_cast<SInt16>(centre(0) + label(0).TextWidth() / 2 + 2)};
    // A graph without a background colour shows the numbers without a band:
    // the no-fill colour painted would be a black bar.
    if (!SameRGBColor(back, gColorOfNoFill)) sPicGraph.PaintRect(band, back);
    SetTextMode(traits, nullptr);
    for (SInt32 k = 0; k < n; ++k)
        label(k).DrawTextCentered(static_cast<short>(centre(k)), static_cast<short>(ascent + 1), 0, 0x4000);
}

void FProlifNode::SetLimits(GraphSpec* spec)
{
    if (spec == nullptr) return;
    float yMin = 0.0f, yMax = 0.0f;
    spec->GetYAxisLimits(yMin, yMax);
    // A maximum chosen by hand is respected. If it is 0 there is no usable scale, so one is worked
    // out as for an automatic axis.
    if (!spec->GetAutoY() && yMax != 0.0f) return;
    // The histogram alone is enough for the limits, so no fit is started here.
    MakeModelHistogram();
    if (fModels.histogram == nullptr) return;
    float height = fModels.histogram->CentralPeakHeight();
    // An empty histogram would otherwise make the axis run from 0 to 0.
    if (height == 0.0f) height = 1.0f;
    // Heights of up to 1024 buckets shown on a 256-bucket display.
    yMax = GHistogram::GetScalerFactor() * height * (static_cast<float>(fModels.nBuckets) / 256.0f);
    spec->SetYAxisLimits(yMin, yMax, true);
}
