// The graph specification as a value: construction, types and options,
// axes and limits, colours and styles, event limits, descriptions, equality,
// transposition and the vector transformation.
#include "Source/Data/GraphWindow/GraphSpec.h"

#include "Platform/Framework/LException.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Source/GraphWindow/GraphSpecTestSupport.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace graphspectest;

namespace {

TextTraitsRecord Traits(SInt16 size, const char* font)
{
    TextTraitsRecord t{};
    t.size = size;
    t.fontName[0] = UInt8(std::strlen(font));
    std::memcpy(t.fontName + 1, font, std::strlen(font));
    return t;
}

}  // namespace

TEST(GraphSpecTest, ANewSpecificationTakesThePreferencesAndOnlyYIsAutomatic)
{
    GenericPreferences prefs;
    prefs.SetPreferenceSource(GW_DefaultGraphType)->GW_DefaultGraphType = kGraphTypeContour;
    prefs.SetPreferenceSource(GW_DefaultGraphFlags)->GW_DefaultGraphFlags = 0x3;
    prefs.SetPreferenceSource(GW_DefaultContourLevels)->GW_DefaultContourLevels = 0;
    GraphSpec spec(&prefs);
    EXPECT_EQ(spec.GetType(), UInt32(kGraphTypeContour));
    EXPECT_EQ(spec.GetFlags(), 0x3u);
    EXPECT_EQ(spec.GetLevels(), 20);   // a preference of 0 means 20
    UInt32 type = 0, flags = 0;
    spec.GetGraph2DSave(type, flags);
    EXPECT_EQ(type, UInt32(kGraphTypeContour));
    EXPECT_EQ(flags, 0x3u);
    EXPECT_FALSE(spec.GetAutoX());
    EXPECT_TRUE(spec.GetAutoY());
    EXPECT_EQ(spec.GetScalingCount(), 2);
    EXPECT_FLOAT_EQ(spec.GetTransformPivot(), 0.25f);
    spec.SetGraphSpec(SString("FSC"), SString("SSC"), kGraphTypeDotPlot, 0, 10);
    EXPECT_TRUE(spec.GetAutoX());
    EXPECT_TRUE(spec.GetAutoY());
    EXPECT_EQ(Str(spec.GetXAxisName()), "FSC");
    EXPECT_EQ(Str(spec.GetYAxisName()), "SSC");
    EXPECT_EQ(spec.GetLevels(), 10);
}

TEST(GraphSpecTest, SettingTheCDFTypeClampsTheYRange)
{
    struct Case {
        float min, max, wantMin, wantMax;
    } cases[] = {{-5, 150, 0, 100}, {50, 40, 50, 50.01f}, {120, 130, 99.99f, 100}, {10, 20, 10, 20}};
    for (const Case& c : cases) {
        GraphSpec spec;
        spec.SetYAxisLimits(c.min, c.max, true);
        EXPECT_TRUE(spec.SetType(kGraphTypeCDF));
        float min = 0, max = 0;
        spec.GetYAxisLimits(min, max);
        EXPECT_FLOAT_EQ(min, c.wantMin) << c.min << ".." << c.max;
        EXPECT_FLOAT_EQ(max, c.wantMax) << c.min << ".." << c.max;
        EXPECT_TRUE(spec.GetAutoY());
        EXPECT_FALSE(spec.SetType(kGraphTypeCDF));
    }
}

TEST(GraphSpecTest, OneDimensionalTypesDropTheYNameExceptTimeSeries)
{
    struct Case {
        UInt32 type;
        const char* y;
    } cases[] = {{kGraphTypeHistogram, ""}, {kGraphTypeCDF, ""}, {kGraphTypeTimeSeries, "SSC"},
                 {kGraphTypeDotPlot, "SSC"}};
    for (const Case& c : cases) {
        GraphSpec spec;
        spec.SetXAxisName(SString("FSC"));
        spec.SetYAxisName(SString("SSC"));
        spec.SetType(c.type);
        EXPECT_EQ(Str(spec.GetGraphParameterName(1)), c.y) << c.type;
    }
}

