// The workspace's list of compensation matrices: unique names, the limit,
// the duplicate test, commands, the XML form and importing from another
// workspace.
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/UI/Platforms/Compensation/UCompMatrixImport.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace {

// Matrix text is carriage-return separated: the name, then the prefix and suffix with a tab
// between them, then the column names, then one tab-separated row of values per channel. This one
// is 2 by 2, so the column names serve for the rows as well.
const char kSquare[] = "Comp\r<\t>\rFL1-A\tFL2-A\r1\t0.125\r0.03\t1\r";
// A matrix that is not square needs two name lines: two channels (V1, B2) and then three
// detectors, followed by two rows of three values. The Weights and Origin sections add one number
// per detector. These numbers are written in their shortest form, so a text that has been through
// XML can be compared with this one character by character.
const char kSpectral[] =
    "*Spec\r[\t]\rV1\tB2\rD1\tD2\tD3\r1\t0.25\t0.0625\r0.5\t1\t0.2\rWeights\r1\t2\t0.5\rOrigin\r10\t-5\t0\r";

std::vector<std::string> Names(const FCalcDimMgr& m)
{
    std::vector<std::string> out;
    // Matrix ids run from 1 to the count, not from 0.
    for (SInt32 id = 1; id <= m.GetCount(); ++id) {
        SString name;
        m.GetName(id, name);
        out.push_back(Str(name));
    }
    return out;
}

std::string TextOf(const FCalcDimMgr& m, SInt32 id)
{
    SString text;
    m.GetText(id, text);
    return Str(text);
}

std::string XMLOf(FCalcDimMgr& m)
{
    // The element returned by StreamToXML belongs to the caller, so it is held here until its text
    // has been taken.
    std::unique_ptr<SXMLElement> element(m.StreamToXML());
    SString text;
    element->StreamTo(text);
    return Str(text);
}

// A manager read from the XML text.
void ReadXML(FCalcDimMgr& m, const std::string& xml)
{
    // The manager is filled through a reference because gtest's fatal assertions can be used only
    // in a function returning void. A failed parse ends this helper but not the test that called
    // it.
    SXMLElement element;
    // One element a line, as workspaces are written.
    std::string lines = xml;
    // The break goes between the two brackets, and the search resumes at + 2, which is the "<"
    // just moved along. "<a><b><c>" therefore becomes three lines, and no pair is found twice. A
    // carriage return inside an attribute value is left as it is.
    for (size_t at = lines.find("><"); at != std::string::npos; at = lines.find("><", at + 2)) lines.insert(at + 1, "\r");
    if (lines.empty() || lines.back() != '\r') lines.push_back('\r');
    SString copy(lines.c_str());
    ASSERT_TRUE(element.StreamFrom(copy)) << xml;
    EXPECT_TRUE(m.StreamFromXML(&element));
}

class CompMatrixManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // The notification double is shared between tests, so notices left by an earlier test
        // would upset the exact counts checked below.
        TheNotificationDouble().Reset();
    }
};

