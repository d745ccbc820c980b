// The kinetics node's statistic outputs: values by name with their cache,
// QYML statistic commands, table-editor columns and the trailing
// annotations of its graph.
#include "Source/Platforms/Kinetics/FKineticsNode.h"

#include "SClass/Strings/SXMLElement.h"
#include "Source/Platforms/Kinetics/OKineticsMarker.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/SampleIDT.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include <memory>

namespace {

// The eight slice statistics in their order.
constexpr SInt32 kKinSliceStatCount = kKineticsLastSliceStat - kKineticsFirstSliceStat + 1;

// A null slice stands for all events. The returned text is both the label shown and the name
// handed to ComputeRangeStats, so the exported columns, commands and annotations agree on it.
SString KinStatsSliceName(const OKineticsMarker* slice)
{
    SString name;
    if (slice != nullptr)
        slice->GetName(name);
    else
        name = SString(kText_AllEvents);
    return name;
}

SString KinStatsText(float value)
{
    SString text;
    text.Assign(value, 0);
    return text;
}

}  // namespace

// Returns an index that serves both fStatNames and fStatValues, which GetStatValue fills in step.
// Case is ignored, so "Early" and "EARLY" share one entry; -1 means no entry has been cached under
// that name.
SInt32 FKineticsNode::FindCachedStats(const SString& sliceName) const
{
    for (SInt32 i = 0; i < fStatNames.GetCount(); ++i)
        if (fStatNames[i]->IsEqualCaseless(sliceName)) return i;
    return -1;
}

// The short form lets a cache miss be computed and sends passOn as false.
bool FKineticsNode::GetStatValue(const SString& statistic, const SString& sliceName, SString& out)
{
    return GetStatValue(statistic, sliceName, out, false, true);
}

// Answers slice statistics from the cache, filling it on a miss, and leaves everything else to the
// parent node. A slice that ComputeRangeStats cannot resolve is not cached, so the next request
// tries again and this one goes to the parent.
bool FKineticsNode::GetStatValue(const SString& statistic, const SString& sliceName, SString& out, bool passOn,
                                 bool compute)
{
    const SInt32 k = FindAttributeByName(statistic);
    SInt32 cached = FindCachedStats(sliceName);
    bool known = cached >= 0;
    if (!known) {
        // A miss without permission to compute ends here: out is untouched and the parent is not
        // asked.
        if (!compute) return false;
        // The sample is loaded, then the gates, then the time series, all ahead of
        // ComputeRangeStats. This happens on any miss, even for a statistic that turns out to
        // belong to the parent.
        if (FSample* sample = ParentSample()) sample->Reload(true);
        ComputePopulationGates();
        GetTimeSeries();
        float peakTime = 0, peak = 0, slope = 0, mean = 0, start = 0, end = 0;
        if (k >= kKineticsFirstSliceStat && ComputeRangeStats(sliceName, peakTime, peak, slope, mean, start, end)) {
            // The count before insertion is the new entry's index in both containers, so the name
            // and the values must be added together.
            cached = fStatNames.GetCount();
            fStatNames.InsertItemAt(cached, sliceName);
            fStatValues.push_back(CachedSliceStats{peakTime, peak, slope, mean, start, end});
            known = true;
        }
    }
    if (known && k >= kKineticsFirstSliceStat) {
        // The cache keeps the numbers, so AUC and dt equal the window's table.
        const CachedSliceStats& v = fStatValues[size_t(cached)];
        switch (k) {
            case 2: out = KinStatsText(v.start); break;
            case 3: out = KinStatsText(v.end); break;
            case 4: out = KinStatsText(v.peakTime); break;
            case 5: out = KinStatsText(v.peak); break;
            case 6: out = KinStatsText(v.mean); break;
            case 7: out = KinStatsText(v.slope); break;
            // Duration times mean: a slice from 10 to 70 with mean 5 gives 60 * 5 = 300.
            case 8: out = KinStatsText((v.end - v.start) * v.mean); break;
            default: out = KinStatsText(v.end - v.start); break;
        }
        return true;
    }
    FAnalysisNode* parent = Parent();
    // Only a population parent takes the passOn and compute flags; other parents get the
    // three-argument form. With no parent the answer is the not-applicable text, still reported as
    // success.
    if (auto* population = dynamic_cast<FPopulationNode*>(parent))
        return population->GetStatValue(statistic, sliceName, out, passOn, compute);
    if (parent != nullptr) return parent->GetStatValue(statistic, sliceName, out);
    out.Assign(kText_NotApplicable);
    return true;
}

