// The overlay window's graph arrangements: the setup menu 'Mang' (graph
// types, standard arrangements, one parameter against all others, named
// arrangements kept in the preferences), the 'AddG' choice of axes and the
// axis lists of the matrix's pop-ups.
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <vector>

namespace {

// Items of the setup menu's resource part.
enum : long {
    // Menu items count from 1. Positions 5, 8 and 15 have no name here, and RunSetupItem answers
    // false for them; 3 has none either, but lies in the graph type range 2 to 4.
    kMangTitle = 1,
    kMangDotplot = 2,
    kMangContourOutliers = 4,
    kMangSave = 6,
    kMangDeleteAll = 7,
    kMangFluorPairs = 9,
    kMangFluorPairsHisto = 10,
    kMangPairs = 11,
    kMangPairsHisto = 12,
    kMangConsecutive = 13,
    kMangHistograms = 14,
    // Everything behind this item is removed and rebuilt by LoadMenuItems, so the resource part
    // must keep exactly this many items or all later positions shift.
    kMangFixedItems = 15,
};

constexpr SInt16 kDeleteArrangementsText = 44;
// NewGraph's rounds: a label in 49 graphs is used up.
constexpr SInt32 kNewGraphRounds = 50;

const char* const kAllVersusPrefix = "All parameters vs. ";
const char* const kDefaultArrangementName = "Overlay view";
const char* const kArrangementPrompt = "Enter a name for this arrangement of graphics:";
const char* const kArrangementTaken = "Arrangement name must be unique";

// A null parameter gives an empty label, which callers pass on as an empty axis.
SString OverlayLabel(GParameter* p)
{
    SString label;
    if (p != nullptr) p->GetDescriptor(label);
    return label;
}

bool OverlayFluorescence(GParameter* p) { return GParameter::IsFluorescenceParameter(p->Name(), p); }

// An uncompensated fluorescence parameter of a compensated sample.
bool OverlayUncompensatedOfCompensated(FSample* sample, GParameter* p)
{
    return sample->IsCompensated() && OverlayFluorescence(p) && !p->IsCompensated();
}

// The parameter must not be null; the loops test that before they call this.
bool OverlayPlottable(FSample* sample, GParameter* p)
{
    return !p->IsTime() && !p->IsEventNumber() && !OverlayUncompensatedOfCompensated(sample, p);
}

// A fluorescence parameter that may form one of the pairs of items 9 and 10.
bool OverlayPairFluorescence(FSample* sample, GParameter* p)
{
    if (p == nullptr || !OverlayFluorescence(p) || p->IsTime() || p->IsEventNumber()) return false;
    if (OverlayUncompensatedOfCompensated(sample, p)) return false;
    // With a compensator ID above 0 only compensated parameters pass, even where the sample itself
    // does not report being compensated. Without one, the tests above are enough.
    return sample->GetCompensatorID() <= 0 || p->IsCompensated();
}

// The overlay node's workspace comes first, the sample node's is the fallback. Callers that use
// the result directly test it for null.
GenericPreferences* OverlayPreferences(FOverlayNode* node, FSampleNode* sampleNode)
{
    FWorkspace* ws = node != nullptr ? node->GetWorkspace() : nullptr;
    if (ws == nullptr && sampleNode != nullptr) ws = sampleNode->GetWorkspace();
    return PrefObj(WorkspacePrefsOf(ws));
}

}  // namespace

// ---- the setup menu ------------------------------------------------------------------------

