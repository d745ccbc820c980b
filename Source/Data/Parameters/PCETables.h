#pragma once
// Shared lookup tables of precomputed scale values. Parameters of equal log
// scaling (in any workspace) share one plain table; parameters on a custom
// table of a workspace's lookup-table manager share an entry within that
// workspace. Entries change only on the main thread while no worker runs;
// workers only read them.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"

struct PCEEntry {
    double* pceValues;            // scale value of every pceStride-th channel, 0 .. range/stride
    double* pceDither;            // gRandValues multiplicative dither factors
    float pceDecades;
    UInt32 pceRange;
    SInt32 pceStride;
    double pceOffset;
    SInt16 pceCalibrationTable;   // custom table index; 0 for a plain log table
    UInt32 pceWorkspaceTime;      // creation time of the workspace owning a custom table
    SInt32 pceRefCount;
    // One serial stands for one set of values: new each time a plain or
    // handed-in table's values are put in the entry (never written
    // afterwards); entries reading a custom table's expansion share one per
    // expansion, range and stride, renewed when the manager writes the
    // values. 0: not known.
    UInt64 pceSerial;
};

// Dithering: 256 equal sub-steps of a channel.
constexpr SInt32 gRandValues = 256;
constexpr SInt32 gRVMask = 255;

// Most values a plain table holds (range / stride + 1).
constexpr SInt32 kPCEMaxSteps = 4096;

extern TSArray<PCEEntry> gPCETables;
extern bool gPCEInitialized;
extern bool gPreComputeExponential;    // tables are made
extern bool gUseExactLogConversions;   // tables survive streaming

// Read-only access for the conversions; the index must hold a live entry.
inline const PCEEntry& PCEEntryAt(SInt16 index) { return gPCETables.GetData()[index]; }

// True on the thread that started the program (the only one that may change
// the tables).
bool PCEOnMainThread();

// A serial never given before, for values just put in an entry.
UInt64 NextPCESerial();

// Number of entries in use (value table not null); for tests and diagnostics.
SInt32 CountLivePCEEntries();

// Dither random numbers: one generator per thread, so workers never race on
// a shared sequence. Seeding fixes this thread's sequence.
void SeedDitherGenerator(UInt32 seed);
UInt32 NextDitherRandom();   // 0 .. 0x7FFFFFFF
