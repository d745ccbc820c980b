// The workspace as an XML document: what is written and in which order, a
// whole workspace through a file and back, documents of every version, and
// damaged or foreign documents refused cleanly.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies the stream's bytes out into a string. The size comes from the stream and not from a
// terminator, so the zero bytes inside the editors' binary records survive the copy.
std::string Contents(LHandleStream& stream)
{
    Handle h = stream.GetDataHandle();
    return std::string(*h, static_cast<size_t>(stream.GetLength()));
}

// Binary mode matters here, because the documents end their lines with a bare carriage return and
// are compared byte for byte. A file that cannot be opened gives an empty string, just as an empty
// file does, so a test that relies on the contents has to check for emptiness first.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces whatever the file held. Tests call this on one path several times, and a shorter text
// must not leave the tail of the longer one behind it.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The names of the root's children, in order.
std::vector<std::string> ChildNames(const std::string& document)
{
    // The text goes into a memory stream, and the marker is moved back to the start, because
    // writing leaves it after the last byte and the parser would have nothing to read.
    CommonHandleStream in;
    in.WriteBlock(document.data(), static_cast<SInt32>(document.size()));
    in.SetMarker(0, streamFrom_Start);
    SStringTable errors(0);
    SXMLElement root(in, errors, "Workspace", nullptr);
    root.SetQuiet(true);
    // A row in the error table is a parse error, so each caller also checks that the written
    // document can be parsed, not only that its names are in order.
    EXPECT_EQ(errors.GetNRows(), 0);
    std::vector<std::string> names;
    for (SInt32 i = 0; i < root.GetElementCount(); ++i) names.push_back(Str(root.GetElementAt(i)->GetName()));
    return names;
}

// Takes the raw text of a root attribute, with character references left as written. The search
// starts at "<Workspace" because the XML declaration before it has a version attribute too, and a
// search from the top would answer "1.0" from there.
std::string Attribute(const std::string& document, const char* name)
{
    // The equals sign and quote after the name keep "version" from matching "versionList", and the
    // space before it keeps a name from matching the end of a longer one.
    std::string key = std::string(" ") + name + "=\"";
    size_t root = document.find("<Workspace");
    size_t at = document.find(key, root);
    // A hit beyond the first '>' after the root's name belongs to a child element, so it counts as
    // absent. The answer "<absent>" contains a '<', which a well-formed attribute value cannot
    // hold, so it can't be confused with a real value.
    if (at == std::string::npos || at > document.find('>', root)) return "<absent>";
    at += key.size();
    return document.substr(at, document.find('"', at) - at);
}

// Messages come in the order they were recorded. Tests stream front() or back() of this list into
// an assertion's failure text, and gtest evaluates that text only when the assertion fails. In the
// assertions that the list is empty, front() is therefore reached only when there is a notice to
// show.
std::vector<std::string> NoticeTexts()
{
    std::vector<std::string> out;
    for (const RecordedNotice& n : TheNotificationDouble().notices) out.push_back(n.message);
    return out;
}

// Looks through the notices recorded since the double was last reset. A test that reads several
// documents has to reset it between them, or a notice from an earlier read would satisfy the
// check.
bool AnyNoticeContains(const char* text)
{
    for (const std::string& m : NoticeTexts())
        if (m.find(text) != std::string::npos) return true;
    return false;
}

// The string starts out empty, and tests that expect no report rely on this by checking for an
// empty result. 'TEXT' is the four-character type under which the tests put and fetch plain text.
std::string ClipboardText()
{
    std::string text;
    TheClipboardDouble().Fetch('TEXT', text);
    return text;
}

// Gives each test fresh service doubles and a temporary folder of its own, so that files, notices,
// dialog answers and clipboard text of one test cannot reach another. The helpers below build file
// specs in that folder, write a workspace to text, and read text back through a real file.
class WorkspaceXMLTest : public ::testing::Test {
protected:
    // The doubles go in first, before a test body can build a workspace. A failed assertion here
    // ends SetUp early, and gtest then skips the test body.
    void SetUp() override
    {
        InstallServiceDoubles();
        // A writable array is needed because mkdtemp replaces the six X's in place with the
        // characters that make the name unique. A pointer to a string literal would not do.
        char folder[] = "/tmp/qy-wsxml-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        fFolder = folder;
    }
    // gtest calls this even after a failed SetUp. fFolder is then still empty, and because of the
    // quotes the command gets an empty argument and names no folder.
    void TearDown() override
    {
        std::string command = "rm -rf '" + fFolder + "'";
        (void)std::system(command.c_str());
    }

    // The result of the conversion is not looked at. Several tests ask for the spec of a file that
    // is yet to be written, such as "ws.xml" before the save that creates it.
    FSSpec Spec(const char* leaf) const
    {
        FSSpec spec;
        FSPathMakeFSSpec(fFolder + "/" + leaf, &spec);
        return spec;
    }
    std::string Path(const char* leaf) const { return fFolder + "/" + leaf; }
    // Counts the direct entries of the test's folder. "ls -A" includes names that begin with a dot
    // but not "." and "..", so a hidden temporary file counts as well, while a subfolder counts as
    // one whatever it holds. The result is -1 when no number could be read.
    int FileCount() const
    {
        std::string command = "ls -A '" + fFolder + "' | wc -l";
        FILE* ls = popen(command.c_str(), "r");
        int count = -1;
        if (fscanf(ls, "%d", &count) != 1) count = -1;
        pclose(ls);
        return count;
    }

    // Saves the workspace into memory and returns the document's text. SaveAsXML is also called
    // with a file spec and with no argument, and the cast says plainly that the stream form is
    // wanted.
    static std::string Document(FWorkspace& workspace)
    {
        CommonHandleStream out;
        workspace.SaveAsXML(static_cast<SCommonStreamIO&>(out));
        return Contents(out);
    }

    // Reads the text as a document file into a new workspace.
    std::unique_ptr<FWorkspace> Open(const std::string& text)
    {
        // The text passes through a real file named "in.xml", overwritten at each call, which is
        // why the expected notices quote that name. When ReadXML throws, the exception leaves Open
        // and the unique_ptr destroys the half-read workspace on the way out.
        WriteFile(Path("in.xml"), text);
        FSSpec spec = Spec("in.xml");
        auto workspace = std::make_unique<FWorkspace>();
        workspace->ReadXML(&spec);
        return workspace;
    }

    // A sample with keywords, shown in the samples pane.
    static FSample* AddSample(FWorkspace& workspace, const char* name, const char* tube)
    {
        // The TUBE keyword gives the sample a value that the sort criterion of the round trip test
        // can name.
        return wssample::AddBareSample(workspace, name, {{"TUBE", tube}});
    }
    // A population as the program makes one, with its gate (the first ten
    // events): a population of a sample is never written without it.
    static FPopulationNode* AddGatedPopulation(FSample* sample, FAnalysisNode* parent, const char* name)
    {
        // The gate manager is made only once per sample, so a second population's gate joins the
        // first one's in the same manager.
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        // Both bounds are inclusive and counted from 0, so 0 to 9 is ten events.
        gate->SetGateBounds(0, 9);
        // The sample's root node and the parent are passed separately, since the parent may be a
        // population further down, as "Lymph" is for "CD4" in the round trip test.
        return wstree::AddPopulation(sample->GetNode(), parent, name, gate);
    }

    std::string fFolder;
};

// The text stops inside the root's start tag, after a space, so a test can append attributes
// straight away. Comparisons use sizeof minus 1, which leaves out the array's terminating zero.
const char kPrologue[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r<!DOCTYPE Workspace>\r<Workspace ";

// ---- writing ----

TEST_F(WorkspaceXMLTest, ANewWorkspaceWritesTheRootAndItsChildrenInOrder)
{
    FWorkspace workspace;
    std::string doc = Document(workspace);

    // An assertion rather than an expectation, because the attribute checks below mean nothing if
    // the document does not start as it should.
    ASSERT_EQ(doc.compare(0, sizeof(kPrologue) - 1, kPrologue), 0) << doc.substr(0, 120);
    EXPECT_EQ(Attribute(doc, "version"), "3.0");
    EXPECT_NE(Attribute(doc, "qyntelVersion"), "<absent>");
    EXPECT_NE(Attribute(doc, "dateSaved"), "<absent>");
    EXPECT_NE(Attribute(doc, "timeSaved"), "<absent>");
    // A workspace that was never saved starts with an empty list, and the save adds "; " and the
    // running version. The expected text is built from GetAppVersionString, so the test keeps up
    // with version changes.
    EXPECT_EQ(Attribute(doc, "versionList"), "; " + Str(GetAppVersionString()));
    EXPECT_EQ(Attribute(doc, "isTemplate"), "0");
    EXPECT_NE(Attribute(doc, "VavArerRect"), "<absent>");
    EXPECT_NE(Attribute(doc, "VavArerPaneSize"), "<absent>");
    // Written only when they differ from their defaults.
    EXPECT_EQ(Attribute(doc, "anySampleHasAcqComp"), "<absent>");
    EXPECT_EQ(Attribute(doc, "curGroup"), "<absent>");
    // The document ends with the root's closing tag.
    EXPECT_EQ(doc.substr(doc.size() - 13), "</Workspace>\r");

    // These eight children must come first and in exactly this order, even when the workspace is
    // empty. A new child written among them makes this list differ.
    const std::vector<std::string> expected = {"Preferences", "WindowPosition", "KeywordInfo", "StainChannelList",
                                               "Columns",     "Groups",         "Samples",     "CompensationMatrices"};
    std::vector<std::string> names = ChildNames(doc);
    // Without this check, a document with fewer than eight children would send begin() + 8 past
    // the end of the vector.
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8), expected);
    std::vector<std::string> rest(names.begin() + 8, names.end());
    // The later children keep their relative order; the optional ones are
    // absent for an empty workspace (calibrations among them).
    std::vector<std::string> order = {"AutoCompensationScripts", "LayoutEditor", "TableEditor", "VavArer"};
    // The index only moves forward. For LayoutEditor followed by VavArer it goes to 1 and then to
    // 3. With the two swapped it would stop at 3 first, then run to 4 while looking for
    // LayoutEditor, and the expectation would fail. A name outside the list runs to 4 too.
    size_t k = 0;
    for (const std::string& name : rest) {
        while (k < order.size() && order[k] != name) ++k;
        EXPECT_LT(k, order.size()) << name << " out of order or unexpected";
    }
    for (const char* absent : {"FileRealiases", "SampleSortCriteria", "Calibrations", "CalibrationTables"})
        EXPECT_EQ(std::find(names.begin(), names.end(), absent), names.end()) << absent;
}

