#include "Source/Data/Gates/GateComputeAhead.h"

#include "Platform/Geometry/QDRegion.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateKernels.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace {

enum class AheadKind : UInt8 { kRange, kRectangle, kRegion };

// Above so many events a polygon is computed through its cell map.
constexpr SInt32 kAheadMapEvents = 2048;

// A parameter's channels copied once per posted sample, shared by every
// gate and histogram of the sample that reads them.
using Channels = std::shared_ptr<const std::vector<UInt16>>;
struct ChannelCopies {
    // As the parameter stores them: what a histogram counts, and what a gate
    // reads shifted to bytes.
    std::unordered_map<const GParameter*, Channels> stored;
    // The bytes of a parameter that computes them rather than shifting its
    // channels.
    std::unordered_map<const GParameter*, Channels> bytes;
};

// One gate of a posted sample. Everything the worker reads is copied here
// before the post; the worker writes column and ok only.
struct AheadGate {
    SInt16 bit = 0;
    AheadKind kind = AheadKind::kRegion;
    bool outside = false;
    SInt16 x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // rectangle limits; a range's in x0, x1
    QDRegion region;
    bool useMap = false;
    SInt32 parmCount = 0;
    Channels channels[2];
    SInt32 shift[2] = {0, 0};  // as ByteReader takes it
    std::vector<UInt8> column;
    std::atomic<UInt8> ok{0};
    // Main thread only: what the copy was taken from, and its state.
    GParameter* parms[2] = {nullptr, nullptr};
    const UInt16* source[2] = {nullptr, nullptr};
    bool stale = false;
    bool installed = false;
};

// A histogram of one parameter over a measure's population. The worker
// reads channels and writes counts and total; the channels are kept until
// taken, to be compared with the parameter's.
struct AheadHistogram {
    Channels channels;
    UInt16 channelMask = 0xFFFF;
    SInt32 events = 0;
    SInt32 buckets = 0;
    SInt32 resolution = 0;
    std::vector<SInt32> counts;
    SInt32 total = 0;
    // Main thread only: what the copy was taken from, and its state.
    const GParameter* parm = nullptr;
    const UInt16* source = nullptr;
    bool taken = false;
};

// A column a measure reads: a gate's of the same sample (its ok tells
// whether it was made whole) or a copy of a bit valid at the post.
struct ColumnSource {
    SInt16 bit = 0;
    const std::vector<UInt8>* column = nullptr;
    const std::atomic<UInt8>* ok = nullptr;
};

// The population of a mask: its count and histograms.
struct AheadMeasure {
    std::vector<ColumnSource> sources;  // ascending bits
    std::vector<std::unique_ptr<AheadHistogram>> histograms;
    SInt32 count = 0;
    std::atomic<UInt8> ok{0};
    bool countTaken = false;  // main thread only
};

enum : int { kQueued = 0, kTaken = 1, kDone = 2 };

struct AheadSample {
    SInt32 events = 0;
    std::vector<std::unique_ptr<AheadGate>> gates;
    std::vector<std::unique_ptr<AheadMeasure>> measures;
    // Copies of the bits valid at the post that measures read; let go by
    // the worker once read.
    std::unordered_map<SInt16, std::vector<UInt8>> validColumns;
    // Main thread only, per bit: the manager's bit is the column the
    // measures read (installed from it, or valid since the post).
    std::vector<UInt8> trusted;
    // Queued, taken (by a worker or the main thread), done: moved on under
    // the queue's mutex once taken.
    std::atomic<int> state{kQueued};
    bool released = false;  // main thread only
};

// The samples waiting for a worker, shared with the workers: each worker
// takes the oldest, computes it and takes the next until none waits.
struct AheadQueue {
    std::mutex mutex;
    std::condition_variable done;
    std::deque<std::shared_ptr<AheadSample>> waiting;
    std::atomic<SInt32> unfinished{0};
};

// One worker's item: the pool's list to wait on.
struct Runner {
    MPTaskList list;
    bool running = false;
};

struct Registry {
    std::unordered_map<const FGateMgr*, std::shared_ptr<AheadSample>> posted;
    std::shared_ptr<AheadQueue> queue = std::make_shared<AheadQueue>();
    std::vector<Runner> runners;
    UInt32 installed = 0;
    UInt32 measuresTaken = 0;
};

// How many are posted, for threads other than the main one.
std::atomic<SInt32> sPostedCount{0};
// How many files are read ahead, likewise.
std::atomic<SInt32> sReadsAhead{0};

// Never destroyed: managers may go at exit after the statics.
Registry& Posted()
{
    static auto* sRegistry = new Registry;
    return *sRegistry;
}

