// Batch iteration of the layout editor: stepping through the values, the
// samples an item shows on each page, the iteration texts put back after a
// batch, and the grid of panels a batch into a new layout makes.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Platform/QuickTime/QTMovie.h"
#include "SClass/SMovie/SMovie.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Source/LayoutEditor/LayoutEditorWindowFixture.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The editor's page, noting where a batch inserts the template.
class BatchIterationView : public FLayoutView {
public:
    // Notes the offset and the value being iterated at that moment, and inserts nothing. The value
    // has to be read here, since the batch moves on to the next one afterwards.
    ObDraw* InsertItemsOffset(char**, SInt16 dh, SInt16 dv, bool) override
    {
        SString value;
        GetIterationValue(value);
        inserted.push_back({dh, dv, Str(value)});
        return nullptr;
    }
    struct Insertion {
        SInt16 dh, dv;
        std::string value;
        // Lets whole lists of insertions be compared at once, which checks their number and order
        // together with their places.
        bool operator==(const Insertion& o) const { return dh == o.dh && dv == o.dv && value == o.value; }
    };
    std::vector<Insertion> inserted;
};

class LayoutBatchIterationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor = std::make_unique<FLayoutEditor>(nullptr, &workspace);
        view = new BatchIterationView;
        editor->SetLayoutView(view);
    }
    void TearDown() override
    {
        // The editor goes before the page it points at; the test made the page with new and
        // deletes it itself.
        editor.reset();
        delete view;
    }
    FSample* Add(const char* name, const wssample::HeaderKeywords& keywords = {})
    {
        return wssample::AddBareSample(workspace, name, keywords);
    }
    // The reset comes last, so the next step starts from the first value of the iteration just
    // set.
    void Iterate(const char* attribute, const char* discriminator)
    {
        editor->SetIterationAttribute(SString(attribute));
        editor->SetDiscriminator(SString(discriminator));
        editor->ResetIterationValue();
    }
    // Collects the value after each successful step, starting from wherever the editor stands.
    // Without a group the steps run over the samples of the whole workspace. The limit of 100 ends
    // a loop that never finishes, and the comparison then fails instead of hanging.
    std::vector<std::string> StepAll(SString* group = nullptr)
    {
        std::vector<std::string> seen;
        while (editor->IncrementIterationValue(group) && seen.size() < 100) {
            SString value;
            editor->GetIterationValue(value);
            seen.push_back(Str(value));
        }
        return seen;
    }
    // Gives the name of the sample that an item made for templateSample shows on the current page,
    // or "-" when there is none. Under every-nth iteration batchID is the item's place in the
    // block, counted from 1; the keyword tests pass 0.
    std::string Shown(FSample* templateSample, UInt32 batchID, bool useSample = false)
    {
        SampleIDT id = templateSample->GetSampleID();
        id.batchID = batchID;
        SString path;
        SStringArray parameters;
        SampleArray out;
        editor->GetBatchSamples(id, useSample, path, parameters, out, 0);
        if (out.GetCount() == 0) return "-";
        SString name;
        out[0]->GetDescriptor(name);
        return Str(name);
    }
    // Puts the page on a value directly, without stepping, so cases can visit the pages in any
    // order.
    void Show(const char* value)
    {
        editor->PokeIterationValue(SString(value));
    }

    FWorkspace workspace;
    std::unique_ptr<FLayoutEditor> editor;
    BatchIterationView* view = nullptr;
};

}  // namespace

// Seven samples in blocks of three start pages at 1, 4 and 7. An item shows the sample at the
// page's number plus its place less 1: on page 4 the third item shows 4 + 3 - 1 = 6, S6. On page 7
// the second would be the eighth sample, which does not exist, so nothing is shown.
TEST_F(LayoutBatchIterationTest, EveryNthStepsByBlocksAndEachItemShowsItsPlaceInTheBlock)
{
    std::vector<FSample*> s;
    for (const char* name : {"S1", "S2", "S3", "S4", "S5", "S6", "S7"}) s.push_back(Add(name));
    Iterate("*IterateByNth*", "3");
    EXPECT_EQ(StepAll(), (std::vector<std::string>{"1: S1", "4: S4", "7: S7"}));

    const struct {
        const char* page;
        UInt32 batchID;
        const char* shown;
    } cases[] = {
        {"1: S1", 1, "S1"}, {"1: S1", 3, "S3"}, {"4: S4", 1, "S4"}, {"4: S4", 2, "S5"},
        {"4: S4", 3, "S6"}, {"7: S7", 1, "S7"}, {"7: S7", 2, "-"},   // past the group's end
    };
    for (const auto& c : cases) {
        Show(c.page);
        EXPECT_EQ(Shown(s[0], c.batchID), c.shown) << c.page << " batch " << c.batchID;
    }
    // Not iterating, or told to use it: the template's own sample.
    Show("Off");
    EXPECT_EQ(Shown(s[2], 1), "S3");
    Show("4: S4");
    // With useSample set, the item keeps its own sample S3 although the page stands on the block
    // from S4 on.
    EXPECT_EQ(Shown(s[2], 1, true), "S3");
}

// The page chooses the value of TUBE and the item's own PANEL chooses among the samples that have
// it. An item made for a1 has PANEL A, so on page T2 it shows a2 and not b2.
TEST_F(LayoutBatchIterationTest, KeywordPagesShowTheSampleOfTheValueThatSharesTheMatchingKeywords)
{
    FSample* a1 = Add("a1", {{"TUBE", "T1"}, {"PANEL", "A"}});
    Add("b1", {{"TUBE", "T1"}, {"PANEL", "B"}});
    Add("a2", {{"TUBE", "T2"}, {"PANEL", "A"}});
    FSample* b2 = Add("b2", {{"TUBE", "T2"}, {"PANEL", "B"}});
    Add("x3", {{"PANEL", "A"}});   // no TUBE: no value of its own

    const struct {
        const char* discriminator;
        FSample* item;
        const char* page;
        const char* shown;
    } cases[] = {
        {"PANEL", a1, "T2", "a2"}, {"PANEL", b2, "T1", "b1"}, {"PANEL", b2, "T2", "b2"},
        // Without matching keywords the first sample of the value.
        {"", b2, "T1", "a1"},
        {"", a1, "T2", "a2"},
    };
    for (const auto& c : cases) {
        Iterate("TUBE", c.discriminator);
        // The sample x3 has no TUBE and adds no page. Stepping to the end also leaves the editor
        // past the last value, so Show places it again.
        EXPECT_EQ(StepAll(), (std::vector<std::string>{"T1", "T2"}));
        Show(c.page);
        EXPECT_EQ(Shown(c.item, 0), c.shown) << c.discriminator << " " << c.page;
    }
}

