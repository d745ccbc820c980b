// Defining calibrations: the factor fitted to the values typed for peaks,
// the problems of typed known points, and the dialogs driven with prepared
// answers on a real bead file (the default parameter, channels limited and
// echoed as scale values, log zeros refused once, a missing value asked
// for, cancels storing nothing). Peaks and known points that describe one
// line give the same calibrated parameter. Pictures of the dialogs as
// <build>/screenshots/calibration-*.png. Real-file cases skip without the
// real test data.
#include "Source/UI/Platforms/Calibration/FCalibrationDialogs.h"

#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Platforms/Calibration/CalibrationDefinition.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/UI/Platforms/Calibration/CalibrationView.h"
#include "Source/Data/Platforms/Calibration/UCalibrationDialogs.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/WorkspaceWindow/UWorkspaceCompCommands.h"
#include "Tests/Source/GraphWindow/GraphDialogsTestSupport.h"
#include "Tests/Source/Platforms/SampleDialogTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace graphdlgtest;

namespace {

PaneIDT CalibDlgRow(const char* stem, SInt32 row)
{
    return (PaneIDT(UInt8(stem[0])) << 24) | (PaneIDT(UInt8(stem[1])) << 16) | (PaneIDT(UInt8(stem[2])) << 8) |
           PaneIDT('0' + row);
}

std::vector<PeakInfoT> CalibPeaksAt(std::initializer_list<float> positions)
{
    std::vector<PeakInfoT> peaks;
    for (float p : positions) {
        PeakInfoT peak;
        peak.position = p;
        peaks.push_back(peak);
    }
    return peaks;
}

size_t CalibNoticesWith(const char* text)
{
    size_t n = 0;
    for (const RecordedNotice& notice : TheNotificationDouble().notices)
        if (notice.message.find(text) != std::string::npos) ++n;
    return n;
}

class CalibrationDialogsTest : public sampledlgtest::OneSampleDialogFixture {
protected:
    void SetUp() override
    {
        OneSampleDialogFixture::SetUp();
        TheNameQuestionDouble().Reset();
    }
    void TearDown() override
    {
        TheNameQuestionDouble().Reset();
        OneSampleDialogFixture::TearDown();
    }
    SInt16 IndexOf(const char* name)
    {
        GParameter* p = mSample->FindParmByName(SString(name), true);
        for (SInt16 i = 0; i < mSample->GetNParms(); ++i)
            if (mSample->GetParmNoLoad(i) == p) return i;
        return -1;
    }
    // A standalone sample with one linear parameter of 1,024 channels.
    GParameter& Synthetic(bool logarithmic)
    {
        mSynthetic = std::make_unique<FSample>(nullptr);
        GDlgAddParameters(*mSynthetic, {{"FL1-H", ""}});
        GParameter* p = mSynthetic->GetParm(0, false);
        if (logarithmic) p->SetLogDecadesOffset(4.0f, 1.0, false);
        return *p;
    }
    CalibrationStandard* Standard(const char* name)
    {
        CalibrationStandard* s = nullptr;
        return mWorkspace->GetCalibrationMgr()->FindStandardByName(SString(name), s) ? s : nullptr;
    }
    static void Shot(LWindow& d, const char* file)
    {
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / file).string().c_str()));
    }

    std::unique_ptr<FSample> mSynthetic;
};

}  // namespace

