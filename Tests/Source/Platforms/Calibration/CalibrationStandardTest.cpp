/*
 * Tests the calibration manager through its public calls: binary streaming, XML, lookup, naming
 * and menu commands. A small builder makes the standards, and a fixture gives every test a manager
 * that starts out empty. The streaming tests compare exact bytes or write, rewind and read into a
 * second manager, so writer and reader are checked against each other as well as against fixed
 * layouts. The naming tests queue an answer in a dialog double, call the manager, then inspect
 * what the double recorded. The menu test goes through an apply hook set on the class itself,
 * which has to be cleared again afterwards.
 */
#include "Source/Data/Parameters/CalibrationStandard.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Leaves `kind` untouched, so records built here carry the default, which the byte and XML tests
// expect to be 0. A test that needs another kind sets it on the stored standard.
CalibrationStandard Standard(const char* name, const char* source, bool log, float offset, float gain)
{
    CalibrationStandard s;
    s.name = name;
    s.sourceParameter = source;
    s.logarithmic = log;
    s.offset = offset;
    s.gainOrDecades = gain;
    return s;
}

class CalibrationMgrTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object per test and calls this after construction, so `mgr`
    // already exists when the doubles are installed.
    void SetUp() override
    {
        InstallServiceDoubles();
    }
    FCalibrationMgr mgr{nullptr};
};

}  // namespace

TEST_F(CalibrationMgrTest, EmptyManagerWritesMilestoneAndZeroCount)
{
    CommonHandleStream s;
    // Has to be on before `Write`, since the milestone text is looked up in the log afterwards.
    // The text goes only to that log: the stream itself holds just the four count bytes.
    s.EnableMilestoneLogging();
    mgr.Write(s);
    EXPECT_EQ(StreamBytes(s), (Bytes{0, 0, 0, 0}));
    EXPECT_NE(std::string(s.GetMilestones().Data(), s.GetMilestones().Length()).find("Calibration manager."), std::string::npos);
}

TEST_F(CalibrationMgrTest, StandardRecordBytes)
{
    mgr.AddStandard(Standard("Ab", "FL1", true, 1.0f, -2.0f));
    CommonHandleStream s;
    mgr.Write(s);
    // Numbers are big-endian and strings carry a four-byte length with no terminator. The record
    // takes 2 + 6 + 7 + 1 + 4 + 4 = 24 bytes, 28 with the count.
    const Bytes expected = {0, 0, 0, 1,                   // count
                            0, 0,                         // kind
                            0, 0, 0, 2, 'A', 'b',         // name
                            0, 0, 0, 3, 'F', 'L', '1',    // source parameter
                            1,                            // logarithmic
                            0x3F, 0x80, 0, 0,             // offset 1.0
                            0xC0, 0, 0, 0};               // gain or decades -2.0
    EXPECT_EQ(StreamBytes(s), expected);
}

TEST_F(CalibrationMgrTest, StreamRoundTripAppends)
{
    mgr.AddStandard(Standard("Absolute", "FL1-H", true, 12.5f, 4.0f));
    mgr.AddStandard(Standard("MESF", "FL2-A", false, -0.0f, 0.25f));
    CommonHandleStream s;
    mgr.Write(s);

    FCalibrationMgr other(nullptr);
    other.AddStandard(Standard("Kept", "FSC", false, 0, 1));
    // Writing leaves the marker at the end, so the stream is rewound before it is read.
    s.SetMarker(0, streamFrom_Start);
    // The result counts the standards read, not the total: 2 are read, and with "Kept" already
    // listed the manager then holds 3. "MESF" therefore sits at position 3.
    EXPECT_EQ(other.Read(s), 2);
    ASSERT_EQ(other.GetCount(), 3u);
    CalibrationStandard* got = nullptr;
    ASSERT_TRUE(other.GetStandard(3, got));
    EXPECT_TRUE(got->name.IsEqual(SString("MESF")));
    EXPECT_TRUE(got->sourceParameter.IsEqual(SString("FL2-A")));
    EXPECT_FALSE(got->logarithmic);
    // -0.0f compares equal to 0.0f, so only the sign bit shows whether the sign survived.
    EXPECT_TRUE(std::signbit(got->offset));
    EXPECT_EQ(got->gainOrDecades, 0.25f);
    ASSERT_TRUE(other.GetStandard(2, got));
    EXPECT_TRUE(got->logarithmic);
    EXPECT_EQ(got->offset, 12.5f);
}

TEST_F(CalibrationMgrTest, OldStreamsHoldCountedNames)
{
    // Here a name has a single length byte: 3 then "Abs", 2 then "FL". Count, kind, flag and
    // floats are laid out as in the current format; 0x40000000 is 2.0 and 0x40800000 is 4.0.
    const Bytes old = {0, 0, 0, 1, 0, 0, 3, 'A', 'b', 's', 2, 'F', 'L', 0, 0x40, 0, 0, 0, 0x40, 0x80, 0, 0};
    for (SInt32 version : {31, 1}) {
        CommonHandleStream s;
        s.WriteBlock(old.data(), static_cast<SInt32>(old.size()));
        s.SetMarker(0, streamFrom_Start);
        // The version selects how names are decoded, so it must be set before `Read`. Both 31 and
        // 1 use the one-byte length.
        s.SetVersion(version);
        FCalibrationMgr m(nullptr);
        ASSERT_EQ(m.Read(s), 1) << version;
        CalibrationStandard* got = nullptr;
        ASSERT_TRUE(m.GetStandard(1, got));
        EXPECT_TRUE(got->name.IsEqual(SString("Abs")));
        EXPECT_TRUE(got->sourceParameter.IsEqual(SString("FL")));
        EXPECT_EQ(got->offset, 2.0f);
        EXPECT_EQ(got->gainOrDecades, 4.0f);
    }
}