// The group gets c before a, yet the steps give 1 and then 3, so the order is that of the
// workspace's samples. The value 2 is skipped because b is not in the group.
TEST_F(LayoutBatchIterationTest, StepsRunInTheBatchGroupAndStopAfterTheLastValue)
{
    FSample* a = Add("a", {{"TUBE", "1"}});
    Add("b", {{"TUBE", "2"}});
    FSample* c = Add("c", {{"TUBE", "3"}});
    SString name("Ends");
    FGroup* ends = workspace.CreateNewGroup(name);
    ends->Add(c->GetSampleID());
    ends->Add(a->GetSampleID());
    Iterate("TUBE", "");
    EXPECT_EQ(StepAll(&name), (std::vector<std::string>{"1", "3"}));
    // The first run used up the values. Without a reset the next one would find none left,
    // whichever group it is given.
    editor->ResetIterationValue();
    EXPECT_EQ(StepAll(), (std::vector<std::string>{"1", "2", "3"}));
    SString nobody("Nobody");
    editor->ResetIterationValue();
    // A group name that does not exist gives no steps, rather than falling back to the whole
    // workspace.
    EXPECT_TRUE(StepAll(&nobody).empty());
}

TEST_F(LayoutBatchIterationTest, TheSavedIterationTextsComeBackAfterAnError)
{
    Add("a", {{"TUBE", "T1"}});
    Iterate("TUBE", "PANEL");
    Show("T1");
    try {
        // The saver notes the three texts here and puts them back in its destructor, which runs
        // while the exception leaves the block. The iteration is changed after that, so the values
        // to restore differ from the ones in use at the throw.
        StIterationInfoSaver saved(editor.get());
        Iterate("*IterateByNth*", "2");
        ASSERT_TRUE(editor->IncrementIterationValue(nullptr));
        Throw_(12047);
    } catch (const LException&) {
    }
    SString attribute, discriminator, value;
    editor->GetIterationAttribute(attribute);
    editor->GetDiscriminator(discriminator);
    editor->GetIterationValue(value);
    // The value T1 comes back as well, so the page shows the same sample as before the batch.
    EXPECT_EQ(Str(attribute) + "|" + Str(discriminator) + "|" + Str(value), "TUBE|PANEL|T1");
}

TEST_F(LayoutBatchIterationTest, AValueLongerThanTheRecordHoldsStopsTheBatch)
{
    const std::string longValue(130, 'v');
    Add("a", {{"TUBE", longValue}});
    Iterate("TUBE", "");
    // Emptied first, so the one report counted below comes from this step.
    TheFailedCheckDouble().reports.clear();
    EXPECT_THROW(editor->IncrementIterationValue(nullptr), LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    TheFailedCheckDouble().reports.clear();
}

// The count gives the columns or the rows, and the other side follows from the number of panels,
// rounded up. Ten panels in 4 columns need 3 rows; filled down, the tenth (index 9) stands in
// column 9 / 3 = 3, row 0. With 4 rows filled across there are 3 columns, so the tenth starts row
// 3.
TEST_F(LayoutBatchIterationTest, ANewLayoutPutsThePanelsOnTheChosenGrid)
{
    for (int i = 1; i <= 10; ++i) Add(("P" + std::to_string(i)).c_str());
    using Cells = std::vector<std::pair<int, int>>;   // column, row of each panel in order
    const struct {
        const char* what;
        UInt32 flags;
        SInt32 lines;
        Cells cells;
    } cases[] = {
        {"4 columns filled across", kLayoutTileAcross | kLayoutSizeByColumns, 4,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}}},
        {"4 rows filled down", 0, 4,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}}},
        {"4 columns filled down", kLayoutSizeByColumns, 4,
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {3, 0}}},
        {"4 rows filled across", kLayoutTileAcross, 4,
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 3}}},
        {"no count: one row", 0, 0,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
    };
    for (const auto& c : cases) {
        // The batch runs over another iteration, Sample, and must put these texts back at the end.
        Iterate("TUBE", "KEEP");   // what the template iterated before
        view->inserted.clear();
        LayoutInfoRec record{};
        record.SetIterator(SString("Sample"));
        record.layoutFlags = c.flags;
        record.defaultColumns = c.lines;
        SInt32 count = 0;
        char bytes[4] = {};
        char* data = bytes;
        editor->BatchLayoutLoop(&data, record, 120, 90, count);
        EXPECT_EQ(count, 10) << c.what;
        // Cells become offsets by the panel size of 120 by 90. In the first case the sixth panel
        // is in column 1, row 1, so it goes to 120 across and 90 down with the value P6.
        std::vector<BatchIterationView::Insertion> expected;
        for (size_t i = 0; i < c.cells.size(); ++i)
            expected.push_back({SInt16(120 * c.cells[i].first), SInt16(90 * c.cells[i].second),
                                "P" + std::to_string(i + 1)});
        EXPECT_EQ(view->inserted, expected) << c.what;
        SString attribute, discriminator;
        editor->GetIterationAttribute(attribute);
        editor->GetDiscriminator(discriminator);
        EXPECT_EQ(Str(attribute) + "|" + Str(discriminator), "TUBE|KEEP") << c.what;
        EXPECT_FALSE(editor->GetForcePlaceholders()) << c.what;
    }
}

