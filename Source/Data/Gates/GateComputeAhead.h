#pragma once
// Gate bits of whole samples computed on the worker pool ahead of the tasks
// that will ask for them. The main thread posts a sample (its invalid range,
// rectangle and polygon gates, with copies of the channels they read, so a
// worker touches nothing of the sample's) to a queue that a worker for each
// processor but the main thread's works through, a sample at a time. When
// its own computation of such a bit comes, the main thread installs the
// column made instead of computing it (or, when no worker has begun the
// sample yet, computes the sample itself rather than wait): the same bits,
// computed while the main thread was busy with other samples. A bit invalidated since the
// post, a parameter that is no longer the one copied or a cancelled
// computation is never installed; the caller then computes as before.
//
// A sample may carry measures too: the count of a population (the events
// holding every bit of a gate mask) and the histogram of a parameter's
// channels over it, counted on the worker right after the gates by the
// histogram's own kernel (a parameter's channels are copied once per
// sample, for its gates and histograms alike). A count alone goes only
// when no valid bit has to be copied for it: the copy costs the main thread
// what counting does. The main thread takes them where it would count
// (FGateMgr::Count, GHistogram), only while every bit of the mask is the one
// the worker saw: installed from its column, or valid since the post and
// not invalidated; a histogram also only while the parameter's channels
// are the ones copied.
//
// Gates that stay with the caller: Boolean, event-number, down-sample,
// background, probability-binning, region and list-value gates; polygon
// gates on transformed parameters, magnetic, referential and tethered ones
// (their placement is settled when they are computed).
//
// Main thread only, but for the worker function.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"

#include <vector>

class FGateMgr;
class FSample;
class GParameter;

class GateComputeAhead {
public:
    // A measure of a population to post with its sample: its count, and
    // with a parameter that histogram too.
    struct Measure {
        std::vector<SInt16> bits;  // of the mask, ascending
        GParameter* parm = nullptr;
    };
    // Adds the measure of the population of a mask of the pool (none for a
    // mask without bits: all events are counted without one).
    static void AddMeasure(std::vector<Measure>& out, SInt32 mask, GParameter* parm = nullptr);

    // How many workers take samples at once: 0 without a pool of workers.
    static SInt32 Capacity();
    // How many more samples may be posted now.
    static SInt32 Room();
    // Posts the sample's gates that can be computed ahead, with measures
    // of its populations whose bits are computed ahead or valid now; false
    // when nothing was (nothing to compute, no room, events not loaded,
    // already posted).
    static bool Post(FSample& sample, const std::vector<Measure>& measures = {});
    // Whether the manager has gates posted and not yet installed.
    static bool IsPosted(const FGateMgr* manager);
    // Puts the bit computed ahead into the manager's rows and marks it
    // valid; parms are the parameters the caller would read. False when no
    // usable column is there: the caller computes the bit itself.
    static bool Install(FGateMgr& manager, SInt16 bit, StPtrTNoCheck<GParameter*>& parms);
    // The count of the mask's events made ahead, once (false: the caller
    // counts).
    static bool TakeCount(const FGateMgr& manager, SInt32 mask, SInt32& count);
    // The histogram of the parameter's channels (data) over the mask made
    // ahead with so many buckets over resolution channels, once: the counts
    // go into counts (buckets of them), the events counted into total.
    static bool TakeHistogram(const FGateMgr& manager, const GParameter* parm, const UInt16* data, SInt32 mask,
                              SInt32 buckets, SInt32 resolution, SInt32* counts, SInt32& total);
    // Measures taken since start-up.
    static UInt32 MeasuresTaken();
    // The bit's column computed ahead, if any, is stale.
    static void BitInvalidated(const FGateMgr* manager, SInt16 bit);
    // Waits for the manager's sample if a worker computes it, and forgets
    // its columns.
    static void ManagerGone(const FGateMgr* manager);
    // Waits for every posted sample and forgets them all (the end of a run
    // of tasks: what was not installed is computed again when asked).
    static void DropAll();
    // Samples posted and not yet forgotten (their workers may have ended).
    static SInt32 Pending();
    // Bits installed since start-up.
    static UInt32 InstalledCount();

    // Whether a computation of so many events had better run on the calling
    // thread: while the workers compute whole samples or decode files read
    // ahead, cutting a small one into pieces costs more in hand-overs (and
    // in waits behind that work) than it saves. Any thread.
    static bool KeepSmallWorkHere(SInt32 events);
    // Files read ahead and not yet taken by their loads (set by the reader).
    static void SetReadsAhead(SInt32 files);

    // Registers the worker function.
    static void InitializeGlobals();
};