// The measures of a sample, after its gates: the members of each
// population (every bit of its mask), their count and histograms, counted
// by the histogram's own kernel.
void ComputeMeasures(AheadSample& job, MPProgress& progress)
{
    const size_t events = static_cast<size_t>(job.events);
    std::vector<UInt8> members;
    for (const auto& m : job.measures) {
        bool usable = !FGateMgr::CancelRequested();
        for (const ColumnSource& c : m->sources)
            usable = usable && c.column->size() == events &&
                     (c.ok == nullptr || c.ok->load(std::memory_order_acquire) != 0);
        if (!usable)
            continue;
        try {
            members.assign(events, 1);
            for (const auto& h : m->histograms)
                h->counts.assign(static_cast<size_t>(h->buckets), 0);
        } catch (const std::bad_alloc&) {
            continue;  // the caller counts; no exception may leave a worker
        }
        for (const ColumnSource& c : m->sources) {
            const UInt8* column = c.column->data();
            for (size_t e = 0; e < events; ++e)
                members[e] &= column[e];
        }
        SInt32 count = 0;
        for (size_t e = 0; e < events; ++e)
            count += members[e];
        m->count = count;
        for (const auto& h : m->histograms) {
            MP_HistogramData d;
            d.firstEvent = 0;
            d.lastEvent = h->events - 1;
            d.nBuckets = h->buckets;
            d.resolution = h->resolution;
            d.buckets = h->counts.data();
            d.eventCount = h->events;
            d.channelsPerBucket = HistogramChannelsPerBucket(h->resolution, h->buckets);
            d.members = members.data();
            d.data = h->channels->data();
            d.channelMask = h->channelMask;
            MP_Histogram(&d, progress, 0);
            h->total = d.eventCount;
        }
        m->ok.store(FGateMgr::CancelRequested() ? 0 : 1, std::memory_order_release);
    }
    for (auto& [bit, column] : job.validColumns)
        std::vector<UInt8>().swap(column);
}

void ComputeSample(AheadSample& job, MPProgress& progress)
{
    const SInt32 last = job.events - 1;
    // Each thread's cell map, filled again for each polygon.
    thread_local std::vector<UInt8> map;
    thread_local std::vector<UInt64> mapBits;
    for (const auto& g : job.gates) {
        // Made here rather than at the post, which the main thread pays for;
        // no exception may leave a worker.
        try {
            g->column.assign(static_cast<size_t>(job.events), 0);
            if (g->useMap) {
                map.resize(65536);
                mapBits.resize(1024);
            }
        } catch (const std::bad_alloc&) {
            std::vector<UInt8>().swap(g->column);
            continue;
        }
        const gate_kernels::BitWriter out(g->column.data());
        const int iy = g->parmCount > 1 ? 1 : 0;
        const gate_kernels::ByteReader x(g->channels[0]->data(), g->shift[0]);
        const gate_kernels::ByteReader y(g->channels[iy]->data(), g->shift[iy]);
        bool done = false;
        switch (g->kind) {
            case AheadKind::kRange:
                done = gate_kernels::RangeEvents(x, out, g->x0, g->x1, g->outside, 0, last, progress);
                break;
            case AheadKind::kRectangle:
                done = gate_kernels::RectangleEvents(x, y, out, g->x0, g->x1, g->y0, g->y1, g->outside, 0, last,
                                                     progress);
                break;
            case AheadKind::kRegion:
                // The bytes of the map serve only channels shifted left.
                if (g->useMap && x.shift >= 0 && y.shift >= 0)
                    gate_kernels::FillCellBits(g->region, g->outside, mapBits.data());
                else if (g->useMap)
                    gate_kernels::FillCellMap(g->region, g->outside, map.data(), mapBits.data());
                done = gate_kernels::RegionEvents(x, y, out, g->region, g->useMap ? map.data() : nullptr,
                                                  g->useMap ? mapBits.data() : nullptr, g->outside, 0, last,
                                                  progress);
                break;
        }
        // A cancel seen after the loop still leaves the column unusable: the
        // caller's computation must see the cancel too.
        g->ok.store(done && !FGateMgr::CancelRequested() ? 1 : 0, std::memory_order_release);
    }
    ComputeMeasures(job, progress);
}

// The last the taker does with the sample.
void MarkDone(AheadQueue& queue, AheadSample& job)
{
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        job.state.store(kDone, std::memory_order_release);
    }
    queue.unfinished.fetch_sub(1, std::memory_order_relaxed);
    queue.done.notify_all();
}

