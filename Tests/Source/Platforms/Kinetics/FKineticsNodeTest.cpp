// The kinetics node: the bin rule, the axis padding, names and attributes,
// slices and their deletion, both stored forms with their bytes, the tree's
// factories, series on real files against a plain per-bin computation, and
// time limits and slices in the file's own seconds.
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
// Saving writes the columns and editors of the program's windows.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/IndependentFCSReader.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Source/Platforms/FitNodeTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

using gatekinds::BE32;
using gatekinds::Bytes;
using gatekinds::Cat;
using gatekinds::Contents;
using gatekinds::HandleOf;
using gatekinds::MemoryStream;
using gatekinds::PString;

using fitnode::BE16;
// Copies the bit pattern with memcpy, since reading a float through an integer pointer is
// undefined in C++. BE32 then lays it out, so an expected record can be written as numbers instead
// of hex bytes.
Bytes KinTestF32(float f)
{
    UInt32 bits = 0;
    std::memcpy(&bits, &f, 4);
    return BE32(bits);
}
// Sends the 64 bits as two 32-bit words, the high word first. For 2.5 the bits are
// 0x4004000000000000, so the words are 0x40040000 and 0.
Bytes KinTestF64(double d)
{
    UInt64 bits = 0;
    std::memcpy(&bits, &d, 8);
    return Cat({BE32(UInt32(bits >> 32)), BE32(UInt32(bits))});
}

using fitnode::XMLText;

// Writes the slices in list order as one line of text, such as "early 10-40 v100;", so that a
// single string comparison checks order, names, times and vertical position together. Colours are
// not part of it, so the tests that care about them compare them separately.
std::string KinTestSliceList(const FKineticsNode& node)
{
    std::string out;
    // Slices are counted from 1, so the loop runs up to and including the count; index 0 is no
    // slice.
    for (SInt32 i = 1; i <= node.CountTimeSlices(); ++i) {
        OKineticsMarker* s = node.NthTimeRange(i);
        SString name;
        s->GetName(name);
        float a = 0, b = 0;
        s->GetBoundingTimes(a, b);
        char text[120];
        // %g keeps six significant digits, so times that differ only beyond that compare equal
        // here. A text longer than the buffer is cut rather than written past its end.
        std::snprintf(text, sizeof text, "%s %g-%g v%d;", Str(name).c_str(), double(a), double(b),
                      int(s->GetVerticalPosition()));
        out += text;
    }
    return out;
}

// In each row the bin count is the whole part of span / width, plus one. A span of 10000 with
// width 3 gives 3333 + 1 = 3334, and with width 201 it gives 49 + 1 = 50. The plus one keeps a
// place for an event exactly at the end of the span, and makes a span of 0 still yield one bin.
TEST(KineticsNodeRules, BinLayoutFollowsTheSpanAndTheEventsEachBinNeeds)
{
    struct Case {
        float span;
        UInt8 calculation;
        float percentile;
        SInt32 events;
        // Both are expected results. The bin count is the one before the series applies its own
        // cap, which is why the first row may exceed 4096.
        SInt32 width, bins;
    };
    const Case cases[] = {
        {4096, 1, 90, 100000000, 1, 4097},   // capped to 4096 by the series
        {10000, 1, 90, 100000000, 3, 3334},
        {10000, 0, 90, 1000, 201, 50},       // 1000 < 20 x 3334: e' = 50
        {10000, 0, 90, 100, 1001, 10},       // fewer than 10 x d: ten bins at most
        {10000, 4, 90, 0, 1001, 10},         // no events
        {0.5f, 1, 90, 100000, 1, 1},         // width never below 1
        {0, 1, 90, 100000, 1, 1},
    };
    // With 1000 events and 20 needed per bin, only 1000 / 20 = 50 bins can be filled, so the bins
    // widen to 201. With 100 events even ten bins would need 200, so the layout stops at ten bins
    // of 1001 instead of shrinking to five.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.span << " calc " << int(c.calculation) << " events " << c.events);
        const KineticsBinLayout layout =
            FKineticsNode::ComputeBinLayout(c.span, c.calculation, c.percentile, c.events);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.bins, c.bins);
    }
    // How many events a bin needs before its statistic is worth drawing. Calculations 5, 6 and 7
    // use only events that pass the threshold and need three times what 0, 1 and 2 need: 60
    // against 20, 30 against 10 and 30 against 10.
    struct Need {
        UInt8 calculation;
        float percentile;
        SInt32 d;
    };
    // For calculation 3 the need grows as the percentile nears an end, because few events lie
    // beyond it: 50 events at 90 and 500 at 99 both leave about five in the tail. At 50 the need
    // is 20. Without the 1 % limit, a percentile of 100 or 0 would have no tail and no finite
    // need.
    const Need needs[] = {{0, 90, 20}, {1, 90, 10}, {2, 90, 10}, {4, 90, 10}, {3, 90, 50},  {3, 50, 20},
                          {5, 90, 60}, {6, 90, 30}, {7, 90, 30}, {8, 95, 300}, {9, 90, 10},
                          // a percentile at the ends counts as 1 % from it
                          {3, 100, 500}, {3, 0, 500}, {3, 99.9f, 500}};
    for (const Need& n : needs)
        EXPECT_EQ(FKineticsNode::EventsPerBin(n.calculation, n.percentile), n.d)
            << int(n.calculation) << " p " << n.percentile;
}

// The padding is a share of the absolute value, taken outwards from each limit. Multiplying by
// 0.98 and 1.02 regardless of sign would turn -100.05..-100 into -98.05..-102, an axis whose
// minimum lies above its maximum. Padding by magnitude gives -102.051..-98. Two zeros have no
// magnitude to take a share of and get the fixed limits -10 and 5.
TEST(KineticsNodeRules, AxisLimitsPadByMagnitudeSoNegativeDataKeepTheirOrder)
{
    struct Case {
        double lo, hi;
        float ymin, ymax;
    };
    const Case cases[] = {
        {1, 2, 1, 2},                          // wide enough: as they are
        {100, 100.05, 98, 102.051f},           // narrow: 2 % out each side
        {-100.05, -100, -102.051f, -98},       // negative narrow range stays ordered
        {50, 50, 45, 52.5f},                   // equal: -10 %, +5 %
        {-50, -50, -55, -47.5f},
        {0, 0, -10, 5},
    };
    for (const Case& c : cases) {
        float ymin = 0, ymax = 0;
        FKineticsNode::PadAxisLimits(c.lo, c.hi, ymin, ymax);
        EXPECT_NEAR(ymin, c.ymin, 1e-3) << c.lo << ".." << c.hi;
        EXPECT_NEAR(ymax, c.ymax, 1e-3) << c.lo << ".." << c.hi;
        // The order is checked exactly, apart from the tolerance of the two lines above: an axis
        // of no height could not be used for scaling.
        EXPECT_LT(ymin, ymax);
    }
}

