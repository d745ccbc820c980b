// The kinetics node's statistic outputs: values by name with their cache,
// the window's table, QYML statistic commands, table-editor columns, the
// cells of the table beside its graph in layouts (placed by
// Source/UI/Platforms/Kinetics/FKineticsNodeLayout.cpp) and the trailing
// annotations of its graph.
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"

#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"
#include "Source/Analysis/Platforms/Kinetics/UKineticsWindowService.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Analysis/Workspace/Nodes/FTableXMLNames.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Groups/SampleBatchPosition.h"

#include <array>
#include <memory>
#include <vector>

namespace {

// The eight slice statistics in their order.
constexpr SInt32 kKinSliceStatCount = kKineticsLastSliceStat - kKineticsFirstSliceStat + 1;

// A null slice stands for the whole series, which is how the callers below ask for the "All
// Events" row. That text goes to ComputeRangeStats and the commands like any slice name.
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

// The eight statistics in their order from a slice's numbers; AUC and dt
// in 32-bit reals, the same for the window's table and the value lookup.
std::array<float, 8> KinStatsEight(float start, float end, float peakTime, float peak, float mean, float slope)
{
    // The area is the mean times the duration, not a sum over bins. With start 10, end 30 and mean
    // 5, dt is 20 and the seventh entry 100.
    const float dt = end - start;
    // This order must match entries 2-9 of kQyntelKineticsStats, because GetStatValue picks a
    // number by its index there and the table fills its columns in the same order.
    return {start, end, peakTime, peak, mean, slope, dt * mean, dt};
}

}  // namespace

SInt32 FKineticsNode::FindCachedStats(const SString& sliceName) const
{
    // The index found here also selects the row of fStatValues. Names that differ only in case
    // share one row.
    for (SInt32 i = 0; i < fStatNames.GetCount(); ++i)
        if (fStatNames[i]->IsEqualCaseless(sliceName)) return i;
    return -1;
}

// The short form may compute: it can reload the sample and build the series before it answers.
bool FKineticsNode::GetStatValue(const SString& statistic, const SString& sliceName, SString& out)
{
    return GetStatValue(statistic, sliceName, out, false, true);
}

bool FKineticsNode::GetStatValue(const SString& statistic, const SString& sliceName, SString& out, bool passOn,
                                 bool compute)
{
    const SInt32 k = FindAttributeByName(statistic);
    SInt32 cached = FindCachedStats(sliceName);
    bool known = cached >= 0;
    if (!known) {
        // With compute off, only cached slices are answered. Anything else returns false at once,
        // leaves out untouched and does not ask the parent.
        if (!compute) return false;
        // The sample, the gates and the series are brought up to date in this order before
        // ComputeRangeStats is asked for numbers.
        if (FSample* sample = ParentSample()) sample->Reload(true);
        ComputePopulationGates();
        GetTimeSeries();
        float peakTime = 0, peak = 0, slope = 0, mean = 0, start = 0, end = 0;
        // The index is tested first, so a name outside the eight never triggers the computation. A
        // slice that is not found is not cached either, so a later call tries again.
        if (k >= kKineticsFirstSliceStat && ComputeRangeStats(sliceName, peakTime, peak, slope, mean, start, end)) {
            // The count before the insertion is the new row's index: with two rows cached, the new
            // one is row 2. Both containers must grow together, or later lookups would pair a name
            // with another slice's numbers.
            cached = fStatNames.GetCount();
            fStatNames.InsertItemAt(cached, sliceName);
            fStatValues.push_back(CachedSliceStats{peakTime, peak, slope, mean, start, end});
            known = true;
        }
    }
    // A cached slice asked for another statistic fails this test and goes on to the parent.
    if (known && k >= kKineticsFirstSliceStat) {
        // The cache keeps the numbers, so AUC and dt equal the window's table.
        const CachedSliceStats& v = fStatValues[size_t(cached)];
        // Index 2 is the first entry of the array, so k = 2 gives the start and k = 9 gives dt.
        out = KinStatsText(KinStatsEight(v.start, v.end, v.peakTime, v.peak, v.mean, v.slope)[size_t(k - 2)]);
        return true;
    }
    FAnalysisNode* parent = Parent();
    // Only a population takes passOn and compute. Any other parent gets the three-argument form,
    // and the two flags are dropped.
    if (auto* population = dynamic_cast<FPopulationNode*>(parent))
        return population->GetStatValue(statistic, sliceName, out, passOn, compute);
    if (parent != nullptr) return parent->GetStatValue(statistic, sliceName, out);
    // Without a parent the answer is the not-applicable text and still true, so the result alone
    // does not show that a number was found.
    out.Assign(kText_NotApplicable);
    return true;
}

