// Adding samples: folders become groups named after them (nested folders
// after their parent), the walk ends on links that point back up, one
// sample per readable data file with its event count, the notices for
// refused files and empty folders.
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern UInt32 gLastErrorNotified;

namespace {

namespace fs = std::filesystem;

// A small list-mode file of two parameters; title: its $FIL.
std::string SmallFCSBytes(int events, const std::string& title)
{
    FCSFixture f;
    f.keywords = ListModeKeywords(2, events, 16, "1,2");
    f.keywords.push_back({"$FIL", title});
    for (int i = 0; i < events * 2; ++i) f.data += std::string("\x01\x00", 2);
    return BuildFCS(f);
}

void PutFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

FSSpec SpecOf(const std::string& path)
{
    FSSpec spec{};
    EXPECT_EQ(FSPathMakeFSSpec(path, &spec), noErr) << path;
    return spec;
}

std::string NameOf(FSample* sample)
{
    SString name;
    sample->GetNode()->GetName(name);
    return Str(name);
}

class WorkspaceAddSamplesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheNotificationDouble().Reset();
        gLastErrorNotified = 0;
    }

    std::vector<FSample*> Samples()
    {
        std::vector<FSample*> out;
        FSampleMgr* mgr = workspace.GetSampleMgr();
        for (SInt32 i = 1; FSample* s = mgr->GetSample(i); ++i) out.push_back(s);
        return out;
    }
    // Group name -> names of the member samples.
    std::map<std::string, std::set<std::string>> Groups()
    {
        std::map<std::string, std::set<std::string>> out;
        FGroupMgr* groups = workspace.GetGroupMgr();
        for (SInt32 g = 1; g <= groups->GetCount(); ++g) {
            FGroup* group = groups->GetGroup(g);
            if (group == nullptr || group == groups->AllSamplesGroup()) continue;
            auto& members = out[Str(group->GetName())];
            for (FSample* s : Samples())
                if (group->ContainsSample(s)) members.insert(NameOf(s));
        }
        return out;
    }
    std::vector<std::string> Notices()
    {
        std::vector<std::string> out;
        for (const RecordedNotice& n : TheNotificationDouble().notices) out.push_back(n.message);
        return out;
    }

    TaskManager tasks;
    FWorkspace workspace;
    ScratchFolder folder;
};

// Each level passes only its own name and a colon to the next; a link to a
// folder above is not walked, so the walk ends.
TEST_F(WorkspaceAddSamplesTest, NestedFoldersBecomeGroupsNamedAfterTheirParent)
{
    const std::string a = folder.File("A");
    PutFile(a + "/a.fcs", SmallFCSBytes(3, "a"));
    PutFile(a + "/notes.txt", "not a data file");
    PutFile(a + "/B/b.fcs", SmallFCSBytes(4, "b"));
    PutFile(a + "/B/C/c.fcs", SmallFCSBytes(5, "c"));
    PutFile(a + "/B/C/d.fcs", SmallFCSBytes(6, "d/e"));
    fs::create_directory_symlink(a, a + "/B/up");
    fs::create_directory(a + "/empty");

    FSSpec spec = SpecOf(a);
    EXPECT_EQ(workspace.AddFSSpec(true, spec, nullptr), nullptr);

    const std::map<std::string, std::set<std::string>> expected = {
        {"A", {"a"}}, {"A:B", {"b"}}, {"B:C", {"c", "d-e"}}};
    EXPECT_EQ(Groups(), expected);
    ASSERT_EQ(Samples().size(), 4u);
    std::map<std::string, SInt32> events;
    for (FSample* s : Samples()) events[NameOf(s)] = s->GetNRows();
    EXPECT_EQ(events, (std::map<std::string, SInt32>{{"a", 3}, {"b", 4}, {"c", 5}, {"d-e", 6}}));
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(workspace.IsModified());
}

// Without recursion only the folder's own files are added.
TEST_F(WorkspaceAddSamplesTest, SubFoldersAreSkippedWithoutRecursion)
{
    const std::string a = folder.File("Top");
    PutFile(a + "/a.fcs", SmallFCSBytes(3, "a"));
    PutFile(a + "/Sub/b.fcs", SmallFCSBytes(3, "b"));
    FSSpec spec = SpecOf(a);
    workspace.AddFSSpec(false, spec, nullptr);
    EXPECT_EQ(Groups(), (std::map<std::string, std::set<std::string>>{{"Top", {"a"}}}));
}

// A second folder of the same name gets a numbered group of its own.
TEST_F(WorkspaceAddSamplesTest, SameFolderNameTwiceGivesASecondName)
{
    PutFile(folder.File("one/Run/x.fcs"), SmallFCSBytes(2, "x"));
    PutFile(folder.File("two/Run/y.fcs"), SmallFCSBytes(2, "y"));
    FSSpec first = SpecOf(folder.File("one/Run"));
    FSSpec second = SpecOf(folder.File("two/Run"));
    workspace.AddFSSpec(true, first, nullptr);
    workspace.AddFSSpec(true, second, nullptr);
    SString next("Run");
    next.IncrementName();
    ASSERT_NE(Str(next), "Run");
    EXPECT_EQ(Groups(), (std::map<std::string, std::set<std::string>>{{"Run", {"x"}}, {Str(next), {"y"}}}));
}

