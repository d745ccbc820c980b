// The graph option editor over a host window holding every control it knows:
// specifications shown and read back, the menus kept consistent, the range
// and dot-count rules, and the compact form of the preferences dialog.
#include "Source/UI/GraphWindow/GraphSpecEditor.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/GraphWindow/GraphDialogsTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace graphdlgtest;

namespace {

// Every control the editor binds, as a graph window's option area has them.
const char kGraphSpecEditorHost[] = R"(PPob 1
'wind' title="Graph options" bounds=60,60,440,310 {
    'capt' frame=12,14,60,18 text="X axis:"
    'gpop' id='XPar' frame=80,12,170,20
    'capt' frame=12,40,60,18 text="Y axis:"
    'gpop' id='YPar' frame=80,38,170,20
    'capt' frame=12,70,60,18 text="Graph:"
    'gpop' id='Grf1' frame=80,68,170,20 items="Contour Plot\rDensity Plot\rZebra Plot\rPseudocolor\rDot Plot\rPolychromatic\rHistogram\rCDF"
    'capt' frame=12,96,60,18 text="Levels:"
    'gpop' id='GLev' frame=80,94,170,20 items="10\r20\r50\r50 logarithmic"
    'cbox' id='GSmo' frame=12,124,110,18 text="Smoothing"
    'cbox' id='GOut' frame=130,124,110,18 text="Outliers"
    'cbox' id='GRes' frame=12,148,230,18 text="High resolution"
    'capt' frame=12,176,80,18 text="Foreground:"
    'PUCP' id='GFor' frame=96,174,30,20
    'capt' frame=136,176,80,18 text="Background:"
    'PUCP' id='GBck' frame=220,174,30,20
    'tgbx' id='1DGr' frame=264,8,164,150 text="Y range" {
        'rbut' id='Auto' frame=10,22,140,18 text="Automatic"
        'rbut' id='FixS' frame=10,44,140,18 text="Fixed"
        'cbox' id='AChk' frame=10,66,140,18 text="Auto-scale"
        'tgbx' id='Limt' frame=6,88,152,56 text="Limits" {
            'edit' id='MinS' frame=8,24,60,22 text=""
            'edit' id='MaxS' frame=80,24,60,22 text=""
        }
    }
    'tgbx' id='Lbls' frame=264,164,164,76 text="Labels" {
        'edit' id='XLab' frame=10,22,144,22 text=""
        'edit' id='YLab' frame=10,48,144,22 text=""
    }
    'view' id='EvLm' frame=12,206,240,96 {
        'capt' frame=0,2,110,18 text="Events to draw:"
        'edit' id='Disp' frame=112,0,80,22 text=""
        'rbut' id='Numb' frame=0,28,100,18 text="Number"
        'rbut' id='%Dot' frame=0,50,100,18 text="Percent"
        'rbut' id='Pref' frame=0,72,160,18 text="Preference"
        'radg' radios='Numb','%Dot','Pref'
    }
}
)";

// Bits the editor has no box for. Tests OR them into a specification's flags and expect them back
// untouched, while the smoothing, outliers and high-resolution bits follow the boxes.
constexpr UInt32 kGraphSpecEditorKeptFlags = kGraphFlagHideXTicks | kGraphFlagHideYLabel | kGraphFlagDrawGrid |
                              kGraphFlagIgnorePrefsGrid | kGraphFlagDrawAllEvents | kGraphFlagShowOptions;

// Runs the editor over a real window without a document: an in-memory sample supplies the
// parameter menus, Open builds host and editor, and TearDown takes them apart in dependency order.
// A test that opens several hosts must drop the editor and delete the host itself after each one,
// because mHost and mEditor hold just the latest pair.
class GraphSpecEditorTest : public AppWindowsTest {
protected:
    // The preferences global is pointed at a member, so a test can set a preferred graph type
    // through mAppPrefs without touching the previous object. The failed-check record is emptied
    // here so that reports from an earlier test are not counted. Parameters are given as name and
    // descriptor: {"FL1-A", "CD3"} appears in the menus as "FL1-A: CD3", while "FSC-A" with a
    // blank descriptor appears by its name alone.
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        TheFailedCheckDouble().Reset();
        mSavedPrefs = gPrefsMgr;
        gPrefsMgr = &mAppPrefs;
        mSample = std::make_unique<FSample>(&mWorkspace);
        GDlgAddParameters(*mSample, {{"FSC-A", ""}, {"SSC-A", ""}, {"FL1-A", "CD3"}, {"FL2-A", "CD4"}});
    }
    // The order runs from user to used: the editor was built on the host's controls, and the
    // host's menus were filled from the sample, so each goes before what it relies on.
    void TearDown() override
    {
        mEditor.reset();
        AppWindowsTest::TearDown();   // the host goes before its sample
        mSample.reset();
        // The global must stop pointing at mAppPrefs before the fixture, which holds that object,
        // is destroyed.
        gPrefsMgr = mSavedPrefs;
    }

    // The host built and the parameter menus given to the sample, as a graph
    // window does before it makes its editor; then the editor over spec.
    LWindow& Open(GraphSpec& spec, const char* layout = kGraphSpecEditorHost)
    {
        mHost = BuildShownWindow(layout);
        EXPECT_NE(mHost, nullptr);
        // The casts let a host without parameter menus through: FindPaneByID then gives nothing to
        // attach and the step is skipped. The flag passed differs between the two menus; the Y
        // menu is the one in which the tests later choose "Histogram" and "CDF" beside the
        // parameters.
        if (auto* x = dynamic_cast<SPopupMenu*>(mHost->FindPaneByID('XPar')))
            mSample->AttachToPopup(x->GetMenuUtility(), false, 0);
        if (auto* y = dynamic_cast<SPopupMenu*>(mHost->FindPaneByID('YPar')))
            mSample->AttachToPopup(y->GetMenuUtility(), true, 0);
        // This must follow the filling of the menus, so that the specification's axes have items
        // to be shown by. The new editor is built before the assignment releases an old one, which
        // is why tests that loop reset mEditor before they open the next host.
        mEditor = std::make_unique<GraphSpecEditor>(&spec, mHost);
        return *mHost;
    }

    // Stands in for the application's preferences while a test runs; mSavedPrefs keeps the pointer
    // to put back.
    GenericPreferences mAppPrefs;
    GenericPreferences* mSavedPrefs = nullptr;
    // Declared ahead of mSample, which is constructed with a pointer to it and so must not outlive
    // it.
    FWorkspace mWorkspace;
    std::unique_ptr<FSample> mSample;
    // Not an owning pointer: the window is deleted by the test itself or goes with the base
    // class's TearDown. After a test deletes it, nothing may use mHost until the next Open sets it
    // again.
    LWindow* mHost = nullptr;
    std::unique_ptr<GraphSpecEditor> mEditor;
};

