// The realias list of a workspace: entries moved to the end on a new
// location, lookups of the realiased samples' files with their memo, and
// the "FileRealiases" element (bytes pinned).
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/FCSAndRelated/FCSStream.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Renders each entry as dotted text in list order, so one comparison checks order, duplicates and
// all three parts of an id: SampleIDT{0, 5, 12} reads "0.5.12".
std::vector<std::string> Entries(const FWorkspace& w)
{
    std::vector<std::string> out;
    const SampleIDTArray& list = w.GetRealiases();
    for (SInt32 i = 0; i < list.GetCount(); ++i) {
        SString text;
        out.push_back(Str(list[i].ConvertToString(text)));
    }
    return out;
}

class WorkspaceRealiasTest : public ::testing::Test {
protected:
    // Runs after the members below are constructed, so the workspace already exists when the
    // doubles go in.
    void SetUp() override { InstallServiceDoubles(); }

    // An empty file of that name in a folder of the test's own.
    std::string File(const char* name)
    {
        // The folder is made on the first call only. The process id keeps test processes running
        // side by side apart; tests in one process reuse the name, which works because TearDown
        // removes the folder.
        if (folder.empty()) {
            folder = ::testing::TempDir() + "wf_realias_" + std::to_string(::getpid());
            std::filesystem::create_directories(folder);
        }
        const std::string path = folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is on disk before
        // its path is used.
        std::ofstream(path) << "x";
        return path;
    }
    void TearDown() override
    {
        // A test that never called File has no folder, and nothing is removed.
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    static FSSpec Spec(const std::string& path)
    {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        return spec;
    }

    // A listed sample whose file is at path.
    FSample* NewSample(UInt32 number, const std::string& path)
    {
        auto* s = new FSample(&workspace);
        s->SetSampleID(0, 0, static_cast<SInt32>(number));
        s->SetSpecAndAlias(Spec(path));
        // The pointer is not kept: the node is reached later through the sample's GetNode.
        new FSampleNode(s, SString("S"), &workspace);
        workspace.GetSampleMgr()->Add(s);
        return s;
    }

    std::string folder;
    // Declared before the workspace, so it is constructed first and destroyed last.
    TaskManager manager;
    FWorkspace workspace;
};

}  // namespace

TEST_F(WorkspaceRealiasTest, LocatingASampleAgainMovesItsEntryToTheEnd)
{
    EXPECT_EQ(workspace.GetNRealiases(), 0);
    workspace.AddNewRealiasedSampleID(SampleIDT{0, 0, 12});
    workspace.AddNewRealiasedSampleID(SampleIDT{0, 0, 13});
    workspace.AddNewRealiasedSampleID(SampleIDT{0, 0, 14});
    // Entries are told apart by the sample number alone.
    workspace.AddNewRealiasedSampleID(SampleIDT{0, 5, 12});
    // The new id replaces 0.0.12 as a whole, middle part included, and stands last; the count
    // stays at 3.
    EXPECT_EQ(Entries(workspace), (std::vector<std::string>{"0.0.13", "0.0.14", "0.5.12"}));
    workspace.AddNewRealiasedSampleID(SampleIDT{0, 0, 14});
    EXPECT_EQ(Entries(workspace), (std::vector<std::string>{"0.0.13", "0.5.12", "0.0.14"}));
    EXPECT_EQ(workspace.GetNRealiases(), 3);
}