TEST(GraphSpecTest, AxisNamesReportChangesIgnoringCaseButStoreTheNewText)
{
    GraphSpec spec;
    EXPECT_TRUE(spec.SetXAxisName(SString("cd4")));
    EXPECT_FALSE(spec.SetXAxisName(SString("CD4")));
    EXPECT_EQ(Str(spec.GetXAxisName()), "CD4");
    EXPECT_EQ(Str(spec.GetGraphParameterName(5)), "");
    spec.SetXAxisLabel(SString("Label"));
    EXPECT_EQ(Str(spec.GetXAxisLabel(SString("Default"))), "Label");
    EXPECT_EQ(Str(spec.GetYAxisLabel(SString("Default"))), "Default");
    spec.ClearOverrides();
    EXPECT_EQ(Str(spec.GetXAxisLabel()), "");
}

TEST(GraphSpecTest, AxisLimitsReportChangesByTheirOwnRule)
{
    GraphSpec spec;
    EXPECT_FALSE(spec.SetYAxisLimits(5, 6, true));   // already automatic
    EXPECT_TRUE(spec.SetYAxisLimits(5, 6, false));   // was automatic
    EXPECT_FALSE(spec.SetYAxisLimits(5, 6, false));
    EXPECT_TRUE(spec.SetYAxisLimits(5, 7, false));
    EXPECT_TRUE(spec.SetYAxisLimits(5, 7, true));
    float min = 0, max = 0;
    spec.GetYAxisLimits(min, max);
    EXPECT_EQ(min, 5);
    EXPECT_EQ(max, 7);
}

TEST(GraphSpecTest, EventsToDisplayFollowTheStoredValueOrThePreference)
{
    GenericPreferences prefs;
    struct Case {
        float stored;
        SInt32 dots;
        bool percent;
        UInt32 flags;
        SInt32 available, want;
    } cases[] = {
        {-25, 8000, false, 0, 1000, 250},
        {5000, 8000, false, 0, 1000, 1000},
        {300.9f, 8000, false, 0, 1000, 300},
        {0, 10, true, 0, 1000, 100},
        {0, 500, false, 0, 1000, 500},
        {0, -5, false, 0, 1000, 0},
        {-25, 8000, false, kGraphFlagDrawAllEvents, 1000, 1000},
        // 100 million events at 50 %: beyond 32-bit intermediate products.
        {0, 50, true, 0, 100000000, 50000000},
        {-150, 8000, false, 0, 2000000000, 2000000000},
    };
    for (const Case& c : cases) {
        prefs.SetPreferenceSource(GW_DefaultDotsToDraw)->GW_DefaultDotsToDraw = c.dots;
        prefs.SetPreferenceSource(GW_DefaultDotsToDrawIsPercent)->GW_DefaultDotsToDrawIsPercent = c.percent;
        GraphSpec spec(&prefs);
        spec.SetEventsToDisplay(c.stored);
        spec.SetFlags(c.flags);
        EXPECT_EQ(spec.EventsToDisplay(c.available), c.want) << c.stored << " " << c.dots;
    }
    GraphSpec spec;
    spec.SetPercentEventsToDisplay(25);
    EXPECT_EQ(spec.ActualEventsDisplay(), -25);
    spec.DefaultEventsToDisplay();
    EXPECT_EQ(spec.ActualEventsDisplay(), 0);
}