// Attribute names are matched without regard to case, and an unknown or empty name gives -1. "All
// Events" is the name of a range, not of a statistic, so it must not be found here.
TEST(KineticsNodeRules, AttributesAndSpecComparison)
{
    EXPECT_EQ(FKineticsNode::FindAttributeByName(SString("All Events")), -1);
    EXPECT_EQ(FKineticsNode::FindAttributeByName(SString("pEAK T")), 4);
    EXPECT_EQ(FKineticsNode::FindAttributeByName(SString("dt")), 9);
    EXPECT_EQ(FKineticsNode::FindAttributeByName(SString("Start t")), 2);
    EXPECT_EQ(FKineticsNode::FindAttributeByName(SString("")), -1);

    // The steps below build on each other. Each changes one field in b alone and expects equality
    // while the settings make that field irrelevant; then the setting that makes it count is
    // switched on in both specs, so that the field is the only difference left.
    KineticsSpec a;
    KineticsSpec b = a;
    EXPECT_TRUE(FKineticsNode::CompareKineticsInfo(a, b));
    b.timeSeriesInfo.width = 7;   // width counts only with smoothing
    EXPECT_TRUE(FKineticsNode::CompareKineticsInfo(a, b));
    b.timeSeriesInfo.smoothingAlgorithm = a.timeSeriesInfo.smoothingAlgorithm = 1;
    EXPECT_FALSE(FKineticsNode::CompareKineticsInfo(a, b));
    // Resets b to a, so smoothing is now on in both and the widths agree again; the next
    // difference is the percentile alone.
    b = a;
    b.timeSeriesInfo.percentile = 10;   // a median ignores the percentile
    EXPECT_TRUE(FKineticsNode::CompareKineticsInfo(a, b));
    // Calculation 3 is the percentile, so the difference between 90 and 10 now changes the series
    // and must be seen.
    a.timeSeriesInfo.calculation = b.timeSeriesInfo.calculation = 3;
    EXPECT_FALSE(FKineticsNode::CompareKineticsInfo(a, b));
    b = a;
    b.scalingInfo.yMaximum = 9;   // limits count only without autoscale
    EXPECT_TRUE(FKineticsNode::CompareKineticsInfo(a, b));
    a.scalingInfo.autoScale = b.scalingInfo.autoScale = 0;
    EXPECT_FALSE(FKineticsNode::CompareKineticsInfo(a, b));
    b = a;
    // With type 1 the threshold value is taken from the named slice, so two specs that differ only
    // in that name describe different series.
    a.thresholdInfo.type = b.thresholdInfo.type = 1;
    b.thresholdInfo.sliceName = SString("s");
    EXPECT_FALSE(FKineticsNode::CompareKineticsInfo(a, b));
    // NaN is unequal to itself, so a comparison built on == would call a spec different from its
    // own copy. The comparison must find b equal to a here although both thresholds are NaN.
    a.timeSeriesInfo.threshold = NAN;
    b = a;
    EXPECT_TRUE(FKineticsNode::CompareKineticsInfo(a, b)) << "unordered reals compare equal";
}

// A kinetics node under population A of the stat tree, whose sample gains a
// time parameter (event i at time 3 i).
class KineticsNodeTest : public stattree::StatTree {
protected:
    // The base class must run first, since it makes the sample that the time parameter is built
    // on. The data array is created before it is filled, and the parameter joins the sample only
    // once it holds its values. A gain of 1 lets the tests give slices in the same numbers as the
    // stored times.
    void SetUp() override
    {
        StatTree::SetUp();
        time = new GParameter(SString("Time"), SString(), sample);
        time->SetDataLength(16);
        time->SetDataRange(1024);
        time->SetGain(1.0f);
        time->SetNumEvents(stattree::kEvents);
        time->CreateDataArray(stattree::kEvents);
        for (SInt32 i = 0; i < stattree::kEvents; ++i) time->SetShort(i, UInt16(3 * i));
        sample->AddParameter(time, false);
    }
    // Puts the node under population A unless a parent is given. A holds events 0 to 59, so the
    // node sees times 0 to 177.
    FKineticsNode* AddKinetics(FPopulationNode* parent = nullptr)
    {
        return fitnode::AddUnder<FKineticsNode>(parent != nullptr ? parent : a);
    }
    // Makes a slice at vertical position 100, links it to the node and names it before it is
    // added. The node sorts on adding, so the returned pointer, not the order of the calls, is the
    // reliable way to reach this slice later.
    OKineticsMarker* Slice(FKineticsNode* node, const char* name, float start, float end)
    {
        auto* slice = new OKineticsMarker(start, end, 100, false);
        slice->SetKineticsNode(node);
        slice->SetName(SString(name));
        node->AddTimeSlice(slice);
        return slice;
    }
    // Reads the element as a child of population A, next to nodes the test has already added
    // there. That is why a node read back may get a different name from the one in the text.
    FKineticsNode* FromXML(const std::string& text) { return fitnode::FromXML<FKineticsNode>(text, workspace, a, sample); }
    GParameter* time = nullptr;
};

// Pins what a node holds before anyone sets anything. These values matter beyond the window, since
// they decide what is written for an untouched node, such as the threshold of -1 that stands for
// one never defined.
TEST_F(KineticsNodeTest, DefaultsNameAndYParameter)
{
    FKineticsNode* node = AddKinetics();
    SString name;
    node->GetName(name);
    EXPECT_EQ(Str(name), "Kinetics");
    EXPECT_EQ(node->GetType(), UInt32(kKineticsNode));
    EXPECT_EQ(node->GetIndent(), a->GetIndent() + 1);
    const KineticsSpec& spec = node->GetKineticsSpec();
    EXPECT_EQ(spec.timeSeriesInfo.width, 3);
    EXPECT_EQ(spec.timeSeriesInfo.calculation, 0);
    EXPECT_FLOAT_EQ(spec.timeSeriesInfo.percentile, 90);
    EXPECT_EQ(spec.scalingInfo.autoScale, 1);
    EXPECT_EQ(spec.thresholdInfo.type, 0);
    EXPECT_FLOAT_EQ(spec.thresholdInfo.value, -1);
    EXPECT_FALSE(node->Rename());
    Rect r;
    node->GetLayoutRect(r);
    // Comparing the four sides as one vector makes a failure print the whole rectangle. The
    // content rectangle that follows lies inside the layout rectangle, which leaves a margin of 57
    // at the left and 46 at the bottom.
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 502, 208}));
    node->GetContentRect(r);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{57, 11, 498, 162}));
    // No ratio, no "/": the fluorescence parameter is chosen over the time.
    GParameter* y = node->GetYParameter();
    // Asking for the parameter is what makes the node choose one, as none was set. The name
    // overload afterwards must report that same choice.
    ASSERT_NE(y, nullptr);
    node->GetYParameter(name);
    EXPECT_EQ(Str(name), "FL1-H");
    auto* ratio = new GParameter(SString("Calcium"), SString("indo ratio"), sample);
    // The ratio parameter joins the sample after a choice was already made, so SetDefaultYParm has
    // to go through the parameters again instead of returning the earlier result.
    sample->AddParameter(ratio, false);
    EXPECT_EQ(node->SetDefaultYParm(), ratio) << "a stain with \"ratio\" wins";
}

