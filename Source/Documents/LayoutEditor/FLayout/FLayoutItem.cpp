/*
 * Implements a graph item on a layout page, which draws one or more populations as layers from its
 * own copy of a graph specification. TakeNode copies the specification of a graph node and adds
 * the first layer through AddToLegend, and drops add further layers the same way. LayerPic turns a
 * layer into a picture, either at once or by packing its inputs into a job for a processor.
 * ListenerMaintenance registers the item with the editor and the layers' nodes, whose messages
 * arrive in ListenToMessage and mark the picture as outdated. The attribute methods share one
 * scheme of typed buffers, so reading, comparing and setting must agree on the type behind each
 * attribute.
 */
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"

#include "Platform/Framework/LException.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Fonts.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Platform/Framework/LArray.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObGroup.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/LayoutHosts.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/LayoutMultiLayerProcessor.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The 3-D overlay keeps the plot's width.
constexpr float k3DHorizontalScaler = 1.0f;
// Task title 54: "Creating Layout plot".
constexpr SInt16 kLayoutPlotTaskTitle = 54;
constexpr SInt16 kOptionCommandCursor = 9;
constexpr SInt16 kNotifyIterationMismatch = 110;
constexpr UInt32 kLayoutItemPreferencesChanged = 'PrfC';
constexpr MessageT kLayoutBroadcasterDied = 202;
constexpr MessageT kLayoutNodeChanged = 9001;
constexpr MessageT kLayoutGateChanged = 9006;
constexpr MessageT kLayoutNewChild = 9007;
constexpr MessageT kLayoutRenamed = 9008;

// Object IDs given to graph items that receive drops.
UInt32 gLayoutItemGlobalID = 0;

bool LayoutItemIsOneDimensional(UInt32 type)
{
    // The test depends on the order of the graph type constants: a type placed between these two
    // counts as one-dimensional as well.
    return type >= kGraphTypeHistogram && type <= kGraphTypeCellCycle;
}

// Node types whose items are made by their own platform code.
bool LayoutItemIsPlatformType(SInt16 type)
{
    return type >= SInt16(kKineticsNode) && type <= SInt16(kOverlayNode);
}

// A layer name without a trailing "Kinetics" or "Cell Cycle" and the
// separator character before it.
void LayoutItemStripPlatformSuffix(SString& name)
{
    // One more character than the suffix is cut, to take the separator along: "CD4 Kinetics" has
    // 12 characters, 12 - 8 - 1 leaves 3, giving "CD4". A name that is only the suffix would give
    // -1, so the length is held at 0 and the result is empty. Only one suffix is removed.
    for (const char* suffix : {"Kinetics", "Cell Cycle"}) {
        const SInt32 n = SInt32(std::strlen(suffix));
        const SInt32 len = name.Length();
        if (len >= n && std::memcmp(name.Data() + len - n, suffix, size_t(n)) == 0) {
            name.Assign(name.Data(), std::max<SInt32>(0, len - n - 1));
            return;
        }
    }
}


void LayoutItemPutBigEndian(Handle h, size_t at, UInt32 value)
{
    // The highest byte goes first whatever the machine's own order: 0x00000102 is stored as 0, 0,
    // 1, 2. The caller must have made the handle at least four bytes longer than the offset.
    for (int b = 0; b < 4; ++b) (*h)[at + size_t(b)] = char(value >> (24 - 8 * b));
}

// The attributes a platform item still takes.
bool LIPlatformAttribute(SInt32 a)
{
    // The ranges rely on the numeric order of the attribute constants, so a constant inserted
    // inside one of them becomes settable on platform items.
    return a == kLIAttrAnnotation || (a >= kLIAttrHideXTicks && a <= kLIAttrHideYLabel) ||
           a == kLIAttrWidthPercent || a == kLIAttrHeightPercent ||
           (a >= kLIAttrXAxisLabel && a <= kLIAttrBackColor) || (a >= kLIAttrLabelFontName && a <= kLIAttrAxisFontStyle);
}

// One comparison: true when not comparing or equal; store writes the value.
template <class T>
bool LIGetTest(void* buffer, const T& value, bool compare, bool store)
{
    // The buffer must hold exactly a T, as nothing here can check it. When both flags are set the
    // old content is compared before it is overwritten, so the result still speaks of the old
    // value.
    T* slot = static_cast<T*>(buffer);
    bool same = true;
    if (compare) same = *slot == value;
    if (store) *slot = value;
    return same;
}

template <>
bool LIGetTest<SString>(void* buffer, const SString& value, bool compare, bool store)
{
    auto* slot = static_cast<SString*>(buffer);
    bool same = true;
    if (compare) same = slot->IsEqual(value);
    if (store) *slot = value;
    return same;
}

template <>
bool LIGetTest<RGBColor>(void* buffer, const RGBColor& value, bool compare, bool store)
{
    auto* slot = static_cast<RGBColor*>(buffer);
    bool same = true;
    if (compare) same = slot->red == value.red && slot->green == value.green && slot->blue == value.blue;
    if (store) *slot = value;
    return same;
}

SString LIFontName(const TextTraitsRecord& t)
{
    // The font name is a Pascal string: byte 0 holds the length and the characters start at byte
    // 1.
    return SString(reinterpret_cast<const char*>(t.fontName + 1), t.fontName[0]);
}

void LISetFontName(TextTraitsRecord& t, const SString& name)
{
    // Cut to 255 bytes, the largest length one byte can hold. The font number is then looked up
    // again so that it does not keep pointing to the former font.
    const SInt32 n = std::min<SInt32>(name.Length(), 255);
    t.fontName[0] = UInt8(n);
    std::memcpy(t.fontName + 1, name.Data(), size_t(n));
    SInt16 number = 0;
    GetFNum(t.fontName, &number);
    t.fontNumber = number;
}

}  // namespace

// ---- construction -------------------------------------------------------------------------------

FLayoutItem::FLayoutItem(ObDrawView* view, FWorkspace* workspace) : FChartItem(view)
{
    if (view != nullptr) SetPrefsSource(view->GetPreferences());
    Init();
    // Must come after Init, which sets the workspace to null.
    fWorkspace = workspace;
    if (fWorkspace == nullptr) AssertionFailed("fWorkspace", __FILE__, __LINE__);
}

FLayoutItem::FLayoutItem(ObDrawView* view, SString& name, Rect& bounds, FAnalysisNode* node, bool inGrid)
    : FChartItem(view, name, bounds)
{
    Init();
    TakeNode(node);
    // From here bounds is a result for the caller. It starts as the item's own rectangle and grows
    // around each dependent made below: an item from 0 to 100 with a legend from 110 to 160 gives
    // 0 to 160. In a grid no dependents are made and it stays the item's own.
    bounds = GetBounds();
    if (!inGrid) {
        if (TestShowFlagBits(kShowAnnotation)) {
            CreateAnnotation();
            if (fAnnotationItem != nullptr) {
                const Rect r = fAnnotationItem->GetBounds();
                UnionRect(&bounds, &r, &bounds);
            }
        }
        if (TestShowFlagBits(kShowLegend)) {
            CreateLegend();
            if (fLegendItem != nullptr) {
                const Rect r = fLegendItem->GetBounds();
                UnionRect(&bounds, &r, &bounds);
            }
        }
        if (TestShowFlagBits(kShowStatTable)) {
            CreateStatTable();
            if (auto* table = reinterpret_cast<ObDraw*>(fStatTable); table != nullptr) {
                const Rect r = table->GetBounds();
                UnionRect(&bounds, &r, &bounds);
            }
        }
    }
    // Comes last because registration goes through the layers, which exist only after TakeNode.
    ListenerMaintenance(true);
}

FLayoutItem::~FLayoutItem()
{
    try {
        ListenerMaintenance(false);
    } catch (...) {
        // A destructor never throws: a listener left behind is dropped by
        // its broadcaster when it goes.
    }
}

void FLayoutItem::Init()
{
    FChartItem::Init();
    fStreamIdentifier = -1;
    // An object ID of 0 means that none has been given yet; DoDragReceive hands one out on the
    // first drop.
    fObjectID = 0;
    fWorkspace = nullptr;
    fSampleID = SampleIDT{};
    // An empty rectangle stands for nothing drawn yet, and both AddDrawRect and GetDrawBounds test
    // for it.
    fDrawRect = Rect{0, 0, 0, 0};
}

