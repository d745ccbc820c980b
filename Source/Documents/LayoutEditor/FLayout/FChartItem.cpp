/*
 * Shows a graph on a layout page as a cached picture list, with an annotation, a legend and a
 * statistics table as separate page objects linked to it. The validity byte steers drawing:
 * DrawSelf requests content when it is needed, shows a placeholder while it is computing or
 * impossible, and otherwise paints the cached list. ExecuteTask builds that list through
 * AllLayerPic and TaskFinished turns the result into the next state; InvalidatePicture starts the
 * cycle again. The links to the three dependents run both ways, so code that makes, moves or cuts
 * one has to keep both ends and the show flags in step.
 */
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"

#include "Platform/Framework/LArray.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObArrow.h"  // StColorPenState
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Documents/LayoutEditor/SLayout/SLayoutStream.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/HTMLGeneration/SHtml.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/LayoutMultiLayerProcessor.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

constexpr SInt16 kComputingGraphTitle = 62;
constexpr Rect kAllLayerFrame{0, 0, 500, 500};
constexpr SInt16 kPatternOrMode = 9;

// The two-parameter plots whose layers are flattened into one bitmap.
bool ChartTypeCompresses(UInt32 type) { return type >= 5521 && type <= 5526; }

// The start value of the show flags and, for each preference, the flag it
// adds when set (or, for the "not" preferences, when not 1).
struct ChartShowFlagPreference {
    UInt32 flag;
    // The preference value that adds the flag. With false, a "don't show" preference that reads
    // false turns the part on.
    bool whenSet;
    bool (*read)(const PreferencesRecord&);
};

// Row i is read from the record fetched with entry i of kChartShowFlagIds, so a row added or moved
// here needs the same change there.
const ChartShowFlagPreference kChartShowFlagPreferences[] = {
    {kShowFullyGated, true, [](const PreferencesRecord& r) { return r.BG_FullyGated; }},
    {kShowAnnotation, false, [](const PreferencesRecord& r) { return r.LE_DontShowAnnotation; }},
    {kShowLegend, true, [](const PreferencesRecord& r) { return r.LE_ShowLegend; }},
    {kShowStatTable, true, [](const PreferencesRecord& r) { return r.LE_AutoCreateGateTable; }},
    {kShowTitle, true, [](const PreferencesRecord& r) { return r.LE_Annotate_Title; }},
    {kShowSampleName, false, [](const PreferencesRecord& r) { return r.LE_Annotate_NoSample; }},
    {kShowPath, false, [](const PreferencesRecord& r) { return r.LE_Annotate_NoPath; }},
    {kShowFullPath, true, [](const PreferencesRecord& r) { return r.LE_Annotate_ShowFullPath; }},
    {kShowFrequency, true, [](const PreferencesRecord& r) { return r.LE_Annotate_Frequency; }},
    {kShowCount, false, [](const PreferencesRecord& r) { return r.LE_Annotate_NoCount; }},
    {kShowGates, true, [](const PreferencesRecord& r) { return r.GW_IncludeGatesWhenCopy; }},
    {kShowNoGateFrequencies, false, [](const PreferencesRecord& r) { return r.GW_ShowGateFrequenciesOnGraphs; }},
    {kShowNoGateNames, false, [](const PreferencesRecord& r) { return r.GW_ShowGateNamesOnGraphs; }},
    {kShow3DOverlayOffset, true, [](const PreferencesRecord& r) { return r.LE_3DOverlayOffset; }},
};
const UInt32 kChartShowFlagIds[] = {BG_FullyGated,          LE_DontShowAnnotation,  LE_ShowLegend,
                                    LE_AutoCreateGateTable, LE_Annotate_Title,      LE_Annotate_NoSample,
                                    LE_Annotate_NoPath,     LE_Annotate_ShowFullPath, LE_Annotate_Frequency,
                                    LE_Annotate_NoCount,    GW_IncludeGatesWhenCopy, GW_ShowGateFrequenciesOnGraphs,
                                    GW_ShowGateNamesOnGraphs, LE_3DOverlayOffset};
// Compares the lengths alone; two entries swapped in one table would still compile.
static_assert(std::size(kChartShowFlagIds) == std::size(kChartShowFlagPreferences));

}  // namespace

// The sample array exists from construction on, while the graph specification, flags and traits
// get their defaults in Init.
FChartItem::FChartItem(ObDrawView* view) : FNodeListItem(view), fSamples(new TSArray<FSample*>) {}