TEST_F(CompMatrixManagerTest, AddedNamesAreMadeUniqueWithOneNoticePerBatch)
{
    FCalcDimMgr m;
    bool notified = false;
    // The same flag goes into successive calls. The second and third adds both rename, yet only
    // one notice appears, because the flag remembers that the user has been told.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.Add(SString("CompMatrix\r<\t>\rA\r1\r"), notified), i + 1);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    // A name that already ends in a number is counted up, so a second "Set-3" becomes "Set-4" and
    // not "Set-3-1". "Set-x" has no number to raise and gets "-1" appended.
    m.Add(SString("Set-3\r<\t>\rA\r1\r"), notified);
    m.Add(SString("Set-3\r<\t>\rA\r1\r"), notified);
    m.Add(SString("Set-x\r<\t>\rA\r1\r"), notified);
    m.Add(SString("Set-x\r<\t>\rA\r1\r"), notified);
    // Add compares with case; the name prompt and import do not.
    m.Add(SString("compmatrix\r<\t>\rA\r1\r"), notified);
    EXPECT_EQ(Names(m), (std::vector<std::string>{"CompMatrix", "CompMatrix-1", "CompMatrix-2", "Set-3", "Set-4",
                                                  "Set-x", "Set-x-1", "compmatrix"}));
    // The rename must reach the first line of the stored text as well, or the name list and the
    // text would disagree.
    EXPECT_EQ(TextOf(m, 5), "Set-4\r<\t>\rA\r1\r");
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);

    // Without regard to case, "COMPMATRIX-1" meets "CompMatrix-1", and the next try, -2, meets
    // "CompMatrix-2", so -3 is the first free number. The caller's capitals are kept.
    SString name("COMPMATRIX-1");
    EXPECT_EQ(m.EnsureUniqueMatrixName(name), 8);
    EXPECT_EQ(Str(name), "COMPMATRIX-3");
    SStringArray names;
    // The leftover entry shows that CreatePromptInfo replaces the array's contents: afterwards
    // there are exactly eight names, and the first is a matrix name.
    names.InsertItemAt(0, SString("stale"));
    SString fresh("Fresh");
    EXPECT_EQ(m.CreatePromptInfo(fresh, names), 8);
    EXPECT_EQ(Str(fresh), "Fresh");
    ASSERT_EQ(names.GetCount(), 8);
    // The array counts from 0 while matrix ids count from 1, so names[0] belongs to matrix 1 and
    // names[7] to matrix 8.
    EXPECT_EQ(Str(*names[0]), "CompMatrix");
    EXPECT_EQ(Str(*names[7]), "compmatrix");

    SString acquisition;
    // Id -1 is not a place in the list. It stands for the matrix that came with the acquisition
    // and has a fixed name.
    m.GetName(-1, acquisition);
    EXPECT_EQ(Str(acquisition), "Acquisition-defined");
    // An id past the end clears the output string; it does not leave the old "x" in place.
    SString none("x");
    m.GetName(9, none);
    EXPECT_EQ(Str(none), "");
}

TEST_F(CompMatrixManagerTest, TheListLimitIsRefusedWithAMessage)
{
    FCalcDimMgr m;
    // The flag starts as true, which silences rename notices only. The refusal further down must
    // still be reported.
    bool notified = true;
    for (SInt32 i = 1; i <= kMAXCOMPS; ++i) {
        // The names M1, M2 and so on are distinct, so no rename interferes and the returned id
        // must equal the loop counter.
        SString text("M");
        text.Append(i);
        text.Append("\r<\t>\rA\r1\r");
        ASSERT_EQ(m.Add(text, notified), i);
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    // A full list gives 0, which is never a valid id, and leaves the list as it was.
    EXPECT_EQ(m.Add(SString("Extra\r<\t>\rA\r1\r"), notified), 0);
    EXPECT_EQ(m.GetCount(), kMAXCOMPS);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("Extra"), std::string::npos);
    // The value 2 differs from the 1 in the stored matrices, so no match is found and a new entry
    // would be needed. With the list full, that also ends in 0.
    EXPECT_EQ(m.AddIfNotPresent(SString("Other\r<\t>\rA\r2\r")), 0);
    EXPECT_EQ(m.GetCount(), kMAXCOMPS);
}

TEST_F(CompMatrixManagerTest, CommandsOfTheMatrixRange)
{
    // Both ends of the range are exclusive: 16001 is the first matrix command and 16999 the last.
    const std::pair<SInt32, bool> cases[] = {{16000, false}, {16001, true}, {16999, true}, {17000, false}, {0, false}};
    for (const auto& [command, expected] : cases) EXPECT_EQ(FCalcDimMgr::IsCompCmd(command), expected) << command;
    FCalcDimMgr m;
    bool notified = false;
    m.Add(SString(kSquare), notified);
    // The number is in range and the list holds a matrix, but with null for both remaining
    // arguments the command is reported as not handled.
    EXPECT_FALSE(m.ObeyCompCommand(16001, nullptr, nullptr));
}