void FLayoutItem::TakeNode(FAnalysisNode* node)
{
    if (node == nullptr) return;
    fWorkspace = node->GetWorkspace();
    fNodeType = SInt16(node->GetType());
    if (FSample* sample = node->ParentSample()) fSampleID = sample->GetSampleID();
    const SInt16 type = fNodeType;
    // A node of any other type leaves the item with its workspace, type and sample but without a
    // specification or a layer.
    if (!((type >= SInt16(kSampleNode) && type <= SInt16(kGraphNode)) || LayoutItemIsPlatformType(type))) return;
    fAcceptsDrops = (type == kSampleNode || type == kPopulationNode || type == kKineticsNode ||
                     type == kCellCycleNode)
                        ? 1
                        : 0;
    auto* graph = dynamic_cast<FGraphNode*>(node);
    if (graph == nullptr) return;
    fDepth = graph->Depth();
    // The order matters. The node's specification is copied, freed of its overrides and adapted to
    // the layout preferences before AddToLegend runs, because that method tests the node against
    // this specification and takes the first layer's colours from it.
    if (GraphSpec* spec = graph->GetGraphSpec(1)) fGraphSpec->CopyFromGraphSpec(spec);
    fGraphSpec->ClearOverrides();
    ModifyGraphSpec();
    SetDrawView(GetDrawView());
    AddToLegend(graph);
    fAnnotation.Assign("<Annotation>");
}

void FLayoutItem::SetNode(FAnalysisNode* node)
{
    TakeNode(node);
    // AddToLegend registers the item only when it really adds a layer. A node it turns down, or
    // one that is not a graph node, would leave the item without a registration if this call were
    // missing.
    ListenerMaintenance(true);
}

FGraphNode* FLayoutItem::GetNode()
{
    return CurrentGraphNode(1);
}

const PreferencesRecord& FLayoutItem::ItemPref(UInt32 id) const
{
    return PreferenceOrFactory(GetPrefsSource(), id);
}

// ---- geometry -----------------------------------------------------------------------------------

Rect FLayoutItem::GetBounds() const
{
    return fBounds;
}

Rect FLayoutItem::GetDrawBounds() const
{
    // CurrentGraphNode is not const, hence the cast; nothing is changed here.
    auto* self = const_cast<FLayoutItem*>(this);
    FGraphNode* node = self->CurrentGraphNode(1);
    if (node == nullptr) return Rect{0, 0, 0, 0};
    Rect layout{};
    node->GetLayoutRect(layout);
    // The drawn area is kept in the graph's own coordinates and is scaled onto the page. With a
    // layout 200 wide, a drawn area from -10 to 210 grows by 2 on each side to -12 to 212; for an
    // item from 100 to 200 the scale is one half and the result runs from 94 to 206. So the result
    // can be larger than the item's bounds. With nothing drawn yet, the layout rectangle maps
    // exactly onto the bounds.
    Rect drawn = fDrawRect;
    if (EmptyRect(&drawn))
        drawn = layout;
    else
        InsetRect(&drawn, -2, -2);
    Rect target = fBounds;
    MapRect(&drawn, &layout, &target);
    return drawn;
}

void FLayoutItem::GetLayoutRect(FGraphNode* node, Rect& r, bool threeD)
{
    FNodeListItem::GetLayoutRect(node, r);
    // Only the right edge moves. With the scaler at 1 the width comes out unchanged.
    if (threeD) r.right = SInt16(r.left + SInt32(float(r.right - r.left) * k3DHorizontalScaler));
}

void FLayoutItem::GetContentRect(FGraphNode* node, Rect& r, bool threeD)
{
    FNodeListItem::GetContentRect(node, r);
    if (threeD) r.right = SInt16(r.left + SInt32(float(r.right - r.left) * k3DHorizontalScaler));
}

SInt16 FLayoutItem::ClickArea(Point where)
{
    // Items in this range of platform types have no plot or axis areas to click.
    if (fNodeType >= SInt16(kKineticsNode) && fNodeType <= SInt16(kComparisonNode)) return kLIClickNothing;
    FGraphNode* node = CurrentGraphNode(1);
    if (node == nullptr) return kLIClickNothing;
    Rect layout{}, content{};
    node->GetLayoutRect(layout);
    node->GetContentRect(content);
    Rect bounds = fBounds;
    // The bounds are moved to the origin, so the point must be given relative to the item's top
    // left corner.
    OffsetRect(&bounds, SInt16(-bounds.left), SInt16(-bounds.top));
    MapRect(&content, &layout, &bounds);
    const SInt16 v = where.v, h = where.h;
    // Suppose the plot area maps to 20 to 95 across and 5 to 80 down. The point h 10, v 50 is then
    // on the y axis, and h 50, v 90 is on the x axis. The corner at h 10, v 90 belongs to neither,
    // and everything above the plot or to its right is nothing too.
    if (v < content.top || h > content.right) return kLIClickNothing;
    if (v < content.bottom && h > content.left) return kLIClickPlot;
    if (h < content.left && v <= content.bottom) return kLIClickYAxis;
    if (h >= content.left && v > content.bottom) return kLIClickXAxis;
    return kLIClickNothing;
}

void FLayoutItem::AddDrawRect(Rect& r)
{
    // Rectangles without width are ignored, so a layer that drew nothing leaves the area alone.
    // The first real one replaces the empty rectangle instead of being joined with it, which keeps
    // the origin out of the result.
    if (r.right - r.left < 1) return;
    if (EmptyRect(&fDrawRect))
        fDrawRect = r;
    else
        UnionRect(&fDrawRect, &r, &fDrawRect);
}

// ---- picture state ------------------------------------------------------------------------------

bool FLayoutItem::InvalidateIfInvalidInternal()
{
    // Acts only on an item whose contents were given up as impossible, giving it another try. It
    // registers again because the layers' nodes may be found now although they were not before.
    // The result tells whether the state was changed.
    if (GetValidityByte() != kObContentImpossible) return false;
    SetValidityByte(kObContentNeeded);
    ListenerMaintenance(true);
    return true;
}

void FLayoutItem::RequestContents()
{
    InvalidatePicture();
    // Set after InvalidatePicture, so that computing is the state that remains while the task
    // waits. The task input has a code but no data; the item itself is handed over beside it.
    SetValidityByte(kObContentComputing);
    if (gTaskManager == nullptr) return;
    TaskInput input;
    input.code = kLayoutPictureTask;
    input.data = nullptr;
    gTaskManager->AddTask(kLayoutPlotTaskTitle, kLayoutPictureTaskPriority, this, input, this, true);
}

void FLayoutItem::SetGraphSpec(GraphSpec* spec)
{
    // A null pointer or the item's own specification skips the copy but still updates the colours
    // and the legend. FillKineticsOptions uses this after it has changed the specification in
    // place.
    if (spec != nullptr && spec != fGraphSpec) fGraphSpec->CopyFromGraphSpec(spec);
    ColorChange();
    if (fLegendItem != nullptr) fLegendItem->SetShowLineStyle(fGraphSpec->ShowLineStyle());
}

void FLayoutItem::TransposeAxes()
{
    fGraphSpec->Transpose();
    InvalidatePicture();
}

void FLayoutItem::ColorChange()
{
    // With a single layer the specification and the layer hold the same colours, and this carries
    // them over. In an overlay each layer has its own palette colour, which must not be
    // overwritten.
    if (GetLegendCount() != 1) return;
    LegendSpec* layer = GetLayer(1);
    if (layer == nullptr) return;
    layer->lineColor = fGraphSpec->GetForeColor();
    layer->fillColor = fGraphSpec->GetBackColor();
}

void FLayoutItem::ModifyGraphSpec()
{
    GraphSpec& spec = *fGraphSpec;
    // The label flags are cleared first, so labels hidden in the copied specification appear again
    // unless the preference hides them. Tick, number and grid flags are only ever set here, so
    // whatever the copy brought along stays when the preference is off.
    spec.ClrFlag(kGraphFlagHideXLabel | kGraphFlagHideYLabel);
    spec.SetFlag(kGraphFlagIgnorePrefsGrid);
    if (ItemPref(Gr_ShowGridOnGraphs).Gr_ShowGridOnGraphs) spec.SetFlag(kGraphFlagDrawGrid);
    spec.SetDefaultTraits(kGraphPrefsLayoutPreferences);
    spec.SetColorSourceForLayouts();
    if (ItemPref(Gr_HideAxesTicks).Gr_HideAxesTicks) spec.SetFlag(kGraphFlagHideXTicks | kGraphFlagHideYTicks);
    if (ItemPref(Gr_HideAxesLabels).Gr_HideAxesLabels) spec.SetFlag(kGraphFlagHideXLabel | kGraphFlagHideYLabel);
    if (ItemPref(Gr_HideAxesNumbers).Gr_HideAxesNumbers)
        spec.SetFlag(kGraphFlagHideXNumbers | kGraphFlagHideYNumbers);
}

