// The cluster window's Y-by-Y matrix: 6 parameters with histograms (21
// cells) for 4 populations of a 1,000,000-event sample (the sample and the
// gates of its three largest clusters), main thread. Reported: ms until
// every cell of every population has its bitmap, from new parameters, and
// after a resize (the pictures kept, the bitmaps made again).
#include "Bench/AppBenchMain.h"
#include "Bench/GraphBenchSupport.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/Pic.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/Analysis/Platforms/Cluster/Cluster.h"
#include "Source/UI/Platforms/Cluster/FYbyYView.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr SInt32 kYbyYBenchEvents = 1'000'000;
constexpr SInt32 kYbyYBenchParameters = 6;

// Data shared by both benchmarks: six columns of events scattered around four random centres, the
// gates, and up to three cluster populations next to the sample itself. The struct does not delete
// sample or node. workspace is declared first, so it exists before the constructor body passes its
// address on.
struct YbyYBenchSetup {
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* node = nullptr;
    SStringArray names;
    std::vector<FPopulationNode*> populations;
    YbyYBenchSetup()
    {
        InstallClassLibraryServices();
        if (gTaskManager == nullptr) gTaskManager = new TaskManager;
        sample = new FSample(&workspace);
        sample->SetNRows(kYbyYBenchEvents);
        // The fixed seed gives the same centres and noise on each run with the same standard
        // library, so timings are taken on equal data.
        std::mt19937 random(5);
        // Centres stay at least 6 spreads of 25 above 0 (150 / 25) and almost 5 below 1023 (123 /
        // 25), so the clamp further down seldom piles events up at an edge.
        std::uniform_real_distribution<double> anywhere(150.0, 900.0);
        std::vector<std::vector<double>> centres(4, std::vector<double>(kYbyYBenchParameters));
        for (auto& c : centres)
            for (double& x : c) x = anywhere(random);
        std::vector<UInt16*> data;
        for (SInt32 p = 0; p < kYbyYBenchParameters; ++p) {
            const std::string name = "P" + std::to_string(p);
            // data[p] and the name added next belong to the same parameter. The names later choose
            // the columns for clustering and for the view.
            data.push_back(graphbench::MakeBenchParameter(sample, name.c_str())->GetDataPtr());
            *names[SStringArray::NextNewElement] = SString(name.c_str());
        }
        std::normal_distribution<double> spread(0.0, 25.0);
        // Event e belongs to centre e % 4, so each centre gets 250,000 interleaved events.
        // Clamping comes before the cast because converting a negative double to UInt16 is
        // undefined; a value of 487.3 is stored as 487.
        for (SInt32 e = 0; e < kYbyYBenchEvents; ++e)
            for (SInt32 p = 0; p < kYbyYBenchParameters; ++p)
                data[size_t(p)][e] = UInt16(std::clamp(centres[size_t(e % 4)][size_t(p)] + spread(random), 0.0, 1023.0));
        graphbench::LoadBenchGates(sample, kYbyYBenchEvents);
        node = new FSampleNode(sample, SString("S"), &workspace);
        populations.push_back(node);
        // Three cluster gates below the sample.
        Cluster engine;
        engine.SetAttribute(Cluster::kShaveMinimumChannels, 0.05f);
        engine.SetAttribute(Cluster::kMinChannelDivision, 0.0f);
        engine.CreateClusters(node, names);
        engine.JoinClusters();
        // The count comes first in the pair so that sorting orders by size. Groups are numbered
        // from 1, and one that cannot be fetched is left out.
        std::vector<std::pair<SInt32, SInt32>> sizes;
        for (SInt32 i = 1; i <= engine.CountGroups(); ++i) {
            ClusterGroup group;
            SInt32 label = 0;
            if (engine.GetClusterByIndex(i, group, label)) sizes.emplace_back(group.eventCount, label);
        }
        // Sorting through reverse iterators puts the largest first: (300, 2), (500, 1), (300, 5)
        // becomes (500, 1), (300, 5), (300, 2).
        std::sort(sizes.rbegin(), sizes.rend());
        // The sample already takes one of the 4 places, which leaves three for clusters. A subset
        // that comes back null takes no place, so the next largest group is tried; with too few
        // groups the list stays shorter.
        for (size_t k = 0; k < sizes.size() && populations.size() < 4; ++k) {
            FPopulationNode* made = nullptr;
            engine.CreateSubsets(sizes[k].second, made, SString());
            if (made != nullptr) populations.push_back(made);
        }
    }
};

