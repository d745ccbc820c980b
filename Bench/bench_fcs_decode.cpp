// Decoding FCS DATA into 16-bit channels: files of 1,000,000 events x 20
// parameters in each data type and byte order, read from the page cache in
// buffers the way the reader does, decoded on the calling thread or on the
// worker pool. Reports bytes and events per second. Two larger files of
// 2,000,000 events x 20 parameters (32-bit reals, and 16-bit integers with a
// range of 1024) and every real file of Tests/Data/fcs are read by the stream
// alone and into a sample of a workspace, side by side, and all of the real
// files one after another into one workspace.
// Copies of the plate's well (events shuffled) are read as a plate's load
// reads them, one after another into samples kept loaded, into fresh memory
// and into memory freed by a pass before.
// Every case starts from a trimmed heap that returns large blocks to the
// system when freed and without kept large data blocks, so no case reads
// faster on memory an earlier case left (its own iterations may).
// A single run (--benchmark_min_time=0, as its ctest entry runs it) writes
// files of a twentieth of those events and 24 wells, so that it takes a few
// seconds.
#include "Platform/Toolbox/MacLargeMemory.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Bench/AppBenchMain.h"
#include "Bench/BenchSinglePass.h"
#include "Bench/PlateBenchSupport.h"
#include "Source/UI/Workspace/WorkspaceWindow/FWorkspaceViews.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using platebench::PageFaults;
using platebench::ThreadCpuSeconds;

SInt32 kEvents = 1'000'000;
SInt32 kLargeEvents = 2'000'000;
constexpr SInt32 kParms = 20;
constexpr SInt32 kBufferBytes = 2000 * 1024;   // the default QY_FCSFileBufferSize

enum Kind { kInt16, kInt32, kFloat, kDouble, kKinds };
const char* const kKindNames[kKinds] = {"I16", "I32", "F", "D"};
const SInt16 kWidth[kKinds] = {2, 4, 4, 8};
const UInt8 kType[kKinds] = {1, 1, 2, 3};

class DecodeParm : public GParameter {
public:
    DecodeParm() : GParameter(static_cast<FSample*>(nullptr)) {}
    void SetShift(SInt16 shift)
    {
        f32BitShift = shift;
        fLogConversion = 2;
    }
};

std::string TempDir()
{
    static std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / "qy-bench-decode-XXXXXX").string();
        if (::mkdtemp(d.data()) == nullptr) std::abort();
        return d;
    }();
    return dir;
}