// ---- the type and levels menus ----------------------------------------------------------------

TEST(GraphSpecEditorMenusTest, TypeMenuAndLevelsItemsMapBothWays)
{
    // Types in the order of the items of the 'Grf1' menu. Menu items count from 1, so item 5, "Dot
    // Plot", is order[4].
    const UInt32 order[] = {kGraphTypeContour,   kGraphTypeDensity,       kGraphTypeZebra,
                            kGraphTypePseudocolor, kGraphTypeDotPlot,     kGraphTypePolyChromatic,
                            kGraphTypeHistogram, kGraphTypeCDF};
    // The bound comes from the editor, not from the array. If the menu gains an item, the array
    // above needs its type too, or the index runs past its end.
    for (SInt32 item = 1; item <= GraphSpecEditor::kGraphMenuItems; ++item) {
        EXPECT_EQ(GraphSpecEditor::GraphMenuItemToCmd(item), order[item - 1]);
        EXPECT_EQ(GraphSpecEditor::CmdToGraphMenuItem(order[item - 1]), item);
    }
    // Items outside the menu are limited to it; types outside it show item 1.
    EXPECT_EQ(GraphSpecEditor::GraphMenuItemToCmd(0), kGraphTypeContour);
    EXPECT_EQ(GraphSpecEditor::GraphMenuItemToCmd(12), kGraphTypeCDF);
    EXPECT_EQ(GraphSpecEditor::CmdToGraphMenuItem(kGraphTypeTimeSeries), 1);

    // "back" is the level count the chosen item stands for. It differs from "levels" where the
    // menu has no such count: 30 shows as item 2, which reads back as 20. A negative count is the
    // logarithmic form, so -50 is item 4 and comes back as -50.
    struct Levels {
        long levels;
        SInt32 item;
        SInt32 back;
    };
    const Levels levels[] = {{10, 1, 10}, {20, 2, 20}, {50, 3, 50}, {-50, 4, -50}, {30, 2, 20}, {0, 2, 20}};
    for (const Levels& c : levels) {
        SCOPED_TRACE(c.levels);
        EXPECT_EQ(ContourLevelsToPopup(c.levels), c.item);
        EXPECT_EQ(PopupToLevels(c.item), c.back);
    }
    // Item 0, no choice, gives 0 levels. That is not the fallback of the other direction, where 0
    // levels shows as item 2 and so becomes 20.
    EXPECT_EQ(PopupToLevels(0), 0);
}

