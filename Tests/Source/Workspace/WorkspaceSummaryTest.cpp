// Summary files, desk summary files and lists of remote files becoming
// samples and groups: pairing of lines, versions, record delimiting,
// calibration tables, credentials kept out of stored addresses, names taken
// from remote addresses, and the least forms of adding one file.
#include "Platform/Framework/LException.h"
#include "Source/Data/FCSAndRelated/FCSStream.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Data/FTP/URemoteFilesService.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A TEXT segment of two parameters, FSC and FL1.
std::string SummaryText(const std::string& fil, const std::string& extra = "")
{
    return "/$PAR/2/$TOT/10/$P1N/FSC/$P1E/0,0/$P1R/1024/$P2N/FL1/$P2E/4,1/$P2R/1024/$FIL/" + fil + "/" + extra;
}

SStringArray Lines(const std::vector<std::string>& lines)
{
    SStringArray out;
    for (const std::string& l : lines) out[SStringArray::NextNewElement]->Assign(l.data(), static_cast<SInt32>(l.size()));
    return out;
}

class WorkspaceSummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheRemoteFilesDouble().folder = folder.Path();
    }

    FSSpec WriteFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder.File(name), std::ios::binary) << bytes;
        return folder.Spec(name);
    }
    SInt32 GroupCount() { return workspace.GetGroupMgr()->GetCount(); }
    // Per sample of the group: "location|$FIL|kind".
    std::vector<std::string> Samples(FGroup* group)
    {
        std::vector<std::string> out;
        for (SInt32 i = 0; i < group->GetCount(); ++i) {
            FSample* s = workspace.FindSampleByID(group->GetMember(i));
            SString url, fil;
            s->GetSampleURL(url);
            s->GetKeywordValue(SString("$FIL"), fil, false);
            out.push_back(Str(url) + "|" + Str(fil) + "|" + std::to_string(s->GetFileLocator()));
        }
        return out;
    }
    bool Noticed(const std::string& start)
    {
        for (const RecordedNotice& n : TheNotificationDouble().notices)
            if (n.message.rfind(start, 0) == 0) return true;
        return false;
    }

    ScratchFolder folder;
    FWorkspace workspace;
};

// ---- summary files ------------------------------------------------------------------------

TEST_F(WorkspaceSummaryTest, SummaryPairsLocationAndTextLinesIgnoringBlankLines)
{
    SStringArray lines = Lines({"summary_file 1", "  ", "ftp://h/a.fcs", "\t", SummaryText("a.fcs"), "", "ftp://h/b.fcs",
                                SummaryText("b.fcs"), " "});
    FGroupNode* node = workspace.AddSummaryHandle(lines, SString("Remote"));
    ASSERT_NE(node, nullptr);
    FGroup* group = node->GetGroup();
    EXPECT_EQ(Str(group->GetName()), "Remote");
    EXPECT_EQ(group->GetStyle(), 1);
    EXPECT_EQ(group->GetColor().blue, 50000);
    EXPECT_EQ(Samples(group), (std::vector<std::string>{"ftp://h/a.fcs|a.fcs|3", "ftp://h/b.fcs|b.fcs|3"}));
    // Every sample is in the workspace and its outline, with its parameters
    // and the address keywords.
    ASSERT_EQ(workspace.GetSampleMgr()->SampleCount(), 2);
    FSample* first = workspace.GetSampleMgr()->GetSample(SInt32(1));
    EXPECT_EQ(first->GetNParms(), 2);
    EXPECT_EQ(Str(first->GetParm(1, false)->Name()), "FL1");
    EXPECT_EQ(first->GetNRows(), 10);
    SString server;
    first->GetKeywordValue(kSampleURLServer, server, false);
    EXPECT_EQ(Str(server), "h");
    EXPECT_EQ(workspace.GetSampleWidget()->GetListHead()->Child(0), first->GetNode());
    EXPECT_TRUE(workspace.GetAllSamplesGroup()->ContainsSample(first));
}

