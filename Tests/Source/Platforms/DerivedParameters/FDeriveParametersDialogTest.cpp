// The derive-parameters dialog on a real file, driven with prepared answers:
// formula parameters get the names, scales and values the formula gives;
// the preview shows the percentiles of the formula's values as computed
// here from the decoded events, and no numbers when no event gives one;
// bad formulas and names are refused with their message; deletions ask
// first. The dialog's picture as <build>/screenshots/derive-parameters-dialog.png.
// Skipped without the real test data.
#include "Source/UI/Platforms/DerivedParameters/FDeriveParametersDialog.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Platforms/DerivedParameters/UParameterDialogs.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Tests/Source/GraphWindow/GraphDialogsTestSupport.h"
#include "Tests/Source/Platforms/SampleDialogTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace graphdlgtest;

namespace {

RowTableView& DeriveDlgList(LWindow& d) { return *GDlgPane<RowTableView>(d, 'PLis'); }

// Reads column 0 of each row from top to bottom, so comparisons with the result check the order of
// the list as well as its contents.
std::vector<std::string> DeriveDlgRows(LWindow& d)
{
    std::vector<std::string> rows;
    RowTableView& list = DeriveDlgList(d);
    for (SInt32 r = 0; r < list.GetNRows(); ++r) rows.push_back(StdOfSString(*list.GetCell(r, 0)));
    return rows;
}

void DeriveDlgSelectOnly(LWindow& d, const std::string& text)
{
    // Sets the state of each row, matching or not, so an earlier selection is cleared. Rows with
    // equal text would all be selected, and a text that matches no row fails the test.
    RowTableView& list = DeriveDlgList(d);
    bool found = false;
    for (SInt32 r = 0; r < list.GetNRows(); ++r) {
        const bool on = StdOfSString(*list.GetCell(r, 0)) == text;
        found = found || on;
        list.SetRowSelected(r, on, true);
    }
    EXPECT_TRUE(found) << text;
}

// The preview's text for sorted values, written as the dialog writes numbers.
std::string DeriveDlgPercentileText(const std::vector<float>& sorted)
{
    const SInt32 m = static_cast<SInt32>(sorted.size());
    // The clamp is needed for short lists. With m = 10, m - m / 20 is 10, one past the end, and
    // becomes 9, the last value. The list must hold at least one value.
    auto nth = [&](SInt32 k) {
        std::vector<float> copy = sorted;
        k = std::min(k, m - 1);
        std::nth_element(copy.begin(), copy.begin() + k, copy.end());
        return copy[static_cast<size_t>(k)];
    };
    // The ranks use integer division, and the upper ones are counted down from m. For m = 1000
    // they are 50, 100, 250, 500, 750, 900 and 950. For m = 10 the 75th is 10 - 2 = 8, where 3 * m
    // / 4 would give 7, so the two forms are not interchangeable.
    const std::pair<const char*, SInt32> marks[] = {
        {"Distribution of computed parameter by percentiles: 5th = ", m / 20},
        {"; 10th = ", m / 10},
        {"; 25th = ", m / 4},
        {"; Median = ", m / 2},
        {"; 75th = ", m - m / 4},
        {"; 90th = ", m - m / 10},
        {"; 95th = ", m - m / 20},
    };
    SString text;
    for (const auto& [lead, k] : marks) {
        text.Append(lead);
        text.Append(nth(k), 0);
    }
    return StdOfSString(text);
}

// Formats the value with the same Append call as the percentile text, so an expected caption is
// rounded like the rest of the preview.
std::string DeriveDlgNumber(const char* lead, float value)
{
    SString text(lead);
    text.Append(value, 0);
    return StdOfSString(text);
}

class FDeriveParametersDialogTest : public sampledlgtest::OneSampleDialogFixture {
protected:
    void SetUp() override
    {
        TheFailedCheckDouble().Reset();
        OneSampleDialogFixture::SetUp();
        // The tick count is pinned so that the formula delay passes when a test advances it, not
        // with real time. Without this, the checks that a formula has not yet been examined would
        // depend on the speed of the machine.
        Pump().Reset();
        Pump().FixTicks(10000);
    }
    void TearDown() override
    {
        Pump().Reset();
        OneSampleDialogFixture::TearDown();
    }

    // The whole conversation is queued before the dialog exists, and the loop then consumes the
    // answers in order until 'Done' ends it. Each call builds a new dialog, so what carries over
    // from one Run to the next is held by the sample and the workspace.
    void Run(std::vector<StDialogHandler::AnswerFunc> answers)
    {
        for (auto& a : answers) StDialogHandler::PrepareAnswer(a);
        StDialogHandler::PrepareAnswer('Done');
        FDeriveParametersDialog dialog(kDeriveParametersDialogLayout, mWorkspace.get(), mNode);
        dialog.DlogLoop();
    }