TEST(GraphSpecTest, OptionsAreSupportedByType)
{
    struct Case {
        UInt32 type, option;
        SInt32 levels;
        bool want;
    } cases[] = {
        {kGraphTypeContour, kGraphOptionOutliers, -50, false}, {kGraphTypeContour, kGraphOptionOutliers, 20, true},
        {kGraphTypeTimeSeries, kGraphOptionSmoothing, 20, false}, {kGraphTypeCellCycle, kGraphOptionOutliers, 20, false},
        {0, kGraphOptionPCPlot, 20, true},                     {0, 1234, 20, true},
        {kGraphTypeDotPlot, kGraphOptionSmoothing, 20, false}, {kGraphTypeDensity, kGraphOptionSmoothing, 20, true},
        {kGraphTypeHistogram, kGraphOptionSmoothing, 20, true}, {kGraphTypeHistogram, kGraphOptionHighResolution, 20, false},
        {kGraphTypeZebra, kGraphOptionHighResolution, 20, true}, {kGraphTypeDotPlot, kGraphOptionOutliers, 20, false},
        {kGraphTypeContour, kGraphOptionLogLevels, 20, true},   {kGraphTypeDensity, kGraphOption10Levels, 20, false},
        {kGraphTypePolyChromatic, kGraphOptionPCPlot, 20, true}, {kGraphTypeDensity, kGraphOptionPCPlot, 20, false},
        {kGraphTypeDensity, 9999, 20, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GraphSpec::GraphSupportsOption(c.type, c.option, c.levels), c.want) << c.type << " " << c.option;
}

TEST(GraphSpecTest, MenuIndicesMapBothWaysAndUnknownOnesEndTheOperation)
{
    for (SInt32 index = 1; index <= 8; ++index)
        EXPECT_EQ(GraphSpec::GetIndexedType(GraphSpec::ConvertIndexToType(index)), index);
    EXPECT_EQ(GraphSpec::GetIndexedType(kGraphTypeTimeSeries), 9);
    EXPECT_EQ(GraphSpec::GetIndexedType(kGraphTypeError), 1);
    EXPECT_EQ(FailedCheckCode([] { GraphSpec::GetIndexedType(kGraphTypeBlank); }), kAssertionFailedException);
    EXPECT_EQ(FailedCheckCode([] { GraphSpec::ConvertIndexToType(9); }), kAssertionFailedException);
    EXPECT_EQ(GraphSpec::Dimensions(kGraphTypeCellCycle), 1);
    EXPECT_EQ(GraphSpec::Dimensions(5528), 0);
    EXPECT_EQ(GraphSpec::Dimensions(kGraphTypeComparison), 0);
}

TEST(GraphSpecTest, DefaultOptionsDependOnTheType)
{
    GraphSpec spec;
    spec.SetType(kGraphTypeDensity);
    spec.SetFlags(kGraphFlagOutliers | 0x100);
    spec.SetLevels(-50);
    spec.SetDefaultOptions();
    EXPECT_EQ(spec.GetFlags(), kGraphFlagSmoothing | kGraphFlagHighResolution | 0x100);
    EXPECT_EQ(spec.GetLevels(), 20);
    spec.SetType(kGraphTypeDotPlot);
    spec.SetDefaultOptions();
    EXPECT_EQ(spec.GetFlags(), kGraphFlagHighResolution | 0x100);
}

TEST(GraphSpecTest, DescriptorsNameTheSupportedOptions)
{
    struct Case {
        UInt32 type, flags;
        SInt32 levels;
        const char* want;
    } cases[] = {
        {kGraphTypeDensity, kGraphFlagSmoothing | kGraphFlagOutliers | kGraphFlagHighResolution, 20,
         "Density graph (outliers, high res)"},
        {kGraphTypeContour, kGraphFlagOutliers, -50, "Contour graph (log)"},
        {kGraphTypeContour, kGraphFlagOutliers, 20, "Contour graph (outliers)"},
        {kGraphTypeHistogram, 0, 20, "Histogram (unsmoothed)"},
        {kGraphTypeDotPlot, kGraphFlagOutliers, 20, "Dot plot"},
        {kGraphTypeTimeSeries, kGraphFlagHighResolution, 20, "Time Series"},
    };
    for (const Case& c : cases) {
        GraphSpec spec;
        spec.SetType(c.type);
        spec.SetFlags(c.flags);
        spec.SetLevels(c.levels);
        SString text;
        spec.GetDescriptor(text, true);
        EXPECT_EQ(Str(text), c.want);
    }
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC"), SString("SSC"), kGraphTypeDotPlot, 0, 20);
    SString text;
    spec.GraphNameAxes(text, false);
    EXPECT_EQ(Str(text), "Dot plot of SSC vs. FSC");
    spec.SetType(kGraphTypeHistogram);
    spec.GraphNameAxes(text, false);
    EXPECT_EQ(Str(text), "Histogram of FSC");
}

TEST(GraphSpecTest, EqualityLooksOnlyAtWhatChangesThePicture)
{
    auto make = [](UInt32 type) {
        auto s = std::make_unique<GraphSpec>();
        s->SetGraphSpec(SString("FSC"), SString("SSC"), type, 0, 20);
        return s;
    };
    // X ranges of 2-D graphs, placement, labels and styles are not compared.
    auto a = make(kGraphTypeDotPlot), b = make(kGraphTypeDotPlot);
    b->SetXAxisLimits(1, 2, false);
    b->SetGraphSizesInfo(Rect{1, 2, 3, 4});
    b->SetXAxisLabel(SString("Other"));
    EXPECT_TRUE(a->IsEqual(b.get()));
    struct Change {
        const char* what;
        void (*apply)(GraphSpec&);
    } changes[] = {
        {"y range of a histogram", [](GraphSpec& s) { s.SetType(kGraphTypeHistogram); s.SetYAxisLimits(0, 5, false); }},
        {"flags", [](GraphSpec& s) { s.SetFlag(kGraphFlagDrawGrid); }},
        {"axis name case", [](GraphSpec& s) { s.SetXAxisName(SString("fsc")); }},
        {"foreground", [](GraphSpec& s) { s.SetForeColor(RGBColor{1, 2, 3}); }},
        {"event limit", [](GraphSpec& s) { s.SetEventsToDisplay(100); }},
        {"window", [](GraphSpec& s) { s.SetTransformMinMax(0, 0.5f, 0, 1); }},
    };
    for (const Change& c : changes) {
        auto x = make(kGraphTypeDotPlot), y = make(kGraphTypeDotPlot);
        if (std::string(c.what) == "y range of a histogram")
            x->SetType(kGraphTypeHistogram);
        c.apply(*y);
        EXPECT_FALSE(x->IsEqual(y.get())) << c.what;
    }
    // Contour levels count only for contour graphs.
    auto c1 = make(kGraphTypeDensity), c2 = make(kGraphTypeDensity);
    c2->SetLevels(10);
    EXPECT_TRUE(c1->IsEqual(c2.get()));
    c1->SetType(kGraphTypeContour);
    c2->SetType(kGraphTypeContour);
    EXPECT_FALSE(c1->IsEqual(c2.get()));
}

TEST(GraphSpecTest, TraitsTableReusesEqualRecordsAndComparesFontNamesExactly)
{
    UInt16 first = 0, again = 0, other = 0;
    TraitsToTT(Traits(13, "Geneva"), first);
    const SInt32 count = gTextTraitsArray.GetCount();
    TraitsToTT(Traits(13, "Geneva"), again);
    EXPECT_EQ(again, first);
    EXPECT_EQ(gTextTraitsArray.GetCount(), count);
    TraitsToTT(Traits(13, "geneva"), other);
    EXPECT_NE(other, first);
    EXPECT_EQ(gTextTraitsArray.GetCount(), count + 1);
    TextTraitsRecord out{};
    TTToTraits(other, out);
    EXPECT_EQ(out.fontName[1], 'g');
    EXPECT_EQ(FailedCheckCode([] {
                  TextTraitsRecord t;
                  TTToTraits(UInt16(gTextTraitsArray.GetCount()), t);
              }),
              kAssertionFailedException);
}

TEST(GraphSpecTest, StylesAndColoursComeFromTheirSource)
{
    GenericPreferences prefs;
    prefs.SetPreferenceSource(GW_GraphAxesTextTraits)->GW_GraphAxesTextTraits = Traits(9, "Graph");
    prefs.SetPreferenceSource(LE_GraphAxesTraits)->LE_GraphAxesTraits = Traits(11, "Layout");
    prefs.SetPreferenceSource(GW_GraphForeColor)->GW_GraphForeColor = RGBColor{1, 1, 1};
    prefs.SetPreferenceSource(LE_GraphForeColor)->LE_GraphForeColor = RGBColor{2, 2, 2};
    GraphSpec spec(&prefs);
    EXPECT_EQ(spec.GetAxisTraits().size, 9);
    const TextTraitsRecord label = spec.GetAxisLabelTraits();
    EXPECT_EQ(label.size, 9);
    EXPECT_EQ(label.color.red, 1);   // the no-fill colour: the label draws in the axis colour
    EXPECT_EQ(spec.GetForeColor().red, 1);
    spec.SetTraitsForLayouts();
    spec.SetColorSourceForLayouts();
    EXPECT_EQ(spec.GetAxisTraits().size, 11);
    EXPECT_EQ(spec.GetForeColor().red, 2);
    spec.SetGraphTraits(Traits(14, "Gate"), Traits(15, "Label"), Traits(16, "Axis"));
    spec.SetForeColor(RGBColor{7, 7, 7});
    spec.SetTraitsForGraphs();
    spec.SetColorSourceForGraphs();
    EXPECT_FALSE(spec.TraitsSetByPrefs());
    EXPECT_EQ(spec.GetAxisTraits().size, 16);
    EXPECT_EQ(spec.GetAxisLabelTraits().size, 15);
    EXPECT_EQ(spec.GetGateAnnotationTraits().size, 14);
    EXPECT_EQ(spec.GetForeColor().red, 7);
}

TEST(GraphSpecTest, AutomaticGateColoursStandOutFromTheGraph)
{
    GenericPreferences prefs;
    struct Case {
        UInt32 type;
        RGBColor fore, back, want;
    } cases[] = {
        {kGraphTypeDotPlot, {65535, 65535, 0}, {0, 0, 0}, {0, 65535, 65535}},
        {kGraphTypeDotPlot, {65535, 65535, 65535}, {0, 0, 0}, {65535, 65535, 0}},
        {kGraphTypeDotPlot, {0, 0, 0}, {65535, 65535, 65535}, {0, 0, 65535}},
        {kGraphTypeDotPlot, {0, 0, 60000}, {65535, 65535, 65535}, {65535, 0, 0}},
        {kGraphTypePseudocolor, {0, 0, 0}, {65535, 65535, 65535}, {65535, 0, 65535}},
        {kGraphTypePseudocolor, {0, 0, 0}, {0, 0, 0}, {65535, 65535, 65535}},
    };
    for (const Case& c : cases) {
        GraphSpec spec(&prefs);
        spec.SetType(c.type);
        spec.SetForeColor(c.fore);
        spec.SetBackColor(c.back);
        SInt16 pen = 0;
        const RGBColor got = spec.GetDefaultPolygonStyle(pen);
        EXPECT_EQ(pen, 1);
        EXPECT_EQ(got.red, c.want.red);
        EXPECT_EQ(got.green, c.want.green);
        EXPECT_EQ(got.blue, c.want.blue);
    }
    prefs.SetPreferenceSource(GW_DefaultGateColor)->GW_DefaultGateColor = RGBColor{10, 20, 30};
    prefs.SetPreferenceSource(GW_DefaultGatePenWidth)->GW_DefaultGatePenWidth = 3;
    GraphSpec spec(&prefs);
    SInt16 pen = 0;
    EXPECT_EQ(spec.GetDefaultPolygonStyle(pen).green, 20);
    EXPECT_EQ(pen, 3);
    EXPECT_EQ(ColorDistance(RGBColor{0, 0, 0}, RGBColor{3, 3, 4}), 3);
}

TEST(GraphSpecTest, TransposeSwapsAxesLabelsWindowAndFactorsOfTwoDimensionalGraphs)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("X"), SString("Y"), kGraphTypeDotPlot, 0, 20);
    spec.SetXAxisLabel(SString("lx"));
    const ParameterTransformation v[2] = {{1, 0.5f, 0.25f}, {0.2f, 1, 0.25f}};
    spec.SetTransformations(v, 2);
    spec.SetTransformMinMax(0.1f, 0.9f, 0.2f, 0.8f);
    spec.SetYAxisLimits(3, 4, false);
    spec.Transpose();
    EXPECT_EQ(Str(spec.GetXAxisName()), "Y");
    EXPECT_EQ(Str(spec.GetYAxisName()), "X");
    EXPECT_EQ(Str(spec.GetYAxisLabel()), "lx");
    float xMin, xMax, yMin, yMax;
    spec.GetTransformMinMax(xMin, xMax, yMin, yMax);
    EXPECT_FLOAT_EQ(xMin, 0.2f);
    EXPECT_FLOAT_EQ(yMax, 0.9f);
    EXPECT_FLOAT_EQ((*spec.GetTransformations())[0].XFactor, 0.5f);
    float min, max;
    spec.GetYAxisLimits(min, max);   // scalings stay where they are
    EXPECT_EQ(min, 3);

    GraphSpec histogram;
    histogram.SetGraphSpec(SString("X"), SString(), kGraphTypeHistogram, 0, 20);
    histogram.SetTransformMinMax(0.1f, 0.9f, 0.2f, 0.8f);
    histogram.Transpose();
    EXPECT_EQ(Str(histogram.GetXAxisName()), "X");
    histogram.GetTransformMinMax(xMin, xMax, yMin, yMax);
    EXPECT_FLOAT_EQ(xMin, 0.1f);
}

