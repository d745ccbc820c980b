/*
 * Compares two event sets as smoothed histograms and derives from their difference a map and
 * legend, region gates, class percentages and a search for the best bounds. BivBuildDifference
 * makes the histograms and BivComputeDifference turns them into a BivDifference, whose diff runs
 * from -1 to 1 and is indexed y * kBivGridSide + x. Bounds are whole percents of that range,
 * multiplied by 0.01 before comparing. The map also needs the two densities, while bin selection
 * and counting use only diff. The drawing settings among the bcd_ globals reach the painters as a
 * BivDrawSettings copy.
 */
#include "Source/Analysis/Platforms/Comparison/BivariateDifference.h"

#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FRegionGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/Histogram2D.h"
#include "Source/Data/GraphingAlgsAndObjs/Smoothing.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

Boolean bcd_createUpper = true;
Boolean bcd_createMiddle = false;
Boolean bcd_createLower = true;
Boolean bcd_drawGated = false;
// Percents of the difference range: -20 and 20 stand for -0.2 and 0.2 in the grid.
SInt32 bcd_boundLo = -20;
SInt32 bcd_boundHi = 20;
SInt32 bcd_colorContrast = 2;
RGBColor bcd_colorUp = {0, 0, 65535};
RGBColor bcd_colorMid = {56797, 56797, 56797};
RGBColor bcd_colorLo = {65535, 0, 0};
RGBColor bcd_colorBack = {65535, 65535, 65535};
SString gateBaseName("BivDis Gate");
SString bcmd_gateBaseName("Sample");
Boolean copyDiffMatrixToClipboard = false;
BivCompDialog* sBCD = nullptr;
BivCompMapDialog* sBCMD = nullptr;

BivDrawSettings BivDrawSettings::FromGlobals()
{
    // The painters take this copy as a parameter and don't read the globals themselves.
    // bcd_colorContrast is not part of it, since the contrast exponent works on the grid values,
    // not on the colours.
    BivDrawSettings s;
    s.createUpper = bcd_createUpper;
    s.createMiddle = bcd_createMiddle;
    s.createLower = bcd_createLower;
    s.drawGated = bcd_drawGated;
    s.boundLo = bcd_boundLo;
    s.boundHi = bcd_boundHi;
    s.colorUp = bcd_colorUp;
    s.colorMid = bcd_colorMid;
    s.colorLo = bcd_colorLo;
    s.colorBack = bcd_colorBack;
    return s;
}

double BivContrastExponent(SInt32 item, double current)
{
    // An exponent below 1 lifts small differences: 0.04 becomes 0.2 with item 2 and about 0.45
    // with item 3. An unknown item keeps the current exponent.
    switch (item) {
        case 1: return 1.0;
        case 2: return 0.5;
        case 3: return 0.25;
        default: return current;
    }
}

namespace {

UInt16 BivRampChannel(UInt16 start, UInt16 end, float g)
{
    const float v = float(start) + (float(end) - float(start)) * g;
    // Clamped before the cast, because converting a float outside the UInt16 range is undefined; g
    // is not checked by the callers.
    return static_cast<UInt16>(std::clamp(v, 0.0f, 65535.0f));
}

RGBColor BivRamp(const RGBColor& from, const RGBColor& to, float g)
{
    return RGBColor{BivRampChannel(from.red, to.red, g), BivRampChannel(from.green, to.green, g),
                    BivRampChannel(from.blue, to.blue, g)};
}

}  // namespace

RGBColor GetDrawColor(float v, const RGBColor& lower, const RGBColor& middle, const RGBColor& upper)
{
    if (v > 0.0f)
        return BivRamp(middle, upper, v);
    // The lower ramp runs from lower to middle, hence 1 + v: -1 gives the pure lower colour and
    // -0.25 lies three quarters of the way to middle.
    if (v < 0.0f)
        return BivRamp(lower, middle, 1.0f + v);
    return middle;
}

RGBColor BivReadableTextColor(const RGBColor& c)
{
    // Only a colour that is light in all three channels turns black. The default middle grey,
    // 56797 in each, does; a full yellow with blue 0 stays.
    if (c.red > 48000 && c.green > 48000 && c.blue > 48000)
        return RGBColor{0, 0, 0};
    return c;
}