    // Types a formula and lets it rest long enough to be checked.
    static StDialogHandler::AnswerFunc Formula(const std::string& name, const std::string& formula)
    {
        // This fills in the name and the formula and does not move the clock. A test that wants
        // the formula checked has to queue Rest() after it.
        return GDlgLook([name, formula](LWindow& d) {
            GDlgType(d, 'AlgN', name);
            GDlgType(d, 'Spec', formula);
        });
    }
    static StDialogHandler::AnswerFunc Rest()
    {
        // The extra tick matters: at exactly kFormulaCheckDelay the formula is still unchecked, as
        // ChangingTheFormulaRestartsTheWait shows.
        return [](LWindow&) {
            Pump().AdvanceTicks(FDeriveParametersDialog::kFormulaCheckDelay + 1);
            return msg_Nothing;
        };
    }
    static StDialogHandler::AnswerFunc Send(MessageT message)
    {
        // Returns the message as the answer, which stands for the person using the control that
        // sends it.
        return [message](LWindow&) { return message; };
    }

    // The formula evaluated here over the decoded scale values.
    std::vector<float> Expected(const std::function<double(SInt32)>& f)
    {
        // The formula is worked out in double and narrowed to float before sorting. Callers rely
        // on the order: front() is the lowest value, back() the highest, and the percentile text
        // expects sorted input.
        std::vector<float> v;
        for (SInt32 i = 0; i < mSample->GetNRows(); ++i) v.push_back(static_cast<float>(f(i)));
        std::sort(v.begin(), v.end());
        return v;
    }
    double Scale(const char* name, SInt32 event)
    {
        // The result of the lookup is used directly, so the name must be that of a parameter in
        // the loaded sample.
        return mSample->FindParmByName(SString(name), true)->GetScaleValue(event, false);
    }
};

// A macro, so that the fail-or-skip statement is expanded in the test body itself. The do-while
// wrapper makes it a single statement that takes a semicolon.
#define DERIVE_LOAD_OR_SKIP(file)                                            \
    do {                                                                     \
        if (!Load(file)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/" << file); \
    } while (0)

TEST_F(FDeriveParametersDialogTest, OpensWithTheSampleAndItsParameters)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    Run({GDlgLook([](LWindow& d) {
        EXPECT_EQ(GDlgCaption(d, 'Name'), "Sample: Data001.fcs");
        EXPECT_EQ(GDlgCaption(d, 'BTim'), "16:50:29");
        EXPECT_EQ(GDlgCaption(d, 'ETim'), "16:51:46");
        // The file has a time parameter: no second one.
        EXPECT_FALSE(GDlgEnabled(d, 'TBox'));
        // Menu items are numbered from 1 to CountMenuItems() inclusive, unlike the rows of the
        // list, which start at 0.
        auto items = [&](PaneIDT id) {
            std::vector<std::string> out;
            SPopupMenu* menu = GDlgPane<SPopupMenu>(d, id);
            for (SInt16 i = 1; i <= menu->CountMenuItems(); ++i) out.push_back(menu->GetMenuItemText(i));
            return out;
        };
        EXPECT_EQ(items('LinP'), (std::vector<std::string>{"FSC-H", "SSC-H", "Time: Time (204.80 sec.)"}));
        EXPECT_EQ(items('LogP'), (std::vector<std::string>{"FL1-H", "FL2-H", "FL3-H"}));
        // The formula menu joins the linear and logarithmic parameters, adds "Event #" at the end,
        // and starts with a prompt as item 1. ConversionsAndInsertedNames relies on the menu going
        // back to that item.
        EXPECT_EQ(items('AlgP'), (std::vector<std::string>{"Choose...", "FSC-H", "SSC-H", "FL1-H", "FL2-H", "FL3-H",
                                                           "Time: Time (204.80 sec.)", "Event #"}));
        EXPECT_GT(GDlgPane<SPopupMenu>(d, 'FxnP')->CountMenuItems(), 10);
        // No standards in the workspace: nothing to calibrate with.
        EXPECT_FALSE(GDlgEnabled(d, 'CalB'));
        EXPECT_TRUE(DeriveDlgRows(d).empty());
        // With an empty list there is nothing to delete or edit, and with no formula there is
        // nothing to add or compute.
        for (PaneIDT off : {'DelA', 'DelD', 'Edit', 'AAlg', 'AlCm'}) EXPECT_FALSE(GDlgEnabled(d, off)) << GDlgPaneCode(off);
    })});
}

TEST_F(FDeriveParametersDialogTest, FormulaParameterHasItsNameScaleValuesAndPreview)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    // Worked out independently of the dialog from the sample's own scale values, so the preview is
    // not compared with its own arithmetic.
    const std::vector<float> expected =
        Expected([&](SInt32 i) { return Scale("FSC-H", i) * 2 + Scale("SSC-H", i) / 4 + Scale("FL1-H", i); });
    const std::string formula = "FSC-H*2+SSC-H/4+FL1-H";
    Run({Formula("Mix", formula), GDlgLook([](LWindow& d) {
             GDlgType(d, 'AlgS', "blend");
             // AlLn set to 1 selects the linear scale, and the high end of 16384 determines the
             // gain checked in the record further down.
             GDlgPane<LControl>(d, 'AlLn')->SetValue(1);
             GDlgPane<SDecimalNumberField>(d, 'AlgH')->SetValue(16384.0);
         }),
         // Not yet checked: the formula has not rested.
         GDlgLook([](LWindow& d) { EXPECT_FALSE(GDlgEnabled(d, 'AAlg')); }), Rest(),
         GDlgLook([](LWindow& d) {
             EXPECT_TRUE(GDlgEnabled(d, 'AAlg'));
             EXPECT_TRUE(GDlgEnabled(d, 'AlCm'));
             EXPECT_EQ(GDlgCaption(d, 'APNm'), "Identified as \"Mix:blend\"");
         }),
         Send('AlCm'), GDlgLook([&](LWindow& d) {
             EXPECT_EQ(GDlgCaption(d, 'DVal'), DeriveDlgPercentileText(expected));
             EXPECT_EQ(GDlgCaption(d, 'LowV'), DeriveDlgNumber("For this sample, lowest = ", expected.front()));
             EXPECT_EQ(GDlgCaption(d, 'HigV'), DeriveDlgNumber("For this sample, highest = ", expected.back()));
             // The picture is taken after 'AlCm' so that it shows the preview captions filled in.
             EXPECT_TRUE(d.WriteImagePNG(
                 (QtWindowsTest::ScreenshotDir() / "derive-parameters-dialog.png").string().c_str()));
         }),
         Send('AAlg'), GDlgLook([](LWindow& d) {
             EXPECT_EQ(DeriveDlgRows(d), (std::vector<std::string>{"Mix: blend"}));
             // The fields are cleared and the name moves on.
             EXPECT_EQ(GDlgText(d, 'Spec'), "");
             EXPECT_EQ(GDlgText(d, 'AlgS'), "");
             EXPECT_NE(GDlgText(d, 'AlgN'), "Mix");
         })});

    GParameter* mix = mSample->FindParmByName(SString("Mix"), true);
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(StdOfSString(mix->Stain()), "blend");
    EXPECT_FALSE(mix->IsLog());
    // Record numbers start at 1, and this is the first derived parameter of the sample. The copy
    // belongs to the caller, who has to release it with DisposeDPRecord.
    char* record = DerivedParameterManager(*mSample).CopyDerivedParmSpec(1);
    ASSERT_NE(record, nullptr);
    const auto* common = reinterpret_cast<const DerivedParameterCommon*>(record);
    EXPECT_EQ(common->kind, kDPKindAlgebraic);
    // On a linear scale the gain is the channel range divided by the high end: 4096 / 16384 =
    // 0.25.
    EXPECT_FLOAT_EQ(common->gain, 0.25f);
    EXPECT_EQ(common->range, 4096);
    DisposeDPRecord(record);
    // Each event's value is the formula's, to one channel of the scale
    // (16384 over 4096 channels).
    for (SInt32 i = 0; i < mSample->GetNRows(); ++i) {
        const double want = Scale("FSC-H", i) * 2 + Scale("SSC-H", i) / 4 + Scale("FL1-H", i);
        EXPECT_NEAR(mix->GetScaleValue(i, false), want, 4.0) << i;
        // Stops at the first event that is off, so a wrong formula does not print a failure for
        // each event in the file.
        if (HasFailure()) break;
    }
}

TEST_F(FDeriveParametersDialogTest, ScalesFromTheTypedRange)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    // The first four fields say what goes into the dialog and whether the record must be
    // logarithmic. The offset, decades and gain are what the stored record must hold.
    struct Case {
        bool linear;
        double low, high;
        SInt16 log;
        double offset;
        float decades, gain;
    };
    // On a logarithmic scale the offset is the low end and the decades are log10(high / low). So 1
    // to 10000 gives 4, 1 to 1e35 would give 35 and is cut to 30, and 10 to 5 becomes 10 to 11,
    // about 0.041. The linear row has a gain of 4096 / 1000 = 4.096.
    const Case cases[] = {
        {false, 0.0, 10000.0, 1, 1.0, 4.0f, 1.0f},      // low not above 0 becomes 1
        {false, 1.0, 1e35, 1, 1.0, 30.0f, 1.0f},       // at most 30 decades
        {false, 10.0, 5.0, 1, 10.0, std::log10(11.0f) - 1.0f, 1.0f},   // high not above low: low + 1
        {true, 0.0, 1000.0, 0, 0.0, 1.0f, 4.096f},
    };
    // The cases share one sample and their parameters pile up in it. The index is therefore also
    // the number of the newest record, and the names need a suffix to stay distinct.
    SInt16 index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "linear " << c.linear << " high " << c.high);
        ++index;
        const std::string name = "Scaled" + std::to_string(index);
        Run({Formula(name, "FSC-H+1"), GDlgLook([c](LWindow& d) {
                 GDlgPane<LControl>(d, 'AlLn')->SetValue(c.linear ? 1 : 0);
                 GDlgPane<SDecimalNumberField>(d, 'AlgL')->SetValue(c.low);
                 GDlgPane<SDecimalNumberField>(d, 'AlgH')->SetValue(c.high);
             }),
             Rest(), Send('AAlg'), GDlgLook([name](LWindow& d) {
                 // Edit brings the definition back into the fields.
                 DeriveDlgSelectOnly(d, name);
             }),
             GDlgLook([](LWindow& d) { EXPECT_TRUE(GDlgEnabled(d, 'Edit')); }), Send('Edit'),
             GDlgLook([name, c](LWindow& d) {
                 // These fields were cleared when the parameter was added, so their contents here
                 // must come from the definition that 'Edit' loaded.
                 EXPECT_EQ(GDlgText(d, 'AlgN'), name);
                 EXPECT_EQ(GDlgText(d, 'Spec'), "FSC-H+1");
                 EXPECT_EQ(GDlgValue(d, 'AlLn'), c.linear ? 1 : 0);
                 // The layout shows the zero caption instead of the low field on a linear scale.
                 EXPECT_EQ(GDlgPane<LPane>(d, 'AlgZ')->IsVisible(), c.linear);
             })});
        char* record = DerivedParameterManager(*mSample).CopyDerivedParmSpec(index);
        ASSERT_NE(record, nullptr);
        const auto* common = reinterpret_cast<const DerivedParameterCommon*>(record);
        SString stored;
        DPGetText(common->name, stored);
        EXPECT_EQ(StdOfSString(stored), name);
        // Compared as truth values, so a non-zero flag in the record counts as logarithmic
        // whatever its exact value.
        EXPECT_EQ(common->log != 0, c.log != 0);
        EXPECT_NEAR(common->offset, c.offset, 1e-6);
        EXPECT_NEAR(common->decades, c.decades, 1e-4);
        EXPECT_FLOAT_EQ(common->gain, c.gain);
        DisposeDPRecord(record);
    }
}