bool MP_ComputeSampleGates(void* record, MPProgress& progress, SInt32)
{
    auto* queue = static_cast<AheadQueue*>(record);
    if (!queue)
        return false;
    for (;;) {
        std::shared_ptr<AheadSample> job;
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            while (!job && !queue->waiting.empty()) {
                std::shared_ptr<AheadSample> next = std::move(queue->waiting.front());
                queue->waiting.pop_front();
                int expected = kQueued;
                if (next->state.compare_exchange_strong(expected, kTaken))
                    job = std::move(next);
            }
        }
        if (!job)
            return true;
        ComputeSample(*job, progress);
        MarkDone(*queue, *job);
    }
}

// What only the computation needed.
void ReleaseInputs(AheadSample& job)
{
    if (job.released)
        return;
    job.released = true;
    for (auto& g : job.gates) {
        for (auto& c : g->channels)
            c.reset();
        g->region = QDRegion();
    }
}

// Brings the sample to done: computed here when no worker has begun it
// (nothing to wait for), waited for when one has, or, when abandon is set,
// dropped uncomputed.
void Settle(AheadSample& job, bool abandon)
{
    AheadQueue& queue = *Posted().queue;
    int expected = kQueued;
    if (job.state.compare_exchange_strong(expected, kTaken)) {
        if (!abandon) {
            MPProgress progress;
            ComputeSample(job, progress);
        }
        MarkDone(queue, job);
    } else {
        std::unique_lock<std::mutex> lock(queue.mutex);
        queue.done.wait(lock, [&job] { return job.state.load(std::memory_order_acquire) == kDone; });
    }
    ReleaseInputs(job);
}

// Takes the completions of the workers that have run out of samples.
void ReapRunners(bool wait)
{
    if (gMPTaskController == nullptr)
        return;
    for (Runner& r : Posted().runners)
        if (r.running && (r.list.GetCount() == 0 || gMPTaskController->WaitForTasks(r.list, wait ? -1 : 0)))
            r.running = false;
}

// No sample is left: the workers end once the queue is empty.
void StopRunners()
{
    {
        AheadQueue& queue = *Posted().queue;
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.waiting.clear();
    }
    ReapRunners(true);
}

AheadSample* Find(const FGateMgr* manager)
{
    auto& posted = Posted().posted;
    if (posted.empty())
        return nullptr;
    auto at = posted.find(manager);
    return at != posted.end() ? at->second.get() : nullptr;
}

void Forget(const FGateMgr* manager)
{
    auto& posted = Posted().posted;
    auto at = posted.find(manager);
    if (at == posted.end())
        return;
    Settle(*at->second, true);
    posted.erase(at);
    sPostedCount.store(static_cast<SInt32>(posted.size()), std::memory_order_relaxed);
    if (posted.empty())
        StopRunners();
}

// Writes a column of 0 and 1 into the bit's rows: one branch-free pass.
void PutColumn(const gate_kernels::BitWriter& out, const UInt8* column, SInt32 events)
{
    const int shift = std::countr_zero(static_cast<unsigned>(out.bit));
    const UInt8 keep = out.keep;
    UInt8* target = out.target;
    const size_t n = static_cast<size_t>(std::max<SInt32>(events, 0));
    if (out.stride == 1) {
        // Eight events a word: the column's bytes are 0 or 1, so each stays
        // in its own byte when shifted to the bit.
        const UInt64 keepAll = 0x0101010101010101ull * keep;
        size_t e = 0;
        for (; e + 8 <= n; e += 8) {
            UInt64 rows = 0, members = 0;
            std::memcpy(&rows, target + e, 8);
            std::memcpy(&members, column + e, 8);
            rows = (rows & keepAll) | (members << shift);
            std::memcpy(target + e, &rows, 8);
        }
        for (; e < n; ++e)
            target[e] = static_cast<UInt8>((target[e] & keep) | (column[e] << shift));
    } else {
        const size_t stride = out.stride;
        for (size_t e = 0; e < n; ++e)
            target[e * stride] = static_cast<UInt8>((target[e * stride] & keep) | (column[e] << shift));
    }
}

// The bits of a mask of the pool, ascending.
std::vector<SInt16> BitsOf(SInt32 mask)
{
    std::vector<SInt16> bits;
    if (mask < 0 || !GMM_MaskValid(mask))
        return bits;
    unsigned char* bytes = nullptr;
    SInt16 size = 0;
    GMM_MaskInfo(mask, bytes, size);
    for (SInt32 i = 0; bytes != nullptr && i < size; ++i)
        for (SInt32 b = 0; b < 8; ++b)
            if (bytes[i] & (1u << b))
                bits.push_back(static_cast<SInt16>(i * 8 + b));
    return bits;
}