TEST_F(CompMatrixManagerTest, AddIfNotPresentMatchesValuesWithinATenthOfAPercent)
{
    struct Case {
        const char* text;
        SInt32 id;   // expected; 0 = a new matrix
    };
    // Matching goes by shape and numbers, not by matrix name, prefix, suffix or channel names. The
    // tolerance is relative: 0.1250625 differs from 0.125 by 0.0000625, or 0.05 %, and matches,
    // while 0.12525 differs by 0.00025, or 0.2 %, and does not. The last case matches although its
    // Origin section comes before its Weights.
    const Case cases[] = {
        {"Other\r(\t)\rX\tY\r1\t0.1250625\r0.03\t1\r", 1},    // 0.05 % off, other names
        {"Comp\r<\t>\rFL1-A\tFL2-A\r1\t0.12525\r0.03\t1\r", 0},   // 0.2 % off
        {"Comp\r<\t>\rFL1-A\tFL2-A\r1\t0.125\r0\t1\r", 0},        // 0 against 0.03
        {"Comp\r<\t>\rFL1-A\r1\r", 0},                            // other shape
        {"*S\r<\t>\rV1\tB2\rD1\tD2\tD3\r1\t0.25\t0.0625\r0.5\t1\t0.2\r", 0},   // no weights
        {"*S\r<\t>\rV1\tB2\rD1\tD2\tD3\r1\t0.25\t0.0625\r0.5\t1\t0.2\rOrigin\r10\t-5\t0\rWeights\r1\t2\t0.5\r", 2},
    };
    for (const Case& c : cases) {
        // A new manager is needed for each case; otherwise a matrix added by one case could be
        // matched by a later one.
        FCalcDimMgr m;
        bool notified = false;
        m.Add(SString(kSquare), notified);
        m.Add(SString(kSpectral), notified);
        const SInt32 id = m.AddIfNotPresent(SString(c.text));
        // Two matrices are already present, so a text that matches neither becomes number 3.
        EXPECT_EQ(id, c.id == 0 ? 3 : c.id) << c.text;
        EXPECT_EQ(m.GetCount(), c.id == 0 ? 3 : 2) << c.text;
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());   // clashes renamed silently
}

