// Binary stream throughput: 10 million big-endian 32-bit values and one
// 100 MB block, through the buffered file stream and the handle stream,
// beside memcpy and a dd-like loop of 64 KB read(2)/write(2) calls on the
// same file system.
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr SInt32 kValueCount = 10'000'000;
constexpr SInt32 kBlockBytes = 100 * 1024 * 1024;
// The block size divides kBlockBytes exactly, into 1,600 blocks. The write loop relies on this,
// since it passes a full block each time and would otherwise read past the end of the source.
constexpr size_t kDDBlock = 64 * 1024;

const std::string& ScratchPath()
{
    // The initializer runs once, on first use, so all benchmarks of a run share one directory.
    static const std::string path = [] {
        // mkdtemp replaces the six X characters in the string itself, so templ must be writable
        // and holds the real directory name afterwards.
        std::string templ = (std::filesystem::temp_directory_path() / "qy-bench-streams-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(ScratchPath()), ec);
        });
        return templ;
    }();
    return path;
}

// Benchmarks that use the same name share a file: a write benchmark leaves it behind for the read
// benchmark that follows.
std::string ScratchFile(const char* name)
{
    return ScratchPath() + "/" + name;
}

FSSpec SpecOf(const std::string& path)
{
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    return spec;
}

std::vector<char>& BlockData()
{
    // The 100 MB are filled once, outside the timed loops, and serve as the source of every block
    // benchmark.
    static std::vector<char> data = [] {
        std::vector<char> d(kBlockBytes);
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = static_cast<char>(i * 2654435761u >> 24);
        return d;
    }();
    return data;
}

// Creates the file if needed and cuts it to length 0, so each pass writes into an empty file
// instead of over the bytes of the pass before. The callers do this inside the timed loop.
void Empty(const std::string& path)
{
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ::close(fd);
}

// ---- baselines ----------------------------------------------------------------------------