// Folders with nothing to add: the notice at most once in ten seconds; a
// folder whose only data file was refused still counts as found.
TEST_F(WorkspaceAddSamplesTest, EmptyFolderNoticeIsShownOnceInTenSeconds)
{
    PutFile(folder.File("empty1/readme.txt"), "text");
    fs::create_directory(folder.File("empty2"));
    FSSpec one = SpecOf(folder.File("empty1"));
    FSSpec two = SpecOf(folder.File("empty2"));
    EXPECT_EQ(workspace.AddFSSpec(true, one, nullptr), nullptr);
    EXPECT_EQ(workspace.AddFSSpec(true, two, nullptr), nullptr);
    EXPECT_EQ(Notices(), std::vector<std::string>{
                             "There are no data files in this directory that Qyntel can open."});
    EXPECT_TRUE(Samples().empty());
    EXPECT_TRUE(Groups().empty());
}

// File names reach the notices as they are: markers in a name are not read.
TEST_F(WorkspaceAddSamplesTest, RefusedFileNamesAreShownAsTheyAre)
{
    const std::string name = "*STR* big *URL*7.fcs";
    const std::string path = folder.File(name);
    {
        std::ofstream out(path, std::ios::binary);
        out << "FCS3.0";
    }
    fs::resize_file(path, (std::uintmax_t{1} << 31) + 16);   // sparse: no disk used
    FSSpec spec = SpecOf(path);
    FSample* sample = reinterpret_cast<FSample*>(1);
    EXPECT_EQ(workspace.AddFile(spec, sample, nullptr), kAddFileRefused);
    EXPECT_EQ(sample, nullptr);
    EXPECT_EQ(Notices(), std::vector<std::string>{"Qyntel cannot open the file \"" + name +
                                                  "\" (it is bigger than 2 GBytes in length)."});
    EXPECT_TRUE(Samples().empty());
}

// Single files by what they hold: a data file becomes a sample; a data file
// whose events lie past its end, an empty file, a text file and the old
// export format add nothing, each with one notice that names the file and
// says why.
// A damaged file whose TEXT leaves no parameter to read (found by fuzzing):
// not added, with its reason. The sample was added, and choosing its graph's
// axes among none failed an internal check whose exception left the sample
// and its node to nobody.
TEST_F(WorkspaceAddSamplesTest, AFileThatLeavesNoParameterIsNotAddedAndSaysWhy)
{
    const std::string bytes(
        "FCS2.0          58     213     214     221       0       0/$DATATYPE/I/$MODE/L/$PAR/1/$TOT/"
        "2/$BYTEORD/4,3,2,1/$P1N/P1/$P1B/16/$P1R/1024/$P1E/0,0/$P2N/P2/$P2B=16/$P2R/1024/$P2E/0,0/$S"
        "YS/CXP 2.2/$NEXTDATA/0000000222/FCS2.0  ");
    PutFile(folder.File("odd.fcs"), bytes);
    TheFailedCheckDouble().reports.clear();
    FSSpec spec = SpecOf(folder.File("odd.fcs"));
    FSample* added = nullptr;
    EXPECT_NO_THROW(added = workspace.AddFSSpec(true, spec, nullptr));
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(workspace.GetSampleMgr()->SampleCount(), 0);
    ASSERT_FALSE(Notices().empty());
    EXPECT_NE(Notices().back().find("\"odd.fcs\": its TEXT segment describes no parameter"), std::string::npos)
        << Notices().back();
}