TEST_F(CalibrationMgrTest, ShortStreamFails)
{
    // Announces two standards but ends right after the first one's name "A", so the read of its
    // source parameter runs out of data.
    const Bytes cut = {0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 'A'};
    CommonHandleStream s;
    s.WriteBlock(cut.data(), static_cast<SInt32>(cut.size()));
    s.SetMarker(0, streamFrom_Start);
    EXPECT_THROW(mgr.Read(s), LException);
}

TEST_F(CalibrationMgrTest, LookUpByPositionAndName)
{
    mgr.AddStandard(Standard("Absolute", "FL1", false, 0, 1));
    mgr.AddStandard(Standard("absolute", "FL2", false, 0, 1));
    CalibrationStandard* got = nullptr;
    // Positions start at 1, so with two standards both 0 and 3 are out of range.
    EXPECT_FALSE(mgr.GetStandard(0, got));
    EXPECT_FALSE(mgr.GetStandard(3, got));
    // Matching is case-sensitive: "Absolute" and "absolute" coexist as separate entries, and
    // "ABSOLUTE" finds neither.
    ASSERT_TRUE(mgr.FindStandardByName(SString("absolute"), got));
    EXPECT_TRUE(got->sourceParameter.IsEqual(SString("FL2")));
    EXPECT_FALSE(mgr.FindStandardByName(SString("ABSOLUTE"), got));
}

TEST_F(CalibrationMgrTest, NamingProposesUniqueNameAndRefusesTakenOnes)
{
    NameQuestionDouble& dialog = TheNameQuestionDouble();
    CalibrationStandard s = Standard("", "FL1", true, 1, 4);
    // Answers are queued before the call because the double replies while
    // `CreateCalibrationStandard` is running.
    dialog.names.Push("Absolute");
    ASSERT_TRUE(mgr.CreateCalibrationStandard(s, nullptr));
    EXPECT_EQ(dialog.proposals.back(), "Absolute");

    // Taken, also with blanks around it: 'BadN' shown, 'Okay' disabled.
    dialog.Reset();
    dialog.names.Push("  Absolute ");
    EXPECT_FALSE(mgr.CreateCalibrationStandard(s, nullptr));
    // "Absolute" is now listed, so the proposal gets a suffix. State 0 is the dialog with that
    // free proposal, state 1 the dialog after the typed name.
    EXPECT_EQ(dialog.proposals.back(), "Absolute-1");
    EXPECT_FALSE(dialog.states[0].nameInUse);
    EXPECT_TRUE(dialog.states[1].nameInUse);
    EXPECT_FALSE(dialog.states[1].okayEnabled);

    // Blank: no warning, no 'Okay'.
    dialog.Reset();
    dialog.names.Push("   ");
    EXPECT_FALSE(mgr.CreateCalibrationStandard(s, nullptr));
    EXPECT_FALSE(dialog.states[1].nameInUse);
    EXPECT_FALSE(dialog.states[1].okayEnabled);

    // Cancel.
    dialog.Reset();
    dialog.names.Push(std::nullopt);
    EXPECT_FALSE(mgr.CreateCalibrationStandard(s, nullptr));
    // The taken, blank and cancelled attempts added nothing, leaving only the first standard.
    EXPECT_EQ(mgr.GetCount(), 1u);

    dialog.Reset();
    dialog.names.Push(" MESF ");
    ASSERT_TRUE(mgr.CreateCalibrationStandard(s, nullptr));
    CalibrationStandard* got = nullptr;
    ASSERT_TRUE(mgr.GetStandard(2, got));
    // The surrounding blanks are stripped before the name is stored; the other fields come from
    // the standard passed in.
    EXPECT_TRUE(got->name.IsEqual(SString("MESF")));
    EXPECT_TRUE(got->sourceParameter.IsEqual(SString("FL1")));
    EXPECT_EQ(got->gainOrDecades, 4.0f);
}

TEST_F(CalibrationMgrTest, HeadlessNamingTakesTheProposal)
{
    // Takes the naming service away for this scope. With nobody to ask, the proposal is accepted
    // as it is, and the second call must still end up with a different name.
    ScopedService<NameQuestionService> nameQuestionSwap(nullptr);
    CalibrationStandard s = Standard("", "FL1", false, 0, 1);
    EXPECT_TRUE(mgr.CreateCalibrationStandard(s, nullptr));
    EXPECT_TRUE(mgr.CreateCalibrationStandard(s, nullptr));
    CalibrationStandard *first = nullptr, *second = nullptr;
    ASSERT_TRUE(mgr.GetStandard(1, first));
    ASSERT_TRUE(mgr.GetStandard(2, second));
    EXPECT_TRUE(first->name.IsEqual(SString("Absolute")));
    EXPECT_FALSE(second->name.IsEqual(SString("Absolute")));
    EXPECT_TRUE(second->name.StartsWith("Absolute"));
}

