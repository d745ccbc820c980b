/*
 * Draws one graph of a population as a PicList, choosing the plot by the graph's type. PlotGraph
 * stores node, specification, frame and event mask through SetValues, lets PlotOfType pick the
 * drawing method, falls back to a blank graph on failure and adds the grid. The methods share this
 * state: fFlags selects variants, fMask selects the events, and fDotExclusion keeps dots out of a
 * region. Density and contour plots call DotPlot a second time for outliers, with the exclusion
 * region or the mask changed for that call and put back afterwards.
 */
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/Geometry/QDPolygon.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/AxisNotation.h"
#include "Source/Data/GraphingAlgsAndObjs/ContourPlot.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Data/Tasks/TaskScopes.h"
#include "Source/Data/Utilities/BitFlagBuffer.h"
#include "SClass/Utilities/Pic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

const char* const kQYGraphs = "Graphs generated";

namespace {

// Monitor titles of the plot kinds.
constexpr SInt16 kContourTitle = 22;
constexpr SInt16 kOutliersTitle = 23;
constexpr SInt16 kDensityTitle = 24;
constexpr SInt16 kCDFTitle = 25;
constexpr SInt16 kHistogramTitle = 26;

// Specification flags that decide the grid: 0x10000 says the
// specification chooses, 0x8000 is its choice.
constexpr UInt32 kSpecDecidesGrid = 0x10000;
constexpr UInt32 kSpecShowsGrid = 0x8000;


// Frees a polygon list on every path.
struct PolyListGuard {
    // References, so the guard frees what the list and count hold when it is destroyed, including
    // polygons filled in after it was built.
    MacPolygon***& polys;
    SInt16& n;
    ~PolyListGuard() { KillPolyList(polys, n); }
};

}  // namespace

FMultiPlot::FMultiPlot(GenericPreferences* prefs) : fPrefs(prefs) {}

FMultiPlot::~FMultiPlot()
{
    DeleteMask();
}

const PreferencesRecord& FMultiPlot::Pref(UInt32 id) const
{
    return PreferenceOrFactory(fPrefs, id);
}

void FMultiPlot::DeleteMask()
{
    // A borrowed mask is left alone and stays in fMask. Owned ones are released once, as both the
    // number and the ownership are cleared, so calling this again does nothing.
    if (fOwnsMask && fMask >= 0) GMM_ReleaseMask(fMask);
    if (fOwnsMask) fMask = -1;
    fOwnsMask = 0;
}

void FMultiPlot::SetValues(IPlottedGraph* node, GraphSpec* spec, UInt32 flags, const Rect& plotRect,
                           const Rect* frameRect)
{
    SMultiPlot::SetValues(spec, flags, plotRect, frameRect);
    // The mask of the previous plot goes first, because fMask is overwritten below.
    DeleteMask();
    // Must be set before the parameter is asked for, since GetGraphParameter reads fNode.
    fNode = node;
    fOwnsMask = 0;
    GParameter* parm = GetGraphParameter(0, false);
    if (parm == nullptr || node == nullptr) return;
    FSample* sample = parm->GetSample();
    fMemberMgr = sample != nullptr ? sample->GetGateMgr() : nullptr;
    fMask = node->NewPlottedMask();
    // Marks the mask just made as this object's own, so that DeleteMask releases it.
    fOwnsMask = 1;
}

GParameter* FMultiPlot::GetGraphParameter(SInt32 index, bool flag)
{
    return fNode != nullptr ? fNode->GetGraphParameter(index, flag, fSpec) : nullptr;
}

void FMultiPlot::GetParmList(StPtrTNoCheck<GParameter*>& list, bool flag)
{
    if (fNode != nullptr) fNode->GetGraphParms(flag, fSpec, list);
}

PicList* FMultiPlot::NewPlotList(const Rect& plotRect, const char* title, Pic* pic)
{
    // With a null pic the result is a list without pictures, which still counts as a finished
    // plot; PlotGraph puts a blank graph only in place of a null result.
    auto list = std::make_unique<PicList>(plotRect, title, 'PLst');
    if (pic != nullptr) list->AddPic(pic, plotRect, 0x7FFFFFFF);
    return list.release();
}

bool FMultiPlot::TwoLoadedParameters(StPtrTNoCheck<GParameter*>& parms)
{
    if (parms.GetCount() < 2 || parms.Get() == nullptr) return false;
    // Parameters beyond the first two must be loaded as well, because a transformation may read
    // any in the list.
    for (SInt32 i = 0; i < parms.GetCount(); ++i)
        if (parms[i] == nullptr || !parms[i]->IsLoaded()) return false;
    return true;
}

