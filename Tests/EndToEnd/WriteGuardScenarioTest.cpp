// A scientist exports a tube's events, or concatenates two tubes, and in
// the save dialog picks a tube's own data file and agrees to replace it:
// the program refuses, names the file and says it is in use, writes
// nothing, and the tube still shows the events its file holds.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/TestHelpers.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace e2e;

class WriteGuardScenarioTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        KeepNotices(mNotices, mLastNotice);
    }
    // Copies of the repository's tubes in the test's folder (a fault here
    // must not reach the repository's data), added to a new workspace one
    // by one; null when a menu is missing or a tube did not come.
    FWorkspace* WorkspaceOfTubes(const std::vector<std::pair<const char*, std::string>>& inTubes)
    {
        for (const auto& [source, copy] : inTubes) std::filesystem::copy_file(FCSPath(source), OutDir() + "/" + copy);
        if (!ChooseMenu(nullptr, "File", "New")) return nullptr;
        if (!RunUntil([this]() { return FrontWorkspace() != nullptr; }, 5000)) return nullptr;
        FWorkspace* ws = FrontWorkspace();
        size_t added = 0;
        for (const auto& tube : inTubes) {
            const std::string path = OutDir() + "/" + tube.second;
            Whenever([path]() { return AnswerFileDialog(path); });
            if (!ChooseMenu(ws->GetWindow(), "File", "Add Samples…")) return nullptr;
            if (!RunUntil([ws, n = ++added]() { return SampleRows(ws).size() > n; }, 10000)) return nullptr;
        }
        RunFor(300);
        return ws;
    }
    // The save dialog answered with inPath, and Qt's question about
    // replacing the file answered Yes (*outAsked set when it came).
    static void AnswerSaveDialogReplacing(const std::string& inPath, std::shared_ptr<bool> outAsked)
    {
        Whenever([inPath]() { return AnswerFileDialog(inPath); });
        Whenever([outAsked]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return false;
            *outAsked = true;
            return ClickQtButtonTitled(box, "Yes");
        });
    }
    std::vector<std::string> FilesInOutDir() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(OutDir()))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The refusal told once, naming the tube; the tube's bytes, the folder
    // and the outline as they were; the save dialog did ask to replace.
    void ExpectRefusedLeavingAlone(FWorkspace* ws, const std::string& tube, const Bytes& before,
                                   const std::vector<std::string>& files, const std::vector<std::string>& rows,
                                   bool replaceAsked)
    {
        EXPECT_EQ(ReadFileBytes(tube), before) << "the tube's data file was written over";
        EXPECT_EQ(FilesInOutDir(), files) << "a file was written beside the tubes";
        EXPECT_EQ(SampleRows(ws), rows);
        EXPECT_TRUE(replaceAsked) << "the save dialog never asked to replace the tube's file";
        EXPECT_EQ(mNotices->size(), 1u) << ::testing::PrintToString(*mNotices);
        if (!mNotices->empty()) {
            EXPECT_NE(mNotices->front().find("File \"TubeA.fcs\": the file is in use."), std::string::npos)
                << mNotices->front();
        }
    }

    std::shared_ptr<std::vector<std::string>> mNotices = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<LWindow*> mLastNotice = std::make_shared<LWindow*>(nullptr);
};

// Export… from a tube's context menu, into the tube's own file: an export
// renamed over it would leave the sample reading the exported subset.
TEST_F(WriteGuardScenarioTest, ExportingOverATubesOwnDataFileIsRefused)
{
    if (!std::filesystem::exists(FCSPath("compensation/060909.001")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/compensation");
    FWorkspace* ws = WorkspaceOfTubes({{"compensation/060909.001", "TubeA.fcs"}});
    ASSERT_NE(ws, nullptr) << "the tube was not added";
    const std::string tubeA = OutDir() + "/TubeA.fcs";
    const Bytes before = ReadFileBytes(tubeA);
    const std::vector<std::string> rows = SampleRows(ws);
    ASSERT_EQ(rows.size(), 2u);

    const Point row = RowPoint(ws->GetSampleWidget(), 0, 130);
    ASSERT_TRUE(Hand(ClickSteps(row)));
    Whenever([]() { return ChoosePopupItem("Export"); }, 5000);
    Whenever([]() {
        LWindow* dialog = FrontModalWindow();
        return dialog != nullptr && ClickButtonTitled(dialog, "Export");
    });
    auto replaceAsked = std::make_shared<bool>(false);
    AnswerSaveDialogReplacing(tubeA, replaceAsked);
    ASSERT_TRUE(Hand({{HandStep::RightClick, row, 30}}));
    EXPECT_TRUE(RunUntil([this]() { return !mNotices->empty(); }, 20000)) << "the refusal told nothing";
    // Time for an export task to have run, had one been queued.
    RunFor(1500);

    ExpectRefusedLeavingAlone(ws, tubeA, before, {"TubeA.fcs"}, rows, *replaceAsked);
    EXPECT_TRUE(CloseWorkspace(ws));
}

// Workspace > Concatenate… of two tubes, into the first tube's file.
TEST_F(WriteGuardScenarioTest, ConcatenatingOverATubesOwnDataFileIsRefused)
{
    if (!std::filesystem::exists(FCSPath("compensation/060909.002")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/compensation");
    FWorkspace* ws =
        WorkspaceOfTubes({{"compensation/060909.001", "TubeA.fcs"}, {"compensation/060909.002", "TubeB.fcs"}});
    ASSERT_NE(ws, nullptr) << "the tubes were not added";
    const std::string tubeA = OutDir() + "/TubeA.fcs";
    const Bytes before = ReadFileBytes(tubeA);
    const std::vector<std::string> rows = SampleRows(ws);
    ASSERT_EQ(rows.size(), 3u);

    // Both tubes selected, Workspace > Concatenate…, the dialog's own button.
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Edit", "Select All"));
    Whenever([]() {
        LWindow* dialog = FrontModalWindow();
        return dialog != nullptr && ClickButtonTitled(dialog, "Concatenate");
    });
    auto replaceAsked = std::make_shared<bool>(false);
    AnswerSaveDialogReplacing(tubeA, replaceAsked);
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "Concatenate…"));
    EXPECT_TRUE(RunUntil([this]() { return !mNotices->empty(); }, 20000)) << "the refusal told nothing";
    RunFor(1500);

    ExpectRefusedLeavingAlone(ws, tubeA, before, {"TubeA.fcs", "TubeB.fcs"}, rows, *replaceAsked);
    EXPECT_TRUE(CloseWorkspace(ws));
}

}  // namespace