TEST_F(CalibrationDialogsTest, PeakFitsFollowTheTypedValues)
{
    // Linear: 1,000 and 2,000 units at channels 100 and 200 are 10 units a
    // channel, a line from 0; the drawing reaches the top channel's value.
    {
        GParameter& linear = Synthetic(false);
        std::vector<PeakInfoT> peaks = CalibPeaksAt({100.0f, 200.0f, 300.0f});
        const CalibrationPeakFit fit = FitCalibrationPeaks(linear, peaks, {1000.0, 2000.0, std::nullopt});
        EXPECT_TRUE(fit.valid);
        EXPECT_EQ(fit.accepted, 2);
        EXPECT_FLOAT_EQ(fit.factor, 10.0f);
        EXPECT_FLOAT_EQ(fit.lowest, 0.0f);
        EXPECT_FLOAT_EQ(fit.highest, 10240.0f);
        EXPECT_FLOAT_EQ(peaks[0].spare, 1000.0f);
        EXPECT_EQ(peaks[2].spare, kCalibrationNoValue);
        const CalibrationStandard standard = StandardFromPeaks(linear, fit.factor);
        EXPECT_FALSE(standard.logarithmic);
        EXPECT_EQ(StdOfSString(standard.sourceParameter), "FL1-H");
        EXPECT_FLOAT_EQ(standard.offset, 0.0f);
        EXPECT_FALSE(std::signbit(standard.offset));
        EXPECT_FLOAT_EQ(standard.gainOrDecades, 10.0f);
    }
    // Logarithmic: a zero is refused (its field emptied), no line is drawn,
    // and the entered values are the logarithms.
    {
        GParameter& log = Synthetic(true);
        std::vector<PeakInfoT> peaks = CalibPeaksAt({256.0f, 512.0f});
        CalibrationPeakFit fit = FitCalibrationPeaks(log, peaks, {0.0, std::nullopt});
        EXPECT_EQ(fit.refused, std::vector<SInt32>{0});
        EXPECT_EQ(fit.accepted, 0);
        EXPECT_FALSE(fit.valid);
        EXPECT_TRUE(fit.showNA);
        // Scale values 10 and 100: typing 50 and 500 is 5 units a scale unit.
        fit = FitCalibrationPeaks(log, peaks, {50.0, 500.0});
        EXPECT_TRUE(fit.refused.empty());
        EXPECT_FALSE(fit.valid);
        EXPECT_FALSE(fit.showNA);
        EXPECT_NEAR(fit.factor, 5.0f, 1e-4);
        EXPECT_NEAR(peaks[1].spare, std::log10(500.0), 1e-5);
        // b = log10(10^4 x 5 x 10^-4): the drawing spans b .. b + 4 decades.
        EXPECT_NEAR(fit.lowest, std::log10(5.0), 1e-4);
        EXPECT_NEAR(fit.highest, std::log10(5.0) + 4.0, 1e-4);
        const CalibrationStandard standard = StandardFromPeaks(log, fit.factor);
        EXPECT_TRUE(standard.logarithmic);
        EXPECT_NEAR(standard.gainOrDecades, 4.0, 1e-3);
        EXPECT_NEAR(standard.offset, 5.0, 1e-2);   // 5 units at channel 0 (scale value 1)
    }
}

TEST_F(CalibrationDialogsTest, KnownPointProblemsComeFirstMatchFirst)
{
    struct Case {
        float channel, value, background;
        bool useBackground, log;
        const char* problem;
    };
    const Case cases[] = {
        {-1, 5, -1, false, false, "Enter values for all fields."},
        {500, -1, -1, false, false, "Enter values for all fields."},
        {500, 5, -1, true, false, "Enter values for all fields."},
        {500, 0, -1, false, false, "The known absolute unit value must be > 0."},
        {500, 5, 500, true, false, "The known reference must be > background."},
        {500, 1, -1, false, true, "The known unit value must be > 1."},
        {500, 1, -1, false, false, ""},
        {500, 5, 100, true, true, ""},
    };
    for (const Case& c : cases) {
        CalibrationKnownPoints points;
        points.knownChannel = c.channel;
        points.knownValue = c.value;
        points.backgroundChannel = c.background;
        points.useBackground = c.useBackground;
        EXPECT_EQ(ManualCalibrationProblem(points, c.log), c.problem) << c.channel << " " << c.value;
    }
    // Linear, no background: channel 500 is 250 units, 0.5 a channel.
    GParameter& linear = Synthetic(false);
    CalibrationKnownPoints points;
    points.knownChannel = 500;
    points.knownValue = 250;
    CalibrationStandard standard = StandardFromKnownPoints(linear, points);
    EXPECT_FLOAT_EQ(standard.offset, 0.0f);
    EXPECT_FLOAT_EQ(standard.gainOrDecades, 0.5f);
    points.useBackground = true;
    points.backgroundChannel = 100;
    standard = StandardFromKnownPoints(linear, points);
    EXPECT_FLOAT_EQ(standard.offset, 100.0f);
    EXPECT_FLOAT_EQ(standard.gainOrDecades, 250.0f / 400.0f);
}

