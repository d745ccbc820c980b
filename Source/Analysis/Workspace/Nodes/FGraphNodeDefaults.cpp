// The first graph of an undefined specification, and multi-graph sets: a
// named list of axis pairs from the preferences opened as tiled windows.
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

#include "Platform/Geometry/QDGeometry.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"

#include <algorithm>
#include <vector>

namespace {

FWorkspace* WorkspaceOf(FSample* sample) { return sample != nullptr ? sample->GetWorkspace() : nullptr; }

}  // namespace

// The id selects the record and the caller then reads the member of the same name, so id and
// member have to be changed together. A missing host passes a null source on to
// PreferenceOrFactory.
const PreferencesRecord& FGraphNode::Preference(FWorkspace* workspace, UInt32 id)
{
    IAnalysisHost* host = AnalysisHostOf(workspace);
    return PreferenceOrFactory(host != nullptr ? host->AnalysisPreferences() : nullptr, id);
}

// A stored 0 counts as not set and gives 20; other values pass through unchanged.
SInt32 FGraphNode::DefaultContourLevels(FWorkspace* workspace)
{
    const SInt32 levels = Preference(workspace, GW_DefaultContourLevels).GW_DefaultContourLevels;
    return levels != 0 ? levels : 20;
}

namespace {

// The graph editor's first default option (smoothing) is on for these types.
bool SmoothedByDefault(UInt32 type)
{
    return type == kGraphTypeDensity || type == kGraphTypeContour || type == kGraphTypeZebra ||
           type == kGraphTypeHistogram;
}

// Set n of the table: its name and its parameter names; false when
// there is no such set.
bool GetMultiGraphSet(const SStringTable& sets, SInt32 n, SString& name, SStringArray& parameters)
{
    // Sets count from 0, so n equal to the number of rows is already out of range.
    if (n < 0 || n >= sets.GetNRows()) return false;
    const SStringArray* row = sets.GetRow(n);
    if (row == nullptr) return false;
    // The row is copied because its first entry is deleted below, and the preference table must
    // keep it.
    parameters.CopyArray(*row);
    name.Clear();
    if (parameters.GetCount() > 0) {
        // The name has to be read before Delete moves the entries down. A row S, A, B, C gives the
        // name S and the parameters A, B, C. An empty row still returns true, with no parameters.
        name.Assign(*parameters[0]);
        parameters.Delete(SInt32(0));
    }
    return true;
}

// A blank y marks a pair that asks for a one-parameter graph.
struct AxisPair {
    SString x, y;
    bool OneParameter() const { return y.IsBlank(); }
};


}  // namespace

void FGraphNode::SetCurrentDefaultGraph(SInt32 index)
{
    GraphSpec* spec = SpecAt(index);
    FSample* sample = ParentSample();
    if (spec == nullptr || sample == nullptr) return;
    // The characteristics leave the type undefined, so the type has to be set after them.
    SetDefaultGraphCharacteristics(sample, spec);
    SetDefaultGraphType(sample, spec, 0);
}

void FGraphNode::SetDefaultGraphCharacteristics()
{
    FSample* sample = ParentSample();
    // Comes before the loop so that a spec it puts into fGraphSpecs gets defaults too. Their types
    // stay undefined here.
    MakePendingSpec();
    for (auto& spec : fGraphSpecs) SetDefaultGraphCharacteristics(sample, spec.get());
}

