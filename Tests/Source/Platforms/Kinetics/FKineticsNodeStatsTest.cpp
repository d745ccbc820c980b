// The kinetics node's statistic outputs on real files: slice statistics
// against a plain computation from the decoded values, the same values in a
// statistic table and in QYML text after the workspace is reopened from
// either stored form, the table beside the node's graph in a layout, and
// slice names with quotes, tabs and brackets kept through the commands.
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Tests/Source/Platforms/Kinetics/KineticsTestSupport.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/UI/Tables/FTableMaking.h"
#include "Source/UI/Tables/FTableViewer.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/LayoutEditor/LayoutPageFixture.h"
#include "Tests/Support/RealFilesWorkspaceTest.h"
#include "Tests/Support/RenderedPicture.h"
#include "Tests/Support/SharedSampleFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

// In the order of the node's table columns: the layout test compares column c with entry c - 1.
// The count of eight also stands behind the totals below, such as 24 values for three slices.
const char* const kKinStatsNames[8] = {"Start t", "End t", "Peak t", "Peak", "Mean Y", "Slope", "AUC", "dt"};

// Text that does not start with a number, such as "(n/a)", gives 0, so a test that must tell a
// missing value from a zero compares the text itself.
double KinStatsNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The call has to report success even for a slice that does not exist; what it answers then is
// judged by the text. The figures come from the StQYMLSigFigs in force at the caller, so two texts
// compare well only under the same setting.
std::string KinStatsValue(FKineticsNode* node, const char* statistic, const std::string& slice)
{
    SString out;
    EXPECT_TRUE(node->GetStatValue(SString(statistic), SString(slice.c_str()), out, false, true));
    return Str(out);
}

// The slice gets its node and name before it joins the list. The pointer is returned so that a
// test can move, rename or delete the slice later; nothing here frees it.
OKineticsMarker* KinStatsAddSlice(FKineticsNode* node, const std::string& name, float start, float end)
{
    auto* slice = new OKineticsMarker(start, end, 90, false);
    slice->SetKineticsNode(node);
    slice->SetName(SString(name.c_str()));
    node->AddTimeSlice(slice);
    return slice;
}

// A QYML text translated at once for sample; "?" when it does not complete.
std::string KinStatsTranslate(const std::string& text, FSample* sample)
{
    QYML translator;
    translator.SetUniversalSample(sample);
    char* broken = nullptr;
    LArray* pieces = nullptr;
    // The steps depend on their order: the sample is set first, the text is broken into pieces,
    // and ParseText computes them at once. Whether that worked is judged from GetParsedText and
    // not from resolved.
    translator.BreakText(text.c_str(), SInt32(text.size()), broken, pieces);
    bool resolved = false;
    translator.ParseText(kQYMLComputeNow, 1000, &resolved);
    char* out = nullptr;
    SInt32 length = 0;
    // "?" cannot be taken for a translated number, so an incomplete translation shows up as a
    // mismatch in the caller. The result is copied by its length and not up to a zero byte.
    if (translator.GetParsedText(out, length) != QYML::kParsedComplete) return "?";
    return std::string(out, size_t(length));
}

// The eight statistics of a slice computed plainly: the mean of the
// decoded y values per bin of the series' layout, then peak, mean and the
// least-squares line over the bins from the start's bin up to the end's.
struct KinStatsPlain {
    // Six of the eight statistics. The other two follow from these: dt is end - start, and AUC is
    // dt times the mean.
    double start, end, peakTime, peak, mean, slope;
};