TEST_F(WorkspaceXMLTest, SavingAgainKeepsTheVersionListAndFlagsAreWrittenWhenSet)
{
    FWorkspace workspace;
    // The first save adds the running version to the list. The second save, by the same version,
    // must find it there and not add it again.
    std::string first = Attribute(Document(workspace), "versionList");
    EXPECT_EQ(Attribute(Document(workspace), "versionList"), first);

    // Sets the two conditions under which the optional root attributes appear. The test of a new
    // workspace shows the other half, where both are absent.
    workspace.SetKeywordCompensation(true);
    FGroup* group = workspace.GetGroupMgr()->AllSamplesGroup();
    ASSERT_NE(group, nullptr);
    // The curGroup attribute follows the selection in the group pane, so the group has to be
    // selected there and not merely exist.
    workspace.GetGroupWidget()->EnsureSelected(group);
    std::string doc = Document(workspace);
    EXPECT_EQ(Attribute(doc, "anySampleHasAcqComp"), "1");
    EXPECT_EQ(Attribute(doc, "curGroup"), Str(group->GetName()));
}

TEST_F(WorkspaceXMLTest, TheSaveIsStampedWithTheLongDateAndTheTimeWithSeconds)
{
    FWorkspace workspace;
    // Retried until the clock stays within one second around the save.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The clock is read before and after the save. If both readings agree, the save must carry
        // the same stamp. If they differ, the save crossed into another second, either value could
        // be right, and the attempt is dropped.
        SString date, time, dateAfter, timeAfter;
        GetDateStr(date, longDate);
        GetTimeStr(time, true);
        std::string doc = Document(workspace);
        GetDateStr(dateAfter, longDate);
        GetTimeStr(timeAfter, true);
        if (Str(date) != Str(dateAfter) || Str(time) != Str(timeAfter)) continue;
        EXPECT_EQ(Attribute(doc, "dateSaved"), Str(date));
        EXPECT_EQ(Attribute(doc, "timeSaved"), Str(time));
        // One quiet attempt settles the matter. The failure below is reached only when the clock
        // moved during each of the five saves.
        return;
    }
    ADD_FAILURE() << "the clock never stood still for one save";
}

// ---- a whole workspace through a file ----

TEST_F(WorkspaceXMLTest, AWorkspaceRoundTripsThroughAFile)
{
    FWorkspace workspace;
    // Two samples with different roles: the first carries the population tree, the second belongs
    // to the extra group and is marked as realiased. Data that ended up on the wrong sample would
    // therefore show.
    FSample* s1 = AddSample(workspace, "first.fcs", "7");
    FSample* s2 = AddSample(workspace, "second.fcs", "3");
    FSampleNode* n1 = s1->GetNode();
    FPopulationNode* lymph = AddGatedPopulation(s1, n1, "Lymph");
    AddGatedPopulation(s1, lymph, "CD4");
    // The statistic hangs under "Lymph" beside "CD4", so the comparison of paths covers a node
    // that is not a population as well. Its indent is one more than its parent's.
    lymph->InsertChild(new FStatNode(SString(kQyntelStatisticStrings[kStat_FreqOfTotal]), lymph->GetIndent() + 1,
                                     kStat_FreqOfTotal, SString(), SString(), 0, &workspace),
                       false);
    SString groupName("Tubes");
    FGroup* group = workspace.GetGroupMgr()->CreateNewGroup(groupName, &workspace);
    // The group's node is also put into the group pane. The test looks for a node on the group
    // read back, so both the group and its place in the pane have to exist before the save.
    workspace.GetGroupWidget()->InsertNodeElement(group->GetNode(), nullptr, true);
    workspace.GetGroupMgr()->AddSampleToGroup(s2->GetSampleID(), group->GetID());
    workspace.AddNewRealiasedSampleID(s2->GetSampleID());
    // The call points criteria at the workspace's own array. Clearing and filling it below changes
    // what the save writes, with no further call to hand it back.
    TSArray<SVColumn>* criteria = nullptr;
    workspace.GetSampleComparisonCriteria(criteria, false);
    SVColumn byTube{};
    byTube.columnType = 5;
    // The heading is a Pascal string: the length 4 is in the first byte, the characters follow,
    // and nothing terminates them. This is why the check on the copy starts at heading + 1 and
    // compares exactly four characters.
    byTube.heading[0] = 4;
    std::memcpy(byTube.heading + 1, "TUBE", 4);
    criteria->Clear();
    criteria->InsertItem(0, byTube);

    FSSpec spec = Spec("ws.xml");
    workspace.SaveAsXML(spec, kDuplicateFileReplace);
    std::string written = ReadFile(Path("ws.xml"));
    // ReadFile returns an empty string for a file it cannot open, so this also proves that the
    // save created the file.
    ASSERT_FALSE(written.empty());

    FWorkspace copy;
    copy.ReadXML(&spec);
    EXPECT_FALSE(AnyNoticeContains("incorrect construction"));
    // Nothing the workspace reads itself is left unread.
    EXPECT_EQ(("\r" + ClipboardText()).find("\r\t\tWorkspace\t"), std::string::npos) << ClipboardText();
    // Reading goes through many of the calls that edit a workspace, yet a document just opened
    // must not count as changed.
    EXPECT_FALSE(copy.IsModified());

    // Samples, their trees, groups, sort criteria and realiases.
    ASSERT_NE(copy.GetSampleByID(s1->GetSampleID()), nullptr);
    ASSERT_NE(copy.GetSampleByID(s2->GetSampleID()), nullptr);
    SStringArray before, after;
    // Paths are compared position by position, so the copy needs the same nodes in the same order,
    // not merely the same set. The count is asserted first so that no index runs past the shorter
    // array.
    n1->GetAllPaths(before, false, false);
    FSampleNode* copied = copy.GetSampleNodeByID(s1->GetSampleID());
    ASSERT_NE(copied, nullptr);
    copied->GetAllPaths(after, false, false);
    ASSERT_EQ(after.GetCount(), before.GetCount());
    for (SInt32 i = 0; i < before.GetCount(); ++i) EXPECT_EQ(Str(*after[i]), Str(*before[i]));
    // A slash separates the levels, so this finds "CD4" only if it is still a child of "Lymph".
    EXPECT_NE(copy.FindPopulationByPath(s1->GetSampleID(), SString("Lymph/CD4")), nullptr);
    FGroup* copiedGroup = copy.GetGroupMgr()->FindByName(groupName);
    ASSERT_NE(copiedGroup, nullptr);
    EXPECT_NE(copiedGroup->GetNode(), nullptr);
    ASSERT_EQ(copy.GetNRealiases(), 1);
    EXPECT_EQ(copy.GetRealiases()[0].sampleID, s2->GetSampleID().sampleID);
    TSArray<SVColumn>* copiedCriteria = nullptr;
    copy.GetSampleComparisonCriteria(copiedCriteria, false);
    ASSERT_EQ(copiedCriteria->GetCount(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*copiedCriteria)[0].heading + 1), 4), "TUBE");

    // Written again, the document is the same but for the time it was saved.
    std::string again = Document(copy);
    // Blanks the values of the two time attributes but leaves the attributes themselves, so one
    // that was dropped or moved still shows as a difference. The aliasSize attribute is taken out
    // whole, and 14 is the length of its text with the leading space and both quotes. The same
    // treatment is given to both documents.
    auto withoutTimes = [](std::string doc) {
        for (const char* name : {"dateSaved", "timeSaved"}) {
            std::string key = std::string(" ") + name + "=\"";
            size_t at = doc.find(key) + key.size();
            doc.erase(at, doc.find('"', at) - at);
        }
        // A sample read back states the size of its (empty) file reference.
        for (size_t at; (at = doc.find(" aliasSize=\"0\"")) != std::string::npos;) doc.erase(at, 14);
        return doc;
    };
    const std::string a = withoutTimes(again), b = withoutTimes(written);
    // Finds the first differing byte for the failure message, since two whole documents printed
    // one after the other are hard to compare by eye. It does not affect the result.
    size_t d = 0;
    while (d < a.size() && d < b.size() && a[d] == b[d]) ++d;
    EXPECT_EQ(a, b) << "first difference at " << d;
}

TEST_F(WorkspaceXMLTest, PopulationsReadBackListenToThePopulationsTheirGatesName)
{
    // In every sample, "Not A" is a Boolean gate on its sibling "A": a change
    // of A must reach it after the document is read, as before it was saved.
    FWorkspace workspace;
    // The IDs are kept because the copy is a different workspace. Its samples can be looked up
    // only by ID, not by the pointers made here.
    std::vector<SampleIDT> ids;
    for (const char* name : {"first.fcs", "second.fcs"}) {
        FSample* sample = AddSample(workspace, name, "1");
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        FSampleNode* root = sample->GetNode();
        AddGatedPopulation(sample, root, "A");
        FBooleanGate* notA = sample->GetGateMgr()->MakeBooleanGate();
        SStringArray paths;
        // The specification refers to gates by their place in the path list. "A" is inserted at
        // index 0, so "!G0" means "not A".
        paths.InsertItemAt(0, SString("A"));
        notA->SetPaths(paths);
        notA->SetSpecification(SString("!G0"));
        // "Not A" is put directly under the sample's root, beside "A", so the path "A" names a
        // sibling.
        wstree::AddPopulation(root, root, "Not A", notA);
        ids.push_back(sample->GetSampleID());
    }
    FSSpec spec = Spec("boolean.xml");
    workspace.SaveAsXML(spec, kDuplicateFileReplace);

    // Drops whatever building and saving recorded, so the check for no notices at the end speaks
    // only of the read.
    TheNotificationDouble().Reset();
    FWorkspace copy;
    copy.ReadXML(&spec);
    for (const SampleIDT& id : ids) {
        SCOPED_TRACE(id.sampleID);
        FPopulationNode* a = copy.FindPopulationByPath(id, SString("A"));
        FPopulationNode* notA = copy.FindPopulationByPath(id, SString("Not A"));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(notA, nullptr);
        // Each sample has populations of the same two names. Looking them up by sample ID shows
        // that every "Not A" listens to the "A" of its own sample.
        EXPECT_TRUE(a->HasListener(notA));
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << NoticeTexts().front();
}

TEST_F(WorkspaceXMLTest, SavingToAFileReplacesItOnlyWhenAskedAndLeavesNoTemporary)
{
    FWorkspace workspace;
    WriteFile(Path("old.xml"), "old contents");
    FSSpec spec = Spec("old.xml");
    // A try block rather than EXPECT_THROW, because the error code matters as well: the caller
    // must be able to tell a name already in use from other failures.
    try {
        workspace.SaveAsXML(spec, kDuplicateFileRefuse);
        ADD_FAILURE() << "an existing file was overwritten";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), dupFNErr);
    }
    // The refusal has to come before the existing file is touched, not after it has been emptied.
    EXPECT_EQ(ReadFile(Path("old.xml")), "old contents");

    workspace.SaveAsXML(spec, kDuplicateFileReplace);
    EXPECT_EQ(ReadFile(Path("old.xml")).compare(0, sizeof(kPrologue) - 1, kPrologue), 0);
    // The one entry is old.xml itself. A temporary file that stayed would make it two, even with a
    // name that begins with a dot.
    EXPECT_EQ(FileCount(), 1) << "a temporary file was left behind";

    // A save that cannot take the target's place fails, and the written
    // temporary file goes with it.
    std::string folder = Path("taken.xml");
    // A folder with something in it already has the target's name, and a file cannot take its
    // place. The failure therefore comes at the last step, when the document has been written and
    // only the exchange remains.
    std::string command = "mkdir '" + folder + "' && touch '" + folder + "/inside'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    FSSpec taken = Spec("taken.xml");
    EXPECT_THROW(workspace.SaveAsXML(taken, kDuplicateFileReplace), LException);
    // The two entries are old.xml and the folder taken.xml, which counts as one. A leftover
    // temporary file would make three.
    EXPECT_EQ(FileCount(), 2);
    EXPECT_EQ(ReadFile(folder + "/inside"), "");
}

