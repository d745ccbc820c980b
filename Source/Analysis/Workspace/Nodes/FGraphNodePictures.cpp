// Pictures of a graph node without any window: the composed graph (axes,
// plot, child gates with labels), the framed graph with its gating history,
// and the defining-gate cells of that history.
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Framework/LException.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/StPicTextState.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Picture flags of GetPicture.
constexpr UInt32 kPicNoAxes = 0x2;
constexpr UInt32 kPicNoPlot = 0x4;
// Flattens the plot even where the spec could export it as a picture; kPicNeverBitmap overrides
// it.
constexpr UInt32 kPicForceBitmap = 0x8;
constexpr UInt32 kPicNeverBitmap = 0x10;
// Leaves out the SetLimits call, so the spec is drawn with the limits it already has.
constexpr UInt32 kPicKeepLimits = 0x20;
constexpr UInt32 kPicNoGates = 0x200;
// Wins over both the preference and the layout record.
constexpr UInt32 kPicNoGateNames = 0x400;

// Show flags of a layout option record.
constexpr UInt32 kShowGates = 0x8;
constexpr UInt32 kShowHistory = 0x40;
constexpr UInt32 kShowHistoryHorizontal = 0x80;
constexpr UInt32 kHideFrequencies = 0x10000;
constexpr UInt32 kHideNames = 0x2000000;
constexpr UInt32 kHistoryBackGateColours = 0x4000000;
constexpr UInt32 kHistoryGrid = 0x8000000;
constexpr UInt32 kGatesOnEveryLayer = 0x10000000;
// Becomes bit 8 of the flags given to GetHistory, where it keeps DefiningGatePict from excluding a
// gate.
constexpr UInt32 kHistoryBitmaps = 0x20000000;

// Used between history cells and between the strip and the graph.
constexpr SInt16 kHistoryGap = 6;

// An object-drawing view that is no pane: gate outlines draw into it while
// a picture records, so nothing refreshes and no handles appear.
class FNonPaneView : public ObDrawView {
public:
    FNonPaneView() { ResizeFrameTo(256, 256, false); }
    ~FNonPaneView() override = default;
    void Refresh() override {}
    bool DrawHandlesForSelections() override { return false; }
};

// Restores the port's pen, colours and text after a gate is drawn.
class StGateDrawState {
public:
    StGateDrawState()
    {
        GetBackColor(&fBack);
        GetPenState(&fPen);
    }
    ~StGateDrawState()
    {
        sPicGraph.RGBBackColor(&fBack);
        SetPenState(&fPen);
    }
    StGateDrawState(const StGateDrawState&) = delete;
    StGateDrawState& operator=(const StGateDrawState&) = delete;

private:
    // As a member it is destroyed after the destructor body, so the text state comes back after
    // the background and pen.
    StPicTextState fText;
    RGBColor fBack{};
    PenState fPen{};
};

// Hands the polygon another preference source for a scope.
class StPrefsSourceSetter {
public:
    // The old source is saved before the body replaces it. The item must outlive this object.
    StPrefsSourceSetter(ObDraw* item, GenericPreferences* prefs) : fItem(item), fSaved(item->GetPrefsSource())
    {
        fItem->SetPrefsSource(prefs);
    }
    ~StPrefsSourceSetter() { fItem->SetPrefsSource(fSaved); }
    StPrefsSourceSetter(const StPrefsSourceSetter&) = delete;
    StPrefsSourceSetter& operator=(const StPrefsSourceSetter&) = delete;

private:
    ObDraw* fItem;
    GenericPreferences* fSaved;
};

using StPoolMask = StMask;

const PreferencesRecord& PrefRecord(GenericPreferences* prefs, UInt32 id)
{
    return PreferenceOrFactory(prefs, id);
}

// Relies on the one-parameter types being numbered without a break from histogram to cell cycle; a
// new one outside that range would be treated as having two parameters.
bool IsOneParameterType(UInt32 type) { return type >= kGraphTypeHistogram && type <= kGraphTypeCellCycle; }