// The measure of the mask when what the worker made of it may be taken:
// the worker is done with the sample, made it whole, and every bit of the
// mask in the manager is the column it read.
AheadMeasure* Usable(const FGateMgr& manager, AheadSample& job, SInt32 mask)
{
    if (job.measures.empty())
        return nullptr;
    const std::vector<SInt16> bits = BitsOf(mask);
    if (bits.empty())
        return nullptr;
    AheadMeasure* found = nullptr;
    for (const auto& m : job.measures)
        if (m->sources.size() == bits.size() &&
            std::equal(bits.begin(), bits.end(), m->sources.begin(),
                       [](SInt16 b, const ColumnSource& c) { return b == c.bit; }))
            found = m.get();
    if (found == nullptr)
        return nullptr;
    for (SInt16 b : bits)
        if (static_cast<size_t>(b) >= job.trusted.size() || job.trusted[static_cast<size_t>(b)] == 0)
            return nullptr;
    if (job.events != manager.GetRowCount() || FGateMgr::CancelRequested())
        return nullptr;
    Settle(job, false);
    return found->ok.load(std::memory_order_acquire) != 0 ? found : nullptr;
}

// Whether the main thread may still take something of the sample: a gate
// not yet installed, or a measure not yet taken whose bits may still be
// trusted.
bool StillWanted(const AheadSample& job)
{
    for (const auto& g : job.gates)
        if (!g->installed && !g->stale)
            return true;
    for (const auto& m : job.measures) {
        bool alive = true;
        for (const ColumnSource& c : m->sources) {
            const auto gate = std::find_if(job.gates.begin(), job.gates.end(),
                                           [&c](const auto& g) { return g->bit == c.bit; });
            const bool pending = gate != job.gates.end() && !(*gate)->installed && !(*gate)->stale;
            alive = alive && (pending || job.trusted[static_cast<size_t>(c.bit)] != 0);
        }
        if (!alive)
            continue;
        if (!m->countTaken)
            return true;
        for (const auto& h : m->histograms)
            if (!h->taken)
                return true;
    }
    return false;
}

// A sample of which nothing more can be taken is done with.
void ForgetIfDone(const FGateMgr& manager, const AheadSample& job)
{
    if (!StillWanted(job))
        Forget(&manager);
}

// Channel buffers of samples done with, for the next posts: fresh memory
// would cost this thread a page fault per page on every sample of a plate.
// The last holder of a copy may be a worker.
class ChannelBuffers {
public:
    std::vector<UInt16>* Take()
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (fFree.empty())
            return new std::vector<UInt16>;
        std::vector<UInt16>* buffer = fFree.back().release();
        fFree.pop_back();
        fKept -= buffer->capacity();
        return buffer;
    }
    void Give(std::vector<UInt16>* buffer)
    {
        std::unique_ptr<std::vector<UInt16>> owned(buffer);
        std::lock_guard<std::mutex> lock(fMutex);
        if (fFree.size() < kMostBuffers && fKept + owned->capacity() <= kMostChannels) {
            fKept += owned->capacity();
            fFree.push_back(std::move(owned));
        }
    }

private:
    static constexpr size_t kMostBuffers = 32;
    static constexpr size_t kMostChannels = size_t{16} << 20;  // 32 MB
    std::mutex fMutex;
    std::vector<std::unique_ptr<std::vector<UInt16>>> fFree;
    size_t fKept = 0;  // channels
};

ChannelBuffers& Buffers()
{
    // Never destroyed: copies may be let go at exit after the statics.
    static auto* sBuffers = new ChannelBuffers;
    return *sBuffers;
}

// A copy of events channels, written by fill into the buffer's first
// events.
template <typename Fill>
Channels CopyChannels(SInt32 events, Fill fill)
{
    std::vector<UInt16>* buffer = Buffers().Take();
    try {
        buffer->resize(static_cast<size_t>(events));
    } catch (...) {
        delete buffer;
        throw;
    }
    fill(buffer->data());
    return Channels(buffer, [](const std::vector<UInt16>* b) { Buffers().Give(const_cast<std::vector<UInt16>*>(b)); });
}

// The parameter's first events channels as it stores them, copied once.
Channels StoredChannels(GParameter* p, SInt32 events, ChannelCopies& copies)
{
    Channels& copy = copies.stored[p];
    if (!copy) {
        const UInt16* data = p->GetDataPtr();
        copy = CopyChannels(events, [data, events](UInt16* out) {
            std::memcpy(out, data, static_cast<size_t>(events) * sizeof(UInt16));
        });
    }
    return copy;
}