// Peaks and known points on the same line must give the same calibrated
// parameter, both on a linear and on a logarithmic parameter of a real file.
TEST_F(CalibrationDialogsTest, PeaksAndKnownPointsOfOneLineCalibrateAlike)
{
    if (!Load("Data001.fcs")) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    GParameter* log = mSample->FindParmByName(SString("FL2-H"), true);
    GParameter* linear = nullptr;
    for (SInt16 i = 0; i < mSample->GetNParms() && linear == nullptr; ++i) {
        GParameter* p = mSample->GetParm(i, true);
        if (p != nullptr && !p->IsLog() && !p->HasCustomLookup() && !p->IsTime()) linear = p;
    }
    ASSERT_NE(log, nullptr);
    ASSERT_NE(linear, nullptr);
    ASSERT_TRUE(log->IsLog());

    struct Line {
        GParameter* source;
        double unitsPerScaleUnit;
    };
    for (const Line& line : {Line{linear, 10.0}, Line{log, 2.0}}) {
        GParameter& p = *line.source;
        const bool isLog = IsCalibrationLogarithmic(p);
        // Two peaks whose typed values are r times their scale values.
        std::vector<PeakInfoT> peaks = CalibPeaksAt({200.0f, 600.0f});
        std::vector<std::optional<double>> typed;
        for (const PeakInfoT& peak : peaks)
            typed.push_back(line.unitsPerScaleUnit *
                            (isLog ? p.ChannelToScaleF(peak.position) : static_cast<double>(peak.position)));
        const CalibrationPeakFit fit = FitCalibrationPeaks(p, peaks, typed);
        CalibrationStandard fromPeaks = StandardFromPeaks(p, fit.factor);
        // One known point on the same line.
        CalibrationKnownPoints points;
        points.knownChannel = 400.0f;
        points.knownValue = static_cast<float>(line.unitsPerScaleUnit * (isLog ? p.ChannelToScaleF(400.0f) : 400.0));
        CalibrationStandard fromPoints = StandardFromKnownPoints(p, points);

        const std::string peaksName = "Peaks " + StdOfSString(p.Name());
        const std::string pointsName = "Points " + StdOfSString(p.Name());
        TheNameQuestionDouble().names.Push(std::optional<std::string>(peaksName),
                                           std::optional<std::string>(pointsName));
        ASSERT_TRUE(StoreSampleCalibration(*mSample, fromPeaks));
        ASSERT_TRUE(StoreSampleCalibration(*mSample, fromPoints));
        GParameter* a = mSample->FindParmByName(SString(peaksName.c_str()), true);
        GParameter* b = mSample->FindParmByName(SString(pointsName.c_str()), true);
        ASSERT_NE(a, nullptr) << peaksName;
        ASSERT_NE(b, nullptr) << pointsName;
        EXPECT_NEAR(fromPeaks.offset, fromPoints.offset, std::fabs(fromPoints.offset) * 1e-3 + 1e-6);
        EXPECT_NEAR(fromPeaks.gainOrDecades, fromPoints.gainOrDecades, std::fabs(fromPoints.gainOrDecades) * 1e-3);
        for (float channel : {0.0f, 100.0f, 400.0f, 900.0f}) {
            const double va = a->ChannelToScaleF(channel);
            EXPECT_NEAR(va, b->ChannelToScaleF(channel), std::fabs(va) * 1e-3 + 1e-6) << peaksName << " " << channel;
        }
        // Every event is r times its source value (linear: its channel).
        SInt32 checked = 0;
        for (SInt32 e = 0; e < mSample->GetNRows(); e += 97, ++checked) {
            const double expected = line.unitsPerScaleUnit *
                                    (isLog ? p.GetScaleValue(e, false) : static_cast<double>(p.GetShort(e)));
            EXPECT_NEAR(a->GetScaleValue(e, false), expected, std::fabs(expected) * 2e-3 + 1e-3) << peaksName << " " << e;
            EXPECT_NEAR(b->GetScaleValue(e, false), a->GetScaleValue(e, false),
                        std::fabs(expected) * 1e-3 + 1e-3)
                << pointsName << " " << e;
        }
        EXPECT_GT(checked, 100);
    }
    EXPECT_TRUE(mWorkspace->IsModified());
}