TEST_F(WorkspaceSummaryTest, OnlyVersionOneIsRead)
{
    struct Case {
        const char* first;
        bool read;
    };
    const Case cases[] = {{"SUMMARY_FILE 1", true}, {"Summary_File 1.0", true}, {"SUMMARY_FILE 2", false},
                          {"SUMMARY_FILE", false}, {"SUMMARY_FILE x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        TheNotificationDouble().Reset();
        const SInt32 groups = GroupCount();
        SStringArray lines = Lines({c.first, "ftp://h/a.fcs", SummaryText("a.fcs")});
        FGroupNode* node = workspace.AddSummaryHandle(lines, SString("G"));
        EXPECT_EQ(node != nullptr, c.read);
        EXPECT_EQ(GroupCount(), groups + (c.read ? 1 : 0));
        EXPECT_EQ(Noticed("This version of Qyntel cannot read this summary file."), !c.read);
    }
}

TEST_F(WorkspaceSummaryTest, TextThatIsNoSummaryIsAFailedCheck)
{
    SStringArray lines = Lines({"URL_LIST", "ftp://h/a.fcs", SummaryText("a.fcs")});
    EXPECT_THROW(workspace.AddSummaryHandle(lines, SString("G")), LException);
    SStringArray none;
    EXPECT_THROW(workspace.AddSummaryHandle(none, SString("G")), LException);
}

TEST_F(WorkspaceSummaryTest, DroppedSummaryGoesToTheCurrentGroup)
{
    SString name("Current");
    FGroup* current = workspace.CreateNewGroup(name);
    workspace.SetGroup(current->GetID(), true);
    const SInt32 groups = GroupCount();
    SStringArray lines = Lines({"SUMMARY_FILE 1", "ftp://h/a.fcs", SummaryText("a.fcs")});
    FGroupNode* node = workspace.AddSummaryHandle(lines, SString());
    EXPECT_EQ(node, current->GetNode());
    EXPECT_EQ(GroupCount(), groups);
    EXPECT_EQ(current->GetCount(), 1);
}

TEST_F(WorkspaceSummaryTest, StoredAddressesCarryNoCredentials)
{
    SStringArray lines = Lines({"SUMMARY_FILE 1", "ftp://anna:secret@h.example/d/a.fcs", SummaryText("a.fcs")});
    FGroupNode* node = workspace.AddSummaryHandle(lines, SString("G"));
    ASSERT_NE(node, nullptr);
    FSample* s = workspace.GetSampleMgr()->GetSample(SInt32(1));
    SString url, keyword, server;
    s->GetSampleURL(url);
    s->GetKeywordValue(kSampleURL, keyword, false);
    s->GetKeywordValue(kSampleURLServer, server, false);
    EXPECT_EQ(Str(url), "ftp://h.example/d/a.fcs");
    EXPECT_EQ(Str(keyword), "ftp://h.example/d/a.fcs");
    EXPECT_EQ(Str(server), "h.example");
}

TEST_F(WorkspaceSummaryTest, CredentialsAreStrippedFromAddresses)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ftp://u:p@host/a/b.fcs", "ftp://host/a/b.fcs"},
        {"https://user@host:8080/x?q=a@b", "https://host:8080/x?q=a@b"},
        {"ftp://a@b@host/", "ftp://host/"},
        {"ftp://host/dir/u@x.fcs", "ftp://host/dir/u@x.fcs"},
        {"http://u:p@host", "http://host"},
        {"/local/path/a@b.fcs", "/local/path/a@b.fcs"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SString s(in);
        StripURLCredentials(s);
        EXPECT_EQ(Str(s), out) << in;
    }
}