// Here parameter carries a slice name. NameExists takes "All Events" only in that exact spelling,
// but a slice's name in any case.
bool FKineticsNode::SuppliesStatistic(const SString& statistic, const SString& parameter)
{
    SString name;
    GetName(name);
    return name.IsEqual(SString(kText_KineticsName)) && FindAttributeByName(statistic) >= kKineticsFirstSliceStat &&
           NameExists(parameter, nullptr);
}

// ---- the window's table ---------------------------------------------------------------

void FKineticsNode::RangeDataIntoTable()
{
    IKineticsView* view = GetKView();
    if (view == nullptr) return;
    if (GetTimeParameter(true) == nullptr) return;
    GetYParameter();
    // Row 1 is not written here, row 2 is "All Events" and the slices start at row 3. Three slices
    // therefore need 5 rows and end on the last one.
    view->SetRowCount(CountTimeSlices() + 2);
    RangeStatsToTable(SString(kText_AllEvents), 2, RGBColor{0, 0, 0});
    for (SInt32 i = 0; i < CountTimeSlices(); ++i) {
        OKineticsMarker* slice = fTimeSlices[size_t(i)];
        RangeStatsToTable(KinStatsSliceName(slice), i + 3, slice->GetFillColor());
    }
    // The view is told once, after all rows are written, and the sample's listeners hear of it
    // last.
    view->TableChanged();
    view->AdjustKineticsFields();
    CheckGroupOwnership();
    DrawObjectChanged();
    if (FSample* sample = ParentSample()) sample->StatisticChanged(ParentSampleNode());
}

void FKineticsNode::RangeStatsToTable(const SString& sliceName, SInt32 row, const RGBColor& colour)
{
    IKineticsView* view = GetKView();
    if (view == nullptr) return;
    view->SetMinMaxFields();
    float peakTime = 0, peak = 0, slope = 0, mean = 0, start = 0, end = 0;
    ComputeRangeStats(sliceName, peakTime, peak, slope, mean, start, end);
    view->SetCell(row, 1, sliceName);
    const std::array<float, 8> values = KinStatsEight(start, end, peakTime, peak, mean, slope);
    // Name in column 1 and statistics from column 2 make the column number equal to the index in
    // kQyntelKineticsStats, so column 9 is dt.
    for (SInt32 c = 0; c < 8; ++c) view->SetCell(row, c + 2, double(values[size_t(c)]), 3);
    view->SetRowColor(row, colour);
    view->SetFirstLegendRow(3);
}

// ---- QYML and the table editor --------------------------------------------------------

void FKineticsNode::RangeInfoIntoStatArray(SStringArray& commands, OKineticsMarker* slice)
{
    const SString name = KinStatsSliceName(slice);
    for (SInt32 k = kKineticsFirstSliceStat; k <= kKineticsLastSliceStat; ++k) {
        // Each command reads statistic, colon, slice, as in "Peak t:All Events".
        SString command(kQyntelKineticsStats[k]);
        command.Append(':').Append(name);
        commands.InsertItemAt(commands.GetCount(), command);
    }
}

void FKineticsNode::GetQYMLStatCommands(SStringArray& commands, SString& path)
{
    PopulationPath(path);
    // Commands already in the array are dropped. The result has eight for "All Events" plus eight
    // per slice, so three slices give 32.
    commands.Clear();
    RangeInfoIntoStatArray(commands, nullptr);
    for (OKineticsMarker* slice : fTimeSlices) RangeInfoIntoStatArray(commands, slice);
}