// Samples of the same name share one value, so the second case makes three panels from five
// samples, in the order the names first appear. Two names are doubled there, yet the person is
// told once for the batch and not once a name.
TEST_F(LayoutBatchIterationTest, ABatchGivesOnePanelPerValueAndTellsOfSameNamedSamplesOnce)
{
    const struct {
        std::vector<const char*> names;
        std::vector<std::string> panels;
        size_t notices;
    } cases[] = {
        {{"a", "b", "c"}, {"a", "b", "c"}, 0},
        {{"a", "b", "a", "c", "b"}, {"a", "b", "c"}, 1},
        {{"x", "x", "x", "x"}, {"x"}, 1},
    };
    for (const auto& c : cases) {
        // A fresh workspace for each case, so names from an earlier case cannot count as doubles.
        FWorkspace ws;
        for (const char* name : c.names) wssample::AddBareSample(ws, name, {});
        // The page is declared before the editor, so it is destroyed after the editor that points
        // at it.
        BatchIterationView page;
        FLayoutEditor batch(nullptr, &ws);
        batch.SetLayoutView(&page);
        LayoutInfoRec record{};
        record.SetIterator(SString("Sample"));
        record.defaultColumns = 1;
        SInt32 count = 0;
        char bytes[4] = {};
        char* data = bytes;
        TheNotificationDouble().notices.clear();
        batch.BatchLayoutLoop(&data, record, 100, 100, count);
        std::vector<std::string> values;
        for (const auto& inserted : page.inserted) values.push_back(inserted.value);
        EXPECT_EQ(values, c.panels) << c.names.size() << " samples";
        EXPECT_EQ(count, SInt32(c.panels.size())) << c.names.size() << " samples";
        EXPECT_EQ(TheNotificationDouble().notices.size(), c.notices) << c.names.size() << " samples";
    }
    TheNotificationDouble().notices.clear();
}

TEST(LayoutBatchRealFiles, EveryNthPagesShowTheFileAtTheirPlaceInTheGroup)
{
    // Without the sample files the test is left out or fails, by the rule of the macro, and does
    // not pass unnoticed.
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FWorkspace workspace;
    std::vector<FSample*> files;
    for (const char* file : {"B01_KC-A-W---91-US.fcs", "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs",
                             "System_II_listmode_with_extra_info_in_bits_D10-D15.LMD", "cyflow_cube_8.fcs",
                             "Beckman_Coulter_-_Cytomics_FC500.LMD"}) {
        FSampleNode* node = nullptr;
        FSample* sample = LoadSharedSampleFile(file, workspace, node);
        if (sample == nullptr) QY_FAIL_OR_SKIP_MISSING(file << " absent");
        files.push_back(sample);
    }
    BatchIterationView view;
    FLayoutEditor editor(nullptr, &workspace);
    editor.SetLayoutView(&view);
    const SInt32 n = SInt32(files.size());
    for (SInt32 every = 1; every <= 3; ++every) {
        SString discriminator;
        // The step is appended as a number, since the discriminator holds it as text.
        discriminator.Append(every);
        editor.SetIterationAttribute(SString("*IterateByNth*"));
        editor.SetDiscriminator(discriminator);
        editor.ResetIterationValue();
        SInt32 page = 0;
        while (editor.IncrementIterationValue(nullptr)) {
            for (SInt32 place = 1; place <= every; ++place) {
                // The template's sample is the first file on each page. What is shown must follow
                // from the page and the place alone.
                SampleIDT id = files[0]->GetSampleID();
                id.batchID = UInt32(place);
                SString path;
                SStringArray parameters;
                SampleArray out;
                editor.GetBatchSamples(id, false, path, parameters, out, 0);
                // Pages count from 0 here and places from 1. In steps of 3, page 1 and place 2
                // give 1 * 3 + 2 - 1 = 4, the fifth file; place 3 gives 5, past the last of five
                // files, so nothing is shown.
                const SInt32 at = page * every + place - 1;   // the file this place shows
                if (at < n) {
                    ASSERT_EQ(out.GetCount(), 1) << "every " << every << " page " << page << " place " << place;
                    EXPECT_EQ(out[0], files[size_t(at)]) << "every " << every << " page " << page;
                } else {
                    EXPECT_EQ(out.GetCount(), 0);
                }
            }
            ++page;
        }
        // A last block that is not full still makes a page: five files in steps of 2 give 3 pages.
        EXPECT_EQ(page, SInt32(std::ceil(double(n) / every))) << "every " << every;
    }
}

TEST(LayoutBatchRealFiles, KeywordPagesGiveTheDistinctValuesOfTheGroupInSampleOrder)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    const char* const names[] = {"B01_KC-A-W---91-US.fcs", "System_II_listmode_with_extra_info_in_bits_D10-D15.LMD",
                                 "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", "Beckman_Coulter_-_Cytomics_FC500.LMD",
                                 "cyflow_cube_8.fcs"};
    FWorkspace workspace;
    std::vector<FSample*> files;
    std::vector<FCSRealFiles::Json> references;
    for (const char* file : names) {
        FSampleNode* node = nullptr;
        FSample* sample = LoadSharedSampleFile(file, workspace, node);
        if (sample == nullptr) QY_FAIL_OR_SKIP_MISSING(file << " absent");
        files.push_back(sample);
        FCSRealFiles::Json ref;
        // The expected values come from a reference file beside the sample and not from the loaded
        // sample, so a keyword misread on loading shows up as well.
        const std::string text = FCSRealFiles::ReadFile(RealDataDir() + "/fcs/reference/" + file + ".json");
        ASSERT_TRUE(FCSRealFiles::JsonReader(text).Read(ref)) << file;
        references.push_back(std::move(ref));
    }
    // The group lists the files backwards; pages follow the samples' order.
    SString groupName("Instruments");
    FGroup* group = workspace.CreateNewGroup(groupName);
    // Reversed on purpose: a step that followed the group's own order would give the values
    // backwards and fail.
    for (auto f = files.rbegin(); f != files.rend(); ++f) group->Add((*f)->GetSampleID());

    BatchIterationView view;
    FLayoutEditor editor(nullptr, &workspace);
    editor.SetLayoutView(&view);
    for (const char* keyword : {"$CYT", "TESTNAME"}) {
        SCOPED_TRACE(keyword);
        std::vector<std::string> expected;
        for (const FCSRealFiles::Json& ref : references) {
            const FCSRealFiles::Json* value = ref.Find("datasets")->items.at(0).Find("keywords")->Find(keyword);
            // A file without the keyword, or with an empty value, makes no page.
            if (value == nullptr || value->text.empty()) continue;
            // A value seen before is not added again, so the list holds each value where it first
            // appears.
            if (std::find(expected.begin(), expected.end(), value->text) == expected.end())
                expected.push_back(value->text);
        }
        // With fewer than two values the order could not be told, and the test would prove little.
        ASSERT_GE(expected.size(), 2u);
        editor.SetIterationAttribute(SString(keyword));
        editor.SetDiscriminator(SString(""));
        editor.ResetIterationValue();
        std::vector<std::string> seen;
        while (editor.IncrementIterationValue(&groupName) && seen.size() < 20) {
            SString value;
            editor.GetIterationValue(value);
            seen.emplace_back(value.Data(), size_t(value.Length()));
        }
        EXPECT_EQ(seen, expected);
    }
}

