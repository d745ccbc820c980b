#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateComputeAhead.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Chunks smaller than this run in one piece on the calling thread.
constexpr SInt32 kHistogramChunkThreshold = 10000;

bool gHistogramWorkerRegistered = false;

// trunc(v) as a count; a value beyond the 32-bit range (or not a number,
// from a zero width) cannot be converted and becomes the nearest bound or 0.
SInt32 TruncatedCount(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<SInt32>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

}  // namespace

bool MP_Histogram(void* record, MPProgress& progress, SInt32)
{
    auto* d = static_cast<MP_HistogramData*>(record);
    if (d == nullptr)
        return false;
    const SInt32 bound = d->eventCount;
    d->eventCount = 0;
    if ((!d->allEvents && d->loopIndex < 0 && d->members == nullptr) || d->noMemberData)
        return false;
    if (d->firstEvent >= bound || d->lastEvent < d->firstEvent)
        return false;
    const SInt32 last = std::min(d->lastEvent, bound - 1);
    const float span = static_cast<float>(last - d->firstEvent + 1);
    const UInt8* const memberOf = d->allEvents ? nullptr : d->members;
    // Members by the gate manager's looping slot are read a block of rows at
    // a time into bytes, then counted as given bytes are.
    const bool bySlot = !d->allEvents && memberOf == nullptr && d->gateMgr != nullptr && d->loopIndex >= 0;
    if (!d->everyOther && d->data != nullptr && (d->allEvents || memberOf != nullptr || bySlot)) {
        // Every event of the range, or every member by its byte: the
        // record's fields are held in locals, since the counts written
        // below could otherwise alias them.
        const UInt16* data = d->data;
        const UInt16 mask = d->channelMask;
        const float perBucket = d->channelsPerBucket;
        const SInt32 top = d->nBuckets - 1;
        SInt32* buckets = d->buckets;
        auto bucketOf = [&](UInt16 channel) {
            return std::clamp<SInt32>(static_cast<SInt32>(static_cast<float>(channel) / perBucket), 0, top);
        };
        // Many more events than channels: one division per channel, not per
        // event (the same expression, so the same buckets). Each thread keeps
        // its table from one chunk to the next and builds it again only for
        // another width, last bucket or mask.
        struct BucketTable {
            std::vector<UInt16> entries;
            float perBucket = 0.0f;
            SInt32 top = -1;
        };
        thread_local BucketTable cached;
        std::vector<UInt16>& table = cached.entries;
        const size_t wanted = static_cast<size_t>(mask) + 1;
        // The table costs a division per channel once: worth it for more
        // events than channels, and a table kept from an earlier histogram
        // of the same buckets serves any number (a plate's wells in turn).
        const bool kept = table.size() == wanted && cached.perBucket == perBucket && cached.top == top;
        const bool useTable = top < 0x10000 && (kept || static_cast<SInt32>(mask) < last - d->firstEvent);
        if (useTable && !kept) {
            // Without room for the table each event is divided instead: no
            // exception may leave a worker.
            cached.top = -1;
            try {
                table.resize(wanted);
            } catch (const std::bad_alloc&) {
                table = std::vector<UInt16>();
            }
            for (SInt32 c = 0; c < static_cast<SInt32>(table.size()); ++c)
                table[static_cast<size_t>(c)] = static_cast<UInt16>(bucketOf(static_cast<UInt16>(c)));
            cached.perBucket = perBucket;
            cached.top = top;
        }
        const bool tabled = useTable && table.size() == wanted;
        SInt32 taken = 0;
        // Events from..to; in: their member bytes (in[0] for from), or null
        // for every event.
        auto count = [&](SInt32 from, SInt32 to, const UInt8* in) {
            if (in == nullptr && tabled) {
                const UInt16* t = table.data();
                for (SInt32 i = from; i <= to; ++i)
                    ++buckets[t[data[i] & mask]];
            } else if (in == nullptr) {
                for (SInt32 i = from; i <= to; ++i)
                    ++buckets[bucketOf(static_cast<UInt16>(data[i] & mask))];
            } else if (tabled) {
                // Members are about as likely as not: adding 0 or 1 to the
                // event's bucket beats a branch the processor mispredicts.
                const UInt16* t = table.data();
                for (SInt32 i = from; i <= to; ++i) {
                    const SInt32 member = in[i - from] != 0 ? 1 : 0;
                    buckets[t[data[i] & mask]] += member;
                    taken += member;
                }
            } else {
                for (SInt32 i = from; i <= to; ++i)
                    if (in[i - from] != 0) {
                        ++buckets[bucketOf(static_cast<UInt16>(data[i] & mask))];
                        ++taken;
                    }
            }
        };
        constexpr SInt32 kSlotBlock = 4096;
        UInt8 held[kSlotBlock];
        for (SInt32 start = d->firstEvent; start <= last; start += 0x10000) {
            progress = static_cast<float>(start - d->firstEvent) / span;
            const SInt32 stop = std::min(last, start + 0xFFFF);
            if (!bySlot) {
                count(start, stop, memberOf != nullptr ? memberOf + start : nullptr);
                continue;
            }
            for (SInt32 from = start; from <= stop; from += kSlotBlock) {
                const SInt32 to = std::min(stop, from + kSlotBlock - 1);
                d->gateMgr->LoopingBytes(from, to, d->loopIndex, held);
                count(from, to, held);
            }
        }
        d->eventCount = memberOf == nullptr && !bySlot ? last - d->firstEvent + 1 : taken;
        return false;
    }
    // Every other member, or channels the parameter answers one by one: the
    // test of membership is chosen once, outside the loop over events.
    auto countMembers = [&](auto isMember) {
        SInt32 members = 0;
        SInt32 taken = 0;
        for (SInt32 i = d->firstEvent; i <= last; ++i) {
            if (((i - d->firstEvent) & 0xFFFF) == 0)
                progress = static_cast<float>(i - d->firstEvent) / span;
            if (!isMember(i))
                continue;
            ++members;
            if (d->everyOther && (members % 2) != d->parity)
                continue;
            const UInt16 c =
                d->data != nullptr ? static_cast<UInt16>(d->data[i] & d->channelMask) : d->parm->GetShort(i);
            SInt32 b = static_cast<SInt32>(static_cast<float>(c) / d->channelsPerBucket);
            b = std::clamp<SInt32>(b, 0, d->nBuckets - 1);
            ++d->buckets[b];
            ++taken;
        }
        return taken;
    };
    if (d->allEvents)
        d->eventCount = countMembers([](SInt32) { return true; });
    else if (memberOf != nullptr)
        d->eventCount = countMembers([memberOf](SInt32 i) { return memberOf[i] != 0; });
    else
        d->eventCount = countMembers([d](SInt32 i) { return d->gateMgr->LoopingTest(i, d->loopIndex); });
    return false;
}

