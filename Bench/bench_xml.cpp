// XML throughput: writing and reading a document of about 20 MB of nested
// elements (a workspace-like tree of groups, samples, keywords and gates
// with attributes and text content), in MB/s of document text.
//
// BM_ReadXMLFirst is a first read on a heap that has held no tree (the
// document is made by a child process): run it alone
// (--benchmark_filter=BM_ReadXMLFirst) for the cold figure. Its "tree/doc"
// counter is the memory the read tree holds over the document size.
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr SInt32 kTargetBytes = 20 * 1000 * 1000;

SXMLElement* MakeSample(SInt32 n)
{
    char text[64];
    std::snprintf(text, sizeof text, "Specimen_%ld_Tube_%03ld.fcs", static_cast<long>(n / 24),
                  static_cast<long>(n % 24));
    auto* sample = new SXMLElement(SStringSt("Sample"), 3);
    sample->AddAttribute("name", SStringSt(text));
    sample->Add("eventCount", static_cast<SInt32>(100000 + n));
    sample->Add("sampleNumber", n);
    sample->AddAttribute("path", SStringSt("/data/run & <batch> \"7\""));

    auto* keywords = new SXMLElement(SStringSt("Keywords"), 6);
    for (SInt32 k = 0; k < 6; ++k) {
        auto* kw = new SXMLElement(SStringSt("Keyword"), 0);
        std::snprintf(text, sizeof text, "$P%ldN", static_cast<long>(k + 1));
        kw->AddAttribute("name", SStringSt(text));
        kw->AddAttribute("value", SStringSt("FSC-A <linear>"));
        keywords->AddElement(kw);
    }
    sample->AddElement(keywords);

    auto* gate = new SXMLElement(SStringSt("Gate"), 2);
    gate->Add("bounds", Rect{10, 20, 300, 400});
    gate->Add("color", RGBColor{100, 200, 300});
    gate->AddAsElement("Formula", SStringSt("(FSC-A > 1000) & (SSC-A < 2e5)"));
    gate->AddAsElement("Annotation", SStringSt("Lymphocytes gated on forward and side scatter"));
    sample->AddElement(gate);
    return sample;
}

// A tree whose document is about kTargetBytes long.
std::unique_ptr<SXMLElement> MakeTree()
{
    auto root = std::make_unique<SXMLElement>(SStringSt("Workspace"), 0);
    root->AddAttribute("version", SStringSt("3.0"));
    // One sample writes about 1,100 bytes.
    const SInt32 samples = kTargetBytes / 1100;
    SXMLElement* group = nullptr;
    for (SInt32 n = 0; n < samples; ++n) {
        if (n % 50 == 0) {
            group = new SXMLElement(SStringSt("Group"), 50);
            group->Add("index", n / 50);
            root->AddElement(group);
        }
        group->AddElement(MakeSample(n));
    }
    return root;
}

Handle WrittenDocument(SXMLElement& root)
{
    LHandleStream stream;
    root.CreateDocumentFromXMLTree(stream, XMLKey_Prologue, XMLKeyValue_DocType);
    return stream.DetachDataHandle();
}

void BM_WriteXML(benchmark::State& state)
{
    std::unique_ptr<SXMLElement> root = MakeTree();
    int64_t bytes = 0;
    for (auto _ : state) {
        LHandleStream stream;
        root->CreateDocumentFromXMLTree(stream, XMLKey_Prologue, XMLKeyValue_DocType);
        bytes += stream.GetLength();
        benchmark::DoNotOptimize(stream.GetLength());
    }
    root->SetQuiet(true);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteXML)->Unit(benchmark::kMillisecond);

// Reads the whole document from the stream's start into a new tree; the
// bytes read are added to ioBytes.
std::unique_ptr<SXMLElement> ReadWholeDocument(LHandleStream& stream, benchmark::State& state, int64_t& ioBytes)
{
    stream.SetMarker(0, streamFrom_Start);
    auto root = std::make_unique<SXMLElement>();
    SStringTable errors(0);
    root->CreateXMLTreeFromDocument(stream, errors, "Workspace", "");
    if (errors.GetNRows() != 0)
        state.SkipWithError("the document read with errors");
    ioBytes += stream.GetLength();
    return root;
}

void BM_ReadXML(benchmark::State& state)
{
    std::unique_ptr<SXMLElement> source = MakeTree();
    source->SetQuiet(true);
    LHandleStream stream(WrittenDocument(*source));
    source.reset();
    int64_t bytes = 0;
    for (auto _ : state) {
        auto root = ReadWholeDocument(stream, state, bytes);
        state.PauseTiming();
        root->SetQuiet(true);
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadXML)->Unit(benchmark::kMillisecond);

// The document, made by a child process so that this process's heap has
// not seen the tree it was written from.
Handle DocumentMadeElsewhere()
{
    std::string path = (std::filesystem::temp_directory_path() / "qy-bench-xml-XXXXXX").string();
    int fd = ::mkstemp(path.data());
    if (fd < 0)
        std::abort();
    ::close(fd);
    pid_t child = ::fork();
    if (child == 0) {
        std::unique_ptr<SXMLElement> source = MakeTree();
        source->SetQuiet(true);
        Handle h = WrittenDocument(*source);
        int out = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        const bool ok = out >= 0 && ::write(out, *h, static_cast<size_t>(GetHandleSize(h))) == GetHandleSize(h);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto size = static_cast<Size>(std::filesystem::file_size(path));
    Handle h = NewHandle(size);
    int in = ::open(path.c_str(), O_RDONLY);
    if (h == nullptr || in < 0 || ::read(in, *h, static_cast<size_t>(size)) != size || status != 0)
        std::abort();
    ::close(in);
    std::filesystem::remove(path);
    return h;
}

// One read on a heap that has held nothing of the kind yet.
void BM_ReadXMLFirst(benchmark::State& state)
{
    LHandleStream stream(DocumentMadeElsewhere());
    // Resident memory: the tree may live outside the malloc heap.
    auto heapInUse = [] {
        long pages = 0;
        long resident = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(f);
        }
        return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
    };
    const double before = heapInUse();
    double treeBytes = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        auto root = ReadWholeDocument(stream, state, bytes);
        state.PauseTiming();
        treeBytes = heapInUse() - before;
        root->SetQuiet(true);
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
    state.counters["tree/doc"] = treeBytes / static_cast<double>(stream.GetLength());
}
BENCHMARK(BM_ReadXMLFirst)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