TEST(GraphSpecEditorMenusTest, DefaultOptionsOfEachType)
{
    // Outliers and levels have no column because the expected defaults are the same for each type
    // listed: no outliers and 20 levels.
    struct Case {
        UInt32 type;
        unsigned char smoothing, highRes;
    };
    const Case cases[] = {{kGraphTypeDotPlot, 0, 1},   {kGraphTypeDensity, 1, 1},      {kGraphTypeContour, 1, 0},
                          {kGraphTypePseudocolor, 0, 1}, {kGraphTypeZebra, 1, 1},    {kGraphTypePolyChromatic, 0, 1},
                          {kGraphTypeHistogram, 1, 0}, {kGraphTypeCDF, 0, 0},        {kGraphTypeTimeSeries, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The starting values match no expected result, 9 for the switches and 0 for the levels,
        // so an output the function left unwritten fails the comparison.
        unsigned char smoothing = 9, outliers = 9, highRes = 9;
        long levels = 0;
        GraphSpecEditor::GetDefaultGraphOptions(c.type, smoothing, outliers, highRes, levels);
        EXPECT_EQ(smoothing, c.smoothing);
        EXPECT_EQ(outliers, 0);
        EXPECT_EQ(highRes, c.highRes);
        EXPECT_EQ(levels, 20);
    }
}

// ---- a specification shown and read back ------------------------------------------------------

TEST_F(GraphSpecEditorTest, SpecificationsShowAndComeBack)
{
    // One row carries a specification through the editor: what goes in, what the controls must
    // show, and what GetCurrentFields must store. The shown and stored columns may differ from the
    // input, since the editor corrects combinations a type does not allow.
    struct Case {
        const char* name;
        UInt32 type;
        SInt32 levels;
        UInt32 flags;
        SInt32 typeItem, levelsItem;
        bool smooth, outliers, highRes;   // the boxes as shown
        SInt32 storedLevels;
        UInt32 storedFlags;               // after GetCurrentFields
    };
    const UInt32 o = kGraphFlagOutliers, s = kGraphFlagSmoothing, h = kGraphFlagHighResolution;
    // In the second row a contour with -50 levels enters with the outliers bit and without
    // smoothing. Contours are smoothed, so that bit is added, and logarithmic levels drop
    // outliers, so the result is smoothing plus the kept bits. With 10 levels the outliers bit
    // stays and smoothing is still added. The density row with 30 levels shows item 2 and stores
    // 20.
    const Case cases[] = {
        {"dot plot keeps its own bits", kGraphTypeDotPlot, 20, o | h | kGraphSpecEditorKeptFlags, 5, 2, false, true, true, 20,
         o | h | kGraphSpecEditorKeptFlags},
        {"contour is smoothed; log levels drop outliers", kGraphTypeContour, -50, o | kGraphSpecEditorKeptFlags, 1, 4, true, false,
         false, -50, s | kGraphSpecEditorKeptFlags},
        {"contour of 10 levels keeps outliers", kGraphTypeContour, 10, o, 1, 1, true, true, false, 10, o | s},
        {"a level count the menu lacks becomes 20", kGraphTypeDensity, 30, s | h, 2, 2, true, false, true, 20,
         s | h},
        {"histogram", kGraphTypeHistogram, 20, s | kGraphFlagDrawGrid, 7, 2, true, false, false, 20,
         s | kGraphFlagDrawGrid},
        {"polychromatic", kGraphTypePolyChromatic, 50, h | kGraphFlagDrawAllEvents, 6, 3, false, false, true, 50,
         h | kGraphFlagDrawAllEvents},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphSpec spec;
        spec.SetGraphSpec(SString("FSC-A"), SString("SSC-A"), c.type, c.flags, c.levels);
        LWindow& w = Open(spec);
        EXPECT_EQ(GDlgValue(w, 'Grf1'), c.typeItem);
        EXPECT_EQ(GDlgValue(w, 'GLev'), c.levelsItem);
        EXPECT_EQ(GDlgValue(w, 'GSmo'), c.smooth ? 1 : 0);
        EXPECT_EQ(GDlgValue(w, 'GOut'), c.outliers ? 1 : 0);
        EXPECT_EQ(GDlgValue(w, 'GRes'), c.highRes ? 1 : 0);
        EXPECT_EQ(mEditor->GetType(), c.type);

        GraphSpec out;
        // The target starts with the case's flags because bits without a box are expected to stay
        // as the target has them. The bits that do have boxes must be overwritten: in the
        // logarithmic contour row the target starts with outliers set and must end without it.
        out.SetFlags(c.flags);
        mEditor->GetCurrentFields(&out, nullptr);
        EXPECT_EQ(out.GetType(), c.type);
        EXPECT_EQ(out.GetLevels(), c.storedLevels);
        EXPECT_EQ(out.GetFlags(), c.storedFlags);
        // Each case has its own window, and the editor must let go of the controls before the
        // window that holds them is deleted.
        mEditor.reset();
        delete mHost;
    }
}

// There is no call to GetCurrentFields here: building the editor is enough to correct the caller's
// object. The outliers bit goes because of the logarithmic levels and the smoothing bit comes
// because of the contour type, which leaves smoothing as the whole value.
TEST_F(GraphSpecEditorTest, ShownContourWithLogLevelsChangesTheSpecificationItself)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeContour, kGraphFlagOutliers, -50);
    Open(spec);
    EXPECT_EQ(spec.GetFlags(), kGraphFlagSmoothing);
}

// The same specification is shown and then written to. It starts with smoothing plus the kept
// bits; the boxes turn smoothing off and the other two on, so exactly one bit leaves, two arrive
// and the kept bits remain. Levels item 1 stands for 10.
TEST_F(GraphSpecEditorTest, EditedBoxesChangeOnlyTheirBits)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeDensity, kGraphFlagSmoothing | kGraphSpecEditorKeptFlags, 20);
    LWindow& w = Open(spec);
    GDlgPane(w, 'GSmo')->SetValue(0);
    GDlgPane(w, 'GOut')->SetValue(1);
    GDlgPane(w, 'GRes')->SetValue(1);
    GDlgPane(w, 'GLev')->SetValue(1);
    // This chooses the parameter that Y already has, so both axis names must come through the
    // menus unchanged.
    GDlgChoose(w, 'YPar', "SSC-A");
    mEditor->GetCurrentFields(&spec, mSample.get());
    EXPECT_EQ(spec.GetFlags(), kGraphFlagOutliers | kGraphFlagHighResolution | kGraphSpecEditorKeptFlags);
    EXPECT_EQ(spec.GetLevels(), 10);
    EXPECT_EQ(Str(spec.GetXAxisName()), "FSC-A");
    EXPECT_EQ(Str(spec.GetYAxisName()), "SSC-A");
}

TEST_F(GraphSpecEditorTest, AxesLabelsAndColoursComeBack)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString("FL1-A"), kGraphTypeDotPlot, 0, 20);
    spec.SetXAxisLabel(SString("Size"));
    // The test changes no colour control afterwards, so the red found in the second specification
    // must have been carried over by the editor.
    spec.SetForeColor(RGBColor{0xFFFF, 0, 0});
    LWindow& w = Open(spec);
    EXPECT_EQ(GDlgText(w, 'XLab'), "Size");
    EXPECT_EQ(GDlgText(w, 'YLab'), "");
    GDlgChoose(w, 'XPar', "FL2-A: CD4");
    GDlgChoose(w, 'YPar', "FL1-A: CD3");
    GDlgType(w, 'YLab', "CD3 level");
    // A fresh target, so that the names, labels and colour checked below cannot be left over from
    // the specification shown. The menus hold texts such as "FL2-A: CD4"; the name stored must be
    // the part before the colon.
    GraphSpec out;
    mEditor->GetCurrentFields(&out, mSample.get());
    EXPECT_EQ(Str(out.GetXAxisName()), "FL2-A");
    EXPECT_EQ(Str(out.GetYAxisName()), "FL1-A");
    EXPECT_EQ(Str(out.GetXAxisLabel()), "Size");
    EXPECT_EQ(Str(out.GetYAxisLabel()), "CD3 level");
    EXPECT_EQ(out.GetColorSource(), kGraphPrefsOwnValues);
    const RGBColor fore = out.GetForeColor();
    EXPECT_EQ(fore.red, 0xFFFF);
    EXPECT_EQ(fore.green, 0);
    // A Y text that names no parameter gives an empty axis name.
    GDlgChoose(w, 'YPar', "Histogram");
    // The target still holds "FL1-A" from the call before, so the empty name proves that the old
    // axis is cleared and not just left alone.
    mEditor->GetCurrentFields(&out, mSample.get());
    EXPECT_EQ(Str(out.GetYAxisName()), "");
}