SInt64 FMultiPlot::DotTarget(SInt64 eventsToDisplay, SInt64 events)
{
    // 0 means all events, a positive number is an absolute count, and a negative one is a
    // percentage: -10 of 50000 events gives 5000. A small percentage can round down to 0, for
    // example -1 of 50, and then no dots are drawn.
    if (eventsToDisplay == 0) return events;
    if (eventsToDisplay > 0) return eventsToDisplay;
    // In 64 bits: a percentage of more than 21 million events overflows 32.
    return -eventsToDisplay * events / 100;
}

// ---- PlotGraph ------------------------------------------------------------------------------

PicList* FMultiPlot::PlotGraph(IPlottedGraph* node, GraphSpec* spec, UInt32 flags, SLayoutOptionRec* options,
                               SInt32 mask, const Rect* rect, const SInt32* eventsToDisplay, const GVector* series)
{
    ITaskApplication& app = TaskApplicationService::Get();
    app.AddUsage(kGraphPlottedUsageCounter, 1);
    app.IncrementStatistic(kQYGraphs, 1);

    const UInt32 type = spec != nullptr ? spec->GetType() : 0;
    Rect r{0, 0, 256, 256};
    if (rect != nullptr)
        r = *rect;
    else if (type == kGraphTypeDotPlot || type == kGraphTypeContour)
        r = Rect{0, 0, 1024, 1024};

    // Has to run before the caller's mask is put in, because it makes a mask of its own and writes
    // fMask.
    SetValues(node, spec, flags, r, nullptr);
    fLayoutOptions = options;
    // The caller's mask replaces the one just made, which is released first. Ownership stays with
    // the caller, so DeleteMask will not release it.
    if (mask != -1) {
        DeleteMask();
        fMask = mask;
        fOwnsMask = 0;
    }

    SInt64 toDisplay = 0;
    if (spec != nullptr) toDisplay = spec->EventsToDisplay(node != nullptr ? node->Count(true) : 0);
    // An explicit count from the caller overrides the specification's.
    if (eventsToDisplay != nullptr) toDisplay = *eventsToDisplay;

    PicList* result = nullptr;
    // Nothing thrown by a plot method leaves this function. An exception yields the error form of
    // the blank graph, and a null result, such as one for unloaded parameters, the plain form.
    try {
        result = PlotOfType(toDisplay, series);
        if (result == nullptr) result = BlankGraph(false);
    } catch (...) {
        result = BlankGraph(true);
    }

    // In a layered layout only the first layer brings a grid, otherwise each layer would draw one
    // over the plots beneath.
    const bool gridLayer = options == nullptr || options->layer <= 1;
    bool wantGrid = false;
    if (spec != nullptr)
        wantGrid = spec->TestFlag(kSpecDecidesGrid) ? spec->TestFlag(kSpecShowsGrid)
                                                    : Pref(Gr_ShowGridOnGraphs).Gr_ShowGridOnGraphs;
    if (gridLayer && wantGrid) result->AddPic(DrawGrid(), fPlotRect, 0);
    return result;
}

PicList* FMultiPlot::PlotOfType(SInt64 eventsToDisplay, const GVector* series)
{
    switch (GetType()) {
    case kGraphTypeError: return BlankGraph(true);
    case kGraphTypeDotPlot: return DotPlot(eventsToDisplay);
    // The low 16 bits of fFlags later go to DrawGrayScale2DHistogram unchanged, so the plot flags
    // for ramp, cycle and smoothing must have the same values as the density flags in
    // ContourPlot.h.
    case kGraphTypeDensity: fFlags |= kPlotDensityRamp; return DensityPlot();
    case kGraphTypeContour: return ContourPlot();
    case kGraphTypePseudocolor: return DensityPlot();
    case kGraphTypeZebra: fFlags |= kPlotDensityCycle | kPlotDensityRamp; return DensityPlot();
    case kGraphTypePolyChromatic:
        TaskApplicationService::Get().AddUsage(kPolychromaticUsageCounter, 1);
        return MoodyPlot(eventsToDisplay);
    case kGraphTypeHistogram: return HistogramPlot(false);
    case kGraphTypeCDF: return HistogramPlot(true);
    case kGraphTypeTimeSeries: return TimeSeriesPlot(series);
    default: return BlankGraph(false);
    }
}

// ---- dots -----------------------------------------------------------------------------------

