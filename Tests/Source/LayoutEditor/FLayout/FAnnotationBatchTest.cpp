// A batch over real files: every panel's annotation is drawn by the 'LAnn'
// task of the graph node that panel shows, so each names its own sample.
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/UI/QYML/QYMLTextBoxes.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs a batch over three real sample files and checks that each panel's annotation names the
// sample that panel shows. The fixture joins a page view to the workspace's editor and installs
// the text translation and box drawing. The test puts one graph with an annotation on the page and
// lets MakeLayoutLoop build a panel per sample. The annotation text arrives only when the queued
// tasks have run, so the queue is drained before the recorded pictures are searched for sample
// names.
const char* const kAnnoBatchFiles[] = {"B01_KC-A-W---91-US.fcs", "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs",
                                       "FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs"};

// The annotation's list in a panel (found by its title), at any depth.
PicList* AnnoBatchFindList(PicList* list)
{
    // Null covers both a missing list and an item that is not a list, because the failed
    // dynamic_cast in the loop below passes null down. The search goes depth first, counts items
    // from 1 and returns the first match.
    if (list == nullptr) return nullptr;
    SString title;
    list->GetTitle(title);
    if (Str(title) == "Anno ParentPict") return list;
    for (SInt32 i = 1; i <= SInt32(list->GetCount()); ++i)
        if (PicList* found = AnnoBatchFindList(dynamic_cast<PicList*>(list->GetItem(i)))) return found;
    return nullptr;
}

class AnnotationBatchTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        // A manager is made only when none exists. Otherwise mTasks stays empty, and its reset in
        // TearDown leaves the existing manager alone.
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        // Install hands back the translation that was in place, which TearDown restores so that
        // later tests are unaffected.
        mOldTranslation = ObTextTranslationService::Install(nullptr);
        InstallQYMLTextBoxes();
        InstallAnnotationBoxDrawing();
        mEditor = mWorkspace->GetLayoutEditor();
        mPage = std::make_unique<FLayoutView>();
        mEditor->SetLayoutView(mPage.get());
        mPage->SetLayoutEditor(mEditor);
    }
    void TearDown() override
    {
        // Order matters here. Jobs go before the page and workspace they were made with, the
        // editor lets go of the view before it is destroyed, and the view goes before the
        // workspace that supplied the editor. Tasks are deleted through gTaskManager, so that has
        // to happen before mTasks is reset.
        MultiTaskPlaceHolder::DeleteAllJobs();
        mPage->DeleteAllDrawObjects();
        mEditor->SetLayoutView(nullptr);
        mPage.reset();
        mWorkspace.reset();
        gTaskManager->DeleteAllTasks();
        mTasks.reset();
        ObTextTranslationService::Install(mOldTranslation);
        AppWindowsTest::TearDown();
    }

    std::unique_ptr<TaskManager> mTasks;
    IObTextTranslation* mOldTranslation = nullptr;
    std::unique_ptr<FWorkspace> mWorkspace = std::make_unique<FWorkspace>();
    FLayoutEditor* mEditor = nullptr;
    std::unique_ptr<FLayoutView> mPage;
};

}  // namespace

TEST_F(AnnotationBatchTest, EachPanelsAnnotationIsDrawnByItsOwnNodesTask)
{
    std::vector<FSampleNode*> nodes;
    for (const char* file : kAnnoBatchFiles) {
        FSampleNode* node = nullptr;
        if (LoadSharedSampleFile(file, *mWorkspace, node) == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
        nodes.push_back(node);
    }
    SString name("graph");
    Rect bounds{20, 20, 220, 240};
    // The page's graph shows the first sample only. The batch has to substitute the node for the
    // other panels, and one that kept this node would name the first sample again.
    auto* item = new FLayoutItem(mPage.get(), name, bounds, nodes[0], false);
    mPage->AddDrawObject(item);
    if (item->GetAnnotationItem() == nullptr) item->CreateAnnotation();
    ASSERT_NE(item->GetAnnotationItem(), nullptr);
    // These two bits put the sample name and the event count into the annotation, the two texts
    // searched for below.
    item->SetShowFlagBits(kShowSampleName | kShowCount);
    // The panels' annotations take the page annotation's size: room for
    // every sample's text.
    std::string room;
    for (int line = 0; line < 8; ++line) room += std::string(70, 'W') + "\r";
    item->GetAnnotationItem()->SetText(room.c_str(), -1);

    LayoutInfoRec record{};
    mPage->GetLayoutInfo(record);
    // Iterating by sample gives one panel for each loaded file, which the count check after the
    // loop relies on.
    record.SetIterator(SString("Sample"));
    FLayoutStream stream(mPage->GetData(nullptr), mPage.get(), mWorkspace.get(), 0, 0);
    MultiTaskPlaceHolder job(mWorkspace.get(), nullptr, 0, SString("batch"));
    PicList panels(Rect{0, 0, 800, 600}, "panels");
    mEditor->MakeLayoutLoop(stream, &panels, &job, record);
    ASSERT_EQ(panels.GetCount(), nodes.size());

    // The limit of 1000 steps keeps a task that never finishes from hanging the test. Work left
    // over then shows up as pending tasks of the job.
    for (int i = 0; i < 1000 && gTaskManager->TaskCount() > 0; ++i) gTaskManager->DoOneTask();
    EXPECT_EQ(job.PendingTasks(), 0);
    std::set<int> namedSamples;
    for (SInt32 k = 1; k <= SInt32(panels.GetCount()); ++k) {
        SCOPED_TRACE(k);
        PicList* annotation = AnnoBatchFindList(dynamic_cast<PicList*>(panels.GetItem(k)));
        ASSERT_NE(annotation, nullptr);
        // A single item means the drawing took the placeholder's place and was not added beside
        // it.
        ASSERT_EQ(annotation->GetCount(), 1u);
        auto* drawn = dynamic_cast<Pic*>(annotation->GetItem(1));
        ASSERT_NE(drawn, nullptr);
        SString title;
        drawn->GetTitle(title);
        EXPECT_EQ(Str(title), "DrawTextBox") << "the task drew in place of the placeholder";
        const std::string text = pictest::RecordOf(*drawn);
        // Each panel names its own sample, and only that one.
        int named = -1;
        // The loop does not stop at the first match, so a text naming two samples is noticed:
        // named is then no longer -1 when the second one is found.
        for (size_t s = 0; s < nodes.size(); ++s) {
            SString sampleName;
            nodes[s]->GetName(sampleName);
            if (text.find(Str(sampleName)) != std::string::npos) {
                EXPECT_EQ(named, -1) << "two samples named";
                named = int(s);
            }
        }
        EXPECT_NE(named, -1) << text;
        namedSamples.insert(named);
        EXPECT_NE(text.find("Event Count: "), std::string::npos);
    }
    // Indices are collected in a set, so if two of the three panels named the same sample it would
    // hold fewer than 3 entries, even though each panel passed its own check.
    EXPECT_EQ(namedSamples.size(), nodes.size()) << "every panel shows another sample";
}