// The menus of a real file offer its descriptors; the specification gets the names.
TEST_F(GraphSpecEditorTest, RealFileAxesComeBackAsNames)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FSSpec file;
    ASSERT_EQ(FSPathMakeFSSpec(RealDataDir() + "/fcs/Data001.fcs", &file), noErr);
    // The in-memory sample must be replaced before Open, which fills the parameter menus from
    // whatever mSample holds at that moment.
    mSample = std::make_unique<FSample>(file, &mWorkspace);
    ASSERT_EQ(mSample->Reload(false), 0);
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-H"), SString("SSC-H"), kGraphTypeDotPlot, 0, 20);
    LWindow& w = Open(spec);
    GDlgChoose(w, 'XPar', "FL1-H");
    // The menu text repeats the name in its descriptor and adds a duration. The specification must
    // get "Time", not the whole item.
    GDlgChoose(w, 'YPar', "Time: Time (204.80 sec.)");
    // With a parameter on both axes the two menus agree with the dot plot, so this pass must leave
    // the type alone.
    mEditor->AdjustFields(mSample.get());
    EXPECT_EQ(mEditor->GetType(), kGraphTypeDotPlot);
    mEditor->GetCurrentFields(&spec, mSample.get());
    EXPECT_EQ(Str(spec.GetXAxisName()), "FL1-H");
    EXPECT_EQ(Str(spec.GetYAxisName()), "Time");
}

// ---- the Y range ------------------------------------------------------------------------------

TEST_F(GraphSpecEditorTest, FixedRangesAreLimitedWhenStored)
{
    // "min" and "max" are typed into the limit fields as text; the stored pair is what the
    // specification holds after the editor has limited them.
    struct Case {
        const char* name;
        UInt32 type;
        const char *min, *max;
        float storedMin, storedMax;
    };
    // A CDF is kept within 0 to 100 and its minimum no higher than 99.99, so 99.995 is lowered,
    // and a maximum of 50 below it comes back as 100. A histogram has no such ceiling: 750 stays.
    // When its minimum exceeds its maximum, as with 10 and 5, the minimum falls to 0 and the
    // maximum is kept. Text that is no number counts as 0.
    const Case cases[] = {
        {"CDF within 0..100", kGraphTypeCDF, "-5", "200", 0, 100},
        {"CDF minimum near the top", kGraphTypeCDF, "99.995", "50", 99.99f, 100},
        {"histogram minimum above maximum", kGraphTypeHistogram, "10", "5", 0, 5},
        {"histogram as typed", kGraphTypeHistogram, "2.5", "750", 2.5f, 750},
        {"text that is no number", kGraphTypeHistogram, "abc", "40", 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphSpec spec;
        spec.SetGraphSpec(SString("FSC-A"), SString(), c.type, 0, 20);
        // A fixed range makes the editor open with the limits group enabled, which is checked
        // before anything is typed.
        spec.SetYAxisLimits(0, 100, false);
        LWindow& w = Open(spec);
        EXPECT_EQ(GDlgValue(w, 'FixS'), 1);
        EXPECT_EQ(GDlgValue(w, 'Auto'), 0);
        EXPECT_TRUE(GDlgEnabled(w, '1DGr'));
        EXPECT_TRUE(GDlgEnabled(w, 'Limt'));
        GDlgType(w, 'MinS', c.min);
        GDlgType(w, 'MaxS', c.max);
        mEditor->GetCurrentFields(&spec, nullptr);
        // None of the expected limits is -1, so a value that was not written would show up.
        float min = -1, max = -1;
        spec.GetYAxisLimits(min, max);
        EXPECT_FLOAT_EQ(min, c.storedMin);
        EXPECT_FLOAT_EQ(max, c.storedMax);
        EXPECT_FALSE(spec.GetAutoY());
        mEditor.reset();
        delete mHost;
    }
}

TEST_F(GraphSpecEditorTest, RangeChoicesShown)
{
    // The three numbers after the range are the expected states of the 'Auto' and 'FixS' radios
    // and the 'AChk' box.
    struct Case {
        const char* name;
        UInt32 type;
        bool autoScale;
        float min, max;
        SInt32 autoRadio, fixedRadio, autoCheck;
        const char *minText, *maxText;
    };
    // The third choice is a range that is not automatic and has -1 as its maximum. It turns on
    // neither radio nor the box. The limit fields then stay blank for a histogram but read 0 and
    // 100 for a CDF. A dot plot shows automatic even when its stored range is fixed, since the Y
    // range belongs to one-dimensional graphs.
    const Case cases[] = {
        {"automatic", kGraphTypeHistogram, true, 3, 9, 1, 0, 1, "", ""},
        {"fixed histogram", kGraphTypeHistogram, false, 3, 90, 0, 1, 0, "3", "90"},
        {"a fixed 2-D range shows automatic", kGraphTypeDotPlot, false, 3, 90, 1, 0, 1, "", ""},
        {"the third choice", kGraphTypeHistogram, false, 4, -1, 0, 0, 0, "", ""},
        {"the third choice of a CDF", kGraphTypeCDF, false, 0, -1, 0, 0, 0, "0", "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphSpec spec;
        spec.SetGraphSpec(SString("FSC-A"), SString(), c.type, 0, 20);
        spec.SetYAxisLimits(c.min, c.max, c.autoScale);
        // CDF limits its range when the type is set; the third choice's marker is stored afterwards.
        if (c.max == -1) spec.SetYAxisLimits(c.min, c.max, false);
        LWindow& w = Open(spec);
        EXPECT_EQ(GDlgValue(w, 'Auto'), c.autoRadio);
        EXPECT_EQ(GDlgValue(w, 'FixS'), c.fixedRadio);
        EXPECT_EQ(GDlgValue(w, 'AChk'), c.autoCheck);
        EXPECT_EQ(GDlgText(w, 'MinS'), c.minText);
        EXPECT_EQ(GDlgText(w, 'MaxS'), c.maxText);
        mEditor.reset();
        delete mHost;
    }
}

// With this choice no radio is on and the limit fields are blank, so the stored pair 4 and -1
// cannot be read from the controls; the editor has to carry it. Typing limits is enough to leave
// this state: the test presses no radio before it reads back 1 and 80.
TEST_F(GraphSpecEditorTest, TheThirdRangeChoiceSurvivesUntilARangeIsChosen)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString(), kGraphTypeHistogram, 0, 20);
    spec.SetYAxisLimits(4, -1, false);
    LWindow& w = Open(spec);
    GraphSpec out;
    mEditor->GetCurrentFields(&out, nullptr);
    float min = 0, max = 0;
    out.GetYAxisLimits(min, max);
    EXPECT_EQ(min, 4);
    EXPECT_EQ(max, -1);
    EXPECT_FALSE(out.GetAutoY());
    // Typing a range makes it a fixed range like any other.
    GDlgType(w, 'MinS', "1");
    GDlgType(w, 'MaxS', "80");
    mEditor->GetCurrentFields(&out, nullptr);
    out.GetYAxisLimits(min, max);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 80);
}

