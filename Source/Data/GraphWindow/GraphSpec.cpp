/*
 * Holds how one graph is drawn: type, flags, axes, limits, colours, text styles, event limit and
 * the vector transformation that places events in the plot. Colours and text styles are resolved
 * when read, from the graph's own values or from layout or graph preferences, so a graph without
 * its own follows later preference changes. Own text styles are positions in one table shared by
 * all graphs. InitGraphSpec sets the defaults that construction and copying build on, and SetType
 * must run before names and limits are stored because it may alter both.
 */
#include "Source/Data/GraphWindow/GraphSpec.h"

#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Parameters/SampleTypes.h"
#include "Source/Data/Parameters/ParameterKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// Graphs keep positions in this table, so an entry must hold its place and value as long as a
// graph refers to it. TraitsToTT therefore appends and does not rearrange.
TSArray<TextTraitsRecord> gTextTraitsArray;

namespace {

// Stands for "no colour chosen". GetDefaultPolygonStyle picks a contrasting colour when the
// preference holds it, and one unit of red keeps it distinct from true black.
constexpr RGBColor kNoFill = {1, 0, 0};

// The font name carries its length in byte 0. Comparing just that many characters keeps leftover
// bytes behind the name from making equal styles differ.
bool SameTraits(const TextTraitsRecord& a, const TextTraitsRecord& b)
{
    return a.size == b.size && SameRGBColor(a.color, b.color) && a.style == b.style &&
           a.justification == b.justification && a.mode == b.mode && a.fontNumber == b.fontNumber &&
           a.fontName[0] == b.fontName[0] && std::memcmp(a.fontName + 1, b.fontName + 1, a.fontName[0]) == 0;
}

// Both ends are excluded because GetScaledTransValue divides by the pivot and by one minus the
// pivot. NaN fails both comparisons and is refused too.
bool ValidPivot(float p) { return p > 0 && p < 1; }

bool ValidWindow(float min, float max) { return std::isfinite(min) && std::isfinite(max) && max > min; }

// Holds a computed position in 0..0.999; anything undefined goes to 0.
float ClampPosition(float v)
{
    // Written as a negation because NaN fails every comparison; a plain test for v < 0 would let
    // it through.
    if (!(v >= 0))
        return 0;
    // The result stays below 1, so multiplying it by a bin count of 256 gives at most 255.7, which
    // truncates to a valid bin.
    return v > 0.999f ? 0.999f : v;
}

struct TypeInfo {
    UInt32 type;
    const char* descriptor;
    SInt16 dimensions;
    SInt32 menuIndex;   // 0: none
};

// Error, undefined and contour share menu index 1, so turning either of the first two into an
// index and back gives contour.
constexpr TypeInfo kTypes[] = {
    {kGraphTypeError, "Plot", 2, 1},
    {kGraphTypeBlank, "Plot", 2, 0},
    {kGraphTypeUndefined, "Plot", 2, 1},
    {kGraphTypeDotPlot, "Dot plot", 2, 5},
    {kGraphTypeDensity, "Density graph", 2, 2},
    {kGraphTypeContour, "Contour graph", 2, 1},
    {kGraphTypePseudocolor, "Pseudo-color graph", 2, 4},
    {kGraphTypeZebra, "Zebra graph", 2, 3},
    {kGraphTypePolyChromatic, "PolyChromatic Plot", 2, 6},
    {kGraphTypeHistogram, "Histogram", 1, 7},
    {kGraphTypeCDF, "CDF", 1, 8},
    {kGraphTypeTimeSeries, "Time Series", 1, 9},
    {kGraphTypeCellCycle, "Plot", 1, 10},
    {kGraphTypeComparison, "Plot", 0, 0},
    {kGraphTypeProliferation, "Plot", 0, 0},
};

// Returns null for a type outside the table, and callers choose the fallback: Dimensions answers 0
// and GetDescriptor writes "Plot".
const TypeInfo* FindType(UInt32 type)
{
    for (const TypeInfo& t : kTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

// Flags 0x2, 0x1, 0x4 a type starts with.
UInt32 DefaultOptions(UInt32 type)
{
    // Density gets both flags, contour just smoothing, a dot plot just high resolution and a CDF
    // none. Neither branch adds outliers, so SetDefaultOptions switches them off.
    UInt32 flags = 0;
    if (type == kGraphTypeDensity || type == kGraphTypeContour || type == kGraphTypeZebra ||
        type == kGraphTypeHistogram)
        flags |= kGraphFlagSmoothing;
    if (type == kGraphTypeDotPlot || type == kGraphTypeDensity || type == kGraphTypePseudocolor ||
        type == kGraphTypeZebra || type == kGraphTypePolyChromatic)
        flags |= kGraphFlagHighResolution;
    return flags;
}

// Two automatic axes count as equal whatever limits they store, since those limits are not in
// force. The flags are compared as zero or non-zero, not by exact value.
bool SameScaling(const AxisScaling& a, const AxisScaling& b)
{
    if ((a.autoScale != 0) != (b.autoScale != 0))
        return false;
    return a.autoScale != 0 || (a.minimum == b.minimum && a.maximum == b.maximum);
}

}  // namespace

// ---- the text-traits table

void TraitsToTT(const TextTraitsRecord& traits, UInt16& index)
{
    // Searching before adding lets equal styles share one index, so the table grows with the
    // number of distinct styles and not with the number of graphs.
    const SInt32 n = gTextTraitsArray.GetCount();
    for (SInt32 i = 0; i < n; ++i)
        if (SameTraits(gTextTraitsArray[i], traits)) {
            index = static_cast<UInt16>(i);
            return;
        }
    // 16-bit indices address 65,536 styles; beyond that the last entry serves.
    if (n >= 65536) {
        index = 65535;
        return;
    }
    gTextTraitsArray.InsertItem(n, traits);
    index = static_cast<UInt16>(n);
}

// The index must come from TraitsToTT or from another graph's field. The caller receives a copy,
// so editing it leaves graphs with the same index unchanged.
void TTToTraits(UInt16 index, TextTraitsRecord& traits)
{
    AssertMsg_(index < gTextTraitsArray.GetCount(), "inTTIndex < gTextTraitsArray.GetCount()");
    traits = gTextTraitsArray[index];
}

// Mean difference of the three channels, from 0 to 65535. Black to yellow is (65535 + 65535 + 0) /
// 3 = 43690. The channels are widened first so that a difference can be negative.
SInt32 ColorDistance(const RGBColor& a, const RGBColor& b)
{
    return (std::abs(SInt32(a.red) - SInt32(b.red)) + std::abs(SInt32(a.green) - SInt32(b.green)) +
            std::abs(SInt32(a.blue) - SInt32(b.blue))) /
           3;
}

// ---- construction

GraphSpec::GraphSpec(GenericPreferences* prefs)
    : fScalings(std::make_unique<SwappableAxisScalingArray>()), fVectors(std::make_unique<SwappableParmTransArray>())
{
    InitGraphSpec(prefs);
}

// Defaults are set before the copy, so a null other still yields a usable graph: CopyFromGraphSpec
// returns at once in that case.
GraphSpec::GraphSpec(const GraphSpec* other, GenericPreferences* prefs)
    : fPrefs(prefs),
      fScalings(std::make_unique<SwappableAxisScalingArray>()),
      fVectors(std::make_unique<SwappableParmTransArray>())
{
    InitGraphSpec(prefs);
    CopyFromGraphSpec(other);
}

GraphSpec::~GraphSpec() = default;

// A null fPrefs means the application's set, looked up again on each call, so a replaced gPrefsMgr
// takes effect at once.
GenericPreferences* GraphSpec::GetPrefsSource() const { return fPrefs ? fPrefs : gPrefsMgr; }

const PreferencesRecord& GraphSpec::Pref(UInt32 id) const
{
    return PreferenceOrFactory(GetPrefsSource(), id);
}

// Any other set is borrowed, not owned, and must outlive this graph.
void GraphSpec::SetPrefsSource(GenericPreferences* prefs)
{
    // The application's set is followed by default; holding its address
    // could only outlive it.
    fPrefs = prefs == gPrefsMgr ? nullptr : prefs;
}

void GraphSpec::InitGraphSpec(GenericPreferences* prefs)
{
    // Must come first, because the Pref calls below read through the source it sets.
    SetPrefsSource(prefs);
    fTraitsSource = kGraphPrefsGraphPreferences;
    fColorSource = kGraphPrefsGraphPreferences;
    // The styles are stored although the source points at the preferences, so the three indices
    // are valid table positions from the start.
    TraitsToTT(Pref(GW_GraphAxesTextTraits).GW_GraphAxesTextTraits, fAxisTraits);
    fLabelTraits = fGateTraits = fAxisTraits;
    const UInt32 type = UInt32(Pref(GW_DefaultGraphType).GW_DefaultGraphType);
    const UInt32 flags = UInt32(Pref(GW_DefaultGraphFlags).GW_DefaultGraphFlags);
    SetType(type);
    SetFlags(flags);
    fWindowInfo = Rect{0, 0, 0, 0};
    SetGraph2DSave(type, flags);
    const SInt32 levels = Pref(GW_DefaultContourLevels).GW_DefaultContourLevels;
    // A preference of 0 levels is read as unset and becomes 20; a negative value passes through.
    SetLevels(levels != 0 ? levels : 20);
    // Follows SetType, whose CDF case writes limits for this same axis.
    SetYAxisLimits(0, 0, true);
    fEventsToDisplay = 0;
    fPivot = 0.25f;
    fForeColor = kBlack;
    fBackColor = kWhite;
    fVectors->Clear();
    ResetWindow();
    // Scaling type 0 marks a channel as unused; PCPlotInitialized and IsEqual rely on that.
    for (PCPlotParameter& c : fChannels) {
        c.scalingType = 0;
        c.priority = 0;
    }
}

// Makes a full copy but keeps this graph's own preference set, so colours and styles taken from
// preferences may resolve differently from those of other.
void GraphSpec::CopyFromGraphSpec(const GraphSpec* other)
{
    if (other == nullptr || other == this)
        return;
    InitGraphSpec(fPrefs);
    CopySingleGraphInfo(other, false);
}

// With forSubset the pivot, vectors and window are left as they are in this graph, and some flags
// come from the defaults instead of from other.
void GraphSpec::CopySingleGraphInfo(const GraphSpec* other, bool forSubset)
{
    if (other == nullptr || other == this)
        return;
    // Goes before the names and scalings because it can empty the y name and clamp the CDF limits.
    // In the reverse order it would change what was just copied.
    SetType(other->fType);
    SetFlags(other->fFlags);
    fAxisNames = other->fAxisNames;
    fOverrideLabels = other->fOverrideLabels;
    fScalings->CopyFrom(*other->fScalings);
    SetGraph2DSave(other->fSaved2DType, other->fSaved2DFlags);
    SetLevels(other->fLevels);
    SetGraphSizesInfo(other->fWindowInfo);
    // Copying the bare indices is enough, since both graphs use the same style table.
    fAxisTraits = other->fAxisTraits;
    fLabelTraits = other->fLabelTraits;
    fGateTraits = other->fGateTraits;
    SetDefaultTraits(other->fTraitsSource);
    SetForeColor(other->fForeColor);
    SetBackColor(other->fBackColor);
    SetColorSource(other->fColorSource);
    fEventsToDisplay = other->fEventsToDisplay;
    if (forSubset) {
        constexpr UInt32 kTicksAndNumbers = 0x1B00;
        const UInt32 defaults = UInt32(PreferenceOrFactory(nullptr, GW_DefaultGraphFlags).GW_DefaultGraphFlags);
        // Replaces just the masked bits. With flags 0x1F05 and defaults 0x0300, the first part
        // leaves 0x0405 and the result is 0x0705.
        fFlags = (fFlags & ~kTicksAndNumbers) | (defaults & kTicksAndNumbers);
        // More than two names would make Dimensions answer the name count instead of the type's
        // own dimensions.
        if (fAxisNames.GetCount() > 2)
            fAxisNames.RemoveItemsAfter(1);
    } else {
        fPivot = other->fPivot;
        fVectors->CopyFrom(*other->fVectors);
        fXMin = other->fXMin;
        fXMax = other->fXMax;
        fYMin = other->fYMin;
        fYMax = other->fYMax;
    }
    for (SInt32 i = 0; i < 3; ++i)
        fChannels[i] = other->fChannels[i];
    fPCSourcePath.Assign(other->fPCSourcePath);
}

void GraphSpec::SetGraphSpec(const SString& xName, const SString& yName, UInt32 type, UInt32 flags,
                             SInt32 levels)
{
    InitGraphSpec(GetPrefsSource());
    // The type is set before the names because SetType empties the y name of one-dimensional
    // types; yName is stored afterwards even for those.
    SetType(type);
    SetFlags(flags);
    SetXAxisName(xName);
    SetYAxisName(yName);
    // The saved pair comes from the preferences and not from the arguments, so a later
    // SetStyle(true) on a one-dimensional graph leads to the preferred type.
    SetGraph2DSave(UInt32(Pref(GW_DefaultGraphType).GW_DefaultGraphType),
                   UInt32(Pref(GW_DefaultGraphFlags).GW_DefaultGraphFlags));
    SetLevels(levels);
    SetYAxisLimits(0, 0, true);
    // InitGraphSpec resets just the y limits, so the x limits need their own reset here.
    SetXAxisLimits(0, 0, true);
    SetGraphSizesInfo(Rect{0, 0, 0, 0});
}

// ---- type, flags, levels

bool GraphSpec::SetType(UInt32 type)
{
    const bool changed = type != fType;
    fType = type;
    // Keeps the y limits within 0 to 100 and about 0.01 or more apart. Limits -5 and 120 become 0
    // and 100; 120 and 130 become 99.99 and 100. The minimum is settled first because the maximum
    // is measured from it. The automatic flag is passed on unchanged.
    if (type == kGraphTypeCDF) {
        AxisScaling y = Scaling(1);
        if (double(y.minimum) < 0)
            y.minimum = 0;
        if (double(y.minimum) > 99.99)
            y.minimum = 99.99f;
        if (double(y.maximum) < double(y.minimum) + 0.01)
            y.maximum = float(double(y.minimum) + 0.01);
        if (y.maximum > 100)
            y.maximum = 100;
        SetLimits(1, y.minimum, y.maximum, y.autoScale != 0);
    }
    // These types have no y parameter, so the name is dropped. Going back to two dimensions needs
    // the y name to be set again; SetStyle does not bring it back.
    if (Dimensions(type) == 1 && type != kGraphTypeTimeSeries)
        SetYAxisName(SString());
    return changed;
}

bool GraphSpec::SetFlags(UInt32 flags)
{
    const bool changed = flags != fFlags;
    fFlags = flags;
    return changed;
}

// A negative value stands for logarithmic levels: GetDescriptor writes "log" for it and
// GraphSupportsOption then refuses outliers on a contour.
bool GraphSpec::SetLevels(SInt32 levels)
{
    const bool changed = levels != fLevels;
    fLevels = levels;
    return changed;
}

bool GraphSpec::SetGraphSizesInfo(const Rect& r)
{
    const bool changed = r.top != fWindowInfo.top || r.left != fWindowInfo.left ||
                         r.bottom != fWindowInfo.bottom || r.right != fWindowInfo.right;
    fWindowInfo = r;
    return changed;
}

// Call with false before leaving a two-dimensional type, and with true to return to it. Once the
// graph is one-dimensional a save does nothing, so going from histogram to CDF keeps the
// remembered pseudocolor or dot plot.
void GraphSpec::SetStyle(bool restore)
{
    if (restore && Dimensions() == 1) {
        SetType(fSaved2DType);
        SetFlags(fSaved2DFlags);
    } else if (!restore && Dimensions() != 1) {
        SetGraph2DSave(fType, fFlags);
    }
}

void GraphSpec::SetDefaultOptions()
{
    const UInt32 wanted = DefaultOptions(fType);
    // Flips a bit just where it differs from the wanted state, so flags outside these three keep
    // their values. A density graph showing outliers loses them and ends with smoothing and high
    // resolution on.
    for (UInt32 bit : {kGraphFlagSmoothing, kGraphFlagOutliers, kGraphFlagHighResolution})
        if ((fFlags & bit) != (wanted & bit))
            fFlags ^= bit;
    SetLevels(20);
}

// A list of more than two axis names overrides the type: a dot plot with five names answers 5, and
// with two names it answers 2.
SInt16 GraphSpec::Dimensions() const
{
    const SInt32 n = fAxisNames.GetCount();
    return n > 2 ? SInt16(n) : Dimensions(fType);
}

SInt16 GraphSpec::Dimensions(UInt32 type)
{
    const TypeInfo* t = FindType(type);
    return t ? t->dimensions : 0;
}

// Contour and zebra start with smoothing on in DefaultOptions but do not offer it as a choice. The
// levels argument matters just for outliers on a contour, which need a count of 0 or more.
bool GraphSpec::GraphSupportsOption(UInt32 type, UInt32 option, SInt32 levels)
{
    if (type == 0)
        return true;
    if (type == kGraphTypeTimeSeries || type == kGraphTypeCellCycle)
        return false;
    switch (option) {
    case kGraphOptionSmoothing:
        return type != kGraphTypeDotPlot && type != kGraphTypeZebra && type != kGraphTypeContour &&
               type != kGraphTypePolyChromatic;
    case kGraphOptionHighResolution:
        return Dimensions(type) == 2;
    case kGraphOptionOutliers:
        return (type == kGraphTypeContour && levels >= 0) || type == kGraphTypeDensity ||
               type == kGraphTypePseudocolor || type == kGraphTypeZebra;
    case kGraphOption20Levels:
    case kGraphOption10Levels:
    case kGraphOption50Levels:
    case kGraphOptionLogLevels:
        return type == kGraphTypeContour;
    case kGraphOptionPCPlot:
        return type == kGraphTypePolyChromatic;
    default:
        return false;
    }
}

// Requires a type with a menu entry. Blank, comparison and proliferation have index 0 and fail the
// check, as do types missing from the table.
SInt32 GraphSpec::GetIndexedType(UInt32 type)
{
    const TypeInfo* t = FindType(type);
    AssertMsg_(t != nullptr && t->menuIndex != 0, "false");
    return t->menuIndex;
}

// Reverses the menu indices of kTypes for 1 to 8, so the order here must match that table. Time
// series (9) and cell cycle (10) are outside the accepted range.
UInt32 GraphSpec::ConvertIndexToType(SInt32 index)
{
    static constexpr UInt32 kByIndex[] = {kGraphTypeContour, kGraphTypeDensity,   kGraphTypeZebra,
                                          kGraphTypePseudocolor, kGraphTypeDotPlot, kGraphTypePolyChromatic,
                                          kGraphTypeHistogram, kGraphTypeCDF};
    AssertMsg_(index >= 1 && index <= 8, "false");
    return kByIndex[index - 1];
}

// ---- axes

SString GraphSpec::GetXAxisName() const { return GetGraphParameterName(0); }

// A one-dimensional graph reports no y name even if one is stored, except for a time series.
// GetGraphParameterName(1) returns the stored name regardless.
SString GraphSpec::GetYAxisName() const
{
    if (Dimensions() > 1 || fType == kGraphTypeTimeSeries)
        return GetGraphParameterName(1);
    return SString();
}

// The result ignores case but the name is stored in any case: changing "fl1" to "FL1" returns
// false and still takes the new spelling.
bool GraphSpec::SetXAxisName(const SString& name)
{
    const bool changed = !AxisNameIsCaseless(0, name);
    fAxisNames[0]->Assign(name);
    return changed;
}

bool GraphSpec::SetYAxisName(const SString& name)
{
    const bool changed = !AxisNameIsCaseless(1, name);
    fAxisNames[1]->Assign(name);
    return changed;
}

// Whether the axis's name is name, ignoring case (an axis past the list
// has an empty name).
bool GraphSpec::AxisNameIsCaseless(SInt32 index, const SString& name) const
{
    if (index < 0 || index >= fAxisNames.GetCount())
        return SString32().IsEqualCaseless(name);
    return fAxisNames[index]->IsEqualCaseless(name);
}

SString GraphSpec::GetGraphParameterName(SInt32 index) const
{
    if (index < 0 || index >= fAxisNames.GetCount())
        return SString();
    return *fAxisNames[index];
}

// An empty text means there is no override, which is how the label getters know to use the
// caller's default.
SString GraphSpec::Label(SInt32 index) const
{
    return index < fOverrideLabels.GetCount() ? *fOverrideLabels[index] : SString();
}

SString GraphSpec::GetXAxisLabel(const SString& defaultLabel) const
{
    const SString label = Label(0);
    return label.Length() > 0 ? label : defaultLabel;
}

SString GraphSpec::GetYAxisLabel(const SString& defaultLabel) const
{
    const SString label = Label(1);
    return label.Length() > 0 ? label : defaultLabel;
}

// Empties the texts and keeps the entries, which the label getters treat the same as a missing
// override.
void GraphSpec::ClearOverrides()
{
    for (SInt32 i = 0; i < fOverrideLabels.GetCount(); ++i)
        fOverrideLabels[i]->Assign("");
}

bool GraphSpec::GetAutoX() const { return Scaling(0).autoScale != 0; }

bool GraphSpec::GetAutoY() const { return Scaling(1).autoScale != 0; }

SInt32 GraphSpec::GetScalingCount() const { return fScalings->GetCount(); }

// An axis past the list reads as fixed with both limits 0, not as automatic. The result is a copy,
// so changes must go back through SetLimits, as SetType does.
AxisScaling GraphSpec::Scaling(SInt32 index) const
{
    if (index < fScalings->GetCount())
        return (*fScalings)[index];
    return AxisScaling{0, {0, 0, 0}, 0, 0};
}

void GraphSpec::GetXAxisLimits(float& min, float& max) const
{
    min = Scaling(0).minimum;
    max = Scaling(0).maximum;
}

void GraphSpec::GetYAxisLimits(float& min, float& max) const
{
    min = Scaling(1).minimum;
    max = Scaling(1).maximum;
}

bool GraphSpec::SetLimits(SInt32 index, float min, float max, bool autoScale)
{
    const AxisScaling zero{0, {0, 0, 0}, 0, 0};
    // Setting y on an empty list first creates x as a fixed axis with limits 0 and 0.
    while (fScalings->GetCount() <= index)
        fScalings->InsertItem(fScalings->GetCount(), zero);
    AxisScaling& s = (*fScalings)[index];
    const bool wasAuto = s.autoScale != 0;
    // When switching to automatic, just the switch counts as a change: new limits on an axis that
    // was already automatic are stored but return false.
    const bool changed = autoScale ? !wasAuto : (wasAuto || s.minimum != min || s.maximum != max);
    s.autoScale = autoScale ? 1 : 0;
    s.minimum = min;
    s.maximum = max;
    return changed;
}

// ---- colours and styles

RGBColor GraphSpec::GetForeColor() const
{
    switch (fColorSource) {
    case kGraphPrefsOwnValues: return fForeColor;
    case kGraphPrefsLayoutPreferences: return Pref(LE_GraphForeColor).LE_GraphForeColor;
    default: return Pref(GW_GraphForeColor).GW_GraphForeColor;
    }
}

RGBColor GraphSpec::GetBackColor() const
{
    switch (fColorSource) {
    case kGraphPrefsOwnValues: return fBackColor;
    case kGraphPrefsLayoutPreferences: return Pref(LE_GraphBackColor).LE_GraphBackColor;
    default: return Pref(GW_GraphBackColor).GW_GraphBackColor;
    }
}

// Colours the graph owns stay in force; just the choice between the two preference groups moves.
// The same rule holds for the text styles in SetTraitsForLayouts.
void GraphSpec::SetColorSourceForLayouts()
{
    if (fColorSource != kGraphPrefsOwnValues)
        fColorSource = kGraphPrefsLayoutPreferences;
}

void GraphSpec::SetColorSourceForGraphs()
{
    if (fColorSource != kGraphPrefsOwnValues)
        fColorSource = kGraphPrefsGraphPreferences;
}

TextTraitsRecord GraphSpec::GetAxisTraits() const
{
    TextTraitsRecord t;
    switch (fTraitsSource) {
    case kGraphPrefsOwnValues: TTToTraits(fAxisTraits, t); return t;
    case kGraphPrefsLayoutPreferences: return Pref(LE_GraphAxesTraits).LE_GraphAxesTraits;
    default: return Pref(GW_GraphAxesTextTraits).GW_GraphAxesTextTraits;
    }
}

TextTraitsRecord GraphSpec::GetAxisLabelTraits() const
{
    TextTraitsRecord t;
    switch (fTraitsSource) {
    case kGraphPrefsOwnValues: TTToTraits(fLabelTraits, t); return t;
    case kGraphPrefsLayoutPreferences: return Pref(LE_GraphLabelTraits).LE_GraphLabelTraits;
    default:
        t = Pref(GW_GraphAxesTextTraits).GW_GraphAxesTextTraits;
        // Graph preferences supply one style for axes and labels; labels take it without its
        // colour.
        t.color = kNoFill;
        return t;
    }
}

TextTraitsRecord GraphSpec::GetGateAnnotationTraits() const
{
    TextTraitsRecord t;
    switch (fTraitsSource) {
    case kGraphPrefsOwnValues: TTToTraits(fGateTraits, t); return t;
    case kGraphPrefsLayoutPreferences: return Pref(LE_GraphStatTraits).LE_GraphStatTraits;
    default: return Pref(GW_GraphGateFrequencyTextTraits).GW_GraphGateFrequencyTextTraits;
    }
}

// The three arguments share one type and run gate, label, axis, so a swapped pair compiles
// unnoticed. Afterwards the graph owns its styles, and preference changes no longer reach them.
void GraphSpec::SetGraphTraits(const TextTraitsRecord& gateTraits, const TextTraitsRecord& labelTraits,
                               const TextTraitsRecord& axisTraits)
{
    fTraitsSource = kGraphPrefsOwnValues;
    TraitsToTT(gateTraits, fGateTraits);
    TraitsToTT(labelTraits, fLabelTraits);
    TraitsToTT(axisTraits, fAxisTraits);
}

void GraphSpec::SetTraitsForLayouts()
{
    if (fTraitsSource != kGraphPrefsOwnValues)
        fTraitsSource = kGraphPrefsLayoutPreferences;
}

void GraphSpec::SetTraitsForGraphs()
{
    if (fTraitsSource != kGraphPrefsOwnValues)
        fTraitsSource = kGraphPrefsGraphPreferences;
}

// ---- events

SInt32 GraphSpec::EventsToDisplay(SInt32 available) const
{
    if (TestFlag(kGraphFlagDrawAllEvents))
        return available;
    // The sign carries the meaning: 0 follows the preference, a positive value is a count and a
    // negative one a percentage. With 8000 events available, -25 gives 2000 and 500 gives 500.
    const float x = fEventsToDisplay;
    SInt64 limit;
    if (x == 0) {
        limit = Pref(GW_DefaultDotsToDraw).GW_DefaultDotsToDraw;
        // The product needs 64 bits: 50,000,000 events at 50 percent make 2,500,000,000 before the
        // division, more than a 32-bit integer holds.
        if (Pref(GW_DefaultDotsToDrawIsPercent).GW_DefaultDotsToDrawIsPercent)
            limit = SInt64(available) * limit / 100;
    } else if (x > 0) {
        limit = x >= 2147483647.0f ? SInt64(2147483647) : SInt64(x);
    } else {
        const double v = double(float(available) * -x) * 0.01;
        limit = v >= 2147483647.0 ? SInt64(2147483647) : SInt64(v);
    }
    // A negative preference draws nothing, and the next line keeps the result from exceeding the
    // events at hand.
    if (limit < 0)
        limit = 0;
    return limit < available ? SInt32(limit) : available;
}

// ---- presentation

bool GraphSpec::StoreBitmap() const
{
    return fType != kGraphTypeHistogram && fType != kGraphTypeCDF && fType != kGraphTypeTimeSeries &&
           fType != kGraphTypeBlank && fType != kGraphTypeError;
}

bool GraphSpec::ShouldExportPict() const
{
    if (fType == kGraphTypeHistogram || fType == kGraphTypeCDF || fType == kGraphTypeTimeSeries)
        return true;
    return fType == kGraphTypeContour && !TestFlag(kGraphFlagOutliers);
}

bool GraphSpec::SimpleDisplay(SInt32) const
{
    // Types without dimensions in kTypes, such as comparison and proliferation, and types missing
    // from it fail this check.
    AssertMsg_(Dimensions(fType) != 0, "false");
    return true;
}

bool GraphSpec::CanExportPict(SInt32) const
{
    return ShouldExportPict() || Pref(QY_UseVectorGraphics).QY_UseVectorGraphics;
}

RGBColor GraphSpec::GetDefaultPolygonStyle(SInt16& penWidth) const
{
    penWidth = Pref(GW_DefaultGatePenWidth).GW_DefaultGatePenWidth;
    RGBColor color = Pref(GW_DefaultGateColor).GW_DefaultGateColor;
    if (!SameRGBColor(color, kNoFill))
        return color;
    // From here the colour must stand out from the graph. On a white background the distance to
    // black is 65535, so it is not dark; with black foreground, blue is 21845 away, above 8191,
    // and is chosen. A pure blue foreground has distance 0 and gets red instead.
    const bool dark = ColorDistance(GetBackColor(), kBlack) <= 32767;
    if (fType == kGraphTypePseudocolor)
        return dark ? kWhite : RGBColor{65535, 0, 65535};
    if (dark) {
        const RGBColor yellow = {65535, 65535, 0};
        return ColorDistance(GetForeColor(), yellow) <= 8191 ? RGBColor{0, 65535, 65535} : yellow;
    }
    const RGBColor blue = {0, 0, 65535};
    return ColorDistance(GetForeColor(), blue) <= 8191 ? RGBColor{65535, 0, 0} : blue;
}

void GraphSpec::GetDescriptor(SString& text, bool withOptions, bool)
{
    const UInt32 type = fType;
    const TypeInfo* t = FindType(type);
    text.Assign(t ? t->descriptor : "Plot");
    if (withOptions) {
        bool any = false;
        // The first item opens the bracket and later ones add a comma, as in "Density graph
        // (outliers, unsmoothed)"; without items no bracket is written.
        auto item = [&](const char* s) {
            text.Append(any ? ", " : " (");
            text.Append(s);
            any = true;
        };
        if (type == kGraphTypeContour && fLevels < 0)
            item("log");
        if (GraphSupportsOption(kGraphOptionOutliers) && TestFlag(kGraphFlagOutliers))
            item("outliers");
        // Reported when the flag is off, unlike its neighbours, since smoothing is the expected
        // state where it can be chosen.
        if (GraphSupportsOption(kGraphOptionSmoothing) && !TestFlag(kGraphFlagSmoothing))
            item("unsmoothed");
        if (GraphSupportsOption(kGraphOptionHighResolution) && TestFlag(kGraphFlagHighResolution))
            item("high res");
        if (any)
            text.Append(")");
    }
    // Even with an unchanged type this repeats SetType's effects on the CDF limits and on the y
    // name of one-dimensional types.
    SetType(type);
}

void GraphSpec::GraphNameAxes(SString& text, bool withOptions, bool flag)
{
    GetDescriptor(text, withOptions, flag);
    text.Append(" of ");
    if (Dimensions() == 1) {
        const SString x = GetXAxisName();
        text.Append(x.Length() > 0 ? x : GetGraphParameterName(1));
    } else {
        // The y name comes first: x "FL1" and y "FL2" on a dot plot give "Dot plot of FL2 vs.
        // FL1". Earlier content of text is replaced by GetDescriptor.
        text.Append(GetYAxisName());
        text.Append(" vs. ");
        text.Append(GetXAxisName());
    }
}

// Compares a chosen set of settings, not every field: override labels, text styles and window size
// do not count, and levels count just for contours.
bool GraphSpec::IsEqual(const GraphSpec* other) const
{
    if (other == nullptr)
        return false;
    if (!(fAxisNames == other->fAxisNames))
        return false;
    if (fType != other->fType || fFlags != other->fFlags)
        return false;
    if (fType == kGraphTypeContour && fLevels != other->fLevels)
        return false;
    // Resolved colours are compared, so a graph with its own black equals one that gets black from
    // the preferences.
    if (!SameRGBColor(GetForeColor(), other->GetForeColor()) || !SameRGBColor(GetBackColor(), other->GetBackColor()))
        return false;
    if (fEventsToDisplay != other->fEventsToDisplay)
        return false;
    if (Dimensions() == 1 && !SameScaling(Scaling(1), other->Scaling(1)))
        return false;
    if (fType == kGraphTypeTimeSeries && !SameScaling(Scaling(0), other->Scaling(0)))
        return false;
    if (UsesTransformedParms() != other->UsesTransformedParms())
        return false;
    if (UsesTransformedParms() && !CompareTransformTo(*other->fVectors, other->fPivot, other->fXMin,
                                                      other->fXMax, other->fYMin, other->fYMax))
        return false;
    if (fType == kGraphTypePolyChromatic) {
        for (SInt32 i = 0; i < 3; ++i) {
            const PCPlotParameter& a = fChannels[i];
            const PCPlotParameter& b = other->fChannels[i];
            if (a.scalingType != b.scalingType)
                return false;
            // The name and priority of an unused channel are ignored, so leftovers there do not
            // make two graphs differ.
            if (a.scalingType != 0 && (!a.name.IsEqual(b.name) || a.priority != b.priority))
                return false;
        }
        if (!fPCSourcePath.IsEqual(other->fPCSourcePath))
            return false;
    }
    return true;
}

void GraphSpec::Transpose()
{
    if (Dimensions() < 2)
        return;
    // Both names are copied out before either is written; otherwise the first setter would destroy
    // the name the second needs. The labels follow the same pattern.
    const SString x = GetGraphParameterName(0), y = GetGraphParameterName(1);
    SetXAxisName(y);
    SetYAxisName(x);
    const SString lx = Label(0), ly = Label(1);
    SetXAxisLabel(ly);
    SetYAxisLabel(lx);
    // The window and the vector factors are exchanged together, so each event lands at its
    // mirrored position. Swapping just one of them would shift the events.
    SetTransformMinMax(fYMin, fYMax, fXMin, fXMax);
    for (SInt32 i = 0; i < fVectors->GetCount(); ++i)
        std::swap((*fVectors)[i].XFactor, (*fVectors)[i].YFactor);
}

// ---- vector transformation

bool GraphSpec::UsesNonOrthogonalTransformedParms() const
{
    // False for no vectors or for the plain pair (1, 0) and (0, 1) with pivots equal to fPivot. In
    // that case the formula in GetScaledTransValue leaves values unchanged apart from rounding, so
    // the axes still show the parameters themselves.
    const SInt32 n = fVectors->GetCount();
    if (n > 2)
        return true;
    for (SInt32 i = 0; i < n; ++i) {
        const ParameterTransformation& v = (*fVectors)[i];
        if (v.Pivot != fPivot)
            return true;
        if (i == 0 && (v.XFactor != 1 || v.YFactor != 0))
            return true;
        if (i == 1 && (v.XFactor != 0 || v.YFactor != 1))
            return true;
    }
    return false;
}

bool GraphSpec::UsesScaledTransformedAxes() const
{
    // True when the window cuts into 0..1 on some side: 0.2 to 1 does, while the reset window and
    // a wider one such as -1 to 2 do not.
    return fXMin > 0 || fXMax < 1 || fYMin > 0 || fYMax < 1;
}

void GraphSpec::AdjustOptionsForTransforms()
{
    // Together these are the 0x3F00 bits that SetTransformations sets. They are added here without
    // saving the earlier flags.
    if (UsesNonOrthogonalTransformedParms())
        fFlags |= 0x700 | 0x3800;
}

void GraphSpec::SetTransformations(StPtrTNoCheck<ParameterTransformation>& triples)
{
    SetTransformations(triples.Get(), triples.GetCount());
}

void GraphSpec::SetTransformations(const ParameterTransformation* triples, SInt32 count)
{
    // The flags are saved just on the way into a transformation. Saving again when vectors are
    // replaced would store the already altered flags, and ClearTransformations could not bring the
    // earlier ones back.
    if (UsesTransformedParms()) {
        fVectors->Clear();
    } else {
        fSaved2DFlags = fFlags;
        fFlags |= 0x3F00;
    }
    for (SInt32 i = 0; i < count && triples != nullptr; ++i) {
        // Works on a copy so the caller's array stays untouched. An invalid pivot takes fPivot, so
        // set the graph's pivot before the vectors.
        ParameterTransformation v = triples[i];
        // A pivot outside 0..1 would divide by zero per event.
        if (!ValidPivot(v.Pivot))
            v.Pivot = fPivot;
        if (i < fVectors->GetCount())
            (*fVectors)[i] = v;
        else
            fVectors->InsertItem(fVectors->GetCount(), v);
    }
}

void GraphSpec::ClearTransformations()
{
    fVectors->Clear();
    // Restores the flags from before the first SetTransformations. This happens even without
    // vectors, so call it on a graph that has them. The pivot is kept.
    fFlags = fSaved2DFlags;
    ResetWindow();
}

void GraphSpec::ResetWindow()
{
    fXMin = fYMin = 0;
    fXMax = fYMax = 1;
}

void GraphSpec::GetTransformations(StPtrTNoCheck<ParameterTransformation>& holder) const
{
    const SInt32 n = fVectors->GetCount();
    holder.ResetSize(n);
    for (SInt32 i = 0; i < n; ++i)
        holder[i] = (*fVectors)[i];
}

bool GraphSpec::SetTransformPivot(float pivot)
{
    // False means either a refused pivot or an unchanged one; callers cannot tell the two apart
    // from the result.
    if (!ValidPivot(pivot))
        return false;
    const bool changed = pivot != fPivot;
    fPivot = pivot;
    return changed;
}

void GraphSpec::GetTransformMinMax(float& xMin, float& xMax, float& yMin, float& yMax) const
{
    xMin = fXMin;
    xMax = fXMax;
    yMin = fYMin;
    yMax = fYMax;
}

bool GraphSpec::SetTransformMinMax(float xMin, float xMax, float yMin, float yMax)
{
    // Both windows are checked before anything is stored, so a bad y range cannot leave a new x
    // range behind.
    if (!ValidWindow(xMin, xMax) || !ValidWindow(yMin, yMax))
        return false;
    const bool changed = xMin != fXMin || xMax != fXMax || yMin != fYMin || yMax != fYMax;
    fXMin = xMin;
    fXMax = xMax;
    fYMin = yMin;
    fYMax = yMax;
    return changed;
}

void GraphSpec::SanitiseTransformation()
{
    // The graph's pivot is repaired first because the loop below hands it to vectors whose own
    // pivot is invalid.
    if (!ValidPivot(fPivot))
        fPivot = 0.25f;
    if (!ValidWindow(fXMin, fXMax)) {
        fXMin = 0;
        fXMax = 1;
    }
    if (!ValidWindow(fYMin, fYMax)) {
        fYMin = 0;
        fYMax = 1;
    }
    for (SInt32 i = 0; i < fVectors->GetCount(); ++i)
        if (!ValidPivot((*fVectors)[i].Pivot))
            (*fVectors)[i].Pivot = fPivot;
}

void GraphSpec::GetScaledTransValue(const float* values, SInt32 count, float pivot, float xMin, float xMax,
                                    float yMin, float yMax, const ParameterTransformation* vectors, float& x,
                                    float& y)
{
    float sx = 0, sy = 0;
    for (SInt32 i = 0; i < count; ++i) {
        const float v = values[i];
        const float p = vectors[i].Pivot;
        float g;
        // Pivots at or beyond 0 and 1 take the branch whose divisor stays
        // positive, so no event divides by zero.
        if ((v > p && p < 1) || p <= 0)
            g = float(double(pivot) + double((v - p) * (1 - pivot)) * (1.0 / (1.0 - double(p))));
        else
            g = pivot * v / p;
        sx += g * vectors[i].XFactor;
        sy += g * vectors[i].YFactor;
    }
    // The sums are placed within the window: 0.45 in a window from 0.2 to 0.7 gives 0.5. An empty
    // or reversed window gives 0 instead of dividing by it.
    const float xRange = xMax - xMin, yRange = yMax - yMin;
    x = xRange > 0 ? ClampPosition((sx - xMin) / xRange) : 0;
    y = yRange > 0 ? ClampPosition((sy - yMin) * (1 / yRange)) : 0;
}

void GraphSpec::GetTransValue(const float* values, SInt32 count, float& x, float& y) const
{
    // The smaller count wins, so neither array is read past its end; surplus values or vectors add
    // nothing.
    const SInt32 n = count < fVectors->GetCount() ? count : fVectors->GetCount();
    GetScaledTransValue(values, n, fPivot, fXMin, fXMax, fYMin, fYMax, fVectors->GetData(), x, y);
}

bool GraphSpec::CompareTransformTo(const SwappableParmTransArray& vectors, float pivot, float xMin, float xMax,
                                   float yMin, float yMax) const
{
    // Equality is exact and depends on order: the same vectors in another sequence count as
    // different, though their sums would be nearly the same.
    if (vectors.GetCount() != fVectors->GetCount() || pivot != fPivot || xMin != fXMin || xMax != fXMax ||
        yMin != fYMin || yMax != fYMax)
        return false;
    for (SInt32 i = 0; i < fVectors->GetCount(); ++i) {
        const ParameterTransformation &a = (*fVectors)[i], &b = vectors[i];
        if (a.Pivot != b.Pivot || a.XFactor != b.XFactor || a.YFactor != b.YFactor)
            return false;
    }
    return true;
}

// ---- polychromatic channels

bool GraphSpec::PCPlotInitialized() const
{
    // One channel with both a scaling type and a name is enough. PolyChromaticInfo below asks just
    // for a name, so it also counts channels that are switched off.
    for (const PCPlotParameter& c : fChannels)
        if (c.scalingType != 0 && c.name.Length() > 0)
            return true;
    return false;
}

bool GraphSpec::PolyChromaticInfo() const
{
    for (const PCPlotParameter& c : fChannels)
        if (c.name.Length() > 0)
            return true;
    return false;
}

void GraphSpec::CopyPCPlotInfo(const GraphSpec* other)
{
    if (other == nullptr || other == this)
        return;
    for (SInt32 i = 0; i < 3; ++i)
        fChannels[i] = other->fChannels[i];
    fPCSourcePath.Assign(other->fPCSourcePath);
}