void FKineticsNode::RangeInfoIntoTableEditor(SXMLElement* element, OKineticsMarker* slice, const SString& subset,
                                             const SampleIDT& sampleID)
{
    const SString name = KinStatsSliceName(slice);
    for (SInt32 k = kKineticsFirstSliceStat; k <= kKineticsLastSliceStat; ++k)
        element->AddElement(NewTableStatisticColumn(sampleID, XMLValue_TE_CO_StatisticOfNode, subset,
                                                    SString(kQyntelKineticsStats[k]), name));
}

SXMLElement* FKineticsNode::GetTableColumnsXML(FGroup* group, SInt32 iteration, SInt32)
{
    SampleIDT id;
    if (FSample* sample = ParentSample()) {
        // The batch adjustment works on the local id. Without a sample, the columns get a
        // default-constructed one.
        id = sample->GetSampleID();
        ModifySampleIDForBatchIteration(*sample, group, iteration, id);
    }
    // A copied node names the subset of the node it was copied from, since Alias leads back to
    // that one.
    const SString subset = SubsetTextOf(Alias(0)->Parent());
    // The smart pointer frees the columns if a later step throws. On success, release hands them
    // to the caller, who then owns them.
    auto columns = std::make_unique<SXMLElement>(SString(), kKinSliceStatCount);
    RangeInfoIntoTableEditor(columns.get(), nullptr, subset, id);
    for (OKineticsMarker* slice : fTimeSlices) RangeInfoIntoTableEditor(columns.get(), slice, subset, id);
    return columns.release();
}

// ---- layouts --------------------------------------------------------------------------

std::vector<std::vector<SString>> FKineticsNode::LayoutTableCells()
{
    // Two slices give four rows of nine cells: the header, "All Events" and one row for each
    // slice.
    std::vector<std::vector<SString>> rows;
    std::vector<SString> header{SubsetTextOf(Alias(0)->Parent())};
    for (SInt32 k = kKineticsFirstSliceStat; k <= kKineticsLastSliceStat; ++k)
        header.emplace_back(kQyntelKineticsStats[k]);
    rows.push_back(std::move(header));
    SString path;
    PopulationPath(path);
    FSample* sample = ParentSample();
    SampleIDT id = sample != nullptr ? sample->GetSampleID() : SampleIDT();
    auto addRow = [&](OKineticsMarker* slice) {
        SString name = KinStatsSliceName(slice);
        std::vector<SString> row{name};
        for (SInt32 k = kKineticsFirstSliceStat; k <= kKineticsLastSliceStat; ++k) {
            SString command, statistic(kQyntelKineticsStats[k]);
            // The cells hold commands rather than numbers, so nothing is computed here. The sample
            // id is passed only when there is a sample.
            QYML::ConstructStatCommand(command, path, statistic, name, sample != nullptr ? &id : nullptr, false);
            row.push_back(command);
        }
        rows.push_back(std::move(row));
    };
    addRow(nullptr);
    for (OKineticsMarker* slice : fTimeSlices) addRow(slice);
    return rows;
}

// ---- annotations ----------------------------------------------------------------------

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
    // The carriage return ends the line, so GetTrailingAnnotations can join lines by plain
    // appending. The form is: A (start - end), peak: (time, value).
    line.Append(")\r");
    return line;
}

SString FKineticsNode::GetTrailingAnnotations(bool flag)
{
    SString out;
    // Nothing is reported while the series is being built. With flag set, a missing series also
    // gives empty text instead of being built for it.
    if (fBuilding || (flag && fTimeSeries == nullptr)) return out;
    StQYMLSigFigs figures(HostSigFigs(GetHost()));
    for (OKineticsMarker* slice : fTimeSlices) out.Append(FormatRangeStats(slice));
    return out;
}

// Leaves the caller's text as it is; the slice lines come from GetTrailingAnnotations alone.
void FKineticsNode::GetAdditionalAnnotations(SString&, bool) {}