// The command's way in: the choice dialog starts on the bead file's FL2-H
// (a default calibration name), 'CMan' opens the known-points dialog, whose
// channel is limited and echoed, whose problems gate Define, and whose
// standard is named and added.
TEST_F(CalibrationDialogsTest, KnownPointsFromTheChoiceDialog)
{
    if (!Load("Data001.fcs")) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    const SInt16 fl2 = IndexOf("FL2-H");
    ASSERT_GE(fl2, 0);
    GParameter* p = mSample->GetParm(fl2, true);
    const std::string top = std::to_string(p->GetDataRange(false));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        auto* menu = GDlgPane<LStdPopupMenu>(d, 'Parm');
        EXPECT_EQ(menu->CountMenuItems(), mSample->GetNParms());
        EXPECT_EQ(menu->GetValue(), fl2 + 1);
        Shot(d, "calibration-choice-dialog.png");
    }));
    StDialogHandler::PrepareAnswer('CMan');
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('LogC')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('LinC')->IsVisible());
        EXPECT_EQ(GDlgCaption(d, 'Parm'), "FL2-H");
        EXPECT_EQ(GDlgCaption(d, 'LnMx'), top);
        EXPECT_EQ(GDlgCaption(d, 'ErrM'), "Enter values for all fields.");
        EXPECT_FALSE(GDlgEnabled(d, 'Defn'));
        EXPECT_FALSE(GDlgEnabled(d, 'RelS'));
        GDlgType(d, 'ChnK', "1200");
    }));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(GDlgText(d, 'ChnK'), top);
        EXPECT_NEAR(std::stod(GDlgText(d, 'SclK')), p->ChannelToScaleF(static_cast<float>(p->GetDataRange(false))),
                    1.0);
        // A typed scale value moves the channel to it.
        GDlgType(d, 'SclK', std::to_string(p->ChannelToScaleF(512.0f)));
        GDlgType(d, 'Kuvl', "1");
    }));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(GDlgText(d, 'ChnK'), "512");
        EXPECT_EQ(GDlgCaption(d, 'ErrM'), "The known unit value must be > 1.");
        EXPECT_FALSE(GDlgEnabled(d, 'Defn'));
        GDlgType(d, 'Kuvl', "100");
    }));
    StDialogHandler::PrepareAnswer(GDlgSet('Resc', 1));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_TRUE(GDlgEnabled(d, 'RelS'));
        EXPECT_EQ(GDlgCaption(d, 'ErrM'), "Enter values for all fields.");
        EXPECT_EQ(CalibNoticesWith("change the number of decades"), 1u);
        Shot(d, "calibration-known-points-dialog.png");
    }));
    StDialogHandler::PrepareAnswer(GDlgSet('Resc', 0));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_FALSE(GDlgEnabled(d, 'RelS'));
        EXPECT_EQ(GDlgCaption(d, 'ErrM'), "");
        EXPECT_TRUE(GDlgEnabled(d, 'Defn'));
    }));
    StDialogHandler::PrepareAnswer('Defn');
    TheNameQuestionDouble().names.Push(std::optional<std::string>("Beads"));
    DefineCalibration(*mSample, mNode);

    ASSERT_EQ(TheNameQuestionDouble().proposals.size(), 1u);
    EXPECT_EQ(TheNameQuestionDouble().proposals[0], "Absolute");
    CalibrationStandard* standard = Standard("Beads");
    ASSERT_NE(standard, nullptr);
    CalibrationKnownPoints points;
    points.knownChannel = 512;
    points.knownValue = 100;
    const CalibrationStandard expected = StandardFromKnownPoints(*p, points);
    EXPECT_FLOAT_EQ(standard->offset, expected.offset);
    EXPECT_FLOAT_EQ(standard->gainOrDecades, expected.gainOrDecades);
    GParameter* calibrated = mSample->FindParmByName(SString("Beads"), true);
    ASSERT_NE(calibrated, nullptr);
    EXPECT_NEAR(calibrated->ChannelToScaleF(512.0f), 100.0, 0.5);
    EXPECT_TRUE(mWorkspace->IsModified());
}