TEST_F(CompMatrixManagerTest, XMLFormIsPinnedAndReadsBackToTheSameTexts)
{
    FCalcDimMgr m;
    bool notified = false;
    m.Add(SString(kSpectral), notified);
    // The 90 after BackgroundInfo has no place in the XML, so this text does not come back
    // unchanged; the check on the second text below expects the heading without it.
    m.Add(SString("Bk\r<\t>\rA\tB\r1\t0.5\r0\t1\rBackgroundInfo\t90\r12\t7\r3\t40\r"), notified);
    // Turning one matrix off makes both values of usageFlag appear in the output.
    m.SetUsageFlag(2, false);
    m.SetHideUnused(true);
    const std::string xml = XMLOf(m);
    // The comparison is exact, down to attribute order, one space of indentation per level and the
    // escaped "<" and ">". Only the matrix with separate detectors writes detector elements. A
    // Channel is one row, and its ChannelValues follow the column order.
    const std::string pinned =
        "<CompensationMatrices HideUnusedMatrices=\"1\">\r"
        " <CompensationMatrix matrixName=\"*Spec\" prefix=\"[\" suffix=\"]\" usageFlag=\"1\">\r"
        "  <detector detectorIndex=\"1\" detectorName=\"D1\" />\r"
        "  <detector detectorIndex=\"2\" detectorName=\"D2\" />\r"
        "  <detector detectorIndex=\"3\" detectorName=\"D3\" />\r"
        "  <Channel name=\"V1\">\r"
        "   <ChannelValue fluorName=\"D1\" spillValue=\"1\" />\r"
        "   <ChannelValue fluorName=\"D2\" spillValue=\"0.25\" />\r"
        "   <ChannelValue fluorName=\"D3\" spillValue=\"0.0625\" />\r"
        "  </Channel>\r"
        "  <Channel name=\"B2\">\r"
        "   <ChannelValue fluorName=\"D1\" spillValue=\"0.5\" />\r"
        "   <ChannelValue fluorName=\"D2\" spillValue=\"1\" />\r"
        "   <ChannelValue fluorName=\"D3\" spillValue=\"0.2\" />\r"
        "  </Channel>\r"
        "  <Weights>\r"
        "   <ChannelValue detectorName=\"D1\" weight=\"1\" />\r"
        "   <ChannelValue detectorName=\"D2\" weight=\"2\" />\r"
        "   <ChannelValue detectorName=\"D3\" weight=\"0.5\" />\r"
        "  </Weights>\r"
        "  <Origin>\r"
        "   <ChannelValue detectorName=\"D1\" background=\"10\" />\r"
        "   <ChannelValue detectorName=\"D2\" background=\"-5\" />\r"
        "   <ChannelValue detectorName=\"D3\" background=\"0\" />\r"
        "  </Origin>\r"
        " </CompensationMatrix>\r"
        " <CompensationMatrix matrixName=\"Bk\" prefix=\"&lt;\" suffix=\"&gt;\" usageFlag=\"0\">\r"
        "  <Channel name=\"A\">\r"
        "   <ChannelValue fluorName=\"A\" spillValue=\"1\" />\r"
        "   <ChannelValue fluorName=\"B\" spillValue=\"0.5\" />\r"
        "  </Channel>\r"
        "  <Channel name=\"B\">\r"
        "   <ChannelValue fluorName=\"A\" spillValue=\"0\" />\r"
        "   <ChannelValue fluorName=\"B\" spillValue=\"1\" />\r"
        "  </Channel>\r"
        "  <BackgroundMatrix>\r"
        "   <Channel name=\"A\">\r"
        "    <ChannelValue name=\"A\" value=\"12\" />\r"
        "    <ChannelValue name=\"B\" value=\"7\" />\r"
        "   </Channel>\r"
        "   <Channel name=\"B\">\r"
        "    <ChannelValue name=\"A\" value=\"3\" />\r"
        "    <ChannelValue name=\"B\" value=\"40\" />\r"
        "   </Channel>\r"
        "  </BackgroundMatrix>\r"
        " </CompensationMatrix>\r"
        "</CompensationMatrices>\r";
    EXPECT_EQ(xml, pinned);

    FCalcDimMgr read;
    ReadXML(read, xml);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_TRUE(read.GetHideUnused());
    EXPECT_TRUE(read.GetUsageFlag(1));
    EXPECT_FALSE(read.GetUsageFlag(2));
    EXPECT_TRUE(read.GetBackgroundFlag(2));
    EXPECT_EQ(TextOf(read, 1), kSpectral);
    EXPECT_EQ(TextOf(read, 2), "Bk\r<\t>\rA\tB\r1\t0.5\r0\t1\rBackgroundInfo\r12\t7\r3\t40\r");
    // Writing the list that was read must give the same XML, so saving a workspace repeatedly does
    // not make it drift.
    EXPECT_EQ(XMLOf(read), xml);

    // An empty list keeps the bare element.
    FCalcDimMgr empty;
    // With no matrices there is neither a HideUnusedMatrices attribute nor a separate end tag.
    EXPECT_EQ(XMLOf(empty), "<CompensationMatrices />\r");
}