// ---- panels to the batch output window and to printed pages ----------------------------------

namespace {

// Runs whole batches through the editor and its background jobs. The template is two boxes in a
// stream, the workspace has the samples P1 to P5, and the batch output is made in idle time, so a
// test calls Idle a few times before it looks at the result.
class LayoutBatchOutputTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        // An existing task manager is used as it is; the fixture makes its own when there is none,
        // and TearDown then frees just that one.
        if (gTaskManager == nullptr) fTasks = std::make_unique<TaskManager>();
        ThePrintDialogDouble().Reset();
        for (int i = 1; i <= 5; ++i) wssample::AddBareSample(workspace, ("P" + std::to_string(i)).c_str());
        editor = std::make_unique<FLayoutEditor>(nullptr, &workspace);
        view = new BatchIterationView;
        editor->SetLayoutView(view);
        editor->SetIterationAttribute(SString("Sample"));
        // A template of two boxes.
        stream = std::make_unique<FLayoutStream>(preferences, &workspace);
        for (SInt16 k = 0; k < 2; ++k) {
            auto* box = new ObRectangle(view);
            // A Rect takes top, left, bottom, right, so the second box stands below the first: 10
            // to 110 and 120 to 220.
            box->SetBounds(Rect{SInt16(10 + 110 * k), 10, SInt16(110 + 110 * k), 110});
            box->SetDrawView(view);
            stream->AppendItem(box);
        }
    }
    void TearDown() override
    {
        // Jobs and output windows go first, while the stream, the editor and the page they may
        // still use are alive. The tasks are emptied before the task manager is freed.
        MultiTaskPlaceHolder::DeleteAllJobs();
        SPicListController::CloseAll();
        stream.reset();
        editor.reset();
        delete view;
        gTaskManager->DeleteAllTasks();
        fTasks.reset();
        ThePrintDialogDouble().Reset();
        AnsweredDialogsTest::TearDown();
    }
    // Gives the periodical objects one turn, as the event loop would when nothing happens.
    static void Idle()
    {
        EventRecord e{};
        LPeriodical::DevoteTimeToIdlers(e);
    }
    // The template's boxes stored as the layout "Template", selected in the
    // editor's list.
    void StoreTemplate(const LayoutInfoRec& info)
    {
        // A second stream with the given info takes copies of the boxes, so the fixture's own
        // stream stays usable for the batch.
        FLayoutStream stored(preferences, info, &workspace);
        ObDraw* box = nullptr;
        // Reading starts where the stream stands, so it is rewound first.
        stream->Reset();
        while (stream->NextItem(box)) box->PutSelf(&stored, nullptr);
        layouteditorwindow::InsertStoredLayout(*editor, stored, "Template");
    }
    // Sets a flag in the stored record of the first layout.
    void GetRecordAndSetFlag(UInt32 flag)
    {
        DataListElement e{};
        editor->GetRecord(0, e);
        LayoutInfoRec info;
        FLayoutStream::LayoutInfoPeek(e.payload, info);
        // The info is copied out, changed and written back into the same payload. The flag is
        // added to those already there, and the rest of the stored layout is left alone.
        info.layoutFlags |= flag;
        FLayoutStream::OverwriteInfoRec(e.payload, &info);
    }
    // A batch over the samples in one column, without header and footer, with the given number of
    // panels on a page.
    static LayoutInfoRec Batch(SInt32 panels)
    {
        LayoutInfoRec r{};
        r.SetIterator(SString("Sample"));
        r.batchPanelsPerPage = panels;
        r.defaultColumns = 1;
        r.layoutFlags = kLayoutBatchHideHeader | kLayoutBatchHideFooter;
        return r;
    }

    std::unique_ptr<TaskManager> fTasks;
    GenericPreferences preferences;
    FWorkspace workspace;
    std::unique_ptr<FLayoutEditor> editor;
    BatchIterationView* view = nullptr;
    std::unique_ptr<FLayoutStream> stream;
};

}  // namespace

TEST_F(LayoutBatchOutputTest, TheBatchOutputWindowGetsOnePanelPerValueInOrder)
{
    LayoutInfoRec record = Batch(2);
    SString before;
    editor->GetIterationValue(before);
    editor->OutputToView(*stream, SString("Template"), SString("Out"), record);
    stream.reset();   // the job keeps what it needs
    // The window opens from idle time. The loop ends as soon as it is there, and after five turns
    // at most, so a job that never finishes fails the check below and does not hang.
    for (int i = 0; i < 5 && SPicListController::OpenControllers().empty(); ++i) Idle();
    ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
    SPicListController* controller = SPicListController::OpenControllers()[0];
    ASSERT_NE(controller->GetPicList(), nullptr);
    PicList& panels = *controller->GetPicList();
    ASSERT_EQ(panels.GetCount(), 5);
    // Items of the picture list count from 1, and so do the sample names.
    for (SInt32 i = 1; i <= 5; ++i) {
        SString title;
        panels.GetItem(i)->GetTitle(title);
        EXPECT_EQ(Str(title), "P" + std::to_string(i));
        // Each panel holds a picture per template item.
        auto* frame = dynamic_cast<PicList*>(panels.GetItem(i));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetCount(), 2);
    }
    EXPECT_EQ(Str(controller->GetLayoutInfo().GetIterator()), "Sample");
    // The page is back as it was.
    SString value;
    // The batch iterated on the editor itself, so the value it showed before has to be back.
    editor->GetIterationValue(value);
    EXPECT_EQ(Str(value), Str(before));
    EXPECT_FALSE(editor->IsGeneratingOutput());
}