FChartItem::FChartItem(SHandleStream& stream, ObDrawView* view)
    : FNodeListItem(stream, view), fSamples(new TSArray<FSample*>)
{
}

FChartItem::FChartItem(ObDrawView* view, SString& name, Rect& bounds)
    : FNodeListItem(view, name, bounds), fSamples(new TSArray<FSample*>)
{
}

// Frees what the item owns and cuts the dependents' links back to it, since they outlive it and
// would otherwise keep pointers to a deleted parent.
FChartItem::~FChartItem()
{
    // Comes first because it also withdraws a picture task still queued for this item, which must
    // not run once the members below are gone.
    FreePicture();
    delete fGraphSpec;
    delete fSamples;
    // The dependents belong to the page and stay.
    if (fAnnotationItem != nullptr)
        fAnnotationItem->SetParentItem(nullptr);
    // The legend holds two links into this item, the parent and the layer data, and both have to
    // go.
    if (fLegendItem != nullptr) {
        fLegendItem->SetParentItem(nullptr);
        fLegendItem->SetLegendData(nullptr);
    }
    if (fStatTable != nullptr)
        fStatTable->SetParentItem(nullptr);
}

// Puts the item into its default state from the preferences, with no picture yet, so that the
// first draw asks for one. An earlier graph specification or picture is deleted, not leaked, if
// this runs again.
void FChartItem::Init()
{
    FNodeListItem::Init();
    GenericPreferences* prefs = GetPrefsSource();
    fAcceptsDrops = 1;
    // The loop below can add flags to this start value but takes none away.
    fShowFlags = kShowDefaultStart;
    for (size_t i = 0; i < std::size(kChartShowFlagPreferences); ++i) {
        const ChartShowFlagPreference& p = kChartShowFlagPreferences[i];
        const bool value = p.read(PreferenceOrFactory(prefs, kChartShowFlagIds[i]));
        // For kShowCount the wanted value is false: LE_Annotate_NoCount reading false matches and
        // adds the flag, reading true leaves it out. For kShowLegend the wanted value is true, so
        // LE_ShowLegend has to be set.
        if (value == p.whenSet)
            fShowFlags |= p.flag;
    }
    fDepth = 0;
    fOffsetPercent = 5.0f;
    fOffsetAngle = 10.0f;
    delete fGraphSpec;
    // Without a view the specification gets a null preference source.
    fGraphSpec = new GraphSpec(fView != nullptr ? static_cast<GenericPreferences*>(fView->GetPreferences()) : nullptr);
    fGraphSpec->SetDefaultTraits(kGraphPrefsLayoutPreferences);
    delete fPicture;
    fPicture = nullptr;
    fAnnotation.Clear();
    // Annotation and legend start from the same text traits, those of the annotation preference.
    const TextTraitsRecord traits = PreferenceOrFactory(prefs, LE_AnnotationTraits).LE_AnnotationTraits;
    fAnnotationTraits = traits;
    fLegendTraits = traits;
    SetValidityByte(kObContentNeeded);
    AssociateDependents();
    if (gPrefsMgr != nullptr)
        gPrefsMgr->AddListener(this);
    InitializeLegendPosition();
    InitializeAnnotationPosition();
}

// ---- graph specification and flags ------------------------------------------------------

void FChartItem::SetGraphSpec(GraphSpec* spec)
{
    // The contents are copied, so the caller keeps its own object and later changes to it do not
    // reach this item. Passing null or the item's own specification changes nothing.
    if (spec == nullptr || spec == fGraphSpec)
        return;
    if (fGraphSpec == nullptr)
        fGraphSpec = new GraphSpec(spec->GetPrefsSource());
    fGraphSpec->CopyFromGraphSpec(spec);
}

void FChartItem::SetShowFlagBits(UInt32 bits, UInt8 on)
{
    // Changes the bits and nothing else; SetShowAttribute shows the pairing with InvalidatePicture
    // for a change that must reach the picture.
    fShowFlags = on ? (fShowFlags | bits) : (fShowFlags & ~bits);
}

void FChartItem::SetShowFlagBits(UInt32 bits) { fShowFlags |= bits; }

void FChartItem::ClearShowFlagBits(UInt32 bits) { fShowFlags &= ~bits; }

// True when all the given bits are set, not just one of them: flags 1 tested with bits 3 give 1 &
// 3 = 1, which is not 3, hence false.
bool FChartItem::TestShowFlagBits(UInt32 bits) { return (fShowFlags & bits) == bits; }