void GHistogram::InitializeGlobals()
{
    if (!gHistogramWorkerRegistered) {
        MPRegisterWorkerFunction(kMP_Histogram, MP_Histogram);
        gHistogramWorkerRegistered = true;
    }
}

float Gaussian(SInt32 x, SInt32 area, float mean, float sd)
{
    const float d = static_cast<float>(x) - mean;
    const float e = static_cast<float>(std::exp(static_cast<double>(d * d / (-2.0f * sd * sd))));
    return static_cast<float>(area) * e / (sd * 2.5066283f);
}

SInt32 HistogramResolution(GParameter& parm)
{
    return std::max<SInt32>(static_cast<SInt32>(std::min<UInt32>(parm.GetDataRange(true), 0x7FFFFFFF)), 1);
}

// ---- construction ---------------------------------------------------------------------------------

GHistogram::GHistogram(GParameter* parm, FGateMgr* gateMgr, SInt32 gateMask, SInt32 nBuckets, SInt32 firstEvent,
                       SInt32 endEvent, bool everyOther, bool parity)
{
    fParm = parm;
    fSample = parm != nullptr ? parm->GetSample() : nullptr;
    if (parm != nullptr)
        fParmName.Assign(parm->Name());
    fResolution = parm != nullptr ? HistogramResolution(*parm) : 1;
    fNBuckets = std::clamp<SInt32>(nBuckets > 0 ? nBuckets : fResolution, 1, kMaxHistogramBuckets);
    AllocateCounts();
    if (parm == nullptr)
        return;
    const SInt32 events = parm->GetNumEvents();
    if (endEvent < 0)
        endEvent = events;
    // Whole-sample histograms are served from and kept in the cache.
    const bool wholeSample = firstEvent == 0 && endEvent == events && !everyOther;
    if (wholeSample && GetPersistentHistogram(parm, gateMask, fNBuckets, fTotal, fBuckets.data()))
        return;
    if (Build(parm, gateMgr, gateMask, firstEvent, endEvent, everyOther, parity) && wholeSample)
        CreatePersistentHistogram(parm, gateMask, fNBuckets, fTotal, fBuckets.data());
}

