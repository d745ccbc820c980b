// The comparison node's reports: texts for the window and annotations,
// statistic values by name, QYML commands and table columns, and the control
// and difference curves drawn over the node's histogram.
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"

#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FTableXMLNames.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Groups/SampleBatchPosition.h"

#include <memory>

// Turns the node's stored results into window texts, named values, table columns and curves. The
// position in this table is a statistic's index everywhere: FindAttributeByName returns it, the
// constants below repeat it and the switch in GetStatValue selects by it, so they must change
// together. GetStatValue may change the parameter list and recalculate before it answers, while
// GetStatsText only reads what is stored. Commands and columns pair a statistic name with
// GetParameterText, the same "+"-joined form that GetStatValue splits again.
const char* const kQyntelComparisonStats[kCompStatCount] = {"",
                                                            "Max. Difference",
                                                            "Value of Max. Difference",
                                                            "K/S Confidence",
                                                            "ChiSquared",
                                                            "ChiSquared T",
                                                            "%Positive",
                                                            "# Bins",
                                                            "SED %Positive",
                                                            ""};

namespace {

// These are positions in kQyntelComparisonStats. Position 7 is absent because the header declares
// it as kCompStatBins.
constexpr SInt16 kCompStatMaxDifference = 1;
constexpr SInt16 kCompStatScale = 2;
constexpr SInt16 kCompStatConfidence = 3;
constexpr SInt16 kCompStatChiSquared = 4;
constexpr SInt16 kCompStatChiT = 5;
constexpr SInt16 kCompStatOverton = 6;
constexpr SInt16 kCompStatSED = 8;
constexpr SInt32 kCompStatFigures = 5;
constexpr const char* kCompCalculating = "Calculating...";

}  // namespace

// ---- names -----------------------------------------------------------------------------

SInt16 FComparisonNode::FindAttributeByName(const SString& name)
{
    const char* text = name;
    // Runs over 1..8 and so skips the placeholders at both ends. "chisquared t" gives 5, and an
    // unknown name gives -1.
    for (SInt16 i = 1; i < kCompStatCount - 1; ++i)
        if (SString::CaselessCompare(text, kQyntelComparisonStats[i]) == 0) return i;
    return -1;
}

SString FComparisonNode::GetParameterText()
{
    if (!IsMultiDimensional()) {
        GraphSpec* spec = GetGraphSpec(1);
        return spec != nullptr ? spec->GetXAxisName() : SString();
    }
    SString text;
    // The list is kept sorted, so the same selection gives the same text whatever order it was
    // made in: CD8 and CD4 read "CD4+CD8".
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i) {
        if (i > 0) text.Append('+');
        text.Append(*fParameters[i]);
    }
    return text;
}

// ---- texts -----------------------------------------------------------------------------

void FComparisonNode::GetStatsText(SString& chiText, SString& ksText, SString& overtonText, SString& sedText)
{
    StQYMLSigFigs figures(HostSigFigs(GetHost()));
    if (fValid == 0) {
        for (SString* text : {&chiText, &ksText, &overtonText, &sedText}) text->Assign(kCompCalculating);
        return;
    }
    // The message goes into chiText alone and the other texts are emptied, so the joined
    // annotation shows it once. A missing control takes precedence over an empty parameter list.
    const bool noControl = GetControlPopulation() == nullptr;
    if (noControl || (IsMultiDimensional() && fParameters.GetCount() == 0)) {
        chiText.Assign(noControl ? "No control population assigned"
                                 : "Select one or more parameters to enter into the comparison");
        ksText.Clear();
        overtonText.Clear();
        sedText.Clear();
        return;
    }
    const ComparisonResults& r = fResults;
    // The largest difference is stored as a fraction and shown in percent: 0.25 becomes 25.
    ksText.Append("KS: Max. difference: ")
        .Append(100.0f * r.maxDifference, 0)
        .Append("%, at intensity: ")
        .Append(r.scale, 0)
        .Append('\r')
        .Append("KS: Probability: ")
        .Append(fConfidence);
    chiText.Assign("ChiSq: T(X) = ").Append(r.chiT, 0).Append('\r').Append("ChiSq: Max T Value = ").Append(r.maxChiT, 0);
    // Only multi-parameter mode stores a bin count in this field. With one parameter it holds the
    // bucket of the largest difference.
    if (IsMultiDimensional()) chiText.Append('\r').Append(" #Bins = ").Append(r.bins);
    chiText.Append('\r');
    overtonText.Assign("Overton: %Positive: ").Append(' ').Append(r.overton, kCompStatFigures).Append('\r');
    sedText.Assign("SED %Positive: ").Append(' ').Append(r.sed, 0).Append('\r');
}