TEST_F(WorkspaceSummaryTest, CancelStopsBeforeTheNextRecordAndKeepsTheSamplesMade)
{
    TheProgressDouble().stopAnswers.Push(false, true);
    SStringArray lines = Lines({"SUMMARY_FILE 1", "ftp://h/a.fcs", SummaryText("a.fcs"), "ftp://h/b.fcs", SummaryText("b.fcs")});
    FGroupNode* node = workspace.AddSummaryHandle(lines, SString("G"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Samples(node->GetGroup()), (std::vector<std::string>{"ftp://h/a.fcs|a.fcs|3"}));
}

TEST_F(WorkspaceSummaryTest, AFailingTextEndsTheReadingAndKeepsTheSamplesMade)
{
    SStringArray lines = Lines({"SUMMARY_FILE 1", "ftp://h/a.fcs", SummaryText("a.fcs"), "ftp://h/b.fcs", "/$ENCRYPT/DES/",
                                "ftp://h/c.fcs", SummaryText("c.fcs")});
    EXPECT_THROW(workspace.AddSummaryHandle(lines, SString("Partial")), LException);
    SString name("Partial");
    FGroup* group = workspace.GetGroupByName(name);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Samples(group), (std::vector<std::string>{"ftp://h/a.fcs|a.fcs|3"}));
    // The group is shown although the reading did not finish.
    EXPECT_NE(group->GetNode()->Parent(0), nullptr);

    // A failure before any sample leaves no group behind.
    const SInt32 groups = GroupCount();
    SStringArray bad = Lines({"SUMMARY_FILE 1", "ftp://h/b.fcs", "/$ENCRYPT/DES/"});
    EXPECT_THROW(workspace.AddSummaryHandle(bad, SString("Empty")), LException);
    EXPECT_EQ(GroupCount(), groups);
}

TEST_F(WorkspaceSummaryTest, SummaryFileIsReadIntoAGroupNamedAfterIt)
{
    FSSpec spec = WriteFile("Run 7.sum", "SUMMARY_FILE 1\rftp://h/a.fcs\r" + SummaryText("a.fcs") + "\r");
    FGroupNode* node = workspace.ReadSummaryFile(&spec);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Str(node->GetGroup()->GetName()), "Run 7.sum");
    EXPECT_EQ(Samples(node->GetGroup()), (std::vector<std::string>{"ftp://h/a.fcs|a.fcs|3"}));
    FSSpec missing = folder.Spec("absent");
    EXPECT_EQ(workspace.ReadSummaryFile(&missing), nullptr);
}

// The primary TEXT segment of a data file, as a summary line holds it.
std::string SummaryTextOfFile(const std::string& path)
{
    const Bytes bytes = ReadFileBytes(path);
    if (bytes.size() <= 58u) return {};
    const std::string header(bytes.begin(), bytes.begin() + 58);
    const size_t begin = std::stoul(header.substr(10, 8)), end = std::stoul(header.substr(18, 8));
    if (end >= bytes.size() || begin > end) return {};
    return std::string(bytes.begin() + static_cast<long>(begin), bytes.begin() + static_cast<long>(end) + 1);
}

// The TEXT of a real data file gives the sample the file itself would give.
TEST_F(WorkspaceSummaryTest, RealTextSegmentMakesTheSampleOfItsFile)
{
    const std::string dir = RealDataDir();
    if (dir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    const std::string path = dir + "/fcs/3FITC_4PE_004.fcs";
    const std::string text = SummaryTextOfFile(path);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.find('\r'), std::string::npos);

    SStringArray lines = Lines({"SUMMARY_FILE 1", "ftp://h/3FITC_4PE_004.fcs", text});
    FGroupNode* node = workspace.AddSummaryHandle(lines, SString("Real"));
    ASSERT_NE(node, nullptr);
    FSample* remote = workspace.FindSampleByID(node->GetGroup()->GetMember(0));

    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(path, &spec), noErr);
    FSample* local = nullptr;
    ASSERT_EQ(workspace.AddFile(spec, local, nullptr), 1);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetFileLocator(), kFileLocMacAlias);
    ASSERT_EQ(remote->GetNParms(), local->GetNParms());
    EXPECT_EQ(remote->GetNRows(), local->GetNRows());
    for (SInt16 i = 0; i < local->GetNParms(); ++i)
        EXPECT_EQ(Str(remote->GetParm(i, false)->Name()), Str(local->GetParm(i, false)->Name())) << i;
    EXPECT_EQ(workspace.GetSampleMgr()->SampleCount(), 2);
}