// The preview's lowest and highest become the scale's ends the person has
// not typed over, and the parameter is added with them.
TEST_F(FDeriveParametersDialogTest, ThePreviewSetsTheScaleEndsNotTypedOver)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    const std::vector<float> sums = Expected([&](SInt32 i) { return Scale("FSC-H", i) + Scale("SSC-H", i); });
    // upper_bound finds the first sum strictly above 0, since a logarithmic scale cannot start at
    // 0. For sums of 0, 0, 3 and 8 it gives 3. The linear case expects the same low end.
    const float smallestPositive = *std::upper_bound(sums.begin(), sums.end(), 0.0f);
    ASSERT_GT(sums.back(), 1000.0f);
    struct Case {
        const char* name;
        bool linear;
        double typedHigh;   // 0: left as the dialog filled it
        float low, high;    // the fields after the preview
    };
    // The first two cases leave both ends to the preview. In the third the typed 5000 must survive
    // as the high end, while the low end, which was not typed, still follows the preview.
    const Case cases[] = {
        {"LinPreview", true, 0.0, smallestPositive, sums.back()},
        {"LogPreview", false, 0.0, smallestPositive, sums.back()},
        {"LogTyped", false, 5000.0, smallestPositive, 5000.0f},
    };
    SInt16 index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        // Filled in by reference while the dialog is open, because its fields are gone once Run
        // returns.
        float low = 0, high = 0;
        Run({Formula(c.name, "FSC-H+SSC-H"), GDlgLook([c](LWindow& d) {
                 GDlgPane<LControl>(d, 'AlLn')->SetValue(c.linear ? 1 : 0);
                 if (c.typedHigh > 0) GDlgType(d, 'AlgH', std::to_string(static_cast<int>(c.typedHigh)));
             }),
             Rest(), Send('AlCm'), GDlgLook([&](LWindow& d) {
                 low = GDlgPane<SDecimalNumberField>(d, 'AlgL')->GetFloatValue();
                 high = GDlgPane<SDecimalNumberField>(d, 'AlgH')->GetFloatValue();
             }),
             Send('AAlg')});
        // The tolerance is relative, one part in ten thousand, because the ends differ in size
        // from case to case. For a high end of 5000 it allows a difference of 0.5.
        EXPECT_NEAR(low, c.low, c.low * 1e-4);
        EXPECT_NEAR(high, c.high, c.high * 1e-4);
        char* record = DerivedParameterManager(*mSample).CopyDerivedParmSpec(index);
        ASSERT_NE(record, nullptr);
        const auto* common = reinterpret_cast<const DerivedParameterCommon*>(record);
        if (c.linear) {
            // The record must follow from the ends that the fields showed: 4096 / high as the gain
            // on a linear scale, and the low end as offset with log10(high) - log10(low) decades
            // on a logarithmic one.
            EXPECT_NEAR(common->gain, 4096.0f / c.high, 1e-4f * 4096.0f / c.high);
        } else {
            EXPECT_NEAR(common->offset, c.low, c.low * 1e-4);
            EXPECT_NEAR(common->decades, std::log10(c.high) - std::log10(c.low), 1e-3);
        }
        DisposeDPRecord(record);
    }
}