KinStatsPlain KinStatsPlainSlice(GParameter* time, GParameter* y, GTimeSeries& series, float start, float end)
{
    const SInt32 n = series.GetNItems();
    const float t0 = series.BinToTime(0);
    const float width = float(series.GetBinWidth());
    // Gives the bin of a time, held to 0 to n - 1. With t0 = 10, a width of 2 and 25 bins, time 15
    // gives 2.5 and so bin 2, time 100 gives 45 and so bin 24, and a time before 10 gives bin 0.
    auto binOf = [&](float t) {
        const float b = std::trunc((t - t0) / width);
        return b > 0 ? std::min<SInt32>(SInt32(b), n - 1) : 0;
    };
    std::vector<double> sum(size_t(n), 0.0);
    std::vector<SInt32> count(size_t(n), 0);
    // Goes over the sample's events whatever the slice, because the bins belong to the series and
    // a slice merely picks a run of them.
    for (SInt32 i = 0; i < y->GetNumEvents(); ++i) {
        const size_t b = size_t(binOf(float(time->GetScaleValue(i, false))));
        sum[b] += y->GetScaleValue(i, false);
        ++count[b];
    }
    KinStatsPlain plain{start, end, 0, 0, 0, 0};
    double k = 0, sx = 0, sv = 0, sxv = 0, sxx = 0;
    bool found = false;
    // The end's bin is left out. With bins of width 2 from 10, a slice from 10 to 20 covers bins 0
    // to 4 and not 5. As binOf stops at n - 1, the very last bin is not used even when the slice
    // ends at the last time.
    for (SInt32 b = binOf(start); b < binOf(end); ++b) {
        // An empty bin has no mean: counting it would divide zero by zero, and taking it as 0
        // would pull the mean and the line down.
        if (count[size_t(b)] == 0) continue;
        const double v = sum[size_t(b)] / count[size_t(b)];
        // found lets the first filled bin become the peak even when its value is below the initial
        // 0. Since only a greater value replaces it, the earliest of equal peaks wins, and its
        // time is the start of its bin.
        if (!found || v > plain.peak) {
            plain.peak = v;
            plain.peakTime = t0 + double(b) * width;
            found = true;
        }
        k += 1;
        sx += b;
        sv += v;
        sxv += b * v;
        sxx += double(b) * b;
    }
    // This is the mean of the bin means, each bin weighing the same however many events it holds:
    // bins with means 2 and 4 give 3 even when they hold one event and nine.
    plain.mean = k > 0 ? sv / k : 0;
    // The fit runs over bin numbers, so dividing by the width turns a slope per bin into one per
    // unit of time. Bins 0, 1, 2 with means 1, 3, 5 give k 3, sx 3, sv 9, sxv 13, sxx 5, so (39 -
    // 27) / (15 - 9) = 2 per bin, or 4 with a width of 0.5. One bin or none makes the divisor 0,
    // and the slope is then 0.
    plain.slope = (k * sxx - sx * sx) != 0 ? (k * sxv - sx * sv) / (k * sxx - sx * sx) / width : 0;
    return plain;
}