bool FLayoutItem::ParmNameExists(SString& name)
{
    // Without a sample no name exists, so SetAttribute refuses each new axis name for such an
    // item.
    FSample* sample = OriginalSample();
    return sample != nullptr && sample->FindParmByName(name, false) != nullptr;
}

// ---- listening ----------------------------------------------------------------------------------

void FLayoutItem::ListenerMaintenance(Boolean listen)
{
    LayoutEditorHost* editor = WorkspaceLayoutEditor(fWorkspace);
    // Going away needs no editor: only listening to one does.
    if (listen && fWorkspace != nullptr && editor == nullptr) AssertionFailed("layoutEditor", __FILE__, __LINE__);
    if (auto* broadcaster = dynamic_cast<LBroadcaster*>(editor)) {
        if (listen)
            broadcaster->AddListener(this);
        else
            broadcaster->RemoveListener(this);
    }
    const SInt32 n = GetLegendCount();
    // Each layer's node is looked up as it is now, and a layer whose node cannot be found is
    // passed over. Methods that add layers or revive the item call this again to pick up nodes
    // that were not there before.
    for (SInt32 layer = 1; layer <= n; ++layer) {
        FGraphNode* node = CurrentGraphNode(layer);
        if (node == nullptr) continue;
        if (listen)
            node->AddListener(this);
        else
            node->RemoveListener(this);
    }
    if (fLegendItem != nullptr) fLegendItem->FillSubTable();
}

void FLayoutItem::ListenToMessage(MessageT message, void* /*param*/)
{
    switch (message) {
        case kLayoutBroadcasterDied:
        case kLayoutNewChild:
        case kLayoutRenamed:
        case kLayoutItemPreferencesChanged: InvalidatePicture(); break;
        case kLayoutNodeChanged:
            // A comparison item follows its node: type and axis names are copied over again on
            // each change. Items of other types keep their own specification and only redraw.
            if (fNodeType == kComparisonNode) {
                if (FGraphNode* node = CurrentGraphNode(1)) {
                    if (GraphSpec* spec = node->GetGraphSpec(1)) {
                        fGraphSpec->SetType(spec->GetType());
                        fGraphSpec->SetXAxisName(spec->GetXAxisName());
                        fGraphSpec->SetYAxisName(spec->GetYAxisName());
                    }
                }
            }
            InvalidatePicture();
            break;
        case kLayoutGateChanged:
            // A changed gate alters the picture only when gates are drawn on it.
            if (TestShowFlagBits(kShowGates)) InvalidatePicture();
            break;
        default: break;
    }
}

// ---- layers -------------------------------------------------------------------------------------

void FLayoutItem::AddToLegend(FGraphNode* node)
{
    if (node == nullptr) return;
    // Duplicates are recognised by the alias, which is compared with the original node of each
    // layer. A node without a graph node as alias stands for itself.
    auto* alias = dynamic_cast<FGraphNode*>(node->Alias(SInt32(0)));
    if (alias == nullptr) alias = node;
    // Layers are stored as sample and path within one workspace, so a node from another workspace
    // is turned away.
    if (fWorkspace != nullptr && alias->GetWorkspace() != fWorkspace) return;
    const SInt32 n = GetLegendCount();
    for (SInt32 layer = 1; layer <= n; ++layer)
        if (OriginalGraphNode(layer) == alias) return;

    LayoutEditorHost* editor = WorkspaceLayoutEditor(fWorkspace);
    if (editor == nullptr) AssertionFailed("layoutEditor", __FILE__, __LINE__);
    FSample* sample = node->ParentSample();
    if (sample == nullptr) AssertionFailed("sample", __FILE__, __LINE__);

    // A node that does not fit the graph's specification is ignored. During an iteration the user
    // is also notified and the editor's iteration value is emptied, so that the editor does not
    // stay on a value this item cannot show.
    if (!node->AcceptableGSpec(fGraphSpec)) {
        if (IsIterating()) {
            Notify(kNotifyIterationMismatch, "");
            editor->SetIterationValue(SString());
            editor->ResetValuePopup();
        }
        return;
    }

    // Held by a smart pointer until AddLayer takes it over, so an exception from the preferences
    // or histograms below does not leak it. The path and the sample ID together name the layer's
    // population.
    auto layer = std::make_unique<LegendSpec>();
    node->PopulationPath(layer->name);
    layer->sample = sample->GetSampleID();
    layer->flags = 0;
    layer->fillColor = gColorOfNoFill;
    layer->dashLength = ItemPref(LE_DefaultOverlayDashLength).LE_DefaultOverlayDashLength;
    layer->filled = ItemPref(LE_FillHistograms).LE_FillHistograms ? 1 : 0;
    layer->penWidth = ItemPref(LE_DefaultOverlayPenWidth).LE_DefaultOverlayPenWidth;
    if (fLegendItem != nullptr) fLegendItem->SetShowFullName(!IsHomosampular());

    const RGBColor* palette = ItemPref(LE_LegendColors).LE_LegendColors;
    SInt32 index = 0;
    // The first layer takes its colours from the specification, which is the pairing that
    // ColorChange maintains afterwards.
    if (n == 0) {
        layer->fillColor = fGraphSpec->GetBackColor();
        layer->lineColor = fGraphSpec->GetForeColor();
    } else {
        if (n == 1) {
            // The graph becomes an overlay with this layer, so the first one gives up the
            // specification's colours for the first palette entry. This has to happen before the
            // search for a free colour below, or that entry would still look unused and both
            // layers could receive it.
            if (LegendSpec* first = GetLayer(1)) first->lineColor = first->fillColor = palette[0];
            const UInt32 type = fGraphSpec->GetType();
            // The graph types in this range give way to a dot plot once there are two layers. The
            // test depends on the order of the type constants.
            if (type >= kGraphTypeDensity && type <= kGraphTypeParameterColorized)
                fGraphSpec->SetType(kGraphTypeDotPlot);
            if (ItemPref(LE_FixedScaleHistoOverlays).LE_FixedScaleHistoOverlays) {
                float yMin = 0, yMax = 0;
                fGraphSpec->GetYAxisLimits(yMin, yMax);
                // A maximum of 0 counts as not chosen yet. For histograms the taller of the two
                // layers' peaks is taken, so peaks of 180 and 240 give 240, and 100 is used when
                // no peak is found. The last argument switches automatic scaling off. As this runs
                // only for the second layer, later layers do not change the scale.
                if (yMax == 0 && fGraphSpec->GetType() == kGraphTypeHistogram && !editor->GetForcePlaceholders()) {
                    const SString xName = fGraphSpec->GetXAxisName();
                    float peak = 0;
                    for (FGraphNode* source : {CurrentGraphNode(1), node}) {
                        if (source == nullptr) continue;
                        std::unique_ptr<GHistogram> h(source->Histogram(xName, false));
                        if (h) peak = std::max(peak, h->CentralPeakHeight());
                    }
                    yMax = peak;
                }
                if (yMax == 0) yMax = 100;
                fGraphSpec->SetYAxisLimits(yMin, yMax, false);
            }
        }
        // With up to 12 layers present the first palette colour not in use is taken, so the colour
        // of a removed layer is used again; if all are in use it falls back to entry 0. From 13 to
        // 35 the count itself is the index, so a graph with 20 layers gives the new one entry 20.
        // Beyond that the index wraps around within the palette.
        if (n <= 12) {
            index = 0;
            for (SInt32 i = 0; i < kNumberOfLegendColors; ++i)
                if (!ColorInUse(palette[i])) {
                    index = i;
                    break;
                }
        } else if (n <= 35) {
            index = n;
        } else {
            index = (n + 1) % kNumberOfLegendColors;
        }
        layer->lineColor = layer->fillColor = palette[index];
    }
    // The item owns the layer from here on. The count n was taken before, so the new layer has
    // number n + 1.
    AddLayer(layer.release());
    const SInt32 added = n + 1;

    // An existing picture receives the new layer at once, appended on top. LayerPic can return
    // null, in which case nothing is added.
    if (fPicture != nullptr && !editor->GetForcePlaceholders()) {
        Rect r{};
        if (PicItem* pic = LayerPic(added, r, nullptr)) fPicture->AddPic(pic, r, -1);
    }
    // The legend counts its entries from 0 while layers count from 1, so layer 3 is reported as
    // entry 2.
    if (fLegendItem != nullptr) fLegendItem->ItemAdded(added - 1);
    // The second layer makes the item an overlay. The annotation depends on that and has to be
    // composed again, and an item without a legend gets one, placed before it is created.
    if (added == 2) {
        if (fAnnotationItem != nullptr) fAnnotationItem->InvalidateText(nullptr);
        if (fLegendItem == nullptr) {
            InitializeLegendPosition();
            CreateLegend();
        }
    }
    if (added > 1)
        if (ObDrawView* view = GetDrawView()) view->Refresh();
    SString attribute;
    editor->GetIterationAttribute(attribute);
    if (attribute.IsEqual(SString("*IterateByNth*"))) RecordBatchSampleID();
    if (fLegendItem != nullptr) fLegendItem->EnsureColumns();
    InvalidatePicture();
    // Registers the item with the node of the layer just added.
    ListenerMaintenance(true);
}