namespace {
SInt32 gAppliedIndex = 0;
void RecordApply(FCalibrationMgr&, SInt32 index, void*, void*) { gAppliedIndex = index; }
}  // namespace

TEST_F(CalibrationMgrTest, MenuCommands)
{
    // Tests both edges of the command range: 17001 to 17100 belong to the manager, the neighbours
    // on either side do not.
    const struct { SInt32 command; bool taken; } cases[] = {
        {17000, false}, {17001, true}, {17100, true}, {17101, false}};
    for (const auto& c : cases)
        EXPECT_EQ(mgr.IsDerivedCmd(c.command), c.taken) << c.command;
    FCalibrationMgr::SetApplyHook(&RecordApply);
    EXPECT_TRUE(mgr.ObeyDerivedCommand(17100, nullptr, nullptr));
    // The index is the command minus 17000, so 17100 gives 100. The hook is called even though
    // this manager holds no standards.
    EXPECT_EQ(gAppliedIndex, 100);
    // The hook is static and outlives this test's manager, so leaving it set would carry over into
    // later tests.
    FCalibrationMgr::SetApplyHook(nullptr);
}

// Every field comes back through the document's text, the sign of a zero
// offset (a standard defined from peaks) included; a standard without a name
// or with a name already listed is passed over.
TEST_F(CalibrationMgrTest, XmlCarriesEveryStandard)
{
    EXPECT_EQ(mgr.StreamToXML(), nullptr);   // no standards, no element

    const std::vector<CalibrationStandard> standards = {
        Standard("Absolute", "FL1-H", true, 12.625f, 3.75f),
        Standard("Peaks <\"A&B\">", "FSC", false, -0.0f, 0.1f),
        Standard("Typed", "SSC", false, 7.0f, 1e-7f),
    };
    for (const CalibrationStandard& s : standards) mgr.AddStandard(s);
    CalibrationStandard* third = nullptr;
    ASSERT_TRUE(mgr.GetStandard(3, third));
    // `GetStandard` hands out a pointer to the stored standard, so this changes what is written to
    // the XML below.
    third->kind = 2;

    std::unique_ptr<SXMLElement> element(mgr.StreamToXML());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(Str(element->GetName()), "Calibrations");
    SString text;
    element->StreamTo(text);
    SXMLElement reread;
    ASSERT_TRUE(reread.StreamFrom(text)) << Str(text);

    FCalibrationMgr back(nullptr);
    back.AddStandard(Standard("Typed", "FL2", true, 1, 1));   // already listed: kept as it is
    // Returns true although "Typed" is skipped. The count becomes 1 + 2 = 3, and the two new
    // standards follow the existing one, hence position `i + 1` for `standards[i - 1]`.
    EXPECT_TRUE(back.StreamFromXML(&reread));
    ASSERT_EQ(back.GetCount(), 3u);
    for (SInt16 i = 1; i <= 2; ++i) {
        CalibrationStandard* got = nullptr;
        ASSERT_TRUE(back.GetStandard(static_cast<SInt16>(i + 1), got));
        const CalibrationStandard& want = standards[size_t(i - 1)];
        SCOPED_TRACE(Str(want.name));
        EXPECT_EQ(Str(got->name), Str(want.name));
        EXPECT_EQ(Str(got->sourceParameter), Str(want.sourceParameter));
        EXPECT_EQ(got->logarithmic, want.logarithmic);
        EXPECT_EQ(got->offset, want.offset);
        EXPECT_EQ(std::signbit(got->offset), std::signbit(want.offset));
        EXPECT_EQ(got->gainOrDecades, want.gainOrDecades);
        EXPECT_EQ(got->kind, 0);
    }
    CalibrationStandard* typed = nullptr;
    ASSERT_TRUE(back.FindStandardByName(SString("Typed"), typed));
    EXPECT_EQ(Str(typed->sourceParameter), "FL2");

    // Into an empty list the third comes with its kind; a nameless one is
    // passed over.
    FCalibrationMgr fresh(nullptr);
    SXMLElement again;
    ASSERT_TRUE(again.StreamFrom(text));
    again.AddElement(new SXMLElement(SString("CalibrationStandard"), "sourceParameter", SString("FL3")));
    EXPECT_TRUE(fresh.StreamFromXML(&again));
    // Four elements were offered, but the added one has only a source parameter and no name, so
    // three are listed.
    ASSERT_EQ(fresh.GetCount(), 3u);
    ASSERT_TRUE(fresh.GetStandard(3, typed));
    EXPECT_EQ(typed->kind, 2);
    EXPECT_FLOAT_EQ(typed->gainOrDecades, 1e-7f);
    EXPECT_FALSE(fresh.StreamFromXML(nullptr));
}