void KinStatsRealFile(const char* file, const char* yName)
{
    SCOPED_TRACE(file);
    InstallServiceDoubles();
    FWorkspace workspace;
    FSampleNode* root = nullptr;
    FSample* sample = LoadSharedSampleFile(file, workspace, root);
    if (sample == nullptr) QY_FAIL_OR_SKIP_MISSING(file << " absent");
    GParameter* time = sample->FindTimeParm(true);
    GParameter* y = sample->FindParmByName(SString(yName), true);
    ASSERT_NE(time, nullptr);
    ASSERT_NE(y, nullptr);
    auto* node = new FKineticsNode(root);
    root->InsertChild(node, false);
    node->SetYParameter(y);
    TimeSeriesInfo info = node->GetTimeSeriesInfo();
    // Calculation 1 is the mean of each bin, the one KinStatsPlainSlice works out. The info is
    // changed in a copy, so it has to be handed back to the node to take effect.
    info.calculation = 1;
    node->SetTimeSeriesInfo(info);
    float tmin = 0, tmax = 0;
    node->GetMinMaxTime(tmin, tmax);
    ASSERT_LT(tmin, tmax);
    const float span = tmax - tmin;
    // The two slices overlap between 0.6 and 0.7 of the time span, so events there have to count
    // in both. "late" runs to the last time and so tries the upper end of the bins.
    KinStatsAddSlice(node, "middle", tmin + 0.2f * span, tmin + 0.7f * span);
    KinStatsAddSlice(node, "late", tmin + 0.6f * span, tmax);
    GTimeSeries* series = node->GetTimeSeries();
    ASSERT_NE(series, nullptr);
    // Enough bins for each slice to hold several: "middle", half the span, covers about ten of
    // them at least. With a bin or two, the line fit would prove little.
    ASSERT_GT(series->GetNItems(), 20);

    // The values are read back from text, so they need enough figures for the tolerance below: at
    // three figures 1234 would read 1230, far outside the 0.02 or so allowed.
    StQYMLSigFigs figures(8);
    struct Range {
        const char* name;
        float start, end;
    };
    for (const Range& r : {Range{"All Events", tmin, tmax}, Range{"middle", tmin + 0.2f * span, tmin + 0.7f * span},
                           Range{"late", tmin + 0.6f * span, tmax}}) {
        SCOPED_TRACE(r.name);
        const KinStatsPlain p = KinStatsPlainSlice(time, y, *series, r.start, r.end);
        auto got = [&](const char* statistic) { return KinStatsNumber(KinStatsValue(node, statistic, r.name)); };
        // Two parts in a hundred thousand of the value, but not less than 2e-5 in all: 500 may be
        // off by 0.01, and 0.1 by 0.00002. The floor keeps values near zero from demanding an
        // exact match.
        auto relative = [](double want) { return 2e-5 * std::max(1.0, std::fabs(want)); };
        EXPECT_NEAR(got("Start t"), p.start, relative(p.start));
        EXPECT_NEAR(got("End t"), p.end, relative(p.end));
        EXPECT_NEAR(got("Peak t"), p.peakTime, relative(p.peakTime));
        EXPECT_NEAR(got("Peak"), p.peak, relative(p.peak));
        EXPECT_NEAR(got("Mean Y"), p.mean, relative(p.mean));
        // A line through values of about the peak's size over the slice.
        EXPECT_NEAR(got("Slope"), p.slope, 1e-4 * (std::fabs(p.slope) + p.peak / (p.end - p.start)));
        EXPECT_NEAR(got("AUC"), (p.end - p.start) * p.mean, relative((p.end - p.start) * p.mean));
        EXPECT_NEAR(got("dt"), p.end - p.start, relative(p.end - p.start));
    }
}

}  // namespace

TEST(KineticsStatsRealFiles, SliceStatisticsEqualAPlainComputation)
{
    KinStatsRealFile("111.fcs", "FSC-A");
    KinStatsRealFile("Data001.fcs", "FL1-H");
}

// ---- a reopened workspace ------------------------------------------------------------

namespace {

// Holds what a command or a table gives a meaning to: quotes, a tab, angle brackets and a colon,
// the last being also what parts the statistic from the slice.
const char* const kKinStatsOddName = "say \"hi\"\tto <all> : now";

class KineticsStatsWorkspaceTest : public RealFilesWorkspaceTest {
protected:
    // The value of every statistic of every slice, by "statistic:slice".
    using Values = std::map<std::string, std::string>;

    // The key is made as "Peak:early". "All Events" is asked for like a slice although no test
    // adds one of that name: it stands for the whole time range.
    static Values AllValues(FKineticsNode* node)
    {
        Values values;
        for (const std::string slice : {"All Events", "early", kKinStatsOddName})
            for (const char* statistic : kKinStatsNames)
                values[std::string(statistic) + ":" + slice] = KinStatsValue(node, statistic, slice);
        return values;
    }

    static FKineticsNode* NodeOf(FWorkspace& ws)
    {
        FSampleMgr* samples = ws.GetSampleMgr();
        // Samples are numbered from 1. The search takes the first kinetics node directly below the
        // sample, and null tells the caller that the workspace came back without one.
        if (samples->SampleCount() < 1) return nullptr;
        for (FAnalysisNode* c = samples->GetSample(1)->GetNode()->Child(); c != nullptr; c = c->Next())
            if (auto* k = dynamic_cast<FKineticsNode*>(c)) return k;
        return nullptr;
    }

