/*
 * Counts a parameter's channel values into buckets, then smooths, measures and draws them. Build
 * settles the event range and the gate, splits the events into chunks and runs MP_Histogram on
 * each, either directly or through the task controller, then adds the chunks' private counts into
 * fBuckets and fTotal. Smooth writes a second array and sets fSmoothed, after which
 * GetValueAtBucket, and with it the peak measures and Plot, reads the smoothed values. Percentiles
 * go on using the raw counts.
 */
#include "Source/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/GraphingAlgsAndObjs/Smoothing.h"

#include "Source/LayoutEditor/SLayoutOptionRec.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/Gates/GateMaskManager.h"
#include "Source/Gates/SMemberMgr.h"
#include "Source/HighLevelAppObjects/FErrMgr.h"
#include "Platform/Framework/LException.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

namespace {

// Chunks smaller than this run in one piece on the calling thread.
constexpr SInt32 kHistogramChunkThreshold = 10000;

// A plain flag without a lock, so registration must not be run from several threads at once.
bool gHistogramWorkerRegistered = false;

// A negative, invalid or clear mask means no gating, which lets Build skip the gate work and
// accept a null gate manager.
bool MaskSelectsAll(SInt32 mask) { return mask < 0 || !GMM_MaskValid(mask) || GMM_IsClear(mask); }

}  // namespace

// Returns false on every path; the outcome is delivered through the record's buckets and
// eventCount.
bool MP_Histogram(void* record, MPProgress& progress, SInt32)
{
    auto* d = static_cast<MP_HistogramData*>(record);
    if (d == nullptr)
        return false;
    // The field carries the index bound in and the count out, so the bound is saved before it is
    // zeroed. The early returns below then report 0 events.
    const SInt32 bound = d->eventCount;
    d->eventCount = 0;
    if ((!d->allEvents && d->loopIndex < 0) || d->noMemberData)
        return false;
    if (d->firstEvent >= bound || d->lastEvent < d->firstEvent)
        return false;
    const SInt32 last = std::min(d->lastEvent, bound - 1);
    const float span = static_cast<float>(last - d->firstEvent + 1);
    SInt32 members = 0;
    SInt32 taken = 0;
    // This path needs raw channels and no per-event decision; its total is therefore just the
    // length of the range.
    if (d->allEvents && !d->everyOther && d->data != nullptr) {
        // Every event of the range: the record's fields are held in locals,
        // since the counts written below could otherwise alias them.
        const UInt16* data = d->data;
        const UInt16 mask = d->channelMask;
        const float perBucket = d->channelsPerBucket;
        const SInt32 top = d->nBuckets - 1;
        SInt32* buckets = d->buckets;
        auto bucketOf = [&](UInt16 channel) {
            return std::clamp<SInt32>(static_cast<SInt32>(static_cast<float>(channel) / perBucket), 0, top);
        };
        // Many more events than channels: one division per channel, not per
        // event (the same expression, so the same buckets).
        std::vector<UInt16> table;
        // With a mask of 1023 the table pays off once last - firstEvent reaches 4096. Its entries
        // are UInt16, hence the limit on top.
        if (static_cast<SInt32>(mask) < (last - d->firstEvent) / 4 && top < 0x10000) {
            table.resize(static_cast<size_t>(mask) + 1);
            for (SInt32 c = 0; c <= static_cast<SInt32>(mask); ++c)
                table[static_cast<size_t>(c)] = static_cast<UInt16>(bucketOf(static_cast<UInt16>(c)));
        }
        // Blocks of 65536 events keep the progress update out of the inner loops.
        for (SInt32 start = d->firstEvent; start <= last; start += 0x10000) {
            progress = static_cast<float>(start - d->firstEvent) / span;
            const SInt32 stop = std::min(last, start + 0xFFFF);
            if (!table.empty()) {
                const UInt16* t = table.data();
                // Masking keeps the index at or below mask, the table's last entry.
                for (SInt32 i = start; i <= stop; ++i)
                    ++buckets[t[data[i] & mask]];
            } else {
                for (SInt32 i = start; i <= stop; ++i)
                    ++buckets[bucketOf(static_cast<UInt16>(data[i] & mask))];
            }
        }
        d->eventCount = last - d->firstEvent + 1;
        return false;
    }
    for (SInt32 i = d->firstEvent; i <= last; ++i) {
        if (((i - d->firstEvent) & 0xFFFF) == 0)
            progress = static_cast<float>(i - d->firstEvent) / span;
        // Asks the gate manager about each event through the loop slot that Build set up before
        // the chunks started.
        if (!d->allEvents && !d->gateMgr->LoopingTest(i, d->loopIndex))
            continue;
        ++members;
        // members was just raised, so the first member is number 1: parity 1 takes members 1, 3, 5
        // and parity 0 takes 2, 4, 6. Skipped members still advance the number, or the alternation
        // would stall.
        if (d->everyOther && (members % 2) != d->parity)
            continue;
        const UInt16 c = d->data != nullptr ? static_cast<UInt16>(d->data[i] & d->channelMask) : d->parm->GetShort(i);
        // With 4 channels per bucket, channel 1023 gives 255.75 and lands in bucket 255; the clamp
        // holds the index inside the chunk's row.
        SInt32 b = static_cast<SInt32>(static_cast<float>(c) / d->channelsPerBucket);
        b = std::clamp<SInt32>(b, 0, d->nBuckets - 1);
        ++d->buckets[b];
        ++taken;
    }
    d->eventCount = taken;
    return false;
}