bool EmptyRect(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

void UnionInto(Rect& target, const Rect& r)
{
    // Empty rectangles take no part, and an empty target is replaced. A target starting at all
    // zeros therefore does not pull the union to the origin.
    if (EmptyRect(r)) return;
    if (EmptyRect(target)) {
        target = r;
        return;
    }
    target.left = std::min(target.left, r.left);
    target.top = std::min(target.top, r.top);
    target.right = std::max(target.right, r.right);
    target.bottom = std::max(target.bottom, r.bottom);
}

void OffsetBy(Rect& r, SInt32 dh, SInt32 dv)
{
    r.left = SInt16(r.left + dh);
    r.right = SInt16(r.right + dh);
    r.top = SInt16(r.top + dv);
    r.bottom = SInt16(r.bottom + dv);
}

// Back-gating graph types of the preferences: 1 and 2 dot plots, 3 contour,
// 4 density; 0 none.
UInt32 BackGateGraphType(SInt32 kind)
{
    // Kinds 1 and 2 share a type here; GetHistory keeps them apart with a separate flag that is
    // true for 2.
    switch (kind) {
        case 1:
        case 2: return kGraphTypeDotPlot;
        case 3: return kGraphTypeContour;
        case 4: return kGraphTypeDensity;
        default: return 0;
    }
}

// Sets a two-parameter copy's type for a back-gating layer: dot plots when
// none was given, graph flag 2 when one was.
void ApplyLayerType(GraphSpec* copy, SInt32 type)
{
    if (copy->Dimensions() != 2) return;
    copy->SetType(type != 0 ? UInt32(type) : UInt32(kGraphTypeDotPlot));
    if (type != 0) copy->SetFlag(kGraphFlagSmoothing);
}

// The events of a pool mask; none without a manager.
SInt32 CountMask(FGateMgr* manager, SInt32 mask) { return manager != nullptr ? manager->Count(mask) : 0; }

// The list drawn once into a bitmap of its frame on back; null when no
// bitmap could be made.
// drawAt: where the item is drawn inside the bitmap's frame (the frame
// itself when null); a list whose items already sit at their places in a
// larger frame is drawn at that frame, unscaled.
PicBitmap* Flatten(PicItem* item, const Rect& frame, SInt16 depth, const RGBColor* fore, const RGBColor& back,
                   const char* title, const Rect* drawAt = nullptr)
{
    // The item stays with the caller. The bitmap is released to the caller when drawing succeeds
    // and freed otherwise.
    auto bitmap = std::make_unique<PicBitmap>(depth, fore, &back, title);
    try {
        Rect r = frame;
        {
            // The inner scope closes the recording before GetBitMap is asked for the result.
            StPicOpen open(bitmap.get(), r);
            Rect where = drawAt != nullptr ? *drawAt : frame;
            item->Draw(&where);
        }
    } catch (const LException&) {
        // A failure is reported as null, which lets the callers keep the undrawn list in place of
        // a bitmap.
        return nullptr;
    }
    return bitmap->GetBitMap() != nullptr ? bitmap.release() : nullptr;
}

}  // namespace

// ---- geometry ------------------------------------------------------------------------------

void FGraphNode::ScaleRect(Rect* r, float sx, float sy)
{
    // The top left corner stays and the size is scaled, with fractions cut off: left 100, right
    // 300 at 0.5 gives 100 to 200.
    r->right = SInt16(r->left + SInt32(float(RectWidth(*r)) * sx));
    r->bottom = SInt16(r->top + SInt32(float(RectHeight(*r)) * sy));
}

// Scales the edges themselves about the origin, so the position moves too: left 100, right 300 at
// 0.5 gives 50 to 150.
void FGraphNode::FullScaleRect(Rect* r, float sx, float sy)
{
    r->left = SInt16(SInt32(float(r->left) * sx));
    r->right = SInt16(SInt32(float(r->right) * sx));
    r->top = SInt16(SInt32(float(r->top) * sy));
    r->bottom = SInt16(SInt32(float(r->bottom) * sy));
}

UInt32 FGraphNode::GetPictureOptions(GraphSpec* spec) { return spec != nullptr ? spec->GetFlags() : 0; }

// ---- the composed graph ----------------------------------------------------------------------