GHistogram::GHistogram(SInt32 nBuckets, SInt32 resolution)
{
    fNBuckets = std::clamp<SInt32>(nBuckets, 1, kMaxHistogramBuckets);
    fResolution = std::max<SInt32>(resolution, 1);
    AllocateCounts();
}

GHistogram::GHistogram(SInt32 nBuckets, SInt32 resolution, SInt32 centre, float sd, SInt32 area)
    : GHistogram(nBuckets, resolution)
{
    for (SInt32 i = centre - 10; i <= centre + 10; ++i)
        SetBucketValue(i, TruncatedCount(Gaussian(i, area, static_cast<float>(centre), sd)));
}

GHistogram::GHistogram(const float* grid, bool byRows, SInt32 rows, SInt32 columns, SInt32 nBuckets)
{
    // The bucket count is the caller's (not capped); an empty grid still
    // gets one bucket so that every index below stays inside.
    fNBuckets = std::max<SInt32>(nBuckets, 1);
    fResolution = std::max<SInt32>(byRows ? rows : columns, 1);
    AllocateCounts();
    if (grid == nullptr)
        return;
    const SInt32 perLine = fNBuckets / fResolution;
    for (SInt32 i = 0; i < rows; ++i)
        for (SInt32 j = 0; j < columns; ++j) {
            const SInt32 v = TruncatedCount(grid[static_cast<size_t>(i) * columns + j]);
            const SInt32 b = (byRows ? i : j) * perLine;
            if (b >= 0 && b < fNBuckets)
                fBuckets[static_cast<size_t>(b)] += v;
            fTotal += v;
        }
}

GHistogram::GHistogram(const GHistogram& shapeOf)
    : fParm(shapeOf.fParm), fSample(shapeOf.fSample), fParmName(shapeOf.fParmName), fNBuckets(shapeOf.fNBuckets),
      fResolution(shapeOf.fResolution)
{
    AllocateCounts();
}

GHistogram::GHistogram(const GHistogram* other)
    : fParm(other->fParm), fSample(other->fSample), fParmName(other->fParmName), fNBuckets(other->fNBuckets),
      fTotal(other->fTotal), fResolution(other->fResolution), fSmoothed(other->fSmoothed)
{
    try {
        fBuckets = other->fBuckets;
        fSmoothedBuckets = other->fSmoothedBuckets;
    } catch (const std::bad_alloc&) {
        Throw_(memFullErr);
    }
}

GHistogram::~GHistogram() = default;

void GHistogram::AllocateCounts()
{
    // A histogram never exists without its counts: a failed allocation is
    // the memory-full error that the event loop and tasks report.
    try {
        fBuckets.assign(static_cast<size_t>(fNBuckets), 0);
    } catch (const std::bad_alloc&) {
        Throw_(memFullErr);
    }
}