TEST_F(WorkspaceXMLTest, TheDocumentIsWellFormedToAStandardParser)
{
    // The check needs an outside parser, since the program's own reader might accept what its own
    // writer gets wrong. Without xmllint the test is skipped rather than failed.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    FWorkspace workspace;
    // The name holds a byte above 0x7F and the characters that XML has to escape. The space after
    // \x8e also ends the escape, which would otherwise take in any hex digits that follow.
    FSample* sample = AddSample(workspace, "caf\x8e <&> \"q\".fcs", "1");
    auto* population = new FPopulationNode(SString("A&B <x>"));
    population->SetWorkspace(&workspace);
    sample->GetNode()->InsertChild(population, false);
    FSSpec spec = Spec("lint.xml");
    workspace.SaveAsXML(spec, kDuplicateFileReplace);
    // With --noout the parser prints only its complaints, and its exit status is 0 only for a
    // well-formed document. The complaints join the normal output, so they appear in the test log.
    std::string command = "xmllint --noout '" + Path("lint.xml") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(Path("lint.xml"));
}

TEST_F(WorkspaceXMLTest, TheMenuCommandWritesBesideTheWorkspaceOrWhereThePersonChooses)
{
    const std::string prologue(kPrologue);
    // Judges a file by its opening bytes. "older", the text planted in run.xml, fails the
    // comparison, so a true result means that the file was really rewritten.
    auto isDocument = [&](const std::string& path) { return ReadFile(path).compare(0, prologue.size(), prologue) == 0; };

    // Without interaction: beside the workspace's file, replacing.
    FWorkspace workspace;
    WriteFile(Path("run.qn"), "binary");
    WriteFile(Path("run.xml"), "older");
    // The name of the document is derived from the workspace's file: run.qn gives run.xml in the
    // same folder. The old run.xml planted there shows that this path replaces without asking.
    workspace.SetFSSpec(Spec("run.qn"));
    workspace.SetDescriptor(SString("run.qn"));
    TheFileDialogDouble().Reset();
    TheWorkspaceFileDouble().mayInteract = false;
    workspace.SaveAsXML();
    EXPECT_TRUE(isDocument(Path("run.xml")));
    EXPECT_TRUE(TheFileDialogDouble().asked.empty());
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    // With interaction: the caution, then the dialog offering the name.
    TheWorkspaceFileDouble().mayInteract = true;
    // Answers are queued before the command runs, because the dialog double hands them out when
    // SaveAsXML asks. The path differs from the name offered, so the document must follow the
    // answer and not the suggestion.
    TheFileDialogDouble().answerPaths.Push(Path("chosen.xml"));
    workspace.SaveAsXML();
    ASSERT_EQ(TheFileDialogDouble().asked.size(), 1u);
    EXPECT_EQ(TheFileDialogDouble().asked[0], "run.xml");
    EXPECT_TRUE(AnyNoticeContains("does not guarantee"));
    EXPECT_TRUE(isDocument(Path("chosen.xml")));

    // Cancelled: nothing. The workspace's own file: refused with a notice.
    TheNotificationDouble().Reset();
    // An empty path is the double's way of cancelling the dialog.
    TheFileDialogDouble().answerPaths.Push("");
    workspace.SaveAsXML();
    TheFileDialogDouble().answerPaths.Push(Path("run.qn"));
    // The person agrees to replace the file in the dialog, so the refusal that follows must come
    // from the workspace itself. The file's text is checked afterwards because a notice alone
    // would not prove that nothing was written.
    TheFileDialogDouble().agreeToReplace = true;
    workspace.SaveAsXML();
    EXPECT_TRUE(AnyNoticeContains("can't overwrite the current workspace file"));
    EXPECT_EQ(ReadFile(Path("run.qn")), "binary");

    // A workspace that has no file yet writes nothing without interaction.
    FWorkspace unsaved;
    TheWorkspaceFileDouble().mayInteract = false;
    // The count is taken just before the command and compared just after it, so the files left by
    // the earlier steps do not matter.
    const int files = FileCount();
    unsaved.SaveAsXML();
    EXPECT_EQ(FileCount(), files);
}

// ---- documents of every version ----

// A small document of the given version: root attributes, keywords and one
// sample under the version's element names.
std::string VersionedDocument(const char* versionAttribute, const char* keywords, const char* samples,
                              const char* extraRootAttributes = "")
{
    // The pieces are joined without separators. The version attribute must therefore bring its own
    // trailing space, and extra attributes a leading one. With an empty version attribute the root
    // starts directly with versionList.
    return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r<!DOCTYPE Workspace>\r<Workspace ") +
           versionAttribute + "versionList=\"; 1.0\"" + extraRootAttributes + ">\r <" + keywords +
           ">\r  <Keyword name=\"TUBE\" />\r </" + keywords + ">\r <" + samples + " nextSampleID=\"0.0.0\" />\r" +
           "</Workspace>\r";
}

TEST_F(WorkspaceXMLTest, DocumentsOfEveryVersionAreReadWithTheirElementNames)
{
    // Each row pairs a version with the names that version used for keywords and samples. A reader
    // that looked for the wrong name would leave the keyword list empty and report the element as
    // unknown, and the checks in the loop catch both.
    const struct {
        const char* version;
        const char* keywords;
        const char* samples;
        UInt8 type;
    } cases[] = {
        {"version=\"3.0\" ", "KeywordInfo", "Samples", 3},
        {"version=\"2.0\" ", "Keywords", "SampleList", 2},
        {"version=\"1.0\" ", "Keywords", "SampleList", 1},
        {"", "Keywords", "SampleList", 1},   // no version: 1.0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        TheNotificationDouble().Reset();
        auto workspace = Open(VersionedDocument(c.version, c.keywords, c.samples));
        EXPECT_EQ(workspace->GetXMLVersion(), c.type);
        EXPECT_EQ(Str(workspace->GetVersionList()), "; 1.0");
        EXPECT_GT(workspace->GetKeywordList().GetCount(), 0);
        EXPECT_TRUE(TheNotificationDouble().notices.empty()) << NoticeTexts().front();
    }
}

TEST_F(WorkspaceXMLTest, VersionOneCarriesTheEditorRectanglesOnTheRoot)
{
    // The rectangle text gives top, left, bottom and right in that order. "10,20,110,220"
    // therefore has its top at 10 and its right edge at 220, and "30,40,130,240" its left edge at
    // 40 and its bottom at 130.
    auto workspace = Open(VersionedDocument("", "Keywords", "SampleList",
                                            " layoutEditorWindowRect=\"10,20,110,220\""
                                            " layoutTableEditorRect=\"30,40,130,240\""));
    // One record serves for both editors in turn. The values differ between the two rectangles, so
    // an editor that took the other's rectangle would show.
    SRecListPersistanceRec rec{};
    workspace->GetLayoutEditor()->GetSRecListPersistanceRec(rec);
    EXPECT_EQ(rec.editorWindow.top, 10);
    EXPECT_EQ(rec.editorWindow.right, 220);
    workspace->GetTableEditor()->GetSRecListPersistanceRec(rec);
    EXPECT_EQ(rec.editorWindow.left, 40);
    EXPECT_EQ(rec.editorWindow.bottom, 130);

    // In later versions they are unknown attributes of the root.
    TheNotificationDouble().Reset();
    auto later = Open(VersionedDocument("version=\"3.0\" ", "KeywordInfo", "Samples",
                                        " layoutEditorWindowRect=\"10,20,110,220\""));
    later->GetLayoutEditor()->GetSRecListPersistanceRec(rec);
    // The rectangle is not applied to the editor in a version 3.0 document, so the top stays at 0
    // and not at the 10 that the attribute states.
    EXPECT_EQ(rec.editorWindow.top, 0);
    EXPECT_TRUE(AnyNoticeContains("does not recognize"));
    EXPECT_NE(ClipboardText().find("layoutEditorWindowRect"), std::string::npos);
}

TEST_F(WorkspaceXMLTest, OnlyTheWorkspacesOwnPreferencesAreTakenFromTheDocument)
{
    // Two preferences in one element: one belongs to the workspace, the other to the application.
    // Opening someone's document must not change how the application itself is set up.
    auto workspace = Open(std::string(kPrologue) +
                          "version=\"3.0\" versionList=\"; 1.0\">\r"
                          " <Preferences WS_ShowFilename=\"1\" QY_MemoryUtilization=\"0.25\" />\r"
                          "</Workspace>\r");
    GenericPreferences* preferences = workspace->WorkspacePreferences();
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->DefinesPreference(WS_ShowFilename));
    EXPECT_TRUE(preferences->OwnRecord().WS_ShowFilename);
    EXPECT_FALSE(preferences->DefinesPreference(QY_MemoryUtilization));
    // The application's setting is left unread, and said so.
    EXPECT_TRUE(AnyNoticeContains("does not recognize"));
    const std::string report = ClipboardText();
    // A row of the report gives the path of element names separated by tabs, followed by the
    // attribute that was not read. Attributes that were read do not appear, as the next check
    // shows.
    EXPECT_NE(report.find("\tWorkspace\tPreferences\tQY_MemoryUtilization"), std::string::npos) << report;
    EXPECT_EQ(report.find("WS_ShowFilename"), std::string::npos) << report;
}

TEST_F(WorkspaceXMLTest, TheRootsTemplateAndGroupAttributesAreNeverReported)
{
    // A known text is put on the clipboard first. Comparing with it afterwards proves that the
    // read did not write to the clipboard at all, which a check for an empty clipboard could not
    // do.
    TheClipboardDouble().Put('TEXT', "mine", 4);
    auto workspace = Open(VersionedDocument("version=\"3.0\" ", "KeywordInfo", "Samples",
                                            " isTemplate=\"1\" curGroup=\"Tubes\""));
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << NoticeTexts().front();
    EXPECT_EQ(ClipboardText(), "mine");
}