PicList* FGraphNode::GetPicture(GraphSpec* spec, SInt16 gate, UInt32 flags, SLayoutOptionRec* option,
                                Rect& outRect, SInt16 excludeBit)
{
    // This overload makes plot, axes and gates as separate pictures and then stacks them in one
    // list, which the caller owns. The option may be null; preferences then decide about labels.
    outRect = Rect{0, 0, 0, 0};
    FSample* sample = ParentSample();
    StObjectLocker locker(sample);
    ComputePopulationGates();
    StGetFullMask mask(this);
    // An excludeBit of 0 means no exclusion, so bit 0 itself cannot be excluded. Clearing a bit
    // lets events outside that gate back into the plot.
    if (excludeBit > 0 && mask.Get() >= 0) GMM_ModifyBit(mask.Get(), excludeBit, 0);

    const bool axes = (flags & kPicNoAxes) == 0;
    FWorkspace* workspace = GetWorkspace();
    bool frequencies = Preference(workspace, GW_ShowGateFrequenciesOnGraphs).GW_ShowGateFrequenciesOnGraphs;
    bool names = Preference(workspace, GW_ShowGateNamesOnGraphs).GW_ShowGateNamesOnGraphs &&
                 (flags & kPicNoGateNames) == 0;
    Rect content, layout;
    GetContentRect(content);
    GetLayoutRect(layout);
    if (option != nullptr) {
        // A layout record replaces both preference settings outright, rather than combining with
        // them.
        frequencies = (option->showFlags & kHideFrequencies) == 0;
        names = (option->showFlags & kHideNames) == 0 && (flags & kPicNoGateNames) == 0;
        // The record carries no rectangles of its own yet: the node's apply.
    }

    if ((flags & kPicKeepLimits) == 0) SetLimits(spec);

    FMultiPlot plot(spec->GetPrefsSource());
    std::unique_ptr<PicItem> plotPic;
    if ((flags & kPicNoPlot) == 0) {
        const UInt32 plotOptions = GetPictureOptions(spec);
        plotPic.reset(plot.PlotGraph(this, spec, plotOptions, option, mask.Get(), nullptr, nullptr, GetPlotSeries()));
    }

    // Starts with the content alone and grows by the axes' frame once they are drawn; without axes
    // it stays the content.
    outRect = content;
    std::unique_ptr<Pic> axesPic;
    if (axes) {
        const bool altY = UseAltYAxis();
        if (altY) {
            double min = 0.0, max = 0.0;
            SString label;
            GetAltYInfo(min, max, label);
            // Must come before DrawAxes, which draws the right-hand scale from the same plot
            // object.
            plot.SetAlternateYAxis(min, max, label);
        }
        // The right-hand Y scale only for a node that has one, as in its graph window.
        axesPic.reset(plot.DrawAxes(this, spec, content, layout, true, true, altY, option));
        UnionInto(outRect, plot.GetFrameRect());
    }

    std::unique_ptr<Pic> gatePic;
    if ((flags & kPicNoGates) == 0) {
        const bool offsetOverlay = option != nullptr && option->offsetOverlay != 0 &&
                                   (option->xOffset != 0.0f || option->yOffset != 0.0f);
        // DrawGraphItems receives no offset, so in a shifted one-parameter overlay the gates are
        // left out instead of being drawn at the unshifted place.
        if (!(IsOneParameterType(spec->GetType()) && offsetOverlay)) {
            // The layer's colour goes into a copy, and the caller's spec keeps its own.
            GraphSpec copy(spec, spec->GetPrefsSource());
            const bool overlayLayer = option != nullptr && option->overlay != 0;
            if (overlayLayer) {
                copy.SetColorSource(kGraphPrefsOwnValues);
                copy.SetForeColor(option->lineColor);
            }
            gatePic.reset(DrawGraphItems(&copy, gate, frequencies, names, overlayLayer, -1));
        }
    }

    // The frame matches what is inside: the whole layout with axes, the content without.
    auto list = std::make_unique<PicList>(axes ? layout : content, "Graph List");
    list->SetGrouped(true);
    if (axesPic != nullptr) list->AddPic(axesPic.release(), layout, 0x7FFFFFFF);

    // kPicNeverBitmap is tested first and wins over kPicForceBitmap. With neither set, the number
    // of events decides through CanExportPict.
    const bool bitmap = (flags & kPicNeverBitmap) == 0 &&
                        ((flags & kPicForceBitmap) != 0 ||
                         !spec->CanExportPict(sample != nullptr ? sample->GetNRows() : 0));
    if (plotPic != nullptr && bitmap) {
        const RGBColor fore = option != nullptr ? option->lineColor : spec->GetForeColor();
        const Rect frame{0, 0, 256, 256};
        // When flattening fails, plotPic keeps the original picture and the graph is still
        // complete.
        if (PicBitmap* compressed =
                Flatten(plotPic.get(), frame, spec->GraphBitDepth(), &fore, spec->GetBackColor(), "GetPic Compressor"))
            plotPic.reset(compressed);
    }

    // The order of adding is the stacking order, so the two branches differ just in whether gates
    // or events lie on top.
    if (gatePic != nullptr && PlaceItemsBehindGraph()) {
        list->AddPic(gatePic.release(), content, 0x7FFFFFFF);
        if (plotPic != nullptr) list->AddPic(plotPic.release(), content, 0x7FFFFFFF);
    } else {
        if (plotPic != nullptr) list->AddPic(plotPic.release(), content, 0x7FFFFFFF);
        if (gatePic != nullptr) list->AddPic(gatePic.release(), content, 0x7FFFFFFF);
    }
    return list.release();
}

// ---- the framed graph with its history ---------------------------------------------------------