// The peaks of the bead population: one row per peak (at most nine), a log
// zero refused once with its field emptied, Define without a value asks
// for one, and typed values make the standard.
TEST_F(CalibrationDialogsTest, PeakRowsRefuseLogZerosAndAskForAValue)
{
    if (!Load("Data001.fcs")) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    const SInt16 fl2 = IndexOf("FL2-H");
    GParameter* p = mSample->GetParm(fl2, true);
    SInt32 rows = 0;
    SInt16 corTop = 0;
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        for (SInt32 i = 1; i <= kCalibrationMaxPeaks; ++i)
            if (d.FindPaneByID(CalibDlgRow("Pek", i))->IsVisible()) rows = i;
        for (SInt32 i = rows + 1; i <= kCalibrationMaxPeaks; ++i) {
            EXPECT_FALSE(d.FindPaneByID(CalibDlgRow("CSc", i))->IsVisible());
            EXPECT_FALSE(d.FindPaneByID(CalibDlgRow("CPk", i))->IsVisible());
        }
        Rect frame;
        d.FindPaneByID('CorC')->CalcLocalFrameRect(frame);
        corTop = frame.top;
        GDlgType(d, 'Pek1', "0");
    }));
    StDialogHandler::PrepareAnswer('Pek1');
    // Still typing: "0" may become "0.5", so nothing is refused yet.
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(GDlgText(d, 'Pek1'), "0");
        EXPECT_EQ(CalibNoticesWith("log-scaled parameter"), 0u);
    }));
    StDialogHandler::PrepareAnswer('Scal');
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(GDlgText(d, 'Pek1'), "");
        EXPECT_EQ(CalibNoticesWith("log-scaled parameter"), 1u);
    }));
    StDialogHandler::PrepareAnswer('Defn');   // no value: asked for one, stays open
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(CalibNoticesWith("at least 1 of the peaks"), 1u);
        EXPECT_EQ(CalibNoticesWith("log-scaled parameter"), 1u);
        GDlgType(d, 'Pek2', "3000");
        GDlgType(d, 'Pek3', "9000");
    }));
    StDialogHandler::PrepareAnswer('Scal');
    double r = 0.0;
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        auto* view = GDlgPane<CalibrationView>(d, 'CalV');
        EXPECT_FALSE(view->IsFitValid());
        EXPECT_EQ(GDlgCaption(d, 'CorV'), "");
        r = view->GetSlope();
        Shot(d, "calibration-peaks-dialog.png");
    }));
    StDialogHandler::PrepareAnswer('Defn');
    TheNameQuestionDouble().names.Push(std::optional<std::string>("Bead peaks"));
    EXPECT_TRUE(DefineNodeCalibration(*mSample, mNode, fl2));

    ASSERT_GE(rows, 3) << "the bead file shows several peaks";
    // The correlation caption sits under the last row, 18 pixels a row.
    EXPECT_EQ(corTop, 212 - (kCalibrationMaxPeaks - rows) * 18);
    CalibrationStandard* standard = Standard("Bead peaks");
    ASSERT_NE(standard, nullptr);
    EXPECT_TRUE(standard->logarithmic);
    EXPECT_NEAR(standard->gainOrDecades, p->GetDecades(), 0.05);
    EXPECT_GT(r, 0.0);
    ASSERT_NE(mSample->FindParmByName(SString("Bead peaks"), true), nullptr);
}

TEST_F(CalibrationDialogsTest, CancelsStoreNothing)
{
    if (!Load("Data001.fcs")) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    const SInt16 fl2 = IndexOf("FL2-H");
    const SInt16 before = mSample->GetNParms();
    mWorkspace->SetModified(false);   // adding the sample modified it
    // The peaks dialog cancelled.
    StDialogHandler::PrepareAnswer(GDlgLook([](LWindow& d) { GDlgType(d, 'Pek1', "100"); }));
    StDialogHandler::PrepareAnswer('Canc');
    EXPECT_FALSE(DefineNodeCalibration(*mSample, mNode, fl2));
    // Defined, but the naming cancelled.
    StDialogHandler::PrepareAnswer(GDlgLook([](LWindow& d) { GDlgType(d, 'Pek1', "100"); }));
    StDialogHandler::PrepareAnswer('Defn');
    TheNameQuestionDouble().names.Push(std::optional<std::string>());
    EXPECT_FALSE(DefineNodeCalibration(*mSample, mNode, fl2));
    // The choice dialog cancelled opens nothing else.
    StDialogHandler::PrepareAnswer('Canc');
    DefineCalibration(*mSample, mNode);
    // No population: nothing asked at all.
    EXPECT_FALSE(DefineNodeCalibration(*mSample, nullptr, fl2));
    EXPECT_EQ(mWorkspace->GetCalibrationMgr()->GetCount(), 0u);
    EXPECT_EQ(mSample->GetNParms(), before);
    EXPECT_FALSE(mWorkspace->IsModified());
}

TEST_F(CalibrationDialogsTest, DefineCalibrationIsOfferedOnlyWithTheDialogs)
{
    FWorkspace workspace;
    ScopedService<CalibrationDialogs> calibrationDialogsSwap(nullptr);
    EXPECT_FALSE(WorkspaceCompCommandAvailable(&workspace, 2045));
    InstallCalibrationDialogs();
    EXPECT_TRUE(WorkspaceCompCommandAvailable(&workspace, 2045));
}