    // The node's table-editor columns made into a table over the sample and
    // filled by the table window's translator: "statistic:slice" → cell.
    Values TableValues(FWorkspace& ws, FKineticsNode* node)
    {
        std::unique_ptr<SXMLElement> columns(node->GetTableColumnsXML(nullptr, 0, 0));
        std::string xml =
            "<Table name=\"Kinetics\" iterator=\"Sample\" discriminator=\"\" iterationGroup=\"All Samples\">";
        std::vector<std::string> keys;
        for (SInt32 i = 0; i < columns->GetElementCount(); ++i) {
            SXMLElement* column = columns->GetElementAt(i);
            column->AddAttribute("signficantFigures", SString("8"));
            SString text;
            column->StreamTo(text);
            xml += Str(text);
        }
        // The columns come in the layout table's order.
        const std::vector<std::vector<SString>> cells = node->LayoutTableCells();
        // Row 0 holds the statistics' names and column 0 the slices', so both loops start at 1.
        // The keys follow row by row, and this order is what ties them to the table's columns when
        // the cells are read below.
        for (size_t r = 1; r < cells.size(); ++r)
            for (size_t c = 1; c < cells[r].size(); ++c) keys.push_back(Str(cells[0][c]) + ":" + Str(cells[r][0]));
        xml += "</Table>";
        SXMLElement table;
        SString text(xml.c_str());
        EXPECT_TRUE(table.StreamFrom(text)) << xml;
        FTableMade made;
        EXPECT_EQ(BuildTableFromDefinition(*ws.GetTableEditor(), &table, made), ETableMakeOutcome::kMade);
        Handle source = NewHandle(made.text.Length());
        std::memcpy(*source, made.text.Data(), size_t(made.text.Length()));
        auto* viewer = new FTableViewer(source, made.formats, made.hidden, ws.GetTableEditor(), made.name,
                                        made.groupName, made.formulas, made.isStatistic, made.significantFigures,
                                        made.summary, made.valueTypes);
        const UInt32 id = viewer->GetViewerID();
        // The cells are filled by tasks, so the test runs the task manager itself until the
        // translator has none left. The limit of 20 passes ends the loop if a task never finishes,
        // and the cells then fail the comparison.
        for (int pass = 0; pass < 20 && viewer->GetTranslator() != nullptr && viewer->GetTranslator()->TaskCount() > 0;
             ++pass)
            gTaskManager->DoTasks(false);
        Values values;
        EXPECT_EQ(viewer->GetTableRows(), 1u);
        for (size_t c = 0; c < keys.size(); ++c) {
            SString cell;
            // Cells count from 1 and the first column holds the iterated sample, so keys[0] is
            // found in column 2.
            viewer->GetCellString({1, UInt32(c + 2)}, cell);
            values[keys[c]] = Str(cell);
        }
        delete FTableViewer::FindByID(id);
        return values;
    }

    // The table shows each value to the significant figures of its
    // translator.
    static void ExpectTableShows(const Values& table, const Values& want)
    {
        // The sizes are compared first, as the loop below looks up the wanted keys alone and would
        // not notice extra ones.
        ASSERT_EQ(table.size(), want.size());
        for (const auto& [key, value] : want) {
            SCOPED_TRACE(key);
            const auto found = table.find(key);
            ASSERT_NE(found, table.end());
            const double v = KinStatsNumber(value);
            // One unit in the third significant figure: for 1234 the floor of the logarithm is 3,
            // so 10 is allowed; for 0.0456 it is -2, so 0.0001. Zero has no such scale and must
            // match exactly, which also pairs "(n/a)" with itself, as both read as 0.
            const double figures = v == 0 ? 0 : std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 2);
            EXPECT_NEAR(KinStatsNumber(found->second), v, figures) << found->second;
        }
    }