bool GHistogram::Build(GParameter* parm, FGateMgr* gateMgr, SInt32 gateMask, SInt32 firstEvent, SInt32 endEvent,
                       bool everyOther, bool parity)
{
    InitializeGlobals();
    // No purge takes the events away while they are counted.
    StObjectLocker sampleLock(parm->SampleLockable());
    // Stored channels are read straight from memory; the others (the event
    // number) are computed per event.
    const bool plain = parm->StoresChannels();
    const UInt16* data = plain ? parm->GetDataPtr() : nullptr;
    fTotal = 0;
    if (plain && data == nullptr)
        return false;   // the caller loaded no values: nothing to count
    const SInt32 events = parm->GetNumEvents();
    const SInt32 end = endEvent < 0 ? events : std::min(endEvent, events);
    const SInt32 first = std::max<SInt32>(firstEvent, 0);
    if (end <= first)
        return true;

    bool allEvents = MaskSelectsAll(gateMask);
    bool noMemberData = false;
    SInt32 slot = -1;
    std::unique_ptr<StLoopSetup> loop;
    if (!allEvents) {
        if (gateMgr == nullptr)
            return false;
        gateMgr->ComputeGate(gateMask);
        // Counted ahead on a worker, over the same bits and channels.
        if (!everyOther && first == 0 && end == events && data != nullptr &&
            GateComputeAhead::TakeHistogram(*gateMgr, parm, data, gateMask, fNBuckets, fResolution,
                                            fBuckets.data(), fTotal))
            return true;
        SMemberMgr::EnsureLoopingSlots();
        loop = std::make_unique<StLoopSetup>(gateMgr, gateMask, allEvents, noMemberData, slot);
        if (loop->Error() != noErr)
            Throw_(loop->Error());
    }

    const float channelsPerBucket = HistogramChannelsPerBucket(fResolution, fNBuckets);

    SInt32 k = gMPTaskController != nullptr ? gMPTaskController->GetAvailableTaskCount() : 1;
    if (k < 1)
        k = 1;
    const bool small = end - first < kHistogramChunkThreshold || GateComputeAhead::KeepSmallWorkHere(end - first);
    const bool runHere = small || gMPTaskController == nullptr;
    // Every other member counts members from the start of the range: a
    // chunk cannot know the parity of its first member, so one piece.
    if (small || everyOther)
        k = 1;
    const SInt32 chunk = (end - first) / k + 1;
    // Each chunk counts into its own cache lines (a 64-byte aligned block,
    // one line of gap), so that no two workers write the same line.
    constexpr size_t kLine = 64 / sizeof(SInt32);
    const size_t stride = (static_cast<size_t>(fNBuckets) + 2 * kLine - 1) / kLine * kLine;
    std::vector<MP_HistogramData> records;
    std::vector<SInt32> counts;
    try {
        records.resize(static_cast<size_t>(k));
        counts.assign(static_cast<size_t>(k) * stride + kLine, 0);
    } catch (const std::bad_alloc&) {
        Throw_(memFullErr);
    }
    SInt32* blocks = counts.data();
    blocks += (kLine - reinterpret_cast<uintptr_t>(blocks) / sizeof(SInt32) % kLine) % kLine;
    for (SInt32 i = 0; i < k; ++i) {
        MP_HistogramData& d = records[static_cast<size_t>(i)];
        d.firstEvent = first + i * chunk;
        d.lastEvent = std::min(d.firstEvent + chunk, end) - 1;
        d.nBuckets = fNBuckets;
        d.resolution = fResolution;
        d.buckets = blocks + static_cast<size_t>(i) * stride;
        d.parm = parm;
        d.gateMgr = gateMgr;
        d.gateMask = gateMask;
        d.everyOther = everyOther ? 1 : 0;
        d.eventCount = events;
        d.parity = parity ? 1 : 0;
        d.channelsPerBucket = channelsPerBucket;
        d.loopIndex = slot;
        d.allEvents = allEvents ? 1 : 0;
        d.noMemberData = noMemberData ? 1 : 0;
        d.data = data;
        d.channelMask = parm->GetChannelMask();
    }
    MPProgress progress;
    if (runHere) {
        for (MP_HistogramData& d : records)
            MP_Histogram(&d, progress, 0);
    } else {
        // The calling thread counts the first chunk itself rather than
        // sleeping while the workers count the others.
        MPTaskList list;
        StWaitForTasks wait(list);
        for (SInt32 i = 1; i < k; ++i) {
            MPTaskData item;
            item.function = kMP_Histogram;
            item.record = &records[static_cast<size_t>(i)];
            gMPTaskController->DoTask(item, list, false, true);
        }
        MP_Histogram(&records[0], progress, 0);
        gMPTaskController->WaitForTasks(list, -1);
    }
    for (SInt32 i = 0; i < k; ++i) {
        fTotal += records[static_cast<size_t>(i)].eventCount;
        const SInt32* c = blocks + static_cast<size_t>(i) * stride;
        for (SInt32 b = 0; b < fNBuckets; ++b)
            fBuckets[static_cast<size_t>(b)] += c[b];
    }
    // Without membership data nothing was counted: not worth keeping.
    return !noMemberData;
}