TEST_F(WorkspaceXMLTest, AGroupsTreeHasGroupPopulationsAndTheSamplesReadAfterItDoNot)
{
    // The groups' trees are read before the samples': the group read last
    // must not make the samples' populations its own.
    FWorkspace workspace;
    FSample* sample = AddSample(workspace, "first.fcs", "7");
    AddGatedPopulation(sample, sample->GetNode(), "Lymph");
    SString groupName("Tubes");
    FGroup* group = workspace.GetGroupMgr()->CreateNewGroup(groupName, &workspace);
    workspace.GetGroupWidget()->InsertNodeElement(group->GetNode(), nullptr, true);
    // A group's tree is made of its own kind of population node, and the test turns on that
    // difference. The sample's "Lymph" is an ordinary population, and both have to come back as
    // what they were.
    auto* shared = new FGroupPopulationNode(SString("Shared"), 1, 0, kPopulationNode, &workspace);
    group->GetNode()->InsertChild(shared, false);

    auto copy = Open(Document(workspace));
    // The reading state must be over once the document is open, or later edits would still be
    // treated as part of the read.
    EXPECT_FALSE(copy->IsReading());
    FGroup* readGroup = copy->GetGroupMgr()->FindByName(groupName);
    ASSERT_NE(readGroup, nullptr);
    ASSERT_NE(readGroup->GetNode(), nullptr);
    ASSERT_NE(readGroup->GetNode()->Child(), nullptr);
    // The dynamic_cast tells the two kinds of node apart. Here it must succeed, and for the
    // sample's child further down it must fail while AsPopulationNode still answers.
    EXPECT_NE(dynamic_cast<FGroupPopulationNode*>(readGroup->GetNode()->Child()), nullptr);
    FSampleNode* read = copy->GetSampleNodeByID(sample->GetSampleID());
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->Child(), nullptr);
    EXPECT_NE(read->Child()->AsPopulationNode(), nullptr);
    EXPECT_EQ(dynamic_cast<FGroupPopulationNode*>(read->Child()), nullptr);
}