TEST_F(FDeriveParametersDialogTest, BadFormulasAndNamesAreRefusedWithTheirMessage)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    // Four ways to fail: an operator with nothing after it, an unknown name, a parenthesis left
    // open and one closed too often.
    for (const char* bad : {"FSC-H*", "NOSUCH+1", "SIN(FSC-H", "FSC-H+FSC-H+FSC-H)"}) {
        SCOPED_TRACE(bad);
        SString formula(bad), error;
        // The expected message is taken from the manager, not spelled out here. The test therefore
        // holds the dialog to showing the manager's own wording, and a change of wording does not
        // break it.
        ASSERT_FALSE(DerivedParameterManager(*mSample).TestAlgebra(formula, &error));
        ASSERT_GT(error.Length(), 0);
        const std::string message = StdOfSString(error);
        Run({Formula("Bad", bad), Rest(), GDlgLook([message](LWindow& d) {
                 EXPECT_EQ(GDlgCaption(d, 'AHlp'), message);
                 EXPECT_FALSE(GDlgEnabled(d, 'AAlg'));
                 EXPECT_FALSE(GDlgEnabled(d, 'AlCm'));
             }),
             // Even when the message reaches the dialog, nothing is added.
             Send('AAlg'), GDlgLook([](LWindow& d) { EXPECT_TRUE(DeriveDlgRows(d).empty()); })});
        EXPECT_EQ(mSample->FindParmByName(SString("Bad"), false), nullptr);
    }

    // A name inside a function's name would read as the function.
    struct NameCase {
        const char* name;
        bool refused;
    };
    // "S" and "sin" lie inside SIN, whatever the case of the letters, and "QR" lies inside SQRT.
    // "SAMPLE" starts like a function name but is not contained in one, so it is allowed.
    const NameCase names[] = {{"S", true}, {"sin", true}, {"QR", true}, {"SAMPLE", false}, {"Ratio", false}};
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.name);
        const bool refused = c.refused;
        Run({Formula(c.name, "FSC-H+1"), Rest(), GDlgLook([refused](LWindow& d) {
                 // Comparing the match with the flag tests both directions: the message must
                 // appear for a refused name and must not appear for an accepted one.
                 EXPECT_EQ(GDlgCaption(d, 'AHlp') ==
                               "Parameter name cannot be part of a function name--make it longer",
                           refused);
                 EXPECT_EQ(GDlgEnabled(d, 'AAlg'), !refused);
             })});
    }
}