// A file whose keywords carry a spillover matrix is compensated by it
// whether it comes as a summary line or is added itself: the same matrix,
// the same compensated parameters.
TEST_F(WorkspaceSummaryTest, SummarySamplesAreCompensatedByTheirKeywordMatrixLikeTheirFile)
{
    const std::string dir = RealDataDir();
    if (dir.empty()) QY_FAIL_OR_SKIP_MISSING("Tests/Data");
    for (const char* name : {"111.fcs", "B01_KC-A-W---91-US.fcs"}) {
        SCOPED_TRACE(name);
        FWorkspace ws;
        const std::string path = dir + "/fcs/" + name;
        const std::string text = SummaryTextOfFile(path);
        ASSERT_FALSE(text.empty());
        SStringArray lines = Lines({"SUMMARY_FILE 1", std::string("ftp://h/") + name, text});
        FGroupNode* node = ws.AddSummaryHandle(lines, SString("Remote"));
        ASSERT_NE(node, nullptr);
        FSample* remote = ws.FindSampleByID(node->GetGroup()->GetMember(0));
        ASSERT_NE(remote, nullptr);
        EXPECT_TRUE(ws.GetKeywordCompensation());

        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(path, &spec), noErr);
        FSample* local = nullptr;
        ASSERT_EQ(ws.AddFile(spec, local, nullptr), 1);
        ASSERT_NE(local, nullptr);

        EXPECT_EQ(remote->GetCompensatorID(), -1);
        EXPECT_EQ(remote->GetCompensatorID(), local->GetCompensatorID());
        SString remoteMatrix, localMatrix;
        FCalcDimMgr::FindByID(-1, remoteMatrix, remote);
        FCalcDimMgr::FindByID(-1, localMatrix, local);
        EXPECT_FALSE(remoteMatrix.IsEmpty());
        EXPECT_EQ(Str(remoteMatrix), Str(localMatrix));
        auto parameters = [](FSample* s) {
            std::vector<std::string> out;
            for (SInt16 i = 0; i < s->GetNParms(); ++i) {
                GParameter* p = s->GetParm(i, false);
                out.push_back(Str(p->Name()) + "|" + std::to_string(p->GetKind()) + "|" +
                              std::to_string(p->GetDataRange(false)) + "|" + std::to_string(p->IsLog()));
            }
            return out;
        };
        const std::vector<std::string> remoteParameters = parameters(remote);
        EXPECT_EQ(remoteParameters, parameters(local));
        EXPECT_TRUE(std::any_of(remoteParameters.begin(), remoteParameters.end(), [](const std::string& p) {
            return p.find("|" + std::to_string(kParmCompensated) + "|") != std::string::npos;
        }));
    }
}

// ---- desk summary files -------------------------------------------------------------------

TEST_F(WorkspaceSummaryTest, DeskRecordsAreDelimitedByAddressesThatBeginALine)
{
    // The second record's keyword value holds an address that does not
    // begin a line; the last record runs to the end of the file.
    const std::string file = "EXPORT_II from the desk\r\n"
                             "  ftp://h/a.fcs\r\n" +
                             SummaryText("a.fcs") + "\r\n" + "ftp://h/b.fcs\n" + SummaryText("b.fcs", "SRC/see ftp:////x//y/") + "\r" +
                             "ftp://h/c.fcs\r" + SummaryText("c.fcs");
    FSSpec spec = WriteFile("desk.txt", file);
    FGroupNode* node = workspace.ReadDeskSummaryFile(&spec);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Str(node->GetGroup()->GetName()), "desk.txt");
    EXPECT_EQ(Samples(node->GetGroup()), (std::vector<std::string>{"ftp://h/a.fcs|a.fcs|2", "ftp://h/b.fcs|b.fcs|2",
                                                                    "ftp://h/c.fcs|c.fcs|2"}));
    FSample* second = workspace.FindSampleByID(node->GetGroup()->GetMember(1));
    SString source;
    second->GetKeywordValue(SString("SRC"), source, false);
    EXPECT_EQ(Str(source), "see ftp://x/y");
}