void GHistogram::InitializeGlobals()
{
    if (!gHistogramWorkerRegistered) {
        // The worker must be registered before records are posted under its number, which is why
        // Build calls this first.
        MPRegisterWorkerFunction(kMP_Histogram, MP_Histogram);
        gHistogramWorkerRegistered = true;
    }
}

GHistogram::GHistogram(GParameter* parm, FGateMgr* gateMgr, SInt32 gateMask, SInt32 nBuckets, SInt32 firstEvent,
                       SInt32 endEvent, bool everyOther, bool parity)
{
    fParm = parm;
    fSample = parm != nullptr ? parm->GetSample() : nullptr;
    if (parm != nullptr)
        fParmName.Assign(parm->Name());
    // The range is unsigned and is capped so that it fits a signed 32-bit value. Without a
    // parameter the resolution ends up as 1, which keeps later divisions valid.
    fResolution = parm != nullptr ? static_cast<SInt32>(std::min<UInt32>(parm->GetDataRange(true), 0x7FFFFFFF)) : 0;
    if (fResolution < 1)
        fResolution = 1;
    // With nBuckets 0, a range of 1024 gets 1024 buckets, while a range of 65536 is capped at 4096
    // buckets of 16 channels each.
    fNBuckets = std::clamp<SInt32>(nBuckets > 0 ? nBuckets : fResolution, 1, kMaxHistogramBuckets);
    fBuckets.assign(static_cast<size_t>(fNBuckets), 0);
    if (parm != nullptr)
        Build(parm, gateMgr, gateMask, firstEvent, endEvent, everyOther, parity);
}

GHistogram::GHistogram(SInt32 nBuckets, SInt32 resolution)
{
    fNBuckets = std::clamp<SInt32>(nBuckets, 1, kMaxHistogramBuckets);
    fResolution = std::max<SInt32>(resolution, 1);
    fBuckets.assign(static_cast<size_t>(fNBuckets), 0);
}

// other must not be null. The counts are copied in full, but the parameter and sample pointers are
// shared, and the histogram deletes neither.
GHistogram::GHistogram(const GHistogram* other)
    : fParm(other->fParm), fSample(other->fSample), fParmName(other->fParmName), fNBuckets(other->fNBuckets),
      fTotal(other->fTotal), fResolution(other->fResolution), fBuckets(other->fBuckets), fSmoothed(other->fSmoothed),
      fSmoothedBuckets(other->fSmoothedBuckets)
{
}

GHistogram::~GHistogram() = default;