SInt64 FMultiPlot::VisitDrawnEvents(StPtrTNoCheck<GParameter*>& parms, SInt32 events, SInt64 target, SInt32 width,
                                    SInt32 height, const std::function<void(SInt32, SInt32, SInt32)>& draw)
{
    fLoopCount = fDrawnCount = fGatedCount = 0;
    FGateMgr* mgr = fMemberMgr;
    const bool masked = mgr != nullptr && !MaskSelectsAll(fMask);
    const SInt64 gated = masked ? mgr->Count(fMask) : events;
    // Spreads the dots evenly over the selected events. With 10000 selected and a target of 3000
    // the stride is 3.33, so the first dots come from selected events 1, 4, 7 and 11.
    double stride = 1.0;
    if (target > 0 && static_cast<double>(gated) * (1.0 / static_cast<double>(target)) > 1.0)
        stride = static_cast<float>(static_cast<double>(gated) / static_cast<double>(target));

    // Without a mask every event passes, and LoopingTest, which needs a gate manager and a slot,
    // is not called.
    bool allEvents = !masked;
    bool noData = false;
    SInt32 slot = -1;
    // Held in a pointer so that it is made only for a masked plot and still lives until the loop
    // below has ended.
    std::unique_ptr<StLoopSetup> loop;
    if (masked) {
        // The gate is computed and the looping slots are ensured before the loop is set up on
        // them.
        mgr->ComputeGate(fMask);
        SMemberMgr::EnsureLoopingSlots();
        loop = std::make_unique<StLoopSetup>(mgr, fMask, allEvents, noData, slot);
        if (loop->Error() != noErr) Throw_(loop->Error());
    }

    const bool transformed = fSpec != nullptr && fSpec->UsesTransformedParms();
    const SInt32 nParms = parms.GetCount();
    std::vector<float> ranges(static_cast<size_t>(nParms));
    for (SInt32 k = 0; k < nParms; ++k)
        ranges[static_cast<size_t>(k)] = static_cast<float>(std::max<UInt32>(parms[k]->GetDataRange(true), 1));
    // At least 1 because of the minimum above, so the divisions below cannot fail. Callers must
    // pass at least two parameters, as the first two are read without a check.
    const SInt64 range0 = static_cast<SInt64>(ranges[0]);
    const SInt64 range1 = static_cast<SInt64>(ranges[1]);
    std::vector<float> values(static_cast<size_t>(nParms));

    SInt64 examined = 0;
    SInt64 j = 0;
    for (SInt32 i = 0; !noData && j < target && i < events; ++i) {
        ++fLoopCount;
        if (!allEvents && !mgr->LoopingTest(i, slot)) continue;
        ++examined;
        ++fGatedCount;
        // With a stride of 1 this holds for each selected event, since examined is then one more
        // than j.
        if (!(static_cast<double>(examined) > static_cast<double>(j) * stride)) continue;
        ++fDrawnCount;
        SInt32 u, v;
        if (!transformed) {
            // The product is formed in 64 bits before dividing: a value of 512 in a range of 1024
            // lands on pixel 128 of a plot 256 wide.
            u = static_cast<SInt32>(parms[0]->GetShort(i) * static_cast<SInt64>(width) / range0);
            v = static_cast<SInt32>(parms[1]->GetShort(i) * static_cast<SInt64>(height) / range1);
        } else {
            // A parameter shorter than the plotted ones reads as 0 past its end.
            for (SInt32 k = 0; k < nParms; ++k)
                values[static_cast<size_t>(k)] =
                    i < parms[k]->GetNumEvents()
                        ? static_cast<float>(parms[k]->GetShort(i)) / ranges[static_cast<size_t>(k)]
                        : 0.0f;
            float x = 0, y = 0;
            // Works on fractions of each parameter's range and gives fractions of the plot, which
            // are scaled to pixels below.
            fSpec->GetTransValue(values.data(), nParms, x, y);
            u = static_cast<SInt32>(std::trunc(static_cast<double>(width) * x));
            v = static_cast<SInt32>(std::trunc(static_cast<double>(height) * y));
        }
        draw(i, u, v);
        ++j;
    }
    // Counts the events that passed the mask up to the last one drawn, not the dots, so it can be
    // larger than the target.
    return examined;
}

void FMultiPlot::DrawDot(SInt32 h, SInt32 top, SInt32 dotWidth, SInt32 dotHeight, bool filled)
{
    if (filled) {
        const Rect dot{static_cast<SInt16>(top), static_cast<SInt16>(h), static_cast<SInt16>(top + dotHeight),
                       static_cast<SInt16>(h + dotWidth)};
        sPicGraph.PaintRect(&dot);
    } else {
        // A line to its own start leaves one mark the size of the pen, below and to the right of
        // the point. The dot is therefore as large as the pen DotStyleFor has set.
        sPicGraph.MoveTo(static_cast<short>(h), static_cast<short>(top));
        sPicGraph.LineTo(static_cast<short>(h), static_cast<short>(top));
    }
}