UInt8 FChartItem::GetHideLegendColorLine() { return TestShowFlagBits(kShowHideLegendColorLine) ? 1 : 0; }

void FChartItem::SetHideLegendColorLine(UInt8 on) { SetShowFlagBits(kShowHideLegendColorLine, on); }

void FChartItem::GetDescriptor(SString& out)
{
    out.Clear();
    if (fGraphSpec != nullptr)
        fGraphSpec->GraphNameAxes(out, true, IsOverlay());
}

// Reports that there is no text and leaves the caller's string as it was.
bool FChartItem::GetAnnotations(SString& /*out*/) { return false; }

void FChartItem::FillLayerOptions(SLayoutOptionRec* options, SInt32 layer)
{
    if (options == nullptr)
        return;
    options->overlay = IsOverlay() ? 1 : 0;
    options->layer = layer;
    // An item with no layers or one layer counts as 1, so the layer count handed on is at least 1.
    options->layerCount = GetLegendCount() < 2 ? 1 : GetLegendCount();
    options->showFlags = fShowFlags;
    // Layer 0, the pass before the numbered layers, borrows the colors of layer 1. If the layer
    // does not exist, the colors in the record are left as the caller had them.
    if (LegendSpec* spec = GetLayer(std::max<SInt32>(layer, 1))) {
        options->lineColor = spec->lineColor;
        options->fillColor = spec->fillColor;
    }
    options->filled = 0;
    options->penWidth = 1;
    options->dashLength = 0;
    options->offset3D = 0;
    options->offsetOverlay = 0;
}

// Requires the item to be in a view that belongs to a layout editor; both are asserted.
LayoutEditorHost* FChartItem::GetLayoutEditor()
{
    ObDrawView* view = GetParentView();
    AssertMsg_(view != nullptr, "view");
    LayoutEditorHost* editor = LayoutEditorOf(view);
    AssertMsg_(editor != nullptr, "ed");
    return editor;
}

// ---- layers ------------------------------------------------------------------------------

bool FChartItem::RemoveFromLegend(UInt32 index)
{
    // The last layer cannot be removed this way, because a graph keeps at least one.
    if (GetLegendCount() <= 1)
        return false;
    if (!FNodeListItem::RemoveFromLegend(index))
        return false;
    // The legend row goes after the base class has accepted the removal, so a refused removal
    // leaves legend and layers in agreement.
    if (fLegendItem != nullptr)
        fLegendItem->DeleteRow(static_cast<SInt32>(index));
    // Going from two layers to one ends the overlay: the legend is deleted, and the remaining
    // layer, now number 1, gives up its overlay colors for the graph's own.
    if (GetLegendCount() <= 1) {
        DestroyLegend();
        if (LegendSpec* remaining = GetLayer(1); remaining != nullptr && fGraphSpec != nullptr) {
            remaining->fillColor = fGraphSpec->GetBackColor();
            remaining->lineColor = fGraphSpec->GetForeColor();
        }
    }
    return true;
}

// ---- picture ------------------------------------------------------------------------------

Rect FChartItem::ContentRect() { return Rect{6, 51, 261, 306}; }

// Marks everything derived from the layers as stale and asks for a redraw. The new picture is made
// later, when DrawSelf finds the needed state.
void FChartItem::InvalidatePicture()
{
    fSampleCache.clear();
    // The samples follow the layers' current nodes, which may have changed.
    if (fSamples != nullptr)
        fSamples->Clear();
    // A null node means the text is stale whichever layer changed.
    if (fAnnotationItem != nullptr)
        fAnnotationItem->InvalidateText(nullptr);
    const UInt8 state = GetValidityByte();
    // In the computing state FreePicture would also withdraw the queued task, so it is skipped
    // here and the task stays queued. In the impossible state the old list, if any, is left for
    // ExecuteTask to replace.
    if (state == kObContentReady || state == kObContentNeeded)
        FreePicture();
    SetValidityByte(kObContentNeeded);
    if (fView != nullptr)
        fView->Refresh();
}

void FChartItem::FreePicture()
{
    StFocusState focus;
    // Has to be tested before the byte is overwritten below, since the computing state is the sign
    // that a task may be queued.
    if (GetValidityByte() == kObContentComputing && gTaskManager != nullptr)
        gTaskManager->RemoveTask(this, kLayoutPictureTask);
    delete fPicture;
    fPicture = nullptr;
    SetValidityByte(kObContentNeeded);
}

