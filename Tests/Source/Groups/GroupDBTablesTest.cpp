// The group's database tables: which member nodes write rows, the keys that
// join the rows, the folder they go to, a cancelled and a failed export.

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Groups/GroupTestSupport.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace group_test;

namespace {

// One line of gating.dat. `key` is parsed from fields[0] and `parent` from fields[4]; both stay 0
// when a row has fewer than five fields.
struct GatingRow {
    long key = 0;
    long parent = 0;
    std::vector<std::string> fields;   // all eleven, as written
};

// A file that cannot be opened gives an empty string, just as an empty file does, so a test that
// cares about existence has to ask the file system. Binary mode keeps the CR bytes as they were
// written.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rows end with CR; fields are separated by commas (the test's names have
// none).
std::vector<GatingRow> GatingRows(const std::string& text)
{
    std::vector<GatingRow> rows;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\r', start);
        EXPECT_NE(end, std::string::npos) << "a row without its CR";
        // EXPECT_NE does not leave the function, so this break is needed: npos + 1 wraps to 0, and
        // the loop would start again at the first row without end.
        if (end == std::string::npos) break;
        GatingRow row;
        // getline yields no last field when the text ends in a comma: "a,b," gives two fields, not
        // three. The count of eleven below therefore also needs the last column to hold something.
        std::stringstream line(text.substr(start, end - start));
        std::string field;
        while (std::getline(line, field, ',')) row.fields.push_back(field);
        EXPECT_EQ(row.fields.size(), 11u) << text.substr(start, end - start);
        if (row.fields.size() >= 5) {
            row.key = std::stol(row.fields[0]);
            row.parent = std::stol(row.fields[4]);
        }
        rows.push_back(row);
        start = end + 1;
    }
    return rows;
}

// Two members, A and B, in a group whose tree is Lymph with CD4 below it. The row counts in the
// tests follow from this: three rows per member, six in all, when only the group node is selected.
class GroupDBTablesTest : public GroupTreeFixture {
protected:
    void SetUp() override
    {
        GroupTreeFixture::SetUp();
        FGroupPopulationNode* lymph = AddPopulation(node, "Lymph");
        AddPopulation(lymph, "CD4", 2, 5);
        a = Member("A");
        b = Member("B");
    }

    // The answer must be queued before BuildDBTables asks for a folder. The tables land in a
    // subfolder with the group's name, G, so this helper does not fit a test that renames the
    // group.
    std::vector<GatingRow> Export(const ScratchFolder& parent)
    {
        TheExportDialogDouble().folderAnswers.Push(parent.Path());
        group->BuildDBTables();
        return GatingRows(ReadText(parent.File("G/gating.dat")));
    }

    FSample* a = nullptr;
    FSample* b = nullptr;
};

}  // namespace

TEST_F(GroupDBTablesTest, NothingSelectedAsksForNoFolder)
{
    ScratchFolder parent;
    TheExportDialogDouble().folderAnswers.Push(parent.Path());
    TheExportDialogDouble().folderAnswers.AllowUnused();
    group->BuildDBTables();
    // The queued answer is still there, which shows that the folder question never came; an empty
    // folder alone would not prove that.
    EXPECT_EQ(TheExportDialogDouble().folderAnswers.Unused(), 1u);
    EXPECT_TRUE(parent.Names().empty());
}

TEST_F(GroupDBTablesTest, TheGroupNodeWritesEveryMembersTreeJoinedByKeys)
{
    node->SetSelected(true);
    ScratchFolder parent;
    const std::vector<GatingRow> rows = Export(parent);
    EXPECT_EQ(ReadText(parent.File("G/boundary.dat")), "");
    EXPECT_EQ(ReadText(parent.File("G/statistics.dat")), "");
    // Per member: the sample node, Lymph, CD4; each a child of the one before.
    ASSERT_EQ(rows.size(), 6u);
    std::set<long> keys;
    for (size_t m = 0; m < 2; ++m) {
        // Rows come member by member, so A has rows 0 to 2 and B rows 3 to 5.
        const GatingRow& sample = rows[3 * m];
        const GatingRow& lymph = rows[3 * m + 1];
        const GatingRow& cd4 = rows[3 * m + 2];
        EXPECT_EQ(sample.parent, 0);
        EXPECT_EQ(lymph.parent, sample.key);
        EXPECT_EQ(cd4.parent, lymph.key);
        EXPECT_EQ(sample.fields[3], "'no'");
        EXPECT_EQ(sample.fields[5], "'single'");
        EXPECT_EQ(sample.fields[7], m == 0 ? "'A'" : "'B'");
        EXPECT_EQ(lymph.fields[7], "'Lymph'");
        EXPECT_EQ(cd4.fields[8], "''");
        for (const GatingRow* r : {&sample, &lymph, &cd4}) keys.insert(r->key);
    }
    // Two members with three rows each give six keys; one key used twice would make the set
    // smaller.
    EXPECT_EQ(keys.size(), 6u);
}

