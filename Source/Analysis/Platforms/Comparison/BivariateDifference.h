#pragma once
// The frequency difference of two event sets on two parameters, shared by
// the two bivariate comparison dialogs: the smoothed 256 x 256 densities of
// both sets scaled to a common total and subtracted, normalised to -1..1 and
// bent by a contrast exponent; its map and legend pictures; the bins a pair
// of bounds selects, which become temporary and final region gates; the
// class statistics and the search of the best separating bounds.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <array>
#include <memory>
#include <vector>

class FGateMgr;
class FPopulationNode;
class FRegionGate;
class FSample;
class GraphSpec;
class Pic;
class BivCompDialog;
class BivCompMapDialog;

inline constexpr SInt32 kBivGridSide = 256;
inline constexpr SInt32 kBivGridBins = kBivGridSide * kBivGridSide;

// ---- settings both dialogs start from and write back on closing ----
extern Boolean bcd_createUpper;
extern Boolean bcd_createMiddle;
extern Boolean bcd_createLower;
extern Boolean bcd_drawGated;
extern SInt32 bcd_boundLo;
extern SInt32 bcd_boundHi;
extern SInt32 bcd_colorContrast;
extern RGBColor bcd_colorUp;
extern RGBColor bcd_colorMid;
extern RGBColor bcd_colorLo;
extern RGBColor bcd_colorBack;
extern SString gateBaseName;
extern SString bcmd_gateBaseName;
extern Boolean copyDiffMatrixToClipboard;
// The open dialog of each kind; only one bivariate dialog is open at a time.
extern BivCompDialog* sBCD;
extern BivCompMapDialog* sBCMD;

// Longest gate base name kept.
inline constexpr SInt32 kBivGateBaseNameMax = 255;

// What a map and legend are drawn with.
struct BivDrawSettings {
    bool createUpper = true;
    bool createMiddle = false;
    bool createLower = true;
    bool drawGated = false;
    SInt32 boundLo = -20;
    SInt32 boundHi = 20;
    RGBColor colorUp{0, 0, 65535};
    RGBColor colorMid{56797, 56797, 56797};
    RGBColor colorLo{65535, 0, 0};
    RGBColor colorBack{65535, 65535, 65535};

    // From the shared globals.
    static BivDrawSettings FromGlobals();
    // The middle class counts only while the bounds differ.
    bool MiddleCounts() const { return createMiddle && boundLo != boundHi; }
};

// The exponent of contrast menu item 1, 2 or 3 (1, 0.5, 0.25); any other
// item leaves current.
double BivContrastExponent(SInt32 item, double current);

// The ramp colour of v: lower -> middle for v < 0, middle -> upper for v > 0.
RGBColor GetDrawColor(float v, const RGBColor& lower, const RGBColor& middle, const RGBColor& upper);

// A text colour that stays readable: one whose channels are all above 48000
// becomes black.
RGBColor BivReadableTextColor(const RGBColor& c);

// ---- the difference grid ----

// One event set: the events of mask in sample's gate manager.
struct BivEventSet {
    FSample* sample = nullptr;
    SInt32 mask = -1;
};

class BivDifference {
public:
    // Normalised, contrast-bent values in [-1, 1], index y * 256 + x.
    std::vector<float> diff;
    // The scaled densities; kept until the map is drawn, then released.
    std::vector<float> densA;
    std::vector<float> densB;
    // Largest and smallest difference before normalising (max >= 0 >= min).
    float max = 0.0f;
    float min = 0.0f;

    bool HasGrid() const { return diff.size() == size_t(kBivGridBins); }
    bool HasDensities() const { return densA.size() == size_t(kBivGridBins) && densB.size() == diff.size(); }
    void ReleaseDensities();
};

// Scales two smoothed grids of nA and nB events to the common total 65536,
// subtracts them and normalises with exponent c; the grids are moved into
// out as its densities. False (out untouched) when either set has no event
// or a grid is not 256 x 256: an empty set counts as absent.
bool BivComputeDifference(std::vector<float>&& gridA, SInt32 nA, std::vector<float>&& gridB, SInt32 nB, double c,
                          BivDifference& out);

// Builds both 2-D histograms of xName and yName (each sample's parameters,
// spec scaling the axes), smooths them and computes the difference. False
// when a sample lacks a parameter, a set is empty or a grid cannot be made.
bool BivBuildDifference(const BivEventSet& a, const BivEventSet& b, const SString& xName, const SString& yName,
                        GraphSpec* spec, double c, BivDifference& out);

// ---- the pictures ----

// The 256 x 256 map as ARGB pixels, row 0 the top (Y grows upwards): in
// class mode by class colour, else by the ramp; bins where neither density
// is set get the background colour. Needs the densities.
void BivPaintMap(const BivDifference& d, const BivDrawSettings& s, std::vector<UInt32>& argb);

// The map picture "bivCGraph2" of a width x height pane: the map's pixels
// at columns 0..255, rows 1..256. The caller owns it; nil without densities.
Pic* BivDrawMapPicture(const BivDifference& d, const BivDrawSettings& s, SInt16 width, SInt16 height);

// Records the 256 x 256 pixels (row 0 the top) into the open picture at
// columns 0..255, rows 1..256; pixels with alpha 0 stay transparent.
void BivRecordMapPixels(const std::vector<UInt32>& argb);