// Gives back the picture's memory without touching a pending task. The computing and impossible
// states are kept: a running computation still delivers its result, and an impossible graph is not
// asked for again.
void FChartItem::PurgeUnlocked()
{
    delete fPicture;
    fPicture = nullptr;
    // The next draw asks again.
    if (GetValidityByte() == kObContentReady)
        SetValidityByte(kObContentNeeded);
}

// Builds the picture without a processor, so the layers are drawn within this call. The old list
// is deleted after the new one exists.
void FChartItem::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    AssertMsg_(input.code == kLayoutPictureTask, "false");
    PicList* list = AllLayerPic(nullptr);
    delete fPicture;
    fPicture = list;
    if (fStatTable != nullptr)
        fStatTable->Recreate();
    // AllLayerPic reports an empty result through the validity byte. It sets the impossible state
    // but does not clear it, so the byte must have been reset before a new run, as
    // InvalidatePicture does.
    output.result = GetValidityByte() == kObContentImpossible ? kLayoutPictureImpossible : kTaskDone;
}

// Runs the two task steps back to back without the queue, for a caller that needs the picture at
// once. Input and output both carry the task code because each step asserts it.
void MakePictureNow(FChartItem& item)
{
    TaskInput input;
    input.code = kLayoutPictureTask;
    TaskOutput output;
    output.code = kLayoutPictureTask;
    item.ExecuteTask(input, output);
    item.TaskFinished(output);
}

void FChartItem::TaskFinished(TaskOutput& output)
{
    AssertMsg_(output.code == kLayoutPictureTask, "false");
    if (output.result == kLayoutPictureImpossible) {
        SetValidityByte(kObContentImpossible);
        if (fView != nullptr)
            fView->Refresh();
    } else if (output.result == kTaskDone) {
        // The picture can be gone by now, for instance through PurgeUnlocked; the item then
        // returns to needed instead of claiming a ready state with nothing to draw.
        if (fPicture != nullptr) {
            SetValidityByte(kObContentReady);
            if (fView != nullptr)
                fView->Refresh();
            // The container hears of the change after the state is ready, so it can already use
            // the new picture.
            if (fContainer != nullptr)
                fContainer->MemberChanged(this);
        } else {
            SetValidityByte(kObContentNeeded);
        }
    } else {
        // No task is queued any more: the next draw (once placeholders are
        // off again) asks anew rather than waiting for ever.
        SetValidityByte(kObContentNeeded);
        if (LayoutEditorHost* editor = LayoutEditorOf(GetParentView()))
            editor->ForcePlaceHolders(true);
    }
}

// Collects the distinct samples of the layers, once: a filled array is kept until
// InvalidatePicture or MakePicture clears it. Three layers of which two share a sample give two
// entries, and a layer without a node or sample gives none.
void FChartItem::FillSamples()
{
    if (fSamples == nullptr || fSamples->GetCount() > 0)
        return;
    for (SInt32 i = 1; i <= GetLegendCount(); ++i) {
        FGraphNode* node = CurrentGraphNode(i);
        FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
        if (sample == nullptr || fSamples->FetchIndexOf(&sample) >= 0)
            continue;
        (*fSamples)[fSamples->GetCount()] = sample;
    }
}

// Sums up the load state of all samples as the whole-number mean of their statuses; statuses 1 and
// 2 give 3 / 2 = 1.
SInt32 FChartItem::SampleLoaded(TaskInput& /*input*/)
{
    FillSamples();
    const SInt32 n = fSamples->GetCount();
    // Without samples there is nothing to wait for, and the division below would be by zero.
    if (n == 0)
        return kTaskEventsInMemory;
    SInt32 sum = 0;
    for (SInt32 i = 0; i < n; ++i)
        sum += (*fSamples)[i]->DataStatus();
    return sum / n;
}

void FChartItem::ExecutorSamples(TaskInput& /*input*/, TSArray<FSample*>& samples)
{
    // The caller receives its own array, so clearing fSamples later does not empty it. The samples
    // themselves are shared.
    FillSamples();
    samples.CopyFrom(*fSamples);
}

void FChartItem::DeleteExec() { TaskExecutor::DeleteExec(); }

void FChartItem::RequestCancel() { TaskExecutor::RequestCancel(); }