// The 8-bit source of one parameter copied for the worker into the gate's
// slot: its channels as they are when the gates read them directly, else
// the bytes it answers.
void CopyGateChannels(AheadGate& g, SInt32 slot, GParameter* p, SInt32 events, ChannelCopies& copies)
{
    const gate_kernels::ByteReader reader(p);
    if (reader.direct) {
        g.channels[slot] = StoredChannels(p, events, copies);
        g.shift[slot] = reader.shift;
        return;
    }
    Channels& copy = copies.bytes[p];
    if (!copy)
        copy = CopyChannels(events, [p, events](UInt16* out) {
            for (SInt32 e = 0; e < events; ++e)
                out[e] = p->GetByte(e);
        });
    g.channels[slot] = copy;
    g.shift[slot] = 0;
}

// The region of a polygon gate. A plain outline's region follows from its
// vertices alone, and the wells of a plate carry copies of the same outline:
// the last few made are kept by their vertices rather than made per well.
bool GateRegion(FPolygonGate& polygon, QDRegion& out)
{
    ObPolygon* outline = polygon.GetNPolys() < 1 ? polygon.GetPolygon() : nullptr;
    if (outline == nullptr || typeid(*outline) != typeid(ObPolygon)) {
        RgnHandle region = FGateMgr::MakeGateRegion(&polygon);
        if (region == nullptr)
            return false;
        out = RegionOf(region);
        DisposeRgn(region);
        return true;
    }
    struct Made {
        std::vector<Point> vertices;
        QDRegion region;
    };
    // Posts are made on the main thread only.
    static std::vector<Made> sMade;
    static size_t sNext = 0;
    constexpr size_t kKept = 8;
    std::vector<Point> vertices(static_cast<size_t>(std::max<SInt32>(outline->GetNVertices(), 0)));
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = outline->GetOffsetRawPoint(static_cast<SInt32>(i));
    const auto same = [&vertices](const Made& m) {
        return std::equal(vertices.begin(), vertices.end(), m.vertices.begin(), m.vertices.end(),
                          [](Point a, Point b) { return a.h == b.h && a.v == b.v; });
    };
    if (const auto found = std::find_if(sMade.begin(), sMade.end(), same); found != sMade.end()) {
        out = found->region;
        return true;
    }
    RgnHandle region = outline->MakeRegion(false, true);
    if (region == nullptr)
        return false;
    out = RegionOf(region);
    DisposeRgn(region);
    Made made{std::move(vertices), out};
    if (sMade.size() < kKept) {
        sMade.push_back(std::move(made));
    } else {
        sMade[sNext] = std::move(made);
        sNext = (sNext + 1) % kKept;
    }
    return true;
}

// The gate's work, or null when it must stay with the caller.
std::unique_ptr<AheadGate> PrepareGate(FGateMgr& manager, FSample& sample, SInt16 bit, SInt32 events,
                                       ChannelCopies& copies)
{
    auto* polygon = dynamic_cast<FPolygonGate*>(manager.GetMember(bit));
    if (polygon == nullptr || typeid(*polygon) != typeid(FPolygonGate) || polygon->IsMagnetic() ||
        polygon->IsReferential() || polygon->IsTethered() || polygon->UsesTransformedParms())
        return nullptr;
    SStringArray names;
    polygon->GetParmNames(names);
    const SInt32 n = names.GetCount();
    auto g = std::make_unique<AheadGate>();
    g->bit = bit;
    g->outside = polygon->GetOutside();
    if (polygon->IsOneDimensionalGate()) {
        auto* range = dynamic_cast<ObRangeMarker*>(polygon->GetPolygon());
        if (range == nullptr || n < 1)
            return nullptr;
        g->kind = AheadKind::kRange;
        range->GetGateRange(g->x0, g->x1);
        g->parmCount = 1;
    } else if (polygon->IsRectangular()) {
        if (n < 2)
            return nullptr;
        g->kind = AheadKind::kRectangle;
        polygon->GetRange(g->x0, g->x1, g->y0, g->y1);
        g->parmCount = 2;
    } else {
        if (n < 1)
            return nullptr;
        g->kind = AheadKind::kRegion;
        if (!GateRegion(*polygon, g->region))
            return nullptr;
        // Filled from the region's rectangles, the map costs about what a
        // couple of thousand region tests do: worth it for any but a tiny
        // sample (the bits are the same either way).
        g->useMap = events > kAheadMapEvents;
        g->parmCount = std::min<SInt32>(n, 2);
    }
    for (SInt32 i = 0; i < g->parmCount; ++i) {
        GParameter* p = sample.FindParmByName(*names[i], false);
        if (p == nullptr || !p->IsLoaded())
            return nullptr;
        if (p->GetDataPtr() && p->GetNumEvents() < events)
            return nullptr;
        g->parms[i] = p;
        g->source[i] = p->GetDataPtr();
        CopyGateChannels(*g, i, p, events, copies);
    }
    return g;
}

}  // namespace

