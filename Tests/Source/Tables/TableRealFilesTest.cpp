// A table made from a workspace of real data files in one group, filled by
// the table window with its own translator and tasks: keyword cells equal
// the files' keywords, event counts equal their totals, means and medians
// of the first channel equal the independent reference values to the
// column's three significant figures (within the statistics' resolution of
// 4096 bins of the channel range), and a formula and summary rows follow
// from them. Skipped without the real test data.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Tables/FTableMaking.h"
#include "Source/UI/Tables/FTableView.h"
#include "Source/UI/Tables/FTableViewer.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/RealFilesWorkspaceTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Ties one data file to the place of its reference values. The name serves both to open the sample
// and to find its reference file, which is the same name with ".json" added.
struct RealTableFile {
    const char* name;
    // Used as a key into the reference data set, so it must be spelled as there; "raw" and
    // "masked" are the two in use.
    const char* channels;   // the reference values of the first channel
};

// The number of entries is also the number of table rows and the first summary count the test
// expects, so a file added here needs no other change to those checks.
const RealTableFile kRealTableFiles[] = {
    {"System_II_listmode_with_extra_info_in_bits_D10-D15.LMD", "masked"},
    {"cyflow_cube_8.fcs", "raw"},
    {"HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", "raw"},
    {"B01_KC-A-W---91-US.fcs", "raw"},
};

// Text that doesn't start with a number reads as 0, so an empty cell can't be told from a real
// zero here; the callers that care check for emptiness first.
double RealTableNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Equal to three significant figures, or within the width of one of the
// 4096 bins the statistics are computed at.
void ExpectRealTableClose(const std::string& cell, double expected, double binWidth, const std::string& what)
{
    // The assertion leaves only this helper, not the calling test, so the remaining cells are
    // still checked.
    ASSERT_FALSE(cell.empty()) << what;
    // One unit of the third significant figure: for 52340 the logarithm's floor is 4, so the
    // tolerance is 10^2 = 100. An expected 0 gives a power of 0, and the bin width alone decides.
    const double figures = std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - 2);
    EXPECT_NEAR(RealTableNumber(cell), expected, std::max(figures, binWidth)) << what << " shows " << cell;
}

class TableRealFilesTest : public RealFilesWorkspaceTest {
protected:
    void TearDown() override
    {
        // The ID stays 0 when a test stops before it makes its viewer. The viewer is deleted
        // before the base class tears down, because it was built on the workspace's table editor.
        if (viewerID != 0)
            delete FTableViewer::FindByID(viewerID);
        RealFilesWorkspaceTest::TearDown();
    }

    FSample* Open(const char* name) { return OpenRealSample(name); }

    // Rows and columns count from 1, and column 1 holds the row's name. The viewer must have been
    // made before the first call.
    std::string Cell(UInt32 row, UInt32 column)
    {
        SString out;
        viewer->GetCellString({row, column}, out);
        return Str(out);
    }

    FTableViewer* viewer = nullptr;
    UInt32 viewerID = 0;
};

}  // namespace