// Draws the layers into a new list that the caller must delete. Without a holder each layer is
// drawn directly; with one, LayerPic gets a processor that has been given the list and the
// background color.
PicList* FChartItem::AllLayerPic(MultiTaskProcessor* holder)
{
    float yMin = 0.0f;
    float yMax = 0.0f;
    const bool autoY = fGraphSpec != nullptr && fGraphSpec->GetAutoY();
    if (fGraphSpec != nullptr)
        fGraphSpec->GetYAxisLimits(yMin, yMax);
    // With automatic scaling the Y limits are reset to 0, 0 for the drawing, and the saved values
    // are put back at the end. A return added in between would leave the specification with the
    // reset limits.
    if (autoY)
        fGraphSpec->SetYAxisLimits(0, 0, true);

    auto* list = new PicList(kAllLayerFrame, "LayoutItemAllLayerPic", 'PLst');
    const SInt32 layers = GetLegendCount();
    // Flattening needs both an overlay and a matching type: type 5523 with three layers qualifies,
    // the same type with one layer does not.
    const bool compress = layers >= 2 && fGraphSpec != nullptr && ChartTypeCompresses(fGraphSpec->GetType());
    const RGBColor back = fGraphSpec != nullptr ? fGraphSpec->GetBackColor() : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    LayoutMultiLayerProcessor* processor = nullptr;
    if (holder != nullptr) {
        processor = LayoutMultiLayerProcessor::New(holder, compress, holder->GetPreferences());
        processor->SetPicList(list);
        processor->SetBackColor(back);
    }

    SLayoutOptionRec options;
    options.heightFactor = options.widthFactor = 0.0f;
    FillLayerOptions(&options, 0);
    // A gating history with at most one layer is drawn in the layer 0 pass alone. Otherwise three
    // layers lead to four passes, 0 to 3.
    const SInt32 last = (options.showFlags & kShowGatingHistory) != 0 && layers <= 1 ? 0 : layers;
    for (SInt32 layer = 0; layer <= last; ++layer) {
        Rect r{};
        // A pass may yield no picture and is then skipped, so a position in the list does not
        // necessarily tell the layer number. Positions count from 1, hence the count plus one to
        // append.
        if (PicItem* pic = LayerPic(layer, r, processor))
            list->AddPic(pic, r, static_cast<SInt32>(list->GetCount()) + 1);
    }
    if (list->GetCount() > 0) {
        list->SetGrouped(true);
        // With a processor the compress choice was already handed over when it was made, so
        // flattening here is for the direct path.
        if (compress && processor == nullptr)
            LayoutMultiLayerProcessor::CompressToBitmap(list, back);
        list->SetBoundingRect(false);
    } else {
        // The empty list is still returned; callers learn of the failure from this state, not from
        // a null pointer.
        SetValidityByte(kObContentImpossible);
    }
    if (autoY)
        fGraphSpec->SetYAxisLimits(yMin, yMax, true);
    return list;
}

// Makes a separate picture for the caller to own and leaves the cached fPicture alone. The bounds
// are returned through the first parameter, and the graph is wrapped as one entry of an outer
// list.
PicList* FChartItem::MakePicture(Rect& bounds, MultiTaskProcessor* holder, bool /*flag*/)
{
    // The layers' current nodes may point to other samples than at the last call, so the samples
    // are collected anew.
    if (fSamples != nullptr)
        fSamples->Clear();
    StFocusState focus;
    // Called for its assertions; the result is not needed here.
    GetLayoutEditor();
    bounds = GetBounds();
    auto* list = new PicList(bounds, "LayoutItemComb", 'PLst');
    PicItem* picture = nullptr;
    if (CurrentGraphNode(1) != nullptr) {
        picture = AllLayerPic(holder);
    } else {
        // Without a graph node an empty picture of the same size takes the graph's place, so the
        // list still has its one entry.
        auto* blank = new Pic("Layout Blank");
        Rect frame = bounds;
        blank->OpenPicture(frame);
        blank->Close();
        picture = blank;
    }
    list->AddPic(picture, bounds, static_cast<SInt32>(list->GetCount()) + 1);
    list->SetBoundingRect(false);
    return list;
}

void FChartItem::GetMarkup(SHtml* html)
{
    if (html == nullptr)
        return;
    // A fresh picture is built for the page and freed on return, whatever state the cached one is
    // in.
    std::unique_ptr<PicList> picture(AllLayerPic(nullptr));
    html->StartCell();
    html->IncludePic(picture.get());
    html->EndCell();
}