DotStyle FMultiPlot::DotStyleFor(SInt32 width, SInt32 height) const
{
    DotStyle style;
    style.filled = Pref(QY_UseVectorGraphics).QY_UseVectorGraphics &&
                   Pref(Gr_DrawDotsAsFilledRects).Gr_DrawDotsAsFilledRects && !fNoFilledDots;
    // The factor may come from a file: below 1 it means 1.
    style.factor = (fFlags & kPlotHighResolution) ? 1 : std::max<SInt32>(Pref(GR_LargeDotSize).GR_LargeDotSize, 1);
    // From 512 on, the dot grows by one pixel per 256: factor 3 on a width of 256 gives 3, factor
    // 1 on 1024 gives 4, and factor 1 on 256 stays at 1.
    style.width = style.factor * width >= 512 ? style.factor * width / 256 : 1;
    style.height = style.factor * height >= 512 ? style.factor * height / 256 : 1;
    // Changes the pen of the current recording, so the style has to be fetched after PenNormal and
    // before the first dot; DotPlot sets the pen back to 1 by 1 at the end.
    if (!style.filled) sPicGraph.PenSize(static_cast<short>(style.width), static_cast<short>(style.height));
    return style;
}

PicList* FMultiPlot::DotPlot(SInt64 eventsToDisplay)
{
    StPtrTNoCheck<GParameter*> parms;
    GetParmList(parms, true);
    if (!TwoLoadedParameters(parms)) return nullptr;
    StObjectLocker lock(parms[0]->GetSample());
    // A second parameter shorter than the first is never read past its end.
    const SInt32 events = std::min(parms[0]->GetNumEvents(), parms[1]->GetNumEvents());
    if (events <= 0) return NewPlotList(fPlotRect, "NoDots Pict", nullptr);

    const SInt64 target = DotTarget(eventsToDisplay, events);
    Rect r = fPlotRect;
    const SInt32 width = RectWidth(r);
    const SInt32 height = RectHeight(r);
    auto pic = std::make_unique<Pic>("DotPlot Pict");
    SInt64 examined = 0;
    SInt64 onAxis = 0;
    {
        StPicOpen recording(pic.get(), r);
        StPicGroup group(true);
        sPicGraph.PenNormal();
        RGBColor color = fSpec != nullptr ? fSpec->GetForeColor() : RGBColor{0, 0, 0};
        if (fLayoutOptions != nullptr) {
            color = fLayoutOptions->lineColor;
            // Dots are combined with what lies beneath, so layers drawn over one another do not
            // wipe each other out.
            sPicGraph.PenMode(srcOr);
        }
        sPicGraph.RGBForeColor(&color);

        const DotStyle style = DotStyleFor(width, height);
        const bool filled = style.filled;
        const SInt32 dotWidth = style.width;
        const SInt32 dotHeight = style.height;

        BitFlagBuffer occupancy;
        // One bit per pixel remembers where a dot has been handled. If the bits cannot be had,
        // dots on the same pixel are simply drawn again.
        const bool tracked = width > 0 && height > 0 && occupancy.SetNBits(width * height);

        examined = VisitDrawnEvents(parms, events, target, width, height, [&](SInt32, SInt32 u, SInt32 v) {
            // Counted before the occupancy test, so that several events on one axis pixel all
            // count.
            if (u == 0 || v == 0) ++onAxis;
            // A pixel outside the plot is never tracked, so it cannot stand
            // for another pixel's bit.
            const bool inside = u >= 0 && u < width && v >= 0 && v < height;
            // Columns of height bits each: with height 256, u = 3 and v = 10 give bit 778. Two
            // pixels inside the plot cannot share a bit, because v stays below height.
            const SInt32 bit = u * height + v;
            if (tracked && inside && occupancy.TestBit(bit)) return;
            const SInt32 h = r.left + u;
            // v counts upwards from the bottom, so the dot's lower edge lies at r.bottom - v and a
            // larger dot grows up and to the right.
            const SInt32 top = r.bottom - v - dotHeight;
            // The exclusion is tested with the dot's lower left pixel alone, whatever the dot's
            // size.
            const Point where{static_cast<SInt16>(top + dotHeight - 1), static_cast<SInt16>(h)};
            if (fDotExclusion == nullptr || !PtInRgn(where, fDotExclusion)) DrawDot(h, top, dotWidth, dotHeight, filled);
            // Also set when the region kept the dot away, so later events on this pixel skip the
            // region test too.
            if (tracked && inside) occupancy.SetBit(bit);
        });
        sPicGraph.PenSize(1, 1);
    }
    fFractionOnAxes = examined > 0 ? static_cast<float>(static_cast<double>(onAxis) / static_cast<double>(examined))
                                   : 0.0f;
    return NewPlotList(fPlotRect, "DotPlot Parentpic", pic.release());
}

