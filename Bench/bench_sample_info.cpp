// The keyword table of 500 samples x 150 keywords, ms per iteration: the
// table built for all samples of the group (every keyword of interest,
// values read from each sample's header), formatted, and the dialog painted
// offscreen with its visible part. Run with QT_QPA_PLATFORM=offscreen.
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/Workspace/FSampleInfoDialog.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kInfoBenchSamples = 500;
constexpr int kInfoBenchKeywords = 150;

struct SampleInfoBenchSetup {
    FWorkspace workspace;
    std::vector<FSample*> samples;
    SampleInfoBenchSetup()
    {
        for (int s = 0; s < kInfoBenchSamples; ++s) {
            auto* sample = new FSample(&workspace);
            const std::string name = "Sample " + std::to_string(s);
            sample->GetInfo().name.Assign(name.c_str());
            auto* header = new FFCSHeader;
            for (int k = 0; k < kInfoBenchKeywords; ++k) {
                const std::string key = "KEY" + std::to_string(k);
                // Some keywords equal everywhere, some per sample, some long.
                const std::string value = k % 3 == 0 ? "same" : k % 3 == 1 ? std::to_string(s * 31 + k)
                                                                           : std::string(80, char('a' + s % 26));
                header->SetKeywordValue(SString(key.c_str()), SString(value.c_str()));
                if (s == 0) workspace.AddKeyword(SString(key.c_str()), SString(value.c_str()));
            }
            sample->SetFCSHeader(header);
            new FSampleNode(sample, SString(name.c_str()), &workspace);
            workspace.GetSampleMgr()->Add(sample);
            samples.push_back(sample);
        }
    }
};

SampleInfoBenchSetup& TheSampleInfoBenchSetup()
{
    static SampleInfoBenchSetup setup;
    return setup;
}

void BM_SampleInfoTableBuiltAndDrawn(benchmark::State& state)
{
    SampleInfoBenchSetup& setup = TheSampleInfoBenchSetup();
    FSampleInfoDialog dialog;
    dialog.SetNode(setup.samples[0]->GetNode());   // the group's samples
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    for (auto _ : state) {
        dialog.SetNode(nullptr);   // all samples side by side
        dialog.GetDialog()->GrabPixels(pixels, w, h);
        benchmark::DoNotOptimize(pixels.data());
    }
    RowTableView* table = dialog.GetTable();
    if (table == nullptr || table->GetNRows() != kInfoBenchKeywords + 1 || table->GetNCols() != kInfoBenchSamples + 1)
        state.SkipWithError("the table is not 151 rows x 501 columns");
}
BENCHMARK(BM_SampleInfoTableBuiltAndDrawn)->Unit(benchmark::kMillisecond);

// The table alone, built and formatted in the view, nothing painted.
void BM_SampleInfoTableBuilt(benchmark::State& state)
{
    SampleInfoBenchSetup& setup = TheSampleInfoBenchSetup();
    FSampleInfoDialog dialog;
    dialog.SetNode(setup.samples[0]->GetNode());
    for (auto _ : state) dialog.SetNode(nullptr);
}
BENCHMARK(BM_SampleInfoTableBuilt)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    InstallClassLibraryServices();
    InstallQtEventPump();
    RegisterClasses();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