TEST_F(GraphSpecEditorTest, AutomaticRangeAndSetYRange)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString(), kGraphTypeHistogram, 0, 20);
    spec.SetYAxisLimits(0, 0, true);
    LWindow& w = Open(spec);
    // Writes the numbers into the limit fields without switching the range to fixed, as the
    // automatic flag read back below shows. Both numbers are exact as floats, so plain equality
    // can be used on them.
    mEditor->SetYRange(12.5f, 300);
    EXPECT_EQ(GDlgText(w, 'MinS'), "12.5");
    EXPECT_EQ(GDlgText(w, 'MaxS'), "300");
    float min = 0, max = 0;
    bool autoScale = false;
    mEditor->GetYAxisRange(min, max, autoScale);
    EXPECT_TRUE(autoScale);
    EXPECT_EQ(min, 12.5f);
    EXPECT_EQ(max, 300);
    // With the automatic switch on the limits group is closed; fixed opens it.
    mEditor->AdjustFields(nullptr);
    EXPECT_FALSE(GDlgEnabled(w, 'Limt'));
    // Two controls express the same choice, so both are set. The test does not touch 'Auto'; it
    // must go off as a result. The limits group opens at the next AdjustFields.
    GDlgPane(w, 'FixS')->SetValue(1);
    GDlgPane(w, 'AChk')->SetValue(0);
    EXPECT_EQ(GDlgValue(w, 'Auto'), 0);
    mEditor->AdjustFields(nullptr);
    EXPECT_TRUE(GDlgEnabled(w, 'Limt'));
    mEditor->GetCurrentFields(&spec, nullptr);
    EXPECT_FALSE(spec.GetAutoY());
}

// ---- enabling ---------------------------------------------------------------------------------

TEST_F(GraphSpecEditorTest, ControlsOpenForTheTypesThatUseThem)
{
    // "oneD" serves twice: as the expected state of the Y range group and as the expected answer
    // of CurrentlyOneDimensional.
    struct Case {
        UInt32 type;
        bool levels, smooth, outliers, highRes, oneD, eventLimit;
    };
    // The smoothing box is closed for a contour because its smoothing is not optional. The levels
    // menu opens for the contour alone among these types, and the event limit for the two that
    // draw dots.
    const Case cases[] = {
        {kGraphTypeContour, true, false, true, true, false, false},
        {kGraphTypeDensity, false, true, true, true, false, false},
        {kGraphTypeDotPlot, false, false, false, true, false, true},
        {kGraphTypePolyChromatic, false, false, false, true, false, true},
        {kGraphTypeHistogram, false, true, false, false, true, false},
    };
    // One editor serves the whole table, so each step also checks that the controls opened for the
    // previous type close again.
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeDotPlot, 0, 20);
    LWindow& w = Open(spec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Setting the menu's value only moves the menu. The other controls are brought into line
        // by AdjustFields, so the two calls belong together.
        GDlgPane(w, 'Grf1')->SetValue(GraphSpecEditor::CmdToGraphMenuItem(c.type));
        mEditor->AdjustFields(nullptr);
        EXPECT_EQ(GDlgEnabled(w, 'GLev'), c.levels);
        EXPECT_EQ(GDlgEnabled(w, 'GSmo'), c.smooth);
        EXPECT_EQ(GDlgEnabled(w, 'GOut'), c.outliers);
        EXPECT_EQ(GDlgEnabled(w, 'GRes'), c.highRes);
        EXPECT_EQ(GDlgEnabled(w, '1DGr'), c.oneD);
        EXPECT_EQ(GDlgEnabled(w, 'EvLm'), c.eventLimit);
        EXPECT_EQ(mEditor->CurrentlyOneDimensional(), c.oneD);
    }
}

