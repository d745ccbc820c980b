// A layout statistic table over real data files: one row per sample, the
// cytometer keyword and the ungated event count as columns, computed by the
// statistic-table model (through its tasks where a statistic is not yet
// known). Every row shows the keyword and the count of the independent
// reference reading of the file. Skipped without the real test data.
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Tests/Source/LayoutEditor/StatTables/StatTableTestSupport.h"

#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Support/RealFilesWorkspaceTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const char* const kStRealFiles[] = {
    "System_II_listmode_with_extra_info_in_bits_D10-D15.LMD",
    "cyflow_cube_8.fcs",
    "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs",
    "B01_KC-A-W---91-US.fcs",
};

// A table of a workspace, as the layout view would give it one.
class StRealTable : public FLEStatTable {
public:
    explicit StRealTable(FWorkspace* workspace) : FLEStatTable(nullptr, nullptr) { fWorkspace = workspace; }
};

class StatTableRealFilesTest : public RealFilesWorkspaceTest {
protected:
    void TearDown() override
    {
        table.reset();
        RealFilesWorkspaceTest::TearDown();
    }
    std::unique_ptr<StRealTable> table;
};

}  // namespace

TEST_F(StatTableRealFilesTest, RowsShowTheReferenceKeywordAndEventCount)
{
    table = std::make_unique<StRealTable>(workspace);
    for (const char* title : {"Cytometer", "Events"})
        *table->HeaderTitles()[SStringArray::NextNewElement] = SString(title);
    std::vector<FCSRealFiles::Json> references;
    for (const char* name : kStRealFiles) {
        FSample* sample = OpenRealSample(name);
        ASSERT_NE(sample, nullptr) << name;
        auto* row = new FLEStatTableRow;
        row->sample = sample->GetSampleID();
        row->path = "Ungated";
        table->AppendRow(row);
        references.emplace_back();
        ASSERT_TRUE(FCSRealFiles::JsonReader(FCSRealFiles::ReadFile(dir + "/fcs/reference/" + name + ".json"))
                        .Read(references.back()));
    }
    AppendCytometerAndCountColumns(*table);

    table->FillStatTable(false);
    for (int pass = 0; pass < 50 && table->GetTaskCount() > 0; ++pass)
        gTaskManager->DoTasks(false);
    ASSERT_EQ(table->GetTaskCount(), 0);

    SStringTableRender& shown = table->GetRenderTable();
    ASSERT_EQ(shown.GetNRows(), SInt32(std::size(kStRealFiles)) + 1);
    EXPECT_EQ(Str(*shown.GetCell(0, 0)), "Cytometer");
    EXPECT_EQ(Str(*shown.GetCell(0, 1)), "Events");
    for (size_t i = 0; i < std::size(kStRealFiles); ++i) {
        SCOPED_TRACE(kStRealFiles[i]);
        const FCSRealFiles::Json& set = references[i].Find("datasets")->items.at(0);
        const FCSRealFiles::Json* cyt = set.Find("keywords")->Find("$CYT");
        const SString* keyword = shown.GetCell(SInt32(i) + 1, 0);
        EXPECT_EQ(keyword != nullptr ? Str(*keyword) : std::string(), cyt != nullptr ? cyt->text : std::string());
        const SString* count = shown.GetCell(SInt32(i) + 1, 1);
        ASSERT_NE(count, nullptr);
        ASSERT_FALSE(count->IsEmpty());
        const double expected = set.Find("events_read")->number;
        EXPECT_EQ(Str(*count), std::to_string(SInt64(expected)));
    }

    // Drawn, the table takes the size of its cells.
    Rect size{};
    shown.PrepareForRendering(&size);
    EXPECT_GT(size.right, 100);
    EXPECT_GT(size.bottom, 5 * 10);
}