TEST_F(WorkspaceRealiasTest, LookupGivesTheSamplesCurrentFileAndKeepsAMemo)
{
    FSample* a = NewSample(1, File("a.fcs"));
    NewSample(2, File("b.fcs"));
    // Entries 1, 9 and 2 take indexes 0, 1 and 2; the lookups below go by index, not by sample
    // number.
    workspace.AddNewRealiasedSampleID(SampleIDT{0, 0, 1});
    workspace.AddNewRealiasedSampleID(SampleIDT{0, 0, 9});   // no such sample
    workspace.AddNewRealiasedSampleID(SampleIDT{0, 0, 2});
    // Adding entries does not touch the memo: -1 and 0 mean that no lookup has been made.
    EXPECT_EQ(workspace.GetLastRealiasIndex(), -1);
    EXPECT_EQ(workspace.GetLastRealiasCriterion(), 0);

    // The sample's location as it is now, not as it was when added.
    const FSSpec moved = Spec(File("moved.fcs"));
    a->SetSpecAndAlias(moved);
    FSSpec out;
    // The second argument is the index in the list, the third a criterion that the memo hands
    // back.
    ASSERT_TRUE(workspace.GetRealiasedSampleFSpec(out, 0, 2));
    EXPECT_EQ(FSSpecPath(out), FSSpecPath(moved));
    EXPECT_EQ(workspace.GetLastRealiasIndex(), 0);
    EXPECT_EQ(workspace.GetLastRealiasCriterion(), 2);

    // A sample that is gone: false, but the memo records the lookup.
    FSSpec untouched = out;
    EXPECT_FALSE(workspace.GetRealiasedSampleFSpec(out, 1, 3));
    EXPECT_EQ(FSSpecPath(out), FSSpecPath(untouched));
    EXPECT_EQ(workspace.GetLastRealiasIndex(), 1);
    EXPECT_EQ(workspace.GetLastRealiasCriterion(), 3);

    // Outside the list: false, and the memo stays.
    for (SInt16 index : {SInt16(-1), SInt16(3), SInt16(200)}) {
        SCOPED_TRACE(index);
        // Index 3 is one past the last entry. The criterion 1 differs from the remembered 3, so a
        // memo written by mistake would show.
        EXPECT_FALSE(workspace.GetRealiasedSampleFSpec(out, index, 1));
        EXPECT_EQ(workspace.GetLastRealiasIndex(), 1);
        EXPECT_EQ(workspace.GetLastRealiasCriterion(), 3);
    }
    // Clears the memo alone; the three entries stay.
    workspace.ResetRealiasIndex();
    EXPECT_EQ(workspace.GetLastRealiasIndex(), -1);
    EXPECT_EQ(workspace.GetLastRealiasCriterion(), 0);
    EXPECT_EQ(workspace.GetNRealiases(), 3);
}

TEST_F(WorkspaceRealiasTest, XMLFormHoldsOneSampleIDElementPerEntry)
{
    // An empty list gives no element at all, not an empty one.
    EXPECT_EQ(workspace.SaveRealiasingToXML(), nullptr);

    workspace.AddNewRealiasedSampleID(SampleIDT{0, 0, 12});
    workspace.AddNewRealiasedSampleID(SampleIDT{1, 2, 3});
    // The caller owns the returned element.
    std::unique_ptr<SXMLElement> element(workspace.SaveRealiasingToXML());
    ASSERT_NE(element, nullptr);
    SString text;
    element->StreamTo(text);
    EXPECT_EQ(Str(text), "<FileRealiases>\r <sampleID>0.0.12</sampleID>\r <sampleID>1.2.3</sampleID>\r</FileRealiases>\r");

    FWorkspace other;
    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(text));
    EXPECT_EQ(other.GetRealiasingFromXML(&parsed), 0);
    EXPECT_EQ(Entries(other), Entries(workspace));
}