TEST(GraphSpecTest, VectorTransformationsSaveAndRestoreTheFlags)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("A"), SString("B"), kGraphTypeDotPlot, kGraphFlagHighResolution, 20);
    EXPECT_FALSE(spec.UsesTransformedParms());
    const ParameterTransformation identity[2] = {{1, 0, 0.25f}, {0, 1, 0.25f}};
    const ParameterTransformation mixed[3] = {{1, 0, 0.25f}, {0, 1, 0.25f}, {0.5f, 0.5f, 0.25f}};
    spec.SetTransformations(mixed, 3);
    EXPECT_TRUE(spec.UsesNonOrthogonalTransformedParms());
    EXPECT_EQ(spec.GetFlags(), kGraphFlagHighResolution | 0x3F00);
    EXPECT_EQ(spec.GetTransformations()->GetCount(), 3);
    spec.SetTransformMinMax(0.1f, 1, 0, 1);
    EXPECT_TRUE(spec.UsesScaledTransformedAxes());
    // Already transformed: the vectors are replaced, the saved flags stay.
    spec.SetFlag(kGraphFlagOutliers);
    spec.SetTransformations(identity, 2);
    EXPECT_EQ(spec.GetTransformations()->GetCount(), 2);
    EXPECT_FALSE(spec.UsesNonOrthogonalTransformedParms());   // the identity under the common pivot
    spec.ClearTransformations();
    EXPECT_EQ(spec.GetFlags(), UInt32(kGraphFlagHighResolution));
    EXPECT_FALSE(spec.UsesTransformedParms());
    EXPECT_TRUE(spec.CompareTransformTo(*spec.GetTransformations(), 0.25f, 0, 1, 0, 1));
    EXPECT_FALSE(spec.CompareTransformTo(*spec.GetTransformations(), 0.3f, 0, 1, 0, 1));
    // Non-orthogonal graphs hide ticks, numbers and labels of both axes.
    spec.SetFlags(0);
    spec.SetTransformations(mixed, 3);
    spec.SetFlags(0);
    spec.AdjustOptionsForTransforms();
    EXPECT_EQ(spec.GetFlags(), 0x3F00u);
}