    // The layout table's commands translated as one QYML text.
    static Values QYMLValues(FKineticsNode* node)
    {
        const std::vector<std::vector<SString>> cells = node->LayoutTableCells();
        std::string text;
        for (size_t r = 1; r < cells.size(); ++r)
            for (size_t c = 1; c < cells[r].size(); ++c) text += Str(cells[r][c]) + "\x01";
        Values values;
        const std::string parsed = KinStatsTranslate(text, node->ParentSample());
        size_t at = 0;
        for (size_t r = 1; r < cells.size(); ++r)
            for (size_t c = 1; c < cells[r].size(); ++c) {
                const size_t end = parsed.find('\x01', at);
                // A failed translation gives "?" without any separator, so the values found so far
                // are returned, and ExpectTableShows then reports the wrong count.
                if (end == std::string::npos) return values;
                values[Str(cells[0][c]) + ":" + Str(cells[r][0])] = parsed.substr(at, end - at);
                at = end + 1;
            }
        return values;
    }
};

}  // namespace

TEST_F(KineticsStatsWorkspaceTest, AReopenedWorkspaceGivesTheSameStatisticsInTablesAndQYML)
{
    ScratchFolder folder;
    Values before;
    {
        FSample* sample = OpenRealSample("Data001.fcs");
        if (sample == nullptr) QY_FAIL_OR_SKIP_MISSING("Data001.fcs absent");
        FSampleNode* root = sample->GetNode();
        auto* node = new FKineticsNode(root);
        root->InsertChild(node, false);
        node->SetYParameter(sample->FindParmByName(SString("FL1-H"), true));
        TimeSeriesInfo info = node->GetTimeSeriesInfo();
        info.calculation = 1;
        info.smoothingAlgorithm = 1;
        info.width = 5;
        node->SetTimeSeriesInfo(info);
        KinStatsAddSlice(node, "early", 10, 40);
        KinStatsAddSlice(node, kKinStatsOddName, 30, 70);
        StQYMLSigFigs figures(8);
        before = AllValues(node);
        // Three ranges with eight statistics each. The next two checks make sure that real values
        // were computed: if all were "(n/a)", the reopened workspaces could agree with them and
        // prove nothing.
        EXPECT_EQ(before.size(), 24u);
        EXPECT_NE(before["Peak:early"], "(n/a)");
        EXPECT_NE(before[std::string("Mean Y:") + kKinStatsOddName], "(n/a)");
        // The statistics reach a table and QYML text in this workspace too.
        ExpectTableShows(TableValues(*workspace, node), before);
        ExpectTableShows(QYMLValues(node), before);
        FSSpec binary = folder.Spec("K.qn");
        workspace->DoAESave(binary, '****');
        FSSpec xml = folder.Spec("K.xml");
        workspace->SaveAsXML(xml, kDuplicateFileRefuse);
        delete workspace;   // closed before it is opened again
        workspace = nullptr;
    }
    // Each form is opened in a workspace of its own, which is gone before the next pass, so the
    // second cannot lean on what the first one read.
    for (auto [name, kind] : {std::pair{"K.qn", kWorkspaceAppFile}, std::pair{"K.xml", kXMLWorkspaceAppFile}}) {
        SCOPED_TRACE(name);
        FSSpec saved = folder.Spec(name);
        FWorkspace opened(nullptr);
        opened.FinishCreateSelf(&saved, kind, kNoUndoRedoAction);
        FKineticsNode* node = NodeOf(opened);
        ASSERT_NE(node, nullptr);
        // The earlier setting of 8 ended with its block, and AllValues is compared as exact text
        // at the end of the pass, so the same figures have to be in force again.
        StQYMLSigFigs figures(8);
        ExpectTableShows(TableValues(opened, node), before);
        ExpectTableShows(QYMLValues(node), before);
        EXPECT_EQ(AllValues(node), before);
    }
}