TEST_F(LayoutBatchOutputTest, AMovieBatchOpensTheMoviePanelWithAFramePerValueAndGoesToTheNotebook)
{
    if (!QuickTimeIsPresent()) GTEST_SKIP() << "the movie layer has no codec";
    LayoutInfoRec record = Batch(2);
    record.reportType = 'Moov';
    record.defaultColumns = 3;
    record.layoutFlags |= kLayoutSizeByColumns;
    editor->OutputToView(*stream, SString("Template"), SString("Out"), record);
    stream.reset();
    for (int i = 0; i < 5 && SPicListController::OpenControllers().empty(); ++i) Idle();
    ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
    SPicListController* controller = SPicListController::OpenControllers()[0];
    EXPECT_TRUE(controller->ShowsMovie());
    ASSERT_NE(controller->GetMovie(), nullptr);
    ASSERT_NE(controller->GetMovie()->GetMovie(), nullptr);
    // Five samples make five frames. The two panels a page and the three columns of the record
    // have no say in a movie.
    EXPECT_EQ(controller->GetMovie()->GetMovie()->Frames().size(), 5u);

    // The notebook keeps it as a movie of five frames that opens on the movie panel again.
    StDialogHandler::PrepareAnswer([](LWindow& w) {
        // The dialog asks for a name; the answer types one and returns the message of the button
        // that adds the entry.
        dynamic_cast<LEditField*>(w.FindPaneByID('Name'))->SetText("Movie batch");
        return MessageT('AddS');
    });
    VavArer* notebook = workspace.GetVavArer();
    ASSERT_NE(notebook, nullptr);
    // The count before saving is also the index of the new entry, since entries count from 0 and a
    // new one goes to the end.
    const SInt32 before = SInt32(notebook->GetCount());
    ASSERT_TRUE(controller->SaveToVavArer());
    ASSERT_EQ(SInt32(notebook->GetCount()), before + 1);
    VavArerEntry* added = nullptr;
    ASSERT_TRUE(notebook->GetItem(before, added));
    SString value;
    ASSERT_TRUE(added->GetAttributes().GetValue(SString("#Frames"), value));
    // The number of frames is kept as text among the entry's attributes.
    EXPECT_EQ(Str(value), "5");
    // Opened from the entry alone, so the frames must come from what the notebook stored and not
    // from the first window.
    SPicListController* again = SPicListController::OpenNotebookEntry(*added, &workspace);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->ShowsMovie());
    ASSERT_NE(again->GetPicList(), nullptr);
    EXPECT_EQ(again->GetPicList()->GetCount(), 5);
}

TEST_F(LayoutBatchOutputTest, PrintedBatchesPutThePanelsOnPagesOfTheChosenCount)
{
    const struct {
        SInt32 panels;
        int pages;
    } cases[] = {{2, 3}, {1, 5}, {5, 1}};
    // Five panels are shared out and the last page may be partly filled: two a page need 3 pages,
    // one a page needs 5, and five fit on 1.
    for (const auto& c : cases) {
        const std::filesystem::path file =
            exttools::OutputDir("print-test") / ("layout-batch-" + std::to_string(c.panels) + ".pdf");
        // A file left by an earlier run would end the wait at once and pass for this run's output.
        std::filesystem::remove(file);
        // Stands in for the person in the print dialog: it sends the output to the file and
        // accepts. The path is captured by value because it belongs to one turn of the loop.
        ThePrintDialogDouble().answers.Push([file](PMPageFormat, PMPrintSettings settings) {
            QySetPrintSettingsFile(settings, file.string());
            return true;
        });
        LayoutInfoRec record = Batch(c.panels);
        editor->OutputToPrint(*stream, SString("Template"), SString("Out"), record);
        for (int i = 0; i < 5 && !std::filesystem::exists(file); ++i) Idle();
        ASSERT_TRUE(std::filesystem::exists(file)) << c.panels;
        // Without the tool the pages cannot be counted, so the case ends with the check that the
        // file was written.
        if (!exttools::HasTool("pdfinfo")) continue;
        std::string text;
        ASSERT_EQ(exttools::RunTool({"pdfinfo", file.string()}, text), 0);
        EXPECT_EQ(exttools::InfoField(text, "Pages:"), std::to_string(c.pages)) << c.panels << " a page";
    }
}

TEST_F(LayoutBatchOutputTest, StoppingTheLoopStopsTheJobSilently)
{
    // The person presses Stop while the first panel is made.
    TheProgressDouble().stopAnswers.PushAll(std::vector<bool>(50, true));
    // Fifty answers are ready, more than the loop asks for, since it ends at the first Stop. The
    // unused ones must not count as an error.
    TheProgressDouble().stopAnswers.AllowUnused();
    LayoutInfoRec record = Batch(1);
    MultiTaskPlaceHolder* job = MultiTaskPlaceHolder::CreateMTPH(&workspace, &preferences, 5, SString("Out"));
    // The job may delete itself once it has ended. The reference is asked for it below, where a
    // plain pointer could be stale, and null then means that it is gone.
    MultiTaskJobRef ref(job);
    PicList panels(Rect{0, 0, 500, 500}, "View List");
    try {
        editor->MakeLayoutLoop(*stream, &panels, job, record);
        ADD_FAILURE() << "the loop went on";
    } catch (const LException& e) {
        // Stopping leaves the loop as an exception with this code, so the callers unwind as they
        // do for an error.
        EXPECT_EQ(e.GetErrorCode(), 12047);
    }
    Idle();
    EXPECT_TRUE(ref.Get() == nullptr || ref.Get()->HasEnded());
    // The way out through the exception must also end the generating state and bring the iteration
    // back.
    EXPECT_FALSE(editor->IsGeneratingOutput());
    SString attribute;
    editor->GetIterationAttribute(attribute);
    EXPECT_EQ(Str(attribute), "Sample");
}