void FComparisonNode::GetAdditionalAnnotations(SString& annotation, bool force)
{
    // Asks for a recalculation as a task instead of computing here, so drawing need not wait for
    // it. With force no task is scheduled, and the texts are taken as they stand.
    if (fValid == 0 && !force) ScheduleTask(kRecalculateSelfTask, kRecalculatePriority);
    SString chi, ks, overton, sed;
    GetStatsText(chi, ks, overton, sed);
    annotation.Append(chi).Append(ks).Append(overton).Append(sed);
}

// ---- values by name --------------------------------------------------------------------

bool FComparisonNode::GetStatValue(const SString& statistic, const SString& modifier, SString& result)
{
    // Passes force as true, so this form may compute on the spot to give a value.
    return GetStatValue(statistic, modifier, result, false, true);
}

bool FComparisonNode::GetStatValue(const SString& statistic, const SString& modifier, SString& result, bool flag,
                                   bool force)
{
    // Without force, invalid results end the call before anything is computed, and result is left
    // untouched.
    if (!force && fValid == 0) return false;
    // Without a window of its own the node takes its parameter list from the modifier, so the
    // query decides what is compared.
    if (!HasOwnWindow()) {
        SStringArray names;
        const char* text = modifier;
        const SInt32 length = modifier.Length();
        // Splits at "+" and drops empty parts. For "CD8+CD4", length 7, the parts are 0..3 and
        // 4..7; start then becomes 8 and the loop ends.
        for (SInt32 start = 0; start <= length;) {
            SInt32 end = start;
            while (end < length && text[end] != '+') ++end;
            if (end > start) names.InsertItemAt(names.GetCount(), SString(text + start, end - start));
            start = end + 1;
        }
        // fParameters is sorted, so sorting here lets the item-by-item comparison ignore the order
        // used in the modifier.
        names.Sort();
        bool same = names.GetCount() == fParameters.GetCount();
        for (SInt32 i = 0; same && i < names.GetCount(); ++i) same = names[i]->IsEqual(*fParameters[i]);
        // The list is replaced only when it differs, so repeated queries for the same parameters
        // keep valid results and cost no new computation.
        if (!same) {
            fParameters = names;
            // Must be 0 before RecalcStats below, which returns at once while the results count as
            // valid.
            fValid = 0;
            InvalidateStats();
        }
    }
    RecalcStats(false, false, false);

    const SInt16 index = FindAttributeByName(statistic);
    // A name that is not a comparison statistic is passed up to the parent, so the node also
    // answers for its population's statistics. The flag and force arguments go along only to a
    // population.
    if (index < 0) {
        FAnalysisNode* parent = Parent();
        if (auto* population = dynamic_cast<FPopulationNode*>(parent))
            return population->GetStatValue(statistic, modifier, result, flag, force);
        if (parent != nullptr) return parent->GetStatValue(statistic, modifier, result);
        result.Assign(kText_NotApplicable);
        return true;
    }
    // Zeros from no comparison at all would read as a measured "no difference".
    if (!HasComparison() || (index == kCompStatBins && !IsMultiDimensional())) {
        // "Not applicable" counts as an answer, hence true. The bin count is refused with one
        // parameter because the field then holds a bucket index.
        result.Assign(kText_NotApplicable);
        return true;
    }
    SInt32 bins = 0;
    float scale = 0, difference = 0, lambda = 0, probability = 0, chi = 0, chiT = 0, maxChiT = 0, overton = 0, sed = 0;
    SString confidence, shortConfidence;
    GetStats(bins, scale, difference, lambda, probability, chi, chiT, maxChiT, overton, sed, confidence,
             &shortConfidence);
    switch (index) {
        case kCompStatMaxDifference: result.Assign(difference, kCompStatFigures); break;
        case kCompStatScale: result.Assign(scale, kCompStatFigures); break;
        // Values by name use the short form of the confidence text, while the window texts show
        // the full one.
        case kCompStatConfidence: result = shortConfidence; break;
        case kCompStatChiSquared: result.Assign(chi, kCompStatFigures); break;
        case kCompStatChiT: result.Assign(chiT, kCompStatFigures); break;
        case kCompStatOverton: result.Assign(overton, kCompStatFigures); break;
        case kCompStatBins: result.Assign(bins); break;
        case kCompStatSED: result.Assign(sed, kCompStatFigures); break;
        default: result.Assign(kText_NotApplicable); break;
    }
    return true;
}

// ---- QYML, tables and layouts ---------------------------------------------------------

