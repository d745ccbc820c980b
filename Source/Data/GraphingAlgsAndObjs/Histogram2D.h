#pragma once
// The counts of a population's events on a grid over two parameters, the
// first along x (columns), the second along y (rows). A grid is rows x
// columns floats stored row by row, row 0 at the bottom: the cell of column
// x and row y is element y x columns + x. Also the sorted list of a grid's
// occupied cells.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"

class FGateMgr;
class GParameter;
class GraphSpec;

// Result of a grid that cannot be allocated.
constexpr OSErr kHistogram2DNoGridErr = 148;

// Work record of worker function 5: one chunk of a grid's events.
struct MP_2DHistogramData {
    SInt32 firstEvent = 0;
    SInt32 lastEvent = -1;   // inclusive
    SInt32 totalEvents = 0;  // information only
    SInt32 rows = 0;
    SInt32 columns = 0;
    SInt32 gateMask = -1;
    FGateMgr* gateMgr = nullptr;
    SInt32 nParms = 0;
    const float* channelRanges = nullptr;   // one per parameter, shared
    float* values = nullptr;                // this chunk's scratch row of nParms
    float* grid = nullptr;                  // this chunk's own zeroed grid
    GParameter* const* parms = nullptr;     // [0] is x, [1] is y
    const GraphSpec* spec = nullptr;        // a private copy, shared; may be null
    SInt32 eventsCounted = 0;               // out
    SInt32 onAxis = 0;                      // out: counted in row 0 or column 0
    // The membership loop, set up by the caller on the main thread.
    SInt32 loopIndex = -1;
    UInt8 allEvents = 1;
    UInt8 noMemberData = 0;
    // The channels of x and y when they can be read straight from memory
    // (null: through the parameter), with the masks that pin them.
    const UInt16* xData = nullptr;
    const UInt16* yData = nullptr;
    UInt16 xMask = 0xFFFF;
    UInt16 yMask = 0xFFFF;
};

// Worker function 5: counts one chunk into its own grid; answers false (0).
bool MP_2DHistogram(void* record, MPProgress& progress, SInt32 workerNumber);

// Registers worker function 5 (once; main thread).
void Histogram2DInitializeGlobals();

// Counts the events of the gate mask (a clear or negative mask, or no gate
// manager: every event) on a rows x columns grid, through spec's parameter
// transformation when it uses one (spec may be null), else from the
// channels. The parameters' data must be loaded. Answers 0 with the grid
// (the caller's, released with DisposePtr), the events counted and how many
// of them lie in row 0 or column 0; 148 when the grid cannot be allocated
// (grid null); paramErr for a grid without cells. Chunks run on the worker
// pool from 10,000 events on.
OSErr Build2DHistogram(StPtrTNoCheck<GParameter*>& parms, GraphSpec* spec, FGateMgr* gateMgr, SInt32 gateMask,
                       SInt16 rows, SInt16 columns, SInt32& events, float*& grid, SInt32& onAxis);

// One occupied cell of a grid.
struct Bin {
    float count;
    UInt8 row;
    UInt8 column;
};
static_assert(sizeof(Bin) == 8, "Bin is a float and two bytes, padded");

// 0: by count, largest first; 1: by position; other values keep the order
// as built.
enum EHistoSortMode : SInt16 { kSortBinsByCount = 0, kSortBinsByPosition = 1 };

// Counts at or below this are dropped from a bin array.
extern float gMinBinThreshold;

// The cells of a grid above gMinBinThreshold, followed by one bin of count
// 0 that is part of the array (count includes it), sorted by mode. A grid
// with no such cell gives the zero bin alone (count 1). rows x columns = 0:
// 0 with bins null and count untouched. Answers -108 when out of memory and
// paramErr for more than 256 rows or columns (a bin keeps one byte per
// coordinate). The caller releases bins with DisposePtr.
OSErr BuildBinArray(const float* grid, SInt16 rows, SInt16 columns, SInt32& count, Bin*& bins, EHistoSortMode mode);

// qsort comparisons: larger counts first; by position, cells whose smaller
// coordinate is larger first and, among those, the cells off the diagonal
// before the diagonal cell.
int BinPtrCompareCount(const void* a, const void* b);
int BinPtrComparePosition(const void* a, const void* b);