// ---- elements -------------------------------------------------------------------------------------

GParameter* GHistogram::GetParm()
{
    if (fParm == nullptr && !fParmName.IsEmpty())
        fParm = GParameter::FindInSample(fSample, fParmName);
    return fParm;
}

void GHistogram::GetMinMax(SInt32& min, SInt32& max) const
{
    min = max = fBuckets.empty() ? 0 : fBuckets[0];
    for (SInt32 c : fBuckets) {
        min = std::min(min, c);
        max = std::max(max, c);
    }
}

float GHistogram::ChannelToBin(float channel) const
{
    return channel / (static_cast<float>(fResolution) / static_cast<float>(fNBuckets));
}

float GHistogram::BinToScale(float bucket)
{
    const float channel = bucket * static_cast<float>(fResolution) / static_cast<float>(fNBuckets);
    GParameter* parm = GetParm();
    return parm != nullptr ? static_cast<float>(parm->ChannelToScaleF(channel)) : channel;
}

float GHistogram::ScaleToBin(float value)
{
    GParameter* parm = GetParm();
    const float channel = parm != nullptr ? parm->ScaleToFloatChannel(value) : value;
    const float bucket = channel * static_cast<float>(fNBuckets) / static_cast<float>(fResolution);
    return std::clamp(bucket, 0.0f, static_cast<float>(fNBuckets - 1));
}

void GHistogram::AddDataValue(SInt32 channel) { AddCountAtValue(channel, 1); }

void GHistogram::AddCountAtValue(SInt32 channel, SInt32 count)
{
    const SInt64 c = std::clamp<SInt32>(channel, 0, fResolution - 1);
    const SInt32 b = static_cast<SInt32>(c * fNBuckets / fResolution);
    fBuckets[static_cast<size_t>(std::clamp<SInt32>(b, 0, fNBuckets - 1))] += count;
    fTotal += count;
}

void GHistogram::SetBucketValue(SInt32 bucket, SInt32 value)
{
    if (bucket < 0 || bucket >= fNBuckets)
        return;
    fTotal += value - fBuckets[static_cast<size_t>(bucket)];
    fBuckets[static_cast<size_t>(bucket)] = value;
}

void GHistogram::SetSmoothedBucketValue(SInt32 bucket, float value)
{
    if (fSmoothedBuckets.empty())
        AssertionFailed("fSmoothedBuckets", __FILE__, __LINE__);
    if (bucket < 0 || bucket >= fNBuckets)
        return;
    float& old = fSmoothedBuckets[static_cast<size_t>(bucket)];
    fTotal += TruncatedCount(value - old);
    old = value;
    fBuckets[static_cast<size_t>(bucket)] = TruncatedCount(value);
}

SInt32 GHistogram::EventsAt(SInt32 bucket) const
{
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
    return fSmoothed && !fSmoothedBuckets.empty() ? fSmoothedBuckets[static_cast<size_t>(bucket)]
                                                  : static_cast<float>(fBuckets[static_cast<size_t>(bucket)]);
}

void GHistogram::ClearHistogram()
{
    fSmoothed = false;
    if (fTotal == 0)
        return;
    fSmoothedBuckets = std::vector<float>();
    AllocateCounts();
    fTotal = 0;
}