void GHistogram::Build(GParameter* parm, FGateMgr* gateMgr, SInt32 gateMask, SInt32 firstEvent, SInt32 endEvent,
                       bool everyOther, bool parity)
{
    InitializeGlobals();
    if (fSample != nullptr && !parm->IsLoaded() && fSample->LoadParm(parm))
        fParm = parm;
    // Plain parameters are read straight from their channels; the others
    // (the event number) compute theirs.
    const bool plain = typeid(*parm) == typeid(GParameter);
    // The exact type test excludes subclasses, whose values must come from GetShort; their null
    // data pointer sends MP_Histogram down its event-by-event path.
    const UInt16* data = plain ? parm->GetDataPtr() : nullptr;
    fTotal = 0;
    if (plain && data == nullptr)
        return;   // the values could not be had: nothing to count
    const SInt32 events = parm->GetNumEvents();
    // A negative endEvent means all events; a larger one is cut to the number present.
    const SInt32 end = endEvent < 0 ? events : std::min(endEvent, events);
    const SInt32 first = std::max<SInt32>(firstEvent, 0);
    if (end <= first)
        return;

    bool allEvents = MaskSelectsAll(gateMask);
    bool noMemberData = false;
    SInt32 slot = -1;
    // Declared outside the block so that the loop setup lives until counting is over; inside, it
    // would be destroyed before any chunk tested an event.
    std::unique_ptr<StLoopSetup> loop;
    if (!allEvents) {
        if (gateMgr == nullptr)
            return;
        // The gate is computed before the loop over its members is set up.
        gateMgr->ComputeGate(gateMask);
        SMemberMgr::EnsureLoopingSlots();
        loop = std::make_unique<StLoopSetup>(gateMgr, gateMask, allEvents, noMemberData, slot);
        if (loop->Error() != noErr)
            Throw_(loop->Error());
    }

    float channelsPerBucket = static_cast<float>(fResolution) / static_cast<float>(fNBuckets);
    if (!(channelsPerBucket > 0.0f))
        channelsPerBucket = 1.0f;

    // One chunk per available task, and at least one, since k is a divisor below.
    SInt32 k = gMPTaskController != nullptr ? gMPTaskController->GetAvailableTaskCount() : 1;
    if (k < 1)
        k = 1;
    const bool runHere = end - first < kHistogramChunkThreshold || gMPTaskController == nullptr;
    if (end - first < kHistogramChunkThreshold)
        k = 1;
    // The extra 1 keeps the remainder from being lost: 100000 events over 4 tasks give chunks of
    // 25001, 25001, 25001 and 24997.
    const SInt32 chunk = (end - first) / k + 1;
    std::vector<MP_HistogramData> records(static_cast<size_t>(k));
    // One row of buckets per chunk lets the workers count without locks. The records hold pointers
    // into this vector, so it must not be resized after this.
    std::vector<SInt32> counts(static_cast<size_t>(k) * static_cast<size_t>(fNBuckets), 0);
    for (SInt32 i = 0; i < k; ++i) {
        MP_HistogramData& d = records[static_cast<size_t>(i)];
        d.firstEvent = first + i * chunk;
        // lastEvent is inclusive. If a late chunk starts past the end, it falls below firstEvent
        // and the worker counts nothing.
        d.lastEvent = std::min(d.firstEvent + chunk, end) - 1;
        d.nBuckets = fNBuckets;
        d.resolution = fResolution;
        d.buckets = counts.data() + static_cast<size_t>(i) * static_cast<size_t>(fNBuckets);
        d.parm = parm;
        d.gateMgr = gateMgr;
        d.gateMask = gateMask;
        d.everyOther = everyOther ? 1 : 0;
        // On entry this is the bound for event indexes, not the size of the chunk.
        d.eventCount = events;
        d.parity = parity ? 1 : 0;
        d.channelsPerBucket = channelsPerBucket;
        d.loopIndex = slot;
        d.allEvents = allEvents ? 1 : 0;
        d.noMemberData = noMemberData ? 1 : 0;
        d.data = data;
        d.channelMask = parm->GetChannelMask();
    }
    if (runHere) {
        MPProgress progress;
        for (MP_HistogramData& d : records)
            MP_Histogram(&d, progress, 0);
    } else {
        // Must wait for the workers: the records, the counts and the loop setup are all locals of
        // this method.
        MPPostRecordsAndWait(kMP_Histogram, records);
    }
    for (SInt32 i = 0; i < k; ++i) {
        fTotal += records[static_cast<size_t>(i)].eventCount;
        const SInt32* c = counts.data() + static_cast<size_t>(i) * static_cast<size_t>(fNBuckets);
        // Adds rather than assigns, so it relies on the constructor having zeroed fBuckets.
        for (SInt32 b = 0; b < fNBuckets; ++b)
            fBuckets[static_cast<size_t>(b)] += c[b];
    }
}

GParameter* GHistogram::GetParm()
{
    // The name serves only while the pointer is null; a parameter found this way is kept for later
    // calls.
    if (fParm == nullptr && fSample != nullptr && !fParmName.IsEmpty())
        fParm = fSample->FindParmByName(fParmName, false);
    return fParm;
}

// ---- counts -------------------------------------------------------------------------------------

void GHistogram::AddDataValue(SInt32 channel) { AddCountAtValue(channel, 1); }

void GHistogram::AddCountAtValue(SInt32 channel, SInt32 count)
{
    // Values off either end are counted in the first or last bucket. The 64-bit type keeps c *
    // fNBuckets from overflowing; channel 1000 of 1024 with 256 buckets goes to bucket 250.
    const SInt64 c = std::clamp<SInt32>(channel, 0, fResolution - 1);
    const SInt32 b = static_cast<SInt32>(c * fNBuckets / fResolution);
    fBuckets[static_cast<size_t>(std::clamp<SInt32>(b, 0, fNBuckets - 1))] += count;
    fTotal += count;
}

