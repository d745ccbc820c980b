// The samples pane of a large workspace: 500 samples, each with 30
// populations and 5 statistics (about 18,000 rows, 6 columns). One page of
// 50 rows drawn offscreen near the middle of the list, a page scroll with
// its drawing, and expanding every sample. The page is drawn for 100 and for
// 500 samples, so that a cost growing with the rows off screen shows.
#include "Bench/AppBenchMain.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A workspace is filled with samples, populations and statistics, and its sample pane is drawn
// into an offscreen world. The fixture does all the building in its constructor, outside the timed
// loops, and leaves its world as the current port, where the drawing lands. The benchmarks then
// drive the pane through the fixture: they scroll it, ask it for the visible rows and draw those.
// After nodes are expanded or collapsed, the pane's image size must be adjusted before scrolling
// or drawing.
constexpr int kPopulations = 30;
constexpr int kStatistics = 5;
constexpr SInt32 kPageRows = 50;

// Passes the statistic kind straight to the base class, so a row needs only a name and a workspace
// and no computed statistic behind it.
class BenchStatRow : public FAnalysisNode {
public:
    BenchStatRow(const char* name, FWorkspace* workspace)
        : FAnalysisNode(nullptr, 1, kStatisticNode, SString(name), workspace)
    {
    }
};

// Starts from a zeroed record, so fields not set here are 0. The heading is stored as a Pascal
// string: "Name" gives the length byte 4 and then the four characters, with no terminating zero.
// The text must fit the record's heading array, as nothing here checks it.
SVColumn BenchColumn(SInt16 left, SInt16 width, SInt8 justification, UInt8 type, const char* heading)
{
    SVColumn c{};
    c.tabPosition = left;
    c.columnWidth = width;
    c.justification = justification;
    c.columnType = type;
    c.heading[0] = static_cast<unsigned char>(std::strlen(heading));
    std::memcpy(c.heading + 1, heading, c.heading[0]);
    return c;
}

// Members are destroyed in reverse order, so the workspace goes before the task manager declared
// ahead of it.
struct BenchOutline {
    TaskManager manager;
    FWorkspace workspace;
    // Kept only so that SetExpanded can reach the sample rows; this struct does not delete them.
    std::vector<FSampleNode*> sampleNodes;
    GWorldPtr world = nullptr;

    // The columns adjoin: each left edge is the previous one plus its width, as in 57 + 177 = 234
    // and 234 + 50 = 284. Change one width and the later positions must move too.
    explicit BenchOutline(int samples)
    {
        // Six columns: name, statistic, #cells and three keywords.
        std::vector<SVColumn> columns = {BenchColumn(57, 177, 0, 1, "Name"), BenchColumn(234, 50, 2, 2, "Statistic"),
                                         BenchColumn(284, 50, 2, 3, "#Cells"), BenchColumn(334, 80, 0, 5, "$FIL"),
                                         BenchColumn(414, 80, 0, 5, "$CYT"), BenchColumn(494, 80, 0, 5, "$DATE")};
        Handle h = NewHandle(static_cast<Size>(columns.size() * sizeof(SVColumn)));
        std::memcpy(*h, columns.data(), columns.size() * sizeof(SVColumn));
        workspace.GetCMgr()->SetColumnInfo(reinterpret_cast<SVColumn**>(h));
        DisposeHandle(h);
        // Each sample gives 1 + 30 + 5 = 36 rows when expanded, so 500 samples give 18,000.
        for (int i = 0; i < samples; ++i) {
            const std::string name = "Sample " + std::to_string(i) + ".fcs";
            auto* s = new FSample(&workspace);
            s->GetInfo().name.Assign(name.c_str());
            auto* header = new FFCSHeader;
            header->SetKeywordValue(SString("$FIL"), SString(name.c_str()));
            header->SetKeywordValue(SString("$CYT"), SString("Bench cytometer"));
            header->SetKeywordValue(SString("$DATE"), SString("14-DEC-2026"));
            header->SetKeywordValue(SString("$TOT"), SString("10000"));
            s->SetFCSHeader(header);
            auto* node = new FSampleNode(s, SString(name.c_str()), &workspace);
            for (int p = 0; p < kPopulations; ++p)
                node->InsertChild(new FPopulationNode(SString(("Population " + std::to_string(p)).c_str())), false);
            for (int k = 0; k < kStatistics; ++k)
                node->InsertChild(new BenchStatRow(("Statistic " + std::to_string(k)).c_str(), &workspace), false);
            workspace.GetSampleMgr()->Add(s);
            sampleNodes.push_back(node);
        }
        // Expanding comes before the image is adjusted, so that the adjustment sees the full list.
        SetExpanded(true);
        FSampleTwistWidget* pane = workspace.GetSampleWidget();
        pane->ResizeImageTo(600, 0, false);
        pane->AdjustImageSize();
        pane->ResizeFrameTo(600, static_cast<SInt16>(kPageRows * pane->GetRowHeight()), false);
        Rect bounds = {0, 0, static_cast<SInt16>(kPageRows * pane->GetRowHeight() + 20), 600};
        NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
        // Makes the world the current port; DrawPage sets no port itself and depends on this.
        SetGWorld(world, nullptr);
    }
    ~BenchOutline() { DisposeGWorld(world); }

