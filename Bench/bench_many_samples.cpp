// Opening and closing a workspace of very many samples: N samples without
// analyses and without event files (their FCS files are not found and never
// read), written once as a small XML document and saved from it as the
// binary file, then opened as a new workspace and closed again; the time is
// that of open and close together. Work that grows faster than the count shows as seconds per
// sample rising with N.
//
// The binary reader refuses more than kSampleMgrMaxStreamSamples records, so
// the binary case stops there. The single pass the tests make
// (--benchmark_min_time=0 without a filter) runs the smallest count only.
//
// Reported: seconds per open and close, microseconds per sample, MB of the file.
#include "Platform/Toolbox/Files.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include "Bench/AppBenchMain.h"
#include "Bench/BenchSinglePass.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The XML document as a person's tool might write it: per sample its file
// name, its location and its node, and the members of All Samples.
void WriteXML(const std::string& path, SInt32 count)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!DOCTYPE Workspace>"
        "<Workspace version=\"3.0\"> <Groups nextGroupID=\"1\" sortOrder=\"ByName\">"
        "<GroupNode groupID=\"0\" hasTwistDown=\"0\" nodeName=\"All Samples\" owningGroup=\"All Samples\">"
        "<Group groupID=\"0\" TextStyle=\"Bold\" foreground=\"Black\"><SampleRefs>";
    text.reserve(static_cast<size_t>(count) * 200 + 1000);
    for (SInt32 i = 1; i <= count; ++i) text += "<SampleRef sampleID=\"" + std::to_string(i) + "\" />";
    text += "</SampleRefs></Group></GroupNode></Groups> <Samples nextSampleID=\"" + std::to_string(count) + "\">";
    for (SInt32 i = 1; i <= count; ++i) {
        const std::string id = std::to_string(i);
        text += "<Sample sampleID=\"" + id + "\"><Keywords><Keyword name=\"$FIL\" value=\"Tube " + id +
                ".fcs\" /></Keywords><DataSet MacAlias=\"/Run/Tube " + id +
                ".fcs\" locationType=\"MacAlias\" /><SampleNode sampleID=\"" + id + "\" nodeName=\"Tube " + id +
                ".fcs\" /></Sample>";
    }
    text += "</Samples></Workspace>";
    std::ofstream(path, std::ios::binary) << text;
}

struct Saved {
    std::string folder;
    std::string xml;
    std::string binary;   // empty above the binary reader's limit
    double xmlMB = 0.0;
    double binaryMB = 0.0;

    explicit Saved(SInt32 count)
    {
        std::string templ = (std::filesystem::temp_directory_path() / "qy-bench-many-XXXXXX").string();
        folder = ::mkdtemp(templ.data()) != nullptr ? templ : std::string("/tmp");
        xml = folder + "/Many.xml";
        WriteXML(xml, count);
        xmlMB = double(std::filesystem::file_size(xml)) / 1e6;
        if (count > kSampleMgrMaxStreamSamples) return;
        // The binary form is the application's own, of the same samples.
        binary = folder + "/Many.qn";
        FSSpec spec;
        FSPathMakeFSSpec(xml, &spec);
        auto workspace = std::make_unique<FWorkspace>(nullptr);
        workspace->FinishCreateSelf(&spec, kXMLWorkspaceAppFile, kNoUndoRedoAction);
        FSSpec binarySpec;
        FSPathMakeFSSpec(binary, &binarySpec);
        workspace->DoAESave(binarySpec, '****');
        workspace->MarkAsNotOpen();
        binaryMB = double(std::filesystem::file_size(binary)) / 1e6;
    }
    ~Saved()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Saved& SavedFor(SInt32 count)
{
    static std::map<SInt32, std::unique_ptr<Saved>> sSaved;
    std::unique_ptr<Saved>& saved = sSaved[count];
    if (!saved) saved = std::make_unique<Saved>(count);
    return *saved;
}

void OpenAndClose(benchmark::State& state, const std::string& path, EAppFileType kind, double mb)
{
    const SInt32 count = static_cast<SInt32>(state.range(0));
    double seconds = 0.0;
    for (auto _ : state) {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        const Clock::time_point start = Clock::now();
        auto opened = std::make_unique<FWorkspace>(nullptr);
        opened->FinishCreateSelf(&spec, kind, kNoUndoRedoAction);
        const SInt32 found = opened->GetSampleMgr()->SampleCount();
        opened.reset();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (found != count) state.SkipWithError("the opened workspace lost samples");
    }
    const double n = double(state.iterations());
    state.counters["seconds"] = seconds / n;
    state.counters["us/sample"] = seconds * 1e6 / n / double(count);
    state.counters["MB"] = mb;
}

void BM_OpenCloseXML(benchmark::State& state)
{
    Saved& saved = SavedFor(static_cast<SInt32>(state.range(0)));
    OpenAndClose(state, saved.xml, kXMLWorkspaceAppFile, saved.xmlMB);
}

void BM_OpenCloseBinary(benchmark::State& state)
{
    Saved& saved = SavedFor(static_cast<SInt32>(state.range(0)));
    OpenAndClose(state, saved.binary, kWorkspaceAppFile, saved.binaryMB);
}

}  // namespace

BENCHMARK(BM_OpenCloseXML)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenCloseBinary)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(kSampleMgrMaxStreamSamples)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv)
{
    // The tests' single pass: the smallest count is enough to keep it from rotting.
    std::vector<char*> args(argv, argv + argc);
    const bool quick = IsSinglePass(argc, argv);
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0) filtered = true;
    static char smallest[] = "--benchmark_filter=/2000/";
    if (quick && !filtered) args.push_back(smallest);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    return RunAppBenchmarks(count, args.data());
}