TEST_F(LayoutBatchOutputTest, AnErrorInTheLoopEndsTheJobAndItsWindow)
{
    // A value of 130 characters is longer than the record holds, so the step to this sample throws
    // in the middle of the batch. P1 to P5 have no TUBE and give no values before it.
    wssample::AddBareSample(workspace, "long", {{"TUBE", std::string(130, 'v')}});
    LayoutInfoRec record = Batch(1);
    record.SetIterator(SString("TUBE"));
    TheFailedCheckDouble().reports.clear();
    // The error reaches the caller, and by then the job has been started, so its window has to be
    // taken away again.
    EXPECT_THROW(editor->OutputToView(*stream, SString("Template"), SString("Out"), record), LException);
    TheFailedCheckDouble().reports.clear();
    for (int i = 0; i < 3; ++i) Idle();
    EXPECT_TRUE(SPicListController::OpenControllers().empty());
    // The window list may hold other windows. Just a job window that can still be seen counts as
    // left over.
    for (LWindow* w : LWindow::WindowList())
        EXPECT_FALSE(dynamic_cast<MultiTaskPlaceHolder*>(w) != nullptr && w->IsVisible()) << "a job window is left";
    EXPECT_FALSE(editor->IsGeneratingOutput());
}

// ---- the value pop-up and the step buttons of the editor window ------------------------------

namespace {

// An editor whose window is a small one of the test's own with the value
// pop-up and the step buttons, in the editing state.
class IterationControlsEditor : public FLayoutEditor {
public:
    using FLayoutEditor::FLayoutEditor;
    // The window belongs to the test, which deletes it after the editor. Clearing the pointer
    // keeps the base class's destructor away from it.
    ~IterationControlsEditor() override { fEditorWindow = nullptr; }
    void UseWindow(SRecListWindow* window)
    {
        fEditorWindow = window;
        // The state is set after the window, so the editor counts as editing with its controls
        // already in place.
        SetEditState(kEditing);
    }
};

// Three samples and a window with the pop-up and the two buttons, found by the ids 'Valu', 'Prev'
// and 'Next'. The pop-up starts with Off alone; setting an iteration attribute fills in the
// values.
class LayoutIterationControlsTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        for (const char* name : {"S1", "S2", "S3"}) wssample::AddBareSample(workspace, name);
        window = dynamic_cast<SRecListWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'TRcW' kind=document title=\"Layout\" bounds=100,60,420,160 {\n"
            "  'view' id='Layo' frame=0,0,320,60 {\n"
            "    'gpop' id='Valu' frame=10,10,200,22 items=\"Off\"\n"
            "    'pbut' id='Prev' frame=220,10,40,22 text=\"<\"\n"
            "    'pbut' id='Next' frame=266,10,40,22 text=\">\"\n"
            "  }\n}\n"));
        ASSERT_NE(window, nullptr);
        editor = std::make_unique<IterationControlsEditor>(nullptr, &workspace);
        view = new BatchIterationView;
        editor->SetLayoutView(view);
        editor->UseWindow(window);
        popup = dynamic_cast<SPopupMenu*>(window->FindPaneByID('Valu'));
        ASSERT_NE(popup, nullptr);
    }
    void TearDown() override
    {
        // The editor is destroyed first, as it points at both the page and the window.
        editor.reset();
        delete view;
        delete window;
        AnsweredDialogsTest::TearDown();
    }
    std::string Value()
    {
        SString v;
        editor->GetIterationValue(v);
        return Str(v);
    }
    // The title shown on the pop-up, which names the kind of iteration and not the value chosen.
    std::string Label()
    {
        SString text;
        popup->GetCurrentItemTitle(text);
        return Str(text);
    }
    bool Enabled(PaneIDT id) { return window->FindPaneByID(id)->IsEnabled(); }

    FWorkspace workspace;
    SRecListWindow* window = nullptr;
    std::unique_ptr<IterationControlsEditor> editor;
    BatchIterationView* view = nullptr;
    SPopupMenu* popup = nullptr;
};

}  // namespace

// Off is item 1 and the samples are 2 to 4. Next from the last sample goes to item 2 and not to
// Off, and Prev from the first goes to item 4; from Off, Next starts at the first sample and Prev
// at the last.
TEST_F(LayoutIterationControlsTest, StepsWrapAmongTheValuesAndOnlyFirstReturnsToOff)
{
    editor->SetIterationAttribute(SString("Sample"));
    ASSERT_EQ(popup->GetMaxValue(), 4);   // Off, S1, S2, S3
    EXPECT_EQ(Label(), "Sample");
    const struct {
        SInt32 from;
        SInt32 how;
        SInt32 to;
        const char* value;
    } cases[] = {
        {1, 'Next', 2, "S1"}, {4, 'Next', 2, "S1"}, {2, 'Prev', 4, "S3"}, {1, 'Prev', 4, "S3"},
        {3, 'Prev', 2, "S1"}, {3, 'Frst', 1, "Off"}, {2, 'Last', 4, "S3"},
        // The keys the page hands on: Page Down, Page Up, Home, End.
        {2, 12, 3, "S2"}, {3, 11, 2, "S1"}, {3, 1, 1, "Off"}, {2, 4, 4, "S3"},
        // The pop-up chosen by the person is taken as it is.
        {3, 'Valu', 3, "S2"},
    };
    for (const auto& c : cases) {
        // The step starts from the pop-up's value, so setting it is enough to place the editor.
        popup->SetValue(c.from);
        editor->ChangeIterationValue(c.how);
        EXPECT_EQ(popup->GetValue(), c.to) << c.from << " " << c.how;
        EXPECT_EQ(Value(), c.value) << c.from << " " << c.how;
    }
}

// The buttons go dim at the ends although ChangeIterationValue itself would wrap: Prev at S1 and
// Next at S3. At Off there is nothing before, so Next alone is enabled.
TEST_F(LayoutIterationControlsTest, TheButtonsFollowTheShownValue)
{
    editor->SetIterationAttribute(SString("Sample"));
    const struct {
        const char* value;
        bool previous, next;
    } cases[] = {{"S1", false, true}, {"S2", true, true}, {"S3", true, false}, {"Off", false, true}};
    for (const auto& c : cases) {
        editor->SetIterationValue(SString(c.value));
        // The pop-up follows a value set from outside, and its text must be the value itself.
        EXPECT_EQ(Str([&] { SString t; popup->GetStringValue(t); return t; }()), c.value);
        EXPECT_EQ(Enabled('Prev'), c.previous) << c.value;
        EXPECT_EQ(Enabled('Next'), c.next) << c.value;
    }
}