TEST_F(FDeriveParametersDialogTest, ChangingTheFormulaRestartsTheWait)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    // The first formula is incomplete on purpose: had it been checked, AHlp would show an error,
    // so an empty caption proves that it was not. With a delay of D, retyping at D restarts the
    // wait, the check is still pending at 2D, and Rest() then takes the clock past it.
    Run({Formula("Wait", "FSC-H+"), [](LWindow&) {
             Pump().AdvanceTicks(FDeriveParametersDialog::kFormulaCheckDelay);
             return msg_Nothing;
         },
         // Exactly the delay: not yet.
         GDlgLook([](LWindow& d) { EXPECT_EQ(GDlgCaption(d, 'AHlp'), ""); }),
         GDlgLook([](LWindow& d) { GDlgType(d, 'Spec', "FSC-H+2"); }),
         [](LWindow&) {
             Pump().AdvanceTicks(FDeriveParametersDialog::kFormulaCheckDelay);
             return msg_Nothing;
         },
         GDlgLook([](LWindow& d) { EXPECT_FALSE(GDlgEnabled(d, 'AAlg')); }), Rest(),
         GDlgLook([](LWindow& d) { EXPECT_TRUE(GDlgEnabled(d, 'AAlg')); })});
}

TEST_F(FDeriveParametersDialogTest, PreviewPicksThePercentilesOfDistinctValues)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    // Event numbers give no ties, so a neighbouring index shows.
    const std::vector<float> expected = Expected([](SInt32 i) { return 3.0 * i + 1.0; });
    // Event numbers start at 0, so the values run 1, 4, 7 and so on, and the lowest is 3 * 0 + 1 =
    // 1. Neighbouring ranks differ by 3, so an index off by one changes the printed number.
    Run({Formula("Steps", "Event #*3+1"), Rest(), Send('AlCm'), GDlgLook([&](LWindow& d) {
             EXPECT_EQ(GDlgCaption(d, 'DVal'), DeriveDlgPercentileText(expected));
             EXPECT_EQ(GDlgCaption(d, 'LowV'), "For this sample, lowest = 1");
             EXPECT_EQ(GDlgCaption(d, 'HigV'), DeriveDlgNumber("For this sample, highest = ", expected.back()));
         })});
}