TEST_F(WorkspaceSummaryTest, WithoutTheThirdFormCalibLinesAreARecord)
{
    const std::string file = "EXPORT_II\rCALIB\tFL1\t2\r" + SummaryText("a.fcs");
    FSSpec spec = WriteFile("desk2.txt", file);
    const SInt32 tables = workspace.GetCalTableCount();
    FGroupNode* node = workspace.ReadDeskSummaryFile(&spec);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Samples(node->GetGroup()), (std::vector<std::string>{"CALIB\tFL1\t2|a.fcs|2"}));
    EXPECT_EQ(workspace.GetCalTableCount(), tables);
}

TEST_F(WorkspaceSummaryTest, LongLocationLinesAreCut)
{
    const std::string address = "ftp://h/" + std::string(300, 'x');
    FSSpec spec = WriteFile("desk3.txt", "EXPORT_II\r" + address + "\r" + SummaryText("a.fcs"));
    FGroupNode* node = workspace.ReadDeskSummaryFile(&spec);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Samples(node->GetGroup()), (std::vector<std::string>{address.substr(0, 250) + "|a.fcs|2"}));
}

// Credentials go before the cut, so a long user name or password is not kept
// in part.
TEST_F(WorkspaceSummaryTest, LongLocationLinesKeepNoCredentials)
{
    const std::string user(300, 'u'), password(245, 'p'), path = "/d/" + std::string(300, 'x') + ".fcs";
    struct Case {
        std::string line;
        std::string location;
    };
    const Case cases[] = {
        {"ftp://" + user + "@h" + path, ("ftp://h" + path).substr(0, 250)},
        {"ftp://joe:" + password + "@h/a.fcs", "ftp://h/a.fcs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 20));
        FSSpec spec = WriteFile("desk5.txt", "EXPORT_II\r" + c.line + "\r" + SummaryText("a.fcs"));
        FGroupNode* node = workspace.ReadDeskSummaryFile(&spec);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Samples(node->GetGroup()), (std::vector<std::string>{c.location + "|a.fcs|2"}));
    }
}

// The person's Stop does not end a desk summary read; both readers show the
// same task title.
TEST_F(WorkspaceSummaryTest, DeskReadingRunsToItsEndDespiteStop)
{
    TheProgressDouble().stopAnswers.PushAll(std::vector<bool>(50, true));
    const std::string file = "EXPORT_II\rftp://h/a.fcs\r" + SummaryText("a.fcs") + "\rftp://h/b.fcs\r" + SummaryText("b.fcs");
    FSSpec spec = WriteFile("desk6.txt", file);
    FGroupNode* node = workspace.ReadDeskSummaryFile(&spec);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Samples(node->GetGroup()),
              (std::vector<std::string>{"ftp://h/a.fcs|a.fcs|2", "ftp://h/b.fcs|b.fcs|2"}));
    ASSERT_FALSE(TheProgressDouble().titles.empty());
    EXPECT_EQ(TheProgressDouble().titles.front(), "Reading Summary file");

    TheProgressDouble().Reset();
    SStringArray lines = Lines({"SUMMARY_FILE 1", "ftp://h/a.fcs", SummaryText("a.fcs")});
    ASSERT_NE(workspace.AddSummaryHandle(lines, SString("G")), nullptr);
    ASSERT_FALSE(TheProgressDouble().titles.empty());
    EXPECT_EQ(TheProgressDouble().titles.front(), "Reading Summary file");
}