void GHistogram::SetBucketValue(SInt32 bucket, SInt32 value)
{
    if (bucket < 0 || bucket >= fNBuckets)
        return;
    // The total moves by the difference, so it must be updated before the old count is
    // overwritten: 5 replaced by 8 adds 3.
    fTotal += value - fBuckets[static_cast<size_t>(bucket)];
    fBuckets[static_cast<size_t>(bucket)] = value;
}

SInt32 GHistogram::EventsAt(SInt32 bucket) const
{
    // Gives the raw count even after smoothing, and 0 outside the histogram.
    return bucket >= 0 && bucket < fNBuckets ? fBuckets[static_cast<size_t>(bucket)] : 0;
}

float GHistogram::EventsAtSmoothed(SInt32 bucket) const
{
    if (fSmoothedBuckets.empty())
        AssertionFailed("fSmoothedBuckets", __FILE__, __LINE__);
    return bucket >= 0 && bucket < fNBuckets ? fSmoothedBuckets[static_cast<size_t>(bucket)] : 0.0f;
}

float GHistogram::GetValueAtBucket(SInt32 bucket) const
{
    if (bucket < 0 || bucket >= fNBuckets)
        return 0.0f;
    return fSmoothed ? fSmoothedBuckets[static_cast<size_t>(bucket)]
                     : static_cast<float>(fBuckets[static_cast<size_t>(bucket)]);
}

void GHistogram::ClearHistogram()
{
    // Cleared ahead of the early return, so that values are read from the raw counts again even
    // when there is nothing to empty.
    fSmoothed = false;
    if (fTotal == 0)
        return;
    fSmoothedBuckets.clear();
    fBuckets.assign(static_cast<size_t>(fNBuckets), 0);
    fTotal = 0;
}

void GHistogram::Smooth(SInt16 width, SInt32 first, SInt32 last)
{
    const SInt32 lo = std::max<SInt32>(first, 0);
    const SInt32 hi = std::min<SInt32>(last, fNBuckets - 1);
    if (!fSmoothed && fSmoothedBuckets.size() != static_cast<size_t>(fNBuckets))
        fSmoothedBuckets.assign(static_cast<size_t>(fNBuckets), 0.0f);
    if (width == -1) {
        if (fSmoothed)
            return;
        SmoothHistogram(static_cast<SInt16>(std::min<SInt32>(fNBuckets, 0x7FFF)), fBuckets.data(),
                        fSmoothedBuckets.data(), fNBuckets);
    } else if (lo <= hi) {
        // The window reaches h buckets to each side, so widths 4 and 5 both average five buckets.
        const SInt32 h = width / 2;
        // Results are held back because, on an already smoothed histogram, GetValueAtBucket reads
        // the very array being replaced; writing in place would mix new averages into later
        // windows.
        std::vector<float> scratch(static_cast<size_t>(hi - lo + 1));
        for (SInt32 k = lo; k <= hi; ++k) {
            const SInt32 a = std::max(k - h, lo);
            const SInt32 b = std::min(k + h, hi);
            double sum = 0.0;
            for (SInt32 j = a; j <= b; ++j)
                sum += GetValueAtBucket(j);
            // Near the ends the window shrinks and the divisor with it: counts 3, 6, 9 with width
            // 3 give 4.5, 6, 7.5.
            scratch[static_cast<size_t>(k - lo)] = static_cast<float>(sum / (b - a + 1));
        }
        for (SInt32 k = lo; k <= hi; ++k)
            fSmoothedBuckets[static_cast<size_t>(k)] = scratch[static_cast<size_t>(k - lo)];
    }
    // Set last, because the first pass has to read raw counts through GetValueAtBucket.
    fSmoothed = true;
}

// ---- measures -----------------------------------------------------------------------------------