void FMGOView::LoadMenuItems(SMenuUtility* menu)
{
    // Other menus are ignored, so the label list and the item count always describe this
    // controller's own setup menu.
    if (menu == nullptr || fManageSetupMenu == nullptr || menu != fManageSetupMenu->GetMenuUtility()) return;
    // Cutting back to the fixed part first makes repeated loading harmless: no parameter or
    // arrangement item is added twice.
    menu->RemoveAllItemsAfter(kMangFixedItems);
    fMenuItemCount = kMangFixedItems;
    fParameterLabels.Clear();
    FSample* sample = fMGO != nullptr ? fMGO->GetSample() : nullptr;
    GenericPreferences* prefs = OverlayPreferences(fOverlayNode, fSampleNode);
    // The Option key is read at loading time and can change the list. The labels are therefore
    // kept, so that a later choice is resolved against what the menu showed.
    if (sample != nullptr) sample->GetParameterList(fParameterLabels, true, prefs, OptionKeyDown() ? 1 : 0);
    for (SInt32 i = 0; i < fParameterLabels.GetCount(); ++i) {
        SString item(kAllVersusPrefix);
        item.Append(*fParameterLabels[i]);
        menu->AppendMenu(item, true);
        // The count covers the fixed and the parameter items, not the separator or the
        // arrangements. With 3 labels they are items 16 to 18, the count is 18, the separator is
        // item 19 and the first arrangement item 20.
        ++fMenuItemCount;
    }
    if (prefs == nullptr) return;
    const SStringTable& saved = prefs->GetPreferenceSource(OP_Definitions)->OP_Definitions;
    if (saved.GetNRows() < 1) return;
    menu->AppendMenu(SString("-"), false);
    menu->DisableItem(kMangTitle);
    // The separator sits directly behind the counted items, hence count + 1.
    menu->DisableItem(short(fMenuItemCount + 1));
    for (SInt32 r = 0; r < saved.GetNRows(); ++r) {
        const SString* name = saved.GetCell(r, 0);
        // A row without a name still gets an item; skipping it would shift the later items away
        // from their table rows.
        menu->AppendMenu(name != nullptr ? *name : SString(), true);
    }
}

long FMGOView::SetupMenuAction(long item, long)
{
    if (fMGO == nullptr) return 0;
    // False means nothing was carried out, such as a cancelled dialog; then there is no redraw and
    // the menu keeps its value.
    if (RunSetupItem(item)) {
        Redraw();
        if (fManageSetupMenu != nullptr) {
            // Showing the title again is no new choice.
            fManageSetupMenu->StopBroadcasting();
            fManageSetupMenu->SetValue(kMangTitle);
            fManageSetupMenu->StartBroadcasting();
        }
    }
    return 0;
}

// Maps a menu position to its action, using the count and labels left by the last LoadMenuItems.
// The matrix must exist, which SetupMenuAction has checked.
bool FMGOView::RunSetupItem(long item)
{
    FSample* sample = fMGO->GetSample();
    if (item >= kMangDotplot && item <= kMangContourOutliers) {
        // Graph types are one less than their item: items 2, 3 and 4 give types 1, 2 and 3.
        fMGO->SetGraphType(UInt32(item - 1));
        return true;
    }
    if (item == kMangSave) return SaveArrangement();
    if (item == kMangDeleteAll) return DeleteArrangements();
    if (item > kMangFixedItems && item <= fMenuItemCount) {
        // The first parameter item, 16, gives index 0.
        const SInt32 index = SInt32(item - kMangFixedItems - 1);
        if (index >= fParameterLabels.GetCount()) return false;
        CreateYbyAll(*fParameterLabels[index]);
        return true;
    }
    // The 2 skips the separator and makes the row start at 0: with a count of 18, item 20 gives
    // row 0. The separator itself, 19, fails this test and the next one.
    if (item > fMenuItemCount + 1) return ApplyArrangement(item - fMenuItemCount - 2);
    // This must come before the deletion below, so that an item without an action, or a missing
    // sample, leaves the present graphs alone.
    if (item < kMangFluorPairs || item > kMangHistograms || sample == nullptr) return false;
    fMGO->DeleteAllGraphs();
    switch (item) {
    case kMangFluorPairs:
    case kMangFluorPairsHisto:
        AddScatterGraph();
        AddPairs(true, item == kMangFluorPairsHisto);
        break;
    case kMangPairs:
    case kMangPairsHisto:
        AddPairs(false, item == kMangPairsHisto);
        break;
    case kMangConsecutive:
        AddScatterGraph();
        AddConsecutivePairs();
        break;
    default:
        // Only item 14 gets here, as the range was checked above. The empty y label makes each
        // graph a histogram.
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* p = sample->GetParm(i, false);
            if (p != nullptr && OverlayPlottable(sample, p)) fMGO->AddGraphic(OverlayLabel(p), SString());
        }
        break;
    }
    return true;
}