// ---- the layout table ----------------------------------------------------------------

namespace {

class KineticsLayoutTest : public layoutpage::LayoutPageFixture {
protected:
    // The view's objects are numbered from 1, so the loop runs up to and including Count().
    std::vector<ObTable*> Tables()
    {
        std::vector<ObTable*> tables;
        for (ArrayIndexT i = 1; i <= mView->Objects().Count(); ++i)
            if (auto* table = dynamic_cast<ObTable*>(mView->Objects().At(i))) tables.push_back(table);
        return tables;
    }
    // A kinetics node of means under A, whose sample gains a time parameter.
    FKineticsNode* MeanNode()
    {
        kinetictest::AddTimeParameter(sample, stattree::kEvents, 3);
        auto* node = new FKineticsNode(a);
        a->InsertChild(node, false);
        node->SetYParameter(parameter);
        TimeSeriesInfo info = node->GetTimeSeriesInfo();
        info.calculation = 1;
        node->SetTimeSeriesInfo(info);
        return node;
    }
    static std::string CellText(ObTable& table, long row, long col)
    {
        auto* box = dynamic_cast<ObTextBox*>(table.GetObjectInCell(row, col, nullptr));
        return box != nullptr ? Str(box->GetText()) : std::string("<none>");
    }
};

}  // namespace