TEST_F(CompMatrixManagerTest, XMLValuesUseADecimalPointWhateverTheLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the string returned by setlocale may be overwritten by the next
    // call.
    const std::string saved = previous != nullptr ? previous : "C";
    // The French locale is tried only if the German one is missing. A failed setlocale leaves the
    // locale unchanged, so skipping here needs no restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    FCalcDimMgr m;
    bool notified = false;
    m.Add(SString(kSpectral), notified);
    // Writing, reading and matching must all run while the decimal comma is in force. Number
    // parsing that followed the locale would stop at the point and take 0.0625 as 0.
    const std::string xml = XMLOf(m);
    FCalcDimMgr read;
    ReadXML(read, xml);
    const bool same = m.AddIfNotPresent(SString(kSpectral)) == 1;
    // The locale applies to the whole process, so it is put back before the results are checked
    // and cannot leak into later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(xml.find("spillValue=\"0.0625\""), std::string::npos) << xml;
    EXPECT_EQ(TextOf(read, 1), kSpectral);
    EXPECT_TRUE(same);
}

TEST_F(CompMatrixManagerTest, XMLReadingFillsGapsRenamesAndRefusesBrokenNames)
{
    // The first matrix also uses the alternative attribute names: "name" for matrixName and
    // fluorName, and "value" for spillValue. The second lists its detectors in reverse, so the
    // columns must be ordered by detectorIndex and not by position in the XML.
    const std::string xml =
        "<CompensationMatrices>"
        // no prefix or suffix; one value missing; an unknown column ignored
        "<CompensationMatrix name=\"M\"><Channel name=\"A\"><ChannelValue fluorName=\"B\" spillValue=\"0.2\" />"
        "<ChannelValue fluorName=\"Z\" spillValue=\"9\" /></Channel>"
        "<Channel name=\"B\"><ChannelValue name=\"A\" value=\"0.1\" /></Channel></CompensationMatrix>"
        // detector indices beyond the number of detectors are ignored
        "<CompensationMatrix matrixName=\"*S\" prefix=\"\" suffix=\"\" usageFlag=\"0\">"
        "<detector detectorIndex=\"2\" detectorName=\"D2\" /><detector detectorIndex=\"1\" detectorName=\"D1\" />"
        "<detector detectorIndex=\"2000000000\" detectorName=\"Huge\" />"
        "<Channel name=\"P\"><ChannelValue fluorName=\"D2\" spillValue=\"0.5\" /></Channel></CompensationMatrix>"
        // a name with a tab is no matrix text
        "<CompensationMatrix matrixName=\"Bad\tName\"><Channel name=\"A\" /></CompensationMatrix>"
        // the same name again is renamed as the binary reader does
        "<CompensationMatrix matrixName=\"M\"><Channel name=\"A\" /></CompensationMatrix>"
        "</CompensationMatrices>";
    FCalcDimMgr m;
    ReadXML(m, xml);
    // Four matrices are in the XML; the one with the tab in its name is left out without stopping
    // the rest.
    ASSERT_EQ(m.GetCount(), 3);
    // The missing values, A in row A and B in row B, lie on the diagonal and are filled with 1.0.
    // The missing prefix and suffix become "<" and ">".
    EXPECT_EQ(TextOf(m, 1), "M\r<\t>\rA\tB\r1.0\t0.2\r0.1\t1.0\r");
    // An empty prefix or suffix that is present stays empty, unlike a missing one. Row P has no
    // value for D1, its diagonal place, and so gets 1.0 there.
    EXPECT_EQ(TextOf(m, 2), "*S\r\t\rP\rD1\tD2\r1.0\t0.5\r");
    EXPECT_EQ(TextOf(m, 3), "M-1\r<\t>\rA\r1.0\r");
    EXPECT_FALSE(m.GetUsageFlag(2));
    // A matrix without a usageFlag attribute counts as used.
    EXPECT_TRUE(m.GetUsageFlag(3));
    ASSERT_EQ(TheNotificationDouble().notices.size(), 2u);   // the rename and the skipped matrix
    // The skipped matrix is reported after the rename, although it comes earlier in the XML. Its
    // tab is shown as a space in the message.
    EXPECT_NE(TheNotificationDouble().notices[1].message.find("Bad Name"), std::string::npos);
    EXPECT_FALSE(m.StreamFromXML(nullptr));
}