TEST_F(WorkspaceRealiasTest, ReadingAppendsEveryEntryAsItStands)
{
    EXPECT_EQ(workspace.GetRealiasingFromXML(nullptr), 0);
    EXPECT_EQ(workspace.GetNRealiases(), 0);

    // This entry is there before reading, to show that the 0.0.5 read below neither replaces nor
    // moves it, as AddNewRealiasedSampleID would.
    workspace.AddNewRealiasedSampleID(SampleIDT{0, 0, 5});
    SString text("<FileRealiases><sampleID>1.2</sampleID><other>0.0.7</other>"
                 "<sampleID>0.0.12</sampleID><sampleID>0.0.12</sampleID><sampleID>0.0.5</sampleID>"
                 "<sampleID/></FileRealiases>\r");
    SXMLElement element;
    ASSERT_TRUE(element.StreamFrom(text));
    EXPECT_EQ(workspace.GetRealiasingFromXML(&element), 0);
    // Missing parts read as 0; duplicates stay; other children are not read.
    EXPECT_EQ(Entries(workspace),
              (std::vector<std::string>{"0.0.5", "1.2.0", "0.0.12", "0.0.12", "0.0.5", "0.0.0"}));
}

// A newer entry whose sample was deleted does not end the search: the file
// is still found beside the file of an older entry, without asking anybody.
TEST_F(WorkspaceRealiasTest, SearchGoesOnPastEntriesWhoseSampleIsGone)
{
    FCSRelocationService::Install(&TheFCSRelocationDouble());
    auto data = [](const char* btim, const char* fil) {
        FCSFixture f;
        f.keywords = ListModeKeywords(2, 2, 16, "1,2");
        f.keywords.push_back({"$DATE", "01-JAN-2020"});
        f.keywords.push_back({"$BTIM", btim});
        f.keywords.push_back({"$FIL", fil});
        // The explicit length is needed: the data holds zero bytes, and a plain C string would end
        // at the first.
        f.data = std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8);
        return BuildFCS(f);
    };
    auto put = [this](const std::string& relative, const std::string& bytes) {
        // Called only for its side effect: it sets and creates the folder that the next line
        // builds on.
        File("x");
        const std::string path = folder + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, BytesOf(bytes));
        return path;
    };
    auto known = [this](UInt32 number, const std::string& path) {
        auto* s = new FSample(&workspace);
        s->SetSpecAndAlias(Spec(path));
        // The file must still be at this path: the sample is read once here, before the folder is
        // renamed.
        EXPECT_EQ(s->Reload(false), 0);
        s->SetSampleID(0, 0, static_cast<SInt32>(number));
        new FSampleNode(s, SString("S"), &workspace);
        workspace.GetSampleMgr()->Add(s);
        return s;
    };
    FSample* a = known(1, put("old/a.fcs", data("10:00:00", "a.fcs")));
    FSample* b = known(2, put("old/b.fcs", data("11:00:00", "b.fcs")));
    FSample* gone = known(3, put("old/c.fcs", data("12:00:00", "c.fcs")));
    // All three stored paths go stale at once. Only a is given its new place, so b can be found
    // only by way of a's entry.
    std::filesystem::rename(folder + "/old", folder + "/new");
    a->SetSpecAndAlias(Spec(folder + "/new/a.fcs"));
    workspace.AddNewRealiasedSampleID(a->GetSampleID());
    workspace.AddNewRealiasedSampleID(gone->GetSampleID());
    // Deleted after its entry was added, so the newest entry, index 1, now names no sample.
    gone->GetNode()->Delete();
    FSSpec none;
    // Makes sure the newest entry really leads nowhere; otherwise the reload below would not show
    // the search going on to index 0.
    ASSERT_FALSE(workspace.GetRealiasedSampleFSpec(none, 1, 0));

    // b still points to old/b.fcs, which is gone; the search passes index 1, takes new/a.fcs from
    // index 0 and finds b.fcs in the same folder.
    ASSERT_EQ(b->Reload(true), 0);
    EXPECT_EQ(FSSpecPath(b->GetFSSpec()), FSSpecPath(Spec(folder + "/new/b.fcs")));
    // The double records what it is asked, so an empty list shows that the file was found without
    // a question.
    EXPECT_TRUE(TheFCSRelocationDouble().asked.empty());
    EXPECT_EQ(workspace.GetNRealiases(), 2);
}