TEST_F(FDeriveParametersDialogTest, PreviewWithoutValuesShowsNoNumbers)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    // A formula that does give values comes first, so that the captions are filled. The second
    // preview must then clear them, which a freshly opened dialog could not show.
    Run({Formula("Some", "FSC-H+1"), Rest(), Send('AlCm'),
         GDlgLook([](LWindow& d) { EXPECT_NE(GDlgCaption(d, 'LowV'), ""); }),
         // No event has a logarithm of a negative number.
         Formula("None", "LN(-1-FSC-H)"), Rest(), Send('AlCm'), GDlgLook([](LWindow& d) {
             const std::string shown = GDlgCaption(d, 'DVal');
             // The search covers the whole caption, so percentile labels such as "5th" must be
             // gone too, not just the values after them.
             EXPECT_EQ(shown.find_first_of("0123456789"), std::string::npos) << shown;
             EXPECT_EQ(GDlgCaption(d, 'LowV'), "");
             EXPECT_EQ(GDlgCaption(d, 'HigV'), "");
         })});
}

TEST_F(FDeriveParametersDialogTest, DeletionsAskFirst)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    // One answer for each deletion, in order: the first 'DelD' is cancelled, the second confirmed,
    // and the last confirms 'DelA' in the second Run.
    TheNotificationDouble().confirmAnswers.Push(UInt32('Canc'), UInt32('Conf'), UInt32('Conf'));
    Run({Formula("One", "FSC-H+1"), Rest(), Send('AAlg'), Formula("Two", "FSC-H+2"), Rest(), Send('AAlg'),
         Formula("Three", "FSC-H+3"), Rest(), Send('AAlg'),
         GDlgLook([](LWindow& d) {
             EXPECT_EQ(DeriveDlgRows(d), (std::vector<std::string>{"One", "Two", "Three"}));
             // The middle row is chosen so that the deletion has to keep a neighbour on each side.
             DeriveDlgSelectOnly(d, "Two");
         }),
         // Cancelled: everything stays.
         Send('DelD'), GDlgLook([](LWindow& d) { EXPECT_EQ(DeriveDlgRows(d).size(), 3u); }), Send('DelD'),
         GDlgLook([](LWindow& d) { EXPECT_EQ(DeriveDlgRows(d), (std::vector<std::string>{"One", "Three"})); })});
    EXPECT_EQ(mSample->FindParmByName(SString("Two"), false), nullptr);
    EXPECT_NE(mSample->FindParmByName(SString("Three"), false), nullptr);

    // Reopened, the list shows what the sample has; Delete All empties both.
    Run({GDlgLook([](LWindow& d) {
             EXPECT_EQ(DeriveDlgRows(d), (std::vector<std::string>{"One", "Three"}));
             EXPECT_TRUE(GDlgEnabled(d, 'DelA'));
         }),
         Send('DelA'), GDlgLook([](LWindow& d) { EXPECT_TRUE(DeriveDlgRows(d).empty()); })});
    EXPECT_FALSE(mSample->HasDerivedParameters());
    // The cancelled request counts as well, which makes three. Index 0 is the cancelled deletion
    // of the selection and index 2 is Delete All, and each must have its own wording.
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 3u);
    EXPECT_NE(TheNotificationDouble().confirmations[0].message.find("delete the selected derived"), std::string::npos);
    EXPECT_NE(TheNotificationDouble().confirmations[2].message.find("delete all derived"), std::string::npos);
}