bool FLayoutItem::GetLegendInfo(SInt32 layer, SString& text, UInt8& isControl)
{
    // Layer 0 is answered as layer 1. When the layer does not exist the text is empty and the
    // control mark is 0, so the caller never sees old values.
    const SInt32 which = std::max<SInt32>(layer, 1);
    LegendSpec* spec = GetLayer(which);
    text.Clear();
    isControl = spec != nullptr && spec->IsControl() ? 1 : 0;
    if (spec == nullptr) return false;
    FSampleNode* sampleNode = nullptr;
    // While iterating, an ordinary layer shows a changing sample, so the sample is found by
    // climbing from its current node. Control layers keep the sample stored with them, and so do
    // all layers when nothing is iterating.
    if (!isControl && IsIterating()) {
        if (FGraphNode* node = CurrentGraphNode(which))
            sampleNode = dynamic_cast<FSampleNode*>(node->FindAncestorOfType(kSampleNode));
    } else if (fWorkspace != nullptr) {
        sampleNode = fWorkspace->GetSampleNodeByID(spec->sample);
    }
    SString sampleName;
    if (sampleNode != nullptr) sampleNode->GetName(sampleName);
    SString layerName(spec->name);
    LayoutItemStripPlatformSuffix(layerName);
    // With all layers from one sample the population is enough: "Lymphocytes", or the sample's
    // name if the path is empty. With different samples the text becomes "Tube 1: Lymphocytes", or
    // just the part that is not empty.
    if (IsHomosampular()) {
        text = layerName.IsEmpty() ? sampleName : layerName;
    } else if (sampleName.IsEmpty()) {
        text = layerName;
    } else {
        text = sampleName;
        if (!layerName.IsEmpty()) {
            text.Append(": ");
            text.Append(layerName);
        }
    }
    return true;
}

bool FLayoutItem::GetAnnotations(SString& text)
{
    FGraphNode* node = CurrentGraphNode(1);
    // Without a node for layer 1 the text is left as the caller passed it.
    if (node == nullptr) return false;
    SString descriptor;
    fGraphSpec->GetDescriptor(descriptor, true, IsOverlay());
    bool force = false;
    if (LayoutPageHost* layoutView = LayoutPageOf(GetDrawView())) force = layoutView->GetForcePlaceholders();
    node->GetLayoutAnnotations(text, force, fShowFlags, IsHomosampular(), fLegendItem == nullptr, IsOverlay(), false,
                               fAnnotation, descriptor);
    return true;
}

// ---- layer pictures -----------------------------------------------------------------------------

void FLayoutItem::FillLayerOptions(SLayoutOptionRec* options, SInt32 layer)
{
    const UInt32 type = fGraphSpec->GetType();
    if (type == kGraphTypeHistogram || type == kGraphTypeCDF)
        FillHistogramOptions(options, layer);
    else if (type == kGraphTypeTimeSeries)
        FillKineticsOptions(options, layer);
    else
        FChartItem::FillLayerOptions(options, layer);
}

void FLayoutItem::FillHistogramOptions(SLayoutOptionRec* options, SInt32 layer)
{
    // Layer 0, the axes, borrows the style of layer 1 but is still reported as 0 in the options.
    // The count is held at 1 or more so that the offset formulas below cannot go negative for an
    // item without layers.
    const SInt32 which = std::max<SInt32>(layer, 1);
    const SInt32 count = std::max<SInt32>(GetLegendCount(), 1);
    LegendSpec* spec = GetLayer(which);
    SLayoutOptionRec& o = *options;
    o.overlay = IsOverlay() ? 1 : 0;
    o.layer = layer;
    o.layerCount = count;
    o.showFlags = fShowFlags;
    o.timeStart = 0;
    o.timeEnd = 1;
    o.automaticY = fGraphSpec->GetAutoY() ? 1 : 0;
    o.angle = 0;
    o.scale = 1;
    o.remaining = 1;
    o.xOffset = o.yOffset = 0;
    // Without a layer the line colour set by the caller stays.
    if (spec != nullptr) o.lineColor = spec->lineColor;
    const bool offset = fGraphSpec->GetType() == kGraphTypeHistogram && TestShowFlagBits(kShow3DOverlayOffset) &&
                        IsOverlay();
    // In a staggered overlay an unfilled layer is filled with white, which covers the curves drawn
    // beneath it. Otherwise the fill is a lighter shade of the line colour, and the layer's own
    // setting decides whether it is used.
    if (offset && spec != nullptr && !spec->filled) {
        o.filled = 1;
        o.fillColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    } else {
        o.fillColor = SColorUtilities::Lighten(o.lineColor);
        o.filled = spec != nullptr ? spec->filled : 0;
    }
    o.penWidth = spec != nullptr ? spec->penWidth : 1;
    o.dashLength = spec != nullptr ? spec->dashLength : 0;
    // A staggered overlay with an angle of 0 is still an offset overlay but not a 3-D one.
    o.offset3D = offset && fOffsetAngle != 0 ? 1 : 0;
    o.offsetOverlay = offset ? 1 : 0;
    if (!offset) return;
    o.automaticY = fGraphSpec->GetAutoY() ? 1 : 0;
    const double pi = 3.14159265358979323846;
    // The tangent is doubled, which makes the drawn angle steeper than the one set: 45 degrees
    // becomes about 63.4, while 0 stays 0.
    o.angle = float(std::atan(2.0 * std::tan(double(fOffsetAngle) * pi / 180.0)) * 180.0 / pi);
    const float p = fOffsetPercent * 0.01f;
    // The layers shrink so that all of them and their offsets fit the plot. With 10 percent and
    // three layers p is 0.1 and the scale is 1 / 1.2, about 0.833, and the remaining share comes
    // to the same value. Layer 1 is shifted by about 0.167, layer 2 by 0.083 and layer 3 not at
    // all.
    const float t = 1.0f / (p * float(count - 1) + 1.0f);
    o.scale = t;
    o.remaining = 1.0f - p * t * float(count - 1);
    o.xOffset = o.yOffset = p * t * float(count - which);
}

void FLayoutItem::FillKineticsOptions(SLayoutOptionRec* options, SInt32 layer)
{
    // Run first for the common fields. It also sets the time share to 0 to 1, which is kept if no
    // better one can be worked out below.
    FillHistogramOptions(options, layer);
    // Series of different spans share one time axis and one value range:
    // each layer is drawn over its own share of the axis.
    const SInt32 n = GetLegendCount();
    bool any = false;
    float tMin = 0, tMax = 0, vMin = 0, vMax = 0;
    for (SInt32 i = 1; i <= n; ++i) {
        auto* kinetics = dynamic_cast<FKineticsNode*>(CurrentGraphNode(i));
        if (kinetics == nullptr) continue;
        float t0 = 0, t1 = 0, v0 = 0, v1 = 0;
        kinetics->GetMinMaxValues(t0, t1, v0, v1);
        // The first series sets the time range and later ones widen it. The value range starts at
        // 0 instead, so it always includes zero: values from 5 to 20 give 0 to 20, and values from
        // -3 to 8 give -3 to 8.
        tMin = any ? std::min(tMin, t0) : t0;
        tMax = any ? std::max(tMax, t1) : t1;
        vMin = std::min(vMin, v0);
        vMax = std::max(vMax, v1);
        any = true;
    }
    // With no kinetics node to ask, the item's specification is left untouched.
    if (!any) return;

    // The axes layer spans the whole common range; it is labelled as the
    // layer it draws for.
    FGraphNode* asked = CurrentGraphNode(layer);
    for (SInt32 i = 1; i <= n && asked == nullptr && layer == 0; ++i) asked = CurrentGraphNode(i);
    auto* kinetics = dynamic_cast<FKineticsNode*>(asked);
    if (kinetics != nullptr) {
        // The share is the layer's span within the common one: 25 to 75 within 0 to 100 gives 0.25
        // to 0.75. The test for a real span also avoids a division by zero.
        if (layer > 0 && tMax > tMin) {
            float start = 0, end = 0;
            kinetics->GetMinMaxTime(start, end);
            options->timeStart = (start - tMin) / (tMax - tMin);
            options->timeEnd = (end - tMin) / (tMax - tMin);
        }
        if (GraphSpec* own = kinetics->GetGraphSpec(1)) fGraphSpec->SetYAxisName(own->GetYAxisName());
    }
    // This changes the item's own specification and not a copy, with automatic scaling off for
    // both axes. Handing the specification to its own setter then skips the copy but updates
    // colours and legend.
    fGraphSpec->SetXAxisLimits(tMin, tMax, false);
    fGraphSpec->SetYAxisLimits(vMin, vMax, false);
    SetGraphSpec(fGraphSpec);
}