// Covers two different name rules: finding a marker needs the exact name, while the check for a
// taken name ignores case. A new slice therefore cannot differ from an existing one by case alone.
TEST_F(KineticsNodeTest, SlicesStaySortedTakeFreeColoursAndNamesAreChecked)
{
    FKineticsNode* node = AddKinetics();
    // The slices are added out of time order on purpose, so that the list shows sorting by start
    // time and not merely the order of adding.
    Slice(node, "late", 200, 250);
    Slice(node, "early", 10, 40);
    Slice(node, "middle", 100, 120);
    EXPECT_EQ(KinTestSliceList(*node), "early 10-40 v100;middle 100-120 v100;late 200-250 v100;");
    // Starts at -1, a value the search never leaves: it writes the 1-based position on a hit and 0
    // on a miss.
    SInt32 index = -1;
    EXPECT_EQ(node->FindMarkerByName(SString("middle"), &index), node->NthTimeRange(2));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(node->FindMarkerByName(SString("MIDDLE"), &index), nullptr) << "exact names only";
    EXPECT_EQ(index, 0);
    // Positions run from 1 to the count, and both neighbours of that range give null instead of a
    // marker.
    EXPECT_EQ(node->NthTimeRange(0), nullptr);
    EXPECT_EQ(node->NthTimeRange(4), nullptr);
    // Three different colours, each a slice colour no other slice has.
    std::vector<RGBColor> colours;
    // The three pairs are compared separately because the first differing from the second and the
    // second from the third does not rule out the first equalling the third.
    for (SInt32 i = 1; i <= 3; ++i) colours.push_back(node->NthTimeRange(i)->GetFillColor());
    EXPECT_FALSE(colours[0] == colours[1]);
    EXPECT_FALSE(colours[1] == colours[2]);
    EXPECT_FALSE(colours[0] == colours[2]);
    EXPECT_TRUE(node->NthTimeRange(1)->GetTinting());
    EXPECT_EQ(node->NthTimeRange(1)->GetMaskBit(), 1);

    // "All Events" is reserved for the whole range and counts as taken even though no slice has
    // it, but only in that exact spelling. Names of real slices are compared without regard to
    // case.
    EXPECT_TRUE(node->NameExists(SString("All Events"), nullptr));
    EXPECT_FALSE(node->NameExists(SString("all events"), nullptr));
    EXPECT_TRUE(node->NameExists(SString("EARLY"), nullptr));
    // The second argument leaves one slice out of the check, so a slice may keep its own name
    // while it is being edited.
    EXPECT_FALSE(node->NameExists(SString("early"), node->NthTimeRange(1)));
    SString name("early");
    // Changes the string in place until no slice has it. The test asks only for a free name, not
    // for a particular form of it.
    node->EnsureUnique(name);
    EXPECT_NE(Str(name), "early");
    EXPECT_FALSE(node->NameExists(name, nullptr));
}

// A threshold may be defined as a percentile of a slice. Deleting that slice would leave the
// threshold without a source, so the node replaces it by the number last computed, and the series
// keeps its meaning.
TEST_F(KineticsNodeTest, DeletingASliceAsksAndTheThresholdSliceTurnsIntoAnAbsoluteValue)
{
    FKineticsNode* node = AddKinetics();
    Slice(node, "one", 10, 40);
    Slice(node, "two", 100, 120);
    ThresholdInfo threshold;
    // Type 1 takes the value as a percentile of the named slice, so 50 of "two" is the median of
    // that slice's events.
    threshold.type = 1;
    threshold.value = 50;
    threshold.sliceName = SString("two");
    node->SetThresholdInfo(threshold);
    TimeSeriesInfo series = node->GetTimeSeriesInfo();
    // Calculation 4 is the percentage of events at or above the threshold. A calculation that
    // needs the threshold is chosen so that making the series has to work it out.
    series.calculation = 4;
    node->SetTimeSeriesInfo(series);
    // This call does the computing: it resolves the percentile and stores the result in the time
    // series settings. The threshold read on the next line would not be this value without it.
    ASSERT_NE(node->GetTimeSeries(), nullptr);
    const float computed = node->GetTimeSeriesInfo().threshold;
    // Events 34..40 (times 102..120) of A: FL1-H 340..400; the median lies in it.
    EXPECT_GE(computed, 340);
    EXPECT_LE(computed, 400);

    // Cancelled: nothing changes.
    TheNotificationDouble().confirmAnswers.Push('Canc');
    // The confirmation was answered with cancel, so the call returns false and both slices must
    // still be there.
    EXPECT_FALSE(node->DeleteTimeSlice(SString("one")));
    EXPECT_EQ(node->CountTimeSlices(), 2);
    // Unknown names ask nothing.
    EXPECT_FALSE(node->DeleteTimeSlice(SString("ONE")));
    // Each deletion takes one answer from the queue, so an answer is pushed just before the call
    // that uses it.
    TheNotificationDouble().confirmAnswers.Push('Conf');
    EXPECT_TRUE(node->DeleteTimeSlice(SString("one")));
    EXPECT_EQ(KinTestSliceList(*node), "two 100-120 v100;");

    TheNotificationDouble().confirmAnswers.Push('Conf');
    // Deletes the slice the threshold refers to. Afterwards the type is 0, an absolute value, the
    // value is the number computed before, and the slice name is empty, so nothing refers to the
    // deleted slice.
    EXPECT_TRUE(node->DeleteTimeSlice(SString("two")));
    EXPECT_EQ(node->CountTimeSlices(), 0);
    EXPECT_EQ(node->GetThresholdInfo().type, 0);
    EXPECT_FLOAT_EQ(node->GetThresholdInfo().value, computed);
    EXPECT_EQ(Str(node->GetThresholdInfo().sliceName), "");
    // Three questions for four calls: one cancelled and two confirmed. The deletion by the unknown
    // name "ONE" must not have asked.
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 3u);
}

// The threshold refers to its slice by name, so a rename has to change both. A rename of the
// marker alone would leave the threshold pointing at a slice that no longer exists.
TEST_F(KineticsNodeTest, RenamingTheThresholdSliceRenamesTheThresholdToo)
{
    FKineticsNode* node = AddKinetics();
    OKineticsMarker* slice = Slice(node, "base", 10, 40);
    ThresholdInfo threshold;
    threshold.type = 1;
    threshold.value = 50;
    threshold.sliceName = SString("base");
    node->SetThresholdInfo(threshold);
    // The new name has 70 characters and is cut to 63. The cut must be the same for the slice and
    // the threshold: markers are found by exact name, so the lookup below would fail if only one
    // were shortened.
    node->RenameTimeSlice(slice, SString(std::string(70, 'r').c_str()));
    EXPECT_EQ(Str(node->GetThresholdInfo().sliceName), std::string(63, 'r'));
    EXPECT_EQ(node->FindMarkerByName(node->GetThresholdInfo().sliceName, nullptr), slice);
}

// Shows that a missing threshold slice stops only the calculations that use a threshold.
// Calculation 6, the mean of the events at or above it, gives no series, while the plain mean on
// the same node does, so the earlier failure does not stick.
TEST_F(KineticsNodeTest, APercentileThresholdWithoutItsSliceMakesNoThresholdSeries)
{
    FKineticsNode* node = AddKinetics();
    ThresholdInfo threshold;
    threshold.type = 1;
    threshold.value = 90;
    threshold.sliceName = SString("gone");
    node->SetThresholdInfo(threshold);
    TimeSeriesInfo series = node->GetTimeSeriesInfo();
    series.calculation = 6;
    node->SetTimeSeriesInfo(series);
    EXPECT_EQ(node->GetTimeSeries(), nullptr);
    series.calculation = 1;   // a series without a threshold is made
    node->SetTimeSeriesInfo(series);
    EXPECT_NE(node->GetTimeSeries(), nullptr);
}

// The expected numbers follow from the data: event i has time 3 i and FL1-H 10 i. The slice 30 to
// 90 therefore covers about events 10 to 30, with values from 100 to 300 and a mean near 200.
TEST_F(KineticsNodeTest, TimeLimitsAndSliceStatistics)
{
    FKineticsNode* node = AddKinetics();
    node->SetYParameter(parameter);
    TimeSeriesInfo series = node->GetTimeSeriesInfo();
    series.calculation = 1;
    node->SetTimeSeriesInfo(series);
    float tmin = 0, tmax = 0;
    node->GetMinMaxTime(tmin, tmax);
    // One time unit is allowed either way, as the limits are read from a histogram and not from
    // the events themselves.
    EXPECT_NEAR(tmin, 0, 1);     // A is events 0..59: times 0..177
    EXPECT_NEAR(tmax, 177, 1);
    Slice(node, "s", 30, 90);
    float peakTime = 0, peak = 0, slope = 0, mean = 0, start = 0, end = 0;
    // The slice was added as "s" and is asked for as "S": the statistics find slices without
    // regard to case, unlike FindMarkerByName.
    ASSERT_TRUE(node->ComputeRangeStats(SString("S"), peakTime, peak, slope, mean, start, end));
    EXPECT_FLOAT_EQ(start, 30);
    EXPECT_FLOAT_EQ(end, 90);
    // FL1-H = 10 i and time = 3 i: y rises 10/3 per time unit.
    EXPECT_NEAR(slope, 10.0 / 3.0, 0.3);
    // Values rise through the whole slice, so the highest bin must lie above the mean; equality
    // would mean the peak was not searched.
    EXPECT_GT(peak, mean);
    // The reserved name is also accepted in any case here, and its range is exactly what
    // GetMinMaxTime gives.
    EXPECT_TRUE(node->ComputeRangeStats(SString("all events"), peakTime, peak, slope, mean, start, end));
    EXPECT_FLOAT_EQ(start, tmin);
    EXPECT_FLOAT_EQ(end, tmax);
    EXPECT_FALSE(node->ComputeRangeStats(SString("none"), peakTime, peak, slope, mean, start, end));
}