YbyYBenchSetup& TheYbyYBench()
{
    // Built on the first call and then reused. Both benchmarks call this before their timed loop,
    // so the setup cost is not measured.
    static YbyYBenchSetup setup;
    return setup;
}

class YbyYBenchView : public FYbyYView {
public:
    YbyYBenchView(SInt16 w, SInt16 h) : FYbyYView(Info(w, h), SViewInfo{}) {}
    static SPaneInfo Info(SInt16 w, SInt16 h)
    {
        SPaneInfo info;
        info.width = w;
        info.height = h;
        return info;
    }
    // Draws (which schedules the missing bitmaps) and runs the tasks until
    // every item has its bitmap for the current size.
    void DrawUntilComplete()
    {
        // The limit ends the loop if some bitmap never arrives; the benchmark then reports
        // complete as 0 instead of hanging.
        for (int pass = 0; pass < 100; ++pass) {
            Rect frame = GetDrawingRect();
            Pic pic("bench");
            {
                // The inner block destroys open before the tasks run, so task work happens outside
                // the picture.
                StPicOpen open(&pic, frame);
                DrawSelf();
            }
            while (!gTaskManager->QueuedTasks().empty()) gTaskManager->DoTasks(false);
            if (Complete()) return;
        }
    }
    bool Complete()
    {
        const Rect d = GetDrawingRect();
        // A view without items counts as complete, so read the complete counter together with the
        // items counter.
        for (SInt32 i = 1; i <= CountItems(); ++i) {
            const PicViewInfo* item = GetItem(i);
            if (item->state != kPicItemReady || item->bitmap == nullptr) return false;
            // A bitmap made for another size counts as missing, which is what makes a resize wait
            // for new ones. Only width and height are compared, not the position.
            if (item->bitmapFrame.right - item->bitmapFrame.left != d.right - d.left ||
                item->bitmapFrame.bottom - item->bitmapFrame.top != d.bottom - d.top)
                return false;
        }
        return true;
    }
};

void BM_YbyYAllBitmaps(benchmark::State& state)
{
    YbyYBenchSetup& setup = TheYbyYBench();
    YbyYBenchView view(900, 912);
    // Positions count from 1, so populations 0 to 3 go in at 1 to 4. This happens outside the
    // timed loop.
    for (size_t p = 0; p < setup.populations.size(); ++p)
        view.InsertPopulation(setup.populations[p], view.GetPopulationColor(0), SInt32(p) + 1);
    for (auto _ : state) {
        view.SetParameters(setup.names);
        view.DrawUntilComplete();
    }
    state.counters["populations"] = double(view.GetNPopulations());
    state.counters["complete"] = view.Complete() ? 1.0 : 0.0;
    state.counters["items"] = double(view.CountItems());
}
// Wall time is used instead of the main thread's CPU time, so waiting is counted too.
BENCHMARK(BM_YbyYAllBitmaps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YbyYAfterResize(benchmark::State& state)
{
    YbyYBenchSetup& setup = TheYbyYBench();
    YbyYBenchView view(900, 912);
    for (size_t p = 0; p < setup.populations.size(); ++p)
        view.InsertPopulation(setup.populations[p], view.GetPopulationColor(0), SInt32(p) + 1);
    // The first complete drawing is made before timing starts, so the loop measures only the work
    // that follows a change of size.
    view.SetParameters(setup.names);
    view.DrawUntilComplete();
    // Growing and shrinking by turns changes the size in each iteration but keeps it between two
    // values, however many iterations run.
    bool grow = true;
    for (auto _ : state) {
        view.ResizeFrameBy(grow ? 100 : -100, grow ? 100 : -100, false);
        grow = !grow;
        view.DrawUntilComplete();
    }
    state.counters["complete"] = view.Complete() ? 1.0 : 0.0;
}
BENCHMARK(BM_YbyYAfterResize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