// Starts from values that differ from the dot plot's defaults: outliers on and 50 levels must turn
// into outliers off, high resolution on and levels item 2, which is 20.
TEST_F(GraphSpecEditorTest, ANewTypeTakesItsDefaultOptions)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeContour, kGraphFlagOutliers, 50);
    LWindow& w = Open(spec);
    GDlgPane(w, 'Grf1')->SetValue(GraphSpecEditor::CmdToGraphMenuItem(kGraphTypeDotPlot));
    mEditor->AdjustFields(nullptr);
    EXPECT_EQ(GDlgValue(w, 'GSmo'), 0);
    EXPECT_EQ(GDlgValue(w, 'GOut'), 0);
    EXPECT_EQ(GDlgValue(w, 'GRes'), 1);
    EXPECT_EQ(GDlgValue(w, 'GLev'), 2);
    // A one-dimensional type also gets the automatic range 0..100.
    GDlgPane(w, 'Grf1')->SetValue(GraphSpecEditor::CmdToGraphMenuItem(kGraphTypeHistogram));
    mEditor->AdjustFields(nullptr);
    EXPECT_EQ(GDlgValue(w, 'GSmo'), 1);
    EXPECT_EQ(GDlgValue(w, 'Auto'), 1);
    EXPECT_EQ(GDlgText(w, 'MinS'), "0");
    EXPECT_EQ(GDlgText(w, 'MaxS'), "100");
    EXPECT_EQ(GDlgMenuText(w, 'YPar'), "Histogram");
    // The same type again changes nothing the person set.
    GDlgPane(w, 'GSmo')->SetValue(0);
    mEditor->AdjustFields(nullptr);
    EXPECT_EQ(GDlgValue(w, 'GSmo'), 0);
}

// The type menu has no item for a time series and would show item 1, the contour. The type
// therefore cannot be taken from the menu, and the menu is closed along with the X axis.
TEST_F(GraphSpecEditorTest, TimeSeriesKeepsItsTypeAndAxis)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("Time"), SString("FL1-A"), kGraphTypeTimeSeries, kGraphFlagSmoothing, 20);
    spec.SetYAxisLimits(5, 50, false);
    LWindow& w = Open(spec);
    EXPECT_FALSE(GDlgEnabled(w, 'Grf1'));
    EXPECT_FALSE(GDlgEnabled(w, 'XPar'));
    // Showing it changes nothing: its options and fixed range stay.
    EXPECT_EQ(GDlgValue(w, 'GSmo'), 1);
    EXPECT_EQ(GDlgValue(w, 'FixS'), 1);
    EXPECT_EQ(GDlgText(w, 'MinS'), "5");
    EXPECT_EQ(GDlgText(w, 'MaxS'), "50");
    for (PaneIDT option : {'GLev', 'GSmo', 'GOut', 'GRes', 'EvLm'}) EXPECT_FALSE(GDlgEnabled(w, option)) << GDlgPaneCode(option);
    EXPECT_TRUE(mEditor->CurrentlyOneDimensional());
    GDlgChoose(w, 'YPar', "FL1-A: CD3");
    mEditor->AdjustFields(mSample.get());
    EXPECT_FALSE(GDlgEnabled(w, 'XPar'));
    EXPECT_EQ(GDlgMenuText(w, 'YPar'), "FL1-A: CD3");
    GraphSpec out;
    // The target already has the time series type, so the check below tells whether
    // GetCurrentFields leaves it in place instead of storing the type the menu shows.
    out.SetType(kGraphTypeTimeSeries);
    mEditor->GetCurrentFields(&out, nullptr);
    EXPECT_EQ(out.GetType(), kGraphTypeTimeSeries);
    float min = 0, max = 0;
    out.GetYAxisLimits(min, max);
    EXPECT_FALSE(out.GetAutoY());
    EXPECT_EQ(min, 5);
    EXPECT_EQ(max, 50);
    // Another specification shown later does not reopen the type menu.
    GraphSpec dots;
    dots.SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeDotPlot, 0, 20);
    // The editor stays tied to the time series even though this specification is a dot plot:
    // reading back into the same target must not change its type.
    mEditor->SetNewGSpec(&dots);
    EXPECT_FALSE(GDlgEnabled(w, 'Grf1'));
    mEditor->GetCurrentFields(&out, nullptr);
    EXPECT_EQ(out.GetType(), kGraphTypeTimeSeries);
}

// ---- the type menu against the Y menu ---------------------------------------------------------

TEST_F(GraphSpecEditorTest, TypeAndYMenuFollowEachOther)
{
    // Read through gPrefsMgr, which SetUp pointed at mAppPrefs. Zebra is picked by no other step
    // of this test, so finding it later shows that it came from the preference.
    mAppPrefs.OwnRecord().GW_DefaultGraphType = kGraphTypeZebra;
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString(), kGraphTypeHistogram, 0, 20);
    LWindow& w = Open(spec);
    ASSERT_EQ(GDlgMenuText(w, 'YPar'), "Histogram");

    // The type menu made two-dimensional: the Y menu takes its first item.
    GDlgPane(w, 'Grf1')->SetValue(GraphSpecEditor::CmdToGraphMenuItem(kGraphTypeDensity));
    mEditor->AdjustFields(mSample.get());
    EXPECT_EQ(GDlgMenuText(w, 'YPar'), "FSC-A");
    EXPECT_EQ(mEditor->GetType(), kGraphTypeDensity);
    EXPECT_FALSE(GDlgEnabled(w, '1DGr'));

    // "CDF" chosen on Y while a 2-D type shows: the type becomes CDF.
    GDlgPane(w, 'Grf1')->SetValue(GraphSpecEditor::CmdToGraphMenuItem(kGraphTypeDotPlot));
    mEditor->AdjustFields(mSample.get());
    GDlgChoose(w, 'YPar', "CDF");
    mEditor->AdjustFields(mSample.get());
    EXPECT_EQ(mEditor->GetType(), kGraphTypeCDF);
    EXPECT_TRUE(GDlgEnabled(w, '1DGr'));   // at once, not at the next change

    // Between "CDF" and "Histogram" on Y: the type follows.
    GDlgChoose(w, 'YPar', "Histogram");
    mEditor->AdjustFields(mSample.get());
    EXPECT_EQ(mEditor->GetType(), kGraphTypeHistogram);

    // The type menu switched between the two: the Y menu follows.
    GDlgPane(w, 'Grf1')->SetValue(GraphSpecEditor::CmdToGraphMenuItem(kGraphTypeCDF));
    mEditor->AdjustFields(mSample.get());
    EXPECT_EQ(GDlgMenuText(w, 'YPar'), "CDF");

    // A parameter chosen on Y of a 1-D graph: the preferred graph type.
    GDlgChoose(w, 'YPar', "SSC-A");
    mEditor->AdjustFields(mSample.get());
    EXPECT_EQ(mEditor->GetType(), kGraphTypeZebra);
    EXPECT_EQ(GDlgMenuText(w, 'YPar'), "SSC-A");
    EXPECT_FALSE(GDlgEnabled(w, 'GLev'));
    EXPECT_TRUE(GDlgEnabled(w, 'GOut'));
    EXPECT_FALSE(GDlgEnabled(w, '1DGr'));

    // The type menu made one-dimensional while a parameter shows on Y.
    GDlgPane(w, 'Grf1')->SetValue(GraphSpecEditor::CmdToGraphMenuItem(kGraphTypeHistogram));
    mEditor->AdjustFields(mSample.get());
    EXPECT_EQ(GDlgMenuText(w, 'YPar'), "Histogram");
    GraphSpec out;
    mEditor->GetCurrentFields(&out, mSample.get());
    EXPECT_EQ(out.GetType(), kGraphTypeHistogram);
    EXPECT_EQ(Str(out.GetYAxisName()), "");
}