PicItem* FLayoutItem::LayerPic(SInt32 layer, Rect& outRect, LayoutMultiLayerProcessor* processor)
{
    // Layer 0 starts a new picture, so the drawn area is emptied and the layers that follow add to
    // it. Asking for layer 0 after the others would lose their share.
    if (layer == 0) fDrawRect = Rect{0, 0, 0, 0};
    LayoutEditorHost* editor = WorkspaceLayoutEditor(fWorkspace);
    if (editor == nullptr) AssertionFailed("layoutEditor", __FILE__, __LINE__);
    // A null result is normal here and below when no node is found, so callers must test for it.
    if (editor->GetForcePlaceholders()) return nullptr;

    FGraphNode* node = nullptr;
    if (layer > 0) {
        node = CurrentGraphNode(layer);
    } else {
        // The axes need just any node to draw them, so the first layer whose node can be found
        // serves.
        const SInt32 n = GetLegendCount();
        for (SInt32 i = 1; i <= n && node == nullptr; ++i) node = CurrentGraphNode(i);
    }
    if (node == nullptr) return nullptr;

    SLayoutOptionRec options;
    // Defaults for fields that FillLayerOptions may leave alone, such as the line colour of a
    // missing layer.
    options.overlay = 0;
    options.layer = 0;
    options.layerCount = 0;
    options.lineColor = RGBColor{0, 0, 0};
    options.fillColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    options.filled = 0;
    options.penWidth = 1;
    options.dashLength = 0;
    options.timeStart = options.timeEnd = 0;
    options.showFlags = 0;
    options.offset3D = options.offsetOverlay = 0;
    options.automaticY = 1;
    options.angle = options.scale = options.remaining = options.xOffset = options.yOffset = 0;
    // Filled first: the time series options set the item's common ranges,
    // which the working copy below must carry.
    FillLayerOptions(&options, layer);

    GenericPreferences* jobPrefs = processor != nullptr ? processor->GetPreferences() : nullptr;
    // All changes below are made on this copy, so the item keeps the type and flags chosen for it.
    // A job's own preferences take the place of the specification's.
    GraphSpec copy(fGraphSpec, jobPrefs != nullptr ? jobPrefs : fGraphSpec->GetPrefsSource());
    copy.AdjustOptionsForTransforms();
    const UInt32 type = copy.GetType();
    // In an overlay these two types become dot plots for each layer. Density, contour and zebra
    // plots give way only from layer 2 upwards, so the bottom layer keeps its form with the others
    // as dots over it.
    if (GetLegendCount() > 1 && (type == kGraphTypePseudocolor || type == kGraphTypeParameterColorized))
        copy.SetType(kGraphTypeDotPlot);
    if (layer >= 2 && (type == kGraphTypeDensity || type == kGraphTypeContour || type == kGraphTypeZebra))
        copy.SetType(kGraphTypeDotPlot);
    FSample* sample = node->ParentSample();
    // Applies only while no output is being generated: a sample whose number of events the
    // specification cannot export is then shown as a placeholder.
    const bool placeholder =
        !editor->IsGeneratingOutput() && sample != nullptr && !copy.CanExportPict(sample->GetNRows());

    const bool threeD = LayoutItemIsOneDimensional(copy.GetType()) && options.offsetOverlay && fOffsetAngle != 0;
    Rect layout{}, content{};
    GetLayoutRect(node, layout, threeD);
    GetContentRect(node, content, threeD);
    copy.SetFlag(kGraphFlagIgnorePrefsGrid);
    outRect = layout;
    // Staggered layers are shifted and scaled, so one set of y marks or grid lines would not fit
    // them all. They are hidden in the copy only.
    if (LayoutItemIsOneDimensional(copy.GetType()) && TestShowFlagBits(kShow3DOverlayOffset) && IsOverlay()) {
        copy.SetFlag(kGraphFlagHideYTicks | kGraphFlagHideYNumbers | kGraphFlagHideYLabel);
        copy.ClrFlag(kGraphFlagDrawGrid);
    }

    // With a processor the caller gets a placeholder picture at once, and the real work is queued
    // as a job that carries everything it needs in one block of data.
    if (processor != nullptr) {
        auto list = std::make_unique<PicList>(outRect, "layoutitem comp list", 'PLst');
        list->AddPic(Pic::PlaceholderPict("Layout Item Computing", outRect), outRect, -1);
        // The task's data: the specification and the options as framework
        // handles, the frame, the layer and the job's reference.
        Handle specData = copy.CopyToHandle(false);
        Handle optionData = NewHandle(sizeof(SLayoutOptionRec));
        // Both handles are tested together because either may have failed; the one that was made
        // is disposed of before the exception is thrown.
        if (specData == nullptr || optionData == nullptr) {
            if (specData) DisposeHandle(specData);
            if (optionData) DisposeHandle(optionData);
            ThrowIfMemFail_(nullptr);
        }
        std::memcpy(*optionData, &options, sizeof(SLayoutOptionRec));
        const size_t specSize = size_t(GetHandleSize(specData));
        // The block holds a length and the specification, the frame as four 16-bit numbers, a
        // length and the options, then the layer and the preferences reference. With a
        // specification of 100 bytes the frame starts at 104, the options' length at 112 and the
        // options at 116. The reader must follow the same order and sizes.
        const size_t total = 4 + specSize + 8 + 4 + sizeof(SLayoutOptionRec) + 4 + 4;
        Handle data = NewHandle(SInt32(total));
        if (data == nullptr) {
            DisposeHandle(specData);
            DisposeHandle(optionData);
            ThrowIfMemFail_(nullptr);
        }
        size_t at = 0;
        LayoutItemPutBigEndian(data, at, UInt32(specSize));
        std::memcpy(*data + at + 4, *specData, specSize);
        at += 4 + specSize;
        // Written as top, left, bottom, right with the high byte first. The cast to unsigned keeps
        // negative coordinates from being shifted with their sign.
        const SInt16 frame[4] = {outRect.top, outRect.left, outRect.bottom, outRect.right};
        for (SInt16 v : frame) {
            (*data)[at++] = char(UInt16(v) >> 8);
            (*data)[at++] = char(UInt16(v) & 0xFF);
        }
        LayoutItemPutBigEndian(data, at, UInt32(sizeof(SLayoutOptionRec)));
        // The options are copied as they lie in memory, unlike the lengths around them, so writer
        // and reader must share the same structure layout.
        std::memcpy(*data + at + 4, *optionData, sizeof(SLayoutOptionRec));
        at += 4 + sizeof(SLayoutOptionRec);
        LayoutItemPutBigEndian(data, at, UInt32(layer));
        // The job's preferences by registry reference; 0 lets the reader
        // take the workspace's.
        LayoutItemPutBigEndian(data, at + 4, UInt32(processor->PreferencesReference()));
        // The two parts have been copied and can go. The packed block is not disposed of here, as
        // it travels with the task.
        DisposeHandle(specData);
        DisposeHandle(optionData);
        TaskInput input;
        input.code = kMakeLayoutFrameTask;
        input.data = data;
        processor->AddTask(kLayoutPictureTaskType, kLayoutItemLayerTaskPriority, node, input);
        return list.release();
    }

    Rect drawn{};
    // Only a picture made at once adds to the drawn area here; the job path has already returned.
    PicList* picture = node->GetPicture(&copy, outRect, &options, placeholder, drawn, false, 0);
    AddDrawRect(drawn);
    return picture;
}