// Appends one "statistic:slice" command for each slice statistic and clears nothing, so calls can
// be chained.
void FKineticsNode::RangeInfoIntoStatArray(SStringArray& commands, OKineticsMarker* slice)
{
    const SString name = KinStatsSliceName(slice);
    for (SInt32 k = kKineticsFirstSliceStat; k <= kKineticsLastSliceStat; ++k) {
        SString command(kQyntelKineticsStats[k]);
        command.Append(':').Append(name);
        commands.InsertItemAt(commands.GetCount(), command);
    }
}

// All events come first, then the slices in fTimeSlices order; GetTableColumnsXML keeps the same
// order.
void FKineticsNode::GetQYMLStatCommands(SStringArray& commands, SString& path)
{
    PopulationPath(path);
    commands.Clear();
    RangeInfoIntoStatArray(commands, nullptr);
    for (OKineticsMarker* slice : fTimeSlices) RangeInfoIntoStatArray(commands, slice);
}

void FKineticsNode::RangeInfoIntoTableEditor(SXMLElement* element, OKineticsMarker* slice, const SString& subset,
                                             const SampleIDT& sampleID)
{
    const SString name = KinStatsSliceName(slice);
    for (SInt32 k = kKineticsFirstSliceStat; k <= kKineticsLastSliceStat; ++k) {
        auto column = std::make_unique<SXMLElement>(SString("Column"), 1);
        sampleID.StreamToXML("SampleID", column.get());
        column->AddAttribute("valueType", SString("statistic"));
        column->AddAttribute("subset", subset);
        column->AddAttribute("statistic", SString(kQyntelKineticsStats[k]));
        column->AddAttribute("parameter", name);
        // The parent element takes the raw pointer, so the column must be released rather than
        // freed at the end of the loop pass.
        element->AddElement(column.release());
    }
}

// Builds an unnamed element holding eight columns for all events and eight more per slice, so two
// slices give 24. The caller receives the released pointer. Without a sample the columns carry a
// default SampleIDT.
SXMLElement* FKineticsNode::GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32)
{
    SampleIDT id;
    if (FSample* sample = ParentSample()) {
        id = sample->GetSampleID();
        sample->ModifySampleIDForBatchIteration(group, iteration, id);
    }
    const SString subset = SubsetTextOf(Alias(0)->Parent());
    auto columns = std::make_unique<SXMLElement>(SString(), kKinSliceStatCount);
    RangeInfoIntoTableEditor(columns.get(), nullptr, subset, id);
    for (OKineticsMarker* slice : fTimeSlices) RangeInfoIntoTableEditor(columns.get(), slice, subset, id);
    return columns.release();
}

// Computes afresh instead of reading the cache that GetStatValue keeps. A found slice reads like
// "Early (10 - 70), peak: (25, 8)" and ends in a carriage return.
SString FKineticsNode::FormatRangeStats(OKineticsMarker* slice)
{
    const SString name = KinStatsSliceName(slice);
    float peakTime = 0, peak = 0, slope = 0, mean = 0, start = 0, end = 0;
    SString line(name);
    if (!ComputeRangeStats(name, peakTime, peak, slope, mean, start, end)) {
        line.Append(" (Not found)");
        return line;
    }
    line.Append(" (").Append(KinStatsText(start)).Append(" - ").Append(KinStatsText(end));
    line.Append("), peak: (").Append(KinStatsText(peakTime)).Append(", ").Append(KinStatsText(peak));
    line.Append(")\r");
    return line;
}

// Returns empty text while the node is building, or when flag is set and no time series exists
// yet. Only the named slices are listed, not all events.
SString FKineticsNode::GetTrailingAnnotations(bool flag)
{
    SString out;
    if (fBuilding || (flag && fTimeSeries == nullptr)) return out;
    for (OKineticsMarker* slice : fTimeSlices) out.Append(FormatRangeStats(slice));
    return out;
}

void FKineticsNode::GetAdditionalAnnotations(SString&, bool) {}