TEST(GraphSpecTest, PivotAndWindowOutsideTheirRangesAreRefused)
{
    GraphSpec spec;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float p : {0.0f, 1.0f, -0.5f, 2.0f, nan})
        EXPECT_FALSE(spec.SetTransformPivot(p)) << p;
    EXPECT_FLOAT_EQ(spec.GetTransformPivot(), 0.25f);
    EXPECT_TRUE(spec.SetTransformPivot(0.4f));
    struct Window {
        float xMin, xMax, yMin, yMax;
    } bad[] = {{0.5f, 0.5f, 0, 1}, {0, 1, 0.9f, 0.1f}, {nan, 1, 0, 1}, {0, 1, 0, nan}};
    for (const Window& w : bad)
        EXPECT_FALSE(spec.SetTransformMinMax(w.xMin, w.xMax, w.yMin, w.yMax));
    float xMin, xMax, yMin, yMax;
    spec.GetTransformMinMax(xMin, xMax, yMin, yMax);
    EXPECT_EQ(xMin, 0);
    EXPECT_EQ(yMax, 1);
    // A vector pivot outside 0..1 takes the specification's pivot.
    const ParameterTransformation v[1] = {{1, 0, 0}};
    spec.SetTransformations(v, 1);
    EXPECT_FLOAT_EQ((*spec.GetTransformations())[0].Pivot, 0.4f);
}