void GateComputeAhead::AddMeasure(std::vector<Measure>& out, SInt32 mask, GParameter* parm)
{
    Measure measure;
    measure.bits = BitsOf(mask);
    measure.parm = parm;
    if (!measure.bits.empty())
        out.push_back(std::move(measure));
}

SInt32 GateComputeAhead::Capacity()
{
    MPTaskController* pool = gMPTaskController;
    if (pool == nullptr || pool->WorkerCount() < 1)
        return 0;
    // One per processor but the main thread's: it installs the columns and
    // computes the rest, and must not wait for a processor itself.
    // The processors are asked once per pool: every task asks here.
    static MPTaskController* sAsked = nullptr;
    static SInt32 sProcessors = 1;
    if (sAsked != pool) {
        sAsked = pool;
        sProcessors = std::max<SInt32>(pool->GetProcessorCount(), 1);
    }
    return std::min(pool->WorkerCount(), std::max<SInt32>(sProcessors - 1, 1));
}

void GateComputeAhead::InitializeGlobals()
{
    MPRegisterWorkerFunction(kMP_ComputeSampleGates, MP_ComputeSampleGates);
    TaskManager::AddRunEndedHook(&GateComputeAhead::DropAll);
}

SInt32 GateComputeAhead::Room()
{
    // Four samples a worker may wait ahead of the main thread.
    return std::max<SInt32>(4 * Capacity() - Posted().queue->unfinished.load(std::memory_order_relaxed), 0);
}

UInt32 GateComputeAhead::InstalledCount() { return Posted().installed; }

bool GateComputeAhead::KeepSmallWorkHere(SInt32 events)
{
    constexpr SInt32 kSmallEvents = 1 << 16;
    return events <= kSmallEvents &&
           (sPostedCount.load(std::memory_order_relaxed) > 0 || sReadsAhead.load(std::memory_order_relaxed) > 0);
}

void GateComputeAhead::SetReadsAhead(SInt32 files) { sReadsAhead.store(files, std::memory_order_relaxed); }

SInt32 GateComputeAhead::Pending() { return static_cast<SInt32>(Posted().posted.size()); }

bool GateComputeAhead::IsPosted(const FGateMgr* manager) { return Find(manager) != nullptr; }