// ---- standard arrangements -----------------------------------------------------------------

void FMGOView::AddScatterGraph()
{
    FSample* sample = fMGO->GetSample();
    GParameter* forward = nullptr;
    GParameter* side = nullptr;
    // The first match of each kind wins, and the search ends once both are found.
    for (SInt16 i = 0; i < sample->GetNParms() && (forward == nullptr || side == nullptr); ++i) {
        GParameter* p = sample->GetParm(i, false);
        if (p == nullptr) continue;
        if (forward == nullptr && GParameter::IsForwardScatter(p->Name())) forward = p;
        if (side == nullptr && GParameter::IsSideScatter(p->Name(), p)) side = p;
    }
    const bool forwardOnX = PreferenceOrFactory(OverlayPreferences(fOverlayNode, fSampleNode),
                                                GW_ForwardScatterOnXAxis)
                                .GW_ForwardScatterOnXAxis;
    // A missing scatter parameter leaves its axis empty.
    fMGO->AddGraphic(OverlayLabel(forwardOnX ? forward : side), OverlayLabel(forwardOnX ? side : forward));
}

void FMGOView::AddPairs(bool fluorescenceOnly, bool withHistograms)
{
    FSample* sample = fMGO->GetSample();
    auto taken = [sample, fluorescenceOnly](GParameter* p) {
        if (fluorescenceOnly) return OverlayPairFluorescence(sample, p);
        return p != nullptr && OverlayPlottable(sample, p);
    };
    const SInt16 n = sample->GetNParms();
    // The distance at which the inner loop starts behind k: 0 takes in the parameter paired with
    // itself, which becomes its histogram, 1 leaves it out.
    const SInt16 d = withHistograms ? 0 : 1;
    for (SInt16 k = 0; k < n - d; ++k) {
        GParameter* pk = sample->GetParm(k, false);
        if (!taken(pk)) continue;
        // With three accepted parameters and no histograms this gives 1 against 0, 2 against 0 and
        // 2 against 1. With histograms each k starts with its own, which makes six graphs.
        for (SInt16 l = SInt16(k + d); l < n; ++l) {
            GParameter* pl = sample->GetParm(l, false);
            if (taken(pl)) fMGO->AddGraphic(OverlayLabel(pl), l == k ? SString() : OverlayLabel(pk));
        }
    }
}

void FMGOView::AddConsecutivePairs()
{
    FSample* sample = fMGO->GetSample();
    std::vector<GParameter*> taken;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* p = sample->GetParm(i, true);
        if (p != nullptr && OverlayFluorescence(p) && !OverlayUncompensatedOfCompensated(sample, p))
            taken.push_back(p);
    }
    size_t i = 0;
    // Writing i + 1 < size rather than i < size - 1 matters, because the size is unsigned and
    // would wrap round for an empty list.
    for (; i + 1 < taken.size(); i += 2) fMGO->AddGraphic(OverlayLabel(taken[i]), OverlayLabel(taken[i + 1]));
    // Five parameters give the pairs 0-1 and 2-3, then 4 against 3. A single one has no earlier
    // pair and goes against the sample's first parameter. An even number or none adds nothing
    // here.
    if (i < taken.size()) {
        // The one left over goes against the last pair's y.
        GParameter* y = i >= 2 ? taken[i - 1] : sample->GetParm(0, false);
        fMGO->AddGraphic(OverlayLabel(taken[i]), OverlayLabel(y));
    }
}

// ---- one parameter against all -------------------------------------------------------------

void FMGOView::CreateYbyAll(const SString& label)
{
    // Without a sample the present graphs stay as they are.
    FSample* sample = fMGO != nullptr ? fMGO->GetSample() : nullptr;
    if (sample == nullptr) return;
    fMGO->DeleteAllGraphs();
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* p = sample->GetParm(i, false);
        if (p == nullptr || !OverlayPlottable(sample, p)) continue;
        const SString x = OverlayLabel(p);
        // The comparison by label keeps the parameter from being plotted against itself. The label
        // need not belong to a plottable parameter; only the x side is filtered.
        if (!x.IsEqual(label)) fMGO->AddGraphic(x, label);
    }
    Redraw();
}

