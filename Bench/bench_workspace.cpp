// Saving and opening a workspace of 500 samples, each with 30 populations
// (event-number gates) and 5 statistics per population, as the binary file
// and as the XML document. The samples have no event data (nothing is
// loaded); the work measured is the writing and reading of the files.
//
// Reported: seconds per save or open, and MB/s of the file's size.
#include "Bench/AppBenchMain.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr SInt32 kSamples = 500;
constexpr SInt32 kPopulations = 30;

using Clock = std::chrono::steady_clock;

void AddStatistics(FWorkspace* workspace, FAnalysisNode* parent)
{
    for (EStatType kind : {kStat_Count, kStat_FreqOfParent, kStat_Median, kStat_Mean, kStat_CV}) {
        const char* parameter = kind == kStat_Count || kind == kStat_FreqOfParent ? "" : "FL1-H";
        auto* node = new FStatNode(SString(kQyntelStatisticStrings[kind]), parent->GetIndent() + 1, kind,
                                   SString(parameter), SString(), 0, workspace);
        parent->InsertChild(node, false);
    }
}

void AddSample(FWorkspace* workspace, SInt32 index)
{
    SString name("Sample ");
    name.Append(index);
    name.Append(".fcs");
    auto* sample = new FSample(workspace);
    sample->GetInfo().name.Assign(name);
    auto* header = new FFCSHeader;
    header->SetKeywordValue(SString("$FIL"), name);
    header->SetKeywordValue(SString("$TOT"), SString("10000"));
    header->SetKeywordValue(SString("TUBE NAME"), SString(index % 2 ? "CD4 FITC" : "CD8 PE"));
    sample->SetFCSHeader(header);
    for (const char* p : {"FSC-H", "SSC-H", "FL1-H", "FL2-H"})
        sample->AddParameter(new GParameter(SString(p), SString(), sample), false);
    sample->MakeGateMgr();
    FGateMgr* gates = sample->GetGateMgr();
    auto* root = new FSampleNode(sample, name, workspace);
    workspace->GetSampleMgr()->Add(sample);
    FAnalysisNode* parent = root;
    for (SInt32 k = 0; k < kPopulations; ++k) {
        FEventNumberGate* gate = gates->MakeEventGate();
        gate->SetGateBounds(k * 10, 9000 - k * 10);
        SString population("P");
        population.Append(k);
        FPopulationNode* node = root->CreatePopulationNode(population, parent, gate->GetGateBit());
        root->AddPopulationNode(node, parent);
        gate->SetPopulation(node);
        AddStatistics(workspace, node);
        // Five levels deep, then beside each other.
        if (k % 6 != 5) parent = node;
        else parent = root;
    }
}

struct Files {
    std::string folder;
    std::string binary;
    std::string xml;
    double binaryMB = 0.0;
    double xmlMB = 0.0;

    Files()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "qy-bench-ws-XXXXXX").string();
        made = ::mkdtemp(templ.data()) != nullptr;
        folder = made ? templ : std::string("/tmp");
        binary = folder + "/Bench.qn";
        xml = folder + "/Bench.xml";
    }
    ~Files() { Remove(); }
    // Only a folder of its own goes, never the shared one it fell back to.
    void Remove()
    {
        std::error_code ec;
        if (made) std::filesystem::remove_all(folder, ec);
        made = false;
    }

    bool made = false;
};

struct Fixture {
    TaskManager manager;
    std::unique_ptr<FWorkspace> workspace = std::make_unique<FWorkspace>();
    Files files;

    Fixture()
    {
        for (SInt32 i = 0; i < kSamples; ++i) AddSample(workspace.get(), i);
        FSSpec spec;
        FSPathMakeFSSpec(files.binary, &spec);
        workspace->DoAESave(spec, '****');
        FSSpec xml;
        FSPathMakeFSSpec(files.xml, &xml);
        workspace->SaveAsXML(xml, kDuplicateFileReplace);
        files.binaryMB = double(std::filesystem::file_size(files.binary)) / 1e6;
        files.xmlMB = double(std::filesystem::file_size(files.xml)) / 1e6;
        // Opening must not find the file marked in use by this workspace.
        workspace->MarkAsNotOpen();
    }
};

// Never destroyed (the workspace would close after the services went); its
// folder is removed when the run ends.
Fixture* sFixture = nullptr;

Fixture& TheFixture()
{
    if (sFixture == nullptr) sFixture = new Fixture;
    return *sFixture;
}

void Report(benchmark::State& state, double seconds, double mb)
{
    const double n = double(state.iterations());
    state.counters["seconds"] = seconds / n;
    state.counters["MB"] = mb;
    state.counters["MB/s"] = mb * n / seconds;
}

void BM_SaveBinary(benchmark::State& state)
{
    Fixture& f = TheFixture();
    double seconds = 0.0;
    for (auto _ : state) {
        f.workspace->SetModified(true);
        const Clock::time_point start = Clock::now();
        f.workspace->SaveWorkspaceToFile(false, false);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    f.workspace->MarkAsNotOpen();
    Report(state, seconds, f.files.binaryMB);
}

// Opens the file as the application would, as a new workspace.
void Open(benchmark::State& state, const std::string& path, EAppFileType kind, double mb)
{
    double seconds = 0.0;
    for (auto _ : state) {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        const Clock::time_point start = Clock::now();
        auto opened = std::make_unique<FWorkspace>(nullptr);
        opened->FinishCreateSelf(&spec, kind, kNoUndoRedoAction);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
    Report(state, seconds, mb);
}

void BM_OpenBinary(benchmark::State& state)
{
    Fixture& f = TheFixture();
    Open(state, f.files.binary, kWorkspaceAppFile, f.files.binaryMB);
}

void BM_SaveXML(benchmark::State& state)
{
    Fixture& f = TheFixture();
    double seconds = 0.0;
    for (auto _ : state) {
        FSSpec spec;
        FSPathMakeFSSpec(f.files.xml, &spec);
        const Clock::time_point start = Clock::now();
        f.workspace->SaveAsXML(spec, kDuplicateFileReplace);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    Report(state, seconds, f.files.xmlMB);
}

void BM_OpenXML(benchmark::State& state)
{
    Fixture& f = TheFixture();
    Open(state, f.files.xml, kXMLWorkspaceAppFile, f.files.xmlMB);
}

}  // namespace

BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenBinary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveXML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenXML)->Unit(benchmark::kMillisecond)->Iterations(3);

// The application's services: without them the reader reports the root's
// attributes that it never reads as analyses it does not know.
int main(int argc, char** argv)
{
    const int result = RunAppBenchmarks(argc, argv);
    if (sFixture != nullptr) sFixture->files.Remove();
    return result;
}