void FChartItem::DrawSelf(RGBColor* /*color*/, SInt16 /*penSize*/, SInt16 dh, SInt16 dv)
{
    StFocusState focus;
    LayoutPageHost* view = LayoutPageOf(GetParentView());
    if (view != nullptr && view->GetForcePlaceholders()) {
        // Dropping the picture also sets the needed state, so the first draw after placeholders
        // are switched off requests the content again.
        FreePicture();
        DrawPlaceholder(nullptr, nullptr);
    } else {
        switch (GetValidityByte()) {
        case kObContentNeeded:
            // The graph itself appears on a later draw, after TaskFinished has set the ready state
            // and refreshed the view.
            RequestContents();
            break;
        case kObContentComputing: {
            SString title(GetQyntelMessage(kQyntelAnimationStrings, kComputingGraphTitle).c_str());
            DrawPlaceholder(&title, nullptr);
            break;
        }
        case kObContentImpossible: {
            SString line1("Subset does not exist");
            SString line2("for current sample");
            DrawPlaceholder(&line1, &line2);
            break;
        }
        // Reached in the ready state; should the list be missing, DrawPictureList paints nothing.
        default:
            DrawPictureList(dh, dv);
            break;
        }
    }
    if (GetSelect())
        DrawHandles();
}

void FChartItem::DrawPictureList(SInt16 dh, SInt16 dv)
{
    if (fPicture == nullptr)
        return;
    Rect bounds;
    // Scaling comes before the offset, so dh and dv are taken in magnified units and are not
    // scaled themselves.
    ScaleRect(fBounds, PosMagnification(), bounds);
    OffsetRect(&bounds, dh, dv);
    Rect clip{};
    if (fClipping) {
        ScaleRect(fClipRect, PosMagnification(), clip);
        OffsetRect(&clip, dh, dv);
    }
    StColorPenState pen;
    StPicGroup group(true);
    const SInt32 layers = GetLegendCount();
    for (SInt32 g = 1; g <= static_cast<SInt32>(fPicture->GetCount()); ++g) {
        PicItem* item = fPicture->GetItem(g);
        if (item == nullptr)
            continue;
        Rect r = fPicture->GetItemRect(g, &bounds);
        // The lookup is held to the existing layers: three entries with two layers ask for layers
        // 1, 2 and 2. Without a layer the pen keeps its current color.
        if (LegendSpec* spec = GetLayer(std::min(g, layers)))
            sPicGraph.RGBForeColor(&spec->lineColor);
        sPicGraph.PenMode(kPatternOrMode);
        if (fClipping)
            item->DrawClipped(r, clip);
        else
            item->Draw(&r);
    }
}

// With content set, gives the plot area inside the item, so graphs can be aligned by their axes
// instead of their frames. Falls back to the full bounds when the first layer has neither an
// original nor a current node.
Rect FChartItem::GetAlignmentBounds(bool content) const
{
    if (!content)
        return GetBounds();
    auto* self = const_cast<FChartItem*>(this);
    FGraphNode* node = self->OriginalGraphNode(1);
    if (node == nullptr)
        node = self->CurrentGraphNode(1);
    if (node == nullptr)
        return GetBounds();
    Rect contentRect{};
    Rect layoutRect{};
    node->GetContentRect(contentRect);
    node->GetLayoutRect(layoutRect);
    // A negative inset grows the area by 2 on each side, and does so before the mapping so that
    // the margin scales too. With a layout 300 wide from 0 and an item 600 wide at 100, a content
    // left edge of 51 becomes 49 and lands at 100 + 49 * 2 = 198.
    InsetRect(&contentRect, -2, -2);
    Rect bounds = GetBounds();
    MapRect(&contentRect, &layoutRect, &bounds);
    return contentRect;
}

// ---- dependents ---------------------------------------------------------------------------

void FChartItem::SetShowAttribute(SInt32 attribute, UInt32 flag)
{
    // The attribute route is tried first. If it reports false, the flag is set directly, and the
    // picture is invalidated only when the flag was really missing.
    bool on = true;
    if (SetAttribute(static_cast<ObAttribute>(attribute), &on))
        return;
    if (!TestShowFlagBits(flag)) {
        SetShowFlagBits(flag);
        InvalidatePicture();
    }
}

void FChartItem::DissolveIfContained()
{
    if (fContainer != nullptr)
        fContainer->DisassociateDependencies();
}

// Common last step for a dependent just made by the layout editor: it joins the page and its show
// flag goes on. The item must itself be in a view; the text passed as check names the field in the
// assertion.
void FChartItem::ShowNewDependent(ObDraw* made, const char* check, UInt32 flag)
{
    if (made == nullptr)
        AssertionFailed(check, __FILE__, __LINE__);
    fView->AddDrawObject(made);
    SetShowFlagBits(flag);
}