PicList* FGraphNode::GetPicture(GraphSpec* spec, Rect bounds, SLayoutOptionRec* option, bool forceBitmap,
                                Rect& outRect, bool setLimits, SInt16 excludeBit)
{
    outRect = Rect{0, 0, 0, 0};
    // The layout record is required in this overload, unlike in the composed one.
    ThrowIfNil_(option);
    const UInt32 show = option->showFlags;
    const bool overlay = option->overlay != 0;
    // The selector is handed down to DrawItems, where -2 draws all child gates, -1 none, and
    // another value the gate with that mask bit.
    SInt16 selector = (show & kShowGates) != 0 ? -2 : -1;
    const bool history = (show & kShowHistory) != 0 && !overlay && Depth() > 0;

    // Layer 1 and up draw without axes. Layer 0 gives the axes alone, except with a history, when
    // it carries the complete graph.
    UInt32 flags = option->layer >= 1 ? kPicNoAxes : history ? 0 : (kPicNoPlot | kPicNoGates);
    if (overlay) {
        // In an overlay the gates wait for the layer whose number equals layerCount, so they are
        // not repeated on each layer.
        if ((show & kGatesOnEveryLayer) == 0 && option->layer != option->layerCount) selector = -1;
        // A false setLimits has an effect in overlays alone; outside them the limits are set
        // anyway.
        if (!setLimits) flags |= kPicKeepLimits;
        // Layers stay unflattened here, and forceBitmap has no effect on them because this flag
        // wins.
        flags |= kPicNeverBitmap;
    }
    if (forceBitmap) flags |= kPicForceBitmap;

    std::unique_ptr<PicList> graph(GetPicture(spec, selector, flags, option, outRect, excludeBit));
    auto list = std::make_unique<PicList>(bounds, "GraphNode GetPic");
    Rect place = graph->BoundingRect(false);
    if (!history) {
        list->AddPic(graph.release(), place, 0x7FFFFFFF);
        return list.release();
    }

    Rect cell{0, 0, 0, 0};
    // DefiningGatePict uses these flags when it has a back-gating node; otherwise it keeps the
    // flags of the gate's own spec.
    const UInt32 historyFlags = spec->GetFlags() | ((show & kHistoryBitmaps) != 0 ? 8u : 0u) | 0x20000u;
    std::unique_ptr<PicList> strip(GetHistory((show & kShowHistoryHorizontal) != 0,
                                              (show & kHistoryBackGateColours) != 0, (show & kHistoryGrid) != 0,
                                              cell, historyFlags, spec->GetPrefsSource()));
    Rect h = strip->BoundingRect(false);
    // An empty strip or graph would mean dividing by zero below. The strip is then dropped and the
    // graph keeps its place.
    if (!EmptyRect(h) && !EmptyRect(place)) {
        if ((show & kHistoryGrid) != 0) {
            float s = std::min(float(RectWidth(bounds)) / float(RectWidth(h)), float(RectHeight(bounds)) / float(RectHeight(h)));
            // A history that fits at more than 0.9 is drawn at half size instead of filling the
            // bounds: bounds 400 wide and high with a history of 200 give s = 2.0, then 0.5.
            if (s > 0.9f) s = 0.5f;
            ScaleRect(&h, s, s);
            list->AddPic(strip.release(), h, 0x7FFFFFFF);
            // The free cell is measured from the strip's origin, so its position must shrink along
            // with its size, which ScaleRect would not do.
            FullScaleRect(&cell, s, s);
            place = cell;
            UnionInto(outRect, h);
        } else {
            // A strip across the top (horizontal) or down the left side; the
            // graph shrinks into the rest of bounds, flush with the far edge.
            const bool across = (show & kShowHistoryHorizontal) != 0;
            // Measures along the direction that strip and graph share: height for a strip across
            // the top, width for one down the side.
            auto extent = [across](const Rect& r) { return float(across ? RectHeight(r) : RectWidth(r)); };
            const float s = across ? float(RectWidth(bounds)) / float(RectWidth(h)) : float(RectHeight(bounds)) / float(RectHeight(h));
            // Bounds 400 by 300, a side strip 100 by 600 and a graph 172 wide give s = 0.5, a
            // strip 50 wide and t = (400 - 50 - 6) / 172 = 2.
            const float t = (extent(bounds) - extent(h) * s - kHistoryGap) / extent(place);
            ScaleRect(&h, s, s);
            list->AddPic(strip.release(), h, 0x7FFFFFFF);
            ScaleRect(&place, t, t);
            ScaleRect(&outRect, t, t);
            // Taken after scaling. With the graph now 344 wide in bounds of 400, the shift is 56:
            // the strip's 50 plus the gap of 6.
            const SInt32 shift = SInt32(extent(bounds) - extent(place));
            OffsetBy(place, across ? 0 : shift, across ? shift : 0);
            OffsetBy(outRect, across ? 0 : shift, across ? shift : 0);
            UnionInto(outRect, h);
        }
    }
    list->AddPic(graph.release(), place, 0x7FFFFFFF);
    return list.release();
}

// ---- gates and labels ------------------------------------------------------------------------

Pic* FGraphNode::DrawGraphItems(GraphSpec* spec, SInt16 gate, bool showFrequencies, bool showNames,
                                bool useSpecColour, SInt16 parentBit)
{
    auto pic = std::make_unique<Pic>("GraphNodeItems");
    Rect frame{0, 0, 255, 255};
    {
        // The recording is closed at the end of this block, before the picture is handed out.
        StPicOpen open(pic.get(), frame);
        DrawItems(spec, gate, frame, showFrequencies, showNames, useSpecColour, parentBit);
    }
    return pic.release();
}

