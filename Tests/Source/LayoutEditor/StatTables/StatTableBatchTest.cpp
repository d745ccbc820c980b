// A layout statistic table in a batch: rows follow the batch's samples
// (asked of the layout editor first, then voted for by the columns), and
// the copy made for a batch picture delivers once and
// goes (FLEStatTableTest), or goes without delivering when its job goes
// first.
#include "Tests/Source/LayoutEditor/LayoutItemTestSupport.h"

#include "SClass/Utilities/Pic.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"

#include <memory>
#include <string>

namespace {

using namespace layoutitems;

// Nothing for a row's own question; for the columns' questions, the samples
// named by the letters of the population path ('P' first, 'Q' second).
class StBatchEditor : public ItemTestEditor {
public:
    using ItemTestEditor::ItemTestEditor;
    SInt32 GetBatchSamples(SampleIDT& id, bool useSample, SString& path, SStringArray& parameters, SampleArray& out,
                           SInt32 index) override
    {
        out.Clear();
        if (index == 1)
            return direct != nullptr ? (out[0] = direct, 1) : 0;
        const std::string p(path.Data(), size_t(path.Length()));
        for (char letter : p) {
            if (letter == 'P' && first != nullptr)
                out[out.GetCount()] = first;
            if (letter == 'Q' && second != nullptr)
                out[out.GetCount()] = second;
        }
        (void)id;
        (void)useSample;
        (void)parameters;
        return out.GetCount();
    }
    FSample* direct = nullptr;
    FSample* first = nullptr;
    FSample* second = nullptr;
};

class StatTableBatchTest : public ItemTestWorkspace {
protected:
    void SetUp() override
    {
        ItemTestWorkspace::SetUp();
        view.reset();
        workspace.SetLayoutEditor(nullptr);
        delete editor;
        batch = new StBatchEditor(nullptr, &workspace);
        editor = batch;
        workspace.SetLayoutEditor(editor);
        view = std::make_unique<ItemTestView>();
        editor->SetLayoutView(view.get());
    }
    // A table of the view with rows on the paths, of a sample that is gone.
    FLEStatTable* Table(std::vector<const char*> paths)
    {
        auto* table = new FLEStatTable(nullptr, nullptr);
        table->SetDrawView(view.get());
        for (const char* path : paths) {
            auto* row = new FLEStatTableRow;
            row->sample.sampleID = 9999;
            row->path = path;
            table->AppendRow(row);
        }
        for (const char* statistic : {"Count", "Freq. of Parent"}) {
            auto* column = new FLEStatTableColumn;
            column->pieceType = kStatTableStatistic;
            column->command = statistic;
            table->AppendColumn(column);
        }
        table->FillStatTable(false);
        view->AddDrawObject(table);
        return table;
    }
    StBatchEditor* batch = nullptr;
};

}  // namespace

TEST_F(StatTableBatchTest, RowsTakeTheBatchSampleOrTheOneTheirColumnsName)
{
    FSample* a = AddSample("SA").sample;
    FSample* b = AddSample("SB").sample;
    batch->first = a;
    batch->second = b;
    {
        SCOPED_TRACE("the columns vote");
        FLEStatTable* table = Table({"P", "Q", "QP", "X"});
        EXPECT_TRUE(table->ReplaceSample());
        EXPECT_EQ(table->RowAt(0)->sample.sampleID, a->GetSampleID().sampleID);
        EXPECT_EQ(table->RowAt(1)->sample.sampleID, b->GetSampleID().sampleID);
        EXPECT_EQ(table->RowAt(2)->sample.sampleID, b->GetSampleID().sampleID) << "a tie goes to the first named";
        EXPECT_EQ(table->RowAt(3)->sample.sampleID, 9999u) << "no votes: the row stays";
        EXPECT_EQ(table->GetRenderTable().GetNRows(), 4) << "filled again";
    }
    {
        SCOPED_TRACE("the layout editor answers first");
        batch->direct = b;
        FLEStatTable* table = Table({"P"});
        table->ReplaceSample();
        EXPECT_EQ(table->RowAt(0)->sample.sampleID, b->GetSampleID().sampleID);
    }
}

// The copy counts itself into its job at once; when the job goes first, the
// copy goes too, and its queued cells with it.
TEST_F(StatTableBatchTest, TheBatchCopyGoesWithItsJob)
{
    ItemTestSample& s = AddSample("S");
    FLEStatTable* table = Table({"A"});
    table->RowAt(0)->sample = s.sample->GetSampleID();
    table->FillStatTable(true);
    table->SetBounds(Rect{0, 0, 30, 60});
    ASSERT_TRUE(manager.QueuedTasks().empty()) << "a forced fill computes at once";

    auto* job = new MultiTaskPlaceHolder(&workspace, nullptr, 0, SString("batch"));
    PicList list(Rect{0, 0, 30, 60}, "batch page");
    list.AddPic(Pic::PlaceholderPict("Drawing FLEStatTable", Rect{0, 0, 30, 60}), Rect{0, 0, 30, 60}, 0x7FFFFFFF);
    auto* copy = new FBatchedLEStatTable(nullptr, *table);
    EXPECT_TRUE(copy->ForcesTasks());
    EXPECT_FALSE(copy->GetAllowPlaceholder()) << "a batch picture shows the real table";
    copy->SetDrawIntoPict(&list, job, Rect{0, 0, 30, 60});
    EXPECT_EQ(job->PendingTasks(), 1);
    // Cells not computed by force wait for tasks.
    copy->FillStatTable(false);
    ASSERT_GT(copy->GetTaskCount(), 0);
    ASSERT_FALSE(manager.QueuedTasks().empty());

    delete job;
    EXPECT_TRUE(manager.QueuedTasks().empty()) << "the copy went with its tasks";
    SString title;
    list.GetItem(1)->GetTitle(title);
    EXPECT_EQ(Str(title), "Drawing FLEStatTable") << "nobody takes the picture";
}