// ---- the difference grid ----

void BivDifference::ReleaseDensities()
{
    // Swapping with an empty vector gives the memory back, which clear() would not. BivPaintMap
    // and BivNormaliseWith need the densities, so release them only when neither will run again.
    std::vector<float>().swap(densA);
    std::vector<float>().swap(densB);
}

bool BivComputeDifference(std::vector<float>&& gridA, SInt32 nA, std::vector<float>&& gridB, SInt32 nB, double c,
                          BivDifference& out)
{
    // Checked before anything is written, so on false both the input grids and out are unchanged.
    if (nA <= 0 || nB <= 0 || gridA.size() != size_t(kBivGridBins) || gridB.size() != size_t(kBivGridBins))
        return false;
    std::vector<float> d(static_cast<size_t>(kBivGridBins));
    // Scales both sets to 65536 events so that sets of different size compare. A bin with 10 of
    // 1000 events and one with 40 of 4000 both become 655.36, and their difference is 0.
    const double fa = 65536.0 / double(nA);
    const double fb = 65536.0 / double(nB);
    // Starting both at 0 keeps hi >= 0 >= lo even when all differences have one sign.
    float hi = 0.0f, lo = 0.0f;
    for (size_t i = 0; i < d.size(); ++i) {
        gridA[i] = static_cast<float>(double(gridA[i]) * fa);
        gridB[i] = static_cast<float>(double(gridB[i]) * fb);
        d[i] = gridA[i] - gridB[i];
        hi = std::max(hi, d[i]);
        lo = std::min(lo, d[i]);
    }
    // Each sign is divided by its own extreme, so the largest becomes 1 and the smallest -1. A
    // positive v implies hi > 0 and a negative one lo < 0, so there is no division by zero, and
    // pow always gets a positive base. With hi = 400 and c = 0.5 a difference of 100 becomes 0.5.
    for (float& v : d) {
        if (v > 0.0f)
            v = static_cast<float>(std::pow(double(v) / double(hi), c));
        else if (v < 0.0f)
            v = static_cast<float>(-std::pow(double(v) / double(lo), c));
    }
    out.diff = std::move(d);
    out.densA = std::move(gridA);
    out.densB = std::move(gridB);
    // The extremes are kept as they were before scaling; BivNormaliseWith falls back on them as
    // divisors.
    out.max = hi;
    out.min = lo;
    return true;
}

namespace {

// The smoothed 256 x 256 histogram of one set; false when it cannot be made.
bool BivSetHistogram(const BivEventSet& set, const SString& xName, const SString& yName, GraphSpec* spec,
                     std::vector<float>& grid, SInt32& events)
{
    if (set.sample == nullptr)
        return false;
    GParameter* x = set.sample->FindParmByName(xName, true);
    GParameter* y = set.sample->FindParmByName(yName, true);
    if (x == nullptr || y == nullptr)
        return false;
    StPtrTNoCheck<GParameter*> parms(2);
    parms[0] = x;
    parms[1] = y;
    float* raw = nullptr;
    SInt32 onAxis = 0;
    events = 0;
    const OSErr err = Build2DHistogram(parms, spec, set.sample->GetGateMgr(), set.mask, kBivGridSide, kBivGridSide,
                                       events, raw, onAxis);
    // A failed build may still have handed back a buffer, so it is disposed of on this path too.
    if (err != noErr || raw == nullptr) {
        if (raw != nullptr)
            DisposePtr(reinterpret_cast<Ptr>(raw));
        return false;
    }
    // Smoothing works on the raw buffer and so comes before the copy. After the copy the buffer is
    // no longer needed and is disposed of here.
    Smooth(resolution256, raw, kBivGridSide, kBivGridSide);
    grid.assign(raw, raw + kBivGridBins);
    DisposePtr(reinterpret_cast<Ptr>(raw));
    return true;
}

}  // namespace