void GHistogram::Export(SString& out)
{
    GenericPreferences* prefs = PrefObj(GParameter::PreferencesOf(fSample));
    const SInt32 figures = prefs != nullptr ? prefs->GetSigFigs() : PreferencesRecord().QY_SignificantFigures;
    const SInt32 saved = SString::fFloatingPointSigFigs;
    SString::fFloatingPointSigFigs = figures;
    try {
        out.Append(fParmName).Append('\t').Append("Fluorescence").Append('\t').Append("Events").Append('\r');
        for (SInt32 i = 0; i < fNBuckets; ++i) {
            out.Append(i).Append('\t');
            out.Append(BinToScale(static_cast<float>(i)), 0);
            out.Append('\t').Append(fBuckets[static_cast<size_t>(i)]).Append('\r');
        }
    } catch (...) {
        SString::fFloatingPointSigFigs = saved;
        throw;
    }
    SString::fFloatingPointSigFigs = saved;
}

// ---- the cache of the last whole-sample histogram -------------------------------------------------

namespace {

bool gHistogramInMemory = false;
GParameter* gPersistentHistogram = nullptr;
SInt32 gPersistentMask = -1;   // a copy in the mask pool, -1 for every event
SInt32 gPersistentBuckets = 0;
SInt32 gPersistentTotal = 0;
Handle gPersistentCounts = nullptr;

}  // namespace

void GHistogram::CreatePersistentHistogram(GParameter* parm, SInt32 gateMask, SInt32 nBuckets, SInt32 total,
                                           const SInt32* counts)
{
    ReleasePersistentHistogram();
    if (parm == nullptr || counts == nullptr || nBuckets < 1)
        return;
    SInt32 maskCopy = -1;
    if (!MaskSelectsAll(gateMask)) {
        maskCopy = GMM_NewMask(gateMask);
        if (maskCopy < 0)
            return;
    }
    const Size bytes = static_cast<Size>(nBuckets) * static_cast<Size>(sizeof(SInt32));
    Handle h = NewHandle(bytes);
    if (h == nullptr) {
        // Nothing to keep: the next histogram is simply computed again.
        GMM_ReleaseMask(maskCopy);
        return;
    }
    std::memcpy(*h, counts, static_cast<size_t>(bytes));
    gPersistentHistogram = parm;
    gPersistentMask = maskCopy;
    gPersistentBuckets = nBuckets;
    gPersistentTotal = total;
    gPersistentCounts = h;
    gHistogramInMemory = true;
}

bool GHistogram::GetPersistentHistogram(GParameter* parm, SInt32 gateMask, SInt32 nBuckets, SInt32& total,
                                        SInt32* counts)
{
    if (!gHistogramInMemory || nBuckets != gPersistentBuckets || parm != gPersistentHistogram || counts == nullptr)
        return false;
    const bool wantAll = MaskSelectsAll(gateMask);
    const bool haveAll = gPersistentMask < 0;
    if (wantAll != haveAll)
        return false;
    if (!haveAll && (!GMM_MaskValid(gPersistentMask) || !GMM_BitsSet(gPersistentMask, gateMask) ||
                     !GMM_BitsSet(gateMask, gPersistentMask)))
        return false;
    std::memcpy(counts, *gPersistentCounts, static_cast<size_t>(nBuckets) * sizeof(SInt32));
    total = gPersistentTotal;
    return true;
}

void GHistogram::ReleasePersistentHistogram()
{
    if (!gHistogramInMemory)
        return;
    gHistogramInMemory = false;
    gPersistentHistogram = nullptr;
    if (gPersistentMask >= 0)
        GMM_ReleaseMask(gPersistentMask);
    gPersistentMask = -1;
    DisposeHandle(gPersistentCounts);
    gPersistentCounts = nullptr;
}

void GHistogram::ReleasePersistentHistogram(GParameter* parm)
{
    if (gHistogramInMemory && parm == gPersistentHistogram)
        ReleasePersistentHistogram();
}