namespace {

// The column of a valid bit, one byte per event.
std::vector<UInt8> CopyBit(FGateMgr& manager, SInt16 bit, SInt32 events)
{
    std::vector<UInt8> column(static_cast<size_t>(events));
    const UInt8* rows = manager.RowBytes() + (bit >> 3);
    const size_t stride = static_cast<size_t>(manager.RowStride());
    const int shift = bit & 7;
    for (size_t e = 0; e < column.size(); ++e)
        column[e] = static_cast<UInt8>((rows[e * stride] >> shift) & 1);
    return column;
}

// Whether parm's channels can be copied as its histogram will read them.
bool HistogramCopyable(GParameter* parm, SInt32 events)
{
    return parm != nullptr && parm->StoresChannels() && parm->IsLoaded() && parm->GetDataPtr() != nullptr &&
           parm->GetNumEvents() == events;
}

// The measure's histogram of parm, which HistogramCopyable.
std::unique_ptr<AheadHistogram> PrepareHistogram(GParameter* parm, SInt32 events, ChannelCopies& copies)
{
    auto h = std::make_unique<AheadHistogram>();
    h->parm = parm;
    h->source = parm->GetDataPtr();
    h->events = events;
    h->channelMask = parm->GetChannelMask();
    // As the histogram of the range's channels takes them.
    h->resolution = HistogramResolution(*parm);
    h->buckets = std::clamp<SInt32>(h->resolution, 1, kMaxHistogramBuckets);
    h->channels = StoredChannels(parm, events, copies);
    return h;
}

// Adds the measure of one population whose bits are all computed ahead
// here or valid now. A count alone is added only when it needs no column
// copied for it: copying a valid bit costs this thread as much as counting
// the population itself.
void PrepareMeasure(FGateMgr& manager, AheadSample& job, const GateComputeAhead::Measure& wanted,
                    bool histogram, ChannelCopies& copies)
{
    const SInt32 bits = manager.RowStride() * 8;
    std::vector<SInt16> maskBits = wanted.bits;
    std::sort(maskBits.begin(), maskBits.end());
    maskBits.erase(std::unique(maskBits.begin(), maskBits.end()), maskBits.end());
    if (maskBits.empty() || maskBits.back() >= bits || maskBits.front() < 1)
        return;
    std::vector<ColumnSource> sources;
    for (SInt16 b : maskBits) {
        const auto gate =
            std::find_if(job.gates.begin(), job.gates.end(), [b](const auto& g) { return g->bit == b; });
        ColumnSource c;
        c.bit = b;
        if (gate != job.gates.end()) {
            c.column = &(*gate)->column;
            c.ok = &(*gate)->ok;
        } else if (GMM_TestBit(manager.GetReservedMask(), b) && manager.TestMemberValid(b)) {
            const auto copied = job.validColumns.find(b);
            if (copied == job.validColumns.end() && !histogram)
                return;
            auto& copy = job.validColumns[b];
            if (copy.empty())
                copy = CopyBit(manager, b, job.events);
            c.column = &copy;
            job.trusted[static_cast<size_t>(b)] = 1;
        } else {
            return;  // a bit computed otherwise: the caller measures
        }
        sources.push_back(c);
    }
    auto same = std::find_if(job.measures.begin(), job.measures.end(), [&maskBits](const auto& m) {
        return std::equal(maskBits.begin(), maskBits.end(), m->sources.begin(), m->sources.end(),
                          [](SInt16 b, const ColumnSource& c) { return b == c.bit; });
    });
    if (same == job.measures.end()) {
        job.measures.push_back(std::make_unique<AheadMeasure>());
        job.measures.back()->sources = std::move(sources);
        same = job.measures.end() - 1;
    }
    AheadMeasure& m = **same;
    if (histogram && std::none_of(m.histograms.begin(), m.histograms.end(),
                                  [&wanted](const auto& h) { return h->parm == wanted.parm; }))
        m.histograms.push_back(PrepareHistogram(wanted.parm, job.events, copies));
}

// Adds the measures, those with a histogram first: the columns they copy
// serve the counts of the same bits.
void PrepareMeasures(FGateMgr& manager, AheadSample& job, const std::vector<GateComputeAhead::Measure>& measures,
                     ChannelCopies& copies)
{
    job.trusted.assign(static_cast<size_t>(manager.RowStride() * 8), 0);
    if (manager.RowBytes() == nullptr)
        return;
    std::vector<UInt8> histogram;
    histogram.reserve(measures.size());
    for (const GateComputeAhead::Measure& wanted : measures)
        histogram.push_back(HistogramCopyable(wanted.parm, job.events) ? 1 : 0);
    for (const int pass : {1, 0})
        for (size_t i = 0; i < measures.size(); ++i)
            if (histogram[i] == pass)
                PrepareMeasure(manager, job, measures[i], pass != 0, copies);
}

}  // namespace

bool GateComputeAhead::Post(FSample& sample, const std::vector<Measure>& measures)
{
    FGateMgr* manager = sample.GetGateMgr();
    if (manager == nullptr || !sample.DataLoaded() || Room() < 1 || IsPosted(manager))
        return false;
    const SInt32 events = manager->GetTotalCount();
    if (events <= 0 || manager->RowStride() <= 0)
        return false;
    auto job = std::make_shared<AheadSample>();
    job->events = events;
    const SInt32 bits = manager->RowStride() * 8;
    ChannelCopies copies;
    for (SInt32 bit = 1; bit < bits; ++bit) {
        const auto b = static_cast<SInt16>(bit);
        if (!GMM_TestBit(manager->GetReservedMask(), b) || manager->TestMemberValid(b))
            continue;
        if (auto gate = PrepareGate(*manager, sample, b, events, copies))
            job->gates.push_back(std::move(gate));
    }
    PrepareMeasures(*manager, *job, measures, copies);
    if (job->gates.empty() && job->measures.empty())
        return false;
    Registry& registry = Posted();
    AheadQueue& queue = *registry.queue;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.waiting.push_back(job);
    }
    queue.unfinished.fetch_add(1, std::memory_order_relaxed);
    registry.posted.emplace(manager, std::move(job));
    sPostedCount.store(static_cast<SInt32>(registry.posted.size()), std::memory_order_relaxed);
    // A worker for each processor but this one's, while samples wait; one
    // not free leaves its samples to the others or to the tasks themselves.
    ReapRunners(false);
    // Grown only: a runner's list must outlive its worker.
    const size_t wanted = static_cast<size_t>(Capacity());
    if (registry.runners.size() < wanted)
        registry.runners.resize(wanted);
    // No more runners than samples waiting: waking a worker that finds the
    // queue empty costs this thread a system call for nothing.
    size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        waiting = queue.waiting.size();
    }
    size_t running = 0;
    for (size_t i = 0; i < wanted; ++i)
        running += registry.runners[i].running ? 1 : 0;
    for (size_t i = 0; i < wanted && running < waiting; ++i) {
        Runner& r = registry.runners[i];
        if (r.running)
            continue;
        MPTaskData item;
        item.function = kMP_ComputeSampleGates;
        item.record = registry.queue.get();
        item.keepAlive = registry.queue;
        if (!gMPTaskController->DoTask(item, r.list, false, false) || r.list.GetCount() == 0)
            break;
        r.running = true;
        ++running;
    }
    return true;
}