void FGraphNode::DrawItems(GraphSpec* spec, SInt16 gate, Rect& frame, bool showFrequencies, bool showNames,
                           bool useSpecColour, SInt16 parentBit)
{
    // With -1 nothing is recorded, and DrawGraphItems returns an empty picture rather than null.
    if (gate == -1 || spec == nullptr) return;
    FSample* sample = ParentSample();
    FGateMgr* manager = sample != nullptr ? sample->GetGateMgr() : nullptr;
    if (manager == nullptr) return;

    // Visits direct children that are population nodes; deeper descendants are not drawn.
    auto children = [this](auto&& visit) {
        for (STreeNode* n = Child(); n != nullptr; n = n->Next())
            if (auto* child = dynamic_cast<FPopulationNode*>(n)) visit(child);
    };
    // The children are recalculated before the drawing pass, so that the labels show current
    // frequencies.
    if (showFrequencies) children([](FPopulationNode* child) { child->RecalculateSelf(true); });

    SInt16 penWidth = 1;
    RGBColor colour = spec->GetDefaultPolygonStyle(penWidth);
    if (useSpecColour) colour = spec->GetForeColor();

    StPoolMask mask(GetFullMask());
    SInt32 parentCount = 0;
    // With a parentBit the labels are percentages of the events inside that gate as well, counted
    // here once for all children.
    if (parentBit >= 0) {
        GMM_ModifyBit(mask, parentBit, 1);
        // A bit not yet computed would count every event.
        manager->ComputeGate(mask);
        parentCount = CountMask(manager, mask);
    }
    GenericPreferences* prefs = spec->GetPrefsSource();
    const PreferencesRecord& labelPrefs = PrefRecord(prefs, Gr_HideAnnotationBackground);

    children([&](FPopulationNode* child) {
        const SInt16 bit = child->GetMaskBit();
        auto* polygonGate = dynamic_cast<FPolygonGate*>(manager->GetGate(bit));
        if (polygonGate == nullptr || (gate != -2 && gate != bit)) return;
        ObPolygon* polygon = polygonGate->GetPolygon();
        if (polygon == nullptr || !polygon->Displayable(spec)) return;

        if (polygonGate->IsMagnetic()) {
            SInt16 h = 0, v = 0;
            polygon->GetRawComputationalOffset(h, v);
            // An offset of (0, 0) is taken as not yet computed, so the child's gates are computed
            // before the outline is drawn.
            if (h == 0 && v == 0) child->ComputePopulationGates();
        }
        if (polygonGate->IsReferential()) polygonGate->UpdateReferential();
        if (polygonGate->IsTethered()) polygonGate->UpdateTethering();
        if (polygonGate->GetNPolys() != 0)
            AssertionFailed("gate->GetNPolys() == 0", "Source/Analysis/Workspace/Nodes/FGraphNode", 1316);

        // These helpers are destroyed in reverse order at the end of each child. The view setter
        // must follow the view, so that it finishes while the view still exists.
        StGateDrawState state;
        FNonPaneView view;
        StObDrawViewSetter viewSetter(polygon, &view);
        polygon->ChangePolyFrameSize(SDimension16{RectHeight(frame), RectWidth(frame)});
        StPicGroup group(showFrequencies);
        StPrefsSourceSetter prefsSetter(polygon, prefs);
        if (parentBit < 0)
            polygon->Draw(&colour, penWidth, 0, 0);
        else
            polygon->DrawUnselected(&colour, penWidth, 0, 0);

        // Returns from the visitor, so this child goes without a label and the next one is still
        // drawn.
        if (!showFrequencies && !showNames) return;
        SString label;
        if (parentBit < 0) {
            SString text;
            child->CreateGateAnnotationString(prefs, text, showFrequencies, showNames);
            child->GetGateAnnotationString(text, label, false, prefs);
        } else {
            SString frequency;
            // An empty parent gives no frequency text, which avoids dividing by zero; the name can
            // still appear.
            if (parentCount > 0 && showFrequencies) {
                // A separate mask is made from the parent's and gets the child's bit added, so it
                // counts events in both gates. 250 events out of 1000 give 25. The shared mask
                // stays as it was for the next child.
                StPoolMask childMask(GMM_NewMask(mask.operator SInt32()));
                GMM_ModifyBit(childMask, bit, 1);
                manager->ComputeGate(childMask);
                const SInt32 count = CountMask(manager, childMask);
                frequency.Assign(double(count) / double(parentCount) * 100.0,
                                 PrefObj(prefs) != nullptr ? PrefObj(prefs)->GetSigFigs() : 3);
            }
            if (showNames) child->GetName(label);
            if (!frequency.IsEmpty()) {
                // The separator goes in when there is a name, so a frequency on its own has no
                // empty first line.
                if (!label.IsEmpty()) label.Append('\r');
                label.Append(frequency);
            }
        }
        if (label.IsEmpty()) return;

        TextTraitsRecord traits = spec->GetGateAnnotationTraits();
        // Font, size and face must be set before GetFontInfo, which measures the current text
        // settings.
        sPicGraph.TextFont(traits.fontNumber);
        sPicGraph.TextSize(traits.size);
        sPicGraph.TextFace(traits.style);
        sPicGraph.TextMode(1);
        FontInfo info;
        GetFontInfo(&info);
        SInt32 width = 0, height = 0;
        label.MultiLineDimensions(traits, width, height);
        const char* chars = static_cast<const char*>(label);
        const SInt32 returns = SInt32(std::count(chars, chars + label.Length(), '\r'));
        const SInt16 lineHeight = SInt16(info.ascent + info.descent);
        // Replaces the measured height and leaves out the last line's descent: two lines with
        // ascent 9 and descent 3 give 12 + 9 = 21.
        height = returns * lineHeight + info.ascent;

        RGBColor textColour = polygon->GetLineColor();
        // A gate outline without a colour of its own follows the graph's gate colour.
        if (SameRGBColor(textColour, gColorOfNoFill)) textColour = colour;
        // The last fallback, for when neither the outline nor the graph supplies a colour.
        if (SameRGBColor(textColour, gColorOfNoFill)) textColour = kBlack;
        sPicGraph.RGBForeColor(&textColour);

        Point topLeft{0, 0};
        SInt16 justification = 0;
        polygon->GetAnnotationPosition(topLeft, justification, SInt16(width), SInt16(height));
        const RGBColor back = spec->GetBackColor();
        // A background is painted when the spec has a background colour and the preference does
        // not hide it.
        const bool withBackground = !SameRGBColor(back, gColorOfNoFill) && !labelPrefs.Gr_HideAnnotationBackground;
        label.DrawMultiLineText(topLeft.h, topLeft.v, SInt16(width), lineHeight, justification, 0x4000, 1,
                                info.ascent, withBackground ? &back : nullptr);
    });
}