TEST_F(WorkspaceSummaryTest, CalibrationTablesApplyToTheFirstMatchingParameterName)
{
    const std::string file = "Export_III\r"
                             "CALIB\tfl1\t3\rBeads\r0\t0\r512\t2\r1024\t4\r"
                             "calib\tFL1\t2\rOther\r0\t1\r1024\t3\r"
                             "end of the tables\r"
                             "ftp://h/a.fcs\r" +
                             SummaryText("a.fcs");
    FSSpec spec = WriteFile("desk4.txt", file);
    const SInt32 tables = workspace.GetCalTableCount();
    FGroupNode* node = workspace.ReadDeskSummaryFile(&spec);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(workspace.GetCalTableCount(), tables + 2);
    SString name;
    workspace.GetTableName(tables + 1, name);
    EXPECT_EQ(Str(name), "Beads");
    const std::vector<float>* pairs = workspace.GetTableFloats(tables + 1);
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(*pairs, (std::vector<float>{0, 1, 512, 100, 1024, 10000}));

    FSample* s = workspace.FindSampleByID(node->GetGroup()->GetMember(0));
    EXPECT_EQ(Samples(node->GetGroup()), (std::vector<std::string>{"ftp://h/a.fcs|a.fcs|2"}));
    GParameter* fl1 = s->GetParm(1, false);
    EXPECT_EQ(fl1->GetCalibrationTable(), tables + 1);
    // Offset: the calibrated value of the first point; decades: from the
    // first point to the last.
    EXPECT_FLOAT_EQ(static_cast<float>(fl1->GetLogOffset()), 1.0f);
    EXPECT_FLOAT_EQ(fl1->GetDecades(), 4.0f);
    EXPECT_EQ(s->GetParm(0, false)->GetCalibrationTable(), 0);
}

TEST_F(WorkspaceSummaryTest, MalformedCalibrationTablesAreRefusedWithANotice)
{
    const char* const cases[] = {
        "CALIB\tFL1\t1\rT\r0\t0\r",              // fewer than two points
        "CALIB\tFL1\t2\rT\r0\t0\t1\r5\t1\r",     // a point of three fields
        "CALIB\tFL1\t2\rT\r0\tzero\r5\t1\r",     // not a number
        "CALIB\tFL1\t3\rT\r0\t0\r5\t1\r",        // the file ends inside the table
        "CALIB\tFL1\r",                          // no point count
        "CALIB\tFL1\t2.5\rT\r0\t0\r5\t1\r",      // not a whole count
        "CALIB\tFL1\t2\rT\r0\t0\r5\t99\r",       // a value beyond a float
    };
    for (const char* calib : cases) {
        SCOPED_TRACE(calib);
        TheNotificationDouble().Reset();
        TheFailedCheckDouble().reports.clear();
        const SInt32 groups = GroupCount();
        const SInt32 tables = workspace.GetCalTableCount();
        FSSpec spec = WriteFile("bad.txt", "EXPORT_III\r" + std::string(calib));
        EXPECT_EQ(workspace.ReadDeskSummaryFile(&spec), nullptr);
        EXPECT_TRUE(Noticed("The calibration tables at the start of this summary file are malformed"));
        EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
        EXPECT_EQ(GroupCount(), groups);
        EXPECT_EQ(workspace.GetCalTableCount(), tables);
    }
}

TEST_F(WorkspaceSummaryTest, UnreadableDeskFileCreatesNothing)
{
    FSSpec missing = folder.Spec("absent.txt");
    const SInt32 groups = GroupCount();
    EXPECT_EQ(workspace.ReadDeskSummaryFile(&missing), nullptr);
    EXPECT_EQ(GroupCount(), groups);
}

// ---- remote files -------------------------------------------------------------------------