// Takes the first forward and first side scatter parameters as axes and fills gaps from parameters
// 0 and 1, steering away from the event number. With two ordinary parameters A, B and no scatter,
// Y becomes A and X becomes B; a sample with A alone gets A on both axes.
void FGraphNode::SetDefaultGraphCharacteristics(FSample* sample, GraphSpec* spec)
{
    if (sample == nullptr || spec == nullptr) return;
    FWorkspace* workspace = WorkspaceOf(sample);
    GParameter* forward = nullptr;
    GParameter* side = nullptr;
    const SInt16 n = sample->GetNParms();
    for (SInt16 i = 0; i < n && (forward == nullptr || side == nullptr); ++i) {
        GParameter* p = sample->GetParm(i, false);
        if (p == nullptr) continue;
        if (forward == nullptr && GParameter::IsForwardScatter(p->Name())) forward = p;
        if (side == nullptr && GParameter::IsSideScatter(p->Name(), p)) side = p;
    }
    const bool forwardOnX = Preference(workspace, GW_ForwardScatterOnXAxis).GW_ForwardScatterOnXAxis;
    GParameter* x = forwardOnX ? forward : side;
    GParameter* y = forwardOnX ? side : forward;
    auto parm = [sample, n](SInt16 i) { return i < n ? sample->GetParm(i, false) : nullptr; };
    // Y is settled before X, and the X steps then compare against the final Y. Swapping the two
    // blocks would swap the axes of samples without scatter parameters.
    if (y == nullptr) y = parm(0);
    if (y == x) y = parm(1);
    if (y == nullptr || y->IsEventNumber()) y = parm(0);
    if (x == nullptr) x = parm(0);
    if (x == y) x = parm(1);
    if (x == nullptr || x->IsEventNumber()) x = parm(0);
    // Both are still null when the sample has no parameters, because parm refuses index 0 when n
    // is 0.
    if (x == nullptr || y == nullptr) AssertionFailed("xParm and yParm", __FILE__, __LINE__);
    const PreferencesRecord& flags = Preference(workspace, GW_DefaultGraphFlags);
    spec->SetGraphSpec(x->Name(), y->Name(), kGraphTypeUndefined, UInt32(flags.GW_DefaultGraphFlags),
                       DefaultContourLevels(workspace));
    spec->SetGraph2DSave(UInt32(Preference(workspace, GW_DefaultGraphType).GW_DefaultGraphType),
                         UInt32(flags.GW_DefaultGraphFlags));
}

// Kind 0 takes the preferred type, 1 forces a histogram, and 2 wants two axes, so a preferred
// histogram becomes pseudocolor. The one-parameter test comes first and overrides kind 2.
void FGraphNode::SetDefaultGraphType(FSample* sample, GraphSpec* spec, SInt32 kind)
{
    if (sample == nullptr || spec == nullptr) return;
    FWorkspace* workspace = WorkspaceOf(sample);
    const SInt16 n = sample->GetNParms();
    // The event number is looked for just in samples of exactly two parameters; with three or more
    // the preferred type stands.
    GParameter* second = n == 2 ? sample->GetParm(1, false) : nullptr;
    const bool oneParameter = n == 1 || (second != nullptr && second->IsEventNumber());
    if (oneParameter || kind == 1) {
        spec->SetType(kGraphTypeHistogram);
        spec->SetFlags(SmoothedByDefault(kGraphTypeHistogram) ? UInt32(kGraphFlagSmoothing) : 0u);
        return;
    }
    const UInt32 type = UInt32(Preference(workspace, GW_DefaultGraphType).GW_DefaultGraphType);
    if (type == kGraphTypeHistogram && kind == 2) {
        spec->SetType(kGraphTypePseudocolor);
        spec->SetFlags(kGraphFlagHighResolution);
        return;
    }
    spec->SetType(type);
    spec->SetLevels(DefaultContourLevels(workspace));
    spec->SetFlags(UInt32(Preference(workspace, GW_DefaultGraphFlags).GW_DefaultGraphFlags));
}