    void SetExpanded(bool expanded)
    {
        for (FSampleNode* node : sampleNodes) node->ShowSublist(expanded);
    }
    // The visible page as the pane draws it, in the port's coordinates.
    void DrawPage()
    {
        // The rows are asked for at each call, so the page follows whatever scrolling came before.
        FSampleTwistWidget* pane = workspace.GetSampleWidget();
        SInt32 first = 0, last = 0;
        pane->GetVisibleRows(first, last);
        pane->DrawRows(first, last);
    }
    void ScrollToMiddle()
    {
        FSampleTwistWidget* pane = workspace.GetSampleWidget();
        SPoint32 at;
        pane->GetScrollPosition(at);
        // ScrollImageBy takes a distance, so the current position is subtracted from the target.
        // For 18,000 rows the target is row 9,000 times the row height.
        pane->ScrollImageBy(0, (pane->CountRows() / 2) * pane->GetRowHeight() - at.v, false);
    }
};

void BM_OutlineDrawPage(benchmark::State& state)
{
    BenchOutline outline(static_cast<int>(state.range(0)));
    outline.ScrollToMiddle();
    for (auto _ : state) outline.DrawPage();
    state.counters["rows"] = outline.workspace.GetSampleWidget()->CountRows();
}
BENCHMARK(BM_OutlineDrawPage)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_OutlineScrollPage(benchmark::State& state)
{
    BenchOutline outline(500);
    FSampleTwistWidget* pane = outline.workspace.GetSampleWidget();
    // A page is 49 rows, one fewer than the frame shows, so one row of the old page stays in view.
    const SInt32 page = (kPageRows - 1) * pane->GetRowHeight();
    const SInt32 rows = pane->CountRows();
    SInt32 direction = 1;
    for (auto _ : state) {
        SPoint32 at;
        pane->GetScrollPosition(at);
        // Turns back before a step would pass either end. With 18,000 rows the last full page
        // starts at row 17,950: from row 17,934 another step would reach 17,983, so the direction
        // becomes -1. The test for the top comes second and wins if both hold.
        if (at.v + page > (rows - kPageRows) * pane->GetRowHeight()) direction = -1;
        if (at.v - page < 0) direction = 1;
        pane->ScrollImageBy(0, direction * page, false);
        outline.DrawPage();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OutlineScrollPage)->Unit(benchmark::kMillisecond);

void BM_OutlineExpandAll(benchmark::State& state)
{
    BenchOutline outline(500);
    FSampleTwistWidget* pane = outline.workspace.GetSampleWidget();
    for (auto _ : state) {
        // Collapsing is set-up for the next pass and is left out of the time; the image is
        // adjusted as well, so that each timed expansion starts from the short list.
        state.PauseTiming();
        outline.SetExpanded(false);
        pane->AdjustImageSize();
        state.ResumeTiming();
        outline.SetExpanded(true);
        pane->AdjustImageSize();
        outline.DrawPage();
    }
    state.counters["rows"] = pane->CountRows();
}
BENCHMARK(BM_OutlineExpandAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