TEST_F(WorkspaceSummaryTest, RemoteListBecomesASummaryThatIsAdded)
{
    TheRemoteFilesDouble().summary = "SUMMARY_FILE 1\rftp://u:p@h/a.fcs\r" + SummaryText("a.fcs") + "\r";
    FSSpec list = WriteFile("urls.txt", "URL_LIST\r\nftp://u:p@h/a.fcs\r\n\r\n  \nftp://h/b.fcs");
    const SInt32 groups = GroupCount();
    workspace.ConvertListFileAndLoad(&list);
    std::vector<std::string> nonBlank;
    for (const std::string& s : TheRemoteFilesDouble().given)
        if (s.find_first_not_of(" \t") != std::string::npos) nonBlank.push_back(s);
    EXPECT_EQ(nonBlank, (std::vector<std::string>{"ftp://u:p@h/a.fcs", "ftp://h/b.fcs"}));
    EXPECT_EQ(TheRemoteFilesDouble().names, (std::vector<std::string>{"urls.txt"}));
    ASSERT_EQ(GroupCount(), groups + 1);
    FGroup* group = workspace.GetGroupMgr()->GetGroup(groups);
    EXPECT_EQ(Str(group->GetName()), "urls.txt");
    EXPECT_EQ(Samples(group), (std::vector<std::string>{"ftp://h/a.fcs|a.fcs|3"}));
    // The new group is shown and current.
    EXPECT_EQ(workspace.GetCurrentGroup(), group);
    EXPECT_NE(group->GetNode()->Parent(0), nullptr);
}

