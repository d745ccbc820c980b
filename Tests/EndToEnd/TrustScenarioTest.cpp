// A scientist's work kept when the place it was saved to goes away while
// the workspace is open (a share unmounted, a folder moved aside): the save
// says which file and why in words, Revert asks and then keeps the work it
// has nothing to replace with, and Save As… takes the work to a new file
// that opens again with the counts the data file gives. With the file in
// place, Revert brings the saved version back in a window of its own.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Support/TestHelpers.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace e2e;

class TrustScenarioTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        // The question of a Revert is kept too, and answered Revert.
        KeepNotices(mNotices, mLastNotice, "Revert");
    }
    // The events of the file whose two parameters lie in [low, up) each, as
    // a rectangle gate typed in those limits holds them.
    static size_t InBox(const IntegerFCS& fcs, const std::string& x, UInt32 xLow, UInt32 xUp, const std::string& y,
                        UInt32 yLow, UInt32 yUp)
    {
        const std::vector<uint32_t> xs = fcs.Values(x);
        const std::vector<uint32_t> ys = fcs.Values(y);
        size_t n = 0;
        for (size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            if (xs[i] >= xLow && xs[i] < xUp && ys[i] >= yLow && ys[i] < yUp) ++n;
        return n;
    }
    std::shared_ptr<std::vector<std::string>> mNotices = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<LWindow*> mLastNotice = std::make_shared<LWindow*>(nullptr);
};

TEST_F(TrustScenarioTest, WorkWhoseFolderWentAwayIsToldAndKeptBySaveAs)
{
    const std::string data = FCSPath("Data001.fcs");
    if (!std::filesystem::exists(data)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    const IntegerFCS fcs = ReadIntegerFCS(data);
    ASSERT_EQ(fcs.Events(), 20949u);
    const std::string small = std::to_string(InBox(fcs, "FSC-H", 300, 400, "SSC-H", 400, 500));

    FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs"});
    ASSERT_NE(ws, nullptr);
    const std::string share = OutDir() + "/Share";
    std::filesystem::create_directories(share);
    const std::string first = share + "/Run.qn";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As…", first));
    ASSERT_TRUE(RunUntil([&first]() { return std::filesystem::exists(first); }, 10000)) << "nothing written";
    RunFor(300);
    EXPECT_EQ(*mNotices, std::vector<std::string>{});

    // The share goes away; the work goes on: a gate typed on the sample's graph.
    std::filesystem::remove_all(share);
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(graph, nullptr) << "a double click on the sample opened no graph window";
    EXPECT_TRUE(TypeGateLimits(graph, "300", "400", "400", "500", "Small"));
    RunFor(800);
    ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
    RunFor(300);

    // File > Save cannot reach the file: the notice names it and says why.
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "File", "Save"));
    ASSERT_TRUE(RunUntil([this]() { return !mNotices->empty(); }, 10000)) << "a failed save told nothing";
    RunFor(300);
    ASSERT_EQ(mNotices->size(), 1u) << ::testing::PrintToString(*mNotices);
    EXPECT_NE(mNotices->front().find("File \"Run.qn\": the folder was not found."), std::string::npos)
        << mNotices->front();
    EXPECT_TRUE(ws->IsModified()) << "the unsaved work is marked saved";

    // File > Revert asks; answered Revert, it has no saved version to read
    // back, so the workspace stays with its work and says why.
    mNotices->clear();
    *mLastNotice = nullptr;
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "File", "Revert"));
    RunUntil([this]() { return mNotices->size() >= 2; }, 10000);
    RunFor(500);
    const auto& list = mApp->GetWorkspaceList();
    ASSERT_NE(std::find(list.begin(), list.end(), ws), list.end()) << "Revert closed the workspace";
    ASSERT_EQ(mNotices->size(), 2u) << ::testing::PrintToString(*mNotices);
    EXPECT_NE((*mNotices)[0].find("Discard the changes to \"Run.qn\""), std::string::npos) << (*mNotices)[0];
    EXPECT_NE((*mNotices)[1].find("The workspace was not reverted"), std::string::npos) << (*mNotices)[1];
    EXPECT_NE((*mNotices)[1].find("File \"Run.qn\": the folder was not found."), std::string::npos) << (*mNotices)[1];
    EXPECT_TRUE(ws->IsModified());

    // Save As… takes the work elsewhere, without a word.
    mNotices->clear();
    *mLastNotice = nullptr;
    const std::string kept = OutDir() + "/Kept.qn";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As…", kept));
    EXPECT_TRUE(RunUntil([&kept]() { return std::filesystem::exists(kept); }, 10000)) << "Save As wrote nothing";
    RunFor(300);
    EXPECT_EQ(*mNotices, std::vector<std::string>{});
    EXPECT_FALSE(ws->IsModified());
    ASSERT_TRUE(CloseWorkspace(ws));

    // Opened again, the gate holds the events the file puts in its limits.
    FWorkspace* opened = OpenWorkspaceFile(kept, 1);
    ASSERT_NE(opened, nullptr) << "the kept file did not open";
    std::vector<std::string> rows = SampleRows(opened);
    ASSERT_EQ(Cell(rows, RowNamed(rows, "Data.001"), "#Cells"), "20949");
    if (RowNamed(rows, "Small") < 0) ClickTriangle(opened->GetSampleWidget(), RowNamed(rows, "Data.001"));
    RunUntil([&]() { rows = SampleRows(opened); return Cell(rows, RowNamed(rows, "Small"), "#Cells") == small; }, 10000);
    EXPECT_EQ(Cell(rows, RowNamed(rows, "Small"), "#Cells"), small);
    EXPECT_EQ(*mNotices, std::vector<std::string>{});
    EXPECT_TRUE(CloseWorkspace(opened));
}