void FMGOView::CreateXbyAll(const SString& xName, bool raw)
{
    FSample* sample = fMGO != nullptr ? fMGO->GetSample() : nullptr;
    if (sample == nullptr) return;
    fMGO->DeleteAllGraphs();
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* p = sample->GetParm(i, false);
        if (p == nullptr) continue;
        // Raw: the measured values, the event number too (but not against
        // itself); otherwise only what a plot of the analysis shows.
        const bool taken = raw ? !p->IsTime() && !p->IsCompensated() &&
                                     !(p->IsEventNumber() && xName.IsEqual(SString("Event #")))
                               : OverlayPlottable(sample, p);
        // Raw keeps the uncompensated fluorescence parameters of a compensated sample, which the
        // other mode drops.
        if (!taken) continue;
        const SString label = OverlayLabel(p);
        if (!label.IsEqual(xName)) fMGO->AddGraphic(xName, label);
    }
    Redraw();
}

// ---- axes ----------------------------------------------------------------------------------

void FMGOView::GetAxisStrings(bool forY, SStringArray& list, bool all)
{
    // The list is emptied even without a sample; a y list then holds just the separator and
    // "Histogram".
    list.Clear();
    FSample* sample = fMGO != nullptr ? fMGO->GetSample() : nullptr;
    if (sample != nullptr) {
        // Either the preference or a held Option key brings in the uncompensated parameters of a
        // compensated sample.
        const bool showUncompensated =
            PreferenceOrFactory(OverlayPreferences(fOverlayNode, fSampleNode), QY_ShowUncompensatedParameters)
                .QY_ShowUncompensatedParameters ||
            OptionKeyDown();
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* p = sample->GetParm(i, false);
            if (p == nullptr) continue;
            if (!showUncompensated && OverlayUncompensatedOfCompensated(sample, p)) continue;
            if (!all && (p->IsEventNumber() || p->IsTime())) continue;
            list.InsertItemAt(list.GetCount(), OverlayLabel(p));
        }
    }
    if (forY) {
        list.InsertItemAt(list.GetCount(), SString("-"));
        list.InsertItemAt(list.GetCount(), SString("Histogram"));
    }
}

void FMGOView::NewGraph()
{
    if (fMGO == nullptr) return;
    SStringArray labels;
    GetAxisStrings(false, labels, false);
    const SInt32 n = labels.GetCount();
    // Runs parallel to labels: entry i counts the graph axes that carry label i.
    std::vector<SInt32> used(size_t(n), 0);
    const SStringTable& graphs = fMGO->GetGraphTable();
    for (SInt32 r = 0; r < graphs.GetNRows(); ++r) {
        for (SInt32 c = 0; c < 2; ++c) {
            const SString* cell = graphs.GetCell(r, c);
            if (cell == nullptr) continue;
            for (SInt32 i = 0; i < n; ++i)
                if (labels[i]->IsEqual(*cell)) {
                    // Each cell counts for the first equal label only. A label on both axes of a
                    // graph counts twice, and a cell that matches none, such as an empty y, is
                    // passed over.
                    ++used[size_t(i)];
                    break;
                }
        }
    }
    // Round r takes the labels used r - 1 times: x first, then y after it.
    SInt32 x = -1, y = -1;
    // Less used labels go first. Counts of 1, 0, 0, 1 give labels 1 and 2 in the first round.
    // Counts of 1, 0, 1 give label 1 as x in the first round and label 0 as y in the second.
    for (SInt32 r = 1; r < kNewGraphRounds && y < 0; ++r) {
        const SInt32 m = r - 1;
        for (SInt32 i = 0; i < n && y < 0; ++i) {
            if (used[size_t(i)] != m) continue;
            if (x < 0)
                x = i;
            else
                y = i;
            // Raising the count to r, one above m, marks the label as taken for this round.
            used[size_t(i)] = r;
        }
    }
    // No usable label, or every one used up: no graph.
    if (x < 0 || y < 0) return;
    fMGO->AddGraphic(*labels[x], *labels[y]);
    Redraw();
}