TEST_F(WorkspaceXMLTest, AnUnknownVersionIsRefusedAfterItsVersionList)
{
    // The document uses the element names of version 3.0, so it would be readable but for its
    // version. Unlike a foreign root, an unknown version does not make ReadXML throw: Open returns
    // a workspace, and the notice tells of the refusal.
    auto workspace = Open(VersionedDocument("version=\"2.5\" ", "KeywordInfo", "Samples"));
    // Versions 1 to 3 are reported by their own number, and 4 is the answer for one that is not
    // known.
    EXPECT_EQ(workspace->GetXMLVersion(), 4);
    EXPECT_EQ(Str(workspace->GetVersionList()), "; 1.0");
    EXPECT_EQ(workspace->GetKeywordList().GetCount(), 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(NoticeTexts()[0].find("unknown version"), std::string::npos);
    EXPECT_NE(NoticeTexts()[0].find("\"in.xml\": version \"2.5\""), std::string::npos) << NoticeTexts()[0];
}

// ---- foreign and damaged documents ----

TEST_F(WorkspaceXMLTest, ADocumentOfAnotherRootIsRefusedWithANotice)
{
    // The root has another name, but inside it is a keyword list that the reader would understand.
    // The empty keyword list at the end proves that the reader stopped at the root and did not
    // look for familiar children.
    WriteFile(Path("other.xml"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r<!DOCTYPE Workspace>\r"
                                  "<Layouts version=\"3.0\">\r <KeywordInfo>\r  <Keyword name=\"TUBE\" />\r"
                                  " </KeywordInfo>\r</Layouts>\r");
    FSSpec spec = Spec("other.xml");
    FWorkspace workspace;
    try {
        workspace.ReadXML(&spec);
        ADD_FAILURE() << "a foreign document was opened";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 39);
    }
    // The exception must not leave the workspace in its reading state, since the caller still owns
    // it and may go on using it.
    EXPECT_FALSE(workspace.IsReading());
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(NoticeTexts()[0].find("cannot be read"), std::string::npos);
    // It names the file and what is wrong with it.
    EXPECT_NE(NoticeTexts()[0].find("\"other.xml\": its root element is \"Layouts\""), std::string::npos)
        << NoticeTexts()[0];
    EXPECT_EQ(workspace.GetKeywordList().GetCount(), 0);
    // The notice alone explains the refusal. The clipboard report is for documents that were
    // opened in part.
    EXPECT_TRUE(ClipboardText().empty());
}

TEST_F(WorkspaceXMLTest, DamagedAndExtendedDocumentsAreReportedOnTheClipboard)
{
    FWorkspace workspace;
    AddSample(workspace, "first.fcs", "7");
    std::string whole = Document(workspace);

    // Cut in the middle of the samples: read as far as it goes, reported.
    auto cut = Open(whole.substr(0, whole.find("<Samples") + 20));
    EXPECT_TRUE(AnyNoticeContains("incorrect construction"));
    EXPECT_FALSE(ClipboardText().empty());

    // An element this version does not know: the rest is read, it is named.
    TheNotificationDouble().Reset();
    TheClipboardDouble().Reset();
    std::string extended = whole;
    // The unknown element goes in as the root's last child, so the parts before it are complete
    // and the document is still well formed. Only the notice about unrecognized items may appear.
    extended.insert(extended.find("</Workspace>"), " <FutureThing name=\"later\" />\r");
    auto read = Open(extended);
    EXPECT_FALSE(AnyNoticeContains("incorrect construction"));
    EXPECT_TRUE(AnyNoticeContains("does not recognize"));
    EXPECT_NE(ClipboardText().find("FutureThing"), std::string::npos);
    EXPECT_NE(read->GetSampleMgr()->SampleCount(), 0);

    // A clean document leaves the clipboard alone.
    TheNotificationDouble().Reset();
    TheClipboardDouble().Reset();
    TheClipboardDouble().Put('TEXT', "mine", 4);
    auto clean = Open(VersionedDocument("version=\"3.0\" ", "KeywordInfo", "Samples"));
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << NoticeTexts().front();
    EXPECT_EQ(ClipboardText(), "mine");
}

TEST_F(WorkspaceXMLTest, TheReportListsParseErrorsThenAnEmptyRowThenUnreadItems)
{
    std::string doc = VersionedDocument("version=\"3.0\" ", "KeywordInfo", "Samples");
    // Two different troubles in one document: a well-formed element that nobody reads, and after
    // it a start tag broken off by another '<'. The first belongs in the list of unread items, the
    // second among the parse errors.
    doc.insert(doc.find("</Workspace>"), " <FutureThing name=\"later\" />\r <Broken a=\"1\" <\r");
    auto workspace = Open(doc);
    EXPECT_EQ(NoticeTexts().size(), 2u);
    EXPECT_TRUE(AnyNoticeContains("incorrect construction"));
    EXPECT_TRUE(AnyNoticeContains("does not recognize"));
    std::vector<std::string> rows;
    std::string report = ClipboardText();
    // Cuts the report into rows at each carriage return. Text after the last one would not become
    // a row, so a row must be ended to count.
    for (size_t at = 0, end; (end = report.find('\r', at)) != std::string::npos; at = end + 1)
        rows.push_back(report.substr(at, end - at));
    size_t unread = 0;
    while (unread < rows.size() && rows[unread].find("FutureThing") == std::string::npos) ++unread;
    ASSERT_LT(unread, rows.size()) << report;
    // The first unread item needs at least two rows before it: one parse error and the separating
    // row. This also keeps the index unread - 1 in range.
    ASSERT_GE(unread, 2u) << "no parse error or no separating row:\n" << report;
    // The separating row may hold tabs for its empty cells but no other character.
    EXPECT_EQ(rows[unread - 1].find_first_not_of('\t'), std::string::npos) << report;
    // Searching backwards from position 0 can match only at position 0, so this tests how the row
    // begins and allows further cells after it.
    EXPECT_EQ(rows[unread].rfind("\t\tWorkspace\tFutureThing\tName=later", 0), 0u) << report;
}

// ---- damaged parts ----

// Three samples: "first.fcs" with "Lymphocytes" (a polygon), "CD4+" (a
// rectangle) below it with a count and a graph "Scatter" beside it, and
// "First 500" (events 0 to 499); "second.fcs" and "third.fcs" each with an event gate of its own, so
// that a sample that took another's analyses shows.
std::string DamageFixture()
{
    // Builds the workspace once in memory and returns its text. The tests then damage a copy of
    // that text, which lets them place a fault exactly where they want it without the writer's
    // help.
    FWorkspace workspace;
    const char* const names[] = {"first.fcs", "second.fcs", "third.fcs"};
    const char* const own[] = {"First 500", "Second own", "Third own"};
    for (int i = 0; i < 3; ++i) {
        FSample* sample = wssample::AddBareSample(workspace, names[i], {{"TUBE", "1"}});
        // The channels are added before the gates, so that the polygon, the rectangle and the
        // graph find parameters to refer to.
        for (const char* channel : {"FSC-H", "SSC-H", "FL1-H", "FL2-H"})
            sample->AddParameter(wssample::NewChannel(sample, channel), false);
        sample->MakeGateMgr();
        FSampleNode* root = sample->GetNode();
        if (i == 0) {
            wstree::LymphAndCD4 pair = wstree::AddLymphAndCD4(root, sample->GetGateMgr());
            pair.lymph->InsertChild(new FStatNode(SString(kQyntelStatisticStrings[kStat_Count]),
                                                  pair.lymph->GetIndent() + 1, kStat_Count, SString(), SString(), 0,
                                                  &workspace),
                                    false);
            pair.lymph->InsertChild(
                new FGraphNode(SString("Scatter"), pair.lymph->GetIndent() + 1, kGraphNodeType, &workspace), false);
        }
        FEventNumberGate* events = sample->GetGateMgr()->MakeEventGate();
        // The last event is 499, 500 and 501 for the three samples, so the gates differ in their
        // bounds as well as in their populations' names.
        events->SetGateBounds(0, 499 + i);
        wstree::AddPopulation(root, root, own[i], events);
    }
    // Does the same as the test class's Document, which is a protected member and cannot be called
    // from this free function.
    CommonHandleStream out;
    workspace.SaveAsXML(static_cast<SCommonStreamIO&>(out));
    return Contents(out);
}

// Finds a sample by the name of its node, since a sample's ID may change in a read. Samples are
// counted from 1 here. A sample without a node has an empty name and is passed over, and null
// means that no node has the name.
FSample* SampleNamed(FWorkspace& workspace, const char* name)
{
    FSampleMgr* samples = workspace.GetSampleMgr();
    for (SInt32 i = 1; i <= samples->SampleCount(); ++i) {
        FSample* sample = samples->GetSample(i);
        SString own;
        if (sample->GetNode() != nullptr) sample->GetNode()->GetName(own);
        if (Str(own) == name) return sample;
    }
    return nullptr;
}

// The document with the value of one attribute replaced: the attribute is
// the first of its name after each of the anchors in turn.
std::string WithAttribute(std::string doc, const std::vector<std::string>& anchors, const std::string& attribute,
                          const std::string& value)
{
    // Each anchor is searched from where the last one was found, so the anchors narrow the place
    // down step by step. After "nodeName=\"Lymphocytes\"", the anchor "<Vertex" finds the first
    // vertex of that population's polygon. An empty result tells the caller that an anchor or the
    // attribute was not there.
    size_t at = 0;
    for (const std::string& anchor : anchors) {
        at = doc.find(anchor, at);
        if (at == std::string::npos) return std::string();
    }
    const std::string key = " " + attribute + "=\"";
    at = doc.find(key, at);
    if (at == std::string::npos) return std::string();
    at += key.size();
    // The value goes in unescaped, which lets a caller add an attribute as well. Replacing the
    // name T by T" type="7x gives name="T" type="7x", where the closing quote is the one that
    // stood there before.
    doc.replace(at, doc.find('"', at) - at, value);
    return doc;
}

TEST_F(WorkspaceXMLTest, ADamagedPartIsLeftOutWithOneNoticeNamingItAndTheRestOpens)
{
    // The fixture is written once, and each case damages its own copy. A case thus never sees the
    // damage done by another.
    const std::string whole = DamageFixture();
    // "sample:path" of every population of the fixture.
    const std::vector<std::string> populations = {"first.fcs:Lymphocytes", "first.fcs:Lymphocytes/CD4+",
                                                  "first.fcs:First 500", "second.fcs:Second own",
                                                  "third.fcs:Third own"};
    // Damage to the polygon costs "Lymphocytes" and with it "CD4+", which lies below. A population
    // cannot stay when the gate of its parent is unknown.
    const std::vector<std::string> lymph = {"nodeName=\"Lymphocytes\"", "<Vertex"};
    const std::vector<std::string> first500 = {"nodeName=\"First 500\"", "<EventNumberGate"};
    // The same bad graph type has three outcomes, depending on where it stands. In a population's
    // own graph only that graph is lost, in a gate's graph the population goes, and in a graph
    // node the node goes. The vertex cases try values that are no finite number or lie at or
    // beyond the 32-bit limits, for instance 2147483648, one more than the largest signed value.
    const struct {
        const char* what;
        std::vector<std::string> anchors;
        const char* attribute;
        const char* value;
        const char* named;            // in the notice
        std::vector<std::string> gone;  // populations left out
    } cases[] = {
        {"bad prevGraphType", {"nodeName=\"First 500\"", "<GraphInformation"}, "prevGraphType", "Bogus",
         "Graph of \"First 500\" (first.fcs)", {}},
        {"bad prevGraphType of a gate's graph", {"nodeName=\"Lymphocytes\"", "<PolygonGate", "<GraphInformation"},
         "prevGraphType", "Bogus", "Population \"Lymphocytes\" (first.fcs)",
         {"first.fcs:Lymphocytes", "first.fcs:Lymphocytes/CD4+"}},
        {"bad prevGraphType of a graph", {"<Graph nodeName=\"Scatter\"", "<GraphInformation"}, "prevGraphType",
         "Bogus", "Graph \"Scatter\" (first.fcs/Lymphocytes)", {}},
        {"vertex NaN", lymph, "y", "NaN", "Population \"Lymphocytes\" (first.fcs)",
         {"first.fcs:Lymphocytes", "first.fcs:Lymphocytes/CD4+"}},
        {"vertex inf", lymph, "x", "inf", "Population \"Lymphocytes\"",
         {"first.fcs:Lymphocytes", "first.fcs:Lymphocytes/CD4+"}},
        {"vertex 1e11", lymph, "x", "1e11", "Population \"Lymphocytes\"",
         {"first.fcs:Lymphocytes", "first.fcs:Lymphocytes/CD4+"}},
        {"vertex 2^31", lymph, "y", "2147483648", "Population \"Lymphocytes\"",
         {"first.fcs:Lymphocytes", "first.fcs:Lymphocytes/CD4+"}},
        {"vertex -2^31", lymph, "y", "-2147483648", "Population \"Lymphocytes\"",
         {"first.fcs:Lymphocytes", "first.fcs:Lymphocytes/CD4+"}},
        {"vertex with trailing junk", {"nodeName=\"CD4+\"", "<Vertex"}, "x", "0.5x",
         "Population \"CD4+\" (first.fcs/Lymphocytes)", {"first.fcs:Lymphocytes/CD4+"}},
        {"event gate bound with trailing junk", first500, "lastEvent", "499x", "Population \"First 500\"",
         {"first.fcs:First 500"}},
        {"event gate bound empty", first500, "lastEvent", "", "Population \"First 500\"", {"first.fcs:First 500"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        TheClipboardDouble().Reset();
        const std::string damaged = WithAttribute(whole, c.anchors, c.attribute, c.value);
        ASSERT_FALSE(damaged.empty()) << "no place to damage";
        // Guards against a case that changes nothing. If the text were the same as before, the
        // read would succeed and the case would look like a failure of the reader.
        ASSERT_NE(damaged, whole);
        std::unique_ptr<FWorkspace> read;
        // Damage to one part must not refuse the whole document, so an exception here is a failure
        // in itself.
        ASSERT_NO_THROW(read = Open(damaged));
        ASSERT_EQ(read->GetSampleMgr()->SampleCount(), 3);
        for (const std::string& population : populations) {
            const size_t colon = population.find(':');
            FSample* sample = SampleNamed(*read, population.substr(0, colon).c_str());
            ASSERT_NE(sample, nullptr) << population;
            const bool gone = std::find(c.gone.begin(), c.gone.end(), population) != c.gone.end();
            FPopulationNode* node =
                read->FindPopulationByPath(sample->GetSampleID(), SString(population.substr(colon + 1).c_str()));
            // Compares two truths: the population is absent exactly when the case lists it. This
            // catches a population lost needlessly as well as a damaged one that was let through.
            EXPECT_EQ(node == nullptr, gone) << population;
        }
        // The count and the graph beside CD4+ stay with Lymphocytes, but for
        // the damaged graph.
        if (FPopulationNode* kept = read->FindPopulationByPath(SampleNamed(*read, "first.fcs")->GetSampleID(),
                                                               SString("Lymphocytes"))) {
            EXPECT_NE(wstree::ChildNamed(kept, kQyntelStatisticStrings[kStat_Count]), nullptr);
            // The case is recognized by the notice it expects. Only the damaged graph node has a
            // name beginning with Graph and a quote. The notice that begins "Graph of" belongs to
            // a population's own graph and leaves "Scatter" in place.
            EXPECT_EQ(wstree::ChildNamed(kept, "Scatter") == nullptr, std::string(c.named).rfind("Graph \"", 0) == 0);
        }
        // Exactly one notice, however many nodes went with the damaged part: losing "CD4+" along
        // with its parent is not reported separately.
        ASSERT_EQ(NoticeTexts().size(), 1u) << NoticeTexts().back() << "\n" << ClipboardText();
        EXPECT_TRUE(AnyNoticeContains("incorrect construction"));
        EXPECT_TRUE(AnyNoticeContains("in.xml"));
        EXPECT_TRUE(AnyNoticeContains(c.named)) << NoticeTexts().front();
    }

    // Several damaged parts make one notice that names each.
    TheNotificationDouble().Reset();
    // The second damage is done to the result of the first, so both are in one document: a polygon
    // vertex and an event gate's bound.
    const std::string twice = WithAttribute(WithAttribute(whole, lymph, "x", "inf"), first500, "lastEvent", "");
    auto read = Open(twice);
    EXPECT_NE(read->FindPopulationByPath(SampleNamed(*read, "second.fcs")->GetSampleID(), SString("Second own")),
              nullptr);
    ASSERT_EQ(NoticeTexts().size(), 1u) << NoticeTexts().back();
    EXPECT_TRUE(AnyNoticeContains("Population \"Lymphocytes\" (first.fcs)")) << NoticeTexts()[0];
    EXPECT_TRUE(AnyNoticeContains("Population \"First 500\" (first.fcs)")) << NoticeTexts()[0];
    // The clipboard report has one cell for the sample and the next for the part that was left
    // out.
    EXPECT_NE(ClipboardText().find("first.fcs\tPopulation \"First 500\""), std::string::npos) << ClipboardText();
}

// The document with text put in just after the end of the first start tag
// found after the anchors in turn (a self-closing tag is opened up first), or
// just before the close tag that ends it when atEnd.
std::string WithInside(std::string doc, const std::vector<std::string>& anchors, const std::string& text,
                       bool atEnd = false)
{
    // Works on the text alone. For an anchor in the middle of a tag it goes back to the '<' to
    // learn the element's name, which it needs for writing or finding the close tag. An empty
    // result means that there was no such place.
    size_t at = 0;
    for (const std::string& anchor : anchors) {
        at = doc.find(anchor, at);
        if (at == std::string::npos) return std::string();
    }
    // The backward search includes the position itself, so an anchor that begins with '<' finds
    // its own tag and not the one before.
    const size_t tagStart = doc.rfind('<', at);
    const size_t close = doc.find('>', at);
    if (tagStart == std::string::npos || close == std::string::npos) return std::string();
    const std::string name = doc.substr(tagStart + 1, doc.find_first_of(" \t\r/>", tagStart + 1) - tagStart - 1);
    // A self-closing tag has no inside yet. Its last two characters, "/>", are replaced by ">",
    // the text and a close tag. With nothing else in the element, atEnd makes no difference.
    if (doc[close - 1] == '/') {
        doc.replace(close - 1, 2, ">" + text + "</" + name + ">");
        return doc;
    }
    if (!atEnd) return doc.insert(close + 1, text);
    // Takes the first close tag of that name, so the element should not contain another of the
    // same name when atEnd is used.
    const size_t end = doc.find("</" + name + ">", close);
    return end == std::string::npos ? std::string() : doc.insert(end, text);
}

// Numbers that are not whole numbers, and nodes where no node can be, are
// damage of their element: it is left out and named, the rest opens.
TEST_F(WorkspaceXMLTest, BadNumbersAndMisplacedNodesLeaveOutTheirElement)
{
    const std::string whole = DamageFixture();
    const std::vector<std::string> count = {"nodeName=\"Lymphocytes\"", "<Statistic"};
    const std::vector<std::string> scatter = {"<Graph nodeName=\"Scatter\""};
    // A complete and valid statistic. Only its place under another statistic is wrong, so it must
    // be left out for that reason and not for its contents.
    const std::string median = "<Statistic nodeName=\"Median\" statistic=\"Median\" parameter=\"FL1-H\" />";
    const struct {
        const char* what;
        std::string damaged;
        const char* named;   // in the notice
        const char* gone;    // the child of Lymphocytes left out, or ""
    } cases[] = {
        {"a statistic under a statistic", WithInside(whole, count, median), "Statistic \"Median\" (first.fcs/Lymphocytes/Count)", ""},
        {"a population under a graph",
         WithInside(whole, scatter, "<Population nodeName=\"Inner\" />", true),
         "Population \"Inner\" (first.fcs/Lymphocytes/Scatter)", ""},
        {"a statistic's variable with junk", WithAttribute(whole, count, "nodeName", "Count\" statisticVariable=\"5x"),
         "Statistic \"Count\" (first.fcs/Lymphocytes)", "Count"},
        {"a graph axis number with junk", WithAttribute(whole, {"<Graph nodeName=\"Scatter\"", "<Axis"}, "dimemsion", "1x"),
         "Graph \"Scatter\" (first.fcs/Lymphocytes)", "Scatter"},
        {"a graph axis limit of NaN", WithAttribute(whole, {"<Graph nodeName=\"Scatter\"", "<Axis"}, "dimemsion", "1\" minimum=\"NaN"),
         "Graph \"Scatter\" (first.fcs/Lymphocytes)", "Scatter"},
        {"a graph window width with junk",
         WithAttribute(whole, {"<Graph nodeName=\"Scatter\"", "<WindowPosition"}, "width", "12.5"),
         "Graph \"Scatter\" (first.fcs/Lymphocytes)", "Scatter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        ASSERT_FALSE(c.damaged.empty()) << "no place to damage";
        // As above, a case that did not alter the text would prove nothing.
        ASSERT_NE(c.damaged, whole);
        std::unique_ptr<FWorkspace> read;
        ASSERT_NO_THROW(read = Open(c.damaged));
        ASSERT_EQ(read->GetSampleMgr()->SampleCount(), 3);
        FPopulationNode* lymph =
            read->FindPopulationByPath(SampleNamed(*read, "first.fcs")->GetSampleID(), SString("Lymphocytes"));
        ASSERT_NE(lymph, nullptr);
        for (const char* child : {"Count", "Scatter", "CD4+"}) {
            // An empty entry matches none of the three names, so for the misplaced nodes all three
            // children must still be there. In the other cases exactly the named child is gone,
            // and its neighbours stay.
            EXPECT_EQ(wstree::ChildNamed(lymph, child) == nullptr, std::string(child) == c.gone) << child;
        }
        // The misplaced nodes must not be moved up to the next node that could hold them.
        EXPECT_EQ(wstree::ChildNamed(lymph, "Median"), nullptr);
        EXPECT_EQ(wstree::ChildNamed(lymph, "Inner"), nullptr);
        ASSERT_EQ(NoticeTexts().size(), 1u) << NoticeTexts().back() << "\n" << ClipboardText();
        EXPECT_TRUE(AnyNoticeContains("incorrect construction"));
        EXPECT_TRUE(AnyNoticeContains(c.named)) << NoticeTexts().front();
    }
}

// A table or a layout whose own numbers are damaged goes whole; the other
// tables and layouts stay.
TEST_F(WorkspaceXMLTest, ADamagedTableOrLayoutIsLeftOutWhole)
{
    // Two layouts and two tables, so that each case can lose one and show that its neighbour and
    // the other editor are untouched.
    const std::string editors =
        " <LayoutEditor>\r"
        "  <Layout name=\"First page\" type=\"51\" />\r"
        "  <Layout name=\"Second page\" type=\"51\" />\r"
        " </LayoutEditor>\r"
        " <TableEditor>\r"
        "  <Table name=\"T\" iterator=\"*IterateByNth*\">\r"
        "   <Column name=\"CD4\" valueType=\"Statistic\" SampleID=\"0.0.3\" />\r"
        "  </Table>\r"
        "  <Table name=\"U\" />\r"
        " </TableEditor>\r";
    const std::string doc = std::string(kPrologue) + "version=\"3.0\" versionList=\"; 1.0\">\r" + editors + "</Workspace>\r";
    // Takes the common base class, so one function lists the names of layouts and tables alike, in
    // the order of the rows.
    auto names = [](SRecListDocument* editor) {
        std::vector<std::string> out;
        for (SInt32 i = 0; i < editor->CountVisibleElements(); ++i) out.push_back(Str(editor->GetNthName(i)));
        return out;
    };
    // The first case is the undamaged document and shows that the names and the silence are what a
    // sound read gives. The flags value 99999999999 lies beyond 4294967295, the largest that 32
    // bits can hold. The cases that add an attribute do it through WithAttribute, by closing the
    // quote early.
    const struct {
        const char* what;
        std::string damaged;
        const char* named;
        std::vector<std::string> layouts, tables;
    } cases[] = {
        {"whole", doc, "", {"First page", "Second page"}, {"T", "U"}},
        {"table type with junk", WithAttribute(doc, {"<Table name=\"T\""}, "name", "T\" type=\"7x"), "Table \"T\"",
         {"First page", "Second page"}, {"U"}},
        {"table flags beyond 32 bits", WithAttribute(doc, {"<Table name=\"U\""}, "name", "U\" flags=\"99999999999"),
         "Table \"U\"", {"First page", "Second page"}, {"T"}},
        {"layout type empty", WithAttribute(doc, {"<Layout name=\"First page\""}, "type", ""), "Layout \"First page\"",
         {"Second page"}, {"T", "U"}},
        {"layout flags NaN", WithAttribute(doc, {"<Layout name=\"Second page\""}, "type", "51\" flags=\"NaN"),
         "Layout \"Second page\"", {"First page"}, {"T", "U"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        ASSERT_FALSE(c.damaged.empty());
        std::unique_ptr<FWorkspace> read;
        ASSERT_NO_THROW(read = Open(c.damaged));
        EXPECT_EQ(names(read->GetLayoutEditor()), c.layouts);
        EXPECT_EQ(names(read->GetTableEditor()), c.tables);
        if (std::string(c.named).empty()) {
            EXPECT_TRUE(TheNotificationDouble().notices.empty()) << NoticeTexts().front();
            // An undamaged document is finished here: it has no notice whose text could be
            // examined.
            continue;
        }
        ASSERT_EQ(NoticeTexts().size(), 1u) << NoticeTexts().back();
        EXPECT_TRUE(AnyNoticeContains("incorrect construction"));
        EXPECT_TRUE(AnyNoticeContains(c.named)) << NoticeTexts().front();
    }
}

// The analysis inside the second sample's record names the first sample,
// whose own analysis was read already: the first keeps its tree, the second
// analysis is left out and named, and closing frees both samples (the
// address sanitizer's build catches a leak here).
TEST_F(WorkspaceXMLTest, ASecondAnalysisOfOneSampleIsLeftOutWithANotice)
{
    std::string doc = DamageFixture();
    // The search goes inward in steps: the second sample's element, the analysis node after it,
    // and then the ID in that node. The sample's own ID must stay 2, since only the analysis is to
    // name the wrong sample.
    const size_t second = doc.find("sampleID=\"2\"", doc.find("<Samples"));
    ASSERT_NE(second, std::string::npos);
    const size_t node = doc.find("<SampleNode", second);
    ASSERT_NE(node, std::string::npos);
    const size_t id = doc.find("sampleID=\"2\"", node);
    // Makes sure that the ID found belongs to the node's start tag and not to something further
    // on. A search that found nothing gives the largest size_t and fails here too.
    ASSERT_LT(id, doc.find('>', node));
    // The old and new texts are both 12 characters long, so nothing after them moves.
    doc.replace(id, 12, "sampleID=\"1\"");
    auto read = Open(doc);
    FSample* first = SampleNamed(*read, "first.fcs");
    ASSERT_NE(first, nullptr);
    // The first analysis wins over the second, and nothing of the second is mixed into its tree,
    // as the check below shows for "Second own".
    EXPECT_NE(read->FindPopulationByPath(first->GetSampleID(), SString("Lymphocytes/CD4+")), nullptr);
    EXPECT_EQ(read->FindPopulationByPath(first->GetSampleID(), SString("Second own")), nullptr);
    EXPECT_NE(SampleNamed(*read, "third.fcs"), nullptr);
    // The second sample keeps its place, without the analysis.
    EXPECT_EQ(read->GetSampleMgr()->SampleCount(), 3);
    ASSERT_EQ(NoticeTexts().size(), 1u);
    EXPECT_TRUE(AnyNoticeContains("Analysis \"second.fcs\", a second one of sample \"first.fcs\"")) << NoticeTexts()[0];
}

// A sample's or a group's node written inside another node: each pane reads
// its own roots, so the copy is left out and named, and the rest stays.
TEST_F(WorkspaceXMLTest, ASampleOrGroupNodeInsideAnotherNodeIsLeftOut)
{
    const std::string whole = DamageFixture();
    // Cuts out an element from its start tag through the first matching close tag, which is
    // included by adding the length of the close text.
    auto element = [&whole](const char* open, const char* close, size_t from) {
        const size_t at = whole.find(open, from);
        return whole.substr(at, whole.find(close, at) + std::strlen(close) - at);
    };
    const std::string groupNode = element("<GroupNode", "</GroupNode>", 0);
    // The search starts at the samples and then at sample 2, since the first sample's node comes
    // earlier and would be found instead.
    const std::string secondNode = element("<SampleNode", "</SampleNode>", whole.find("sampleID=\"2\"", whole.find("<Samples")));
    const struct {
        const char* what;
        std::string copy;
        const char* into;   // the copy goes right after this element's start tag
        const char* named;
    } cases[] = {
        {"a group node inside a group node", groupNode, "<GroupNode", "GroupNode \"All Samples\""},
        {"a sample node inside a population", secondNode, "<Population nodeName=\"Lymphocytes\"",
         "SampleNode \"second.fcs\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        std::string doc = whole;
        const size_t at = doc.find(c.into);
        ASSERT_NE(at, std::string::npos);
        // The copy goes in right behind the '>' of the start tag, as the element's first child,
        // and the element's own children follow it undisturbed.
        doc.insert(doc.find('>', at) + 1, c.copy);
        auto read = Open(doc);
        ASSERT_EQ(read->GetSampleMgr()->SampleCount(), 3);
        for (const auto& [sample, own] :
             {std::pair{"first.fcs", "Lymphocytes/CD4+"}, std::pair{"second.fcs", "Second own"}}) {
            FSample* s = SampleNamed(*read, sample);
            ASSERT_NE(s, nullptr) << sample;
            // "CD4+" lies below the population that received the sample's node, so finding it
            // shows that the rest of that population was still read. "Second own" shows that the
            // real analysis of the second sample was not displaced by the copy.
            EXPECT_NE(read->FindPopulationByPath(s->GetSampleID(), SString(own)), nullptr) << sample;
        }
        ASSERT_EQ(NoticeTexts().size(), 1u);
        EXPECT_TRUE(AnyNoticeContains(c.named)) << NoticeTexts()[0];
    }
}

// A read refused after the samples were read, before their analyses gave
// each a node: the workspace it leaves frees them all the same (the
// address sanitizer's build catches a leak here).
TEST_F(WorkspaceXMLTest, AReadRefusedAfterTheSamplesLeavesNoSampleBehind)
{
    // A gate whose graph is damaged, right in the first sample's analysis:
    // the whole read is refused.
    std::string doc = DamageFixture();
    const size_t from = doc.find("<PolygonGate");
    const size_t to = doc.find("</PolygonGate>", from);
    ASSERT_NE(to, std::string::npos);
    // The close tag has 14 characters, which have to be added so that the cut ends after it and
    // the copy is a complete element.
    std::string gate = doc.substr(from, to + 14 - from);
    const size_t type = gate.find("prevGraphType=\"");
    ASSERT_NE(type, std::string::npos);
    // The position 15 characters on is just behind the opening quote. "Bogus" goes in front of the
    // value that is there, which makes the type unknown whatever it was.
    gate.replace(type + 15, 0, "Bogus");
    const size_t node = doc.find("<SampleNode", doc.find("<Samples"));
    ASSERT_NE(node, std::string::npos);
    // The damaged gate stands directly in the sample's node and not in a population. There is no
    // population that could be left out in its place, which sets this case apart from the gate
    // damage tested above.
    doc.insert(doc.find('>', node) + 1, gate);
    // The throw passes through Open, which destroys the workspace. That destruction, with samples
    // that have no node yet, is what the test exercises.
    EXPECT_THROW(Open(doc), LException);
}

TEST_F(WorkspaceXMLTest, SamplesOfOneIDKeepTheirOwnNamesAndAnalysesWithANotice)
{
    // The second sample carries the first one's ID, in its element and in
    // its analyses.
    std::string doc = DamageFixture();
    // Each pass removes one occurrence, and the new text does not match the search, so the loop
    // ends. Both the sample's element and its analysis are changed, and they still agree with each
    // other.
    for (size_t at; (at = doc.find("sampleID=\"2\"")) != std::string::npos;) doc.replace(at, 12, "sampleID=\"1\"");
    auto read = Open(doc);
    ASSERT_EQ(read->GetSampleMgr()->SampleCount(), 3);
    const struct {
        const char* sample;
        const char* own;
    } samples[] = {{"first.fcs", "Lymphocytes/CD4+"}, {"second.fcs", "Second own"}, {"third.fcs", "Third own"}};
    std::vector<UInt32> ids;
    for (const auto& s : samples) {
        SCOPED_TRACE(s.sample);
        FSample* sample = SampleNamed(*read, s.sample);
        ASSERT_NE(sample, nullptr);
        EXPECT_FALSE(sample->GetNode()->WasDeleted());
        EXPECT_NE(read->FindPopulationByPath(sample->GetSampleID(), SString(s.own)), nullptr);
        ids.push_back(sample->GetSampleID().sampleID);
    }
    // The first sample keeps the ID the document gave it, and the second gets another that is
    // neither the first one's nor the third one's. Its analysis has to follow it to the new ID,
    // which the lookup of "Second own" in the loop proves.
    EXPECT_EQ(ids[0], 1u);
    EXPECT_NE(ids[1], ids[0]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(read->FindPopulationByPath(SampleNamed(*read, "first.fcs")->GetSampleID(), SString("Second own")),
              nullptr);
    ASSERT_EQ(NoticeTexts().size(), 1u) << NoticeTexts().back();
    EXPECT_TRUE(AnyNoticeContains("\"second.fcs\" had the sample ID 1 of sample \"first.fcs\"")) << NoticeTexts()[0];

    // An ID that is no number is no ID: "3x" is not sample 3.
    TheNotificationDouble().Reset();
    std::string junk = DamageFixture();
    const size_t at = junk.find("sampleID=\"3\"", junk.find("<Samples"));
    ASSERT_NE(at, std::string::npos);
    junk.replace(at, 12, "sampleID=\"3x\"");
    read = Open(junk);
    ASSERT_EQ(read->GetSampleMgr()->SampleCount(), 3);
    FSample* third = SampleNamed(*read, "third.fcs");
    ASSERT_NE(third, nullptr);
    // Reading only the leading digits of "3x" would give 3, so a different ID shows that the whole
    // text was judged. The analysis is still found under the new ID.
    EXPECT_NE(third->GetSampleID().sampleID, 3u);
    EXPECT_NE(read->FindPopulationByPath(third->GetSampleID(), SString("Third own")), nullptr);
    ASSERT_EQ(NoticeTexts().size(), 1u) << NoticeTexts().back();
    EXPECT_TRUE(AnyNoticeContains("\"third.fcs\" had a sample ID that is no number")) << NoticeTexts()[0];
}

TEST_F(WorkspaceXMLTest, OnlyTheFirstChildOfANameIsReadAndStainsAreSorted)
{
    std::string doc = VersionedDocument("version=\"3.0\" ", "KeywordInfo", "Samples");
    // A second keyword list is added after the one that VersionedDocument writes. The stains are
    // given out of order, so a list that was merely copied would not pass.
    doc.insert(doc.find("</Workspace>"),
               " <KeywordInfo>\r  <Keyword name=\"SECOND\" />\r </KeywordInfo>\r"
               " <StainChannelList>\r  <StringArray>\r   <String>PE</String>\r   <String>APC</String>\r"
               "   <String>FITC</String>\r  </StringArray>\r </StainChannelList>\r");
    auto workspace = Open(doc);
    FKeywordList& keywords = workspace->GetKeywordList();
    // The single keyword is the one of the first list. Had the second list been read as well there
    // would be two, and it is reported as an unread item instead.
    ASSERT_EQ(keywords.GetCount(), 1);
    EXPECT_TRUE(AnyNoticeContains("does not recognize"));
    EXPECT_NE(ClipboardText().find("\t\tWorkspace\tKeywordInfo"), std::string::npos) << ClipboardText();

    std::vector<std::string> stains;
    SStringArray& list = workspace->GetStainChannelList();
    for (SInt32 i = 0; i < list.GetCount(); ++i) stains.push_back(Str(*list[i]));
    EXPECT_EQ(stains, (std::vector<std::string>{"APC", "FITC", "PE"}));
}

TEST_F(WorkspaceXMLTest, FilesWithoutAWorkspaceDocumentAreRefusedWithANoticeNamingThem)
{
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty", "", "\"in.xml\": it ends before an XML document begins"},
        {"no XML", "\rjust some text\r", "\"in.xml\": its root element is \"\", not \"Workspace\" ("},
    };
    // The notices are reset at the start of each pass and not at its end, because the check after
    // the loop still reads those of the last case. The case without XML therefore has to stay
    // last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        EXPECT_THROW(Open(c.text), LException);
        ASSERT_EQ(NoticeTexts().size(), 1u);
        EXPECT_TRUE(AnyNoticeContains("cannot be read")) << NoticeTexts()[0];
        EXPECT_TRUE(AnyNoticeContains(c.reason)) << NoticeTexts()[0];
    }
    // The reader's complaint names the line, counted from 1.
    EXPECT_TRUE(AnyNoticeContains(" Line ")) << NoticeTexts()[0];
}

// ---- what other subsystems carry through the document ----

TEST_F(WorkspaceXMLTest, EditorsAndMatricesAreCarriedByteForByte)
{
    // The text is laid out exactly as the writer does it, with one space for each level, a
    // carriage return after each tag and the same escapes. It is later searched for as one piece,
    // so a change in spacing or in attribute order would fail the test.
    const std::string tables =
        " <TableEditor>\r"
        "  <WindowPosition y=\"50\" x=\"60\" width=\"300\" height=\"200\" />\r"
        "  <Table name=\"T\" iterator=\"*IterateByNth*\">\r"
        "   <Column name=\"CD4 &amp; more\" valueType=\"Statistic\" SampleID=\"0.0.3\" />\r"
        "   <Formatting>\r    <Specification min=\"-2\" />\r   </Formatting>\r"
        "  </Table>\r"
        "  <Table name=\"U\" />\r"
        " </TableEditor>\r";
    // Has open="0" where the table editor's window position has no such attribute. The pair shows
    // both outcomes for the window flag.
    const std::string layouts =
        " <LayoutEditor>\r"
        "  <WindowPosition y=\"5\" x=\"6\" width=\"30\" height=\"20\" open=\"0\" />\r"
        "  <Layout name=\"Page \x8e\" type=\"51\" />\r"
        " </LayoutEditor>\r";
    const std::string matrices =
        " <CompensationMatrices HideUnusedMatrices=\"0\">\r"
        "  <CompensationMatrix matrixName=\"M\" prefix=\"&lt;\" suffix=\"&gt;\" usageFlag=\"0\">\r"
        "   <Channel name=\"A\">\r    <ChannelValue fluorName=\"A\" spillValue=\"1\" />\r"
        "    <ChannelValue fluorName=\"B\" spillValue=\"0.1\" />\r   </Channel>\r"
        "   <Channel name=\"B\">\r    <ChannelValue fluorName=\"A\" spillValue=\"0.25\" />\r"
        "    <ChannelValue fluorName=\"B\" spillValue=\"1\" />\r   </Channel>\r"
        "  </CompensationMatrix>\r"
        " </CompensationMatrices>\r";
    std::string doc = std::string(kPrologue) + "version=\"3.0\" versionList=\"; 1.0\">\r" + matrices + layouts +
                      tables + "</Workspace>\r";
    auto workspace = Open(doc);
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << ClipboardText();
    EXPECT_TRUE(ClipboardText().empty());

    SRecListPersistanceRec rec{};
    workspace->GetTableEditor()->GetSRecListPersistanceRec(rec);
    EXPECT_EQ(rec.editorWindow.top, 50);
    // The document gives a position and a size, the record gives edges: x 60 and width 300 make
    // the right edge 360.
    EXPECT_EQ(rec.editorWindow.right, 360);
    // Without an open attribute the window counts as visible, while open="0" leaves the layout
    // editor's flags at 0.
    EXPECT_EQ(rec.flags, UInt32(SRecListDocument::kEditorWindowVisible));
    workspace->GetLayoutEditor()->GetSRecListPersistanceRec(rec);
    EXPECT_EQ(rec.flags, 0u);

    std::string written = Document(*workspace);
    for (const std::string* part : {&tables, &matrices})
        EXPECT_NE(written.find(*part), std::string::npos) << *part << "\nin\n" << written;
    // Layouts are read into the editor's records and written from them.
    ASSERT_EQ(workspace->GetLayoutEditor()->CountVisibleElements(), 1);
    EXPECT_TRUE(workspace->GetLayoutEditor()->GetNthName(0).IsEqual(SString("Page \x8e")));
    // Only the beginning of the tag is compared, because a layout is written anew from its record
    // and may gain more than was read. Tables and matrices are compared in full.
    EXPECT_NE(written.find("<Layout name=\"Page \x8e\" type=\"51\""), std::string::npos) << written;
}

// Layouts written into a workspace document come back from it, names with
// characters XML must escape included.
TEST_F(WorkspaceXMLTest, LayoutsSurviveADocumentSaveAndReopen)
{
    auto workspace = std::make_unique<FWorkspace>();
    FLayoutEditor* editor = workspace->GetLayoutEditor();
    // Quotes, an ampersand and angle brackets must be escaped on the way out and turned back on
    // the way in. The last name holds a byte above 0x7F, which must come back as the same byte.
    for (const char* name : {"Plain", "Quote \" & <amp>", "Caf\x8e"}) {
        SXMLElement layout(SStringSt(XMLElem_LE_Layout), 1);
        layout.AddAttribute(XMLAttr_LE_Name, SString(name));
        editor->MakeRecordFromXML(&layout);
    }
    const std::string text = Document(*workspace);
    auto reopened = Open(text);
    FLayoutEditor* read = reopened->GetLayoutEditor();
    ASSERT_EQ(read->CountVisibleElements(), editor->CountVisibleElements());
    for (SInt32 row = 0; row < editor->CountVisibleElements(); ++row)
        EXPECT_TRUE(read->GetNthName(row).IsEqual(editor->GetNthName(row))) << row;
    // GetData hands over a handle that belongs to the caller, hence the two calls to DisposeHandle
    // below.
    Handle before = editor->GetData();
    Handle after = read->GetData();
    // The records are compared as raw bytes, with their lengths taken from the handles because the
    // data may contain zeros. This covers whatever a record holds besides its name.
    EXPECT_EQ(std::string(*after, static_cast<size_t>(GetHandleSize(after))),
              std::string(*before, static_cast<size_t>(GetHandleSize(before))));
    DisposeHandle(before);
    DisposeHandle(after);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// A document edited by hand or by a script may hold comments, processing
// instructions and character references: it opens whole, without a notice.
TEST_F(WorkspaceXMLTest, CommentsAndReferencesWrittenIntoADocumentOpenWhole)
{
    auto workspace = std::make_unique<FWorkspace>();
    FSample* sample = AddSample(*workspace, "first.fcs", "1");
    for (const char* channel : {"FSC-H", "SSC-H", "FL1-H", "FL2-H"})
        sample->AddParameter(wssample::NewChannel(sample, channel), false);
    sample->MakeGateMgr();
    // Gives the tree a population with another one below it, so that the additions made to the
    // text later have nodes both beside and beneath them.
    wstree::AddLymphAndCD4(sample->GetNode(), sample->GetGateMgr());
    SXMLElement layout(SStringSt(XMLElem_LE_Layout), 1);
    layout.AddAttribute(XMLAttr_LE_Name, SString("Page"));
    workspace->GetLayoutEditor()->MakeRecordFromXML(&layout);
    SXMLElement table(SStringSt("Table"), 1);
    table.AddAttribute("name", SString("Counts"));
    workspace->GetTableEditor()->MakeRecordFromXML(&table);
    const std::string saved = Document(*workspace);

    std::string edited = saved;
    const size_t population = edited.find("<Population");
    ASSERT_NE(population, std::string::npos);
    // Goes in front of the first population's start tag, where the reader expects an element. It
    // has to pass over both the comment and the processing instruction without losing the
    // population behind them.
    edited.insert(population, "<!-- c -->\r<?note checked?>\r");
    // Searched for only after the insertion above, which moved everything behind it. The quotes
    // keep the search to a whole attribute value.
    const size_t lymph = edited.find("\"Lymphocytes\"");
    ASSERT_NE(lymph, std::string::npos);
    // 76 is the character code of 'L'. The name reads the same once the reference is resolved, so
    // the path "Lymphocytes/CD4+" must still be found.
    edited.replace(lymph + 1, 1, "&#76;");

    auto read = Open(edited);
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << NoticeTexts().front();
    EXPECT_NE(read->FindPopulationByPath(SampleNamed(*read, "first.fcs")->GetSampleID(), SString("Lymphocytes/CD4+")),
              nullptr);
    ASSERT_EQ(read->GetLayoutEditor()->CountVisibleElements(), 1);
    EXPECT_EQ(Str(read->GetLayoutEditor()->GetNthName(0)), "Page");
    ASSERT_EQ(read->GetTableEditor()->CountVisibleElements(), 1);
    EXPECT_EQ(Str(read->GetTableEditor()->GetNthName(0)), "Counts");
}

// A damaged item of a layout goes with a notice naming it and its layout;
// the layout keeps its other items.
TEST_F(WorkspaceXMLTest, ADamagedLayoutItemIsLeftOutAndTheLayoutKeepsTheOthers)
{
    // Builds a layout's polygon item: the outer element is the item, the inner one holds its three
    // vertices. Only the first x comes from the caller, so a good and a damaged item differ in
    // nothing else.
    auto polygon = [](const char* x) {
        return std::string("   <Polygon bounds=\"0,0,0,0\">\r    <Polygon>\r     <Vertex x=\"") + x +
               "\" y=\"1\" />\r     <Vertex x=\"40\" y=\"2\" />\r     <Vertex x=\"50\" y=\"3\" />\r"
               "    </Polygon>\r   </Polygon>\r";
    };
    const std::string doc = std::string(kPrologue) + "version=\"3.0\" versionList=\"; 1.0\">\r <LayoutEditor>\r"
                            "  <Layout name=\"Page\">\r" + polygon("10") + polygon("12x") + "  </Layout>\r"
                            " </LayoutEditor>\r</Workspace>\r";
    auto workspace = Open(doc);
    ASSERT_EQ(workspace->GetLayoutEditor()->CountVisibleElements(), 1);
    ASSERT_EQ(NoticeTexts().size(), 1u) << NoticeTexts().back() << "\n" << ClipboardText();
    EXPECT_TRUE(AnyNoticeContains("Polygon (layout \"Page\")")) << NoticeTexts()[0];
    const std::string written = Document(*workspace);
    EXPECT_NE(written.find("<Vertex x=\"10\""), std::string::npos) << written;
    // The text searched for ends after "12", so it would catch both the damaged value written as
    // it was and one cut down to its leading digits.
    EXPECT_EQ(written.find("<Vertex x=\"12"), std::string::npos) << written;
}

// ---- the editors' binary record ----

// The editor's binary record read from bytes of the given stream version.
template <class Editor>
void ReadRecord(Editor& editor, const std::string& bytes, SInt32 version)
{
    // The marker goes back to the start after the bytes are written, and the version is set before
    // Read, because the editors decide by the version how to treat the data.
    CommonHandleStream in;
    in.WriteBlock(bytes.data(), static_cast<SInt32>(bytes.size()));
    in.SetMarker(0, streamFrom_Start);
    in.SetVersion(version);
    editor.Read(in);
    // The whole block must be used up, even when its contents are skipped. Otherwise whatever
    // follows the editor in a larger stream would be read from the wrong place.
    EXPECT_EQ(in.GetMarker(), in.GetLength());
}

template <class Editor>
std::string WrittenRecord(Editor& editor)
{
    CommonHandleStream out;
    editor.Write(out);
    return Contents(out);
}

// A record-list handle (its size minus 4, then the records) as a block:
// one layout "L" of type 51 whose data is "abcd", without milestone log.
const std::string kList("\0\0\0\x16\0\0\0\x12\0\x33\0\0L\x09\0\0\0\x04" "abcd\xff\xff\xff\xff", 26);
// The prefix 0x1a is 26, the length of the list that follows. The lengths are passed explicitly
// because a plain literal would end at its first zero. In the list above, the literal is split
// before "abcd" since those letters are hex digits and would be taken into the escape.
const std::string kListBlock = std::string("\0\0\0\x1a", 4) + kList;
// The handle has 4 bytes, and its size field holds 4 minus 4, which is 0.
const std::string kEmptyListBlock("\0\0\0\x04\0\0\0\0", 8);

// One table record ("T", its payload "<Table/>") as a list block.
const std::string kTableList = std::string("\0\0\0\x16\0\0\0\x12\0\x34\0\0T\t\0\0\0\x08<Table/>", 26);
const std::string kTableListBlock = std::string("\0\0\0\x1a", 4) + kTableList;

// Reading a block and writing it again must give back the same bytes, with nothing added or put in
// order on the way. The table and the layout record are tried with both stream versions.
TEST_F(WorkspaceXMLTest, EditorsKeepTheirRecordListThroughTheBinaryStream)
{
    // A stream of unknown version (undo snapshots) is of the current one.
    for (SInt32 version : {125, -1}) {
        SCOPED_TRACE(version);
        FTableEditor tables(nullptr, nullptr);
        ReadRecord(tables, kTableListBlock, version);
        EXPECT_EQ(WrittenRecord(tables), kTableListBlock);
        FLayoutEditor layouts;
        ReadRecord(layouts, kListBlock, version);
        EXPECT_EQ(WrittenRecord(layouts), kListBlock);
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    // A fresh editor writes the empty list.
    FTableEditor fresh(nullptr, nullptr);
    EXPECT_EQ(WrittenRecord(fresh), kEmptyListBlock);
}

TEST_F(WorkspaceXMLTest, DamagedRecordListsAreRefusedAndOldLayoutsSkipped)
{
    // In the first case the block has 5 bytes, so its size field should hold 1 but holds 9. In the
    // second, 0x40 announces 64 bytes where only 4 follow. In the third, the length is -2 as a
    // signed 32-bit number.
    const struct {
        const char* what;
        std::string bytes;
        SInt32 code;   // 0: the stream's own error
    } damaged[] = {
        {"size field disagrees", std::string("\0\0\0\x05\0\0\0\x09z", 9), 201},
        {"block longer than the stream", std::string("\0\0\0\x40\0\0\0\0", 8), 0},
        {"negative size", std::string("\xff\xff\xff\xfe", 4), 0},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.what);
        // The parameter is generic because the two editors are different types and ReadRecord is a
        // template. The lambda fails the test when the read returns normally.
        auto expectRefused = [&](auto& editor) {
            try {
                ReadRecord(editor, c.bytes, 125);
                ADD_FAILURE() << "read";
            } catch (const LException& e) {
                if (c.code != 0) {
                    EXPECT_EQ(e.GetErrorCode(), c.code);
                }
            }
        };
        // Both read a list of the wrong size as far as it goes, and tell.
        FTableEditor tables(nullptr, nullptr);
        FLayoutEditor layouts;
        // Code 0 marks the cases where the stream itself cannot deliver the block, and these must
        // throw. A block that arrives whole but contradicts itself is read without an exception
        // and only causes a notice.
        if (c.code == 0) {
            expectRefused(tables);
            expectRefused(layouts);
        } else {
            ReadRecord(tables, c.bytes, 125);
            ReadRecord(layouts, c.bytes, 125);
        }
    }
    EXPECT_TRUE(AnyNoticeContains("corrupted Tables"));
    EXPECT_TRUE(AnyNoticeContains("corrupted Layouts"));

    // Layouts of a stream before version 21 are not read, with a notice.
    FLayoutEditor layouts;
    // The list itself is sound, so the version 20 alone makes the editor pass over it. ReadRecord
    // still demands that the bytes be used up, and the editor is left with the empty list.
    ReadRecord(layouts, kListBlock, 20);
    EXPECT_TRUE(AnyNoticeContains("prior to Qyntel version 2.7"));
    EXPECT_EQ(WrittenRecord(layouts), kEmptyListBlock);
}

}  // namespace