// ComputeRangeStats gives the reference numbers, and the text, command, column and annotation
// forms are then checked against them, so a difference points to the form and not to the
// arithmetic.
TEST_F(KineticsNodeTest, StatisticsByNameCommandsAndColumns)
{
    FKineticsNode* node = AddKinetics();
    node->SetYParameter(parameter);
    TimeSeriesInfo series = node->GetTimeSeriesInfo();
    series.calculation = 1;
    node->SetTimeSeriesInfo(series);
    Slice(node, "s", 30, 90);
    // Uses EXPECT because the lambda returns a string: an ASSERT returns without a value on
    // failure and would not compile here.
    auto value = [&](const char* statistic, const char* slice) {
        SString out;
        EXPECT_TRUE(node->GetStatValue(SString(statistic), SString(slice), out));
        return Str(out);
    };
    float peakTime = 0, peak = 0, slope = 0, mean = 0, start = 0, end = 0;
    ASSERT_TRUE(node->ComputeRangeStats(SString("s"), peakTime, peak, slope, mean, start, end));
    // Formats through the same SString call with the same argument, so the comparison is on the
    // text a user reads and not on floats.
    auto text = [](float v) {
        SString t;
        t.Assign(v, 0);
        return Str(t);
    };
    EXPECT_EQ(value("Start t", "s"), text(start));
    EXPECT_EQ(value("end T", "S"), text(end));
    EXPECT_EQ(value("Peak t", "s"), text(peakTime));
    EXPECT_EQ(value("Peak", "s"), text(peak));
    EXPECT_EQ(value("Mean Y", "s"), text(mean));
    EXPECT_EQ(value("Slope", "s"), text(slope));
    // The duration is end minus start, 90 - 30 = 60 for this slice.
    EXPECT_EQ(value("dt", "s"), text(end - start));
    // AUC from the numbers, as the window's table computes it.
    EXPECT_EQ(value("AUC", "s"), text((end - start) * mean));
    // For the whole range the duration must come from the node's time limits, as there is no slice
    // to take it from.
    float tmin = 0, tmax = 0;
    node->GetMinMaxTime(tmin, tmax);
    EXPECT_EQ(value("dt", "all events"), text(tmax - tmin));
    // An unknown slice or statistic is the population's question.
    SString fromParent;
    // The return value is not looked at: what matters is that the node gives the same text as its
    // parent for a slice neither of them knows.
    a->GetStatValue(SString("Peak"), SString("nowhere"), fromParent, false, true);
    EXPECT_EQ(value("Peak", "nowhere"), Str(fromParent));
    // Without computing, only cached slices answer.
    SString out;
    // Drops the cached results first. The last argument of the next call forbids computing, so the
    // statistic that was available a moment ago must now be refused.
    node->InvalidateData(false);
    EXPECT_FALSE(node->GetStatValue(SString("Peak"), SString("s"), out, false, false));

    SStringArray commands;
    SString path;
    node->GetQYMLStatCommands(commands, path);
    // Two ranges, the whole one and "s", times eight statistics. Commands 0 to 7 belong to All
    // Events and 8 to 15 to "s", so index 13 is the sixth statistic of the slice.
    ASSERT_EQ(commands.GetCount(), 16);
    EXPECT_EQ(Str(*commands[0]), "Start t:All Events");
    EXPECT_EQ(Str(*commands[7]), "dt:All Events");
    EXPECT_EQ(Str(*commands[13]), "Slope:s");
    EXPECT_EQ(Str(path), "A/Kinetics");

    // The unique_ptr takes the returned element, so it is released even when an assertion below
    // ends the test early.
    std::unique_ptr<SXMLElement> columns(node->GetTableColumnsXML(nullptr, 0, 0));
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->CountElements("Column"), 16);
    const std::string xml = XMLText(columns.get());
    // The searched text spans several attributes, so it pins their order as well as their values.
    EXPECT_NE(xml.find("valueType=\"statistic\" subset=\"A\" statistic=\"AUC\" parameter=\"s\""),
              std::string::npos)
        << xml;

    EXPECT_EQ(Str(node->FormatRangeStats(node->NthTimeRange(1))),
              "s (" + text(start) + " - " + text(end) + "), peak: (" + text(peakTime) + ", " + text(peak) + ")\r");
    // With a single slice the annotations are just that slice's line, including the closing
    // carriage return.
    EXPECT_EQ(Str(node->GetTrailingAnnotations(false)), Str(node->FormatRangeStats(node->NthTimeRange(1))));
}

// Goes from node to XML to node and back to XML. The settings chosen differ from the defaults,
// since a default could come back right even if its attribute were never written or read.
TEST_F(KineticsNodeTest, XMLKeepsSettingsSlicesAndTheDocumentedNames)
{
    FKineticsNode* node = AddKinetics();
    node->SetYParameter(parameter);
    KineticsSpec spec = node->GetKineticsSpec();
    spec.timeSeriesInfo.smoothingAlgorithm = 2;
    spec.timeSeriesInfo.width = 5;
    spec.timeSeriesInfo.calculation = 1;
    spec.timeSeriesInfo.percentile = 75;
    spec.scalingInfo.autoScale = 0;
    spec.scalingInfo.yMinimum = -3.5;
    spec.scalingInfo.yMaximum = 800;
    spec.thresholdInfo.type = 1;
    spec.thresholdInfo.value = 95;
    // The slice is named here before it exists. The spec only stores the name, and the slice is
    // looked up when the threshold is needed.
    spec.thresholdInfo.sliceName = SString("b");
    node->SetKineticsSpec(spec);
    // Added with the later slice first, so the node has to put "a" before "b" in its list.
    Slice(node, "b", 100, 150);
    Slice(node, "a", 20, 60);
    std::unique_ptr<SXMLElement> element(node->StreamToXML(nullptr));
    const std::string text = XMLText(element.get());
    for (const char* part : {"smoothingAlgorithm=\"Moving\"", "calculation=\"Average\"", "autoScale=\"0\"",
                             "thresholdType=\"Percentile\"", "thresholdMarker=\"b\"", "parameter=\"FL1-H\"",
                             "<TimeRange name=\"a\" startTime=\"20\" endTime=\"60\""})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;

    FKineticsNode* back = FromXML(text);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(FKineticsNode::CompareKineticsInfo(back->GetKineticsSpec(), node->GetKineticsSpec()));
    // The calculation and the width are also checked by value, as CompareKineticsInfo looks only
    // at fields that the other settings make relevant.
    EXPECT_EQ(back->GetTimeSeriesInfo().calculation, 1) << "a mean series reopens as a mean series";
    EXPECT_EQ(back->GetTimeSeriesInfo().width, 5);
    EXPECT_EQ(KinTestSliceList(*back), KinTestSliceList(*node));
    for (SInt32 i = 1; i <= 2; ++i)
        EXPECT_TRUE(back->NthTimeRange(i)->GetFillColor() == node->NthTimeRange(i)->GetFillColor());
    // The same element again, but for the name the second node got.
    std::unique_ptr<SXMLElement> again(back->StreamToXML(nullptr));
    std::string second = XMLText(again.get());
    // The node read back sits beside the first under the same population, where "Kinetics" is
    // taken, so it was named "Kinetics-1".
    const size_t renamed = second.find("Kinetics-1");
    ASSERT_NE(renamed, std::string::npos);
    // "Kinetics" has 8 letters, so erasing 2 characters from there removes just the "-1". The rest
    // must match the first text character for character, which also covers attributes not named in
    // this test.
    EXPECT_EQ(second.erase(renamed + 8, 2), text);
}