// The legend picture "bivCLegend" of a width x height pane; the caller owns it.
Pic* BivDrawLegendPicture(const BivDrawSettings& s, SInt16 width, SInt16 height);

// ---- bins, gates and class statistics ----

// The (x, y) byte pairs of the bins lo% < v <= hi%, x the outer loop.
std::vector<UInt8> BivSelectBins(const BivDifference& d, SInt32 lo, SInt32 hi);

// Makes the selected bins the temporary region gate (bit 0) of gates.
void BivMakeTempGate(const BivDifference& d, FGateMgr* gates, SStringArray& names, SInt32 lo, SInt32 hi);

// The region gate base + " " + suffix of the selected bins and its
// population under parent; nil when parent has no free gate bit.
FRegionGate* BivMakeGate(const BivDifference& d, FPopulationNode* parent, SStringArray& names, const SString& base,
                         const SString& suffix, SInt32 lo, SInt32 hi);

// The event counts behind the class statistics and their four figures in percent.
struct BivClassStats {
    SInt32 hiA = 0, loA = 0, hiB = 0, loB = 0;
    SInt32 nA = 0, nB = 0;
    float sensA = 0, specA = 0, sensB = 0, specB = 0;

    // The figures from the counts; false (figures 0) when a set is empty.
    bool ComputeFigures();
};

// The axis names as sample names them (by descriptor); a name it does not
// know is kept.
void BivSampleNames(FSample* sample, const SString& xName, const SString& yName, SStringArray& names);

// Events of the set in the class (lo, hi), counted through the temporary
// gate of its sample.
SInt32 BivCountInClass(const BivDifference& d, const BivEventSet& set, SStringArray& names, SInt32 lo, SInt32 hi);

// The class statistics of two event sets of nA and nB events, the axes
// named as their samples name them. False without a grid or with an empty set.
bool BivComputeClassStats(const BivDifference& d, const BivEventSet& a, SInt32 nA, const BivEventSet& b, SInt32 nB,
                          SStringArray& names, SInt32 boundLo, SInt32 boundHi, BivClassStats& out);

// Counts the events of each population in the upper class (boundHi, 100)
// and the lower class (-101, boundLo) through the temporary gate of its
// sample, with the axis names as the first population's sample names them.
// False without a grid or without both populations.
bool BivComputeClassStats(const BivDifference& d, FPopulationNode* a, FPopulationNode* b, const SString& xName,
                          const SString& yName, SInt32 boundLo, SInt32 boundHi, BivClassStats& out);

// A figure as the captions show it: two significant figures above 0 and
// below 10, else its integer part, then "%".
SString BivFormatPercent(float value);

// ---- bounds ----

// The bound stepped by the flags, kept within its range ([lo, 100] for the
// upper bound, [-100, hi] for the lower).
SInt32 BivSteppedBound(bool upper, bool small, bool up, SInt32 boundLo, SInt32 boundHi);

// The flags of a bound stepping message ('HLgU' ... 'LSmD'); false for others.
bool BivBoundStepOfMessage(UInt32 message, bool& upper, bool& small, bool& up);

// What a polling pass of a dialog found changed, and the work it asks for.
struct BivChanges {
    bool axes = false;         // X or Y parameter name
    bool drawGated = false;
    bool bounds = false;       // lower or upper bound
    bool createBoxes = false;  // create-upper, -lower, or -middle while the bounds differ
    bool colors = false;       // any of the four colours
    bool contrast = false;
};
struct BivRedraws {
    bool map = false;
    bool legend = false;
    bool statistics = false;
};
// Bounds and create boxes redraw the map only in class mode (drawGated).
BivRedraws BivRedrawsFor(const BivChanges& changes, bool drawGated);

// The initial axes from the X menu's item texts (item k is texts[k - 1]):
// item numbers of X and Y.
void BivPreferredAxes(const std::vector<SString>& items, SInt16& xItem, SInt16& yItem);

// ---- the bound search ----

struct BivROCRow {
    SInt32 bound = 0;
    float sensA = 0, specA = 0, sensB = 0, specB = 0;
};

struct BivROCResult {
    std::array<BivROCRow, 199> rows{};  // bounds -99 .. 99
    SInt32 bestLo = 0;
    SInt32 bestHi = 0;

    // The table as put on the clipboard: a heading line and one line a bound.
    SString AsText() const;
};

// Events per bin of one set, counted as region gates place them.
std::vector<SInt32> BivEventsPerBin(FSample* sample, SInt32 mask, const SString& xName, const SString& yName);

// The search over bounds -99..99 from the events per bin of both sets and
// their counts nA, nB (both positive); ties go to the larger bound.
void BivSearchBounds(const BivDifference& d, const std::vector<SInt32>& binsA, SInt32 nA,
                     const std::vector<SInt32>& binsB, SInt32 nB, BivROCResult& out);

// The search for two populations, with the axis names as the first
// population's sample names them. False without a grid, without both
// populations or with an empty one.
bool BivROCAnalysis(const BivDifference& d, FPopulationNode* a, FPopulationNode* b, const SString& xName,
                    const SString& yName, BivROCResult& out);