// ---- gating history ----------------------------------------------------------------------------

PicList* FGraphNode::GetHistory(bool horizontal, bool backGateColours, bool grid, Rect& cell, UInt32 graphFlags,
                                GenericPreferences* prefs)
{
    FPopulationNode* backGateNode = nullptr;
    RGBColor gated{}, ungated{}, background{};
    SInt32 gatedType = 0, ungatedType = 0;
    bool gatedFlag = false, ungatedFlag = false;
    if (backGateColours) {
        backGateNode = FindDependentGateNode();
        const PreferencesRecord& r = PrefRecord(prefs, BG_GatedGraphType);
        gatedType = SInt32(BackGateGraphType(r.BG_GatedGraphType));
        // BackGateGraphType returns the same type for 1 and 2, so the distinction is kept here and
        // passed on beside the type.
        gatedFlag = r.BG_GatedGraphType == 2;
        ungatedType = SInt32(BackGateGraphType(PrefRecord(prefs, BG_UngatedGraphType).BG_UngatedGraphType));
        ungatedFlag = PrefRecord(prefs, BG_UngatedGraphType).BG_UngatedGraphType == 2;
        gated = PrefRecord(prefs, BG_GatedEventColor).BG_GatedEventColor;
        ungated = PrefRecord(prefs, BG_UngatedEventColor).BG_UngatedEventColor;
        background = PrefRecord(prefs, BG_BackgroundColor).BG_BackgroundColor;
    }

    auto list = std::make_unique<PicList>(Rect{0, 0, 50, 50}, "GraphNode History");
    // The nodes are collected first because the grid's side depends on how many there are. Each
    // one is later drawn by its parent, on whose graph the gate lies.
    std::vector<STreeNode*> walked;
    {
        TreeIterator it(this, true, false);
        STreeNode* node = nullptr;
        while (it.Next(node))
            if (auto* parent = dynamic_cast<FPopulationNode*>(node->Parent()); parent != nullptr && parent->IsPopulation())
                walked.push_back(node);
    }
    const SInt32 n = 1 + SInt32(walked.size());
    // The side is chosen so that k * k is at least n, leaving a free cell for the graph itself.
    // Five nodes give n = 6 and k = 2 + 1 = 3; no nodes give k = 1, so the divisions by k stay
    // valid.
    const SInt32 k = SInt32(std::sqrt(double(n - 1))) + 1;

    // Column and row of cell index i in the grid.
    auto gridCell = [&](SInt32 i, SInt32& column, SInt32& row) {
        // With k = 3, index 5 lands in column 2, row 1 when horizontal, and in column 1, row 2
        // otherwise.
        column = horizontal ? i % k : i / k;
        row = horizontal ? i / k : i % k;
    };

    SInt32 offset = 0, added = 0;
    // A strip cell moves along by the running offset, which then grows.
    auto stripStep = [&](Rect& r) {
        OffsetBy(r, horizontal ? offset : 0, horizontal ? 0 : offset);
        // Cells 100 wide start at 0, 106 and 212.
        offset += (horizontal ? RectWidth(r) : RectHeight(r)) + kHistoryGap;
    };
    Rect last{0, 0, 0, 0};
    for (STreeNode* node : walked) {
        // The cast needs no test because the walk kept just those nodes whose parent passed the
        // dynamic_cast.
        auto* parent = static_cast<FPopulationNode*>(node->Parent());
        std::unique_ptr<PicItem> pic(
            backGateColours ? parent->DefiningGatePict(node, backGateNode, graphFlags, &ungated, &gated, &background,
                                                       ungatedType, gatedType, &ungatedFlag, &gatedFlag)
                            : parent->DefiningGatePict(node, nullptr, graphFlags, nullptr, nullptr, nullptr, 0, 0,
                                                       nullptr, nullptr));
        // A missing picture takes no place, since added grows after this check and the cells stay
        // contiguous.
        if (pic == nullptr) continue;
        ++added;
        Rect r = pic->BoundingRect(false);
        OffsetBy(r, -r.left, -r.top);
        if (grid) {
            SInt32 column = 0, row = 0;
            gridCell(added - 1, column, row);
            Rect placed = r;
            OffsetBy(placed, column * (RectWidth(r) + kHistoryGap), row * (RectHeight(r) + kHistoryGap));
            gridCell(added, column, row);
            // Overwritten on each pass, so after the last picture it is the next free cell, where
            // GetPicture puts the graph. The spacing uses each picture's own size and so relies on
            // equal sizes.
            cell = r;
            OffsetBy(cell, column * (RectWidth(r) + kHistoryGap), row * (RectHeight(r) + kHistoryGap));
            r = placed;
        } else {
            stripStep(r);
        }
        last = r;
        list->AddPic(pic.release(), r, 0x7FFFFFFF);
    }

    if (!grid && added > 0) {
        // Blanks fill a strip up to three cells. The caller scales the strip to the full edge of
        // the bounds, so a single cell 100 high in bounds of 300 would grow threefold; three cells
        // with their gaps scale to just under 1. Grids are not filled up because their scale is
        // capped.
        for (; added < 3; ++added) {
            Rect r = last;
            OffsetBy(r, -r.left, -r.top);
            auto blank = std::make_unique<Pic>("HistoryBackground");
            {
                Rect frame = r;
                StPicOpen open(blank.get(), frame);
                // A zero pen and white colour let the blank take up room in the strip without
                // showing.
                sPicGraph.PenSize(0, 0);
                sPicGraph.RGBForeColor(&kWhite);
                sPicGraph.FrameRect(&frame);
            }
            stripStep(r);
            list->AddPic(blank.release(), r, 0x7FFFFFFF);
        }
    }
    // The list began with a placeholder frame; the caller reads the bounding rectangle to scale
    // the history, so it is refitted to the cells.
    list->SetBoundingRect(false);
    return list.release();
}