// Absent attributes do not read as the defaults of a new node: the width becomes 0 instead of 3
// and the threshold 0 instead of -1. Only autoscale reads as on when absent, which is what allows
// the writer to leave it out.
TEST_F(KineticsNodeTest, XMLValueNamesAndAbsentAttributes)
{
    struct Case {
        const char* attributes;
        UInt8 calculation;
        SInt16 thresholdType;
        float thresholdValue;
        UInt8 autoScale;
    };
    // The words are matched without regard to case, and an unknown word falls back to 0. Note that
    // "mean" reads as calculation 3, the percentile, while the mean is stored as "Average",
    // calculation 1.
    const Case cases[] = {
        {"calculation=\"Median\"", 0, 0, 0, 1},
        {"calculation=\"mean\"", 3, 0, 0, 1},
        {"calculation=\"AVERAGE\"", 1, 0, 0, 1},
        {"calculation=\"PercentileOverThreshold\" thresholdType=\"percentile\"", 8, 1, 0, 1},
        {"calculation=\"Nonsense\" thresholdType=\"what\" thresholdParameter=\"-1\" autoScale=\"0\"", 0, 0, -1, 0},
        {"", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        FKineticsNode* node = FromXML(std::string("<Kinetics name=\"Kinetics\" ") + c.attributes + "/>");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetTimeSeriesInfo().calculation, c.calculation);
        EXPECT_EQ(node->GetThresholdInfo().type, c.thresholdType);
        EXPECT_FLOAT_EQ(node->GetThresholdInfo().value, c.thresholdValue);
        EXPECT_EQ(node->GetScaleInfo().autoScale, c.autoScale);
        EXPECT_EQ(node->GetTimeSeriesInfo().width, 0) << "an absent width reads 0";
    }
    // A threshold that was never defined is written as -1; autoscale on is
    // left out.
    FKineticsNode* fresh = AddKinetics();
    // An untouched node, unlike the ones read above, still has its defaults, so this shows how
    // they are written.
    std::unique_ptr<SXMLElement> element(fresh->StreamToXML(nullptr));
    const std::string text = XMLText(element.get());
    EXPECT_NE(text.find("thresholdParameter=\"-1\""), std::string::npos) << text;
    EXPECT_EQ(text.find("autoScale"), std::string::npos) << text;
    EXPECT_NE(text.find("calculation=\"Median\""), std::string::npos) << text;
    EXPECT_NE(text.find("smoothingAlgorithm=\"None\""), std::string::npos) << text;
    // A slice without a colour takes the next free one; an overlong
    // threshold slice name is cut to 63 characters.
    FKineticsNode* read = FromXML("<Kinetics thresholdMarker=\"" + std::string(80, 'm') +
                                  "\"><TimeRange name=\"x\" startTime=\"5\" endTime=\"9\"/>"
                                  "<TimeRange name=\"y\" startTime=\"50\" endTime=\"90\"/></Kinetics>");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetThresholdInfo().sliceName.Length(), 63);
    ASSERT_EQ(read->CountTimeSlices(), 2);
    // Neither element gave a colour. The second slice must see the colour the first has already
    // taken, so they cannot both get the first entry.
    EXPECT_FALSE(read->NthTimeRange(1)->GetFillColor() == read->NthTimeRange(2)->GetFillColor());
}


// Compares the record byte by byte with one put together by hand. A round trip alone would not
// notice a change made to writer and reader alike, yet such a change would make files already
// saved unreadable.
TEST_F(KineticsNodeTest, BinaryRecordBytesArePinned)
{
    FKineticsNode* node = AddKinetics();
    node->SetYParameter(parameter);
    KineticsSpec spec = node->GetKineticsSpec();
    spec.timeSeriesInfo.smoothingAlgorithm = 1;
    spec.timeSeriesInfo.width = 4;
    spec.timeSeriesInfo.calculation = 3;
    spec.scalingInfo.autoScale = 0;
    spec.scalingInfo.yMaximum = 2.5;
    spec.thresholdInfo.value = 7;
    node->SetKineticsSpec(spec);
    OKineticsMarker* s = Slice(node, "s1", 12, 30);
    const RGBColor c = s->GetFillColor();
    // Taken from the node because the test does not set it; the record stores the threshold of the
    // last series, apart from the threshold setting of 7 further on.
    const float threshold = node->GetTimeSeriesInfo().threshold;
    // The fields follow each other without padding: smoothing, width, calculation, threshold and
    // percentile take 12 bytes, the two axis limits and autoscale 17.
    const Bytes settings =
        Cat({{1}, BE16(4), {3}, KinTestF32(threshold), KinTestF32(90), KinTestF64(0), KinTestF64(2.5), {0}});
    // The slice count comes directly after the settings, well before the slices themselves: the Y
    // parameter's name and the threshold's type, value and slice name lie between them.
    const Bytes head = Cat({settings, BE32(1), PString("FL1-H"), BE16(0), KinTestF32(7), PString("")});
    const Bytes slice = Cat({PString("s1"), KinTestF32(12), KinTestF32(30), BE16(100)});
    // Colours follow as a separate block after the slices instead of inside each one, so a reader
    // of an older version needs only to stop before them.
    const Bytes colour = Cat({BE16(c.red), BE16(c.green), BE16(c.blue)});
    EXPECT_EQ(fitnode::OwnRecord(*node, 125), Cat({head, slice, colour}));
    EXPECT_EQ(fitnode::OwnRecord(*node, 54), Cat({head, slice})) << "no colours up to version 54";

    // Read back after the graph node's part, through the stream constructor.
    const auto back =
        fitnode::ReadBack<FKineticsNode>(fitnode::Written(*node, 125), kKineticsNode, workspace);
    // The comparison skips irrelevant fields, but smoothing, calculation 3 and the switched-off
    // autoscale make the width, percentile and limits count here.
    EXPECT_TRUE(FKineticsNode::CompareKineticsInfo(back->GetKineticsSpec(), node->GetKineticsSpec()));
    EXPECT_EQ(KinTestSliceList(*back), KinTestSliceList(*node));
    EXPECT_TRUE(back->NthTimeRange(1)->GetFillColor() == c);
}