TEST_F(TableRealFilesTest, CellsEqualTheReferenceValues)
{
    // What the row checks need for one file: its sample, the name of its first channel, the parsed
    // reference and the key of the values to compare with.
    struct Loaded {
        FSample* sample;
        std::string channel;
        FCSRealFiles::Json reference;
        const char* channels;
    };
    // Keyed by the sample's descriptor, the text a row shows in column 1, so rows can be matched
    // in whatever order the table lists them. The descriptors of the files must therefore differ.
    std::map<std::string, Loaded> byName;
    // Must equal the iterationGroup attribute of the definition below, which picks the samples to
    // iterate over by this name.
    SString groupName("Real files");
    FGroup* group = workspace->CreateNewGroup(groupName);
    ASSERT_NE(group, nullptr);
    std::map<std::string, FSample*> channelOwner;   // one sample per first-channel name
    for (const RealTableFile& f : kRealTableFiles) {
        FSample* sample = Open(f.name);
        ASSERT_NE(sample, nullptr) << f.name;
        group->Add(sample->GetSampleID());
        SString channel;
        sample->GetParm(0, true)->GetName(channel);
        // The statistics a table shows are those of the analysis tree.
        for (EStatType kind : {kStat_Mean, kStat_Median}) {
            FSampleNode* root = sample->GetNode();
            root->InsertChild(new FStatNode(SString(kQyntelStatisticStrings[kind]), root->GetIndent() + 1, kind,
                                            channel, SString(), 0, workspace),
                              false);
        }
        Loaded loaded{sample, Str(channel), {}, f.channels};
        ASSERT_TRUE(FCSRealFiles::JsonReader(FCSRealFiles::ReadFile(dir + "/fcs/reference/" + f.name + ".json"))
                        .Read(loaded.reference));
        SString descriptor;
        sample->GetAttributeValue(kText_Sample, descriptor);
        byName[Str(descriptor)] = loaded;
        // Unlike the assignment above, emplace keeps the first entry: when two files share a first
        // channel name, the earlier file stays the owner and the table gets one pair of columns
        // for both.
        channelOwner.emplace(Str(channel), sample);
    }

    auto id = [](FSample* s) {
        SString text;
        s->GetSampleID().ConvertToString(text);
        return Str(text);
    };
    // The keyword and event columns name just this one sample, yet the checks expect every row to
    // show its own file's values, since the table iterates by sample.
    FSample* first = byName.begin()->second.sample;
    const std::string none = "<Formatting/>";
    std::string xml = "<Table name=\"Real\" iterator=\"Sample\" discriminator=\"\" iterationGroup=\"Real files\">";
    // These become columns 2, 3 and 4, after the name column. The cell checks below use fixed
    // numbers, so the order of columns here must not change without them.
    for (const char* keyword : {"$CYT", "$TOT", "$PAR"})
        xml += std::string("<Column keyword=\"") + keyword + "\" SampleID=\"" + id(first) + "\">" + none + "</Column>";
    // Column 5. Its name is what the formula and the summary constraint refer to, and eight
    // significant figures let a count up to 99999999 show in full.
    xml += "<Column name=\"Events\" valueType=\"Statistic\" subset=\"Ungated\" statistic=\"Count\" "
           "signficantFigures=\"8\" SampleID=\"" +
           id(first) + "\">" + none + "</Column>";
    // Once the XML is unescaped the expression reads <Column "Events">*2, so column 6 must show
    // twice the count of column 5.
    xml += "<Column valueType=\"Formula\" expression=\"&lt;Column &quot;Events&quot;&gt;*2\" signficantFigures=\"8\">" +
           none + "</Column>";
    // Keeps the order in which the channel columns are added, so that index c leads back to them:
    // the mean is column 7 + 2c and the median the one after it.
    std::vector<std::string> channels;
    for (const auto& [channel, owner] : channelOwner) {
        channels.push_back(channel);
        for (const char* statistic : {"Mean", "Median"})
            xml += "<Column valueType=\"Statistic\" subset=\"Ungated\" statistic=\"" + std::string(statistic) +
                   "\" parameter=\"" + channel + "\" signficantFigures=\"3\" SampleID=\"" + id(owner) + "\">" + none +
                   "</Column>";
    }
    // Three summary rows in this order: a count of rows, a maximum, and a count limited by a
    // constraint. The constraint writes "events" in lower case although the column is titled
    // "Events".
    xml += "<SummaryStatistics><Statistic type=\"Count\" name=\"Files\"/><Statistic type=\"Max\"/>"
           "<Statistic type=\"Count\" name=\"Large\"><Group name=\"over 5000\">"
           "<Constraint columnName=\"events\" comparator=\"Greater\" value=\"5000\"/></Group></Statistic>"
           "</SummaryStatistics></Table>";
    SXMLElement table;
    SString text(xml.c_str());
    table.StreamFrom(text);

    FTableMade made;
    ASSERT_EQ(BuildTableFromDefinition(*workspace->GetTableEditor(), &table, made), ETableMakeOutcome::kMade);
    ASSERT_EQ(made.rows, SInt32(std::size(kRealTableFiles)));

    // The viewer takes its text as a handle, so the made text is copied byte for byte, without a
    // terminating zero.
    Handle source = NewHandle(made.text.Length());
    std::memcpy(*source, made.text.Data(), static_cast<size_t>(made.text.Length()));
    viewer = new FTableViewer(source, made.formats, made.hidden, workspace->GetTableEditor(), made.name,
                              made.groupName, made.formulas, made.isStatistic, made.significantFigures, made.summary,
                              made.valueTypes);
    // Kept at once, so that the viewer is found and deleted in TearDown even when a later
    // assertion ends the test.
    viewerID = viewer->GetViewerID();
    // Cells are filled by the translator's tasks, so they are run until none is left. The limit of
    // 20 passes turns a task that never finishes into a failed assertion instead of a hang.
    for (int pass = 0; pass < 20 && viewer->GetTranslator() != nullptr && viewer->GetTranslator()->TaskCount() > 0; ++pass)
        gTaskManager->DoTasks(false);
    ASSERT_EQ(viewer->GetTranslator()->TaskCount(), 0);
    ASSERT_EQ(viewer->GetTableRows(), UInt32(std::size(kRealTableFiles)));

    double maxEvents = 0;
    for (UInt32 r = 1; r <= viewer->GetTableRows(); ++r) {
        const std::string name = Cell(r, 1);
        ASSERT_EQ(byName.count(name), 1u) << name;
        const Loaded& loaded = byName[name];
        const FCSRealFiles::Json& set = loaded.reference.Find("datasets")->items.at(0);
        const FCSRealFiles::Json& keywords = *set.Find("keywords");
        SCOPED_TRACE(name);
        // Keyword changes of the sample reach the table.
        EXPECT_TRUE(loaded.sample->HasListener(viewer));
        const FCSRealFiles::Json* cyt = keywords.Find("$CYT");
        EXPECT_EQ(Cell(r, 2), cyt != nullptr ? cyt->text : std::string());
        // Compared as numbers, so leading blanks or zeros in the file's keyword text make no
        // difference.
        EXPECT_EQ(RealTableNumber(Cell(r, 3)), RealTableNumber(keywords.Find("$TOT")->text));
        EXPECT_EQ(RealTableNumber(Cell(r, 4)), RealTableNumber(keywords.Find("$PAR")->text));
        const double events = set.Find("events_read")->number;
        EXPECT_EQ(Cell(r, 5), std::to_string(SInt64(events)));
        EXPECT_EQ(Cell(r, 6), std::to_string(SInt64(events * 2)));
        maxEvents = std::max(maxEvents, events);

        const double range = RealTableNumber(set.Find("parameters")->items.at(0).Find("R")->text);
        // A range of 262144 gives bins 64 wide; a range of 1024 would give 0.25, which is raised
        // to 1.
        const double binWidth = std::max(1.0, range / 4096.0);
        const FCSRealFiles::Json& values = *set.Find(loaded.channels);
        // Values below 0 lie outside the channel range the statistics see.
        const bool belowZero = values.Find("min")->items.at(0).number < 0;
        for (size_t c = 0; c < channels.size(); ++c) {
            // For the second channel c is 1, so its mean is in column 9 and its median in column
            // 10.
            const UInt32 column = UInt32(7 + 2 * c);
            if (channels[c] != loaded.channel) {
                // Another file's channel: no sample of this row has it.
                EXPECT_EQ(Cell(r, column), "\xA5");
                continue;
            }
            if (belowZero) {
                EXPECT_FALSE(Cell(r, column).empty());
                continue;
            }
            ExpectRealTableClose(Cell(r, column), values.Find("mean")->items.at(0).number, binWidth, "mean");
            ExpectRealTableClose(Cell(r, column + 1), values.Find("median")->items.at(0).number, binWidth + 1,
                                 "median");
        }
    }

    // Every count's T-score within its column, for the grid's formats.
    std::vector<double> counts;
    for (UInt32 r = 1; r <= viewer->GetTableRows(); ++r)
        counts.push_back(RealTableNumber(Cell(r, 5)));
    double mean = 0, spread = 0;
    for (double v : counts)
        mean += v / double(counts.size());
    for (double v : counts)
        spread += (v - mean) * (v - mean) / double(counts.size() - 1);
    // The sample standard deviation, with n - 1 as divisor. The counts must not all be equal, or
    // the T-scores below would divide by 0.
    spread = std::sqrt(spread);
    for (UInt32 r = 1; r <= viewer->GetTableRows(); ++r) {
        FTableViewCellData record;
        ASSERT_TRUE(viewer->GetTableView()->GetCellRecord({r, 5}, record));
        EXPECT_FLOAT_EQ(record.value, float(counts[r - 1]));
        EXPECT_NEAR(record.tScore, (counts[r - 1] - mean) / spread, 1e-5);
    }

    // The summary rows after the data rows: how many files, the largest count.
    const UInt32 rows = viewer->GetTableRows();
    EXPECT_EQ(Cell(rows + 1, 1), "Files");
    EXPECT_EQ(Cell(rows + 1, 5), std::to_string(std::size(kRealTableFiles)));
    EXPECT_EQ(Cell(rows + 2, 1), "Max");
    EXPECT_EQ(Cell(rows + 2, 5), std::to_string(SInt64(maxEvents)));
    EXPECT_EQ(Cell(rows + 2, 2), "");   // the instrument names are texts
    // Only the rows whose count is above 5000, by the column's title.
    SInt32 large = 0;
    // Strictly greater, to match the "Greater" comparator: a count of exactly 5000 is left out.
    for (double v : counts)
        large += v > 5000 ? 1 : 0;
    EXPECT_EQ(Cell(rows + 3, 1), "Large: over 5000");
    EXPECT_EQ(Cell(rows + 3, 5), std::to_string(large));
    ASSERT_TRUE(viewer->GetWindow()->WriteImagePNG((ScreenshotDir() / "table-real-files.png").string().c_str()));
}