TEST(GraphSpecTest, ScaledTransValueBendsAtThePivotAndStaysInsideTheGrid)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ParameterTransformation v[2] = {{1, 0, 0.5f}, {0, 1, 0.2f}};
    struct Case {
        float a, b, pivot, xMin, xMax, yMin, yMax, wantX, wantY;
    } cases[] = {
        {0.5f, 0.1f, 0.25f, 0, 1, 0, 1, 0.25f, 0.125f},      // both at or below their pivots
        {0.75f, 0.6f, 0.25f, 0, 1, 0, 1, 0.625f, 0.625f},    // above: 0.25 + (v - p) * 0.75 / (1 - p)
        {0.75f, 0.6f, 0.25f, 0.5f, 1, 0, 0.5f, 0.25f, 0.999f},
        {1.0f, 0.0f, 0.25f, 0, 1, 0, 1, 0.999f, 0},
        {nan, 0.1f, 0.25f, 0, 1, 0, 1, 0, 0},                // NaN lands in the first bin
        {0.5f, 0.1f, 0.25f, 0.5f, 0.5f, 0, 1, 0, 0.125f},    // an empty window does not divide
        {0.5f, 0.1f, 0.25f, 0, 1, 1, 0, 0.25f, 0},
    };
    for (const Case& c : cases) {
        const float values[2] = {c.a, c.b};
        float x = -1, y = -1;
        GraphSpec::GetScaledTransValue(values, 2, c.pivot, c.xMin, c.xMax, c.yMin, c.yMax, v, x, y);
        EXPECT_NEAR(x, c.wantX, 1e-6) << c.a << " " << c.b;
        EXPECT_NEAR(y, c.wantY, 1e-6) << c.a << " " << c.b;
    }
    // Damaged vector pivots never give NaN or leave the grid.
    for (float p : {0.0f, 1.0f, -1.0f, 3.0f, nan}) {
        const ParameterTransformation w[1] = {{1, 1, p}};
        for (float value : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}) {
            float x = -1, y = -1;
            GraphSpec::GetScaledTransValue(&value, 1, 0.25f, 0, 1, 0, 1, w, x, y);
            EXPECT_TRUE(x >= 0 && x <= 0.999f) << p << " " << value << " " << x;
            EXPECT_TRUE(y >= 0 && y <= 0.999f) << p << " " << value << " " << y;
        }
    }
    GraphSpec spec;
    spec.SetGraphSpec(SString("A"), SString("B"), kGraphTypeDotPlot, 0, 20);
    spec.SetTransformations(v, 2);
    const float values[2] = {0.75f, 0.6f};
    float x = 0, y = 0;
    spec.GetTransValue(values, 2, x, y);
    EXPECT_NEAR(x, 0.625f, 1e-6);
}