// ---- density and contours -------------------------------------------------------------------

PicList* FMultiPlot::DensityPlot()
{
    StSetMonitorTitle title(kDensityTitle);
    // Outliers need smoothing as well: only then is the sparsest band left unpainted. Without it
    // each occupied cell would be painted and join the region, leaving no place for dots.
    const bool outliers = (fFlags & (kPlotOutliers | kPlotSmooth)) == (kPlotOutliers | kPlotSmooth);
    SInt16 size = 256;
    if (!(fFlags & kPlotHighResolution)) {
        const SInt32 d = Pref(GR_LargeDotSize).GR_LargeDotSize;
        // Larger dots go with a coarser grid: 128 cells a side up to size 3, 64 up to 7, and 32
        // above.
        size = d <= 3 ? 128 : d <= 7 ? 64 : 32;
    }
    StPtrTNoCheck<GParameter*> parms;
    GetParmList(parms, true);
    if (!TwoLoadedParameters(parms)) return nullptr;
    StObjectLocker lock(parms[0]->GetSample());
    if (parms[0]->GetNumEvents() <= 0) return NewPlotList(fPlotRect, "NoEvent Density", nullptr);

    struct RegionGuard {
        RgnHandle rgn = nullptr;
        ~RegionGuard() { if (rgn != nullptr) DisposeRgn(rgn); }
    } region;
    // Stays null without outliers, and the histogram then collects no region.
    if (outliers) region.rgn = NewRgn();
    Rect r = fPlotRect;
    std::unique_ptr<Pic> density(DrawGrayScale2DHistogram(parms, fSpec, fMemberMgr, fMask, size, size, &r, region.rgn,
                                                          static_cast<SInt16>(fFlags & 0xFFFF), fFractionOnAxes));
    PicList* list = nullptr;
    if (outliers) {
        // The dots show only outside the density area, grown by a pixel.
        InsetRgn(region.rgn, -1, -1);
        // In force for this one DotPlot call. It is cleared on the normal path and on a throw,
        // because the region is disposed of when this method ends and the member would point to
        // freed memory.
        fDotExclusion = region.rgn;
        try {
            list = DotPlot(0);
        } catch (...) {
            fDotExclusion = nullptr;
            throw;
        }
        fDotExclusion = nullptr;
    }
    // Reached without outliers, or when DotPlot had nothing to give; the density picture still
    // needs a list to go into.
    if (list == nullptr) list = NewPlotList(fPlotRect, "Density Parent", nullptr);
    if (density != nullptr) list->AddPic(density.release(), fPlotRect, 0x7FFFFFFF);
    return list;
}