TEST_F(KineticsLayoutTest, TheGraphCarriesItsStatisticsTableWhenThePreferenceIsOn)
{
    FKineticsNode* node = MeanNode();
    KinStatsAddSlice(node, kKinStatsOddName, 30, 90);

    TaskManager manager;
    struct Case {
        bool on;
        float magnification;
    };
    for (const Case& k : {Case{false, 1}, Case{true, 1}, Case{true, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "platform tables " << k.on << " at " << k.magnification);
        // Clears the graph and table of the pass before, so that Tables() counts only what this
        // insertion brings.
        mView->DeleteAllDrawObjects();
        mView->SetMagnification(k.magnification);
        // Set before the node is inserted, because the insertion is the step that adds the table
        // or leaves it out.
        workspace.WorkspacePreferences()->SetPreferenceSource(LE_AddPlatformTables)->LE_AddPlatformTables = k.on;
        Point where = Global(Point{150, 20});
        ObDraw* item = mView->InsertNodeAt(where, node, false);
        ASSERT_NE(item, nullptr);
        const std::vector<ObTable*> tables = Tables();
        if (!k.on) {
            EXPECT_TRUE(tables.empty());
            continue;
        }
        ASSERT_EQ(tables.size(), 1u);
        ObTable& grid = *tables[0];
        // The header, "All Events" and the one slice make three rows; the slice names and eight
        // statistics make nine columns. Had the tab in the slice's name split its cell, these
        // counts or the texts below would be off.
        ASSERT_EQ(grid.RowCount(), 3);
        ASSERT_EQ(grid.ColumnCount(), 9);
        EXPECT_EQ(CellText(grid, 0, 0), "A");
        for (long c = 1; c <= 8; ++c) EXPECT_EQ(CellText(grid, 0, c), kKinStatsNames[c - 1]);
        EXPECT_EQ(CellText(grid, 1, 0), "All Events");
        // The name with its tab stays one cell, and its commands whole.
        EXPECT_EQ(CellText(grid, 2, 0), kKinStatsOddName);
        const std::vector<std::vector<SString>> cells = node->LayoutTableCells();
        for (long r = 1; r <= 2; ++r)
            for (long c = 1; c <= 8; ++c) EXPECT_EQ(CellText(grid, r, c), Str(cells[size_t(r)][size_t(c)]));
        // Beside the graph in model coordinates at every magnification.
        const Rect graph = item->GetBounds();
        const Rect table = grid.GetBounds();
        // The gap is 10 in model coordinates whatever the magnification. Were it measured on the
        // screen, it would come out as 20 at 0.5 and miss by far more than the 1 allowed for
        // rounding.
        EXPECT_NEAR(table.left, graph.right + 10, 1);
        EXPECT_NEAR(table.top, graph.top, 1);
    }
    // Lets waiting translations finish before the drawing, so that the picture can show values in
    // the table's cells. The passes are limited here too.
    for (int pass = 0; pass < 20 && gTaskManager->TaskCount() > 0; ++pass) gTaskManager->DoTasks(false);
    mView->Show();
    mWindow->UpdatePort();
    // The link points at the running test program on Linux, so the pictures land beside it
    // whatever the working directory is.
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(mWindow->WriteImagePNG((dir / "kinetics-layout-table.png").string().c_str()));
}

TEST_F(KineticsLayoutTest, TheGraphPictureForLayoutsDrawsTheSeries)
{
    // A layout's graph item asks the node for its picture; a time series
    // that only the window's pane knew drew an empty frame.
    FKineticsNode* node = MeanNode();
    GraphSpec* spec = node->GetGraphSpec(1);
    ASSERT_NE(spec, nullptr);
    // As the node's window leaves it once opened.
    spec->SetType(kGraphTypeTimeSeries);
    spec->SetYAxisName(parameter->Name());
    Rect covered{};
    std::unique_ptr<PicList> list(node->GetPicture(spec, -1, 0x2 | 0x10, nullptr, covered, 0));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(covered.right - covered.left, 0);
    // GetPicture fills covered with the area it drew, and the bitmap takes its size from that, so
    // the share of inked columns is measured against the picture itself.
    const SInt16 w = SInt16(covered.right - covered.left), h = SInt16(covered.bottom - covered.top);
    RenderedPicture drawn(list.get(), w, h);
    drawn.WritePNG("kinetics-layout-graph.png");
    // The series is a line across the whole plot: ink in nearly every
    // column (a blank graph's message covers only a few).
    SInt32 inkedColumns = 0;
    // A column counts once, at its first pixel with red, green and blue all below half. Light or
    // strongly coloured pixels do not count as ink, and the inner loop stops at the first hit.
    for (SInt32 x = 0; x < w; ++x) {
        bool ink = false;
        for (SInt32 v = 0; v < h && !ink; ++v) {
            const RGBColor c = drawn.At(x, v);
            ink = c.red < 0x8000 && c.green < 0x8000 && c.blue < 0x8000;
        }
        inkedColumns += ink ? 1 : 0;
    }
    // More than eight columns in ten: a picture 200 wide needs at least 161.
    EXPECT_GT(inkedColumns, w * 8 / 10);
}

// ---- names in commands ---------------------------------------------------------------

TEST_F(KineticsLayoutTest, NamesWithQuotesTabsAndBracketsSurviveTheCommands)
{
    FKineticsNode* node = MeanNode();
    const char* names[] = {kKinStatsOddName, "it's \"x\"", "a>>b<c", "tab\there"};
    float start = 0;
    for (const char* name : names) {
        // Each slice is 60 long and starts 30 after the one before, so the four overlap but no two
        // cover the same range.
        KinStatsAddSlice(node, name, start, start + 60);
        start += 30;
    }
    TaskManager manager;
    StQYMLSigFigs figures(8);
    SString path;
    node->PopulationPath(path);
    SampleIDT id = sample->GetSampleID();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        for (const char* statistic : {"Peak", "Mean Y", "AUC"}) {
            const std::string want = KinStatsValue(node, statistic, name);
            // A missing value would make the comparison below empty, since any command that failed
            // to find its slice could give the same text.
            ASSERT_NE(want, "(n/a)");
            SString command, stat(statistic), parameter(name);
            QYML::ConstructStatCommand(command, path, stat, parameter, &id, false);
            // The command reads back as the same statistic of the same slice.
            QYMLPieceType type = kQYMLTextPiece;
            SString read, nodePath, sampleText;
            ASSERT_TRUE(QYML::GetCommandPieces(command, type, read, nodePath, sampleText, false, SString()));
            EXPECT_EQ(type, kQYMLStatisticPiece);
            EXPECT_EQ(Str(read), std::string(statistic) + ":" + name);
            // ... and translates to its value, also amid other text.
            const std::string text = "x " + Str(command) + " y";
            EXPECT_EQ(KinStatsTranslate(text, sample), "x " + want + " y");
        }
    }
    // The layout stat list's commands name each slice once per statistic.
    SStringArray commands;
    node->GetQYMLStatCommands(commands, path);
    // Four slices and "All Events" with eight statistics each make 40. Indexes 0 to 7 belong to
    // "All Events", so index 8 is the first command of the first slice.
    ASSERT_EQ(commands.GetCount(), 40);
    EXPECT_EQ(Str(*commands[8]), std::string("Start t:") + kKinStatsOddName);
}