// ---- drops --------------------------------------------------------------------------------------

bool FLayoutItem::ItemIsAcceptable(DragReference drag, UInt32 item)
{
    if (!fAcceptsDrops || CheckIfViewIsAlsoSender(drag)) return false;
    // The flags are fetched just to learn whether the item offers a flavor. Kinetics and cell
    // cycle items each accept a flavor of their own, and other items accept any one of three.
    FlavorFlags flags = 0;
    auto has = [&](FlavorType f) { return GetFlavorFlags(drag, item, f, &flags) == noErr; };
    if (fNodeType == kKineticsNode) return has('Flv9');
    if (fNodeType == kCellCycleNode) return has('Flv:');
    return has('Flv2') || has('Flv3') || has('Flv4');
}

void FLayoutItem::DoDragReceive(DragReference drag)
{
    // Nothing is added to a graph here. For each dragged item and each target graph a record is
    // queued in the editor, in the form that ProcessDrop takes.
    LayoutPageHost* page = LayoutPageOf(GetDrawView());
    if (page == nullptr) return;
    ObDrawView& view = page->PageView();
    LayoutEditorHost* editor = WorkspaceLayoutEditor(fWorkspace);
    if (editor == nullptr) return;
    UInt16 items = 0;
    CountDragItems(drag, &items);
    Point mouse{};
    GetDragMouse(drag, &mouse, nullptr);
    SInt16 modifiers = 0, down = 0, up = 0;
    GetDragModifiers(drag, &modifiers, &down, &up);
    for (UInt32 i = 1; i <= items; ++i) {
        if (CheckIfViewIsAlsoSender(drag)) return;
        ItemReference ref = 0;
        if (GetDragItemReferenceNumber(drag, i, &ref) != noErr) continue;
        if (!ItemIsAcceptable(drag, ref)) continue;
        const FlavorType flavor = view.GetLayoutLink()->FindGoodNodeFlavor(drag, ref);
        Size size = 0;
        // Data of any other size cannot be the expected record, so the dragged item is skipped
        // before anything is read.
        if (flavor == 0 || GetFlavorDataSize(drag, ref, flavor, &size) != noErr || size != sizeof(DragInfoRec))
            continue;
        // The outermost group holding the item decides the targets.
        ObDraw* outer = this;
        // The walk goes up through all containers and keeps the last group it meets: a graph in
        // group A within group B gives B.
        for (ObDrawContainer* c = GetContainer(); c != nullptr; c = c->GetContainer())
            if (auto* group = dynamic_cast<ObGroup*>(c)) outer = group;
        std::vector<ObDraw*> targets;
        // If that outermost object is selected, the drop goes to the whole selection, otherwise to
        // that object alone.
        if (outer->GetSelect()) {
            ObDrawList selection = view.Selection();
            for (SInt32 k = 1; k <= SInt32(selection.GetCount()); ++k)
                if (ObDraw* selected = selection.At(k)) targets.push_back(selected);
        } else {
            targets.push_back(outer);
        }
        for (ObDraw* target : targets) {
            // Groups are opened down to their members and only the graph items among them receive
            // a record.
            const SInt32 deep = target->DeepMemberCt();
            for (SInt32 k = 1; k <= deep; ++k) {
                auto* graph = dynamic_cast<FLayoutItem*>(target->GetDeepMember(k));
                if (graph == nullptr) continue;
                DragInfoRec record{};
                Size got = sizeof(record);
                // The record is fetched anew for each graph, as its target and position fields are
                // filled in afterwards.
                if (GetFlavorData(drag, ref, flavor, &record, &got, 0) != noErr || got != sizeof(record)) continue;
                // The counter is raised before use, so the first ID is 1 and 0 keeps its meaning
                // of none.
                if (graph->GetObjectID() == 0) graph->SetObjectID(++gLayoutItemGlobalID);
                record.fTargetID = graph->GetObjectID();
                record.fReserved = 0;
                record.fRow = mouse.h;
                record.fColumn = mouse.v;
                record.fModifiers = modifiers;
                editor->QueueDragInfoRec(flavor, record);
            }
        }
    }
}

void FLayoutItem::ProcessDrop(DragInfoRec& record, SInt32 /*index*/)
{
    // The node is looked up among the live objects because it can disappear while the record waits
    // in the queue. A drop whose node is gone, or belongs to another workspace, is ignored.
    auto* node = dynamic_cast<FAnalysisNode*>(
        static_cast<TwistListNode*>(SLiveObjects::Find(record.fNode, SLiveObjects::kNode)));
    if (node == nullptr || fWorkspace == nullptr || node->GetWorkspace() != fWorkspace) return;
    const UInt32 type = node->GetType();
    if (fNodeType == kKineticsNode) {
        if (type != kKineticsNode) return;
    } else if (fNodeType >= SInt16(kSampleNode) && fNodeType <= SInt16(kGraphNode)) {
        if (type < kSampleNode || type > kGraphNode) return;
    } else {
        return;
    }
    // With the command key the dropped node replaces the item's sample and node instead of adding
    // a layer. An overlay of different samples cannot be replaced this way, so the drop adds
    // layers to it even with the key held.
    if ((record.fModifiers & cmdKey) != 0 && (!IsOverlay() || IsHomosampular())) {
        if (auto* graph = dynamic_cast<FGraphNode*>(node)) ReplaceSampleAndNode(graph);
        return;
    }
    // Each graph node met on the walk is offered to AddToLegend, which turns away duplicates and
    // nodes that do not fit.
    TreeIterator walk(node, false, true);
    STreeNode* at = nullptr;
    while (walk.Next(at))
        if (auto* graph = dynamic_cast<FGraphNode*>(at)) AddToLegend(graph);
}

// ---- the rest of the object ---------------------------------------------------------------------

SInt32 FLayoutItem::DoInfoDlog(SInt32 /*dialogID*/)
{
    // Platform items always get their own dialog. Other items use the page's common one if the
    // preference asks for it, and fall back to their own when the view is not a layout page.
    if (!LayoutItemIsPlatformType(fNodeType) && ItemPref(LE_UseMultiItemUI).LE_UseMultiItemUI)
        if (LayoutPageHost* view = LayoutPageOf(GetDrawView())) return view->DoMultiItemInfoDLog();
    return RunInfoDialog();
}

SInt32 FLayoutItem::RunInfoDialog() { return LayoutItemDialogs::Get().RunGraphItemInfo(*this); }

void FLayoutItem::DoGraphMenu(const SMouseDownEvent& event) { LayoutItemDialogs::Get().RunGraphMenu(*this, event); }

void FLayoutItem::DoAxisMenu(const SMouseDownEvent& event, bool yAxis)
{
    LayoutItemDialogs::Get().RunAxisMenu(*this, event, yAxis);
}

SInt16 FLayoutItem::GetDesiredCursor(Point p, bool flag)
{
    const UInt32 modifiers = GetCurrentKeyModifiers();
    // The flag stands in for the item being selected; both keys must be down together.
    if ((GetSelect() || flag) && (modifiers & optionKey) != 0 && (modifiers & cmdKey) != 0)
        return kOptionCommandCursor;
    return FChartItem::GetDesiredCursor(p, flag);
}

bool FLayoutItem::FindCommandStatus(SInt32 command, bool& enabled, bool& usesMark, UInt16& mark, UInt8* name)
{
    if (command != 'OrgG') return FChartItem::FindCommandStatus(command, enabled, usesMark, mark, name);
    enabled = CurrentGraphNode(1) != nullptr;
    return true;
}

bool FLayoutItem::ObeyCommand(SInt32 command, void* param)
{
    if (command == 'OrgG') return true;
    return FChartItem::ObeyCommand(command, param);
}

// ---- attributes ---------------------------------------------------------------------------------