TEST_F(FDeriveParametersDialogTest, TimeParameterComesAndGoes)
{
    DERIVE_LOAD_OR_SKIP("3FITC_4PE_004.fcs");
    // The test depends on a file without a time parameter. With one present, as in Data001.fcs,
    // 'TBox' would be disabled from the start.
    ASSERT_EQ(mSample->FindTimeParm(false), nullptr);
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    Run({GDlgLook([](LWindow& d) { EXPECT_TRUE(GDlgEnabled(d, 'TBox')); }), Send('ATim'), GDlgLook([](LWindow& d) {
             EXPECT_EQ(DeriveDlgRows(d), (std::vector<std::string>{"Time"}));
             // A sample takes one time parameter, so the control goes off once it has been added
             // and must come back when it is deleted.
             EXPECT_FALSE(GDlgEnabled(d, 'TBox'));
             DeriveDlgSelectOnly(d, "Time");
         }),
         Send('DelD'), GDlgLook([](LWindow& d) {
             EXPECT_TRUE(DeriveDlgRows(d).empty());
             EXPECT_TRUE(GDlgEnabled(d, 'TBox'));
         })});
    EXPECT_FALSE(mSample->HasDerivedParameters());
}

TEST_F(FDeriveParametersDialogTest, ConversionsAndInsertedNames)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    // SSC-H is linear and gets a logarithmic version, then FL2-H is logarithmic and gets a linear
    // one. The order of the two decides the order of the flags compared at the end.
    Run({GDlgLook([](LWindow& d) { GDlgChoose(d, 'LinP', "SSC-H"); }), Send('ALog'),
         GDlgLook([](LWindow& d) { GDlgChoose(d, 'LogP', "FL2-H"); }), Send('ALin'),
         GDlgLook([](LWindow& d) {
             EXPECT_EQ(DeriveDlgRows(d).size(), 2u);
             // The formula is emptied first so that the text checked next is exactly what the menu
             // inserted.
             GDlgType(d, 'Spec', "");
             GDlgChoose(d, 'AlgP', "FL1-H");
         }),
         Send('AlgP'), GDlgLook([](LWindow& d) {
             EXPECT_EQ(GDlgText(d, 'Spec'), "FL1-H");
             // The menu returns to its first item after inserting, so it does not keep showing the
             // last choice.
             EXPECT_EQ(GDlgValue(d, 'AlgP'), 1);
             SPopupMenu* functions = GDlgPane<SPopupMenu>(d, 'FxnP');
             // Item 1 is the resting position, so the search starts at 2. It matches the beginning
             // of the text because a menu entry may go on after the function's name.
             for (SInt16 i = 2; i <= functions->CountMenuItems(); ++i)
                 if (functions->GetMenuItemText(i).rfind("sqrt", 0) == 0) functions->SetValue(i);
             // Stops this step if no entry begins with "sqrt"; otherwise the message would be sent
             // with the menu still at rest and the later checks would fail for a less obvious
             // reason.
             ASSERT_GT(functions->GetValue(), 1);
         }),
         Send('FxnP'), GDlgLook([](LWindow& d) {
             // The call goes after the name already there, the caret inside it.
             EXPECT_EQ(GDlgText(d, 'Spec').rfind("FL1-H ", 0), 0u) << GDlgText(d, 'Spec');
             EXPECT_NE(GDlgText(d, 'Spec').find("sqrt("), std::string::npos) << GDlgText(d, 'Spec');
             EXPECT_EQ(GDlgValue(d, 'FxnP'), 1);
         })});
    // Both conversions are parameters of the sample, on the other kind of scale.
    std::vector<bool> logs;
    // Original parameters are passed over by their kind, leaving the two conversions in the order
    // in which they were added: logarithmic first, then linear.
    for (SInt16 i = 0; i < mSample->GetNParms(); ++i)
        if (GParameter* p = mSample->GetParmNoLoad(i); p != nullptr && p->GetKind() == kParmDerived)
            logs.push_back(p->IsLog());
    EXPECT_EQ(logs, (std::vector<bool>{true, false}));
}