float GHistogram::ChannelPercentile(float pct, bool interpolate) const
{
    if (fTotal == 0 || pct <= 0.0f)
        return 0.0f;
    if (pct >= 100.0f)
        return static_cast<float>(fResolution);
    const double target = static_cast<double>(pct) * (static_cast<double>(fTotal) + 1.0) * 0.01;
    const double width = static_cast<double>(fResolution) / fNBuckets;
    double sum = 0.0;
    SInt32 g = -1;
    SInt32 i = 0;
    for (; i < fNBuckets; ++i) {
        const SInt32 c = fBuckets[static_cast<size_t>(i)];
        sum += c;
        if (sum >= target)
            break;
        // g remembers the last occupied bucket before the one that reaches the target.
        if (c > 0)
            g = i;
    }
    // The target can exceed the total: 99.9 % of 10 events gives 10.989, so the loop runs out and
    // the last bucket is used.
    if (i >= fNBuckets)
        i = fNBuckets - 1;
    if (!interpolate || i == fNBuckets - 1)
        return static_cast<float>(i * width);
    if (g < 0)
        g = i;
    const SInt32 ci = fBuckets[static_cast<size_t>(i)];
    // Spreads the crossing bucket's count over the gap back to g. With 8 buckets one channel wide,
    // counts of 10 in bucket 2, 20 in bucket 5 and 9 in bucket 7, the 50 % target is 20; the sum
    // of 30 overshoots by half of bucket 5, the correction is 1.5 and the answer 4.5.
    const double correction = ci != 0 ? (sum - target) / ci * (i - g) : 0.0;
    return static_cast<float>((i + 1 - correction) * width);
}

float GHistogram::MaxPeakHeight(SInt32 first, SInt32 last) const
{
    // Starting from 0 means an empty range answers 0.
    float best = 0.0f;
    for (SInt32 i = std::max<SInt32>(first, 0); i <= std::min<SInt32>(last, fNBuckets - 1); ++i)
        best = std::max(best, GetValueAtBucket(i));
    return best;
}

float GHistogram::CentralPeakHeight() const
{
    if (fTotal == 0)
        return 0.0f;
    // Off-scale values pile up in the end buckets and could dwarf the real peak. With 256 buckets
    // m is 5, so buckets 5 to 250 are searched.
    const SInt32 m = fNBuckets / 50;
    if (m >= fNBuckets - m)
        return MaxPeakHeight(0, 99999999);
    return MaxPeakHeight(m, fNBuckets - m - 1);
}

// ---- drawing ------------------------------------------------------------------------------------

void GHistogram::Plot(SInt16 left, SInt16 bottom, SInt16 width, SInt16 height, SInt32 yMin, SInt32 yMax,
                      SLayoutOptionRec* options)
{
    // Without a record: black pen over a light grey fill, pen size 1.
    RGBColor pen = {0, 0, 0};
    RGBColor fill = {0xEEEE, 0xEEEE, 0xEEEE};
    bool filled = true;
    short penSize = 1;
    if (options != nullptr) {
        pen = options->lineColor;
        fill = options->fillColor;
        filled = options->filled != 0;
        penSize = static_cast<short>(std::clamp<SInt32>(options->penWidth, 1, 32));
    }
    double floor = 0.0;
    double span;
    if (yMax == 0 || yMax == -1) {
        const float peak = CentralPeakHeight();
        // A peak of 100 gives a span of 105, leaving a little room above the curve; an empty
        // histogram uses 1 to avoid dividing by 0.
        span = (peak != 0.0f ? peak : 1.0f) * sScalerFactor;
    } else {
        floor = yMin;
        span = yMax - yMin;
    }
    if (span == 0.0)
        span = 1.0;
    const SInt32 n = fNBuckets;
    const SInt32 top = bottom - height;
    // The lines up to ClosePoly define the outline: from the bottom left, through one point per
    // bucket, to the bottom right.
    PolyHandle poly = sPicGraph.OpenPoly();
    sPicGraph.MoveTo(left, bottom);
    for (SInt32 i = 0; i < n; ++i) {
        const SInt32 x = left + (i * width) / n;
        const double h = (GetValueAtBucket(i) - floor) * height / span;
        // y grows downwards, so heights are subtracted from bottom. A value of 100 with span 105
        // and height 200 rises 190; taller or negative ones are held at the frame's edges.
        const SInt32 y = std::clamp<SInt32>(bottom - static_cast<SInt32>(std::trunc(h)), top, bottom);
        sPicGraph.LineTo(static_cast<short>(x), static_cast<short>(y));
    }
    sPicGraph.LineTo(static_cast<short>(left + width), bottom);
    sPicGraph.ClosePoly();
    if (poly != nullptr) {
        // The fill is painted first so that it does not cover the outline.
        if (filled) {
            sPicGraph.RGBForeColor(&fill);
            sPicGraph.PaintPoly(poly);
        }
        sPicGraph.RGBForeColor(&pen);
        sPicGraph.PenSize(penSize, penSize);
        sPicGraph.FramePoly(poly);
        // Puts the pen back to 1 so that a thick outline does not carry over into later drawing.
        sPicGraph.PenSize(1, 1);
        KillPoly(poly);
    }
}