// The number of items is Off plus one for each block of the three samples: steps of 2 start at 1
// and 3 and give 3 items, steps of 3 or 11 give one block and 2 items. Eleven takes "th" and not
// the "st" its last digit would suggest. An empty attribute counts as Sample.
TEST_F(LayoutIterationControlsTest, ThePopupLabelNamesTheIterationAndAChangeReturnsToOff)
{
    const struct {
        const char* attribute;
        const char* discriminator;
        const char* label;
        SInt32 items;
    } cases[] = {
        {"*IterateByNth*", "2", "Every 2nd ", 3}, {"*IterateByNth*", "1", "Sample #", 4},
        {"*IterateByNth*", "11", "Every 11th ", 2}, {"*IterateByNth*", "3", "Every 3rd ", 2},
        {"", "", "Sample", 4},
    };
    for (const auto& c : cases) {
        // The editor is first moved to the last sample, so that the return to Off is a real
        // change.
        editor->SetIterationAttribute(SString("Sample"));
        editor->ChangeIterationValue('Last');
        ASSERT_EQ(Value(), "S3");
        // The discriminator has to be in place before the attribute is set, because setting the
        // attribute makes the label and the items from both.
        view->SetDiscriminator(SString(c.discriminator));
        editor->SetIterationAttribute(SString(c.attribute));
        EXPECT_EQ(Label(), c.label) << c.attribute << " " << c.discriminator;
        EXPECT_EQ(popup->GetMaxValue(), c.items) << c.attribute << " " << c.discriminator;
        EXPECT_EQ(popup->GetValue(), 1);
        EXPECT_EQ(Value(), "Off");
    }
}

TEST_F(LayoutBatchOutputTest, HtmlBatchesWriteAFolderNamedAfterTheOutputWithAnIndexAndOnePicturePerPanel)
{
    const std::filesystem::path parent = exttools::OutputDir("layout-batch-html");
    // Folders of an earlier run would take the names and shift the counters, so that "Panels"
    // would become "Panels-1" at the first case.
    std::filesystem::remove_all(parent);
    std::filesystem::create_directories(parent);
    // Names become one safe path component; a name taken gets a counter, so
    // an earlier page is never written over.
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {{"Panels", "Panels"}, {"a/b:c", "a-b-c"}, {"Panels", "Panels-1"}};
    for (const auto& c : cases) {
        // Each batch asks for a folder once and uses up one prepared path.
        TheFileDialogDouble().answerPaths.Push(parent.string());
        LayoutInfoRec record = Batch(1);
        record.SetLayoutName(SString(c.name));
        editor->MakeHTMLLayout(*stream, SString("Template"), SString("Out"), record);
        for (int i = 0; i < 5; ++i) Idle();
        const std::filesystem::path folder = parent / c.folder;
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << c.name;
        EXPECT_TRUE(std::filesystem::exists(folder / "index.html")) << c.name;
        // What is not the index counts as a picture, so a stray file in the folder would fail the
        // test too.
        int pictures = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename() != "index.html") ++pictures;
        EXPECT_EQ(pictures, 5) << c.name;
    }
    // A chosen folder that cannot take a new one: the error reaches the
    // caller, which tells it.
    TheFileDialogDouble().answerPaths.Push((parent / "Panels" / "index.html").string());
    LayoutInfoRec again = Batch(1);
    again.SetLayoutName(SString("Panels"));
    // The answer above is the path of a file, index.html from the first case, and no folder can be
    // made inside a file.
    EXPECT_THROW(editor->MakeHTMLLayout(*stream, SString("Template"), SString("Out"), again), LException);
    // The folder asked for is cancelled: nothing is made.
    TheFileDialogDouble().answerPaths.Push(std::string());
    LayoutInfoRec record = Batch(1);
    record.SetLayoutName(SString("None"));
    editor->MakeHTMLLayout(*stream, SString("Template"), SString("Out"), record);
    // The empty path stands for a cancelled dialog; the call returns without an exception.
    EXPECT_FALSE(std::filesystem::exists(parent / "None"));
}

TEST_F(LayoutBatchOutputTest, AnEmptyLayoutIsToldAndMakesNothing)
{
    LayoutInfoRec info{};
    FLayoutStream empty(preferences, info, &workspace);
    DataListElement element{};
    // The handle leaves the stream and belongs to the test from here on, which disposes of it at
    // the end.
    element.payload = empty.DetachDataHandle();
    ASSERT_NE(element.payload, nullptr);
    element.payloadLength = UInt32(GetHandleSize(element.payload));
    TheNotificationDouble().notices.clear();
    // The command returns after one notice. No dialog answer is prepared, so the check for an
    // empty layout has to come before the batch options are asked for.
    editor->MakeLayout(&element, 'Btch');
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "The current layout is empty.");
    EXPECT_TRUE(SPicListController::OpenControllers().empty());
    DisposeHandle(element.payload);
}

// The check gives false for a layout that iterates by Sample, in upper or lower case, and has no
// matching keyword. A matching keyword or another iterator makes it give true.
TEST_F(LayoutBatchIterationTest, ATemplateIteratingBySampleWithoutMatchingKeywordsIsFlagged)
{
    GenericPreferences preferences;
    const struct {
        const char* iterator;
        const char* discriminator;
        bool fine;
    } cases[] = {
        {"Sample", "", false}, {"sample", "", false}, {"Sample", "TUBE", true},
        {"TUBE", "", true},    {"*IterateByNth*", "", true},
    };
    {
        // A record of 700 bytes or less is no template.
        FLayoutEditor records(nullptr, &workspace);
        DataListElement e{};
        e.kind = 51;
        SString("S").CopyTo(e.name);
        // Exactly 700 bytes, the largest size that is still passed over. The zeroed content is no
        // usable layout, so the size has to be checked before the record is read.
        e.payload = NewHandleClear(700);
        e.payloadLength = 700;
        records.InsertRecord(0, e);
        EXPECT_TRUE(records.CheckIteratorsForTemplate());
    }
    for (const auto& c : cases) {
        // A new editor for each case, so its list holds the one record under test.
        FLayoutEditor records(nullptr, &workspace);
        LayoutInfoRec info{};
        info.SetIterator(SString(c.iterator));
        info.SetDiscriminator(SString(c.discriminator));
        FLayoutStream stored(preferences, info, &workspace);
        DataListElement e{};
        e.kind = 51;
        SString("L").CopyTo(e.name);
        e.payload = stored.DetachDataHandle();
        ASSERT_NE(e.payload, nullptr);
        e.payloadLength = UInt32(GetHandleSize(e.payload));
        // Shows that the stored layout is above the limit. Otherwise the cases that expect true
        // would pass without being looked at.
        ASSERT_GT(e.payloadLength, 700u);
        records.InsertRecord(0, e);
        EXPECT_EQ(records.CheckIteratorsForTemplate(), c.fine) << c.iterator << "|" << c.discriminator;
        EXPECT_TRUE(records.ResetIteratorsForTemplate());
    }
}