TEST_F(CompMatrixManagerTest, SamplesFollowTheirMatricesWhenOneIsSkipped)
{
    FWorkspace workspace;
    // These are positions in the XML read below: three real ones, 0 for no matrix, -1 for the
    // acquisition's own and 7 for a number beyond the list.
    const SInt32 ids[] = {1, 2, 3, 0, -1, 7};
    std::vector<FSample*> samples;
    for (const SInt32 id : ids) {
        auto* sample = new FSample(&workspace);
        sample->SetCompensatorID(id);
        workspace.GetSampleMgr()->Add(sample);
        samples.push_back(sample);
    }
    // The samples must be in the workspace before this call, because reading the matrices is what
    // renumbers them. Matrix B is skipped because the carriage return in its channel name would
    // break a line of the matrix text.
    ReadXML(*workspace.GetCalcDimMgr(),
            "<CompensationMatrices>"
            "<CompensationMatrix matrixName=\"A\"><Channel name=\"X\" /></CompensationMatrix>"
            "<CompensationMatrix matrixName=\"B\"><Channel name=\"X\rY\" /></CompensationMatrix>"
            "<CompensationMatrix matrixName=\"C\"><Channel name=\"X\" /></CompensationMatrix>"
            "</CompensationMatrices>");
    EXPECT_EQ(Names(*workspace.GetCalcDimMgr()), (std::vector<std::string>{"A", "C"}));
    // The skipped matrix's sample is no longer compensated; the one after
    // moves up; keyword matrices and unknown numbers are left alone.
    const SInt32 expected[] = {1, 0, 2, 0, -1, 7};
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i]->GetCompensatorID(), expected[i]) << i;
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("B"), std::string::npos);
}

// ---- importing from another workspace ----

void AddMatrices(FWorkspace& workspace, const std::vector<const char*>& names)
{
    // Starting with the flag set keeps any rename from posting a notice, so tests can check that
    // importing posts none.
    bool notified = true;
    for (const char* name : names) {
        // The matrices differ only in name. The Original section is there to show that extra
        // sections survive a copy.
        std::string text = std::string(name) + "\r<\t>\rFL1\tFL2\r1\t0.1\r0.2\t1\rOriginal\r1\t0\r0\t1\r";
        workspace.GetCalcDimMgr()->Add(SString(text.c_str()), notified);
    }
}

TEST_F(CompMatrixManagerTest, AddingMarksTheWorkspaceAndUsageComesFromItsSamples)
{
    FWorkspace workspace;
    // The mark is cleared first, so that finding it set afterwards can only come from adding
    // matrices.
    workspace.SetModified(false);
    AddMatrices(workspace, {"A", "B", "C"});
    EXPECT_TRUE(workspace.IsModified());
    // Two samples share matrix 3, and the ids -1 and 0 refer to no matrix in the list, so only
    // number 3 may end up used.
    for (const SInt32 id : {3, -1, 0, 3}) {
        auto* sample = new FSample(&workspace);
        sample->SetCompensatorID(id);
        workspace.GetSampleMgr()->Add(sample);
    }
    FCalcDimMgr& matrices = *workspace.GetCalcDimMgr();
    matrices.SetAllUsageFlags();
    // Added matrices start used; only what a sample applies stays so.
    EXPECT_FALSE(matrices.GetUsageFlag(1));
    EXPECT_FALSE(matrices.GetUsageFlag(2));
    EXPECT_TRUE(matrices.GetUsageFlag(3));
}