TEST_F(FDeriveParametersDialogTest, DoubleClickLoadsTheFormulaOfALabelledParameter)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    Run({Formula("Twice", "FSC-H*2"), GDlgLook([](LWindow& d) {
             GDlgType(d, 'AlgS', "double");
             GDlgPane<LControl>(d, 'AlLn')->SetValue(1);
             GDlgPane<SDecimalNumberField>(d, 'AlgH')->SetValue(2048.0);
         }),
         Rest(), Send('AAlg'), GDlgLook([](LWindow& d) {
             EXPECT_EQ(DeriveDlgRows(d), (std::vector<std::string>{"Twice: double"}));
             // Switched to logarithmic before the double click, so that finding the value 1
             // afterwards proves the scale was loaded from the definition and not merely left as
             // it was.
             GDlgPane<LControl>(d, 'AlLn')->SetValue(0);
             DeriveDlgList(d).DoubleClick(0, 0);
         }),
         GDlgLook([](LWindow& d) {
             EXPECT_EQ(GDlgText(d, 'AlgN'), "Twice");
             EXPECT_EQ(GDlgText(d, 'AlgS'), "double");
             EXPECT_EQ(GDlgText(d, 'Spec'), "FSC-H*2");
             EXPECT_EQ(GDlgValue(d, 'AlLn'), 1);
             EXPECT_NEAR(GDlgPane<SDecimalNumberField>(d, 'AlgH')->GetFloatValue(), 2048.0f, 1.0f);
         })});
}

TEST_F(FDeriveParametersDialogTest, OnlyStandardsOfTheSamplesParametersCalibrate)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    FCalibrationMgr& standards = *mWorkspace->GetCalibrationMgr();
    // Data001.fcs has FL2-H but no APC-A, so "Beads" should be offered and "Elsewhere" left out.
    // They are added before the dialog opens, with the unusable one first, so simply taking the
    // first standard would fail.
    const std::pair<const char*, const char*> made[] = {{"Elsewhere", "APC-A"}, {"Beads", "FL2-H"}};
    for (const auto& [name, source] : made) {
        CalibrationStandard standard;
        standard.name = name;
        standard.sourceParameter = source;
        standard.logarithmic = true;
        standard.offset = 10.0f;
        standard.gainOrDecades = 4.0f;
        standards.AddStandard(standard);
    }
    Run({GDlgLook([](LWindow& d) {
             EXPECT_TRUE(GDlgEnabled(d, 'CalB'));
             SPopupMenu* menu = GDlgPane<SPopupMenu>(d, 'CalS');
             // Asserted, not just expected, because the next line reads item 1.
             ASSERT_EQ(menu->CountMenuItems(), 1);
             EXPECT_EQ(menu->GetMenuItemText(1), "Beads");
         }),
         Send('CCal'), GDlgLook([](LWindow& d) { EXPECT_EQ(DeriveDlgRows(d).size(), 1u); })});
    GParameter* beads = mSample->FindParmByName(SString("Beads"), false);
    ASSERT_NE(beads, nullptr);
    EXPECT_EQ(beads->GetKind(), kParmDerived);
    // Follows from the standard being logarithmic.
    EXPECT_TRUE(beads->IsLog());
}

TEST_F(FDeriveParametersDialogTest, TheWorkspaceReachesTheDialog)
{
    DERIVE_LOAD_OR_SKIP("Data001.fcs");
    // The installed dialogs are shared by the whole process, so the previous ones are remembered
    // here and put back at the end for the tests that follow.
    IParameterDialogs* before = &ParameterDialogs::Get();
    InstallDeriveParametersDialog();
    EXPECT_TRUE(ParameterDialogs::Get().IsAvailable(IParameterDialogs::kDeriveParameters));
    // The answers are queued by hand because the dialog is opened through ParameterDialogs and not
    // through Run, which would otherwise add the closing 'Done'.
    StDialogHandler::PrepareAnswer(GDlgLook([](LWindow& d) { EXPECT_EQ(GDlgCaption(d, 'Name'), "Sample: Data001.fcs"); }));
    StDialogHandler::PrepareAnswer('Done');
    ParameterDialogs::Get().RunDeriveParameters(mWorkspace.get(), mNode);
    ParameterDialogs::Install(before);
}

}  // namespace