PicList* FMultiPlot::ContourPlot()
{
    StSetMonitorTitle title(kContourTitle);
    const SInt16 size = (fFlags & kPlotHighResolution) ? 128 : 64;
    // A negative level count means logarithmic levels, and these are drawn without outliers.
    if (fSpec != nullptr && fSpec->GetLevels() < 0) fFlags &= ~kPlotOutliers;
    // Contours are drawn from a smoothed grid whatever the caller asked for; the flag reaches the
    // contour code through fFlags.
    fFlags |= kPlotSmooth;
    StPtrTNoCheck<GParameter*> parms;
    GetParmList(parms, true);
    if (!TwoLoadedParameters(parms)) return nullptr;
    StObjectLocker lock(parms[0]->GetSample());
    if (parms[0]->GetNumEvents() <= 0) return NewPlotList(fPlotRect, "NoEvent Contour", nullptr);

    // Starts as null and 0, because the contour code frees a list it finds here before storing its
    // own.
    MacPolygon*** polys = nullptr;
    SInt16 nPolys = 0;
    PolyListGuard guard{polys, nPolys};
    Rect r = fPlotRect;
    std::unique_ptr<Pic> contours(
        ::ContourPlot(parms, fSpec, fMemberMgr, fMask, size, size, static_cast<SInt32>(fFlags), &r, polys, nPolys,
                      fLayoutOptions));
    PicList* list = nullptr;
    // polys holds the last level computed, which is the lowest, so what lies outside its polygons
    // are the outliers.
    if (nPolys > 0 && (fFlags & kPlotOutliers) && fMemberMgr != nullptr) {
        StSetMonitorTitle outlierTitle(kOutliersTitle);
        // The gate works on a 256-channel grid with the plot at the origin.
        const Rect atOrigin{0, 0, RectHeight(fPlotRect), RectWidth(fPlotRect)};
        const Rect grid{0, 0, 256, 256};
        for (SInt16 k = 0; k < nPolys; ++k) {
            // Moves the polygon to the origin first, then scales it: in a plot 1024 wide, pixel
            // 512 from its left edge becomes channel 128.
            OffsetPoly(polys[k], static_cast<short>(-fPlotRect.left), static_cast<short>(-fPlotRect.top));
            MapPoly(polys[k], &atOrigin, &grid);
        }
        fMemberMgr->TempGate(fSpec, polys, nPolys, 256, true, fMask);
        const SInt32 outside = fMask >= 0 && GMM_MaskValid(fMask) ? GMM_NewMask(fMask)
                                                                   : GMM_NewMask(fMemberMgr->GetMaskSize());
        // The bit is changed in a separate mask, since fMask may belong to the caller of
        // PlotGraph.
        GMM_ModifyBit(outside, 0, 1);
        // Puts the former mask back and releases the temporary one even when DotPlot throws. It
        // has to be built before fMask is replaced, because that is when it saves the old value.
        struct MaskSwap {
            SInt32& mask;
            SInt32 saved;
            SInt32 temporary;
            ~MaskSwap()
            {
                mask = saved;
                GMM_ReleaseMask(temporary);
            }
        } swap{fMask, fMask, outside};
        fMask = outside;
        list = DotPlot(0);
    }
    if (list == nullptr) list = NewPlotList(fPlotRect, "ContourParentPict", nullptr);
    if (contours != nullptr) list->AddPic(contours.release(), fPlotRect, 0x7FFFFFFF);
    return list;
}

// ---- one-parameter curves -------------------------------------------------------------------

PicList* FMultiPlot::HistogramPlot(bool cdf)
{
    StSetMonitorTitle title(cdf ? kCDFTitle : kHistogramTitle);
    GParameter* parm = GetGraphParameter(0, true);
    if (parm == nullptr || !parm->IsLoaded()) return nullptr;
    StObjectLocker lock(parm->GetSample());
    GHistogram histogram(parm, fMemberMgr, fMask, 256, 0, -1, false, false);
    if (fFlags & kPlotSmooth) histogram.Smooth(-1, 0, 99999999);
    // Comes before any drawing, as both curve forms below plot this histogram; the answer also
    // decides whether the filled curve scales its Y axis by itself.
    const bool onAxis = fNode != nullptr && fNode->CutPlottedHistogram(histogram);
    float low = 0, high = 0;
    if (fSpec != nullptr) fSpec->GetYAxisLimits(low, high);
    const RGBColor fore = fSpec != nullptr ? fSpec->GetForeColor() : RGBColor{0, 0, 0};
    Rect r = fPlotRect;
    auto pic = std::make_unique<Pic>(cdf ? "CDF pict" : "Histogram Pict");
    {
        StPicOpen recording(pic.get(), r);
        sPicGraph.PenNormal();
        const SInt16 left = r.left, bottom = r.bottom, width = RectWidth(r), height = RectHeight(r);
        // The limits are cut to whole numbers for the histogram, and both are 0 without a
        // specification.
        const SInt32 yLow = static_cast<SInt32>(std::trunc(low));
        const SInt32 yHigh = static_cast<SInt32>(std::trunc(high));
        if (cdf) {
            sPicGraph.RGBForeColor(&fore);
            histogram.PlotCDF(left, bottom, width, height, yLow, yHigh, fLayoutOptions);
        } else if (fLayoutOptions != nullptr) {
            histogram.Plot(left, bottom, width, height, yLow, yHigh, fLayoutOptions);
        } else {
            // A filled curve in the graph's colour; the curve's own drawing
            // decides the fill's tint.
            SLayoutOptionRec options;
            options.lineColor = fore;
            options.fillColor = fore;
            options.filled = 1;
            options.penWidth = 1;
            // When the histogram was cut, the Y limits from the specification are used instead of
            // an automatic scale.
            options.automaticY = onAxis ? 0 : 1;
            histogram.Plot(left, bottom, width, height, yLow, yHigh, &options);
        }
    }
    return NewPlotList(fPlotRect, cdf ? "CDF parent" : "Histogram parent", pic.release());
}