TEST_F(WorkspaceAddSamplesTest, SingleFilesByWhatTheyHold)
{
    std::string truncated = SmallFCSBytes(50, "cut");
    const size_t whole = truncated.size();
    truncated.resize(whole - 60);
    std::string badVersion = SmallFCSBytes(3, "v");
    badVersion.replace(0, 6, "FCS9.9");
    PutFile(folder.File("whole.fcs"), SmallFCSBytes(7, "whole"));
    PutFile(folder.File("cut.fcs"), truncated);
    PutFile(folder.File("empty.fcs"), "");
    PutFile(folder.File("plain.txt"), "hello");
    PutFile(folder.File("v9.fcs"), badVersion);
    PutFile(folder.File("old.csd"), "CSDATA 1\r1,2,3\r");
    const std::string notLegal = "This is not a legal FCS file.  File ";
    struct Case {
        const char* file;
        UInt8 code;
        std::string notice;   // empty: none
    };
    const Case cases[] = {
        {"whole.fcs", kAddFileSampleAdded, ""},
        {"cut.fcs", kAddFileNothingAdded,
         notLegal + "\"cut.fcs\": the DATA segment (bytes " + std::to_string(whole - 50 * 2 * 2) + " to " +
             std::to_string(whole - 1) + ") reaches past the end of the file (the file has " +
             std::to_string(whole - 60) + " bytes); the file is truncated."},
        {"empty.fcs", kAddFileNothingAdded, notLegal + "\"empty.fcs\": the file is empty."},
        {"plain.txt", kAddFileNothingAdded,
         notLegal + "\"plain.txt\": it does not begin with \"FCS\" and is no other kind of file that Qyntel reads."},
        {"v9.fcs", kAddFileNothingAdded, notLegal + "\"v9.fcs\": its version \"FCS9.9\" is not one that Qyntel reads."},
        {"old.csd", kAddFileNothingAdded, "This version of Qyntel no longer reads this export format.  File \"old.csd\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TheNotificationDouble().Reset();
        const size_t before = Samples().size();
        FSSpec spec = SpecOf(folder.File(c.file));
        FSample* added = workspace.AddFSSpec(true, spec, nullptr);
        EXPECT_EQ(added != nullptr, c.code == kAddFileSampleAdded);
        EXPECT_EQ(Samples().size(), before + (c.code == kAddFileSampleAdded ? 1 : 0));
        EXPECT_EQ(Notices(), c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice});
        // The notice keeps its help page.
        if (!c.notice.empty() && c.notice.rfind(notLegal, 0) == 0) {
            EXPECT_EQ(TheNotificationDouble().notices.back().helpPage, "html/notify022.html");
        }
        FSample* again = reinterpret_cast<FSample*>(1);
        TheNotificationDouble().Reset();
        EXPECT_EQ(workspace.AddFile(spec, again, nullptr), c.code);
        if (c.code != kAddFileSampleAdded) {
            EXPECT_EQ(again, nullptr);
        }
    }
}

// ---- the real files ------------------------------------------------------------------------------

// $TOT of each file by the data folder's README (first data set), and the
// files it marks as negative tests.
struct ReadmeEntry {
    long tot = -1;
    bool negative = false;
};

std::map<std::string, ReadmeEntry> ReadReadme(const std::string& path)
{
    std::map<std::string, ReadmeEntry> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        std::string cell;
        while (std::getline(row, cell, '|')) {
            const size_t b = cell.find_first_not_of(' ');
            const size_t e = cell.find_last_not_of(' ');
            cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
        }
        if (cells.size() < 10 || cells[0] == "File" || cells[0].rfind("---", 0) == 0) continue;
        ReadmeEntry entry;
        try {
            entry.tot = std::stol(cells[8]);
        } catch (...) {
            continue;
        }
        entry.negative = cells[9].find("Negative test") != std::string::npos;
        out[cells[0]] = entry;
    }
    return out;
}

TEST_F(WorkspaceAddSamplesTest, TheDataFolderGivesItsGroupsAndOneSamplePerReadableFile)
{
    const std::string data = RealDataDir();
    if (data.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    const std::map<std::string, ReadmeEntry> readme = ReadReadme(data + "/fcs/README.md");
    ASSERT_GT(readme.size(), 30u);

    FSSpec spec = SpecOf(data + "/fcs");
    EXPECT_EQ(workspace.AddFSSpec(true, spec, nullptr), nullptr);

    // Every file of the folder and of compensation/ that is a readable data
    // file by the README (not a negative test) became one sample of its
    // folder's group, with $TOT events.
    std::map<std::string, std::string> groupOf;   // file -> group
    for (const auto& [file, entry] : readme) {
        if (entry.negative) continue;
        groupOf[file] = file.rfind("compensation/", 0) == 0 ? "fcs:compensation" : "fcs";
    }
    std::map<std::string, FSample*> byFile;
    for (FSample* s : Samples()) {
        const std::string path = FSSpecPath(s->GetFSSpec());
        const std::string relative = path.substr(path.find("/fcs/") + 5);
        EXPECT_TRUE(byFile.emplace(relative, s).second) << relative << " added twice";
    }
    for (const auto& [file, group] : groupOf) {
        SCOPED_TRACE(file);
        auto it = byFile.find(file);
        ASSERT_NE(it, byFile.end()) << "not added";
        EXPECT_EQ(it->second->GetNRows(), readme.at(file).tot);
        FGroup* g = workspace.GetGroupMgr()->FindByName(SString(group.c_str()));
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->ContainsSample(it->second));
    }
    // Files the README does not list as data files (README.md itself, the
    // corrupted file, the matrices of compensation/) add nothing.
    for (const auto& [file, sample] : byFile)
        EXPECT_TRUE(readme.count(file) != 0) << file << " was added but is no data file by the README";
    EXPECT_EQ(workspace.GetGroupMgr()->FindByName(SString("fcs:reference")), nullptr);
    // Files with a matrix in their keywords mark the workspace for 'AcqC'.
    EXPECT_TRUE(workspace.GetKeywordCompensation());
}

}  // namespace