TEST(KineticsNodeStream, OlderRecordsAndDamagedOnes)
{
    InstallServiceDoubles();
    // Version 15: the padded blocks; two slices without colours.
    const Bytes oldSettings = Cat({{2, 0xEE}, BE16(6), {4, 0xEE, 0xEE, 0xEE}, KinTestF32(1.5f),
                                   KinTestF32(80), KinTestF64(-1), KinTestF64(9), {0, 0xEE, 0xEE, 0xEE}});
    // Shared by the old record and the truncated ones below. Slice "b" is stored before "a"
    // although it starts later, so the reader cannot rely on the stored order and has to sort.
    const Bytes tail = Cat({BE32(2), PString("FL2"), BE16(1), KinTestF32(60), PString("b"),
                            PString("b"), KinTestF32(50), KinTestF32(80), BE16(20), PString("a"),
                            KinTestF32(5), KinTestF32(9), BE16(30)});
    {
        FKineticsNode node(kKineticsNode);
        MemoryStream in(HandleOf(Cat({oldSettings, tail})));
        // In version 15 the settings have gaps: one byte before the width, three before the
        // threshold and three after autoscale, making 36 bytes instead of 29. The gaps hold 0xEE
        // and not 0, so a reader that took one for a field would give a visibly wrong value.
        in.SetVersion(15);
        node.ReadSelf(in);
        // The read must end exactly at the end of the record. In a real file the next node follows
        // there, and one byte too many or too few would shift it.
        EXPECT_EQ(in.GetMarker(), in.GetLength());
        const TimeSeriesInfo& s = node.GetTimeSeriesInfo();
        EXPECT_EQ(s.smoothingAlgorithm, 2);
        EXPECT_EQ(s.width, 6);
        EXPECT_EQ(s.calculation, 4);
        EXPECT_FLOAT_EQ(s.threshold, 1.5f);
        EXPECT_FLOAT_EQ(s.percentile, 80);
        EXPECT_DOUBLE_EQ(node.GetScaleInfo().yMinimum, -1);
        EXPECT_DOUBLE_EQ(node.GetScaleInfo().yMaximum, 9);
        EXPECT_EQ(node.GetScaleInfo().autoScale, 0);
        EXPECT_EQ(node.GetThresholdInfo().type, 1);
        EXPECT_EQ(Str(node.GetThresholdInfo().sliceName), "b");
        EXPECT_EQ(KinTestSliceList(node), "a 5-9 v30;b 50-80 v20;");
        // Colours given in slice order: the first free entries.
        EXPECT_FALSE(node.NthTimeRange(1)->GetFillColor() == node.NthTimeRange(2)->GetFillColor());
    }
    // Zeroed settings of the current size, so that in the records below only the part after them
    // can be at fault.
    const Bytes settings = Bytes(kTimeSeriesInfoStreamSize + kScalingInfoStreamSize, 0);
    struct Case {
        const char* what;
        Bytes record;
    };
    // A count that is negative or larger than the remaining bytes could hold must be refused. The
    // third record has a length byte of 200 followed by a single character.
    const Case cases[] = {
        {"a negative slice count", Cat({settings, BE32(UInt32(-1)), PString("y"), BE16(0),
                                        KinTestF32(0), PString("")})},
        {"more slices than bytes", Cat({settings, BE32(1000000), PString("y"), BE16(0), KinTestF32(0),
                                        PString(""), Bytes(40, 0)})},
        {"a name past the end", Cat({settings, BE32(0), {200, 'y'}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FKineticsNode node(kKineticsNode);
        MemoryStream in(HandleOf(c.record));
        in.SetVersion(125);
        // Caught by hand and not with EXPECT_THROW, because the error code is checked too: damage
        // must be reported as bad stream data and not as some other failure.
        try {
            node.ReadSelf(in);
            ADD_FAILURE() << "read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
    }
    const Bytes good = Cat({settings, tail});
    // Cuts the record at every third length, always short of the full size. Version 54 expects no
    // colours, so the uncut record would be complete and each cut must fail by an exception
    // instead of leaving a half-read node accepted.
    for (size_t n = 0; n < good.size(); n += 3) {
        FKineticsNode node(kKineticsNode);
        MemoryStream in(HandleOf(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n))));
        in.SetVersion(54);
        EXPECT_THROW(node.ReadSelf(in), LException) << n;
    }
}

// Sends the whole population through a stream, so the kinetics node is made by the tree from its
// stored type and not by the test.
TEST_F(KineticsNodeTest, TheTreeFactoriesMakeKineticsNodes)
{
    FKineticsNode* node = AddKinetics();
    node->SetYParameter(parameter);
    Slice(node, "s", 3, 33);
    FPopulationNode* copy = stattree::ThroughStream(a, sample, &workspace);
    FKineticsNode* found = nullptr;
    // The copy's children are searched by their real class. If the factory made some other node
    // for this type, nothing is found and the assertion below stops the test.
    for (FAnalysisNode* child = copy->Child(); child != nullptr; child = child->Next())
        if (auto* k = dynamic_cast<FKineticsNode*>(child)) found = k;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(KinTestSliceList(*found), KinTestSliceList(*node));
    // The copy belongs to no tree that would release it, so the test has to discard it with its
    // children.
    FAnalysisNode::DiscardDetached(copy);
    EXPECT_STREQ(FAnalysisNode::XMLElementName(kKineticsNode), "Kinetics");
}

// The first call makes a node under the population and the second returns that same one, so
// repeating the command does not pile up nodes. A null population gives null.
TEST_F(KineticsNodeTest, TheCommandOpensTheExistingNodeOrMakesOne)
{
    FKineticsNode* made = FKineticsNode::OpenForPopulation(a);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Parent(), a);
    EXPECT_EQ(FKineticsNode::OpenForPopulation(a), made);
    EXPECT_EQ(FKineticsNode::OpenForPopulation(nullptr), nullptr);
}

// ---- real files ----------------------------------------------------------------------

// The series of a calculation on a whole real sample, checked bin by bin
// against the decoded values binned with the bin rule.
void KinTestRealSeries(const char* file, const char* yName)
{
    InstallServiceDoubles();
    FWorkspace workspace;
    FSampleNode* root = nullptr;
    FSample* sample = LoadSharedSampleFile(file, workspace, root);
    if (sample == nullptr) QY_FAIL_OR_SKIP_MISSING(file << " absent");
    GParameter* time = sample->FindTimeParm(true);
    GParameter* y = sample->FindParmByName(SString(yName), true);
    ASSERT_NE(time, nullptr);
    ASSERT_NE(y, nullptr);
    const SInt32 n = y->GetNumEvents();
    // Three views of each event: the scaled value for means and thresholds, the scaled time for
    // binning, and the raw channel, since percentiles are found on channels.
    std::vector<double> ys(static_cast<size_t>(n)), ts(static_cast<size_t>(n));
    std::vector<SInt32> channels(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) {
        ys[size_t(i)] = y->GetScaleValue(i, false);
        ts[size_t(i)] = time->GetScaleValue(i, false);
        channels[size_t(i)] = y->GetShort(i);
    }
    std::vector<double> sorted = ys;
    std::sort(sorted.begin(), sorted.end());
    // The middle value of the sample serves as threshold, so about half the events lie on each
    // side and the threshold calculations have something to count in most data.
    const float threshold = float(sorted[sorted.size() / 2]);
    // Channels per histogram bucket: a range of 1024 gives 4 and one of 262144 gives 1024. Ranges
    // below 256 would divide to 0, hence the lower limit of 1, as the number is a divisor further
    // on.
    const SInt32 bucket = std::max<SInt32>(1, SInt32(y->GetDataRange(true)) / 256);

    auto* node = new FKineticsNode(root);
    root->InsertChild(node, false);
    node->SetYParameter(y);
    ThresholdInfo thresholdInfo;
    // The type stays 0, so this is an absolute value and no slice is needed.
    thresholdInfo.value = threshold;
    node->SetThresholdInfo(thresholdInfo);
    // Median, mean, percentile, percentage at or above the threshold, and the mean of the events
    // at or above it. The same node is used throughout, so a changed calculation must also replace
    // the series made before.
    for (UInt8 calculation : {0, 1, 3, 4, 6}) {
        SCOPED_TRACE(testing::Message() << file << " calculation " << int(calculation));
        TimeSeriesInfo info = node->GetTimeSeriesInfo();
        info.calculation = calculation;
        info.percentile = 75;
        node->SetTimeSeriesInfo(info);
        GTimeSeries* series = node->GetTimeSeries();
        ASSERT_NE(series, nullptr);
        float tmin = 0, tmax = 0;
        node->GetMinMaxTime(tmin, tmax);
        // Asks the bin rule with the node's own limits, so the test depends on that rule, which
        // has its own test, but not on how the series applies it.
        const KineticsBinLayout layout = FKineticsNode::ComputeBinLayout(tmax - tmin, calculation, 75, n);
        ASSERT_EQ(series->GetBinWidth(), layout.width);
        // The rule can give one bin more than the series holds, as for a span of 4096.
        const SInt32 bins = std::min(layout.bins, SInt32(4096));
        ASSERT_EQ(series->GetNItems(), bins);
        // Bins are counted from the whole part of the first time, so the first bin may begin
        // slightly before the first event.
        const SInt32 start = SInt32(tmin);
        std::vector<std::vector<SInt32>> members(static_cast<size_t>(bins));
        for (SInt32 i = 0; i < n; ++i) {
            // With start 10 and width 3, a time of 17.5 gives 7.5 / 3 = 2.5 and so bin 2. Times
            // outside the limits go into the first or last bin instead of being dropped. The
            // division stays in float, as double could put an event at a bin edge into the
            // neighbouring bin.
            const SInt32 bin =
                std::clamp<SInt32>(SInt32(std::trunc((float(ts[size_t(i)]) - float(start)) / float(layout.width))), 0,
                                   bins - 1);
            members[size_t(bin)].push_back(i);
        }
        SInt32 checked = 0;
        for (SInt32 b = 0; b < bins; ++b) {
            const std::vector<SInt32>& in = members[size_t(b)];
            std::vector<SInt32> above;
            for (SInt32 i : in)
                if (ys[size_t(i)] >= threshold) above.push_back(i);
            const bool thresholded = calculation == 6;
            // Only calculation 6 leaves out events below the threshold. Calculation 4 keeps them,
            // since they are its denominator: a bin with events but none above is 0 %, not
            // missing.
            const std::vector<SInt32>& used = thresholded ? above : in;
            // A bin without usable events must be marked missing. A 0 would be drawn as a real
            // value and pull the curve down.
            if (used.empty()) {
                EXPECT_TRUE(series->MissingValue(b)) << "bin " << b;
                continue;
            }
            ASSERT_FALSE(series->MissingValue(b)) << "bin " << b;
            const double got = series->GetItem(b);
            double want = 0;
            if (calculation == 1 || calculation == 6) {
                for (SInt32 i : used) want += ys[size_t(i)];
                want /= double(used.size());
                // The tolerance is relative for large values and 1e-4 for those below 1, where a
                // relative one would become too small.
                EXPECT_NEAR(got, want, 1e-4 * std::max(1.0, std::fabs(want))) << "bin " << b;
            } else if (calculation == 4) {
                want = 100.0 * double(above.size()) / double(in.size());
                EXPECT_NEAR(got, want, 1e-4) << "bin " << b;
            } else {
                // Percentiles rank p (N + 1) / 100 on a 256-bucket
                // histogram of the channels, interpolated back towards
                // the previous non-empty bucket: between that bucket and
                // the end of the rank's bucket; past the last event, the top.
                std::vector<SInt32> c;
                for (SInt32 i : used) c.push_back(channels[size_t(i)]);
                std::sort(c.begin(), c.end());
                // For five events the median's rank is 0.5 x 6 = 3, the third event. For four it
                // is 2.5, which the next step rounds up to the third, index 2.
                const double rank = (calculation == 0 ? 0.5 : 0.75) * double(c.size() + 1);
                const SInt32 last = SInt32(c.size()) - 1;
                const SInt32 at = c[size_t(std::clamp<SInt32>(SInt32(std::ceil(rank)) - 1, 0, last))];
                // Becomes the highest channel that lies in a bucket before the rank's bucket; the
                // list is sorted, so the last assignment wins. Without such an event it stays at
                // the lowest channel.
                SInt32 lo = c[0];
                for (SInt32 v : c)
                    if (v / bucket < at / bucket) lo = v;
                // With bucket 4 and channel 18 the bucket ends at 20. A small bin can have its
                // rank past the last event: one event at 75 % gives 1.5 > 1, and then the only
                // upper limit is the range itself.
                const SInt32 hi = rank > double(c.size()) ? SInt32(y->GetDataRange(true)) : (at / bucket + 1) * bucket;
                // The series holds scaled values, so the result is turned back into a channel
                // before it is compared with limits given in channels.
                const SInt32 channel = y->ScaleToChannel(got, true);
                EXPECT_GE(channel, lo - bucket) << "bin " << b;
                EXPECT_LE(channel, hi + 1) << "bin " << b;
            }
            ++checked;
        }
        // Guards against a loop that passes because nearly all bins were empty and nothing was
        // compared.
        EXPECT_GT(checked, 5);
    }
}

TEST(KineticsNodeRealFiles, SeriesEqualThePlainPerBinValues)
{
    KinTestRealSeries("111.fcs", "FSC-A");
    KinTestRealSeries("Data001.fcs", "FL1-H");
}

// The kinetics node of the first sample of a workspace; null when none.
FKineticsNode* KinTestNodeOf(FWorkspace& workspace)
{
    // Samples are counted from 1, so the count is checked before the first one is taken.
    FSampleMgr* samples = workspace.GetSampleMgr();
    if (samples->SampleCount() < 1) return nullptr;
    for (FAnalysisNode* c = samples->GetSample(1)->GetNode()->Child(); c != nullptr; c = c->Next())
        if (auto* k = dynamic_cast<FKineticsNode*>(c)) return k;
    return nullptr;
}

// Puts the found flag and the six statistics of both ranges into one string, so two nodes can be
// compared at once. Six significant digits hide the tiny differences that writing numbers as text
// may cause.
std::string KinTestStats(FKineticsNode* node)
{
    std::string out;
    for (const char* slice : {"All Events", "early"}) {
        // Reset for each range, so a range that is not found does not show the numbers of the
        // previous one.
        float peakTime = 0, peak = 0, slope = 0, mean = 0, start = 0, end = 0;
        const bool found = node->ComputeRangeStats(SString(slice), peakTime, peak, slope, mean, start, end);
        char text[200];
        std::snprintf(text, sizeof text, "%s %d: %g %g %g %g %g %g;", slice, found, double(peakTime), double(peak),
                      double(slope), double(mean), double(start), double(end));
        out += text;
    }
    return out;
}

// The file at `path` added to the workspace as a person adds it, with a
// kinetics node of `y` under its sample's node; null when it was not added.
FKineticsNode* KinTestAddWithNode(FWorkspace& ws, const std::string& path, const char* y, FSample*& sample)
{
    // Cleared first, so the caller does not keep an old pointer when the function returns early.
    sample = nullptr;
    FSSpec file;
    if (FSPathMakeFSSpec(path, &file) != noErr || ws.AddFile(file, sample, nullptr) != 1 || sample == nullptr)
        return nullptr;
    FSampleNode* root = sample->GetNode();
    auto* node = new FKineticsNode(root);
    root->InsertChild(node, false);
    // The parameter is looked up only now, as the sample has none before its file was added.
    node->SetYParameter(sample->FindParmByName(SString(y), true));
    return node;
}

TEST(KineticsNodeWorkspace, ASavedWorkspaceReopensWithTheSameNodeAndStatistics)
{
    InstallServiceDoubles();
    const std::string path = RealDataDir().empty() ? "" : RealDataDir() + "/fcs/Data001.fcs";
    if (path.empty() || !std::filesystem::exists(path)) QY_FAIL_OR_SKIP_MISSING("Data001.fcs absent");
    // Declared before the workspaces and so destroyed after them.
    TaskManager manager;
    ScratchFolder folder;
    std::string before;
    KineticsSpec spec;
    {
        // The first workspace is gone before the files are opened, so the reopened nodes can get
        // their data only from what was saved.
        FWorkspace ws;
        FSample* sample = nullptr;
        FKineticsNode* node = KinTestAddWithNode(ws, path, "FL1-H", sample);
        ASSERT_NE(node, nullptr);
        spec = node->GetKineticsSpec();
        spec.timeSeriesInfo.calculation = 6;
        spec.timeSeriesInfo.smoothingAlgorithm = 1;
        spec.thresholdInfo.type = 1;
        spec.thresholdInfo.value = 40;
        spec.thresholdInfo.sliceName = SString("early");
        node->SetKineticsSpec(spec);
        auto* slice = new OKineticsMarker(10, 200, 90, false);
        slice->SetKineticsNode(node);
        slice->SetName(SString("early"));
        node->AddTimeSlice(slice);
        // The statistics must be taken after the slice is added, because the threshold is a
        // percentile of that slice. They also bring the threshold up to date, which is why the
        // spec is read again afterwards.
        before = KinTestStats(node);
        spec = node->GetKineticsSpec();   // with the threshold the series used
        FSSpec binary = folder.Spec("K.qn");
        ws.DoAESave(binary, '****');
        FSSpec xml = folder.Spec("K.xml");
        ws.SaveAsXML(xml, kDuplicateFileRefuse);
    }
    // Requires that the slice was found. Otherwise both sides could read "early 0" with zeros, and
    // the comparison after reopening would prove nothing.
    ASSERT_NE(before.find("early 1"), std::string::npos) << before;
    // The binary and the XML form are held to the same expectation, as they are written and read
    // by separate code.
    for (auto [name, kind] : {std::pair{"K.qn", kWorkspaceAppFile}, std::pair{"K.xml", kXMLWorkspaceAppFile}}) {
        SCOPED_TRACE(name);
        FSSpec saved = folder.Spec(name);
        FWorkspace opened(nullptr);
        opened.FinishCreateSelf(&saved, kind, kNoUndoRedoAction);
        FKineticsNode* node = KinTestNodeOf(opened);
        ASSERT_NE(node, nullptr);
        // The spec includes the threshold, so this also shows that the percentile of "early" was
        // either kept or worked out to the same number.
        EXPECT_TRUE(FKineticsNode::CompareKineticsInfo(node->GetKineticsSpec(), spec));
        EXPECT_EQ(KinTestStats(node), before);
    }
}

// A kinetics node reads time in the file's own seconds: raw time value x
// $TIMESTEP, read by the tests' own reader. The files are added to a
// workspace as a person adds them, and their wide time values lie far below
// their range, so that the reader makes finer time channels of them than
// their TEXT alone gives.
struct SecondsCase {
    const char* file;
    const char* time;   // $PnN of the time parameter
    const char* y;
    // Appears in the trace when a check fails, to tell which kind of time storage is affected.
    const char* why;
};

const SecondsCase kSecondsCases[] = {
    {"Applied_Biosystems_-_Attune.fcs", "Time", "FSC-A", "reals 0 to 52, range 2^24"},
    {"G11.fcs", "Time", "FSC-A", "reals, range 2^26"},
    {"B01_KC-A-W---91-US.fcs", "Time", "FSC-A", "32 bits, range 2^24, values below 2^12"},
    {"cyflow_cube_8.fcs", "TIME", "FSC", "32 bits, range 2^31 - 1"},
};

// The node's time limits are the first and last event's seconds, to within
// a bin of its histogram, and a time slice given in seconds ends at the
// events where the file's seconds cross its times, to within a channel.
TEST(KineticsFileSeconds, TimeLimitsAndSlicesCountTheFilesSeconds)
{
    InstallServiceDoubles();
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    for (const SecondsCase& c : kSecondsCases) {
        SCOPED_TRACE(std::string(c.file) + " (" + c.why + ")");
        const std::string path = RealDataDir() + "/fcs/" + c.file;
        const fcsread::IndependentFCS f = fcsread::ReadIndependentFCS(path, fcsread::Leniency::kInstrumentQuirks);
        ASSERT_TRUE(f.Read()) << f.error;
        const int column = f.Column(c.time);
        ASSERT_GE(column, 0);
        // A missing keyword becomes 0 and fails the next check, since without a time step there
        // are no seconds to compare with.
        const double step = std::stod(f.KeywordOr("$TIMESTEP", "0"));
        ASSERT_GT(step, 0.0);
        std::vector<double> seconds;
        // Negative raw times count as 0 here, so the expected seconds never start before zero.
        for (double v : f.columns[size_t(column)]) seconds.push_back(std::max(v, 0.0) * step);
        // The first and last event are taken as the limits, and the slice check looks at
        // neighbouring events; both make sense only when time never runs backwards.
        ASSERT_TRUE(std::is_sorted(seconds.begin(), seconds.end()));
        const double first = seconds.front(), last = seconds.back();

        FWorkspace ws;
        FSample* sample = nullptr;
        FKineticsNode* node = KinTestAddWithNode(ws, path, c.y, sample);
        ASSERT_NE(node, nullptr);
        GParameter* time = node->GetTimeParameter(true);
        ASSERT_NE(time, nullptr);
        ASSERT_EQ(size_t(sample->GetNRows()), seconds.size());
        // The seconds one time channel stands for, measured as the step from channel 0 to 1. The
        // tolerances below are built from it.
        const double channel = time->ChannelToScale(1, false, false) - time->ChannelToScale(0, false, false);
        ASSERT_GT(channel, 0.0);
        // The run must spread over at least 16 channels. As the tolerances grow with the channel
        // width, a coarse scale that put all events into one channel would otherwise pass the
        // checks below without showing anything.
        EXPECT_LE(channel, (last - first) / 16.0);
        // The node's limits are bins of a 4096-bin histogram over the range.
        const double bin = std::max(channel, channel * time->GetDataRange(true) / 4096.0);
        // One channel for the rounding of times to channels, plus a millionth of the last time for
        // the loss from passing seconds through floats.
        const double slack = channel + 1e-6 * std::max(1.0, last);

        float tmin = 0, tmax = 0;
        node->GetMinMaxTime(tmin, tmax);
        EXPECT_NEAR(tmin, first, bin + slack);
        EXPECT_NEAR(tmax, last, bin + slack);

        // The middle half of the run: if it lasted from 0 to 40 seconds, the slice would go from
        // 10 to 30. Both ends lie well inside, away from the limits checked above.
        const double start = first + 0.25 * (last - first), end = first + 0.75 * (last - first);
        SInt32 i1 = 0, i2 = 0;
        // The search works on channels and returns event numbers, so the seconds are converted
        // first.
        time->FindTimeSlice(time->ScaleToChannel(float(start), true), time->ScaleToChannel(float(end), true), i1, i2);
        // Has to stop the test on failure, as the numbers are used as indexes into the list of
        // seconds.
        ASSERT_TRUE(i1 >= 0 && i1 <= i2 && size_t(i2) < seconds.size()) << i1 << ".." << i2;
        // Each end of the slice is found by a search on the time channels:
        // an event next to where the file's seconds cross the slice's time.
        auto expectAtCrossing = [&](SInt32 i, double t) {
            // The event before must not lie clearly after the time, nor the event after clearly
            // before it. The event itself may fall on either side, and at the first or last event
            // the missing neighbour is not checked.
            const size_t k = size_t(i);
            if (k > 0) {
                EXPECT_LT(seconds[k - 1], t + slack) << "event " << i;
            }
            if (k + 1 < seconds.size()) {
                EXPECT_GT(seconds[k + 1], t - slack) << "event " << i;
            }
        };
        expectAtCrossing(i1, start);
        expectAtCrossing(i2, end);
    }
}

}  // namespace