// Draws the gate that defines the given node, on this node's graph. Without a back-gating node
// this is one composed picture. With one, axes, ungated events and gated events are drawn as
// overlay layers, flattened together, and topped with the gate outline. Returns null if the node
// is no population; otherwise the caller owns the result.
PicItem* FGraphNode::DefiningGatePict(STreeNode* node, FPopulationNode* backGateNode, UInt32 graphFlags,
                                      RGBColor* ungatedColour, RGBColor* gatedColour, RGBColor* backColour,
                                      SInt32 ungatedType, SInt32 gatedType, bool* ungatedFlag, bool* gatedFlag)
{
    auto* population = dynamic_cast<FPopulationNode*>(node);
    if (population == nullptr) return nullptr;
    FGateMgr* manager = population->GetGateMgr();
    const SInt16 gateBit = population->GetMaskBit();
    auto* gate = dynamic_cast<FPolygonGate*>(manager != nullptr ? manager->GetGate(gateBit) : nullptr);
    GraphSpec* gateSpec = gate != nullptr ? gate->GetGraphSpec() : nullptr;

    Rect layout, content, outRect;
    GetLayoutRect(layout);
    GetContentRect(content);
    if (gateSpec == nullptr) {
        // A node without a polygon gate or spec gets a white page of the layout's size, so it
        // still fills its cell in the history.
        auto blank = std::make_unique<Pic>(nullptr);
        Rect frame = layout;
        {
            StPicOpen open(blank.get(), frame);
            sPicGraph.PaintRect(layout, kWhite);
        }
        return blank.release();
    }

    // Flags, colours and type change from layer to layer, so they are set on a copy and not on the
    // gate's own spec.
    GraphSpec copy(gateSpec, gateSpec->GetPrefsSource());
    if (backGateNode == nullptr) {
        copy.ClrFlag(0x400 | 0x2000 | 0x20000);
        return GetPicture(&copy, gateBit, kPicNoGateNames, nullptr, outRect, 0);
    }

    SLayoutOptionRec option;
    option.overlay = 1;
    // The layers drawn are 0, 1 and 2, so none equals layerCount and no layer draws gates; the
    // outline is added separately.
    option.layerCount = 3;
    option.showFlags = kHideNames;

    copy.SetFlags(graphFlags);
    if (copy.Dimensions() == 2)
        ApplyLayerType(&copy, ungatedType);
    else
        copy.SetFlag(0x1000);
    copy.ClrFlag(0x400 | 0x2000);

    const auto applyFlag4 = [&copy](const bool* flag) {
        // A true flag switches high resolution off and a false one switches it on; a null pointer
        // leaves it unchanged.
        if (flag != nullptr) copy.SetFlag(kGraphFlagHighResolution, !*flag);
    };

    // Layer 0: the axes.
    option.layer = 0;
    copy.SetBackColor(backColour != nullptr ? *backColour : gColorOfNoFill);
    std::unique_ptr<PicList> axes(GetPicture(&copy, layout, &option, false, outRect, false, 0));

    // Layer 1: the defining gate and the ungated events.
    option.layer = 1;
    option.lineColor = ungatedColour != nullptr ? *ungatedColour : kGray6;
    copy.SetForeColor(option.lineColor);
    applyFlag4(ungatedFlag);
    // Made without a layout record, so the outline keeps the spec's polygon style instead of the
    // layer colour. It also comes before bit 0x20000 is cleared, and so is drawn with it if
    // graphFlags had it.
    std::unique_ptr<PicList> outline(GetPicture(&copy, gateBit, kPicNoAxes | kPicNoPlot, nullptr, outRect, 0));
    copy.ClrFlag(0x20000);
    std::unique_ptr<PicList> ungated(GetPicture(&copy, layout, &option, false, outRect, true, 0));

    // Layer 2: the gated events of the back-gating node.
    option.layer = 2;
    option.lineColor = gatedColour != nullptr ? *gatedColour : kRed;
    option.fillColor = gColorOfNoFill;
    copy.SetForeColor(option.lineColor);
    applyFlag4(gatedFlag);
    if (copy.Dimensions() == 2) ApplyLayerType(&copy, gatedType);
    SInt16 excluded = 0;
    if ((graphFlags & 8) == 0) {
        // The child of this node on the path down to the back-gating node.
        STreeNode* below = backGateNode;
        while (below != nullptr && below->Parent() != this) below = below->Parent();
        // The gate shown in this cell is left out of the back-gating node's mask, so gated events
        // outside it are plotted too. If that gate belongs to the back-gating node itself,
        // excluded stays 0 and nothing is left out.
        if (below != nullptr && below != backGateNode)
            if (auto* step = dynamic_cast<FPopulationNode*>(below)) excluded = step->GetMaskBit();
    }
    // Called on the back-gating node, so the events come from its gates while the spec keeps the
    // axes of this cell.
    std::unique_ptr<PicList> gatedEvents(backGateNode->GetPicture(&copy, layout, &option, false, outRect, true, excluded));

    auto overlay = std::make_unique<PicList>(Rect{0, 0, 1000, 1000}, "overlay backgate");
    overlay->SetGrouped(true);
    // Added from bottom to top, so the gated events cover the ungated ones.
    overlay->AddPic(axes.release(), layout, 0x7FFFFFFF);
    overlay->AddPic(ungated.release(), layout, 0x7FFFFFFF);
    overlay->AddPic(gatedEvents.release(), layout, 0x7FFFFFFF);
    const RGBColor back = copy.GetBackColor();
    // The layers sit at the layout rectangle of the list's own frame: drawn
    // at that frame they keep their size instead of shrinking into layout.
    const Rect overlayFrame = overlay->TileSize();
    if (PicBitmap* flat =
            Flatten(overlay.get(), layout, copy.GraphBitDepth(), nullptr, back, "overlay backgate", &overlayFrame)) {
        // The separate layers go just when the bitmap exists; if flattening fails they stay and
        // are drawn as they are.
        overlay->DeleteAll();
        overlay->AddPic(flat, layout, 0x7FFFFFFF);
    }
    // Added after flattening, so the outline stays a drawn shape above the bitmap. It was made
    // without axes, so it belongs in the content rectangle, not the layout.
    overlay->AddPic(outline.release(), content, 0x7FFFFFFF);
    overlay->SetBoundingRect(false);
    return overlay.release();
}