TEST_F(GroupDBTablesTest, ASelectedPopulationWritesItsRowsAgainWithNewKeys)
{
    node->SetSelected(true);
    // Lymph lies inside the tree the group node already writes, so its branch comes out twice: 3 +
    // 2 rows for each of two members makes 10.
    ChildNamed(node, "Lymph")->SetSelected(true);
    ScratchFolder parent;
    const std::vector<GatingRow> rows = Export(parent);
    // Per member: sample, Lymph, CD4, then Lymph and CD4 again from parent 0.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[3].fields[7], "'Lymph'");
    EXPECT_EQ(rows[3].parent, 0);
    EXPECT_NE(rows[3].key, rows[1].key);
    EXPECT_EQ(rows[4].parent, rows[3].key);

    // A second export gets keys of its own.
    ScratchFolder other;
    // The selection still stands, so the same ten rows are written and only their keys may differ.
    const std::vector<GatingRow> again = Export(other);
    ASSERT_EQ(again.size(), rows.size());
    std::set<long> first;
    for (const GatingRow& r : rows) first.insert(r.key);
    for (const GatingRow& r : again) EXPECT_EQ(first.count(r.key), 0u) << r.key;
}

TEST_F(GroupDBTablesTest, NoFolderNoFilesAndCancelKeepsWhatWasWritten)
{
    node->SetSelected(true);
    ScratchFolder parent;
    // The group's folder exists already: nothing is written.
    std::filesystem::create_directory(parent.File("G"));
    TheExportDialogDouble().folderAnswers.Push(parent.Path());
    group->BuildDBTables();
    EXPECT_FALSE(std::filesystem::exists(parent.File("G/gating.dat")));

    // Stop on the second step: the first member's rows stay, files closed.
    ScratchFolder other;
    // The first step is told to go on and the second to stop, so only A's three rows reach the
    // table.
    TheProgressDouble().stopAnswers.Push(false, true);
    const std::vector<GatingRow> rows = Export(other);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(other.File("G/statistics.dat")));
}

TEST_F(GroupDBTablesTest, TheGroupsNameMakesOneFolderInsideTheChosenPlace)
{
    ASSERT_TRUE(node->SetName(SString("../up/G")));
    node->SetSelected(true);
    ScratchFolder parent;
    TheExportDialogDouble().folderAnswers.Push(parent.Path());
    group->BuildDBTables();
    const std::vector<std::string> made = parent.Names();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].find('/'), std::string::npos);
    // ".." contains no slash and would pass the check above, yet it would lead out of the chosen
    // folder.
    EXPECT_NE(made[0], "..");
    EXPECT_EQ(GatingRows(ReadText(parent.File(made[0] + "/gating.dat"))).size(), 6u);
}

TEST_F(GroupDBTablesTest, AFailedExportLeavesNoFolderSoItCanBeTriedAgain)
{
    node->SetSelected(true);
    ScratchFolder parent;
    TheExportDialogDouble().folderAnswers.Push(parent.Path());
    QyFileFaultPlan plan;
    plan.kinds = kQyFileStepReplace;
    plan.failAt = 2;   // the second table's rename: the first has its name
    QyArmFileFaults(plan);
    // EXPECT_THROW lets the test go on even when nothing is thrown, so the faults are disarmed
    // below in either case and cannot reach the later export.
    EXPECT_THROW(group->BuildDBTables(), LException);
    const bool fired = QyFileFaultFired();
    QyDisarmFileFaults();
    EXPECT_TRUE(fired);
    // A folder left behind would block the second try, since an export writes nothing when the
    // group's folder already exists.
    EXPECT_TRUE(parent.Names().empty());

    // Export queues a folder answer of its own for this second try.
    EXPECT_EQ(Export(parent).size(), 6u);
}