void BM_Memcpy100MB(benchmark::State& state)
{
    std::vector<char>& src = BlockData();
    // The vector zeroes its bytes here, so the first touch of the destination's memory is not part
    // of the copy time.
    std::vector<char> dst(kBlockBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler treat the copied bytes as used, so that it cannot drop the repeated
        // copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBlockBytes));
}
BENCHMARK(BM_Memcpy100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DDWrite100MB(benchmark::State& state)
{
    const std::string path = ScratchFile("dd.bin");
    std::vector<char>& src = BlockData();
    for (auto _ : state) {
        // Opening, truncating and closing are timed along with the writes, as they are in the
        // stream benchmarks.
        int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        for (size_t off = 0; off < src.size(); off += kDDBlock)
            if (::write(fd, src.data() + off, kDDBlock) != ssize_t(kDDBlock))
                state.SkipWithError("write failed");
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBlockBytes));
}
// Wall time includes waiting for the file system, which CPU time would leave out.
BENCHMARK(BM_DDWrite100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DDRead100MB(benchmark::State& state)
{
    const std::string path = ScratchFile("dd.bin");
    // One 64 KB buffer is reused for every block, so this measures reading without keeping the
    // whole 100 MB.
    std::vector<char> dst(kDDBlock);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY);
        int64_t total = 0;
        ssize_t n;
        // read returns 0 at the end of the file and -1 on an error; both end the loop. Short reads
        // are fine because the bytes are added up.
        while ((n = ::read(fd, dst.data(), kDDBlock)) > 0)
            total += n;
        ::close(fd);
        // If dd.bin does not exist, open gives -1, the first read fails and total stays 0, which
        // is reported here. This happens when a filter selects only the read benchmark.
        if (total != kBlockBytes)
            state.SkipWithError("run BM_DDWrite100MB first");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBlockBytes));
}
BENCHMARK(BM_DDRead100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- buffered file stream ----------------------------------------------------------------------

void BM_FileStreamWrite32(benchmark::State& state)
{
    // values.bin is left in place for BM_FileStreamRead32, which is registered later and so runs
    // after this one.
    const std::string path = ScratchFile("values.bin");
    for (auto _ : state) {
        Empty(path);
        SBufferedFileStream s(SpecOf(path));
        s.OpenDataFork(fsRdWrPerm);
        // Each value goes through its own operator call, so this measures the cost per value on
        // top of the 40,000,000 bytes moved.
        for (SInt32 i = 0; i < kValueCount; ++i)
            s << i;
        s.CloseDataFork();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValueCount) * 4);
}
BENCHMARK(BM_FileStreamWrite32)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileStreamRead32(benchmark::State& state)
{
    // Reads what BM_FileStreamWrite32 left: kValueCount values of four bytes, so both loops must
    // keep the same count and type.
    const std::string path = ScratchFile("values.bin");
    for (auto _ : state) {
        SBufferedFileStream s(SpecOf(path));
        s.OpenDataFork(fsRdPerm);
        SInt32 sum = 0;
        for (SInt32 i = 0; i < kValueCount; ++i) {
            SInt32 v;
            s >> v;
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
        s.CloseDataFork();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValueCount) * 4);
}
BENCHMARK(BM_FileStreamRead32)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileStreamWriteBlock100MB(benchmark::State& state)
{
    const std::string path = ScratchFile("block.bin");
    std::vector<char>& src = BlockData();
    for (auto _ : state) {
        Empty(path);
        SBufferedFileStream s(SpecOf(path));
        s.OpenDataFork(fsRdWrPerm);
        // The whole block goes over in one call, in contrast to the ten million small writes
        // above.
        s.WriteBlock(src.data(), kBlockBytes);
        s.CloseDataFork();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBlockBytes));
}
BENCHMARK(BM_FileStreamWriteBlock100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileStreamReadBlock100MB(benchmark::State& state)
{
    // Depends on block.bin as written by BM_FileStreamWriteBlock100MB, so the two must use the
    // same name and size.
    const std::string path = ScratchFile("block.bin");
    std::vector<char> dst(kBlockBytes);
    for (auto _ : state) {
        SBufferedFileStream s(SpecOf(path));
        s.OpenDataFork(fsRdPerm);
        s.ReadBlock(dst.data(), kBlockBytes);
        s.CloseDataFork();
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBlockBytes));
}
BENCHMARK(BM_FileStreamReadBlock100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- handle stream --------------------------------------------------------------------------------

void BM_HandleStreamWrite32(benchmark::State& state)
{
    // One stream serves all passes: the first pass makes it grow, and later ones overwrite the
    // same bytes.
    LHandleStream s;
    for (auto _ : state) {
        // Without this rewind each pass would append another 40,000,000 bytes.
        s.SetMarker(0, streamFrom_Start);
        for (SInt32 i = 0; i < kValueCount; ++i)
            s << i;
        benchmark::DoNotOptimize(s.GetLength());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValueCount) * 4);
}
BENCHMARK(BM_HandleStreamWrite32)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandleStreamRead32(benchmark::State& state)
{
    LHandleStream source;
    // Filled before the timed loop, so only the reading is measured.
    for (SInt32 i = 0; i < kValueCount; ++i)
        source << i;
    for (auto _ : state) {
        // Filling the stream, and each pass of reading, leaves the marker at the end; reading must
        // start again from the first value.
        source.SetMarker(0, streamFrom_Start);
        SInt32 sum = 0;
        for (SInt32 i = 0; i < kValueCount; ++i) {
            SInt32 v;
            source >> v;
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValueCount) * 4);
}
BENCHMARK(BM_HandleStreamRead32)->Unit(benchmark::kMillisecond)->UseRealTime();

// Over a block that has its size already, as memcpy's destination has.
void BM_HandleStreamWriteBlock100MB(benchmark::State& state)
{
    std::vector<char>& src = BlockData();
    LHandleStream s;
    s.WriteBlock(src.data(), kBlockBytes);
    for (auto _ : state) {
        s.SetMarker(0, streamFrom_Start);
        s.WriteBlock(src.data(), kBlockBytes);
        benchmark::DoNotOptimize(s.GetLength());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBlockBytes));
}
BENCHMARK(BM_HandleStreamWriteBlock100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new stream each time: the allocation of the block is counted too.
void BM_HandleStreamWriteBlock100MBFresh(benchmark::State& state)
{
    std::vector<char>& src = BlockData();
    for (auto _ : state) {
        // The stream also ends its life inside the loop, so its destruction is timed with the
        // write.
        LHandleStream s;
        s.WriteBlock(src.data(), kBlockBytes);
        benchmark::DoNotOptimize(s.GetLength());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBlockBytes));
}
BENCHMARK(BM_HandleStreamWriteBlock100MBFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandleStreamReadBlock100MB(benchmark::State& state)
{
    LHandleStream source;
    source.WriteBlock(BlockData().data(), kBlockBytes);
    std::vector<char> dst(kBlockBytes);
    for (auto _ : state) {
        // The marker stands behind the block after the write above and after each read, so every
        // pass has to go back to the start.
        source.SetMarker(0, streamFrom_Start);
        source.ReadBlock(dst.data(), kBlockBytes);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBlockBytes));
}
BENCHMARK(BM_HandleStreamReadBlock100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