PicList* FMultiPlot::TimeSeriesPlot(const GVector* series)
{
    // Null makes PlotGraph show a blank graph.
    if (series == nullptr) return nullptr;
    float low = 0, high = 0;
    if (fSpec != nullptr) fSpec->GetYAxisLimits(low, high);
    const RGBColor fore = fSpec != nullptr ? fSpec->GetForeColor() : RGBColor{0, 0, 0};
    Rect r = fPlotRect;
    auto pic = std::make_unique<Pic>("TimeSeries pic");
    if (fLayoutOptions != nullptr) {
        // A layer of a layout: its own colour and pen, over its share of a
        // time axis the layers have in common. Drawing leaves the series as
        // it is.
        {
            StPicOpen recording(pic.get(), r);
            sPicGraph.PenNormal();
            const_cast<GVector*>(series)->Plot(r.left, r.bottom, RectWidth(r), RectHeight(r), low, high,
                                               fLayoutOptions);
        }
        return NewPlotList(fPlotRect, "TimeSeries parent", pic.release());
    }
    {
        StPicOpen recording(pic.get(), r);
        sPicGraph.PenNormal();
        sPicGraph.RGBForeColor(&fore);
        // The series as a line across the frame, its values between the
        // Y limits (clamped to the frame).
        const SInt32 n = series->GetNItems();
        // Missing or reversed limits give a span of 1, which avoids dividing by zero or turning
        // the curve upside down.
        const double span = high > low ? static_cast<double>(high) - low : 1.0;
        for (SInt32 i = 0; i < n; ++i) {
            // Each item takes an equal share of the width and is drawn at its left edge: four
            // items over 256 pixels stand at 0, 64, 128 and 192. The 64-bit product cannot
            // overflow for long series.
            const SInt32 h = r.left + static_cast<SInt32>(static_cast<SInt64>(i) * RectWidth(r) / std::max(n, 1));
            // With limits 50 to 150 and a height of 256, a value of 75 lies 64 pixels above the
            // bottom.
            double y = (series->GetItem(i) - low) / span * RectHeight(r);
            y = std::clamp(y, 0.0, static_cast<double>(RectHeight(r)));
            const SInt32 v = r.bottom - static_cast<SInt32>(std::trunc(y));
            if (i == 0)
                sPicGraph.MoveTo(static_cast<short>(h), static_cast<short>(v));
            else
                sPicGraph.LineTo(static_cast<short>(h), static_cast<short>(v));
        }
    }
    return NewPlotList(fPlotRect, "TimeSeries parent", pic.release());
}

// ---- grid, axes, report ---------------------------------------------------------------------