// A linear parameter's peak: the fitted line is drawn from 0, the value
// scale starts at 0, and the standard is calibrated units per channel.
TEST_F(CalibrationDialogsTest, LinearPeaksDrawAFittedLine)
{
    if (!Load("Data001.fcs")) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    SInt16 index = -1;
    for (SInt16 i = 0; i < mSample->GetNParms() && index < 0; ++i) {
        GParameter* p = mSample->GetParm(i, true);
        if (p != nullptr && !p->IsLog() && !p->HasCustomLookup() && !p->IsTime()) index = i;
    }
    ASSERT_GE(index, 0);
    GParameter* p = mSample->GetParm(index, true);
    float slope = 0.0f;
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        ASSERT_TRUE(d.FindPaneByID('Pek1')->IsVisible());
        // Ten units per scale unit at the first peak.
        const double scale = std::stod(GDlgCaption(d, 'CSc1'));
        GDlgType(d, 'Pek1', std::to_string(10.0 * scale));
    }));
    StDialogHandler::PrepareAnswer('Pek1');
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        auto* view = GDlgPane<CalibrationView>(d, 'CalV');
        EXPECT_TRUE(view->IsFitValid());
        EXPECT_EQ(GDlgCaption(d, 'CorV'), "n/a");
        EXPECT_FLOAT_EQ(view->GetLowest(), 0.0f);
        slope = view->GetSlope();
        EXPECT_FLOAT_EQ(view->GetHighest(), std::max(std::stof(GDlgText(d, 'Pek1')),
                                                      slope * static_cast<float>(p->GetDataRange(false))));
        Shot(d, "calibration-peaks-dialog-linear.png");
    }));
    StDialogHandler::PrepareAnswer('Defn');
    TheNameQuestionDouble().names.Push(std::optional<std::string>("Scatter"));
    EXPECT_TRUE(DefineNodeCalibration(*mSample, mNode, index));
    // r is calibrated units per channel: ten units per scale unit.
    EXPECT_NEAR(slope, 10.0 * p->ChannelToScaleF(1.0f) / 1.0, 0.05 * slope);
    CalibrationStandard* standard = Standard("Scatter");
    ASSERT_NE(standard, nullptr);
    EXPECT_FALSE(standard->logarithmic);
    EXPECT_FLOAT_EQ(standard->offset, 0.0f);
    EXPECT_FLOAT_EQ(standard->gainOrDecades, slope);
    GParameter* calibrated = mSample->FindParmByName(SString("Scatter"), true);
    ASSERT_NE(calibrated, nullptr);
    for (SInt32 e = 0; e < mSample->GetNRows(); e += 211)
        EXPECT_NEAR(calibrated->GetScaleValue(e, false), slope * p->GetShort(e), 1e-3 * slope * 1024) << e;
}

// Twelve narrow clusters of events make twelve peaks; the dialog shows the
// first nine.
TEST_F(CalibrationDialogsTest, TwelvePeaksShowNineRows)
{
    mWorkspace = std::make_unique<FWorkspace>();
    mSample = new FSample(mWorkspace.get());
    constexpr SInt32 kClusters = 12, kPerCluster = 400;
    GDlgAddParameters(*mSample, {{"FL1-H", ""}}, kClusters * kPerCluster);
    GParameter* p = mSample->GetParm(0, false);
    for (SInt32 c = 0; c < kClusters; ++c)
        for (SInt32 k = 0; k < kPerCluster; ++k)
            p->SetShort(c * kPerCluster + k, static_cast<UInt16>(60 + c * 80 + (k % 9) - 4));
    mNode = new FSampleNode(mSample, SString("twelve"), mWorkspace.get());
    mWorkspace->GetSampleMgr()->Add(mSample);
    SInt32 rows = 0;
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        for (SInt32 i = 1; i <= kCalibrationMaxPeaks; ++i)
            if (d.FindPaneByID(CalibDlgRow("Pek", i))->IsVisible()) ++rows;
        // Only nine peaks were kept: the fit's caption stays under row nine.
        Rect frame;
        d.FindPaneByID('CorC')->CalcLocalFrameRect(frame);
        EXPECT_EQ(frame.top, 212);
        // The ninth row is the ninth cluster, at channel 700.
        EXPECT_NEAR(std::stod(GDlgCaption(d, 'CSc9')), p->ChannelToScaleF(700.0f),
                    p->ChannelToScaleF(700.0f) * 0.02);
    }));
    StDialogHandler::PrepareAnswer('Canc');
    EXPECT_FALSE(DefineNodeCalibration(*mSample, mNode, 0));
    EXPECT_EQ(rows, kCalibrationMaxPeaks);
}