// An FCS 3.0 file of the kind and byte order; written once per run. Integer
// values are random over 16 or 20 bits whatever the range, so a range below
// that is masked.
std::string DataFile(Kind kind, bool bigEndian, SInt32& dataBegin, SInt32& dataBytes, SInt32 events = kEvents,
                     SInt32 range = 0)
{
    const SInt16 w = kWidth[kind];
    dataBytes = events * kParms * w;
    if (range == 0) range = kind == kInt16 ? 65536 : 1048576;
    std::string text = std::string("/$BYTEORD/") + (bigEndian ? "4,3,2,1" : "1,2,3,4") + "/$DATATYPE/" +
                       "IIFD"[kind] + "/$MODE/L/$PAR/" + std::to_string(kParms) + "/$TOT/" +
                       std::to_string(events) + "/";
    for (int i = 1; i <= kParms; ++i) {
        const std::string p = "$P" + std::to_string(i);
        text += p + "N/P" + std::to_string(i) + "/" + p + "B/" + std::to_string(w * 8) + "/" + p + "R/" +
                std::to_string(range) + "/" + p + "E/0,0/";
    }
    // DATA ending beyond 99,999,999 is given by $BEGINDATA/$ENDDATA (fixed
    // width, so the TEXT length does not depend on them) and 0 in the HEADER.
    const bool large = 58 + SInt64(text.size()) + 60 + dataBytes > 99'999'999;
    if (large) text += "$BEGINDATA/0000000000/$ENDDATA/0000000000/";
    dataBegin = 58 + SInt32(text.size());
    if (large) {
        char offsets[64];
        std::snprintf(offsets, sizeof offsets, "$BEGINDATA/%010d/$ENDDATA/%010d/", dataBegin,
                      dataBegin + dataBytes - 1);
        text.replace(text.size() - 42, 42, offsets);
    }
    const std::string path = TempDir() + "/" + kKindNames[kind] + (bigEndian ? "-be-" : "-le-") +
                             std::to_string(events) + "-" + std::to_string(range) + ".fcs";
    if (std::filesystem::exists(path)) return path;

    char header[128];
    std::snprintf(header, sizeof header, "FCS3.0    %8d%8d%8d%8d%8d%8d", 58, dataBegin - 1, large ? 0 : dataBegin,
                  large ? 0 : dataBegin + dataBytes - 1, 0, 0);
    std::string data(size_t(dataBytes), '\0');
    std::mt19937 rng(5);
    char* out = data.data();
    for (SInt64 i = 0; i < SInt64{events} * kParms; ++i, out += w) {
        const UInt32 r = rng();
        UInt64 bits = 0;
        switch (kind) {
            case kInt16: bits = r & 0xFFFF; break;
            case kInt32: bits = r & 0xFFFFF; break;
            case kFloat: bits = std::bit_cast<UInt32>(float(r & 0xFFFFF) * 0.37f); break;
            default: bits = std::bit_cast<UInt64>(double(r & 0xFFFFF) * 0.37); break;
        }
        for (SInt16 b = 0; b < w; ++b) {
            const SInt16 shift = bigEndian ? (w - 1 - b) * 8 : b * 8;
            out[b] = char((bits >> shift) & 0xFF);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(header, 1, 58, f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fwrite(data.data(), 1, data.size(), f);
    // Written back before any read, or the first case to read it pays for
    // the writing.
    std::fflush(f);
    ::fsync(::fileno(f));
    std::fclose(f);
    return path;
}

// Each case starts without reusable heap: freed large blocks go back to the
// system, as they do in a fresh program.
void FreshHeap()
{
    static const bool sFixed = [] { return mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1; }();
    (void)sFixed;
    ReleaseKeptLargeDataBlocks();
    malloc_trim(0);
}

MPTaskController& Pool()
{
    static MPTaskController* sPool = [] {
        RegisterFCSWorkerFunctions();
        return new MPTaskController(true);
    }();
    return *sPool;
}

// Reads the file's DATA in buffers of whole groups of 1024 events and
// decodes them, like the reader: slots refilled as their workers finish.
void BM_Decode(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    const bool bigEndian = state.range(1) != 0;
    const bool pooled = state.range(2) != 0;
    SInt32 dataBegin = 0, dataBytes = 0;
    const std::string path = DataFile(kind, bigEndian, dataBegin, dataBytes);
    FreshHeap();

    std::vector<std::unique_ptr<DecodeParm>> parms;
    TSArray<GParameter*> parmList;
    TSArray<UInt16*> channels;
    TSArray<SInt32> bits, ranges;
    TSArray<SInt16> widths;
    StPtrTNoCheck<UInt32> masks(kParms);
    std::vector<std::vector<UInt16>> storage(kParms, std::vector<UInt16>(kEvents));
    for (SInt32 k = 0; k < kParms; ++k) {
        auto p = std::make_unique<DecodeParm>();
        p->SetDataLength(SInt16(kWidth[kind] * 8));
        // Wide data as the reconfiguration leaves them: 4096 channels by a shift.
        const SInt32 range = kind == kInt16 ? 65536 : 4096;
        p->SetAxisValues(0, 1.0, 4.0f, range);
        p->SetShift(kind == kInt16 ? 0 : 8);
        parmList[k] = p.get();
        channels[k] = storage[k].data();
        bits[k] = kWidth[kind] * 8;
        ranges[k] = range;
        widths[k] = kWidth[kind];
        masks[k] = FCSValueMask(kind == kInt16 ? 65536 : 1048576);
        parms.push_back(std::move(p));
    }

    const SInt32 bytesPerEvent = kParms * kWidth[kind];
    const SInt32 unit = bytesPerEvent * 1024;
    const SInt32 bufferBytes = std::max(unit, kBufferBytes / unit * unit);
    const SInt32 eventsPerBuffer = bufferBytes / bytesPerEvent;
    const SInt32 totalBuffers = (kEvents - 1) / eventsPerBuffer + 1;
    MPTaskController& pool = Pool();
    const SInt32 slots = pooled ? std::min(pool.GetProcessorCount() + 4, totalBuffers) : 1;
    std::vector<char> buffers(size_t(slots) * bufferBytes);
    FCSDecodeScratch scratch(slots, kParms);
    std::vector<MP_ReadData> records(slots);
    std::vector<UInt8> freeFlags(slots);

    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    for (auto _ : state) {
        MPTaskList list;
        SInt32 posted = 0;
        off_t offset = dataBegin;
        std::fill(freeFlags.begin(), freeFlags.end(), 1);
        while (posted < kEvents) {
            for (SInt32 s = 0; s < slots && posted < kEvents; ++s) {
                if (!std::atomic_ref<UInt8>(freeFlags[s]).load(std::memory_order_acquire)) continue;
                freeFlags[s] = 0;
                char* buffer = buffers.data() + size_t(s) * bufferBytes;
                const ssize_t got = ::pread(fd, buffer, size_t(bufferBytes), offset);
                if (got < bytesPerEvent) {
                    state.SkipWithError("short read");
                    break;
                }
                offset += got;
                MP_ReadData& r = records[s];
                r = MP_ReadData();
                r.fBufferFree = &freeFlags[s];
                r.fData = reinterpret_cast<UInt8*>(buffer);
                r.fByteCount = SInt32(got);
                r.fDataType = kType[kind];
                r.fParms = &parmList;
                r.fChannels = &channels;
                r.fMasks = &masks;
                r.fBits = &bits;
                r.fRanges = &ranges;
                r.fByteOrder = bigEndian ? 1 : 2;
                r.fBytesPerValue = &widths;
                r.fNParms = kParms;
                r.fComp.fFirstEvent = posted;
                r.fComp.fLastEvent = std::min(posted + SInt32(got) / bytesPerEvent, kEvents) - 1;
                scratch.Assign(r, s);
                posted = r.fComp.fLastEvent + 1;
                MPTaskData item;
                item.function = kMP_ProcessData;
                item.record = &r;
                pool.DoTask(item, list, !pooled, false);
            }
            if (pooled && posted < kEvents) pool.WaitForAnyTask(list);
        }
        pool.WaitForTasks(list, -1);
        benchmark::DoNotOptimize(storage[kParms - 1][kEvents - 1]);
    }
    ::close(fd);
    state.SetBytesProcessed(SInt64(state.iterations()) * dataBytes);
    state.counters["events/s"] =
        benchmark::Counter(double(kEvents), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = pooled ? pool.GetProcessorCount() : 1;
    state.SetLabel(std::string(kKindNames[kind]) + (bigEndian ? " big-endian" : " little-endian") +
                   (pooled ? " pool" : " 1 thread"));
}

void DecodeArgs(benchmark::internal::Benchmark* b)
{
    for (int kind = 0; kind < kKinds; ++kind)
        for (int big = 0; big <= 1; ++big)
            for (int pooled = 0; pooled <= 1; ++pooled)
                b->Args({kind, big, pooled});
}

BENCHMARK(BM_Decode)->Apply(DecodeArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The files the whole reader is measured on: the decode files, then the two
// large ones.
struct ReadCase {
    Kind kind;
    bool bigEndian;
    SInt32 events;
    SInt32 range;   // 0: the kind's default
};
const ReadCase kReadCases[] = {
    {kInt16, false, 1, 0},  {kInt16, true, 1, 0},  {kInt32, false, 1, 0},  {kInt32, true, 1, 0},
    {kFloat, false, 1, 0},  {kFloat, true, 1, 0},  {kDouble, false, 1, 0}, {kDouble, true, 1, 0},
    {kFloat, false, 2, 0},  {kInt16, false, 2, 1024},
};   // events: 1 the decode files' count, 2 the large files'
constexpr int kFirstLargeCase = 8;
constexpr int kReadCaseCount = sizeof kReadCases / sizeof kReadCases[0];

// Every data file of the shared test data, from the working Tests/Data or
// from QY_BENCH_DATA, by name (the damaged ones end with their code).
std::vector<std::string> RealFiles()
{
    const char* dir = std::getenv("QY_BENCH_DATA");
    const std::filesystem::path fcs = std::filesystem::path(dir ? dir : QY_SOURCE_DIR "/Tests/Data") / "fcs";
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fcs, ec)) {
        const std::string rel = std::filesystem::relative(entry.path(), fcs).string();
        if (!entry.is_regular_file() || rel.rfind("reference", 0) == 0 || rel == "README.md" ||
            rel.rfind("compensation/comp", 0) == 0)
            continue;
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string CasePath(int c, SInt64& dataBytes, std::string& label)
{
    const ReadCase& rc = kReadCases[c];
    const SInt32 events = rc.events == 1 ? kEvents : kLargeEvents;
    SInt32 dataBegin = 0, bytes = 0;
    const std::string path = DataFile(rc.kind, rc.bigEndian, dataBegin, bytes, events, rc.range);
    dataBytes = bytes;
    label = std::string(kKindNames[rc.kind]) + (rc.bigEndian ? " big-endian" : " little-endian") + " " +
            std::to_string(events) + " events" + (rc.range ? ", range " + std::to_string(rc.range) : "");
    return path;
}

// Reads the file once an iteration, on one thread or on the pool:
// readOnce(spec, result) returns the events read and sets the reader's code.
// Bytes are the synthetic files' DATA, the real files' whole size.
template <class ReadOnce>
void RunRead(benchmark::State& state, const std::string& path, SInt64 dataBytes, const std::string& label,
             bool pooled, const char* by, ReadOnce readOnce)
{
    FreshHeap();
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = pooled ? &Pool() : nullptr;
    RegisterFCSWorkerFunctions();
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    SInt32 events = 0;
    for (auto _ : state) {
        SInt16 result = 0;
        events = readOnce(spec, result);
        if (result != 0 || events <= 0) {
            state.SkipWithError(("read failed: " + std::to_string(result)).c_str());
            break;
        }
    }
    gMPTaskController = saved;
    state.SetBytesProcessed(SInt64(state.iterations()) * dataBytes);
    state.counters["events/s"] =
        benchmark::Counter(double(events), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = pooled ? Pool().GetProcessorCount() : 1;
    state.SetLabel(label + (pooled ? ", pool" : ", 1 thread") + ", " + by);
}

template <class ReadOnce>
void RunReadCase(benchmark::State& state, const char* by, ReadOnce readOnce)
{
    SInt64 dataBytes = 0;
    std::string label;
    const std::string path = CasePath(int(state.range(0)), dataBytes, label);
    RunRead(state, path, dataBytes, label, state.range(1) != 0, by, readOnce);
}

// The whole reader: HEADER, TEXT, channel arrays and the DATA in buffers of
// QY_FCSFileBufferSize, by the stream alone.
SInt32 StreamRead(FSSpec& spec, SInt16& result)
{
    FCSFileStream stream(spec, nullptr);
    stream.Open();
    result = stream.Parse(true, 0, false);
    const SInt32 events = stream.GetNEvents();
    if (result == 0 && events > 0) benchmark::DoNotOptimize(stream.GetParm(0)->GetDataPtr()[events - 1]);
    return events;
}

// The same file read into a sample of a workspace, as opening its graphs
// does: the stream, the sample's scaling of real values, keyword fixes.
SInt32 SampleRead(FWorkspace& workspace, FSSpec& spec, SInt16& result)
{
    FSample sample(spec, &workspace);
    result = sample.Reload(true);
    const SInt32 events = sample.GetNRows();
    if (result == 0 && events > 0) benchmark::DoNotOptimize(sample.GetParmNoLoad(0)->GetDataPtr()[events - 1]);
    sample.Purge(0);
    return events;
}

void BM_ReadFile(benchmark::State& state)
{
    RunReadCase(state, "stream", StreamRead);
}

void BM_ReadSample(benchmark::State& state)
{
    FWorkspace workspace;
    RunReadCase(state, "sample", [&workspace](FSSpec& spec, SInt16& result) {
        return SampleRead(workspace, spec, result);
    });
}

void ReadArgs(benchmark::internal::Benchmark* b)
{
    for (int c = 0; c < kFirstLargeCase; ++c)
        for (int pooled = 0; pooled <= 1; ++pooled) b->Args({c, pooled});
}

// The large files, stream and sample side by side.
void StreamAndSample(benchmark::State& state)
{
    if (state.range(2) == 0)
        BM_ReadFile(state);
    else
        BM_ReadSample(state);
}

void StreamAndSampleArgs(benchmark::internal::Benchmark* b)
{
    for (int c = kFirstLargeCase; c < kReadCaseCount; ++c)
        for (int pooled = 0; pooled <= 1; ++pooled)
            for (int sample = 0; sample <= 1; ++sample) b->Args({c, pooled, sample});
}

BENCHMARK(BM_ReadFile)->Apply(ReadArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSample)->Apply(ReadArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StreamAndSample)
    ->Name("BM_StreamAndSample")
    ->Apply(StreamAndSampleArgs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each real file, stream and sample side by side, on one thread and on the
// pool: BM_RealFile/<file>/<1 thread|pool>/<stream|sample>.
void RegisterRealFiles()
{
    for (const std::string& path : RealFiles()) {
        const std::string name = std::filesystem::path(path).filename().string();
        const SInt64 bytes = SInt64(std::filesystem::file_size(path));
        for (int pooled = 0; pooled <= 1; ++pooled)
            for (int sample = 0; sample <= 1; ++sample) {
                const std::string title = "BM_RealFile/" + name + (pooled ? "/pool" : "/1thread") +
                                          (sample ? "/sample" : "/stream");
                benchmark::RegisterBenchmark(title.c_str(), [=](benchmark::State& state) {
                    if (sample == 0) {
                        RunRead(state, path, bytes, name, pooled != 0, "stream", StreamRead);
                        return;
                    }
                    FWorkspace workspace;
                    RunRead(state, path, bytes, name, pooled != 0, "sample", [&workspace](FSSpec& spec, SInt16& result) {
                        return SampleRead(workspace, spec, result);
                    });
                })->Unit(benchmark::kMillisecond)->UseRealTime();
            }
    }
}

// Every real file read into a sample of one workspace, one after another
// in each iteration, as a person opens a workspace's samples: files of many
// sizes in a row, so that memory one read frees serves the next.
void BM_RealFilesInARow(benchmark::State& state)
{
    FreshHeap();
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = nullptr;
    RegisterFCSWorkerFunctions();
    std::vector<FSSpec> specs;
    SInt64 bytes = 0;
    for (const std::string& path : RealFiles()) {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        specs.push_back(spec);
        bytes += SInt64(std::filesystem::file_size(path));
    }
    FWorkspace workspace;
    SInt64 read = 0;
    for (auto _ : state) {
        read = 0;
        for (FSSpec& spec : specs) {
            SInt16 result = 0;
            if (SampleRead(workspace, spec, result) > 0 && result == 0) ++read;
        }
    }
    gMPTaskController = saved;
    state.SetBytesProcessed(SInt64(state.iterations()) * bytes);
    state.counters["files"] = double(read);
    state.SetLabel("every real file in a row, 1 thread, sample");
}

BENCHMARK(BM_RealFilesInARow)->Unit(benchmark::kMillisecond)->UseRealTime();

SInt32 kPlateWells = 384;

// The plate's well read as a plate's load reads it: distinct copies of it
// (events shuffled, Bench/PlateBenchSupport.h) into samples of one
// workspace one after another, on one thread, every one kept loaded to
// the end. BM_RealFile of the well reads one file again and again into
// the memory its last read freed, its scale tables warm in the cache;
// here the tables were pushed out of the cache by the samples before, and
// with fresh:1 each sample's arrays are fresh pages, as in bench_plate's
// load. fresh:0 reads into the memory the last pass freed: what the first
// touch of fresh pages costs is the difference.
void BM_PlateWells(benchmark::State& state)
{
    const bool fresh = state.range(0) != 0;
    static platebench::PlateFolder plate(kPlateWells);
    FreshHeap();
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = nullptr;
    RegisterFCSWorkerFunctions();
    std::vector<FSSpec> specs;
    for (const std::string& path : plate.files) {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        specs.push_back(spec);
    }
    FWorkspace workspace;
    auto readAll = [&](std::vector<std::unique_ptr<FSample>>& samples) {
        for (auto& sample : samples)
            if (const SInt16 result = sample->Reload(true); result != 0 || sample->GetNRows() <= 0) {
                state.SkipWithError(("read failed: " + std::to_string(result)).c_str());
                return;
            }
    };
    auto fill = [&](std::vector<std::unique_ptr<FSample>>& samples) {
        for (FSSpec& spec : specs) samples.push_back(std::make_unique<FSample>(spec, &workspace));
    };
    if (!fresh) {
        // A pass beforehand, so that the first one timed finds freed memory too.
        std::vector<std::unique_ptr<FSample>> samples;
        fill(samples);
        readAll(samples);
    }
    double seconds = 0, cpu = 0, faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh) FreshHeap();
        std::vector<std::unique_ptr<FSample>> samples;
        fill(samples);
        const double faultsBefore = PageFaults();
        const double cpuBefore = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        readAll(samples);
        state.PauseTiming();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadCpuSeconds() - cpuBefore;
        faults += PageFaults() - faultsBefore;
        samples.clear();
        state.ResumeTiming();
    }
    gMPTaskController = saved;
    const double reads = double(state.iterations()) * double(specs.size());
    state.counters["ms/sample"] = seconds * 1e3 / reads;
    // The thread's own time: less than the above while other programs take
    // the core.
    state.counters["cpu_ms/sample"] = cpu * 1e3 / reads;
    state.counters["faults/sample"] = faults / reads;
    state.SetLabel(std::to_string(specs.size()) + " wells in a row, 1 thread, sample, " +
                   (fresh ? "fresh memory" : "memory freed by the last pass"));
}

BENCHMARK(BM_PlateWells)->ArgName("fresh")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Removes the files written by this run.
struct Cleanup {
    ~Cleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(TempDir(), ec);
    }
} sCleanup;

}  // namespace

int main(int argc, char** argv)
{
    // The workspaces read into get their real panes, as in the program.
    InstallWorkspaceWindows();
    if (IsSinglePass(argc, argv)) {
        kEvents /= 20;
        kLargeEvents /= 20;
        kPlateWells = 24;
    }
    RegisterRealFiles();
    return RunBenchmarks(argc, argv);
}