TEST_F(CompMatrixManagerTest, ImportedNamesAreUniqueAgainstTheGrowingList)
{
    FWorkspace source;
    FWorkspace target;
    AddMatrices(source, {"A", "A-1", "B", "CompMatrix"});
    AddMatrices(target, {"A", "compmatrix"});
    // The ids passed in refer to the source and those returned to the target. "A" is taken and
    // becomes "A-1" as number 3; the source's own "A-1" then meets that new entry and becomes
    // "A-2" as number 4; "B" is free and becomes number 5.
    const std::vector<SInt32> all = CompMatrixImport::CopyMatrices(&source, {1, 2, 3}, &target);
    EXPECT_EQ(all, (std::vector<SInt32>{3, 4, 5}));
    // Import ignores case when it looks for a clash, so "CompMatrix" meets the target's
    // "compmatrix" and becomes "CompMatrix-1".
    CompMatrixImport::CopyMatrices(&source, {4}, &target);
    EXPECT_EQ(Names(*target.GetCalcDimMgr()),
              (std::vector<std::string>{"A", "compmatrix", "A-1", "A-2", "B", "CompMatrix-1"}));
    // Only the name line changes.
    EXPECT_EQ(TextOf(*target.GetCalcDimMgr(), 4), "A-2\r<\t>\rFL1\tFL2\r1\t0.1\r0.2\t1\rOriginal\r1\t0\r0\t1\r");
    EXPECT_EQ(source.GetCalcDimMgr()->GetCount(), 4);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

class CompMatrixImportDialogTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
    }
    // The result is null when the pane is missing or is not a popup menu; Items then returns an
    // empty list.
    static SPopupMenu* Popup(LWindow& d, PaneIDT id) { return dynamic_cast<SPopupMenu*>(d.FindPaneByID(id)); }
    static std::vector<std::string> Items(LWindow& d, PaneIDT id)
    {
        std::vector<std::string> out;
        SPopupMenu* menu = Popup(d, id);
        // Menu items count from 1, and the menu's maximum value serves as the number of items.
        for (SInt32 i = 1; menu != nullptr && i <= menu->GetMaxValue(); ++i) {
            SString text;
            menu->GetMenuItemText(static_cast<short>(i), text);
            out.push_back(Str(text));
        }
        return out;
    }
};

TEST_F(CompMatrixImportDialogTest, ChoosingAWorkspaceThenOneMatrixOrAll)
{
    FWorkspace target;
    FWorkspace first;
    FWorkspace second;
    AddMatrices(first, {"One", "Two"});
    AddMatrices(second, {"Three"});
    AddMatrices(target, {"two"});
    std::vector<std::string> workspaces, firstItems, secondItems;
    // The flags start with the opposite of what is expected, so an answer that never runs makes
    // the test fail.
    bool enabledAtFirst = true;
    bool enabledAfterChoice = false;
    bool enabledAfterSwitch = true;
    // Prepared answers are used in order, one for each time the dialog waits for input. The
    // message returned is handled before the next answer runs, so the effect of a choice can be
    // seen only in the answer after it.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        workspaces = Items(d, 'Work');
        firstItems = Items(d, 'Matr');
        enabledAtFirst = d.FindPaneByID('Impo')->IsEnabled();
        Popup(d, 'Matr')->SetValue(5);   // "Two"
        return MessageT('Matr');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        enabledAfterChoice = d.FindPaneByID('Impo')->IsEnabled();
        // Changing the workspace must drop the matrix already chosen; otherwise its item number
        // would be applied to the other workspace's menu.
        Popup(d, 'Work')->SetValue(2);
        return MessageT('Work');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        secondItems = Items(d, 'Matr');
        enabledAfterSwitch = d.FindPaneByID('Impo')->IsEnabled();
        Popup(d, 'Work')->SetValue(1);
        return MessageT('Work');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // The choice is made again because going back to the first workspace does not restore it.
        Popup(d, 'Matr')->SetValue(5);
        return MessageT('Matr');
    });
    StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Impo'); });
    Compensation::ImportFromOtherWorkspace(&target);

    ASSERT_EQ(workspaces.size(), 2u);
    // The target is missing from the menu even though it was created first; a workspace is not
    // offered as its own source.
    EXPECT_EQ(workspaces[0], Str(first.GetDescriptor()));
    EXPECT_EQ(workspaces[1], Str(second.GetDescriptor()));
    EXPECT_EQ(firstItems, (std::vector<std::string>{"Choose matrix...", "Import all", "-", "One", "Two"}));
    EXPECT_EQ(secondItems, (std::vector<std::string>{"Choose matrix...", "Import all", "-", "Three"}));
    EXPECT_FALSE(enabledAtFirst);
    EXPECT_TRUE(enabledAfterChoice);
    EXPECT_FALSE(enabledAfterSwitch);
    // "Two" differs from the target's "two" only in case, so it is renamed on import.
    EXPECT_EQ(Names(*target.GetCalcDimMgr()), (std::vector<std::string>{"two", "Two-1"}));

    // "Import all", then Cancel on a second run changes nothing.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // Item 2 is "Import all". No workspace is chosen here because the first one is already
        // selected when the dialog opens.
        Popup(d, 'Matr')->SetValue(2);
        return MessageT('Matr');
    });
    StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Impo'); });
    Compensation::ImportFromOtherWorkspace(&target);
    // The second copy of "Two" finds both "two" and "Two-1" taken and becomes "Two-2".
    EXPECT_EQ(Names(*target.GetCalcDimMgr()), (std::vector<std::string>{"two", "Two-1", "One", "Two-2"}));
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        Popup(d, 'Matr')->SetValue(2);
        return MessageT('Canc');
    });
    Compensation::ImportFromOtherWorkspace(&target);
    EXPECT_EQ(target.GetCalcDimMgr()->GetCount(), 4);
}