bool BivBuildDifference(const BivEventSet& a, const BivEventSet& b, const SString& xName, const SString& yName,
                        GraphSpec* spec, double c, BivDifference& out)
{
    std::vector<float> gridA, gridB;
    SInt32 nA = 0, nB = 0;
    // The event counts filled in here are what the grids are scaled by. If either histogram fails,
    // out is left untouched.
    if (!BivSetHistogram(a, xName, yName, spec, gridA, nA) || !BivSetHistogram(b, xName, yName, spec, gridB, nB))
        return false;
    return BivComputeDifference(std::move(gridA), nA, std::move(gridB), nB, c, out);
}

// ---- the pictures ----

namespace {

UInt32 BivARGB(const RGBColor& c)
{
    // Keeps the high byte of each 16-bit channel. The full alpha marks the pixel as painted, which
    // BivRecordMapPixels tests.
    return 0xFF000000u | (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | UInt32(c.blue >> 8);
}

RGBColor BivBinColor(float v, const BivDrawSettings& s)
{
    // Without gating the colour is a ramp over the whole range; with it each class has one flat
    // colour.
    if (!s.drawGated)
        return GetDrawColor(v, s.colorLo, s.colorMid, s.colorUp);
    const float lo = float(s.boundLo) * 0.01f;
    const float hi = float(s.boundHi) * 0.01f;
    // A bin whose class is switched off keeps the background. With bounds -20 and 20 a value of
    // 0.5 takes colorUp, -0.5 takes colorLo, and 0 takes colorMid only if MiddleCounts() holds.
    RGBColor color = s.colorBack;
    if (s.createUpper && v >= hi)
        color = s.colorUp;
    if (s.createLower && v < lo)
        color = s.colorLo;
    if (s.MiddleCounts() && lo <= v && v < hi)
        color = s.colorMid;
    return color;
}

}  // namespace

void BivPaintMap(const BivDifference& d, const BivDrawSettings& s, std::vector<UInt32>& argb)
{
    // Zero has no alpha, so without a grid or densities the whole map counts as unpainted.
    argb.assign(size_t(kBivGridBins), 0u);
    if (!d.HasGrid() || !d.HasDensities())
        return;
    const UInt32 back = BivARGB(s.colorBack);
    for (SInt32 y = 0; y < kBivGridSide; ++y)
        for (SInt32 x = 0; x < kBivGridSide; ++x) {
            const size_t i = size_t(y) * kBivGridSide + size_t(x);
            // A difference of 0 is ambiguous: both sets may be empty there or equally dense. Only
            // the densities tell them apart, and only the empty bin gets the background.
            const bool occupied = d.densA[i] != 0.0f || d.densB[i] != 0.0f;
            // Grid row 0 is the lowest y but pixel row 0 is the top, so the rows are flipped: with
            // 256 rows, y = 0 goes to row 255.
            argb[size_t(kBivGridSide - 1 - y) * kBivGridSide + size_t(x)] =
                occupied ? BivARGB(BivBinColor(d.diff[i], s)) : back;
        }
}

void BivRecordMapPixels(const std::vector<UInt32>& argb)
{
    if (argb.size() != size_t(kBivGridBins))
        return;
    // Unpainted pixels stay the no-fill white, which the copy leaves transparent.
    CMultiPlotBitMap bitmap(32, kBivGridSide, kBivGridSide, gColorOfNoFill);
    bitmap.BeginDrawing();
    for (SInt16 v = 0; v < kBivGridSide; ++v)
        for (SInt16 h = 0; h < kBivGridSide; ++h) {
            const UInt32 p = argb[size_t(v) * kBivGridSide + size_t(h)];
            if ((p >> 24) == 0)
                continue;
            // Times 257 spreads a byte over the full 16 bits, so 255 becomes 65535 and 221 becomes
            // 56797 again.
            const RGBColor c{UInt16(((p >> 16) & 0xFF) * 257), UInt16(((p >> 8) & 0xFF) * 257),
                             UInt16((p & 0xFF) * 257)};
            SetCPixel(h, v, &c);
        }
    bitmap.EndDrawing();
    // Top is 1, so the map lands one row below the top of the picture's coordinates.
    Rect where{1, 0, kBivGridSide + 1, kBivGridSide};
    sPicGraph.CopyBitmap(&bitmap, where);
}

Pic* BivDrawMapPicture(const BivDifference& d, const BivDrawSettings& s, SInt16 width, SInt16 height)
{
    // Returns null here; otherwise the caller receives ownership of the picture through release().
    if (!d.HasGrid() || !d.HasDensities())
        return nullptr;
    std::vector<UInt32> argb;
    BivPaintMap(d, s, argb);
    auto pic = std::make_unique<Pic>("bivCGraph2");
    Rect frame{0, 0, height, width};
    {
        // BivRecordMapPixels draws through sPicGraph, so it has to run while this object holds the
        // picture open. The block closes it before the picture is handed out.
        StPicOpen open(pic.get(), frame);
        BivRecordMapPixels(argb);
    }
    return pic.release();
}

Pic* BivDrawLegendPicture(const BivDrawSettings& s, SInt16 width, SInt16 height)
{
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(128, traits);
    const SInt32 W = width, H = height, ts = traits.size;
    auto pic = std::make_unique<Pic>("bivCLegend");
    Rect frame{0, 0, height, width};
    {
        StPicOpen open(pic.get(), frame);
        // At least 1, because the rows below divide by it.
        const SInt32 half = std::max<SInt32>(H / 2, 1);
        for (SInt32 i = 0; i < H; ++i) {
            // Runs from 1 at the top through 0 at the middle row. For H = 200, row 0 gives 1, row
            // 100 gives 0 and row 199 gives -0.99.
            const float v = float(H - i - half) / float(half);
            const RGBColor c = GetDrawColor(v, s.colorLo, s.colorMid, s.colorUp);
            sPicGraph.RGBForeColor(&c);
            sPicGraph.MoveTo(0, SInt16(i));
            // The ramp stops at W - 37 to leave room for the labels from W - 33 and the brackets
            // from W - 9 to W - 4.
            sPicGraph.LineTo(SInt16(W - 37), SInt16(i));
        }
        const RGBColor black{0, 0, 0};
        sPicGraph.RGBForeColor(&black);
        sPicGraph.TextFont(traits.fontNumber);
        sPicGraph.TextSize(traits.size);
        sPicGraph.TextFace(traits.style);
        const struct {
            const char* text;
            // The baseline of the label. Adding half the text size centres the inner labels
            // roughly on their rows, while the two end labels are moved inward to stay in the
            // picture.
            SInt32 v;
        } labels[] = {{"-100", H - 2}, {"-50", 3 * H / 4 + ts / 2}, {"0", H / 2 + ts / 2}, {"50", H / 4 + ts / 2},
                      {"100", ts}};
        for (const auto& l : labels) {
            sPicGraph.MoveTo(SInt16(W - 33), SInt16(l.v));
            SString(l.text).DrawText();
        }
        sPicGraph.PenSize(3, 3);
        // Maps a percent to a row, 100 to the top and -100 to H. For H = 200 a bound of 20 lies at
        // row 80 and -20 at row 120.
        const auto row = [H](SInt32 b) { return H * (100 - b) / 200; };
        const auto bracket = [&](const RGBColor& c, SInt32 top, SInt32 bottom) {
            sPicGraph.RGBForeColor(&c);
            sPicGraph.MoveTo(SInt16(W - 9), SInt16(top));
            sPicGraph.LineTo(SInt16(W - 4), SInt16(top));
            sPicGraph.LineTo(SInt16(W - 4), SInt16(bottom));
            sPicGraph.LineTo(SInt16(W - 9), SInt16(bottom));
        };
        // The offsets of 3 keep neighbouring brackets of the 3-pixel pen from touching. With H =
        // 200 and bounds -20 and 20 they span 0 to 77, 83 to 117 and 123 to 197.
        if (s.createUpper)
            bracket(s.colorUp, 0, row(s.boundHi) - 3);
        if (s.MiddleCounts())
            bracket(black, row(s.boundHi) + 3, row(s.boundLo) - 3);
        if (s.createLower)
            bracket(s.colorLo, row(s.boundLo) + 3, H - 3);
        sPicGraph.PenNormal();
    }
    return pic.release();
}

// ---- bins, gates and class statistics ----

std::vector<UInt8> BivSelectBins(const BivDifference& d, SInt32 lo, SInt32 hi)
{
    // Holds x and y as consecutive bytes, so the number of bins is half the size.
    std::vector<UInt8> cells;
    if (!d.HasGrid())
        return cells;
    const double L = double(float(lo)) * 0.01;
    const double U = double(float(hi)) * 0.01;
    for (SInt32 x = 0; x < kBivGridSide; ++x)
        for (SInt32 y = 0; y < kBivGridSide; ++y) {
            const double v = d.diff[size_t(y) * kBivGridSide + size_t(x)];
            // The lower limit is excluded and the upper included, so ranges that share a bound
            // never select the same bin twice.
            if (L < v && v <= U) {
                cells.push_back(UInt8(x));
                cells.push_back(UInt8(y));
            }
        }
    return cells;
}

void BivMakeTempGate(const BivDifference& d, FGateMgr* gates, SStringArray& names, SInt32 lo, SInt32 hi)
{
    if (gates == nullptr || !d.HasGrid())
        return;
    // An empty selection is still passed on, with a count of 0, so the temporary gate then covers
    // no bins.
    const std::vector<UInt8> cells = BivSelectBins(d, lo, hi);
    gates->TempRegionGate(cells.data(), SInt32(cells.size() / 2), names);
}

FRegionGate* BivMakeGate(const BivDifference& d, FPopulationNode* parent, SStringArray& names, const SString& base,
                         const SString& suffix, SInt32 lo, SInt32 hi)
{
    if (parent == nullptr || !d.HasGrid())
        return nullptr;
    std::vector<UInt8> cells = BivSelectBins(d, lo, hi);
    SString name(base);
    name.Append(" ").Append(suffix);
    return FRegionGate::CreateRegionGate(parent, name, cells.data(), SInt32(cells.size() / 2), names);
}

bool BivClassStats::ComputeFigures()
{
    // Cleared first, so that a false return leaves zeros and not old figures.
    sensA = specA = sensB = specB = 0.0f;
    if (nA <= 0 || nB <= 0)
        return false;
    // The upper class is taken as the test for A and the lower class as the test for B. With nA =
    // 200 and hiA = 150 sensA is 75; with nB = 100 and hiB = 10 specA is 90.
    sensA = float(100.0 * hiA / nA);
    specA = float(100.0 - 100.0 * hiB / nB);
    sensB = float(100.0 * loB / nB);
    specB = float(100.0 - 100.0 * loA / nA);
    return true;
}

void BivSampleNames(FSample* sample, const SString& xName, const SString& yName, SStringArray& names)
{
    const SString* axes[2] = {&xName, &yName};
    for (SInt32 k = 0; k < 2; ++k) {
        // Looks the axis up by descriptor and takes the parameter's own name; without a sample or
        // a match the given text is kept. Slot 0 is x and slot 1 is y, the order BivROCAnalysis
        // reads them in.
        GParameter* p = sample != nullptr ? sample->FindParmByDescriptor(*axes[k], true, false) : nullptr;
        names[k]->Assign(p != nullptr ? p->Name() : *axes[k]);
    }
}

SInt32 BivCountInClass(const BivDifference& d, const BivEventSet& set, SStringArray& names, SInt32 lo, SInt32 hi)
{
    FGateMgr* gates = set.sample != nullptr ? set.sample->GetGateMgr() : nullptr;
    if (gates == nullptr || !d.HasGrid())
        return 0;
    // The gate has to exist before the count below, which reaches it through the mask.
    BivMakeTempGate(d, gates, names, lo, hi);
    StMask mask(set.mask >= 0 ? GMM_NewMask(set.mask) : GMM_NewMask(SInt16(gates->GetMaskSize())));
    if (mask.Get() < 0)
        return 0;
    // Bit 0 brings in the temporary gate just made. It is set in a mask made for this call, so the
    // caller's mask index can be used again for the next class.
    GMM_ModifyBit(mask.Get(), 0, 1);
    return gates->Count(mask.Get());
}

bool BivComputeClassStats(const BivDifference& d, const BivEventSet& a, SInt32 nA, const BivEventSet& b, SInt32 nB,
                          SStringArray& names, SInt32 boundLo, SInt32 boundHi, BivClassStats& out)
{
    out = BivClassStats();
    if (!d.HasGrid() || a.sample == nullptr || b.sample == nullptr)
        return false;
    out.hiA = BivCountInClass(d, a, names, boundHi, 100);
    // Starts at -101 because the lower limit is excluded: with -100 the bin holding exactly -1,
    // the strongest negative difference, would be lost.
    out.loA = BivCountInClass(d, a, names, -101, boundLo);
    out.hiB = BivCountInClass(d, b, names, boundHi, 100);
    out.loB = BivCountInClass(d, b, names, -101, boundLo);
    out.nA = nA;
    out.nB = nB;
    return out.ComputeFigures();
}

bool BivComputeClassStats(const BivDifference& d, FPopulationNode* a, FPopulationNode* b, const SString& xName,
                          const SString& yName, SInt32 boundLo, SInt32 boundHi, BivClassStats& out)
{
    out = BivClassStats();
    if (!d.HasGrid() || a == nullptr || b == nullptr)
        return false;
    SStringArray names;
    // The names come from a's sample alone and are used for both sets.
    BivSampleNames(a->ParentSample(), xName, yName, names);
    // The StMask objects live until the return, so the plain indices in the event sets stay usable
    // throughout the counting.
    StMask maskA(a->GetFullMask()), maskB(b->GetFullMask());
    return BivComputeClassStats(d, BivEventSet{a->ParentSample(), maskA.Get()}, a->Count(true),
                                BivEventSet{b->ParentSample(), maskB.Get()}, b->Count(true), names, boundLo, boundHi,
                                out);
}

SString BivFormatPercent(float value)
{
    SString text;
    // Small positive values keep decimals so that they don't all collapse to a few whole numbers.
    // The rest is cut, not rounded: 87.9 gives "87%".
    if (value > 0.0f && value < 10.0f)
        text.Assign(value, SInt32(2));
    else
        text.Assign(SInt32(std::trunc(value)));
    text.Append("%");
    return text;
}

// ---- bounds ----

SInt32 BivSteppedBound(bool upper, bool small, bool up, SInt32 boundLo, SInt32 boundHi)
{
    const SInt32 c = upper ? boundHi : boundLo;
    // Each bound may move only as far as the other one, so a step cannot make them cross.
    const SInt32 low = upper ? boundLo : -100;
    const SInt32 high = upper ? 100 : boundHi;
    SInt32 step = 0;
    if (small) {
        step = up ? 1 : -1;
    } else {
        // A large step goes to the next multiple of 5. From 17 it adds 3 or subtracts 2, giving 20
        // or 15; from -17 it adds 2 or subtracts 3, giving -15 or -20.
        const SInt32 e = std::abs(c) % 5;
        if (e == 0)
            step = up ? 5 : -5;
        else if (up)
            step = c > 0 ? 5 - e : e;
        else
            step = c > 0 ? -e : -(5 - e);
    }
    // std::clamp is undefined when its low limit exceeds the high one, so the limits are ordered
    // first in case the bounds passed in are already crossed.
    return std::clamp(c + step, std::min(low, high), std::max(low, high));
}

bool BivBoundStepOfMessage(UInt32 message, bool& upper, bool& small, bool& up)
{
    static const struct {
        UInt32 message;
        bool upper, small, up;
    } kSteps[] = {{'HLgU', true, false, true},   {'HLgD', true, false, false}, {'HSmU', true, true, true},
                  {'HSmD', true, true, false},   {'LLgU', false, false, true}, {'LLgD', false, false, false},
                  {'LSmU', false, true, true},   {'LSmD', false, true, false}};
    // An unknown message returns false and leaves the three outputs as they were.
    for (const auto& s : kSteps)
        if (s.message == message) {
            upper = s.upper;
            small = s.small;
            up = s.up;
            return true;
        }
    return false;
}

BivRedraws BivRedrawsFor(const BivChanges& c, bool drawGated)
{
    BivRedraws r;
    // Bounds and class boxes change the map only when it is drawn gated; the ungated ramp ignores
    // them.
    r.map = c.axes || c.drawGated || c.colors || c.contrast || (drawGated && (c.bounds || c.createBoxes));
    r.legend = c.bounds || c.createBoxes || c.colors || c.contrast;
    // Contrast counts because the exponent changes which bins pass a bound. Colours and class
    // boxes don't affect the figures.
    r.statistics = c.axes || c.bounds || c.contrast;
    return r;
}

void BivPreferredAxes(const std::vector<SString>& items, SInt16& xItem, SInt16& yItem)
{
    const SInt32 n = SInt32(items.size());
    const auto startsWith = [](const SString& text, const char* prefix) {
        const size_t k = std::strlen(prefix);
        return size_t(text.Length()) >= k && std::memcmp(static_cast<const char*>(text), prefix, k) == 0;
    };
    // The prefixes are tried in order, so a tSNE pair wins over a PCA pair listed earlier. Item
    // numbers start at 1 while the vector starts at 0. With "FS-A", "tSNE1", "tSNE2" the match is
    // k = 2, giving y item 2 and x item 3.
    for (const char* prefix : {"tSNE", "LDA", "PCA"})
        for (SInt32 k = 1; k < n; ++k)
            if (startsWith(items[size_t(k - 1)], prefix)) {
                xItem = SInt16(k + 1);
                yItem = SInt16(k);
                return;
            }
    SInt32 ss = 0, fs = 0;
    for (SInt32 k = 1; k < n; ++k) {
        if (ss == 0 && startsWith(items[size_t(k - 1)], "SS"))
            ss = k;
        if (fs == 0 && startsWith(items[size_t(k - 1)], "FS"))
            fs = k;
    }
    // Both have to be found; one alone falls through to items 2 and 1.
    if (ss != 0 && fs != 0) {
        xItem = SInt16(ss);
        yItem = SInt16(fs);
    } else {
        xItem = 2;
        yItem = 1;
    }
}

// ---- the bound search ----

SString BivROCResult::AsText() const
{
    SString text("bound\tsensA\tspecA\tsensB\tspecB\r");
    for (const BivROCRow& r : rows) {
        text.Append(r.bound).Append('\t');
        for (float v : {r.sensA, r.specA, r.sensB}) text.Append(v, SInt32(0)).Append('\t');
        text.Append(r.specB, SInt32(0)).Append('\r');
    }
    return text;
}

std::vector<SInt32> BivEventsPerBin(FSample* sample, SInt32 mask, const SString& xName, const SString& yName)
{
    // Laid out like diff, so that BivSearchBounds can walk both with one index. Any failure below
    // returns all zeros.
    std::vector<SInt32> bins(size_t(kBivGridBins), 0);
    if (sample == nullptr)
        return bins;
    GParameter* xp = sample->FindParmByName(xName, true);
    GParameter* yp = sample->FindParmByName(yName, true);
    FGateMgr* gates = sample->GetGateMgr();
    if (xp == nullptr || yp == nullptr || gates == nullptr)
        return bins;
    // Bytes as the region gate reads them.
    const auto reader = [](GParameter* p) {
        const UInt16* data = p->GetDataPtr();
        const SInt32 shift = p->GetByteShift();
        // Raw data is read only when the object is exactly a GParameter; a derived class goes
        // through its GetByte.
        const bool direct = data != nullptr && typeid(*p) == typeid(GParameter);
        // Captures by value, because the returned reader outlives the locals of this lambda.
        return [=](SInt32 e) -> UInt8 {
            if (direct) {
                const UInt32 v = data[e];
                // A negative shift means shifting left. The cast keeps the low 8 bits: with shift
                // 8, 0xABCD becomes 0xAB.
                return static_cast<UInt8>(shift >= 0 ? v >> shift : v << -shift);
            }
            return p->GetByte(e);
        };
    };
    const auto bx = reader(xp);
    const auto by = reader(yp);
    // The shortest of the three counts, so no event is read past the end of either parameter.
    const SInt32 events = std::min<SInt32>(gates->GetTotalCount(),
                                           std::min<SInt32>(xp->GetNumEvents(), yp->GetNumEvents()));
    bool all = false, none = false;
    SInt32 slot = -1;
    if (gates->LoopingSetup(mask, all, none, slot) != noErr || none)
        return bins;
    for (SInt32 e = 0; e < events; ++e)
        if (all || gates->LoopingTest(e, slot))
            ++bins[size_t(by(e)) * kBivGridSide + size_t(bx(e))];
    // Gives back the slot obtained from LoopingSetup, and so has to follow the last LoopingTest.
    SMemberMgr::LoopingCleanup(slot);
    return bins;
}

void BivSearchBounds(const BivDifference& d, const std::vector<SInt32>& binsA, SInt32 nA,
                     const std::vector<SInt32>& binsB, SInt32 nB, BivROCResult& out)
{
    out = BivROCResult();
    if (!d.HasGrid() || nA <= 0 || nB <= 0 || binsA.size() != d.diff.size() || binsB.size() != d.diff.size())
        return;
    float bestUpper = -1.0f, bestLower = -1.0f;
    for (SInt32 b = -99; b <= 99; ++b) {
        const double bound = double(float(b)) * 0.01;
        SInt64 hiA = 0, hiB = 0, loA = 0, loB = 0;
        for (size_t i = 0; i < d.diff.size(); ++i) {
            const double v = d.diff[i];
            // Upper bounds are tried from 0 up and lower ones from 0 down; b = 0 serves both. The
            // comparisons match those in BivSelectBins, so a bound counts the same bins here as in
            // a gate.
            if (b >= 0 && v > bound) {
                hiA += binsA[i];
                hiB += binsB[i];
            }
            if (b <= 0 && v <= bound) {
                loA += binsA[i];
                loB += binsB[i];
            }
        }
        BivROCRow& r = out.rows[size_t(b + 99)];
        r.bound = b;
        // These are fractions from counts, not percents as in BivClassStats. For b < 0 nothing is
        // counted as upper, so the row shows sensA 0 and specA 1; for b > 0 the same holds for
        // sensB and specB.
        r.sensA = float(hiA) / float(nA);
        r.specA = 1.0f - float(hiB) / float(nB);
        r.sensB = float(loB) / float(nB);
        r.specB = 1.0f - float(loA) / float(nA);
        // Maximises sensitivity plus specificity, for example 0.75 + 0.9 = 1.65. Because of >=, a
        // tie goes to the later bound: the higher one here, and below the one nearer 0.
        if (b >= 0 && r.sensA + r.specA >= bestUpper) {
            bestUpper = r.sensA + r.specA;
            out.bestHi = b;
        }
        if (b <= 0 && r.sensB + r.specB >= bestLower) {
            bestLower = r.sensB + r.specB;
            out.bestLo = b;
        }
    }
}

bool BivROCAnalysis(const BivDifference& d, FPopulationNode* a, FPopulationNode* b, const SString& xName,
                    const SString& yName, BivROCResult& out)
{
    out = BivROCResult();
    if (!d.HasGrid() || a == nullptr || b == nullptr)
        return false;
    const SInt32 nA = a->Count(true), nB = b->Count(true);
    if (nA <= 0 || nB <= 0)
        return false;
    SStringArray names;
    BivSampleNames(a->ParentSample(), xName, yName, names);
    StMask maskA(a->GetFullMask()), maskB(b->GetFullMask());
    // Both sets are binned with the names found in a's sample, so their bins refer to the same
    // axes.
    const std::vector<SInt32> binsA = BivEventsPerBin(a->ParentSample(), maskA.Get(), *names[0], *names[1]);
    const std::vector<SInt32> binsB = BivEventsPerBin(b->ParentSample(), maskB.Get(), *names[0], *names[1]);
    BivSearchBounds(d, binsA, nA, binsB, nB, out);
    return true;
}