void FChartItem::CreateAnnotation()
{
    if (fAnnotationItem != nullptr)
        return;
    fAnnotationItem = GetLayoutEditor()->CreateAnnotationItem(this);
    ShowNewDependent(fAnnotationItem, "fAnnotationItem", kShowAnnotation);
    // Works out fAnnotationPosition, which the next line then applies to the new box.
    InitializeAnnotationPosition();
    fAnnotationItem->SetBounds(fAnnotationPosition);
    DissolveIfContained();
}

void FChartItem::CreateLegend()
{
    if (fLegendItem != nullptr)
        return;
    // The new legend gets no bounds here, unlike the annotation and the table; its line style
    // follows the graph specification.
    fLegendItem = GetLayoutEditor()->CreateOverlayLegend(this);
    ShowNewDependent(fLegendItem, "fLegendItem", kShowLegend);
    fLegendItem->SetShowLineStyle(fGraphSpec != nullptr && fGraphSpec->ShowLineStyle());
    fLegendItem->EnsureColumns();
    DissolveIfContained();
}

void FChartItem::CreateStatTable()
{
    if (fStatTable != nullptr)
        return;
    fStatTable = GetLayoutEditor()->CreateStatTableItem(this);
    ShowNewDependent(fStatTable, "fStatTable", kShowStatTable);
    InitializeStatTablePosition();
    fStatTable->SetBounds(fStatTablePosition);
    // The table keeps its own copy of this setting, so it has to be told the item's current flag
    // when it is made.
    fStatTable->SetShowLayerGates(TestShowFlagBits(kShowLayerGates));
    DissolveIfContained();
}

namespace {

// The view lets go of a dependent, which is then deleted.
void ChartDeleteDependent(ObDrawView* view, ObDraw* dependent)
{
    if (dependent == nullptr)
        return;
    // The view must drop its entry before the object is deleted, or it would hold a dangling
    // pointer.
    if (view != nullptr)
        view->RemoveDrawObject(dependent);
    delete dependent;
}

}  // namespace

// Deletes the annotation, with the field emptied first so that nothing reached during the removal
// finds it through this item. The show flag stays as it is, in contrast to ClearAnnotation.
void FChartItem::DestroyAnnotation()
{
    FAnnotationItem* annotation = fAnnotationItem;
    fAnnotationItem = nullptr;
    if (annotation != nullptr)
        annotation->SetParentItem(nullptr);
    ChartDeleteDependent(fView, annotation);
}

void FChartItem::DestroyLegend()
{
    FLegendItem* legend = fLegendItem;
    fLegendItem = nullptr;
    if (legend != nullptr) {
        legend->SetParentItem(nullptr);
        legend->SetLegendData(nullptr);
    }
    ChartDeleteDependent(fView, legend);
}

void FChartItem::DestroyStatTable()
{
    FLEItemStatTable* table = fStatTable;
    fStatTable = nullptr;
    if (table != nullptr)
        table->SetParentItem(nullptr);
    ChartDeleteDependent(fView, table);
}

// Forgets the annotation without deleting it or changing its parent pointer. AttachAnnotation uses
// this on the previous owner when an annotation passes to another graph.
void FChartItem::ClearAnnotation()
{
    fAnnotationItem = nullptr;
    ClearShowFlagBits(kShowAnnotation);
}

void FChartItem::ClearLegend()
{
    fLegendItem = nullptr;
    ClearShowFlagBits(kShowLegend);
}

void FChartItem::ClearStatTable()
{
    fStatTable = nullptr;
    ClearShowFlagBits(kShowStatTable);
}

// Takes over an existing annotation. The previous owner forgets it, an annotation already here is
// detached but stays on the page, and then both ends are linked. Attaching the one already held
// skips the first two steps.
void FChartItem::AttachAnnotation(FAnnotationItem* annotation)
{
    if (annotation == nullptr)
        return;
    if (FChartItem* previous = annotation->GetParentItem(); previous != nullptr && previous != this)
        previous->ClearAnnotation();
    if (fAnnotationItem != nullptr && fAnnotationItem != annotation)
        fAnnotationItem->SetParentItem(nullptr);
    fAnnotationItem = annotation;
    annotation->SetParentItem(this);
    SetShowAttribute(kChartAttrShowAnnotation, kShowAnnotation);
}

