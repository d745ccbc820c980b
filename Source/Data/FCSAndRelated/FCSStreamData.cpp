// The DATA side of the reader: list-mode DATA decoded in buffers on the
// worker pool (FCSDataDecoder), packed bit streams, one-parameter
// histograms ($MODE "U"), the system's text and real-number data files, and
// DATA read for a sample that already holds its keywords.
#include "Source/Data/FCSAndRelated/FCSStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacLargeMemory.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FCSReadTarget.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"
#include "Source/Data/Parser/NormRand.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskApplicationService.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// A wide column brought to channels by a shift, and the shift it is made with.
// Defined before its first use: a vector of it must see it whole.
struct FCSStream::CollapsedColumn {
    SInt32 k, offset, width;
    UInt32 used = 0;    // the values' bits or-ed: the width of the largest
    SInt32 shift = 0;   // the shift the channels are made with
    UInt64 top = 0;     // the highest channel of a real value
    bool usedKnown = false;   // used came with the words the decoder left
};

namespace {

constexpr SInt16 kNoticeBadCompMatrix = 181;
constexpr SInt16 kReadingAndCompensatingTitle = 86;
constexpr SInt32 kPackedPageBytes = 102400;
constexpr SInt32 kInferEvents = 100;
// Fewer channels than this in use, while a shift could give more, is a
// column collapsed by a range stated far above its values.
constexpr UInt16 kCollapsedChannels = 64;
// One-parameter histograms hold at most this many channels: channels are 16 bits.
constexpr SInt32 kMaxHistogramChannels = 65536;

// Usage statistics of the reader.
const char* const kStatDataFiles = "Data files read";
const char* const kStatOldDataFiles = "Data files read (FCS before 2.9)";
const char* const kStatFCS3DataFiles = "Data files read (FCS 2.9 to 3.05)";
const char* const kStatEvents = "Events read";

void CountStatistic(const char* name, double amount)
{
    TaskApplicationService::Get().IncrementStatistic(name, amount);
}

bool StartsWithNoCase(const SString& s, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (static_cast<size_t>(s.Length()) < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (SString::ToUpper(s.Data()[i]) != SString::ToUpper(prefix[i])) return false;
    return true;
}

// Every parameter's channel array unlocked when the read ends, however it ends.
class StUnlockParms {
public:
    explicit StUnlockParms(TSArray<GParameter*>& parms, SInt32 n) : fParms(parms), fN(n) {}
    // The arrays stay locked: a decoding still pending fills them.
    void Release() { fN = 0; }
    ~StUnlockParms()
    {
        GParameter* const* parms = fParms.GetData();
        for (SInt32 i = 0; i < fN && i < fParms.GetCount(); ++i)
            if (GParameter* p = parms[i]) p->Unlock();
    }
    StUnlockParms(const StUnlockParms&) = delete;
    StUnlockParms& operator=(const StUnlockParms&) = delete;

private:
    TSArray<GParameter*>& fParms;
    SInt32 fN;
};

// A page from ReadDataPage, freed at the end of its scope.
struct StDataPage {
    UInt8* page = nullptr;
    ~StDataPage()
    {
        if (page) DisposePtr(reinterpret_cast<Ptr>(page));
    }
};

// The blocks of read buffers kept on each reading thread between reads: a
// fresh block costs the system's zeroing and mapping of every page (and its
// release a flush on every core), more than reading a small file. A thread
// keeps a few: the reads ahead in flight each hold one, and a read nested
// in another on the same thread (a progress tick that runs events) takes
// one of its own.
constexpr Size kKeptReadBufferBytes = 8 * 1024 * 1024;
constexpr Size kKeptReadBuffersTotal = 32 * 1024 * 1024;
constexpr size_t kKeptReadBufferCount = 32;

struct KeptReadBuffers {
    struct Block {
        Ptr block;
        Size size;
    };
    std::vector<Block> free;
    Size bytes = 0;   // of the free blocks
    // The smallest free block of at least bytes, taken off the list.
    Ptr Take(Size wanted)
    {
        size_t best = free.size();
        for (size_t i = 0; i < free.size(); ++i)
            if (free[i].size >= wanted && (best == free.size() || free[i].size < free[best].size)) best = i;
        if (best == free.size()) return nullptr;
        const Block b = free[best];
        free[best] = free.back();
        free.pop_back();
        bytes -= b.size;
        return b.block;
    }
    // Kept for a later read, the smallest blocks making room.
    void Give(Ptr block, Size size)
    {
        while (!free.empty() && (free.size() >= kKeptReadBufferCount || bytes + size > kKeptReadBuffersTotal)) {
            const auto smallest = std::min_element(free.begin(), free.end(),
                                                   [](const Block& a, const Block& b) { return a.size < b.size; });
            if (smallest->size >= size) break;
            bytes -= smallest->size;
            DisposePtr(smallest->block);
            *smallest = free.back();
            free.pop_back();
        }
        if (free.size() >= kKeptReadBufferCount || bytes + size > kKeptReadBuffersTotal) {
            DisposePtr(block);
            return;
        }
        free.push_back({block, size});
        bytes += size;
    }
    void Release()
    {
        for (const Block& b : free) DisposePtr(b.block);
        free.clear();
        bytes = 0;
    }
    ~KeptReadBuffers() { Release(); }
};
thread_local KeptReadBuffers tKeptReadBuffers;

// Read buffers for one read: a block the thread keeps when one is large
// enough, else a new one (kept afterwards when not too large).
class StReadBuffers {
public:
    explicit StReadBuffers(Size bytes)
    {
        fBlock = tKeptReadBuffers.Take(bytes);
        if (fBlock != nullptr) {
            fSize = GetPtrSize(fBlock);
            return;
        }
        fBlock = NewLargeDataPtr(bytes);
        fSize = bytes;
    }
    ~StReadBuffers()
    {
        if (fBlock == nullptr) return;
        if (fSize <= kKeptReadBufferBytes)
            tKeptReadBuffers.Give(fBlock, fSize);
        else
            DisposePtr(fBlock);
    }
    StReadBuffers(const StReadBuffers&) = delete;
    StReadBuffers& operator=(const StReadBuffers&) = delete;
    Ptr Get() const { return fBlock; }

private:
    Ptr fBlock = nullptr;
    Size fSize = 0;
};

// A wide column brought to channels by a shift, which values far below its
// stated range leave in the lowest few channels.
bool ShiftedWideColumn(const GParameter* parm, SInt32 width, bool real)
{
    const bool wide = real ? (width == 4 || width == 8) : (width == 3 || width == 4);
    return parm != nullptr && wide && parm->GetKind() != kParmDerived && parm->GetSample() != nullptr &&
           parm->GetLogConversion() != kConvertOnScale && parm->Get32BitShift() > 0;
}

// Decimal fields of a text line.
UInt32 ParseUnsigned(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    UInt64 v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) v = std::min<UInt64>(v * 10 + UInt64(*p - '0'), 0xFFFFFFFFull);
    return static_cast<UInt32>(v);
}

double ParseReal(const char* p, const char* end)
{
    std::string s(p, end);
    char* stop = nullptr;
    const double v = std::strtod(s.c_str(), &stop);
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

// ---- list-mode DATA ---------------------------------------------------------------------------

void FCSStream::ReleaseKeptReadBuffers()
{
    tKeptReadBuffers.Release();
}

bool FCSStream::TenBitsInSixteen()
{
    SStringSt sys;
    StoreValue("$SYS", sys);
    return StartsWithNoCase(sys, "Cytomics") || StartsWithNoCase(sys, "EXPO V2") || StartsWithNoCase(sys, "CXP") ||
           StartsWithNoCase(sys, "BCI");
}

// What the steps of one list-mode DATA read share: per column its width in
// bytes, range, mask and channel array (the arrays hold n items).
struct FCSStream::DataColumns {
    explicit DataColumns(SInt32 count) : n(count), masks(count) {}
    const SInt32 n;
    TSArray<SInt16> bytesPerValue;
    TSArray<SInt32> ranges;
    TSArray<UInt16*> channels;
    SInt16* widthAt = nullptr;
    SInt32* rangeAt = nullptr;
    UInt16** channelAt = nullptr;
    StPtrTNoCheck<UInt32> masks;
    bool packed = false;
};

// The buffers of a read and where it stands: set up by DecodeDataBuffers,
// moved on by HandOutBuffers and PostForCompensation.
struct FCSStream::DecodeRun {
    DataColumns& c;
    MPTaskController* pool = nullptr;
    MPTaskList list;
    bool compensating = false;
    MP_CompData compSetup;
    SInt64 bytesPerEvent = 0;
    SInt64 bufferBytes = 0;
    SInt64 dataLimit = 0;
    SInt64 dataPos = 0;
    SInt32 totalBuffers = 0;
    SInt32 simulTasks = 0;
    char* held = nullptr;
    SInt32 heldCount = 0;
    Ptr buffers = nullptr;
    std::vector<MP_ReadData> records;
    const FCSScaleLookup* const* lookups = nullptr;
    FCSDecodeScratch* scratch = nullptr;
    std::vector<UInt8> bufferFree;
    std::vector<std::atomic<SInt32>> compSlotState;
    SInt32 handedOut = 0, tasksFinished = 0, compensated = 0, compRunning = 0;
    bool moreData = true;
    // Copies of the parameters' shared tables (c.n), for records whose
    // scratch is filled before posting; null: the workers fill it.
    PCEEntry* tableCopies = nullptr;
    // The workers read the file's bytes themselves (a read ahead, whose
    // scratch is filled beforehand): the main thread only says where.
    bool WorkerReads() const { return tableCopies != nullptr; }
    // Each buffer is compensated by its worker right after its decoding.
    bool compensateOnWorker = false;
    UInt8 byteOrder = orderLittleEndian;   // as the decoder is told it
    // Per column null, or where the decoder leaves its words
    // (MP_ReadData::fKeepWords), and the columns it stopped leaving.
    UInt8* const* keepWords = nullptr;
    UInt8* keepStopped = nullptr;
    // Per column the bits of the words left without channels, and per
    // buffer and column where its first events left so end
    // (MP_ReadData::fKeepUsed, fKeepDeferredTo); null in a read that
    // compensates as it decodes, which needs every channel.
    UInt32* keepUsed = nullptr;
    SInt32* keepDeferredTo = nullptr;
    // A read ahead's arrays left unmapped, mapped by the worker of its
    // first buffer before it writes them.
    const UnmappedLargeBlock* unmapped = nullptr;
    size_t unmappedCount = 0;

    explicit DecodeRun(DataColumns& columns) : c(columns) {}
    // Once decoded: the DATA read, when one block still holds them whole
    // and in order (held by the stream, or every buffer in a slot of its
    // own, each full but the last); else null.
    const char* WholeData(SInt64 heldTotal, SInt64& bytes) const
    {
        bytes = 0;
        if (held != nullptr) {
            bytes = heldTotal;
            return held;
        }
        if (buffers == nullptr || totalBuffers > simulTasks) return nullptr;
        for (SInt32 i = 0; i < tasksFinished; ++i) {
            const MP_ReadData& r = records[static_cast<size_t>(i)];
            if (reinterpret_cast<const char*>(r.fData) != buffers + i * bufferBytes ||
                (i + 1 < tasksFinished && r.fByteCount != bufferBytes))
                return nullptr;
            bytes += r.fByteCount;
        }
        return buffers;
    }
    void Post(UInt32 function, void* record, std::atomic<SInt32>* status)
    {
        if (pool == nullptr) {
            MPProgress progress;
            MPDoFunctionCall(function, record, progress, -1);
            return;
        }
        MPTaskData item;
        item.function = function;
        item.record = record;
        pool->DoTask(item, list, false, true, status);
    }
};

struct FCSStream::DataJob {
    explicit DataJob(SInt32 n) : columns(n), run(columns) {}
    // No worker may still use the records, buffers or scratch.
    ~DataJob()
    {
        if (run.pool && run.list.GetCount() > 0) run.pool->WaitForTasks(run.list, -1);
    }
    DataJob(const DataJob&) = delete;
    DataJob& operator=(const DataJob&) = delete;
    DataColumns columns;
    DecodeRun run;
    FCSScaleLookups lookups;
    std::optional<FCSDecodeScratch> scratch;
    std::optional<StReadBuffers> block;
    // The words the decoder leaves of the columns a shift may collapse.
    std::optional<StReadBuffers> keptWords;
    std::vector<UInt8*> keepWordsAt;
    std::vector<UInt8> keepStopped;
    std::vector<UInt32> keepUsed;
    std::vector<SInt32> keepDeferredTo;
    std::vector<PCEEntry> tableCopies;
    // The arrays a read ahead left for its worker to map.
    std::vector<UnmappedLargeBlock> unmapped;
    bool real = false, reconfigure = false;
    SInt64 heldTotal = 0;
};

void FCSStream::DataJobDeleter::operator()(DataJob* job) const
{
    delete job;
}

void FCSStream::DropPendingData()
{
    std::unique_ptr<DataJob, DataJobDeleter> job = std::move(fPending);
    if (!job) return;
    DecodeRun& run = job->run;
    if (run.pool && run.list.GetCount() > 0) run.pool->WaitForTasks(run.list, -1);
    EndReadCompensation(run);
    PurgeParameters(job->columns.n);
}

void FCSStream::PurgeParameters(SInt32 n)
{
    GParameter* const* parms = fParms.GetData();
    for (SInt32 i = 0; i < n && i < fParms.GetCount(); ++i)
        if (GParameter* p = parms[i]) {
            p->Unlock();
            p->Purge();
        }
}

SInt16 FCSStream::ReadFCSData(bool keepLinks, bool reconfigure)
{
    // Only list-mode DATA decoded in buffers are read ahead.
    if (fReadAhead && (fSpecialKind != kFCSSpecialNone || fMode != kFCSModeList)) return kFCSNotReadAhead;
    CountStatistic(kStatDataFiles, 1);
    if (fSpecialKind == kFCSSpecialNone && fFCSVersion < 2.9f)
        CountStatistic(kStatOldDataFiles, 1);
    else if (fSpecialKind == kFCSSpecialNone && fFCSVersion < 3.05f)
        CountStatistic(kStatFCS3DataFiles, 1);
    if (fSpecialKind == kFCSSpecialText) return ReadSpecialTextFile(false);
    if (fSpecialKind == kFCSSpecialReal) return ReadSpecialTextFile(true);
    if (fMode == kFCSModeUncorrelated) return ReadUncorrelatedData();
    if (fMode == kFCSModeCorrelated) {
        NotifyAboutData(kNoticeCannotReadFileType);
        return -1;
    }
    if (fNParms <= 0) return kFCSErrNoData;
    // A DATA segment that ends before it begins holds nothing: a damaged HEADER.
    if (fHeaderRead && fDataEnd < fDataBegin) return kFCSErrNoData;
    const SInt32 n = fNParms;
    if (fNEvents <= 0) {
        // Floats take 4 bytes each, whatever $PnB says.
        const SInt32 bits = fDataType == kFCSDataTypeFloat ? 32 * n : BitsPerEvent();
        fNEvents = bits > 0 ? static_cast<SInt32>(std::clamp<SInt64>(
                                  ((SInt64{fDataEnd} - fDataBegin) * 8 + 8) / bits, 0, INT32_MAX))
                            : 0;
        BoundEventCount();
    }
    SetMarker(fDataBegin, streamFrom_Start);
    std::unique_ptr<DataJob, DataJobDeleter> job(new DataJob(n));
    DataColumns& columns = job->columns;
    if (columns.masks.Get() == nullptr) return memFullErr;
    StUnlockParms unlock(fParms, n);
    {
        // A read ahead's arrays are first written by its worker, which maps
        // them in one call each: their pages cost this thread nothing.
        std::optional<StLargeDataLeftUnmapped> unmapped;
        if (fReadAhead) unmapped.emplace(&job->unmapped);
        if (const SInt16 result = SetUpDataColumns(columns); result != noErr)
            return result;
    }

    if (fByteOrder == orderUndefined) InferByteOrder(columns.widthAt, columns.rangeAt);
    SetMarker(fDataBegin, streamFrom_Start);
    if (columns.packed && fReadAhead) return kFCSNotReadAhead;
    if (columns.packed) {
        UnpackData(columns.channelAt);
        return noErr;
    }
    SInt16 result = noErr;
    try {
        result = DecodeDataBuffers(*job, keepLinks, reconfigure);
    } catch (const LException& e) {
        result = static_cast<SInt16>(e.GetErrorCode());
        // Nothing of the run is left to a worker past the wait.
        if (job->run.pool && job->run.list.GetCount() > 0) job->run.pool->WaitForTasks(job->run.list, -1);
        EndReadCompensation(job->run);
    }
    if (result == kFCSDecodePending) {
        unlock.Release();
        fPending = std::move(job);
        return result;
    }
    if (result != noErr)
        PurgeParameters(n);
    return result;
}

SInt16 FCSStream::FinishPendingData()
{
    std::unique_ptr<DataJob, DataJobDeleter> job = std::move(fPending);
    if (!job) return noErr;
    const SInt32 n = job->columns.n;
    StUnlockParms unlock(fParms, n);
    SInt16 result = noErr;
    try {
        // The pieces are compensated (a compensated sample) once decoded.
        SAnimationCursor cursor(0, 0, 0, job->run.compensating ? kReadingAndCompensatingTitle : kReadingDataFileTitle);
        RunDecodeLoop(job->run, cursor);
        const auto& records = job->run.records;
        if (std::any_of(records.begin(), records.end(), [](const MP_ReadData& r) { return r.fReadFailed != 0; })) {
            // The file changed since the read began (or a piece could not
            // be compensated): it is read afresh.
            EndReadCompensation(job->run);
            result = kFCSNotReadAhead;
        } else {
            result = CompleteDecode(*job, false);
        }
    } catch (const LException& e) {
        result = static_cast<SInt16>(e.GetErrorCode());
        // The loop has waited for its workers.
        EndReadCompensation(job->run);
    }
    if (result != noErr)
        PurgeParameters(n);
    return result;
}

SInt16 FCSStream::SetUpDataColumns(DataColumns& c)
{
    const SInt32 n = c.n;
    // Asked of the store at the first width of 10 bits only.
    SInt8 tenBitsInSixteen = -1;
    bool failed = false;
    try {
        // Every array holds n items (zeros until set) before the loop
        // addresses them directly: no item access grows an array on the way.
        c.bytesPerValue[n - 1] = 0;
        c.ranges[n - 1] = 0;
        c.channels[n - 1] = nullptr;
        c.widthAt = c.bytesPerValue.GetData();
        c.rangeAt = c.ranges.GetData();
        c.channelAt = c.channels.GetData();
        // A parameter array shorter than the count reads as missing parameters.
        if (fParms.GetCount() < n) fParms[n - 1] = nullptr;
        for (SInt32 k = 0; k < n; ++k) {
            GParameter* parm = fParms.GetData()[k];
            if (parm == nullptr) {
                failed = true;
                break;
            }
            SInt32 b = parm->GetDataLength();
            if (b == 10) {
                if (tenBitsInSixteen < 0) tenBitsInSixteen = TenBitsInSixteen() ? 1 : 0;
                if (tenBitsInSixteen) b = 16;
            }
            const SInt16 width = StoredValueWidth(parm, b, c.packed);
            if (width == 0) {
                // Widths of 0 or less are refused too: they carry no values,
                // which the file's header contradicts.
                if (!failed) NotifyAboutData(b <= 0 ? kNoticeInconsistentHeader : kNoticeBitLength);
                failed = true;
                continue;
            }
            c.widthAt[k] = width;
            // $PnB of doubles and of text values is no bit count to check the range against.
            const bool bitRange = fDataType != kFCSDataTypeDouble && fDataType != kFCSDataTypeASCII;
            c.rangeAt[k] = static_cast<SInt32>(parm->GetDataRange(bitRange));
            parm->CreateDataArray(fNEvents);
            c.channelAt[k] = parm->Lock();
            if (c.channelAt[k] == nullptr && fNEvents > 0) Throw_(memFullErr);
        }
    } catch (const LException& e) {
        PurgeParameters(n);
        return static_cast<SInt16>(e.GetErrorCode());
    }
    if (failed) {
        PurgeParameters(n);
        return kFCSErrReported;
    }
    for (SInt32 k = 0; k < n; ++k) c.masks[k] = FCSValueMask(c.rangeAt[k]);
    return noErr;
}

SInt16 FCSStream::StoredValueWidth(GParameter* parm, SInt32& b, bool& packed)
{
    switch (fDataType) {
        case kFCSDataTypeFloat:
            // Parameters handed in by the sample were not described here.
            if (FCSDescribeLostFloat(parm)) {
                NotifyAboutData(kNoticeInconsistentHeader);
                b = parm->GetDataLength();
            }
            return 4;
        case kFCSDataTypeDouble:
            return b == 64 ? 8 : 0;
        case kFCSDataTypeASCII:
            // Fixed-width decimal text: $PnB characters.
            return b >= 1 && b <= 20 ? static_cast<SInt16>(b) : 0;
        default: {
            SInt16 width = 0;
            if (b >= 1 && b <= 8)
                width = 1;
            else if (b >= 9 && b <= 16)
                width = 2;
            else if (b == 24)
                width = 3;
            else if (b == 32)
                width = 4;
            if (width != 0 && b != 8 && b != 16 && b != 24 && b != 32) packed = true;
            return width;
        }
    }
}

bool FCSStream::StartReadCompensation(DecodeRun& run)
{
    MPTaskController* const pool = run.pool;
    MP_CompData& setup = run.compSetup;
    IReadCompensationService& comp = ReadCompensationService::Get();
    bool compensating = pool != nullptr && pool->GetProcessorCount() > 0 && fSample != nullptr &&
                        MPRegisteredWorkerFunction(kMP_Compensate) != nullptr && comp.HasCompensator(fSample);
    if (compensating) {
        try {
            comp.PreCompensate(fSample, setup, pool->GetProcessorCount() + 5);
        } catch (const LException&) {
            compensating = false;
        }
    }
    run.compensating = compensating;
    // The compensated arrays are made for the sample's count of events: a
    // file that holds another (a damaged count) is compensated after its
    // read, never written past their end here.
    if (compensating) {
        auto* const outputs = static_cast<GParameter**>(setup.compParms);
        for (SInt32 r = 0; r < setup.rows; ++r)
            if (outputs == nullptr || outputs[r] == nullptr || outputs[r]->GetNumEvents() != fNEvents) {
                if (outputs != nullptr) GParameter::DestroyParmData(outputs, static_cast<SInt16>(setup.rows));
                EndReadCompensation(run);
                return false;
            }
    }
    if (compensating && !comp.LinkParameters(fSample, fParms)) {
        NotifyAboutData(kNoticeBadCompMatrix);
        EndReadCompensation(run);
    }
    return run.compensating;
}

void FCSStream::EndReadCompensation(DecodeRun& run)
{
    if (!run.compensating) return;
    run.compensating = false;
    IReadCompensationService& comp = ReadCompensationService::Get();
    comp.ReleaseCompStructures(fSample, run.compSetup);
    comp.ClearLinks(fSample);
}

void FCSStream::PlanReadBuffers(DecodeRun& run, bool keepWhole)
{
    // Sizes: buffers of whole groups of 1024 events.
    SInt64 bytesPerEvent = 0;
    for (SInt32 k = 0; k < run.c.n; ++k) bytesPerEvent += run.c.widthAt[k];
    const SInt64 unit = bytesPerEvent * 1024;
    GenericPreferences* prefs = SamplePreferences();
    const SInt64 kb = prefs ? prefs->GetPreferenceSource(QY_FCSFileBufferSize)->QY_FCSFileBufferSize : 2000;
    SInt64 bufferBytes = (kb > 64 ? kb : 64) * 1024;
    bufferBytes = std::max(unit, bufferBytes / unit * unit);
    // A buffer too large for one read is cut back to whole events.
    if (bufferBytes > 0x40000000)
        bufferBytes = std::max<SInt64>(bytesPerEvent, 0x40000000 / bytesPerEvent * bytesPerEvent);
    const SInt64 dataLimit = std::min<SInt64>(SInt64{fDataEnd} + 1, GetLength());
    // No buffer larger than the events the DATA holds: a small file
    // needs no block of the preferred size.
    const SInt64 dataEvents =
        std::clamp<SInt64>((dataLimit - fDataBegin + bytesPerEvent - 1) / bytesPerEvent, 1, std::max(fNEvents, 1));
    bufferBytes = std::min(bufferBytes, dataEvents * bytesPerEvent);
    // DATA wanted whole after the decode are read in one buffer on one
    // thread, up to the size of a block the thread keeps (the pool's
    // buffers, a slot each, hold them whole already).
    if (keepWhole && run.pool == nullptr && dataEvents * bytesPerEvent <= SInt64{kKeptReadBufferBytes})
        bufferBytes = dataEvents * bytesPerEvent;
    const SInt64 eventsPerBuffer = bufferBytes / bytesPerEvent;
    const SInt32 totalBuffers = fNEvents > 0 ? static_cast<SInt32>((fNEvents - 1) / eventsPerBuffer + 1) : 0;
    const SInt32 processors = run.pool ? run.pool->GetProcessorCount() : 1;
    // Without the pool each buffer is decoded before the next is read.
    SInt32 simulTasks = run.pool ? std::min(processors + 4, totalBuffers) : std::min(1, totalBuffers);
    // All buffers together must fit one block.
    while (simulTasks > 1 && simulTasks * bufferBytes > 0x7FFFFFFF) simulTasks /= 2;
    run.bytesPerEvent = bytesPerEvent;
    run.bufferBytes = bufferBytes;
    run.dataLimit = dataLimit;
    run.dataPos = fDataBegin;
    run.totalBuffers = totalBuffers;
    run.simulTasks = simulTasks;
}

SInt16 FCSStream::DecodeDataBuffers(DataJob& job, bool keepLinks, bool reconfigure)
{
    DataColumns& c = job.columns;
    const SInt32 n = c.n;
    const bool real = fDataType == kFCSDataTypeFloat || fDataType == kFCSDataTypeDouble;
    const bool bitRange = fDataType != kFCSDataTypeDouble && fDataType != kFCSDataTypeASCII;
    for (SInt32 k = 0; k < n; ++k) {
        GParameter* parm = fParms.GetData()[k];
        if (parm->GetKind() != kParmDerived && parm->GetSample() != nullptr)
            parm->ReconfigureAttributes(real, reconfigure, k);
        // The decoder pins to the range left by the reconfiguration.
        c.rangeAt[k] = static_cast<SInt32>(parm->GetDataRange(bitRange));
    }
    // The decoder must be there before anything is posted to it.
    if (MPRegisteredWorkerFunction(kMP_ProcessData) == nullptr) RegisterFCSWorkerFunctions();

    DecodeRun& run = job.run;
    run.pool = gMPTaskController;
    run.byteOrder = fByteOrder == orderUndefined ? UInt8{orderLittleEndian} : UInt8{fByteOrder};
    // Columns a shift may leave in a few channels are made again after the
    // decode, from their values: the decoder leaves their words in a block
    // of their own when it turns events into columns of words (up to a
    // kept block's size); else the DATA are taken where the buffers still
    // hold them. Either way they are not read a second time.
    SInt32 shifted = 0;
    for (SInt32 k = 0; k < n; ++k) shifted += ShiftedWideColumn(fParms.GetData()[k], c.widthAt[k], real) ? 1 : 0;
    const SInt64 wordBytes = SInt64{fNEvents} * 4;
    const bool keepWords = shifted > 0 && shifted * wordBytes <= SInt64{kKeptReadBufferBytes} &&
                           FCSDecodesWordEvents(fDataType, run.byteOrder, n, c.widthAt);
    PlanReadBuffers(run, shifted > 0 && !keepWords);
    // Read ahead: every buffer is handed out at once and not waited for.
    // The workers then read neither the parameters nor the shared tables
    // (the main thread goes on and may change them): their scratch is
    // filled here, on copies of the tables, and the compensation's scales
    // are taken here too. A file too large to hand out at once is read when
    // wanted: given up before anything is set up for it.
    const bool defer = fReadAhead && !keepLinks && run.pool != nullptr && run.totalBuffers >= 1 &&
                       run.totalBuffers <= run.simulTasks;
    if (fReadAhead && !defer) return kFCSNotReadAhead;
    {
        std::optional<StLargeDataLeftUnmapped> unmapped;
        if (defer) unmapped.emplace(&job.unmapped);
        run.compensating = StartReadCompensation(run);
    }
    run.unmapped = job.unmapped.data();
    run.unmappedCount = job.unmapped.size();
    // Compensated or not, the words of every such column are kept: the
    // compensation's inputs are made again too when they collapsed.
    if (keepWords) {
        job.keptWords.emplace(static_cast<Size>(shifted * wordBytes));
        if (UInt8* at = reinterpret_cast<UInt8*>(job.keptWords->Get())) {
            job.keepWordsAt.assign(static_cast<size_t>(n), nullptr);
            for (SInt32 k = 0; k < n; ++k)
                if (ShiftedWideColumn(fParms.GetData()[k], c.widthAt[k], real)) {
                    job.keepWordsAt[static_cast<size_t>(k)] = at;
                    at += wordBytes;
                }
            run.keepWords = job.keepWordsAt.data();
            job.keepStopped.assign(static_cast<size_t>(n), 0);
            run.keepStopped = job.keepStopped.data();
            if (!run.compensating) {
                job.keepUsed.assign(static_cast<size_t>(n), 0);
                run.keepUsed = job.keepUsed.data();
                job.keepDeferredTo.assign(static_cast<size_t>(run.totalBuffers) * static_cast<size_t>(n), 0);
                run.keepDeferredTo = job.keepDeferredTo.data();
            }
        }
    }
    if (defer && run.compensating) {
        TakeCompScales(run.compSetup);
        run.compensateOnWorker = run.compSetup.scales != nullptr;
    }

    // A DATA segment the stream holds already (all of a small file) is
    // decoded where it lies instead of copied into a buffer first.
    run.heldCount = run.totalBuffers == 1
                        ? static_cast<SInt32>(std::clamp<SInt64>(run.dataLimit - run.dataPos, 0, run.bufferBytes))
                        : 0;
    run.held = run.heldCount > 0 ? const_cast<char*>(TakeHeldBytes(run.heldCount)) : nullptr;
    job.heldTotal = run.heldCount;
    std::optional<StReadBuffers>& block = job.block;
    while (run.held == nullptr && run.simulTasks > 0) {
        block.emplace(static_cast<Size>(run.simulTasks * run.bufferBytes));
        run.buffers = block->Get();
        if (run.buffers) break;
        block.reset();
        if (run.simulTasks == 1) break;
        run.simulTasks /= 2;
    }
    if (run.totalBuffers > 0 && run.buffers == nullptr && run.held == nullptr) {
        Notify("Not enough memory!");
        EndReadCompensation(run);
        return 114;
    }
    run.records.resize(static_cast<size_t>(run.totalBuffers));
    if (defer) {
        job.tableCopies.assign(static_cast<size_t>(n), PCEEntry{});
        for (SInt32 k = 0; k < n; ++k) {
            bool has = false;
            if (PCEEntry* table = fParms.GetData()[k]->GetPCETable(has); has && table != nullptr)
                job.tableCopies[static_cast<size_t>(k)] = *table;
        }
        run.tableCopies = job.tableCopies.data();
    }
    job.lookups.Build(fParms, c.ranges, n, fNEvents, run.tableCopies);
    run.lookups = job.lookups.Get();
    FCSDecodeScratch& scratch = job.scratch.emplace(std::max(run.simulTasks, 1), n);
    if (!scratch.IsValid()) Throw_(memFullErr);
    run.scratch = &scratch;
    run.bufferFree.assign(static_cast<size_t>(std::max(run.simulTasks, 1)), 1);
    run.compSlotState = std::vector<std::atomic<SInt32>>(static_cast<size_t>(run.simulTasks + 1));
    run.compensated = run.compensating ? 0 : run.totalBuffers;
    job.real = real;
    job.reconfigure = reconfigure;
    if (defer) {
        HandOutBuffers(run);
        if (run.handedOut >= fNEvents) return kFCSDecodePending;
    }
    SAnimationCursor cursor(0, 0, 0, run.compensating ? kReadingAndCompensatingTitle : kReadingDataFileTitle);
    RunDecodeLoop(run, cursor);
    return CompleteDecode(job, keepLinks);
}

SInt16 FCSStream::CompleteDecode(DataJob& job, bool keepLinks)
{
    DecodeRun& run = job.run;
    DataColumns& c = job.columns;
    const SInt32 n = c.n;
    // RunDecodeLoop has waited for every worker.
    IReadCompensationService& comp = ReadCompensationService::Get();
    if (run.compensating) {
        // An input collapsed by its stated range is made finer below, as in
        // a read that does not compensate: the values compensated from its
        // coarse channels are dropped, made again from the finer ones when
        // asked.
        const auto* inputs = static_cast<GParameter* const*>(run.compSetup.sourceParms);
        const auto* inputsEnd = inputs != nullptr ? inputs + run.compSetup.columns : nullptr;
        std::vector<UInt16*> inputChannels(static_cast<size_t>(n), nullptr);
        for (SInt32 k = 0; k < n; ++k)
            if (std::find(inputs, inputsEnd, fParms.GetData()[k]) != inputsEnd)
                inputChannels[static_cast<size_t>(k)] = c.channelAt[k];
        SInt64 bytesPerEvent = 0;
        const bool stale =
            !FindCollapsedWideColumns(c.widthAt, inputChannels.data(), job.real, nullptr, nullptr, bytesPerEvent)
                 .empty();
        if (stale && run.compSetup.compParms != nullptr)
            GParameter::DestroyParmData(static_cast<GParameter**>(run.compSetup.compParms),
                                        static_cast<SInt16>(run.compSetup.rows));
        comp.ReleaseCompStructures(fSample, run.compSetup);
        if (!stale) comp.SetCompensated(fSample);
        if (!keepLinks) comp.ClearLinks(fSample);
    }
    if (run.pool) run.pool->RemoveExcessTasks();
    // Columns the decoder left as words: made channels where a later block
    // showed them in use, else known collapsed with their values' bits.
    std::vector<UInt8> leftWhole;
    if (run.keepDeferredTo != nullptr) {
        leftWhole.assign(static_cast<size_t>(n), 0);
        for (SInt32 k = 0; k < n; ++k) {
            if (run.keepWords[k] == nullptr) continue;
            bool any = false, all = true;
            for (SInt32 i = 0; i < run.tasksFinished; ++i) {
                const MP_ReadData& r = run.records[static_cast<size_t>(i)];
                const SInt32 first = r.fComp.fFirstEvent;
                const SInt32 to = std::min(r.fKeepDeferredTo[k], r.fComp.fLastEvent + 1);
                any = any || to > first;
                all = all && to > r.fComp.fLastEvent;
                if (to > first && run.keepStopped[k])
                    FCSKeptWordChannels(r, k, run.keepWords[k] + SInt64{first} * 4, to - first, c.channelAt[k] + first);
            }
            leftWhole[static_cast<size_t>(k)] = any && all && !run.keepStopped[k] ? 1 : 0;
        }
    }
    SInt64 wholeBytes = 0;
    const char* whole = run.WholeData(job.heldTotal, wholeBytes);
    SpreadCollapsedWideColumns(c.widthAt, c.masks.Get(), c.channelAt, job.real, job.reconfigure, whole, wholeBytes,
                               run.keepWords, leftWhole.empty() ? nullptr : leftWhole.data(), run.keepUsed);
    for (SInt32 k = 0; k < n; ++k) {
        GParameter* parm = fParms.GetData()[k];
        parm->SetNumEvents(fNEvents);
        parm->FinishedStreaming();
    }
    CountStatistic(kStatEvents, fNEvents);
    return noErr;
}

void FCSStream::RunDecodeLoop(DecodeRun& run, SAnimationCursor& cursor)
{
    // Whatever ends the loop, no worker may still use the buffers.
    struct StWait {
        MPTaskController* pool;
        MPTaskList& list;
        ~StWait()
        {
            if (pool && list.GetCount() > 0) pool->WaitForTasks(list, -1);
        }
    } waitForWorkers{run.pool, run.list};

    while (run.handedOut < fNEvents || run.compensated < run.totalBuffers) {
        if (monitorReads)
            cursor.DoTick(run.compensating ? float(run.compensated) / float(std::max(run.totalBuffers, 1))
                                           : float(run.handedOut) / float(std::max(fNEvents, 1)));
        HandOutBuffers(run);
        if (run.compensating)
            PostForCompensation(run);
        const bool more = run.handedOut < fNEvents || run.compensated < run.totalBuffers;
        if (!more) break;
        if (run.pool && run.list.GetCount() > 0)
            run.pool->WaitForAnyTask(run.list);
        else if (!run.moreData && !run.compensating)
            break;
    }
    if (run.pool) run.pool->WaitForTasks(run.list, -1);
}

void FCSStream::HandOutBuffers(DecodeRun& run)
{
    DataColumns& c = run.c;
    // A read ahead's buffers go to one worker, decoded one after another: a
    // file a worker, and the cores shared by the files in flight rather than
    // by all their buffers at once.
    MP_ReadData* chainHead = nullptr;
    MP_ReadData* chainTail = nullptr;
    for (SInt32 s = 0; s < run.simulTasks && run.moreData && run.handedOut < fNEvents; ++s) {
        if (!std::atomic_ref<UInt8>(run.bufferFree[s]).load(std::memory_order_acquire)) continue;
        run.bufferFree[s] = 0;
        char* buffer = run.held ? run.held : run.buffers + s * run.bufferBytes;
        SInt32 count = static_cast<SInt32>(std::clamp<SInt64>(run.dataLimit - run.dataPos, 0, run.bufferBytes));
        const SInt32 requested = count;
        OSErr err = noErr;
        int readFile = -1;
        SInt32 readAt = 0;
        if (run.held)
            count = std::exchange(run.heldCount, 0);   // the held bytes serve one buffer
        else if (count > 0 && !(run.WorkerReads() && PlanExternalRead(count, readFile, readAt)))
            err = LoadExternalBuffer(buffer, count);
        run.dataPos += requested;
        const SInt64 newEvents = err == noErr ? count / run.bytesPerEvent : 0;
        if (newEvents <= 0) {
            // The DATA ends before $TOT events: keep the events read.
            NotifyAboutData(kNoticeNotEnoughEvents);
            fNEvents = run.handedOut;
            run.totalBuffers = run.tasksFinished;
            if (!run.compensating) run.compensated = run.totalBuffers;
            run.bufferFree[s] = 1;
            run.moreData = false;
            break;
        }
        MP_ReadData& r = run.records[static_cast<size_t>(run.tasksFinished)];
        r.fEventsPosted = &run.handedOut;
        r.fBufferFree = &run.bufferFree[s];
        r.fDecoded = 0;
        r.fData = reinterpret_cast<UInt8*>(buffer);
        r.fByteCount = count;
        r.fReadFile = readFile;
        r.fReadAt = readAt;
        r.fReadFailed = 0;
        r.fDataType = fDataType;
        r.fParms = &fParms;
        r.fChannels = &c.channels;
        r.fMasks = &c.masks;
        r.fRanges = &c.ranges;
        r.fByteOrder = run.byteOrder;
        r.fKeepWords = run.keepWords;
        r.fKeepStopped = run.keepStopped;
        r.fKeepBelow = kCollapsedChannels;
        r.fKeepUsed = run.keepUsed;
        r.fKeepDeferredTo = run.keepDeferredTo != nullptr
                                ? run.keepDeferredTo + static_cast<size_t>(run.tasksFinished) * static_cast<size_t>(c.n)
                                : nullptr;
        r.fBytesPerValue = &c.bytesPerValue;
        r.fNParms = c.n;
        r.fComp = run.compSetup;
        // A file's buffers go to one worker, one after another: its solver
        // slot is the first.
        r.fComp.iThread = run.compensateOnWorker ? 0 : -1;
        r.fCompensate = run.compensateOnWorker ? 1 : 0;
        if (run.compensateOnWorker) ++run.compensated;
        r.fComp.fFirstEvent = run.handedOut;
        r.fComp.fLastEvent = static_cast<SInt32>(std::min<SInt64>(run.handedOut + newEvents, fNEvents)) - 1;
        if (r.fKeepDeferredTo != nullptr) std::fill(r.fKeepDeferredTo, r.fKeepDeferredTo + c.n, run.handedOut);
        r.fCXPFactor = 1.0f;
        r.fLookups = run.lookups;
        run.scratch->Assign(r, s);
        if (run.tableCopies != nullptr) FCSFillDecodeScratch(r, run.tableCopies);
        run.handedOut = r.fComp.fLastEvent + 1;
        ++run.tasksFinished;
        r.fNext = nullptr;
        r.fUnmapped = std::exchange(run.unmapped, nullptr);
        r.fUnmappedCount = std::exchange(run.unmappedCount, 0);
        if (run.WorkerReads()) {
            (chainTail != nullptr ? chainTail->fNext : chainHead) = &r;
            chainTail = &r;
            continue;
        }
        run.Post(kMP_ProcessData, &r, nullptr);
    }
    if (chainHead != nullptr) run.Post(kMP_ProcessData, chainHead, nullptr);
}

void FCSStream::PostForCompensation(DecodeRun& run)
{
    const SInt32 slots = run.simulTasks + 1;
    for (SInt32 i = 0; i < run.tasksFinished && run.compRunning < slots; ++i) {
        MP_ReadData& r = run.records[static_cast<size_t>(i)];
        if (r.fCompensate || !std::atomic_ref<UInt8>(r.fDecoded).load(std::memory_order_acquire)) continue;
        SInt32 slot = 0;
        while (slot < slots) {
            const SInt32 st = run.compSlotState[static_cast<size_t>(slot)].load();
            if (st != kMPStatusAccepted && st != kMPStatusRunning) break;
            ++slot;
        }
        // No free slot: the piece stays marked and is taken on a later pass.
        if (slot >= slots) break;
        r.fDecoded = 0;
        r.fComp.iThread = slot;
        run.compSlotState[static_cast<size_t>(slot)].store(kMPStatusAccepted);
        run.Post(kMP_Compensate, &r.fComp, &run.compSlotState[static_cast<size_t>(slot)]);
        ++run.compensated;
    }
    run.compRunning = 0;
    for (auto& st : run.compSlotState) {
        const SInt32 v = st.load();
        if (v == kMPStatusAccepted || v == kMPStatusRunning) ++run.compRunning;
    }
}

// ---- wide columns collapsed by their stated range ---------------------------------------------

namespace {

// How a wide column's values lie in the DATA.
enum class WideKind { kInt24, kInt32, kFloat, kDouble };   // the order of kSpreadColumn

// Where a wide column's values are made channels again: the words (reals
// as their bits) of a few events.
struct SpreadScratch {
    // Written before read: left unset.
    explicit SpreadScratch(SInt32 events) : words(std::make_unique_for_overwrite<UInt32[]>(size_t(events))) {}
    std::unique_ptr<UInt32[]> words;
};

// The bits a real adds to a column's used bits: its truncation, 2^31 and
// above as 2^31, nothing at or below 0 or for NaN.
template <typename Real>
UInt32 TruncatedBits(Real x)
{
    return !(x > 0) ? 0u : x >= Real(2147483648.0) ? 0x80000000u : static_cast<UInt32>(static_cast<SInt32>(x));
}

// One wide column's values of count events (a stride apart, in the file's
// byte order) made channels by shift as the decoder makes them: integers
// masked and shifted; reals at or below 0 (NaN too) channel 0, truncated,
// shifted, pinned to top. The bits of the values (TruncatedBits for reals)
// are or-ed into used: its width is the largest value's. 32-bit words are
// gathered into a row and made channels in vectors by the decoder's own
// conversions; 24-bit words and doubles, rare this wide, one by one. One
// instance per kind and byte order, so that the loops hold no test of them.
template <WideKind kKind, bool kLittle>
void SpreadColumn(const UInt8* at, SInt64 stride, SInt32 count, UInt32 mask, SInt32 shift, UInt64 top, UInt32& used,
                  SpreadScratch& scratch, UInt16* out)
{
    UInt32 bits = 0;
    if constexpr (kKind == WideKind::kInt32 || kKind == WideKind::kFloat) {
        // Gathered into a row in vectors (reals as their bits, unmasked),
        // the last few one by one; then their bits and channels.
        constexpr bool kReal = kKind == WideKind::kFloat;
        const UInt32 wordMask = kReal ? 0xFFFFFFFFu : mask;
        UInt32* words = scratch.words.get();
        SInt32 e = FCSStridedWords(at, stride, count, !kLittle, wordMask, words);
        for (at += e * stride; e < count; ++e, at += stride) {
            UInt32 u;
            std::memcpy(&u, at, 4);
            if constexpr (!kLittle) u = __builtin_bswap32(u);
            words[e] = u & wordMask;
        }
        bits = FCSWordsUsedBits(words, count, kReal, mask);
        if constexpr (kReal)
            FCSFloatTruncChannels(reinterpret_cast<const float*>(words), count, shift, static_cast<UInt32>(top), out);
        else
            FCSMaskedWordChannels(words, count, mask, shift, out);
    } else if constexpr (kKind == WideKind::kInt24) {
        for (SInt32 e = 0; e < count; ++e, at += stride) {
            UInt32 u = kLittle ? UInt32{at[0]} | UInt32{at[1]} << 8 | UInt32{at[2]} << 16
                               : UInt32{at[2]} | UInt32{at[1]} << 8 | UInt32{at[0]} << 16;
            u &= mask;
            bits |= u;
            out[e] = static_cast<UInt16>(u >> shift);
        }
    } else {
        for (SInt32 e = 0; e < count; ++e, at += stride) {
            UInt64 w;
            std::memcpy(&w, at, 8);
            if constexpr (!kLittle) w = __builtin_bswap64(w);
            const double x = std::bit_cast<double>(w);
            const UInt32 t = TruncatedBits(x);
            bits |= t;
            out[e] = static_cast<UInt16>(x >= 2147483648.0 ? top : std::min<UInt64>(UInt64{t} >> shift, top));
        }
    }
    used |= bits;
}

// SpreadColumn by byte order (little-endian first) and kind.
using SpreadColumnFn = void (*)(const UInt8*, SInt64, SInt32, UInt32, SInt32, UInt64, UInt32&, SpreadScratch&,
                                UInt16*);
constexpr SpreadColumnFn kSpreadColumn[2][4] = {
    {SpreadColumn<WideKind::kInt24, true>, SpreadColumn<WideKind::kInt32, true>,
     SpreadColumn<WideKind::kFloat, true>, SpreadColumn<WideKind::kDouble, true>},
    {SpreadColumn<WideKind::kInt24, false>, SpreadColumn<WideKind::kInt32, false>,
     SpreadColumn<WideKind::kFloat, false>, SpreadColumn<WideKind::kDouble, false>},
};

}  // namespace

std::vector<FCSStream::CollapsedColumn> FCSStream::FindCollapsedWideColumns(const SInt16* widths, UInt16** channels,
                                                                             bool real, const UInt8* leftWhole,
                                                                             const UInt32* leftUsed,
                                                                             SInt64& bytesPerEvent)
{
    using Column = CollapsedColumn;
    const SInt32 n = fNParms;
    std::vector<Column> columns;
    bytesPerEvent = 0;
    for (SInt32 k = 0; k < n; ++k) {
        const SInt32 width = widths[k];
        const SInt64 offset = bytesPerEvent;
        bytesPerEvent += width;
        GParameter* parm = fParms.GetData()[k];
        if (channels[k] == nullptr || !ShiftedWideColumn(parm, width, real)) continue;
        // Left whole as words by the decoder, its values all below the
        // collapse bound: their bits are known, no channel is made yet.
        const bool left = leftWhole != nullptr && leftWhole[k];
        // A column in use stops the scan at once, mostly in its first block.
        const UInt16 highest = left ? static_cast<UInt16>(leftUsed[k] >> parm->Get32BitShift())
                                    : FCSHighestChannel(channels[k], fNEvents, kCollapsedChannels);
        if (highest >= kCollapsedChannels) continue;
        // Every value lies below the channel after the highest: a shift that
        // brings that bound to the parameter's bits serves, mostly exactly.
        const SInt32 bits = parm->IsTime() ? kDefaultTimeBits : kDefaultLinearBits;
        const UInt64 bound = (UInt64{highest} + 1) << parm->Get32BitShift();
        columns.push_back({k, static_cast<SInt32>(offset), width, left ? leftUsed[k] : 0,
                           std::max<SInt32>(std::bit_width(bound - 1) - bits, 0), 0, left});
    }
    return columns;
}

void FCSStream::CutCollapsedColumns(const std::vector<CollapsedColumn>& columns, bool reconfigure)
{
    const SInt32 n = fNParms;
    SInt32 firstTime = 0;
    while (firstTime < n && !(fParms.GetData()[firstTime] && fParms.GetData()[firstTime]->IsTime())) ++firstTime;
    for (const CollapsedColumn& col : columns) {
        GParameter* parm = fParms.GetData()[col.k];
        const SInt32 cut = parm->Get32BitShift() - col.shift;
        // The shift and gain as a read with the cut known would set them.
        parm->CutFinerBy(cut, reconfigure);

        // The time's step per channel, as the time ticks set it, shrinks with the shift.
        SStringSt asRead, step;
        if (fFCSHeader == nullptr || firstTime != col.k ||
            !fFCSHeader->GetKeywordValue(SStringSt(sKeywordTimestepAsRead), asRead, true) ||
            !fFCSHeader->GetKeywordValue(SStringSt("$TIMESTEP"), step, true))
            continue;
        SStringSt finer;
        if (!TimeStepAfterCut(step, cut, finer)) continue;
        fFCSHeader->SetKeywordValue(SStringSt("$TIMESTEP"), finer);
    }
}

void FCSStream::SpreadCollapsedWideColumns(const SInt16* widths, const UInt32* masks, UInt16** channels,
                                           bool real, bool reconfigure, const char* held, SInt64 heldBytes,
                                           UInt8* const* keptWords, const UInt8* leftWhole, const UInt32* leftUsed)
{
    using Column = CollapsedColumn;
    if (fNParms <= 0 || fNEvents <= 0 || widths == nullptr || channels == nullptr) return;
    SInt64 bytesPerEvent = 0;
    std::vector<Column> columns = FindCollapsedWideColumns(widths, channels, real, leftWhole, leftUsed, bytesPerEvent);
    if (columns.empty() || bytesPerEvent <= 0) return;
    auto exactShift = [this](const Column& col) {
        const SInt32 bits = fParms.GetData()[col.k]->IsTime() ? kDefaultTimeBits : kDefaultLinearBits;
        return std::max<SInt32>(std::bit_width(col.used) - bits, 0);
    };
    for (Column& col : columns)
        col.top = static_cast<UInt64>(std::min<double>(fParms.GetData()[col.k]->GetDataRange(false), 65536.0) - 1);

    // The words the decoder left, in a row each: the largest value's width
    // read off them in vectors, then the channels made by the exact shift.
    if (keptWords != nullptr &&
        std::all_of(columns.begin(), columns.end(), [&](const Column& col) { return keptWords[col.k] != nullptr; })) {
        for (Column& col : columns) {
            const UInt32* words = reinterpret_cast<const UInt32*>(keptWords[col.k]);
            if (!col.usedKnown) col.used = FCSWordsUsedBits(words, fNEvents, real, masks[col.k]);
            col.shift = exactShift(col);
            // Below 2^bits, no pin reaches the channels.
            if (real)
                FCSFloatTruncChannels(reinterpret_cast<const float*>(words), fNEvents, col.shift,
                                      static_cast<UInt32>(col.top), channels[col.k]);
            else
                FCSMaskedWordChannels(words, fNEvents, masks[col.k], col.shift, channels[col.k]);
        }
        CutCollapsedColumns(columns, reconfigure);
        return;
    }

    // The collapsed columns' values made channels by the bound's shift,
    // the widths of their largest values kept: those tell whether a smaller shift serves
    // (values far below the bound), and then a second pass makes the
    // channels again. The bytes are taken where the read's buffers still
    // hold them, else read again page by page.
    const bool little = fByteOrder != orderBigEndian;
    const SInt32 eventsPerPage = static_cast<SInt32>(std::max<SInt64>(kPackedPageBytes / bytesPerEvent, 1));
    // Events of at most 16 KB at a time: the first column brings their
    // bytes into the nearest cache, where the others find them.
    const SInt32 chunk = static_cast<SInt32>(std::max<SInt64>(16384 / bytesPerEvent, 1));
    SpreadScratch scratch(std::min(chunk, fNEvents));
    StDataPage page;
    const bool inHeld = held != nullptr && heldBytes / bytesPerEvent >= fNEvents;
    auto pass = [&]() -> bool {
        SetMarker(fDataBegin, streamFrom_Start);
        UInt8* end = nullptr;
        SInt32 read = 0;
        while (read < fNEvents) {
            const SInt32 events = inHeld ? fNEvents : std::min(eventsPerPage, fNEvents - read);
            const UInt8* at = reinterpret_cast<const UInt8*>(held);
            SInt64 got = heldBytes;
            if (!inHeld) {
                got = ReadDataPage(page.page, end, static_cast<SInt32>(events * bytesPerEvent));
                at = page.page;
            }
            const SInt32 whole = static_cast<SInt32>(std::min<SInt64>(got / bytesPerEvent, events));
            for (SInt32 first = 0; first < whole; first += chunk) {
                const SInt32 count = std::min(chunk, whole - first);
                // The next events' bytes asked for in order while these are
                // made: the columns' steps through them wait less.
                const UInt8* next = at + SInt64{first + count} * bytesPerEvent;
                const UInt8* nextEnd = at + SInt64{std::min(first + 2 * chunk, whole)} * bytesPerEvent;
                for (const UInt8* p = next; p < nextEnd; p += 64) __builtin_prefetch(p);
                for (Column& col : columns) {
                    const WideKind kind = real ? (col.width == 8 ? WideKind::kDouble : WideKind::kFloat)
                                               : (col.width == 3 ? WideKind::kInt24 : WideKind::kInt32);
                    const UInt8* from = at + first * bytesPerEvent + col.offset;
                    UInt16* out = channels[col.k] + read + first;
                    kSpreadColumn[little ? 0 : 1][static_cast<int>(kind)](
                        from, bytesPerEvent, count, masks[col.k], col.shift, col.top, col.used, scratch, out);
                }
            }
            read += whole;
            if (whole < events) break;
        }
        return read >= fNEvents;
    };
    if (!pass()) {
        // The DATA changed under the reader: a column made in part is made
        // again by the shift it was decoded with.
        for (Column& col : columns) col.shift = fParms.GetData()[col.k]->Get32BitShift();
        pass();
        return;
    }
    bool again = false;
    for (Column& col : columns) {
        const SInt32 exact = exactShift(col);
        again = again || exact < col.shift;
        col.shift = exact;
    }
    if (again) pass();
    CutCollapsedColumns(columns, reconfigure);
}

// ---- byte order without $BYTEORD -------------------------------------------------------------

void FCSStream::InferByteOrder(SInt16* bytesPerValue, SInt32* ranges)
{
    fByteOrder = orderLittleEndian;
    if (fNParms <= 0 || bytesPerValue == nullptr || ranges == nullptr) return;
    // Every 2- and 4-byte parameter is a probe, the last one first: one
    // parameter alone may be 0 throughout (a time that starts late).
    std::vector<SInt32> probes, probeOffsets;
    SInt32 bytesPerEvent = 0;
    for (SInt32 k = 0; k < fNParms; ++k) {
        if (bytesPerValue[k] == 2 || bytesPerValue[k] == 4) {
            probes.insert(probes.begin(), k);
            probeOffsets.insert(probeOffsets.begin(), bytesPerEvent);
        }
        bytesPerEvent += bytesPerValue[k];
    }
    if (probes.empty() || bytesPerEvent <= 0) return;
    const SInt32 marker = GetMarker();
    SetMarker(fDataBegin, streamFrom_Start);
    StDataPage page;
    UInt8* end = nullptr;
    const SInt64 available = std::max<SInt64>(std::min<SInt64>(SInt64{fDataEnd} + 1, GetLength()) - fDataBegin, 0);
    const SInt32 want = static_cast<SInt32>(std::min<SInt64>(SInt64{kInferEvents} * bytesPerEvent, available));
    const SInt32 got = want > 0 ? ReadDataPage(page.page, end, want) : 0;
    SetMarker(marker, streamFrom_Start);
    for (size_t i = 0; i < probes.size(); ++i) {
        const SInt64 limit = SInt64{ranges[probes[i]]} - 1;
        for (SInt32 e = 0; (e + 1) * bytesPerEvent <= got; ++e) {
            const UInt8* v = page.page + e * bytesPerEvent + probeOffsets[i];
            const SInt64 big = v[0] * 256 + v[1];
            const SInt64 little = v[1] * 256 + v[0];
            if (big < limit && little >= limit) {
                fByteOrder = orderBigEndian;
                return;
            }
            if (little < limit && big >= limit) return;
        }
    }
    // Nothing tells the orders apart: read little-endian, and say so.
    NotifyAboutData(kNoticeInconsistentHeader,
                    SString("its TEXT segment gives no $BYTEORD and its values do not tell the byte order; they are "
                            "read least significant byte first"));
}

// ---- packed DATA -----------------------------------------------------------------------------

SInt16 FCSStream::UnpackData(UInt16** channels)
{
    const SInt32 n = fNParms;
    const SInt32 bitsPerEvent = BitsPerEvent();
    if (n <= 0 || bitsPerEvent <= 0 || channels == nullptr) return noErr;
    const SInt32 pageBytes = bitsPerEvent * std::max<SInt32>(kPackedPageBytes / bitsPerEvent, 1);
    std::vector<SInt32> widths(static_cast<size_t>(n));
    for (SInt32 k = 0; k < n; ++k) widths[static_cast<size_t>(k)] = std::clamp<SInt32>(GetParmBits(k), 0, 32);

    SAnimationCursor cursor(0, 0, 0, kReadingDataFileTitle);
    const SInt32 tickEvery = std::max<SInt32>(fNEvents / 50, 1);
    StDataPage page;
    UInt8* p = nullptr;
    UInt8* end = nullptr;
    SInt64 remaining = std::max<SInt64>(std::min<SInt64>(SInt64{fDataEnd} + 1, GetLength()) - fDataBegin, 0);
    UInt64 acc = 0;
    SInt32 accBits = 0;
    SInt32 j = 0;
    for (; j < fNEvents; ++j) {
        if (monitorReads && j % tickEvery == 0) cursor.DoTick(float(j) / float(fNEvents));
        bool complete = true;
        for (SInt32 k = 0; k < n && complete; ++k) {
            const SInt32 b = widths[static_cast<size_t>(k)];
            while (accBits < b) {
                if (p == end) {
                    const SInt32 want = static_cast<SInt32>(std::min<SInt64>(pageBytes, remaining));
                    const SInt32 got = want > 0 ? ReadDataPage(page.page, end, want) : 0;
                    remaining -= got;
                    p = page.page;
                    if (got <= 0) {
                        complete = false;
                        break;
                    }
                }
                acc |= UInt64{*p++} << accBits;
                accBits += 8;
            }
            if (!complete) break;
            const UInt64 mask = b >= 32 ? 0xFFFFFFFFull : ((UInt64{1} << b) - 1);
            if (channels[k]) channels[k][j] = static_cast<UInt16>(acc & mask);
            acc >>= b;
            accBits -= b;
        }
        if (!complete) break;
    }
    if (j < fNEvents) {
        NotifyAboutData(kNoticeNotEnoughEvents);
        fNEvents = j;
    }
    for (SInt32 k = 0; k < n; ++k)
        if (GParameter* parm = fParms[k]) parm->SetNumEvents(fNEvents);
    CountStatistic(kStatEvents, fNEvents);
    return noErr;
}

// ---- one-parameter histograms -----------------------------------------------------------------

SInt16 FCSStream::ReadUncorrelatedData()
{
    if (fNParms != 1 || fParms.GetCount() < 1 || fParms[0] == nullptr) return -1;
    GParameter* old = fParms[0];
    const SInt32 b = old->GetDataLength();
    if (b != 8 && b != 16 && b != 32) return -1;
    const SInt32 width = b / 8;
    SInt64 channelCount = old->GetDataRange(true);
    if (channelCount <= 0 || channelCount > kMaxHistogramChannels) channelCount = b == 8 ? 256 : kMaxHistogramChannels;
    // The counts must lie inside the DATA segment.
    const SInt64 available = std::max<SInt64>(std::min<SInt64>(SInt64{fDataEnd} + 1, GetLength()) - fDataBegin, 0);
    if (channelCount * width > available) return kFCSErrBadStructure;

    SetMarker(fDataBegin, streamFrom_Start);
    StDataPage page;
    UInt8* end = nullptr;
    const SInt32 got = ReadDataPage(page.page, end, static_cast<SInt32>(channelCount * width));
    if (got < channelCount * width) return kFCSErrBadStructure;
    const bool big = fByteOrder == orderBigEndian;
    std::vector<UInt32> counts(static_cast<size_t>(channelCount));
    SInt64 total = 0;
    for (SInt64 c = 0; c < channelCount; ++c) {
        const UInt8* v = page.page + c * width;
        UInt32 count = 0;
        for (SInt32 i = 0; i < width; ++i) count |= UInt32{v[big ? i : width - 1 - i]} << (8 * (width - 1 - i));
        counts[static_cast<size_t>(c)] = count;
        total += count;
    }
    if (total > INT32_MAX) return kFCSErrBadStructure;
    try {
        SMemoryManager::MemoryCheck(total * 2 + 102400);
    } catch (const LException& e) {
        return static_cast<SInt16>(e.GetErrorCode());
    }

    GParameter* parm = new GParameter(old, fSample);
    parm->SetDataLength(16);
    parm->SetDataRange(static_cast<UInt32>(channelCount));
    try {
        parm->CreateDataArray(static_cast<SInt32>(total));
    } catch (const LException& e) {
        delete parm;
        return static_cast<SInt16>(e.GetErrorCode());
    }
    UInt16* out = parm->GetDataPtr();
    SInt64 j = 0;
    for (SInt64 c = 0; c < channelCount; ++c)
        for (UInt32 i = 0; i < counts[static_cast<size_t>(c)]; ++i) out[j++] = static_cast<UInt16>(c);
    fNEvents = static_cast<SInt32>(total);
    if (fTarget) fTarget->histogramEvents = fNEvents;
    fParms[0] = parm;
    delete old;
    return noErr;
}

// ---- the system's text and real-number data files ---------------------------------------------

SInt16 FCSStream::ReadSpecialTextFile(bool real)
{
    if (fNParms <= 0 || fNEvents <= 0) return kFCSErrNoData;
    const SInt32 n = fNParms;
    const char* data = fFileText.Data();
    const SInt32 length = fFileText.Length();
    const SInt32 start = fDataTextPos > 0 ? fDataTextPos : 0;
    // $TOT is bounded by the event lines present before anything is allocated.
    {
        SInt32 lines = 0;
        bool blank = true;
        for (SInt32 i = start; i < length && lines < fNEvents; ++i) {
            const char c = data[i];
            if (c == '\r' || c == '\n') {
                if (!blank) ++lines;
                blank = true;
            } else if (c != ' ' && c != '\t') {
                blank = false;
            }
        }
        if (!blank && lines < fNEvents) ++lines;
        if (lines < fNEvents) {
            NotifyAboutData(kNoticeNotEnoughEvents);
            fNEvents = lines;
        }
        if (fNEvents <= 0) return kFCSErrNoData;
    }
    StUnlockParms unlock(fParms, n);
    std::vector<UInt16*> out(static_cast<size_t>(n), nullptr);
    try {
        for (SInt32 k = 0; k < n; ++k) {
            GParameter* parm = fParms[k];
            if (parm == nullptr) return kFCSErrNoData;
            parm->CreateDataArray(fNEvents);
            out[static_cast<size_t>(k)] = parm->Lock();
            if (out[static_cast<size_t>(k)] == nullptr) Throw_(memFullErr);
            if (real && parm->GetKind() != kParmDerived && parm->GetSample() != nullptr)
                parm->ReconfigureAttributes(true, false, -1);
        }
    } catch (const LException& e) {
        for (SInt32 k = 0; k < n; ++k)
            if (GParameter* p = fParms[k]) {
                p->Unlock();
                p->Purge();
            }
        return static_cast<SInt16>(e.GetErrorCode());
    }

    SInt32 pos = start;
    SString zText;
    StoreValue("ZeroDispersion", zText);
    const double z = zText.IsBlank() ? 0.0 : ParseReal(zText.Data(), zText.Data() + zText.Length());
    std::vector<float> lo(static_cast<size_t>(n)), hi(static_cast<size_t>(n));
    if (real && z != 0.0)
        for (SInt32 k = 0; k < n; ++k) {
            lo[static_cast<size_t>(k)] = fParms[k]->ScaleToFloatChannel(0.0);
            hi[static_cast<size_t>(k)] = fParms[k]->ScaleToFloatChannel(z);
        }

    SAnimationCursor cursor(0, 0, 0, kReadingDataFileTitle);
    const SInt32 tickEvery = std::max<SInt32>(fNEvents / 50, 1);
    SInt32 j = 0;
    while (j < fNEvents && pos < length) {
        SInt32 lineEnd = pos;
        while (lineEnd < length && data[lineEnd] != '\r' && data[lineEnd] != '\n') ++lineEnd;
        const char* p = data + pos;
        const char* e = data + lineEnd;
        pos = lineEnd + 1;
        // Blank lines are not events.
        bool blank = true;
        for (const char* q = p; q < e && blank; ++q) blank = *q == ' ' || *q == '\t';
        if (blank) continue;
        if (monitorReads && j % tickEvery == 0) cursor.DoTick(float(j) / float(fNEvents));
        for (SInt32 k = 0; k < n; ++k) {
            const char* f = p;
            while (p < e && *p != '\t') ++p;
            const char* fe = p;
            if (p < e) ++p;
            UInt16 c = 0;
            if (!real) {
                c = static_cast<UInt16>(std::min<UInt32>(ParseUnsigned(f, fe), 0xFFFF));
            } else {
                const double x = f < fe ? ParseReal(f, fe) : 0.0;
                if (x == 0.0 && z != 0.0) {
                    const double l = lo[static_cast<size_t>(k)], h = hi[static_cast<size_t>(k)];
                    double v = std::trunc(NormRand((l + h) / 2, (h - l) / 6));
                    if (!(v > 0)) v = 0;
                    if (v > 2 * h) v = std::trunc(2 * h);
                    c = static_cast<UInt16>(std::min(v, 65535.0));
                } else {
                    fParms[k]->Convert32BitValue(x, c);
                }
            }
            out[static_cast<size_t>(k)][j] = c;
        }
        ++j;
    }
    if (j < fNEvents) {
        NotifyAboutData(kNoticeNotEnoughEvents);
        fNEvents = j;
    }
    for (SInt32 k = 0; k < n; ++k) fParms[k]->SetNumEvents(fNEvents);
    CountStatistic(kStatEvents, fNEvents);
    return noErr;
}

// ---- DATA for a sample that holds its keywords ------------------------------------------------

SInt16 FCSStream::ParseDataOnly(SInt32 events, SInt16 nParms, TSArray<GParameter*>& parms, SInt16 maskCount,
                                bool reconfigure)
{
    fNParms = std::max<SInt16>(nParms, 0);
    fNEvents = std::max<SInt32>(events, 0);
    for (SInt32 i = 0; i < fNParms; ++i) fParms[i] = i < parms.GetCount() ? parms[i] : nullptr;

    SInt16 result = noErr;
    UInt8 first[8] = {0};
    SetMarker(0, streamFrom_Start);
    SInt32 count = 8;
    if (GetBytes(first, count) != noErr || count < 8) result = kFCSErrNotFCS;
    if (result == noErr) {
        if (first[0] == 'F' && first[1] == 'C' && first[2] == 'S') {
            SetMarker(0, streamFrom_Start);
            ReadFCSHeader(0);
            // The layout of the DATA as the sample's stored keywords give it.
            if (FFCSHeader* kept = fTarget != nullptr ? fTarget->storedKeywords : nullptr) {
                SString value;
                if (kept->GetKeywordValue(SString("$BYTEORD"), value, false)) SetByteOrder(value);
                for (const char* key : {"$DATATYPE", "$BEGINDATA", "$ENDDATA"})
                    if (kept->GetKeywordValue(SString(key), value, false)) HandleStdKey(SString(key), value);
            }
        } else if (std::memcmp(first, "DATA", 4) == 0) {
            fDataBegin = 4;
            fDataEnd = GetLength();
        } else {
            fDataBegin = first[2] + 256 * first[3];
            fDataEnd = GetLength();
        }
        result = CheckSegmentOffsets(true);
    }
    SInt16 notice = kNoticeNoMemoryForFCS;
    if (result == noErr) {
        BoundEventCount();
        const SInt64 m = maskCount < 8 ? 1 : maskCount < 16 ? 2 : (maskCount / 32 + 1) * 4;
        const SInt64 needed = SInt64{fNEvents} * StoreBytesPerEvent() + SInt64{fNEvents} * m + 102400;
        try {
            if (needed > PhysicalMemoryBytes()) Throw_(memFullErr);
            SMemoryManager::MemoryCheck(needed);
        } catch (const LException& e) {
            result = static_cast<SInt16>(e.GetErrorCode());
        }
    }
    if (result == noErr) {
        notice = kNoticeFCSDataError;
        result = ReadFCSData(true, reconfigure);
    }
    if (result != noErr && result != kFCSErrReported) NotifyReadFailure(notice, result);
    Close();
    // The caller keeps its parameters.
    for (SInt32 i = 0; i < fNParms && i < fParms.GetCount(); ++i) fParms[i] = nullptr;
    fNParms = 0;
    return result;
}

SInt32 FCSStream::ReadDataPage(UInt8*& page, UInt8*& end, SInt32 bytes)
{
    if (bytes <= 0) {
        end = page;
        return 0;
    }
    if (page == nullptr) {
        page = reinterpret_cast<UInt8*>(NewPtrClear(bytes));
        ThrowIfNil_(page);
    }
    SInt32 got = ReadData(page, bytes);
    end = page + got;
    return got;
}