void FComparisonNode::GetQYMLStatCommands(SStringArray& commands, SString& path)
{
    PopulationPath(path);
    commands.Clear();
    // Gives commands such as "ChiSquared:CD4+CD8": eight in multi-parameter mode, seven with one
    // parameter, where the bin count is left out.
    const SString parameter = GetParameterText();
    for (SInt16 i = 1; i < kCompStatCount - 1; ++i) {
        if (!IsStatListed(i)) continue;
        SString command(kQyntelComparisonStats[i]);
        command.Append(':').Append(parameter);
        commands.InsertItemAt(commands.GetCount(), command);
    }
}

SXMLElement* FComparisonNode::GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32)
{
    SampleIDT id;
    // Without a parent sample the columns are still built, with a default sample identity.
    if (FSample* sample = ParentSample()) {
        id = sample->GetSampleID();
        ModifySampleIDForBatchIteration(*sample, group, iteration, id);
    }
    const SString subset = SubsetTextOf(Parent());
    const SString parameter = GetParameterText();
    // The element is only a container for the columns. It is released at the end, so the caller
    // must delete it.
    auto columns = std::make_unique<SXMLElement>(SString(), 1);
    for (SInt16 i = 1; i < kCompStatCount - 1; ++i) {
        if (!IsStatListed(i)) continue;
        columns->AddElement(NewTableStatisticColumn(id, XMLValue_TE_CO_StatisticOfNode, subset,
                                                    SString(kQyntelComparisonStats[i]), parameter));
    }
    return columns.release();
}

// ---- drawing ---------------------------------------------------------------------------

Pic* FComparisonNode::DrawGraphItems(GraphSpec* spec, SInt16, bool, bool, bool isOverlay, SInt16)
{
    if (isOverlay) AssertionFailed("!isOverlay", "Source/Analysis/Platforms/Comparison/FComparisonNode", 613);
    Rect frame{0, 0, 255, 255};
    PicList list(frame, "GraphNodeItems", 'PLst');
    FPopulationNode* control = GetControlPopulation();
    if (control != nullptr && spec != nullptr) {
        SLayoutOptionRec options;
        FSample::FillOptionsForControl(options);
        options.layer = 2;
        // This changes the caller's own spec, so limits set on it before the call do not survive.
        // It must come before GetPicture, which draws with that spec.
        spec->SetYAxisLimits(0, 0, true);
        Rect content;
        GetContentRect(content);
        Rect covered{};
        if (PicList* curve = control->GetPicture(spec, content, &options, false, covered, false, 0))
            list.AddPic(curve, frame, 0x7FFFFFFF);
    }
    // The difference curve does not depend on spec, so it can appear even when the control's curve
    // was skipped.
    if (control != nullptr && GetShowDifference()) {
        // GetDifference hands over ownership, and the vector is needed only until its curve has
        // been plotted.
        std::unique_ptr<GVector> difference(GetDifference());
        if (difference != nullptr)
            if (Pic* curve = difference->PlotDifference(frame, nullptr)) list.AddPic(curve, frame, 0x7FFFFFFF);
    }
    // Callers take a single picture: the list is recorded into one.
    auto pic = std::make_unique<Pic>("GraphNodeItems");
    {
        // The inner block ends the recording before the picture is released to the caller. Without
        // a control the picture is still returned, with no curves in it.
        StPicOpen open(pic.get(), frame);
        list.Draw(&frame);
    }
    return pic.release();
}

void FComparisonNode::SetLimits(GraphSpec* spec)
{
    if (spec == nullptr) AssertionFailed("spec", "Source/Analysis/Platforms/Comparison/FComparisonNode", 681);
    // A cumulative curve runs in percent, so its limits are fixed and neither the parameter nor
    // the sample's data is needed.
    if (spec->GetType() == kGraphTypeCDF) {
        spec->SetYAxisLimits(0, 100, false);
        return;
    }
    GParameter* x = GetXParm(true, spec);
    FSample* sample = ParentSample();
    if (x == nullptr || sample == nullptr) AssertionFailed("hParm", "Source/Analysis/Platforms/Comparison/FComparisonNode", 687);
    // The sample's data and the parameter are loaded first because the histogram below is built
    // from them.
    sample->Reload(true);
    sample->LoadParm(x);
    StGetFullMask mask(FindDependentGateNode());
    GHistogram histogram(x, sample->GetGateMgr(), mask.Get(), 256, 0, -1, false, true);
    float height = histogram.CentralPeakHeight();
    // A height of 0 would put both limits at 0 and leave the axis without a range, so an empty
    // histogram is treated as one with a peak of 1.
    if (height == 0.0f) height = 1.0f;
    // The scaler factor is applied to the peak: a central peak of 200 gives an upper limit of 200
    // times the factor.
    spec->SetYAxisLimits(0, height * GHistogram::GetScalerFactor(), true);
}