// ---- the dot count ----------------------------------------------------------------------------

TEST_F(GraphSpecEditorTest, DotCountFollowsItsMode)
{
    // "shown" is the text after the editor has corrected what was typed. "stored" packs the mode
    // into the number: positive is a count, negative a percentage, and 0 means that the preference
    // applies.
    struct Case {
        const char* name;
        PaneIDT mode;
        const char* typed;
        const char* shown;
        bool fieldEnabled;
        float stored;
    };
    // Percentages end up within 1 to 100: -3 becomes 1 and 250 becomes 100, but 0 becomes 100 and
    // not 1. So 40 percent is stored as -40. An empty count becomes 8000. Choosing the preference
    // blanks and closes the field, whatever was typed.
    const Case cases[] = {
        {"percent 0", '%Dot', "0", "100", true, -100},
        {"percent 250", '%Dot', "250", "100", true, -100},
        {"percent -3", '%Dot', "-3", "1", true, -1},
        {"percent 40", '%Dot', "40", "40", true, -40},
        {"number left empty", 'Numb', "", "8000", true, 8000},
        {"number 2500", 'Numb', "2500", "2500", true, 2500},
        {"preference", 'Pref', "77", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphSpec spec;
        spec.SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeDotPlot, 0, 20);
        // No case ends at 5000, so the first read of the controls must report a change and the
        // second, with nothing altered, must not.
        spec.SetEventsToDisplay(5000);
        LWindow& w = Open(spec);
        GDlgPane(w, c.mode)->SetValue(1);
        GDlgType(w, 'Disp', c.typed);
        mEditor->AdjustFields(nullptr);
        EXPECT_EQ(GDlgText(w, 'Disp'), c.shown);
        EXPECT_EQ(GDlgEnabled(w, 'Disp'), c.fieldEnabled);
        EXPECT_TRUE(mEditor->GetDotDisplayFromControls(&spec));
        EXPECT_EQ(spec.ActualEventsDisplay(), c.stored);
        EXPECT_FALSE(mEditor->GetDotDisplayFromControls(&spec));   // unchanged the second time
        mEditor.reset();
        delete mHost;
    }
}

TEST_F(GraphSpecEditorTest, DotCountsShowAsTheyAreStored)
{
    // The reverse of the test above: from the stored number to the radio that must be on and the
    // text without its sign.
    struct Case {
        float stored;
        PaneIDT radio;
        const char* shown;
    };
    // Large counts stay whole numbers: an exponent form would read back as its mantissa.
    const Case cases[] = {{0, 'Pref', ""}, {5000, 'Numb', "5000"}, {250000, 'Numb', "250000"}, {-40, '%Dot', "40"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        GraphSpec spec;
        spec.SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeDotPlot, 0, 20);
        spec.SetEventsToDisplay(c.stored);
        LWindow& w = Open(spec);
        EXPECT_EQ(GDlgValue(w, c.radio), 1);
        EXPECT_EQ(GDlgText(w, 'Disp'), c.shown);
        GraphSpec out;
        mEditor->GetCurrentFields(&out, nullptr);
        // For a percentage only the display is checked here; its stored form is covered by
        // DotCountFollowsItsMode.
        if (c.stored >= 0) {
            EXPECT_EQ(out.ActualEventsDisplay(), c.stored);
        }
        mEditor.reset();
        delete mHost;
    }
}

// ---- hosts with fewer controls, and faults ----------------------------------------------------

TEST_F(GraphSpecEditorTest, HostWithoutOptionalControls)
{
    // Both edit fields start with "7", which is neither the minimum of 5 nor the count of 300 set
    // below. A field the editor had bound by mistake would no longer read "7".
    const char host[] = R"(PPob 1
'wind' title="Options" bounds=60,60,300,120 {
    'gpop' id='Grf1' frame=10,10,170,20 items="Contour Plot\rDensity Plot\rZebra Plot\rPseudocolor\rDot Plot\rPolychromatic\rHistogram\rCDF"
    'gpop' id='GLev' frame=10,36,170,20 items="10\r20\r50\r50 logarithmic"
    'cbox' id='GSmo' frame=10,62,100,18 text="Smoothing"
    'cbox' id='GOut' frame=110,62,100,18 text="Outliers"
    'cbox' id='GRes' frame=10,84,100,18 text="High resolution"
    'edit' id='MinS' frame=10,104,60,22 text="7"
    'edit' id='Disp' frame=80,104,60,22 text="7"
}
)";
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString(), kGraphTypeHistogram, 0, 20);
    spec.SetYAxisLimits(5, 50, false);
    spec.SetEventsToDisplay(300);
    LWindow& w = Open(spec, host);
    // Range fields outside a 1-D group and a dot field without its set are not bound.
    EXPECT_EQ(GDlgText(w, 'MinS'), "7");
    EXPECT_FALSE(mEditor->GetDotDisplayFromControls(&spec));
    mEditor->AdjustFields(mSample.get());
    EXPECT_TRUE(mEditor->CurrentlyOneDimensional());
    mEditor->GetCurrentFields(&spec, mSample.get());
    // The specification came in with a fixed range of 5 to 50. With no range controls to read, it
    // is stored as automatic, whereas the event count and the X axis keep their values.
    EXPECT_TRUE(spec.GetAutoY());
    EXPECT_EQ(spec.ActualEventsDisplay(), 300);
    EXPECT_EQ(Str(spec.GetXAxisName()), "FSC-A");   // no parameter menus: the axes stay
}