bool GateComputeAhead::Install(FGateMgr& manager, SInt16 bit, StPtrTNoCheck<GParameter*>& parms)
{
    AheadSample* job = Find(&manager);
    if (job == nullptr)
        return false;
    auto found = std::find_if(job->gates.begin(), job->gates.end(), [bit](const auto& g) { return g->bit == bit; });
    if (found == job->gates.end())
        return false;
    AheadGate& g = **found;
    // A worker may still write the column: it ends before anything here is
    // read or let go (a sample no worker has begun is computed here).
    Settle(*job, false);
    bool usable = !g.stale && !g.installed && job->events == manager.GetTotalCount() &&
                  g.parmCount <= parms.GetCount() && manager.RowBytes() != nullptr;
    for (SInt32 i = 0; usable && i < g.parmCount; ++i)
        usable = parms[i] == g.parms[i] && parms[i]->GetDataPtr() == g.source[i];
    usable = usable && g.ok.load(std::memory_order_acquire) != 0 && !FGateMgr::CancelRequested();
    g.installed = true;
    if (usable) {
        const gate_kernels::BitWriter out(&manager, bit);
        usable = out.Valid();
        if (usable)
            PutColumn(out, g.column.data(), job->events);
        if (usable) {
            manager.SetMemberValid(bit, true);
            ++Posted().installed;
        }
    }
    // Set after SetMemberValid, which may call back here.
    if (static_cast<size_t>(bit) < job->trusted.size())
        job->trusted[static_cast<size_t>(bit)] = usable ? 1 : 0;
    std::vector<UInt8>().swap(g.column);
    ForgetIfDone(manager, *job);
    return usable;
}

void GateComputeAhead::BitInvalidated(const FGateMgr* manager, SInt16 bit)
{
    if (AheadSample* job = Find(manager)) {
        for (auto& g : job->gates)
            if (g->bit == bit)
                g->stale = true;
        if (bit >= 0 && static_cast<size_t>(bit) < job->trusted.size())
            job->trusted[static_cast<size_t>(bit)] = 0;
    }
}

bool GateComputeAhead::TakeCount(const FGateMgr& manager, SInt32 mask, SInt32& count)
{
    AheadSample* job = Find(&manager);
    AheadMeasure* m = job != nullptr ? Usable(manager, *job, mask) : nullptr;
    if (m == nullptr || m->countTaken)
        return false;
    m->countTaken = true;
    count = m->count;
    ++Posted().measuresTaken;
    ForgetIfDone(manager, *job);
    return true;
}

bool GateComputeAhead::TakeHistogram(const FGateMgr& manager, const GParameter* parm, const UInt16* data,
                                     SInt32 mask, SInt32 buckets, SInt32 resolution, SInt32* counts, SInt32& total)
{
    AheadSample* job = Find(&manager);
    AheadMeasure* m = job != nullptr ? Usable(manager, *job, mask) : nullptr;
    if (m == nullptr || parm == nullptr || counts == nullptr)
        return false;
    for (const auto& h : m->histograms) {
        if (h->taken || h->parm != parm || h->source != data || h->buckets != buckets ||
            h->resolution != resolution || h->events != parm->GetNumEvents() ||
            h->channelMask != parm->GetChannelMask() || h->counts.size() != static_cast<size_t>(buckets))
            continue;
        // Compensation rewrites a parameter's channels where they are: what
        // was counted must still be what the histogram would count.
        if (!h->channels || h->channels->size() != static_cast<size_t>(h->events) ||
            std::memcmp(h->channels->data(), data, h->channels->size() * sizeof(UInt16)) != 0)
            return false;
        h->taken = true;
        h->channels.reset();
        std::copy(h->counts.begin(), h->counts.end(), counts);
        total = h->total;
        std::vector<SInt32>().swap(h->counts);
        ++Posted().measuresTaken;
        ForgetIfDone(manager, *job);
        return true;
    }
    return false;
}

UInt32 GateComputeAhead::MeasuresTaken() { return Posted().measuresTaken; }

void GateComputeAhead::ManagerGone(const FGateMgr* manager) { Forget(manager); }

void GateComputeAhead::DropAll()
{
    auto& posted = Posted().posted;
    for (auto& [manager, job] : posted)
        Settle(*job, true);
    posted.clear();
    sPostedCount.store(0, std::memory_order_relaxed);
    StopRunners();
}