SInt16 FLayoutItem::GetCompareAttribute(ObAttribute attribute, void* value, bool compare, bool store)
{
    // Returns 0 when the attribute does not apply, 1 when the value is equal or was not compared,
    // and 2 when it differs. The buffer is read when comparing and written when storing.
    // GetAttribute stores, while SetAttribute only compares, so the caller's new value survives
    // the test.
    const SInt32 a = attribute;
    if (a >= kObAttrLineWidth && a <= kObAttrFillColor) return 0;
    // Attributes outside this item's range, and number 30 within it, are left to the chart item.
    // SetAttribute makes the same split, and both must change together.
    if (a < kLIAttrXAxisName || a > kLIAttrAxisFontStyle || a == 30)
        return FChartItem::GetAttribute(attribute, value, compare);
    GraphSpec& spec = *fGraphSpec;
    const bool overlay = IsOverlay();
    // Gating history needs a node below the top level and a single layer, so these attributes
    // answer 0 otherwise.
    const bool noHistory = fDepth == 0 || overlay;
    // Both helpers treat the buffer as a bool, so a caller must not pass a number for an on or off
    // attribute.
    auto flag = [&](UInt32 bits) { return LIGetTest<bool>(value, spec.TestFlag(bits), compare, store); };
    auto show = [&](UInt32 bits) { return LIGetTest<bool>(value, (fShowFlags & bits) != 0, compare, store); };
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    spec.GetXAxisLimits(xMin, xMax);
    spec.GetYAxisLimits(yMin, yMax);
    bool same = true;
    switch (a) {
        case kLIAttrXAxisName: same = LIGetTest<SString>(value, spec.GetXAxisName(), compare, store); break;
        case kLIAttrYAxisName:
            // A time series has no parameter to choose for its y axis, which also keeps
            // SetAttribute from changing the name.
            if (spec.GetType() == kGraphTypeTimeSeries) return 0;
            same = LIGetTest<SString>(value, spec.GetYAxisName(), compare, store);
            break;
        case kLIAttrGraphType: same = LIGetTest<UInt32>(value, UInt32(spec.GetIndexedType()), compare, store); break;
        case kLIAttrContourLevels: same = LIGetTest<SInt32>(value, spec.GetLevels(), compare, store); break;
        case kLIAttrSmoothing: same = flag(kGraphFlagSmoothing); break;
        case kLIAttrHighResolution: same = flag(kGraphFlagHighResolution); break;
        case kLIAttrOutliers: same = flag(kGraphFlagOutliers); break;
        case kLIAttrAutoX: same = LIGetTest<bool>(value, spec.GetAutoX(), compare, store); break;
        case kLIAttrXMin: same = LIGetTest<float>(value, xMin, compare, store); break;
        case kLIAttrXMax: same = LIGetTest<float>(value, xMax, compare, store); break;
        case kLIAttrAutoY: same = LIGetTest<bool>(value, spec.GetAutoY(), compare, store); break;
        case kLIAttrOffsetOverlay: same = show(kShow3DOverlayOffset); break;
        case kLIAttrYMin: same = LIGetTest<float>(value, yMin, compare, store); break;
        case kLIAttrYMax: same = LIGetTest<float>(value, yMax, compare, store); break;
        case kLIAttrStatTable: same = show(kShowStatTable); break;
        case kLIAttrAnnotation: same = show(kShowAnnotation); break;
        case kLIAttrGraphTitle: same = show(kShowTitle); break;
        case kLIAttrHideLegendColorLine: same = show(kShowHideLegendColorLine); break;
        case kLIAttrShowSample: same = show(kShowSampleName); break;
        case kLIAttrShowPath: same = show(kShowPath); break;
        case kLIAttrShowFullPath: same = show(kShowFullPath); break;
        case kLIAttrShowFrequency:
            if (overlay) return 0;
            same = show(kShowFrequency);
            break;
        case kLIAttrShowCount:
            if (overlay) return 0;
            same = show(kShowCount);
            break;
        case kLIAttrLegend: same = show(kShowLegend); break;
        case kLIAttrHideXTicks: same = flag(kGraphFlagHideXTicks); break;
        case kLIAttrHideYTicks: same = flag(kGraphFlagHideYTicks); break;
        case kLIAttrHideXNumbers: same = flag(kGraphFlagHideXNumbers); break;
        case kLIAttrHideYNumbers: same = flag(kGraphFlagHideYNumbers); break;
        case kLIAttrHideXLabel: same = flag(kGraphFlagHideXLabel); break;
        case kLIAttrHideYLabel: same = flag(kGraphFlagHideYLabel); break;
        case kLIAttrHistory:
            if (noHistory) return 0;
            same = show(kShowGatingHistory);
            break;
        case kLIAttrShowGates: same = show(kShowGates); break;
        case kLIAttrHistoryHorizontal:
            if (noHistory) return 0;
            same = show(kLIHistoryHorizontal);
            break;
        case kLIAttrGatedOverlay:
            if (noHistory) return 0;
            same = show(kShowFullyGated);
            break;
        case kLIAttrHistoryBackGate:
            if (noHistory) return 0;
            same = show(kLIHistoryBackGate);
            break;
        case kLIAttrHistorySizeEqual:
            if (noHistory) return 0;
            same = show(kLIHistorySizeEqual);
            break;
        case kLIAttrAllLayersGates:
            if (noHistory) return 0;
            same = show(kShowLayerGates);
            break;
        case kLIAttrGateFrequencies:
            // The stored bit means hidden while the attribute means shown, so the answer is true
            // when the bit is clear. SetAttribute reverses it in the same way.
            same = LIGetTest<bool>(value, (fShowFlags & kShowNoGateFrequencies) == 0, compare, store);
            break;
        case kLIAttrGateNames:
            same = LIGetTest<bool>(value, (fShowFlags & kShowNoGateNames) == 0, compare, store);
            break;
        case kLIAttrWidthPercent:
        case kLIAttrHeightPercent: {
            FGraphNode* original = OriginalGraphNode(1);
            if (original == nullptr) return 0;
            Rect layout{};
            original->GetLayoutRect(layout);
            const bool width = a == kLIAttrWidthPercent;
            // The size is given relative to the node's own layout: an item 150 wide on a layout of
            // 200 gives 75. A layout without extent gives 0 instead of dividing by zero.
            const SInt32 base = width ? layout.right - layout.left : layout.bottom - layout.top;
            const SInt32 size = width ? fBounds.right - fBounds.left : fBounds.bottom - fBounds.top;
            const float percent = base != 0 ? 100.0f * float(size) / float(base) : 0.0f;
            same = LIGetTest<float>(value, percent, compare, store);
            break;
        }
        case kLIAttrOffsetPercent: same = LIGetTest<float>(value, fOffsetPercent, compare, store); break;
        case kLIAttrOffsetAngle: same = LIGetTest<float>(value, fOffsetAngle, compare, store); break;
        case kLIAttrXAxisLabel: same = LIGetTest<SString>(value, spec.GetXAxisLabel(), compare, store); break;
        case kLIAttrYAxisLabel: same = LIGetTest<SString>(value, spec.GetYAxisLabel(), compare, store); break;
        case kLIAttrForeColor: same = LIGetTest<RGBColor>(value, spec.GetForeColor(), compare, store); break;
        case kLIAttrBackColor: same = LIGetTest<RGBColor>(value, spec.GetBackColor(), compare, store); break;
        case kLIAttrGrid: same = flag(kGraphFlagDrawGrid); break;
        case kLIAttrAnnotationText: same = LIGetTest<SString>(value, fAnnotation, compare, store); break;
        case kLIAttrEventsToDisplay: same = LIGetTest<float>(value, spec.ActualEventsDisplay(), compare, store); break;
        case kLIAttrTraitsByPrefs: same = LIGetTest<bool>(value, spec.TraitsSetByPrefs(), compare, store); break;
        default: {
            // The three text styles: gate annotation, axis label, axis.
            const SInt32 which = (a - kLIAttrGateFontName) / 3;
            // The attributes come in runs of three, for name, size and style. An offset of 4 from
            // the first gives group 1 and part 1, the size of the axis labels. This only works
            // while the constants stay consecutive.
            const SInt32 part = (a - kLIAttrGateFontName) % 3;
            const TextTraitsRecord t = which == 0   ? spec.GetGateAnnotationTraits()
                                       : which == 1 ? spec.GetAxisLabelTraits()
                                                    : spec.GetAxisTraits();
            if (part == 0)
                same = LIGetTest<SString>(value, LIFontName(t), compare, store);
            else
                same = LIGetTest<SInt16>(value, part == 1 ? t.size : t.style, compare, store);
            break;
        }
    }
    return same ? 1 : 2;
}

SInt16 FLayoutItem::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    return GetCompareAttribute(attribute, value, compare, true);
}