void FChartItem::AttachLegend(FLegendItem* legend)
{
    if (legend == nullptr)
        return;
    if (FChartItem* previous = legend->GetParentItem(); previous != nullptr && previous != this)
        previous->ClearLegend();
    if (fLegendItem != nullptr && fLegendItem != legend) {
        fLegendItem->SetParentItem(nullptr);
        fLegendItem->SetLegendData(nullptr);
    }
    fLegendItem = legend;
    legend->SetParentItem(this);
    // The legend reads this item's layer data, so the data link has to change together with the
    // parent.
    legend->SetLegendData(fLegendData);
    legend->SetShowLineStyle(fGraphSpec != nullptr && fGraphSpec->ShowLineStyle());
    SetShowAttribute(kChartAttrShowLegend, kShowLegend);
}

void FChartItem::AttachStatTable(FLEItemStatTable* table)
{
    if (table == nullptr)
        return;
    if (FChartItem* previous = table->GetParentItem(); previous != nullptr && previous != this)
        previous->ClearStatTable();
    if (fStatTable != nullptr && fStatTable != table)
        fStatTable->SetParentItem(nullptr);
    fStatTable = table;
    table->SetParentItem(this);
    SetShowAttribute(kChartAttrShowStatTable, kShowStatTable);
}

// Keeps the remembered position in step with a dependent that was moved; the dependent itself is
// not moved here.
void FChartItem::AnnotationMoved(SInt16 dh, SInt16 dv) { OffsetRect(&fAnnotationPosition, dh, dv); }

void FChartItem::LegendMoved(SInt16 dh, SInt16 dv) { OffsetRect(&fLegendPosition, dh, dv); }

void FChartItem::StatTableMoved(SInt16 dh, SInt16 dv) { OffsetRect(&fStatTablePosition, dh, dv); }

void FChartItem::AssociateDependents()
{
    // These marks decide which dependents count in GetDrawBoundsWithDependents; the parent links
    // and show flags are unaffected.
    fAnnotationAssociated = fLegendAssociated = fStatTableAssociated = true;
}

void FChartItem::DisassociateDependents()
{
    fAnnotationAssociated = fLegendAssociated = fStatTableAssociated = false;
}

// Removes the dependents from the page and deletes them, whereas the destructor merely detaches
// them.
void FChartItem::DeleteDependents()
{
    DestroyLegend();
    DestroyAnnotation();
    DestroyStatTable();
}

void FChartItem::SelectDependents()
{
    if (fView == nullptr)
        return;
    if (fLegendItem != nullptr)
        fView->SelectObject(fLegendItem);
    if (fAnnotationItem != nullptr)
        fView->SelectObject(fAnnotationItem);
    if (fStatTable != nullptr)
        fView->SelectObject(fStatTable);
}

// Adds this item and its dependents to the list, leaving out those whose container is selected.
void FChartItem::AddUnselectedDependentsToList(LArray* list)
{
    if (list == nullptr)
        return;
    const auto add = [list](ObDraw* object) {
        if (object == nullptr || object->IsContainerSelected())
            return;
        // The list stores pointers and compares them as bytes, hence the address and size of the
        // pointer variable. The search prevents double entries when a dependent or another call
        // has already added the object.
        if (list->FetchIndexOf(&object, sizeof object) == LArray::index_Bad)
            list->AddItem(&object, sizeof object);
    };
    add(this);
    add(fLegendItem);
    add(fAnnotationItem);
    add(fStatTable);
}

void FChartItem::RemoveWithDependentsFromStream(SLayoutStream& stream)
{
    // The dependents stay alive: they belong to the page.
    stream.RemoveItem(fLegendItem);
    stream.RemoveItem(fAnnotationItem);
    stream.RemoveItem(fStatTable);
    // The base class handles the item itself after its dependents are out of the stream.
    FNodeListItem::RemoveWithDependentsFromStream(stream);
}

Rect FChartItem::GetDrawBoundsWithDependents() const
{
    Rect r = GetDrawBounds();
    // Grows the rectangle to cover each dependent that exists and is marked as associated. In top,
    // left, bottom, right order, an item at 0, 0, 100, 100 with a legend at 20, 110, 60, 180 gives
    // 0, 0, 100, 180.
    const auto unite = [&r](const ObDraw* object, bool associated) {
        if (object == nullptr || !associated)
            return;
        const Rect d = object->GetDrawBounds();
        UnionRect(&r, &d, &r);
    };
    unite(fLegendItem, fLegendAssociated);
    unite(fAnnotationItem, fAnnotationAssociated);
    unite(fStatTable, fStatTableAssociated);
    return r;
}