TEST_F(LayoutBatchOutputTest, TheBatchCommandAsksForTheOptionsAndMakesTheChosenOutput)
{
    LayoutInfoRec info{};
    info.SetIterator(SString("Sample"));
    StoreTemplate(info);

    // Cancelled: nothing is made.
    StDialogHandler::PrepareAnswer('Canc');
    // The dialog runs inside DoIt, so its answer has to be prepared before each command.
    editor->DoIt('Btch');
    for (int i = 0; i < 3; ++i) Idle();
    EXPECT_TRUE(SPicListController::OpenControllers().empty());

    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // Chooses tiled output and gives the new layout name, as the person would, before pressing
        // the button that starts the batch.
        dynamic_cast<LControl*>(d.FindPaneByID('Tile'))->SetValue(1);
        dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText("Panels");
        return MessageT('DoIt');
    });
    editor->DoIt('Btch');
    for (int i = 0; i < 5 && SPicListController::OpenControllers().empty(); ++i) Idle();
    ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
    SPicListController* controller = SPicListController::OpenControllers()[0];
    ASSERT_NE(controller->GetPicList(), nullptr);
    EXPECT_EQ(controller->GetPicList()->GetCount(), 5);
    // The window is named after the stored template, while the name typed in the dialog goes into
    // the layout info it carries.
    EXPECT_EQ(Str(controller->GetName()), "Template");
    EXPECT_EQ(Str(controller->GetLayoutInfo().GetLayoutName()), "Panels");
    EXPECT_EQ(controller->GetLayoutInfo().reportType, OSType('Tile'));

    // A layout told to run without the dialog asks nothing.
    SPicListController::CloseAll();
    // The first window is closed before this run, or the wait below would end on it at once. No
    // answer is prepared now: with the flag in the stored record the command takes the record's
    // own settings.
    GetRecordAndSetFlag(kLayoutAskForSettings);
    editor->DoIt('Btch');
    for (int i = 0; i < 5 && SPicListController::OpenControllers().empty(); ++i) Idle();
    ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
    EXPECT_EQ(SPicListController::OpenControllers()[0]->GetPicList()->GetCount(), 5);
}

TEST_F(LayoutBatchOutputTest, ABatchIntoANewLayoutInsertsOnePanelPerValueAndIteratesOverTheirSamples)
{
    LayoutInfoRec info{};
    info.SetIterator(SString("*IterateByNth*"));
    info.SetDiscriminator(SString("2"));
    StoreTemplate(info);
    // The editor's page iterates the same way as the stored template, as it would with the layout
    // open.
    editor->SetIterationAttribute(SString("*IterateByNth*"));
    editor->SetDiscriminator(SString("2"));

    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<LControl*>(d.FindPaneByID('Layo'))->SetValue(1);
        dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText("Grid");
        // Two columns, sized by columns and filled along the rows.
        dynamic_cast<LEditField*>(d.FindPaneByID('nCol'))->SetText("2");
        dynamic_cast<LControl*>(d.FindPaneByID('Cols'))->SetValue(1);
        dynamic_cast<LControl*>(d.FindPaneByID('RowD'))->SetValue(1);
        return MessageT('DoIt');
    });
    view->inserted.clear();
    editor->DoIt('Btch');
    // Every 2nd of five samples: three panels.
    ASSERT_EQ(view->inserted.size(), 3u);
    EXPECT_EQ(view->inserted[0].value, "1: P1");
    EXPECT_EQ(view->inserted[2].value, "5: P5");
    // The new layout iterates over the panels' samples: 3 panels of 2.
    SString attribute, discriminator;
    editor->GetIterationAttribute(attribute);
    editor->GetDiscriminator(discriminator);
    // One page of the new layout now shows the samples of all its panels, so a step must pass over
    // 3 * 2 = 6 of them.
    EXPECT_EQ(Str(attribute) + "|" + Str(discriminator), "*IterateByNth*|6");
}

TEST_F(LayoutBatchOutputTest, ManyPanelsIntoANewLayoutAreQuestionedOnceAndPreviewMakesATiledPreview)
{
    // With the five samples of the fixture this makes nine, enough panels for the question to be
    // asked.
    for (int i = 6; i <= 9; ++i) wssample::AddBareSample(workspace, ("P" + std::to_string(i)).c_str());
    LayoutInfoRec info{};
    info.SetIterator(SString("Sample"));
    StoreTemplate(info);
    // Kept in a variable because both runs answer the dialog in the same way.
    auto chooseNewLayout = [](LWindow& d) {
        dynamic_cast<LControl*>(d.FindPaneByID('Layo'))->SetValue(1);
        dynamic_cast<LEditField*>(d.FindPaneByID('nCol'))->SetText("3");
        return MessageT('DoIt');
    };
    TheNotificationDouble().confirmations.clear();
    // The question's second button carries the message 'Canc' but leads on to a preview and does
    // not end the batch.
    TheNotificationDouble().confirmAnswers.Push(uint32_t('Canc'));   // "Preview"
    StDialogHandler::PrepareAnswer(chooseNewLayout);
    editor->DoIt('Btch');
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    for (int i = 0; i < 5 && SPicListController::OpenControllers().empty(); ++i) Idle();
    ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
    EXPECT_EQ(SPicListController::OpenControllers()[0]->GetPicList()->GetCount(), 9);
    // The preview took the place of the new layout, so nothing was inserted on the page.
    EXPECT_TRUE(view->inserted.empty());

    // Asked once a run: the second batch goes into a new layout at once.
    StDialogHandler::PrepareAnswer(chooseNewLayout);
    editor->DoIt('Btch');
    // No second answer was prepared and the count is still 1, so the question was not asked again
    // and all nine panels went straight onto the page.
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_EQ(view->inserted.size(), 9u);
}