TEST_F(WorkspaceSummaryTest, ASummaryThatCouldNotBeMadeIsNotAdded)
{
    TheRemoteFilesDouble().result = ioErr;
    FSSpec list = WriteFile("urls.txt", "URL_LIST\rftp://h/a.fcs\r");
    const SInt32 groups = GroupCount();
    workspace.ConvertListFileAndLoad(&list);
    EXPECT_EQ(TheRemoteFilesDouble().names.size(), 1u);
    EXPECT_EQ(GroupCount(), groups);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(WorkspaceSummaryTest, WithoutNetworkRemoteFilesAreRefusedWithANotice)
{
    RemoteFilesService::Install(nullptr);
    FSSpec list = WriteFile("urls.txt", "URL_LIST\rftp://h/a.fcs\r");
    const SInt32 groups = GroupCount();
    workspace.ConvertListFileAndLoad(&list);
    EXPECT_TRUE(Noticed("Remote data files cannot be fetched"));
    EXPECT_EQ(GroupCount(), groups);
    // The browser shows nothing.
    TheNotificationDouble().Reset();
    workspace.AddRemoteFiles();
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    EXPECT_EQ(GroupCount(), groups);
    RemoteFilesService::Install(&TheRemoteFilesDouble());
}

TEST_F(WorkspaceSummaryTest, RemoteFolderNamesTheSummary)
{
    struct Case {
        const char* folderURL;
        const char* name;   // null: refused
    };
    const Case cases[] = {
        {"ftp://u:p@host/data/run1/", "run1"},
        {"ftp://host/", "host"},
        {"ftp://host/data/../", nullptr},
        {"ftp://host/data/./", nullptr},
        {"ftp://host//", nullptr},
        {"ftp://host:21/", "host:21"},
        {"nothing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderURL);
        TheRemoteFilesDouble().Reset();
        TheRemoteFilesDouble().folder = folder.Path();
        TheNotificationDouble().Reset();
        TheRemoteFilesDouble().browsed.Push(std::vector<std::string>{c.folderURL, "a.fcs", "2048"});
        TheRemoteFilesDouble().summary = "SUMMARY_FILE 1\rftp://h/a.fcs\r" + SummaryText("a.fcs") + "\r";
        const SInt32 groups = GroupCount();
        workspace.AddRemoteFiles();
        EXPECT_EQ(TheRemoteFilesDouble().modes, (std::vector<SInt16>{2}));
        if (c.name == nullptr) {
            EXPECT_TRUE(TheRemoteFilesDouble().names.empty());
            EXPECT_TRUE(Noticed("The name of the remote folder cannot name a file"));
            EXPECT_EQ(GroupCount(), groups);
            continue;
        }
        EXPECT_EQ(TheRemoteFilesDouble().names, (std::vector<std::string>{c.name}));
        EXPECT_EQ(TheRemoteFilesDouble().given, (std::vector<std::string>{c.folderURL, "a.fcs", "2048"}));
        EXPECT_EQ(GroupCount(), groups + 1);
    }
    // Cancelled browser: nothing happens.
    TheRemoteFilesDouble().Reset();
    TheRemoteFilesDouble().browsed.Push(std::vector<std::string>{});
    const SInt32 groups = GroupCount();
    workspace.AddRemoteFiles();
    EXPECT_TRUE(TheRemoteFilesDouble().names.empty());
    EXPECT_EQ(GroupCount(), groups);
}

TEST_F(WorkspaceSummaryTest, FileNameComponentsFromOutsideAreChecked)
{
    const std::pair<std::string, bool> cases[] = {
        {"run1", true}, {"a b.fcs", true}, {"", false}, {".", false}, {"..", false},
        {"a/b", false}, {"127.0.0.1:2121", true}, {std::string("a\0b", 3), false}, {"a\rb", false}, {"...", true},
    };
    for (const auto& [name, safe] : cases) {
        SString s;
        s.Assign(name.data(), static_cast<SInt32>(name.size()));
        EXPECT_EQ(IsSafeFileNameComponent(s), safe) << name;
    }
}

// ---- adding one file ----------------------------------------------------------------------

TEST_F(WorkspaceSummaryTest, AddingAFileRoutesItByItsKind)
{
    FSSpec desk = WriteFile("desk.txt", "EXPORT_II\rftp://h/a.fcs\r" + SummaryText("a.fcs"));
    FSSpec junk = WriteFile("junk.txt", "hello, world");
    FSample* sample = reinterpret_cast<FSample*>(1);
    const SInt32 groups = GroupCount();
    workspace.SetModified(false);
    EXPECT_EQ(workspace.AddFile(desk, sample, nullptr), 2);
    EXPECT_EQ(sample, nullptr);
    ASSERT_EQ(GroupCount(), groups + 1);
    FGroup* group = workspace.GetGroupMgr()->GetGroup(groups);
    EXPECT_EQ(workspace.GetCurrentGroup(), group);
    EXPECT_TRUE(group->GetNode()->IsSelected());
    EXPECT_TRUE(workspace.IsModified());

    EXPECT_EQ(workspace.AddFile(junk, sample, nullptr), 4);
    // Through AddFSSpec a file that adds nothing is reported.
    EXPECT_EQ(workspace.AddFSSpec(false, junk, nullptr), nullptr);
    EXPECT_TRUE(Noticed("This is not a legal FCS file."));
    FSSpec missing = folder.Spec("absent.fcs");
    TheNotificationDouble().Reset();
    EXPECT_EQ(workspace.AddFile(missing, sample, nullptr), 3);
    EXPECT_TRUE(Noticed("Qyntel cannot open the file \"absent.fcs\" (probably because the permissions are improper)."));
}

TEST_F(WorkspaceSummaryTest, ADataFileAddedToTheCurrentGroupJoinsIt)
{
    const std::string dir = RealDataDir();
    if (dir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    SString name("Mine");
    FGroup* mine = workspace.CreateNewGroup(name);
    workspace.SetGroup(mine->GetID(), true);
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(dir + "/fcs/3FITC_4PE_004.fcs", &spec), noErr);
    FSample* sample = workspace.AddFSSpec(false, spec, nullptr);
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(mine->ContainsSample(sample));
    EXPECT_TRUE(workspace.GetAllSamplesGroup()->ContainsSample(sample));
    EXPECT_NE(sample->GetNode(), nullptr);
    EXPECT_TRUE(workspace.IsModified());
}

}  // namespace