bool FLayoutItem::SetAttribute(ObAttribute attribute, void* value)
{
    const SInt32 a = attribute;
    if (a < kLIAttrXAxisName || a > kLIAttrAxisFontStyle || a == 30) {
        if (a >= kObAttrLineWidth && a <= kObAttrFillColor) return false;
        return FChartItem::SetAttribute(attribute, value);
    }
    if (LayoutItemIsPlatformType(fNodeType) && !LIPlatformAttribute(a)) return false;
    // Both 0, not applicable, and 1, already equal, end here. So false also means that there was
    // nothing to change, and the picture is not marked as outdated for it.
    if (GetCompareAttribute(attribute, value, true, false) != 2) return false;
    GraphSpec& spec = *fGraphSpec;
    // All three styles are read because they can only be written back together; the default case
    // changes one and hands back the other two as they were.
    TextTraitsRecord traits[3] = {spec.GetGateAnnotationTraits(), spec.GetAxisLabelTraits(), spec.GetAxisTraits()};
    // The buffer holds the type the attribute names; read only that.
    auto on = [value] { return *static_cast<bool*>(value); };
    auto number = [value] { return *static_cast<float*>(value); };
    auto flag = [&](UInt32 bits) { spec.SetFlag(bits, on()); };
    auto show = [&](UInt32 bits) { SetShowFlagBits(bits, on() ? 1 : 0); };
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    // The limits are set in pairs along with the automatic flag, so the half that does not change
    // must be read first and passed along.
    spec.GetXAxisLimits(xMin, xMax);
    spec.GetYAxisLimits(yMin, yMax);
    switch (a) {
        case kLIAttrXAxisName:
        case kLIAttrYAxisName: {
            SString& name = *static_cast<SString*>(value);
            // An axis can only show a parameter that the sample has, so an unknown name leaves the
            // item as it was.
            if (!ParmNameExists(name)) return false;
            if (a == kLIAttrXAxisName)
                spec.SetXAxisName(name);
            else
                spec.SetYAxisName(name);
            break;
        }
        case kLIAttrGraphType: spec.SetIndexedType(SInt32(*static_cast<UInt32*>(value))); break;
        case kLIAttrContourLevels: spec.SetLevels(*static_cast<SInt32*>(value)); break;
        case kLIAttrSmoothing: flag(kGraphFlagSmoothing); break;
        case kLIAttrHighResolution: flag(kGraphFlagHighResolution); break;
        case kLIAttrOutliers: flag(kGraphFlagOutliers); break;
        case kLIAttrAutoX: spec.SetXAxisLimits(xMin, xMax, on()); break;
        case kLIAttrAutoY: spec.SetYAxisLimits(yMin, yMax, on()); break;
        case kLIAttrXMin: spec.SetXAxisLimits(number(), xMax, spec.GetAutoX()); break;
        case kLIAttrXMax: spec.SetXAxisLimits(xMin, number(), spec.GetAutoX()); break;
        case kLIAttrYMin: spec.SetYAxisLimits(number(), yMax, spec.GetAutoY()); break;
        case kLIAttrYMax: spec.SetYAxisLimits(yMin, number(), spec.GetAutoY()); break;
        case kLIAttrOffsetOverlay: {
            // The item keeps its width relative to the graph when the
            // staggering changes the graph's layout rectangle.
            float width = 0;
            // The percentage is read before the flag changes and applied after it: an item at 75
            // percent is again at 75 percent of the new layout width. Without an original node
            // there is no percentage and the bounds stay.
            const bool hasWidth = GetCompareAttribute(ObAttribute(kLIAttrWidthPercent), &width, false, true) != 0;
            show(kShow3DOverlayOffset);
            if (hasWidth) SetAttribute(ObAttribute(kLIAttrWidthPercent), &width);
            break;
        }
        case kLIAttrStatTable:
            // The table is made or removed only when that is needed, so setting the attribute
            // cannot create a second one. Annotation and legend below work the same way.
            if (on() && fStatTable == nullptr) CreateStatTable();
            if (!on() && fStatTable != nullptr) DestroyStatTable();
            show(kShowStatTable);
            break;
        case kLIAttrAnnotation:
            if (on() && fAnnotationItem == nullptr) CreateAnnotation();
            if (!on() && fAnnotationItem != nullptr) DestroyAnnotation();
            show(kShowAnnotation);
            break;
        case kLIAttrLegend:
            if (on() && fLegendItem == nullptr) CreateLegend();
            if (!on() && fLegendItem != nullptr) DestroyLegend();
            show(kShowLegend);
            break;
        case kLIAttrGraphTitle: show(kShowTitle); break;
        case kLIAttrHideLegendColorLine: show(kShowHideLegendColorLine); break;
        case kLIAttrShowSample: show(kShowSampleName); break;
        case kLIAttrShowPath: show(kShowPath); break;
        case kLIAttrShowFullPath: show(kShowFullPath); break;
        case kLIAttrShowFrequency: show(kShowFrequency); break;
        case kLIAttrShowCount: show(kShowCount); break;
        case kLIAttrHideXTicks: flag(kGraphFlagHideXTicks); break;
        case kLIAttrHideYTicks: flag(kGraphFlagHideYTicks); break;
        case kLIAttrHideXNumbers: flag(kGraphFlagHideXNumbers); break;
        case kLIAttrHideYNumbers: flag(kGraphFlagHideYNumbers); break;
        case kLIAttrHideXLabel: flag(kGraphFlagHideXLabel); break;
        case kLIAttrHideYLabel: flag(kGraphFlagHideYLabel); break;
        case kLIAttrHistory: show(kShowGatingHistory); break;
        case kLIAttrShowGates: show(kShowGates); break;
        case kLIAttrHistoryHorizontal: show(kLIHistoryHorizontal); break;
        case kLIAttrGatedOverlay: show(kShowFullyGated); break;
        case kLIAttrHistoryBackGate: show(kLIHistoryBackGate); break;
        case kLIAttrHistorySizeEqual: show(kLIHistorySizeEqual); break;
        case kLIAttrAllLayersGates: show(kShowLayerGates); break;
        case kLIAttrGateFrequencies: SetShowFlagBits(kShowNoGateFrequencies, on() ? 0 : 1); break;
        case kLIAttrGateNames: SetShowFlagBits(kShowNoGateNames, on() ? 0 : 1); break;
        case kLIAttrWidthPercent:
        case kLIAttrHeightPercent: {
            FGraphNode* original = OriginalGraphNode(1);
            if (original == nullptr) return false;
            Rect layout{};
            original->GetLayoutRect(layout);
            Rect r = fBounds;
            // The reverse of the percentage read above, with the top left corner fixed: 50 percent
            // of a layout 300 wide gives 150. Fractions are cut off, so reading the value back can
            // give slightly less.
            if (a == kLIAttrWidthPercent)
                r.right = SInt16(r.left + SInt32(number() * float(layout.right - layout.left) * 0.01f));
            else
                r.bottom = SInt16(r.top + SInt32(number() * float(layout.bottom - layout.top) * 0.01f));
            SetBounds(r);
            break;
        }
        case kLIAttrOffsetPercent: fOffsetPercent = number(); break;
        case kLIAttrOffsetAngle: fOffsetAngle = number(); break;
        case kLIAttrXAxisLabel: spec.SetXAxisLabel(*static_cast<SString*>(value)); break;
        case kLIAttrYAxisLabel: spec.SetYAxisLabel(*static_cast<SString*>(value)); break;
        case kLIAttrForeColor:
            spec.SetForeColor(*static_cast<RGBColor*>(value));
            // Carries the new colour over to the layer when there is only one; an overlay keeps
            // its layer colours.
            ColorChange();
            break;
        case kLIAttrBackColor:
            spec.SetBackColor(*static_cast<RGBColor*>(value));
            ColorChange();
            break;
        case kLIAttrGrid: flag(kGraphFlagDrawGrid); break;
        case kLIAttrAnnotationText: fAnnotation = *static_cast<SString*>(value); break;
        case kLIAttrEventsToDisplay: spec.SetEventsToDisplay(number()); break;
        case kLIAttrTraitsByPrefs:
            // Turning this off makes the text styles the item's own instead of following the
            // layout preferences.
            spec.SetDefaultTraits(on() ? kGraphPrefsLayoutPreferences : kGraphPrefsOwnValues);
            break;
        default: {
            const SInt32 which = (a - kLIAttrGateFontName) / 3;
            // The same division into group and part as in GetCompareAttribute; the two must stay
            // alike.
            const SInt32 part = (a - kLIAttrGateFontName) % 3;
            TextTraitsRecord& t = traits[which];
            if (part == 0)
                LISetFontName(t, *static_cast<SString*>(value));
            else if (part == 1)
                t.size = *static_cast<SInt16*>(value);
            else
                t.style = *static_cast<SInt16*>(value);
            spec.SetGraphTraits(traits[0], traits[1], traits[2]);
            break;
        }
    }
    // Reached only after an accepted change, so each refusal above leaves the present picture in
    // use.
    InvalidatePicture();
    return true;
}