TEST_F(GraphSpecEditorTest, MissingRequiredControlsAreInternalErrors)
{
    // "report" is the text of the failed check's expression, so renaming one of these pointers in
    // the editor means changing this table as well.
    struct Case {
        const char* missing;
        const char* report;
    };
    const Case cases[] = {{"'GLev'", "fLevels"}, {"'Grf1'", "fGraph"}, {"'GSmo'", "fSmooth"},
                          {"'GOut'", "fOutliers"}, {"'GRes'", "fHighRes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        std::string layout = R"(PPob 1
        'wind' bounds=60,60,200,140 {
            'gpop' id='Grf1' frame=0,0,100,20 items="Contour Plot\rDensity Plot"
            'gpop' id='GLev' frame=0,20,100,20 items="10\r20\r50\r50 logarithmic"
            'cbox' id='GSmo' frame=0,40,100,18
            'cbox' id='GOut' frame=0,60,100,18
            'cbox' id='GRes' frame=0,80,100,18
        })";
        // The missing control is there under another ID.
        layout.replace(layout.find(c.missing), 6, "'Xxxx'");
        LWindow* host = BuildShownWindow(layout);
        ASSERT_NE(host, nullptr);
        // Emptied for each case, so that the first report is the one caused by this construction.
        TheFailedCheckDouble().Reset();
        GraphSpec spec;
        // The constructor throws, so no editor is left holding the window and the test can delete
        // it directly.
        EXPECT_THROW(std::make_unique<GraphSpecEditor>(&spec, host), LException);
        ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
        EXPECT_EQ(TheFailedCheckDouble().reports.front().expression, c.report);
        delete host;
    }
    // No specification to show.
    GraphSpec spec;
    // Here the editor is built properly first, since the check for a missing specification is
    // reached through SetNewGSpec.
    LWindow& w = Open(spec);
    TheFailedCheckDouble().Reset();
    EXPECT_THROW(mEditor->SetNewGSpec(nullptr), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "gSpec");
    (void)w;
}

// The picture is not compared with another; the test fails only if it cannot be written. The count
// of -25 makes the dot field show a percentage.
TEST_F(GraphSpecEditorTest, Screenshot)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("FSC-A"), SString(), kGraphTypeHistogram, kGraphFlagSmoothing, 20);
    spec.SetYAxisLimits(0, 250, false);
    spec.SetXAxisLabel(SString("Forward scatter"));
    spec.SetEventsToDisplay(-25);
    LWindow& w = Open(spec);
    mEditor->AdjustFields(mSample.get());
    EXPECT_TRUE(w.WriteImagePNG((ScreenshotDir() / "graph-spec-editor.png").string().c_str()));
}

// ---- the compact form of the preferences dialog ------------------------------------------------

TEST_F(GraphSpecEditorTest, CompactFormKeepsFlagsAndRawLevels)
{
    // This form names its type menu 'GTyp' and orders it differently: a contour is item 3 and a
    // dot plot item 1, so the item numbers of CmdToGraphMenuItem do not apply. 'GLev' is an edit
    // field here, which holds the count itself.
    const char host[] = R"(PPob 1
'wind' title="Compact" bounds=60,60,300,60 {
    'popm' id='GTyp' frame=0,0,180,20 items="Dot Plot\rDensity Plot\rContour Plot\rPseudocolor\rZebra Plot\rHistogram"
    'edit' id='GLev' frame=200,0,60,20 text="" filter=integer maxchars=3
}
)";
    LWindow* w = BuildShownWindow(host);
    ASSERT_NE(w, nullptr);
    GraphSpec spec;
    // 30 is a count the full editor would turn into 20; here it must survive. The form has no
    // boxes for flags, so the whole set has to pass through.
    spec.SetGraphSpec(SString(), SString(), kGraphTypeContour, 0x7 | kGraphSpecEditorKeptFlags, 30);
    // The compact form is chosen by passing the specification by reference instead of by pointer.
    // The editor is local and ends with the test body, before TearDown closes the window.
    GraphSpecEditor editor(spec, w);
    EXPECT_EQ(GDlgValue(*w, 'GTyp'), 3);
    EXPECT_EQ(GDlgValue(*w, 'GLev'), 30);
    EXPECT_TRUE(GDlgEnabled(*w, 'GLev'));
    GDlgPane(*w, 'GTyp')->SetValue(1);
    // A dot plot has no levels, so the field closes, yet its number is still read back as 30
    // below.
    editor.AdjustControls(false);
    EXPECT_FALSE(GDlgEnabled(*w, 'GLev'));
    GraphSpec out;
    editor.GetCurrentFields(out);
    EXPECT_EQ(out.GetType(), kGraphTypeDotPlot);
    EXPECT_EQ(out.GetFlags(), 0x7 | kGraphSpecEditorKeptFlags);
    EXPECT_EQ(out.GetLevels(), 30);
}

}  // namespace