Pic* FMultiPlot::DrawGrid()
{
    Rect r = fPlotRect;
    auto pic = std::make_unique<Pic>("Grid Pict");
    StPicOpen recording(pic.get(), r);
    PenState pen;
    // The pen is saved here and put back after the lines, because MoveTo and Line shift its
    // position.
    GetPenState(&pen);
    {
        StPicGroup group(true);
        const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBColor back = fSpec != nullptr ? fSpec->GetBackColor() : white;
        // A background without fill counts as white, so that a real colour enters the contrast
        // calculation.
        if (back == gColorOfNoFill) back = white;
        // Lines shade towards white on a dark background, one within a third of the way from
        // black, and towards black on others.
        const RGBColor base = ColorDistance(back, black) < 0.33 * ColorDistance(white, black) ? white : black;
        const double contrast = Pref(Gr_GridContrast).Gr_GridContrast * 0.01;
        // Goes the given share of the way from the background to the base colour: a contrast of 50
        // on white gives 32767 in each channel.
        auto mix = [contrast](UInt16 b, UInt16 t) {
            return static_cast<UInt16>(std::trunc(b + (static_cast<double>(t) - b) * contrast));
        };
        const RGBColor color{mix(back.red, base.red), mix(back.green, base.green), mix(back.blue, base.blue)};
        sPicGraph.RGBForeColor(&color);

        constexpr SInt32 kMax = 10;
        // Fractions of the frame. These even steps stay in use when there is no specification or
        // when the axes are transformed so that they are not orthogonal.
        float xs[kMax] = {0.2f, 0.4f, 0.6f, 0.8f}, ys[kMax] = {0.2f, 0.4f, 0.6f, 0.8f};
        SInt32 nx = 4, ny = 4;
        if (fSpec != nullptr && !fSpec->UsesNonOrthogonalTransformedParms()) {
            if (GParameter* x = GetGraphParameter(0, false)) {
                x->GetGridValues(xs, kMax, nx);
            } else {
                float lo = 0, hi = 0;
                fSpec->GetXAxisLimits(lo, hi);
                LinearAxisGridValues(lo, hi, xs, kMax, nx);
            }
            // The vertical axis of a time series is not taken from a parameter, so its lines come
            // from the Y limits.
            GParameter* y = GetType() == kGraphTypeTimeSeries ? nullptr : GetGraphParameter(1, false);
            if (y != nullptr) {
                y->GetGridValues(ys, kMax, ny);
            } else {
                float lo = 0, hi = 0;
                fSpec->GetYAxisLimits(lo, hi);
                // Empty or reversed limits leave the four default lines in place.
                if (hi > lo) LinearAxisGridValues(lo, hi, ys, kMax, ny);
            }
        }
        // The counts come back from other code, so they are limited to the size of the arrays
        // before being used as loop ends.
        nx = std::clamp<SInt32>(nx, 0, kMax);
        ny = std::clamp<SInt32>(ny, 0, kMax);
        const SInt32 width = RectWidth(r), height = RectHeight(r);
        for (SInt32 i = 0; i < nx; ++i) {
            // Lines within one percent of an edge are left out, as they would run along the frame.
            if (xs[i] < 0.01f || xs[i] > 0.99f) continue;
            // Stretched by 4 pixels and shifted back by 2, so the middle stays in the middle: 0.5
            // across a width of 256 gives 0.5 * 260 - 2 = 128.
            sPicGraph.MoveTo(static_cast<short>(std::trunc(r.left + xs[i] * (width + 4) - 2)), r.top);
            sPicGraph.Line(0, static_cast<short>(height + 4));
        }
        for (SInt32 i = 0; i < ny; ++i) {
            if (ys[i] < 0.01f || ys[i] > 0.99f) continue;
            sPicGraph.MoveTo(r.left, static_cast<short>(std::trunc(r.bottom - ys[i] * (height + 4) + 2)));
            sPicGraph.Line(static_cast<short>(width + 4), 0);
        }
    }
    SetPenState(&pen);
    return pic.release();
}

SString FMultiPlot::DebuggingInformation() const
{
    SString text("Reports are generated only for dot plots.\r");
    auto line = [&text](const char* label, SInt64 value) {
        text.Append(label);
        text.Append(std::to_string(value).c_str());
        text.Append("\r");
    };
    // The counts belong to the last run of VisitDrawnEvents; the loop count includes events the
    // mask turned away.
    line("# of events in loop: ", fLoopCount);
    // Taken before DotPlot skips occupied pixels and the excluded region, so it can exceed the
    // number of dots to be seen.
    line("# of dots drawn: ", fDrawnCount);
    line("# of gated: ", fGatedCount);
    line("fNode: ", static_cast<SInt64>(reinterpret_cast<std::uintptr_t>(fNode)));
    line("fMask: ", fMask);
    text.Append("fOwnsMask: ");
    text.Append(fOwnsMask ? "Yes" : "No");
    text.Append("\r");
    return text;
}

void FMultiPlot::ReportDebuggingInformation()
{
    const SString text = DebuggingInformation();
    UScrap::SetData('TEXT', text.Data(), text.Length(), true);
}

// ---- symbols --------------------------------------------------------------------------------

void FGraphMaker::DrawSymbolAt(Point point, const SymbolInfoRec& symbol)
{
    sPicGraph.RGBForeColor(&symbol.color);
    const SInt16 s = symbol.size;
    // A size above 0 is half the side of the square around the point: 3 at (10,10) covers 7 to 13.
    // Zero or a negative size gives a single pixel.
    const Rect r = s > 0 ? Rect{static_cast<SInt16>(point.v - s), static_cast<SInt16>(point.h - s),
                                static_cast<SInt16>(point.v + s), static_cast<SInt16>(point.h + s)}
                         : Rect{point.v, point.h, static_cast<SInt16>(point.v + 1), static_cast<SInt16>(point.h + 1)};
    switch (symbol.shape) {
    case 1: sPicGraph.PaintOval(&r); break;
    case 2: sPicGraph.FrameOval(&r); break;
    case 3: sPicGraph.PaintRect(&r); break;
    case 4: sPicGraph.FrameRect(&r); break;
    // 6 draws the picture resource pictID; the application carries no
    // picture resources, so it is always missing and nothing is drawn.
    default: break;
    }
}