TEST_F(CompMatrixImportDialogTest, TheNamePromptRefusesMatrixNamesWhateverTheirCase)
{
    FWorkspace workspace;
    AddMatrices(workspace, {"CompMatrix"});
    bool refusedShown = false;
    bool okayEnabled = true;
    std::string message;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // The name passed in is checked as the prompt opens, so the refusal is visible before
        // anything is typed.
        refusedShown = d.FindPaneByID('BdMs')->IsVisible();
        okayEnabled = d.FindPaneByID('Okay')->IsEnabled();
        Str255 text;
        d.FindPaneByID('BdMs')->GetDescriptor(text);
        // Str255 is a Pascal string: byte 0 holds the length and the characters start at byte 1,
        // with no terminator to rely on.
        message.assign(reinterpret_cast<const char*>(text + 1), text[0]);
        // This prompt is cancelled with 'Cncl', while the import dialog uses 'Canc'.
        return MessageT('Cncl');
    });
    SString name("compmatrix");
    EXPECT_FALSE(Compensation::AskForUniqueMatrixName(&workspace, name));
    EXPECT_TRUE(refusedShown);
    EXPECT_FALSE(okayEnabled);
    EXPECT_EQ(message, "Compensation matrix names must be unique within each workspace.");

    // A free name can be accepted without editing, and it comes back unchanged.
    StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Okay'); });
    SString fresh("Fresh");
    EXPECT_TRUE(Compensation::AskForUniqueMatrixName(&workspace, fresh));
    EXPECT_EQ(Str(fresh), "Fresh");
}

TEST_F(CompMatrixImportDialogTest, WithNoOtherWorkspaceOnlyCancelEnds)
{
    FWorkspace alone;
    bool enabled = true;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        enabled = d.FindPaneByID('Impo')->IsEnabled();
        return MessageT('Impo');   // refused: nothing chosen
    });
    // The refused import leaves the dialog open, so a second answer is needed to end it.
    StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Canc'); });
    Compensation::ImportFromOtherWorkspace(&alone);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(alone.GetCalcDimMgr()->GetCount(), 0);
}

}  // namespace