TEST(GraphSpecTest, StyleSwitchesBetweenOneAndTwoDimensions)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("A"), SString("B"), kGraphTypeZebra, kGraphFlagSmoothing, 20);
    spec.SetStyle(false);   // remember the 2-D view
    spec.SetType(kGraphTypeHistogram);
    spec.SetFlags(0);
    spec.SetStyle(true);
    EXPECT_EQ(spec.GetType(), UInt32(kGraphTypeZebra));
    EXPECT_EQ(spec.GetFlags(), UInt32(kGraphFlagSmoothing));
}

TEST(GraphSpecTest, SubsetCopiesDropExtraAxesTheTransformationAndTakeTheTickBitsFromTheApplication)
{
    GraphSpec parent;
    parent.SetGraphSpec(SString("A"), SString("B"), kGraphTypeDensity, 0x1B00 | kGraphFlagSmoothing, 20);
    parent.GetAxisNames()[2]->Assign("C");
    parent.SetTransformPivot(0.4f);
    parent.SetTransformMinMax(0.1f, 0.9f, 0, 1);
    PCPlotParameter red;
    red.name.Assign("CD3");
    red.scalingType = 2;
    parent.SetPCPlotParameter(0, red);

    GraphSpec subset;
    subset.CopySingleGraphInfo(&parent, true);
    EXPECT_EQ(subset.GetAxisNames().GetCount(), 2);
    EXPECT_EQ(subset.GetFlags(), UInt32(kGraphFlagSmoothing));   // factory flags 4 hold no tick bits
    EXPECT_FLOAT_EQ(subset.GetTransformPivot(), 0.25f);
    EXPECT_TRUE(subset.PCPlotInitialized());

    GraphSpec copy;
    copy.CopyFromGraphSpec(&parent);
    EXPECT_EQ(copy.GetAxisNames().GetCount(), 3);
    EXPECT_FLOAT_EQ(copy.GetTransformPivot(), 0.4f);
    EXPECT_TRUE(copy.IsEqual(&parent));
    EXPECT_EQ(Str(copy.GetPCPlotParameter(0).name), "CD3");
}
