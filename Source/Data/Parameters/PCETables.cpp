#include "Source/Data/Parameters/PCETables.h"

#include <atomic>
#include <thread>

TSArray<PCEEntry> gPCETables;
bool gPCEInitialized = false;
bool gPreComputeExponential = true;
bool gUseExactLogConversions = true;

namespace {
const std::thread::id sMainThread = std::this_thread::get_id();
// The state of a 32-bit xorshift generator; each thread starts from the same
// seed so that a thread's sequence is reproducible.
constexpr UInt32 kDefaultDitherSeed = 0x2545F491u;
thread_local UInt32 tDitherState = kDefaultDitherSeed;
}  // namespace

bool PCEOnMainThread() { return std::this_thread::get_id() == sMainThread; }

UInt64 NextPCESerial()
{
    static std::atomic<UInt64> sSerial{0};
    return ++sSerial;
}

SInt32 CountLivePCEEntries()
{
    SInt32 live = 0;
    const PCEEntry* p = gPCETables.GetData();
    for (SInt32 i = 0; i < gPCETables.GetCount(); ++i)
        if (p[i].pceValues != nullptr) ++live;
    return live;
}

void SeedDitherGenerator(UInt32 seed) { tDitherState = seed != 0 ? seed : kDefaultDitherSeed; }

UInt32 NextDitherRandom()
{
    UInt32 x = tDitherState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    tDitherState = x;
    return x & 0x7FFFFFFFu;
}