// File > Revert on a workspace whose file is there: asked and answered, the
// saved version comes back in a window of its own, without the gate made
// since, showing the file's count.
TEST_F(TrustScenarioTest, RevertShowsTheSavedVersionInItsWindow)
{
    const std::string data = FCSPath("Data001.fcs");
    if (!std::filesystem::exists(data)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs"});
    ASSERT_NE(ws, nullptr);
    const std::string path = OutDir() + "/Run.qn";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As…", path));
    ASSERT_TRUE(RunUntil([&path]() { return std::filesystem::exists(path); }, 10000)) << "nothing written";
    RunFor(300);
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(TypeGateLimits(graph, "300", "400", "400", "500", "Unsaved"));
    RunFor(800);
    ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
    RunFor(300);
    ASSERT_TRUE(ws->IsModified());

    mNotices->clear();
    *mLastNotice = nullptr;
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "File", "Revert"));
    // The modified workspace is gone (its address may come back for the new one).
    FWorkspace* reverted = nullptr;
    RunUntil([this, &reverted]() {
        reverted = nullptr;
        for (FWorkspace* open : mApp->GetWorkspaceList())
            if (!open->IsModified() && open->GetWindow() != nullptr && open->GetWindow()->IsVisible()) reverted = open;
        return reverted != nullptr;
    }, 10000);
    RunFor(500);
    ASSERT_EQ(mNotices->size(), 1u) << ::testing::PrintToString(*mNotices);
    EXPECT_NE(mNotices->front().find("Discard the changes to \"Run.qn\""), std::string::npos) << mNotices->front();
    ASSERT_NE(reverted, nullptr) << "no window shows the reverted workspace";
    EXPECT_EQ(mApp->GetWorkspaceList().size(), 1u);
    std::vector<std::string> rows = SampleRows(reverted);
    EXPECT_EQ(Cell(rows, RowNamed(rows, "Data.001"), "#Cells"), "20949");
    ClickTriangle(reverted->GetSampleWidget(), RowNamed(rows, "Data.001"));
    RunFor(500);
    EXPECT_LT(RowNamed(SampleRows(reverted), "Unsaved"), 0) << "the gate made after the save came back";
    EXPECT_FALSE(reverted->IsModified());
    EXPECT_TRUE(CloseWorkspace(reverted));
}

}  // namespace