// ---- named arrangements --------------------------------------------------------------------

bool FMGOView::SaveArrangement()
{
    GenericPreferences* prefs = OverlayPreferences(fOverlayNode, fSampleNode);
    const SStringTable& graphs = fMGO->GetGraphTable();
    // An arrangement without graphs is not stored.
    if (prefs == nullptr || graphs.GetNRows() < 1) return false;
    SStringTable& saved = prefs->GetPreferenceSource(OP_Definitions)->OP_Definitions;
    // The proposed name is counted up until no saved arrangement has it.
    SString name(kDefaultArrangementName);
    while (saved.FindFirstInColumn(0, name) >= 0) name.IncrementName();
    // Names that differ only in case count as the same for the dialog's uniqueness check.
    SStringArray taken;
    taken.SetCaseSensitive(false);
    for (SInt32 r = 0; r < saved.GetNRows(); ++r) {
        const SString* cell = saved.GetCell(r, 0);
        taken.InsertItemAt(taken.GetCount(), cell != nullptr ? *cell : SString());
    }
    // The saved table is still untouched here, so backing out changes nothing.
    if (!AskLimited(SString(kArrangementPrompt), name, taken, kArrangementTaken, false)) return false;
    // Indexing one past the last row gives the new row; existing arrangements keep their positions
    // and so their menu order.
    SStringArray* row = saved[saved.GetNRows()];
    *(*row)[0] = name;
    // The row holds the name in cell 0, then an x and a y for each graph: graph 0 in cells 1 and
    // 2, graph 2 in cells 5 and 6. Missing labels are written as empty text to keep the pairs
    // aligned for ApplyArrangement.
    for (SInt32 r = 0; r < graphs.GetNRows(); ++r) {
        const SString* gx = graphs.GetCell(r, 0);
        const SString* gy = graphs.GetCell(r, 1);
        *(*row)[2 * r + 1] = gx != nullptr ? *gx : SString();
        *(*row)[2 * r + 2] = gy != nullptr ? *gy : SString();
    }
    prefs->SaveMultiGraphOverlayPreferences();
    return true;
}

bool FMGOView::DeleteArrangements()
{
    if (!ConfirmButtonNames(kDeleteArrangementsText, "Delete", "Cancel", 0)) return false;
    GenericPreferences* prefs = OverlayPreferences(fOverlayNode, fSampleNode);
    if (prefs == nullptr) return true;
    // Only the saved arrangements go; the graphs in the matrix stay. The menu loses the names when
    // it is next loaded.
    prefs->GetPreferenceSource(OP_Definitions)->OP_Definitions.Clear();
    prefs->SaveMultiGraphOverlayPreferences();
    return true;
}

bool FMGOView::ApplyArrangement(long index)
{
    GenericPreferences* prefs = OverlayPreferences(fOverlayNode, fSampleNode);
    if (prefs == nullptr) return false;
    const SStringTable& saved = prefs->GetPreferenceSource(OP_Definitions)->OP_Definitions;
    // The index comes from a menu built earlier, so it is checked against the table as it is now,
    // and before the present graphs are deleted.
    if (index < 0 || index >= saved.GetNRows()) return false;
    fMGO->DeleteAllGraphs();
    const SInt32 cells = saved.GetRow(SInt32(index))->GetCount();
    // Reads back the layout written by SaveArrangement: five cells are a name and two graphs,
    // starting at cells 1 and 3.
    for (SInt32 i = 1; i < cells; i += 2) {
        const SString* x = saved.GetCell(SInt32(index), i);
        // A row that ends after an x gets an empty y: with four cells, i = 3 has no cell 4 to
        // read.
        const SString* y = i + 1 < cells ? saved.GetCell(SInt32(index), i + 1) : nullptr;
        fMGO->AddGraphic(x != nullptr ? *x : SString(), y != nullptr ? *y : SString());
    }
    return true;
}