// ---- the cache -----------------------------------------------------------------------

// A value served from the cache follows the slice when it is moved, renamed
// or deleted; it never answers for a slice that is no longer there.
TEST_F(KineticsLayoutTest, CachedValuesFollowMovedRenamedAndDeletedSlices)
{
    FKineticsNode* node = MeanNode();
    OKineticsMarker* slice = KinStatsAddSlice(node, "s", 30, 90);
    StQYMLSigFigs figures(8);
    // Asking once puts the value in the cache, so the later questions show whether moving the
    // slice gets the old answer dropped.
    EXPECT_EQ(KinStatsValue(node, "End t", "s"), "90");
    slice->SetBoundingTimes(30, 120);
    // Changing the times on the slice does not by itself go through the node; this call tells it.
    // The end must then read 120, and dt is 120 - 30 = 90, up from 60.
    node->RangeChanged(slice);
    EXPECT_EQ(KinStatsValue(node, "End t", "s"), "120");
    EXPECT_EQ(KinStatsValue(node, "dt", "s"), "90");

    SString fromParent;
    // What the parent population answers for a slice it does not know. The node is expected to
    // give the same text for a name that no longer belongs to one of its slices, so the two are
    // compared without fixing the wording here.
    a->GetStatValue(SString("End t"), SString("s"), fromParent, false, true);
    node->RenameTimeSlice(slice, SString("t"));
    EXPECT_EQ(KinStatsValue(node, "End t", "t"), "120");
    EXPECT_EQ(KinStatsValue(node, "End t", "s"), Str(fromParent));
    // Asked again after the question about the old name, so that the answer for the missing "s"
    // cannot have replaced the one kept for "t".
    EXPECT_EQ(KinStatsValue(node, "End t", "t"), "120");
    node->DeleteSliceFromList(slice);
    EXPECT_EQ(KinStatsValue(node, "End t", "t"), Str(fromParent));
}

// The annotations use the significant figures of the node's workspace and
// leave the ones in force as they were.
TEST_F(KineticsLayoutTest, AnnotationsUseTheWorkspacesSignificantFigures)
{
    FKineticsNode* node = MeanNode();
    // Times with six figures, so that two figures and six give different text: 31.4159 against 31.
    KinStatsAddSlice(node, "s", 31.4159f, 97.2718f);
    workspace.WorkspacePreferences()->SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = 6;
    // Puts 2 in force around the whole check, while the workspace asks for 6. The inner block
    // borrows 6 just long enough to make the wanted text, and its end brings back the 2.
    StQYMLSigFigs outside(2);
    std::string want;
    {
        StQYMLSigFigs six(6);
        want = Str(node->FormatRangeStats(node->NthTimeRange(1)));
    }
    // Shows first that the two settings really give different text; without that, the match on the
    // next line could come from either one. The last check makes sure that the call left the 2 in
    // force.
    EXPECT_NE(Str(node->FormatRangeStats(node->NthTimeRange(1))), want);
    EXPECT_EQ(Str(node->GetTrailingAnnotations(false)), want);
    EXPECT_EQ(SString::fFloatingPointSigFigs, 2);
}