// Opens the first pair's window, measures it to work out a tiling, then opens the other pairs at
// their places. One spec is refilled for each window.
void FGraphNode::OpenMultiGraphSet(SInt32 set)
{
    // Counted before the checks, so a request for a set that does not exist is counted as well.
    TaskApplicationService::Get().AddUsage(kMultiGraphSetUsageCounter, 1);
    FSample* sample = ParentSample();
    SString name;
    SStringArray names;
    if (sample == nullptr || !GetMultiGraphSet(Preference(WorkspaceOf(sample), GW_GraphSetDefinition).GW_GraphSetDefinition, set, name,
                                                   names)) return;

    // Pairs naming parameters the sample lacks are left out.
    std::vector<AxisPair> pairs;
    // Names A, B, C, D, E give the pairs (A, B), (C, D) and (E, blank).
    for (SInt32 k = 0; k < names.GetCount(); k += 2) {
        AxisPair pair;
        if (const SString* x = names[k]) pair.x.Assign(*x);
        if (k + 1 < names.GetCount())
            if (const SString* y = names[k + 1]) pair.y.Assign(*y);
        if (sample->FindParmByName(pair.x, false) == nullptr) continue;
        // A blank Y is not looked up, since a failed lookup would drop the one-parameter pair.
        if (!pair.OneParameter() && sample->FindParmByName(pair.y, false) == nullptr) continue;
        pairs.push_back(pair);
    }
    const SInt32 m = SInt32(pairs.size());
    if (m == 0) return;

    GraphSpec spec(GetHost() != nullptr ? GetHost()->AnalysisPreferences() : nullptr);
    auto fill = [sample, &spec](const AxisPair& pair) {
        // Starting from the defaults keeps the previous pair's type and flags out of this one. The
        // axis names follow because this call writes its own.
        SetDefaultGraphCharacteristics(sample, &spec);
        SetDefaultGraphType(sample, &spec, pair.OneParameter() ? 1 : 2);
        spec.SetXAxisName(pair.x);
        spec.SetYAxisName(pair.y);
        if (pair.OneParameter()) spec.SetType(kGraphTypeHistogram);
    };
    fill(pairs[0]);
    // The window must exist before the layout is computed: its frame and graph size are read from
    // it below.
    Open(&spec, false, true, true);
    IGraphWindowService& windows = GraphWindowService::Get();
    LWindow* window = GetWindow(-1);
    if (window == nullptr || !windows.IsGraphWindow(window)) return;

    // Shrink the graphs until the rows fit on the screen (64 at least).
    Rect w = windows.GetStructureRect(window);
    const Rect s = windows.ScreenBounds(GetWorkspace());
    const Rect info = windows.GetGraphInfoRect(window);
    SInt16 graphHeight = info.bottom;
    SInt16 graphWidth = info.right;
    SInt32 perRow = 1, rows = m;
    auto arrange = [&] {
        // With a screen 1000 wide, windows 300 wide and m = 7, perRow is 3 and rows is 6 / 3 + 1 =
        // 3. The lower limit of 1 keeps the next division valid; the upper limit m keeps a short
        // row centred.
        perRow = RectWidth(w) > 0 ? RectWidth(s) / RectWidth(w) : 1;
        perRow = std::min<SInt32>(std::max<SInt32>(perRow, 1), m);
        rows = (m - 1) / perRow + 1;
    };
    for (arrange(); rows * RectHeight(w) > RectHeight(s) - 30; arrange()) {
        const SInt16 was = graphHeight;
        // The comparisons are strict, so each pass steps down: 300, 256, 192, 128, 64. Height and
        // width both take the new size, which makes the graph square.
        const SInt16 size = graphHeight > 256 ? 256 : graphHeight > 192 ? 192 : graphHeight > 128 ? 128 : 64;
        // The window changes by the same amount as the graph, so its borders keep their size: a
        // 300 high window around a 256 graph becomes 236 at 192.
        w.bottom = SInt16(w.bottom + (size - graphHeight));
        w.right = SInt16(w.right + (size - graphWidth));
        graphHeight = graphWidth = size;
        // The least size tiles even when it does not fit, as its rows.
        if (was <= 128) {
            // The break skips the loop's own arrange, so the counts must be refreshed here for the
            // final size.
            arrange();
            break;
        }
    }

    const SInt32 x0 = s.left + (RectWidth(s) - perRow * RectWidth(w)) / 2;
    SInt32 x = x0;
    // The 30 added here is the same 30 that the loop kept free of the screen height.
    SInt32 y = s.top + (RectHeight(s) - rows * RectHeight(w)) / 2 + 30;
    // The last two members carry the graph's height and width, not edges, just as they were read
    // from info.
    spec.SetGraphSizesInfo(Rect{SInt16(y), SInt16(x0), graphHeight, graphWidth});
    SetGraphSpec(&spec, true, CountWindows());
    windows.Show(window);

    for (SInt32 k = 1; k < m; ++k) {
        fill(pairs[size_t(k)]);
        x += RectWidth(w);
        // The unused width is less than one window when perRow comes from the division, so this
        // edge test wraps after exactly perRow windows.
        if (x + RectWidth(w) > s.right) {
            y += RectHeight(w);
            x = x0;
        }
        spec.SetGraphSizesInfo(Rect{SInt16(y), SInt16(x), graphHeight, graphWidth});
        Open(&spec, true, false, true);
    }
}
