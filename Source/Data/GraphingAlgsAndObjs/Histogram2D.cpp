/*
 * Counts events into a rows by columns grid from two parameters' channels, optionally for a gated
 * population only, and turns a finished grid into a compact, sortable bin list. Build2DHistogram
 * checks its input, prepares the gate, splits the events into chunks and adds up the results;
 * MP_2DHistogram counts one chunk, choosing among three ways from channel to cell. Chunks share
 * the parameters, ranges, gate manager and spec copy, but each writes to its own grid and scratch
 * values, so the counting takes no locks. The worker must be registered before records are posted.
 * BuildBinArray is a separate later step on a grid of at most 256 by 256.
 */
#include "Source/Data/GraphingAlgsAndObjs/Histogram2D.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

// BuildBinArray drops bins at or below this. Among whole counts that removes just the zeros; in a
// grid of fractional values it also removes tiny remainders.
float gMinBinThreshold = 0.005f;

namespace {

// Fewer events than this are counted in one chunk on the calling thread.
constexpr SInt32 kGridChunkThreshold = 10000;

bool gHistogram2DWorkerRegistered = false;

// The grid comes from NewPtrClear, so it must go back through DisposePtr and not through delete.
struct GridDisposer {
    void operator()(float* p) const { DisposePtr(reinterpret_cast<Ptr>(p)); }
};

// 1 is refused, so a grid with a single row or column takes the general path.
bool IsPowerOfTwo(UInt64 v) { return v >= 2 && (v & (v - 1)) == 0; }

// Null data means the parameter has to supply the channel itself. Pinned reading masks a stored
// channel; the shift path reads unpinned and limits the cell instead.
UInt16 Channel(const UInt16* data, UInt16 mask, GParameter* parm, SInt32 i, bool pinned)
{
    if (data != nullptr)
        return pinned ? static_cast<UInt16>(data[i] & mask) : data[i];
    return pinned ? parm->GetShort(i) : parm->GetShortUnPinned(i);
}

// A cell index from a channel, clamped to the grid (channels above the range
// land in the last cell). 16-bit channels times at most 32767 cells fit 32
// bits.
inline SInt32 ScaledCell(UInt32 channel, UInt32 cells, UInt32 range)
{
    // Multiplies before dividing to keep the fraction: with 256 cells over a range of 1024,
    // channel 1023 gives cell 255, and channel 1024 gives 256, which is pulled back to 255.
    const UInt32 c = channel * cells / range;
    return static_cast<SInt32>(c < cells ? c : cells - 1);
}

inline SInt32 FractionCell(float f, SInt32 cells)
{
    const float c = static_cast<float>(cells) * f;
    // Written as a negated test so that NaN lands in cell 0 too; converting it to an integer would
    // be undefined.
    if (!(c > 0.0f))
        return 0;
    // Compared as a float before the conversion, since a large transformed value may not fit an
    // SInt32.
    return c >= static_cast<float>(cells) ? cells - 1 : static_cast<SInt32>(c);
}

// For powers of two this is the exact shift from channel to cell: 1024 channels onto 256 cells
// give 2. A range no larger than the cells gives 0.
SInt32 Halvings(SInt64 range, SInt64 cells)
{
    SInt32 shift = 0;
    while (range > cells) {
        range >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

namespace {

// Counts the members among the record's events at the cells cellOf gives
// (row, column); membership is tested only for a gated population.
template <bool kAllEvents, class CellOf>
void CountChunk(MP_2DHistogramData& d, MPProgress& progress, CellOf cellOf)
{
    const SInt32 first = d.firstEvent;
    const SInt32 last = d.lastEvent;
    const float span = static_cast<float>(last - first + 1);
    const size_t columns = static_cast<size_t>(d.columns);
    float* const grid = d.grid;
    FGateMgr* const gateMgr = d.gateMgr;
    const SInt32 loopIndex = d.loopIndex;
    SInt32 counted = 0;
    SInt32 onAxis = 0;
    // Blocks exist so that progress is written once per 65536 events rather than for each one.
    for (SInt32 block = first; block <= last; block += 65536) {
        progress = static_cast<float>(block - first) / span;
        // Compares the remaining distance, because block + 65535 could overflow near the end of
        // the SInt32 range. Events 0 to 69999 give blocks ending at 65535 and 69999.
        const SInt32 end = last - block < 65535 ? last : block + 65535;
        for (SInt32 i = block; i <= end; ++i) {
            if constexpr (!kAllEvents) {
                if (!gateMgr->LoopingTest(i, loopIndex))
                    continue;
            }
            const auto [row, column] = cellOf(i);
            grid[static_cast<size_t>(row) * columns + static_cast<size_t>(column)] += 1.0f;
            // An event in both row 0 and column 0 adds one, not two.
            onAxis += (row == 0) | (column == 0);
            ++counted;
        }
    }
    d.eventsCounted = counted;
    d.onAxis = onAxis;
}

template <class CellOf>
void CountChunk(MP_2DHistogramData& d, MPProgress& progress, CellOf cellOf)
{
    // Decided once per chunk, so an ungated count carries no membership test in its inner loop.
    if (d.allEvents)
        CountChunk<true>(d, progress, cellOf);
    else
        CountChunk<false>(d, progress, cellOf);
}

}  // namespace

// Results travel through the record; the return value is false on every path, including refused
// input.
bool MP_2DHistogram(void* record, MPProgress& progress, SInt32)
{
    auto* d = static_cast<MP_2DHistogramData*>(record);
    if (d == nullptr)
        return false;
    // Cleared before the checks, so a refused or empty chunk adds nothing to the caller's totals.
    d->onAxis = 0;
    d->eventsCounted = 0;
    if (d->noMemberData || (!d->allEvents && d->loopIndex < 0) || d->nParms < 2 || d->rows < 1 ||
        d->columns < 1 || d->lastEvent < d->firstEvent)
        return false;
    const bool use = d->spec != nullptr && d->spec->UsesTransformedParms();
    const SInt32 rows = d->rows;
    const SInt32 columns = d->columns;
    GParameter* xParm = d->parms[0];
    GParameter* yParm = d->parms[1];
    // At least 1, because the general path divides by the range.
    const SInt64 xRange = std::max<SInt64>(static_cast<SInt64>(d->channelRanges[0]), 1);
    const SInt64 yRange = std::max<SInt64>(static_cast<SInt64>(d->channelRanges[1]), 1);
    const UInt16* xData = d->xData;
    const UInt16* yData = d->yData;
    using Cell = std::pair<SInt32, SInt32>;

    // Shifting replaces a division per event, but is exact only when ranges and cell counts are
    // powers of two and no axis has more cells than channels. Transformed values are fractions and
    // cannot use it.
    const bool shiftPath = !use && IsPowerOfTwo(static_cast<UInt64>(rows)) &&
                           IsPowerOfTwo(static_cast<UInt64>(columns)) && IsPowerOfTwo(static_cast<UInt64>(xRange)) &&
                           IsPowerOfTwo(static_cast<UInt64>(yRange)) && rows <= yRange && columns <= xRange;
    if (shiftPath) {
        const SInt32 shiftX = Halvings(xRange, columns);
        const SInt32 shiftY = Halvings(yRange, rows);
        // Unpinned channels may lie above the range: they go to the last cell.
        const auto cell = [=](UInt16 xc, UInt16 yc) {
            return Cell(std::min<SInt32>(yc >> shiftY, rows - 1), std::min<SInt32>(xc >> shiftX, columns - 1));
        };
        // When both channels are in memory this variant skips the null tests in Channel; the cells
        // come out the same.
        if (xData != nullptr && yData != nullptr)
            CountChunk(*d, progress, [=](SInt32 i) { return cell(xData[i], yData[i]); });
        else
            CountChunk(*d, progress, [=](SInt32 i) {
                return cell(Channel(xData, 0xFFFF, xParm, i, false), Channel(yData, 0xFFFF, yParm, i, false));
            });
    } else if (use) {
        CountChunk(*d, progress, [=](SInt32 i) {
            // Fills in each parameter, not just the first two, as the transform receives the whole
            // array. The array is this chunk's own slice of the scratch buffer.
            for (SInt32 k = 0; k < d->nParms; ++k)
                d->values[k] = static_cast<float>(d->parms[k]->GetShort(i)) / d->channelRanges[k];
            float x = 0.0f, y = 0.0f;
            d->spec->GetTransValue(d->values, d->nParms, x, y);
            // Cells are given as row, then column, so y comes first.
            return Cell(FractionCell(y, rows), FractionCell(x, columns));
        });
    } else {
        const UInt16 xMask = d->xMask;
        const UInt16 yMask = d->yMask;
        // The ranges are stored as floats, where 0xFFFFFFFF rounds up to 4294967296. Without the
        // cap the conversion would not fit 32 bits, and ScaledCell could divide by 0.
        const UInt32 xRange32 = static_cast<UInt32>(std::min<SInt64>(xRange, 0xFFFFFFFF));
        const UInt32 yRange32 = static_cast<UInt32>(std::min<SInt64>(yRange, 0xFFFFFFFF));
        CountChunk(*d, progress, [=](SInt32 i) {
            return Cell(ScaledCell(Channel(yData, yMask, yParm, i, true), static_cast<UInt32>(rows), yRange32),
                        ScaledCell(Channel(xData, xMask, xParm, i, true), static_cast<UInt32>(columns), xRange32));
        });
    }
    progress = 1.0f;
    return false;
}

void Histogram2DInitializeGlobals()
{
    if (!gHistogram2DWorkerRegistered) {
        MPRegisterWorkerFunction(kMP_2DHistogram, MP_2DHistogram);
        gHistogram2DWorkerRegistered = true;
    }
}

// On success the caller owns the grid and frees it with DisposePtr; an error return leaves it
// null. Some failures are thrown instead of returned. events comes back as the number of events
// counted, not the number examined.
OSErr Build2DHistogram(StPtrTNoCheck<GParameter*>& parms, GraphSpec* spec, FGateMgr* gateMgr, SInt32 gateMask,
                       SInt16 rows, SInt16 columns, SInt32& events, float*& grid, SInt32& onAxis)
{
    Histogram2DInitializeGlobals();
    const bool allEventsByMask = gateMgr == nullptr || MaskSelectsAll(gateMask);
    // The flag also covers a null gateMgr, which must not be called.
    if (!allEventsByMask)
        gateMgr->ComputeGate(gateMask);
    grid = nullptr;
    onAxis = 0;
    const SInt32 nParms = parms.GetCount();
    if (nParms < 2 || parms.Get() == nullptr)
        AssertionFailed("nParms > 1", __FILE__, __LINE__);
    // A parameter shorter than the first must not be read past its end.
    events = parms[0]->GetNumEvents();
    for (SInt32 k = 1; k < nParms; ++k)
        events = std::min(events, parms[k]->GetNumEvents());
    events = std::max<SInt32>(events, 0);
    if (rows < 1 || columns < 1)
        return paramErr;

    std::vector<float> ranges(static_cast<size_t>(nParms));
    // The minimum of 1 keeps the transformed path's channel / range valid for a parameter without
    // a range.
    for (SInt32 k = 0; k < nParms; ++k)
        ranges[static_cast<size_t>(k)] = static_cast<float>(std::max<UInt32>(parms[k]->GetDataRange(true), 1));

    const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    // Held here until the counts are complete, so an exception frees it.
    std::unique_ptr<float, GridDisposer> result(
        reinterpret_cast<float*>(NewPtrClear(static_cast<Size>(cells * sizeof(float)))));
    if (!result)
        return kHistogram2DNoGridErr;

    // Stored channels are read straight from memory; the others (the event
    // number) are computed per event. A stored one without data has none to
    // count.
    const UInt16* direct[2] = {nullptr, nullptr};
    // Checks all parameters, since a transform may read the later ones, but takes direct pointers
    // for the first two only. One stored parameter without data empties the whole count, and the
    // result is then a zero grid with noErr.
    for (SInt32 k = 0; k < nParms; ++k) {
        GParameter* p = parms[k];
        const bool plain = p->StoresChannels();
        if (plain && p->GetDataPtr() == nullptr)
            events = 0;
        if (k < 2 && plain)
            direct[k] = p->GetDataPtr();
    }

    bool allEvents = allEventsByMask;
    bool noMemberData = false;
    SInt32 slot = -1;
    // Declared outside the condition so that the loop setup lives until the function returns,
    // through the whole count.
    std::unique_ptr<StLoopSetup> loop;
    if (!allEvents && events > 0) {
        SMemberMgr::EnsureLoopingSlots();
        loop = std::make_unique<StLoopSetup>(gateMgr, gateMask, allEvents, noMemberData, slot);
        if (loop->Error() != noErr)
            Throw_(loop->Error());
    }

    SInt32 k = gMPTaskController != nullptr ? gMPTaskController->GetAvailableTaskCount() : 1;
    if (k < 1)
        k = 1;
    const bool runHere = events < kGridChunkThreshold || gMPTaskController == nullptr;
    // A single chunk also avoids the extra grids and the final summing.
    if (events < kGridChunkThreshold)
        k = 1;
    // Rounds up so that k chunks cover the events: 10000 events in 3 chunks give 3334, with ranges
    // 0-3333, 3334-6667 and 6668-9999. With many chunks the last may start past the end, and with
    // no events the single one ends at -1; the worker skips both.
    const SInt32 chunk = events / k + 1;

    // One chunk counts straight into the result.
    const SInt64 chunkCells = k > 1 ? static_cast<SInt64>(cells) * k : 0;
    // Tested in 64 bits before the count is narrowed for the allocation. Throwing here still frees
    // the result grid through its unique_ptr.
    if (chunkCells > 0x7FFFFFFF)
        Throw_(memFullErr);
    StPtrTNoCheck<float> chunkGrids(static_cast<SInt32>(chunkCells), true);
    // One slice of nParms values per chunk, so that workers running together do not overwrite each
    // other's channels.
    StPtrTNoCheck<float> scratch(k * nParms, true);
    if ((chunkCells > 0 && chunkGrids.Get() == nullptr) || scratch.Get() == nullptr)
        Throw_(memFullErr);
    std::unique_ptr<GraphSpec> specCopy;
    if (spec != nullptr)
        specCopy = std::make_unique<GraphSpec>(spec, spec->GetPrefsSource());

    // Sized once, so the records do not move after workers are given pointers to them.
    std::vector<MP_2DHistogramData> records(static_cast<size_t>(k));
    for (SInt32 i = 0; i < k; ++i) {
        MP_2DHistogramData& d = records[static_cast<size_t>(i)];
        d.firstEvent = i * chunk;
        // The product is formed in 64 bits because the end of the last chunk can pass the SInt32
        // limit before it is cut to the event count.
        d.lastEvent = std::min(static_cast<SInt64>(i + 1) * chunk, static_cast<SInt64>(events)) - 1;
        d.totalEvents = events;
        d.rows = rows;
        d.columns = columns;
        d.gateMask = gateMask;
        d.gateMgr = gateMgr;
        d.nParms = nParms;
        d.channelRanges = ranges.data();
        d.values = scratch.Get() + static_cast<size_t>(i) * static_cast<size_t>(nParms);
        d.grid = k > 1 ? chunkGrids.Get() + static_cast<size_t>(i) * cells : result.get();
        d.parms = parms.Get();
        d.spec = specCopy.get();
        d.loopIndex = slot;
        d.allEvents = allEvents ? 1 : 0;
        d.noMemberData = noMemberData ? 1 : 0;
        d.xData = direct[0];
        d.yData = direct[1];
        d.xMask = parms[0]->GetChannelMask();
        d.yMask = parms[1]->GetChannelMask();
    }
    if (runHere) {
        MPProgress progress;
        for (MP_2DHistogramData& d : records)
            MP_2DHistogram(&d, progress, 0);
    } else {
        // Must not return before the chunks are done: the records, scratch values and spec copy
        // are locals, and the counts are read right below.
        MPPostRecordsAndWait(kMP_2DHistogram, records);
    }

    // Changes meaning here, from the events to examine to the events actually counted.
    events = 0;
    for (const MP_2DHistogramData& d : records) {
        events += d.eventsCounted;
        onAxis += d.onAxis;
    }
    if (k > 1) {
        for (SInt32 i = 0; i < k; ++i) {
            const float* c = chunkGrids.Get() + static_cast<size_t>(i) * cells;
            float* sum = result.get();
            for (size_t j = 0; j < cells; ++j)
                sum[j] += c[j];
        }
    }
    // Ownership passes to the caller only now, with the sums complete.
    grid = result.release();
    return noErr;
}

// ---- bin arrays ---------------------------------------------------------------------------------

int BinPtrCompareCount(const void* a, const void* b)
{
    // Sorts larger counts first, which leaves the terminating zero bin at the end of the list.
    const float first = static_cast<const Bin*>(a)->count;
    const float second = static_cast<const Bin*>(b)->count;
    // Equal counts compare equal: qsort needs a consistent order.
    return second > first ? 1 : second < first ? -1 : 0;
}

namespace {

// Orders bins in L-shaped shells around row 255, column 255, nearest first, with the diagonal bin
// closing its shell. (255,255) gives 0, (254,255) gives 1, (254,254) gives 2 and (200,240) gives
// 109.
int PositionKey(const Bin& bin)
{
    if (bin.row == bin.column)
        return 510 - 2 * bin.column;
    return 2 * std::max(255 - bin.row, 255 - bin.column) - 1;
}

}  // namespace

int BinPtrComparePosition(const void* a, const void* b)
{
    // Keys lie between 0 and 510, so the subtraction cannot overflow. Bins of one shell can share
    // a key, and qsort leaves their order open.
    return PositionKey(*static_cast<const Bin*>(a)) - PositionKey(*static_cast<const Bin*>(b));
}

OSErr BuildBinArray(const float* grid, SInt16 rows, SInt16 columns, SInt32& count, Bin*& bins, EHistoSortMode mode)
{
    bins = nullptr;
    // An empty grid is not an error: bins is null and count is not written.
    if (rows <= 0 || columns <= 0)
        return noErr;
    // Row and column are stored in one byte each, so index 255 is the highest that fits.
    if (rows > 256 || columns > 256)
        return paramErr;
    const SInt32 n = static_cast<SInt32>(rows) * columns;
    // One bin more than the grid has cells, for the terminator. It is cleared, so the search from
    // the end can start on it. The caller owns the array.
    bins = reinterpret_cast<Bin*>(NewPtrClear(static_cast<Size>((n + 1) * sizeof(Bin))));
    if (bins == nullptr)
        return memFullErr;
    for (SInt32 i = 0; i < rows; ++i) {
        for (SInt32 j = 0; j < columns; ++j) {
            Bin& bin = bins[j + columns * i];
            bin.count = grid[i * columns + j];
            bin.row = static_cast<UInt8>(i);
            bin.column = static_cast<UInt8>(j);
        }
    }
    // Move the kept bins from the end into the places of the dropped ones.
    SInt32 last = n;
    // Counts 0, 5, 0, 7 become 7, 5 and a zero bin: 7 moves from the end into the first place, 5
    // stays, and the scan stops where i meets last. The original order is not kept.
    for (SInt32 i = 0; i < last; ++i) {
        if (bins[i].count > gMinBinThreshold)
            continue;
        while (i < last && bins[last].count <= gMinBinThreshold)
            --last;
        bins[i] = bins[last];
        --last;
    }
    // The terminating zero bin follows the last kept bin; with none kept it
    // is the only bin.
    if (last < 0)
        last = 0;
    else if (bins[last].count > gMinBinThreshold)
        ++last;
    bins[last].count = 0.0f;
    // Includes the terminator, so the example gives 3, and a grid without kept bins gives 1.
    count = last + 1;
    // Any mode other than these two leaves the bins in the order the compaction produced.
    if (mode == kSortBinsByCount)
        std::qsort(bins, static_cast<size_t>(count), sizeof(Bin), BinPtrCompareCount);
    else if (mode == kSortBinsByPosition)
        std::qsort(bins, static_cast<size_t>(count), sizeof(Bin), BinPtrComparePosition);
    return noErr;
}
