#pragma once
// Decoding of FCS DATA buffers into the 16-bit channel arrays of a sample's
// parameters, on the worker pool (worker function 2). The reader cuts the
// DATA segment into buffers of whole events, describes each in an
// MP_ReadData record and posts it; the worker converts every value of its
// buffer and marks the buffer's slot free.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <vector>

struct UnmappedLargeBlock;

class FSample;
class GParameter;
class FCSScaleLookup;
struct PCEEntry;

// The record handed to the compensation worker (function 1), embedded in
// each MP_ReadData. The decoder uses only fFirstEvent and fLastEvent.
struct MP_CompData {
    SInt32 iThread = -1;          // worker slot of the compensation step; -1 until queued
    SInt32 mode = 0;
    SInt32 fFirstEvent = 0;       // index of the piece's first event in the sample
    SInt32 fLastEvent = -1;       // index of its last event, inclusive
    SInt32 rows = 0;
    SInt32 columns = 0;
    UInt8 randomize = 0;          // QY_RandomizeChannelValues
    UInt8 eventByEvent = 0;       // 1: LU events solved one at a time (the reference)
    void* matrix = nullptr;
    void* solver = nullptr;
    void* sourceParms = nullptr;
    void* compParms = nullptr;
    const void* outputPlans = nullptr;   // CompOutputPlans made once for every piece, or null
    // The scales of the inputs and outputs as the calling thread read them
    // (TakeCompScales), for pieces that run while it goes on; null: each
    // piece reads the parameters.
    const void* scales = nullptr;
};

// Conversion of a wide value into a channel (GParameter's fLogConversion).
enum : SInt32 {
    kConvertOnScale = 1,          // through the parameter's table or log/linear scale
};

// One DATA buffer for worker function 2. The reader fills every field
// before posting; the worker writes only the scratch arrays, the channel
// arrays for events fFirstEvent .. fLastEvent, fDecoded and *fBufferFree.
struct MP_ReadData {
    SInt32* fEventsPosted = nullptr;       // reader's bookkeeping
    UInt8* fBufferFree = nullptr;          // the slot's free flag: set to 1 when done
    UInt8 fDecoded = 0;                    // 1 once decoded
    UInt8* fData = nullptr;                // first value of the first event
    SInt32 fByteCount = 0;                 // bytes in the buffer
    UInt8 fDataType = 1;                   // 1 "I", 2 "F", 3 "D", 4 "A"
    TSArray<GParameter*>* fParms = nullptr;
    TSArray<UInt16*>* fChannels = nullptr; // locked channel arrays, one per parameter
    StPtrTNoCheck<UInt32>* fMasks = nullptr;
    TSArray<SInt32>* fBits = nullptr;      // $PnB
    TSArray<SInt32>* fRanges = nullptr;    // channel range of each parameter, as checked by the reader
    UInt8 fByteOrder = 2;                  // 1 big-endian, 2 little-endian, 3 PDP-11 (3,4,1,2)
    TSArray<SInt16>* fBytesPerValue = nullptr;  // 1, 2, 3, 4; 8 for "D"; digits for "A"
    SInt32 fNParms = 0;
    MP_CompData fComp;                     // fFirstEvent / fLastEvent: the buffer's events
    float fCXPFactor = 1.0f;
    // Scratch of the buffer's slot (fNParms entries each), filled by the worker.
    PCEEntry** fTables = nullptr;
    UInt8* fUseTable = nullptr;
    double* fChannelRanges = nullptr;
    double* fDecades = nullptr;
    double* fLogOffsets = nullptr;
    double* fGains = nullptr;
    UInt8* fLogFlags = nullptr;
    SInt32* fShifts = nullptr;
    SInt32* fConvModes = nullptr;
    // Fast table conversions of the read (fNParms entries, null where none);
    // optional, and used only while they match the parameter's table.
    const FCSScaleLookup* const* fLookups = nullptr;
    // 1: the reader filled the scratch already (FCSFillDecodeScratch), so
    // the worker reads no parameter and no shared table while it runs.
    UInt8 fScratchFilled = 0;
    // A read ahead's bytes are read by the worker itself when fReadFile is
    // a descriptor: fByteCount bytes at fReadAt into fData. fReadFailed: 1
    // when they could not all be read (the buffer is then not decoded).
    int fReadFile = -1;
    SInt32 fReadAt = 0;
    UInt8 fReadFailed = 0;
    // The next buffer of the same read for the same worker (a read ahead's
    // buffers decoded one after another, a file a worker), or null.
    MP_ReadData* fNext = nullptr;
    // 1: the worker compensates the buffer's events (fComp, its scales taken
    // beforehand) as soon as they are decoded: a read ahead's compensation
    // is done with its decoding, not when the events are wanted.
    UInt8 fCompensate = 0;
    // Optional, for events of 32-bit words only (FCSDecodesWordEvents):
    // per parameter null, or where each event's word is left as decoded
    // (integers masked, reals as read), at the event's index: a column
    // made again after the decode then reads no DATA. Only while a column's
    // channels stay below fKeepBelow: one whose channels in a block reach it
    // is marked in fKeepStopped (per parameter, shared by the read's
    // buffers) and its words are no longer left.
    UInt8* const* fKeepWords = nullptr;
    UInt8* fKeepStopped = nullptr;
    UInt16 fKeepBelow = 0;
    // Optional with fKeepWords (a read that does not compensate as it
    // decodes): a kept column whose channels are its words shifted is not
    // made channels while its words show it below fKeepBelow (a power of
    // two). Their bits are or-ed into fKeepUsed (per parameter, shared),
    // and fKeepDeferredTo (per parameter, this buffer's) ends the buffer's
    // first events left so; a column stopped later has those made from its
    // words once the read's buffers are decoded (FCSKeptWordChannels).
    UInt32* fKeepUsed = nullptr;
    SInt32* fKeepDeferredTo = nullptr;
    // Arrays of the read left unmapped, mapped by the worker before it
    // decodes (the first buffer of a read ahead); null when none.
    const UnmappedLargeBlock* fUnmapped = nullptr;
    size_t fUnmappedCount = 0;
};

// The highest of count channels, looked at a block of vectors at a time on
// the widest vector instructions the processor has, and no further than
// the first block that reaches enough.
UInt16 FCSHighestChannel(const UInt16* channels, SInt32 count, UInt16 enough);

// Whether the decoder turns events of this layout into columns of 32-bit
// words (every value a 32-bit integer or real, in a byte order other than
// PDP-11's, at least four of them): then it can leave the words where
// MP_ReadData::fKeepWords says.
bool FCSDecodesWordEvents(UInt8 dataType, UInt8 byteOrder, SInt32 nParms, const SInt16* bytesPerValue);

// Column k's channels of count events made from the words the decoder left
// of them (MP_ReadData::fKeepDeferredTo), as the record's decode makes them.
void FCSKeptWordChannels(const MP_ReadData& record, SInt32 k, const UInt8* words, SInt32 count, UInt16* out);

// Fills the record's scratch from the parameters as worker function 2 would,
// with the tables pointing at copies of the parameters' shared entries
// (tableCopies: fNParms of them, taken beforehand; the read's lookups built
// on the same copies): for a decode that runs while the main thread goes
// on, when the shared tables may move. Main thread only.
void FCSFillDecodeScratch(MP_ReadData& record, PCEEntry* tableCopies);

// The mask of valid bits for a range: 2^k - 1 for the smallest 2^k not
// below the range; all 32 bits for a range of 0 or of 2^31 and more.
UInt32 FCSValueMask(SInt32 range);

// The channel of a real value through a lookup table whose parameter has
// `range` channels: the table's search, rounded and pinned as the decoder
// converts values. Values from integers are rounded to float first by the
// caller.
UInt16 FCSTableChannel(const PCEEntry& table, double range, double x);

// The 32-bit path of FCSScaleLookup: buckets of an order-preserving key of
// a float's bit pattern (magnitudes below the least one of an interval
// start folded together), fine enough that a bucket holds at most one
// start. A bucket gives the key of its start and the channels below and
// from it, so one load and one comparison decide.
struct FCSFloatBuckets {
    static constexpr SInt32 kNoStart = 0x7FFFFFFF;       // above every value's key
    static constexpr SInt32 kManyStarts = -0x7FFFFFFF - 1; // the double path decides

    const SInt32* starts = nullptr;   // key of the start inside each bucket
    const SInt32* channels = nullptr; // channel below it | channel from it << 16
    SInt32 base = kNoStart;           // keys below it (and NaN) take channel 0
    UInt32 shift = 0;
    UInt32 last = 0;
    SInt32 foldLow = -2, foldHigh = 1;            // keys of minus and plus the least magnitude
    SInt32 foldNegative = -1, foldPositive = 0;   // the keys of the magnitudes between
    SInt32 foldDown = 0;                          // taken off the keys from foldHigh up

    // Order-preserving key of a float over the values other than NaN; -0
    // takes the key of 0.
    static SInt32 Key(float x)
    {
        const SInt32 u = std::bit_cast<SInt32>(x + 0.0f);
        return u ^ ((u >> 31) & 0x7FFFFFFF);
    }
    SInt32 Fold(SInt32 key) const
    {
        const SInt32 tiny = key >= 0 ? foldPositive : foldNegative;
        return key >= foldHigh ? key - foldDown : key > foldLow ? tiny : key;
    }
    // The channel, or -1 where the double path decides.
    SInt32 Channel(float x) const
    {
        const SInt32 key = Fold(Key(x));
        const UInt32 b = std::min((static_cast<UInt32>(key) - static_cast<UInt32>(base)) >> shift, last);
        const SInt32 start = starts[b];
        const UInt32 pair = static_cast<UInt32>(channels[b]);
        if (start == kManyStarts) [[unlikely]]
            return -1;
        const UInt32 c = key >= start ? pair >> 16 : pair & 0xFFFF;
        return key >= base && x == x ? static_cast<SInt32>(c) : 0;
    }
};

// The first of n 16-bit integers stride bytes apart from src (stride at
// most a few hundred bytes), the two bytes of each swapped when asked,
// masked, into out, a whole vector at a time on the widest vector
// instructions the processor has (on a little-endian host); the count done,
// the rest is the caller's. Reads four bytes at each value: the last value
// must lie two bytes or more before the buffer's end.
SInt32 FCSWordColumn(const UInt8* src, SInt64 stride, SInt32 n, bool swap, UInt16 mask, UInt16* out);

// The m events of `words` 32-bit words each at src turned into columns of
// outStride values: word k of event i, its bytes reversed when swap, goes
// to position k * outStride + i. With masks, masked with masks[k] into ints
// and, when reals is given, also into reals as the 32-bit real nearest the
// masked word taken as a signed integer; without, into reals as the 32-bit
// real of its bits. Reads only the m events' bytes.
void FCSWordColumns(const UInt8* src, SInt32 words, SInt32 m, bool swap, const UInt32* masks, UInt32* ints,
                    float* reals, SInt32 outStride);

// n 32-bit words a stride apart from src, their bytes reversed when swap,
// masked, into out side by side, gathered a whole vector at a time on the
// widest vector instructions the processor has; the count done, the rest
// is the caller's. Reads only the four bytes of each word.
SInt32 FCSStridedWords(const UInt8* src, SInt64 stride, SInt32 n, bool swap, UInt32 mask, UInt32* out);

// The channels of n integers masked and shifted right by shift (0 .. 31),
// cut to 16 bits, on the widest vector instructions the processor has.
void FCSMaskedWordChannels(const UInt32* x, SInt32 n, UInt32 mask, SInt32 shift, UInt16* out);

// The bits of the largest of n words, on the widest vector instructions
// the processor has: integers or-ed and masked; reals (their bits) the
// truncation of the largest above 0 as a 32-bit integer, 2^31 and above
// as 2^31, NaN left out, 0 when none lies above 0. With copy, the words are
// also copied there as they are read. With enough (a power of two), the
// scan may stop once the bits reach it, answering enough.
UInt32 FCSWordsUsedBits(const UInt32* x, SInt32 n, bool real, UInt32 mask, UInt32* copy = nullptr,
                        UInt32 enough = 0);

// FCSFloatBuckets::Channel of n values on the widest vector instructions
// the processor has; false when some value needs the double path (its
// channel is then left to the caller).
bool FCSFloatChannels(const FCSFloatBuckets& buckets, const float* x, SInt32 n, UInt16* out);

// The channels of n 32-bit reals on no scale, on the widest vector
// instructions the processor has: truncated, shifted right by shift (0 ..
// 31) and pinned to top (at most 65535); 0 for values not above 0 and NaN,
// top from 2^31 up.
void FCSFloatTruncChannels(const float* x, SInt32 n, SInt32 shift, UInt32 top, UInt16* out);

// FCSTableChannel made cheap for the millions of values of one read. Between
// two consecutive distinct table values the search compares against, every
// comparison and so the channel are the same. 32-bit reals (and integers,
// which the decoder rounds to them) go through FCSFloatBuckets; doubles find
// their interval through an index on the top bits of a key of theirs and a
// short branchless search, built on their first use. What is built depends
// only on the table values the search can reach, the stride and the ranges,
// and is shared by lookups of equal ones (FCSScaleLookups keeps it between
// reads).
class FCSScaleLookup {
public:
    // The conversions of equal table values, strides and ranges.
    class Core;

    FCSScaleLookup(const PCEEntry& table, double range);
    // Bound to this table, converting through conversions already built for
    // equal values (a Core of CoreFor's answer).
    FCSScaleLookup(const PCEEntry& table, double range, std::shared_ptr<const Core> core);
    // Built for this table and range (the table unchanged since).
    bool Matches(const PCEEntry* table, double range) const;
    UInt16 Channel(double x) const;
    UInt16 Channel(float x) const
    {
        const SInt32 c = fFloat.Channel(x);
        return c >= 0 ? static_cast<UInt16>(c) : Channel(static_cast<double>(x));
    }
    void Channels(const float* x, SInt32 n, UInt16* out) const;
    // Distinct values the intervals start at.
    SInt32 IntervalCount() const;
    // Buckets of the 32-bit path.
    SInt32 BucketCount() const;
    const std::shared_ptr<const Core>& GetCore() const { return fCore; }
    // Whether a core serves this table and range: its values, stride and
    // ranges equal.
    static bool CoreServes(const Core& core, const PCEEntry& table, double range);
    // Bytes a core holds.
    static SInt64 CoreBytes(const Core& core);

private:
    const PCEEntry* fTable;
    const double* fValues;
    SInt32 fStride;
    UInt32 fTableRange;
    double fRange;
    std::shared_ptr<const Core> fCore;
    FCSFloatBuckets fFloat;   // the core's, copied for the inline path
};

// The lookups of one read, built on the reading thread before any record is
// posted: one for each parameter converted through a table when the read has
// events; parameters of equal table and range share one.
class FCSScaleLookups {
public:
    // ranges as the records get them (FCSStream's checked channel ranges).
    // tableCopies (nParms, optional): copies of the parameters' shared
    // tables that the records read instead (FCSFillDecodeScratch).
    void Build(TSArray<GParameter*>& parms, TSArray<SInt32>& ranges, SInt32 nParms, SInt32 events,
               const PCEEntry* tableCopies = nullptr);
    const FCSScaleLookup* const* Get() const { return fByParm.empty() ? nullptr : fByParm.data(); }
    // Conversions are kept between reads for tables of equal values (at
    // most kKeptLookupBytes of them, the least recently used going first).
    static constexpr SInt64 kKeptLookupBytes = 32 * 1024 * 1024;
    // While off, reads build none and every value takes the table's search:
    // the reference the tests compare the lookups with. Main thread only.
    static void SetEnabled(bool enabled);

    // Forgets the conversions kept between reads.
    static void ClearKept();

private:
    std::vector<std::unique_ptr<FCSScaleLookup>> fOwned;
    std::vector<const FCSScaleLookup*> fByParm;
};

// Worker function 2: decodes the record's events, then sets fDecoded and the
// slot's free flag; then the same for each record chained after it (fNext).
// Never throws; answers false only for a record it cannot decode (no arrays,
// or its bytes not all read), having still set both flags.
bool MP_ProcessData(void* record, MPProgress& progress, SInt32 workerNumber);

// Registers worker function 2; the shell and the tests call it at start-up.
void RegisterFCSWorkerFunctions();

// Scratch storage for the scale settings of slots x parameters, shared out
// to the records of each slot.
class FCSDecodeScratch {
public:
    FCSDecodeScratch(SInt32 slots, SInt32 nParms);
    bool IsValid() const { return fValid; }
    // Points the record's scratch arrays at the slot's share.
    void Assign(MP_ReadData& record, SInt32 slot);

private:
    SInt32 fSlots, fNParms;
    bool fValid = false;
    // One block (every read makes one of these) cut into the arrays below,
    // the eight-byte items first.
    StPtrTNoCheck<double> fBlock;
    PCEEntry** fTables = nullptr;
    double *fChannelRanges = nullptr, *fDecades = nullptr, *fLogOffsets = nullptr, *fGains = nullptr;
    SInt32 *fShifts = nullptr, *fConvModes = nullptr;
    UInt8 *fUseTable = nullptr, *fLogFlags = nullptr;
};

// What the reader needs of the compensation subsystem to compensate each
// decoded buffer while later buffers are read (worker function 1 takes the
// record's fComp). The default works through the sample's own preparation.
class IReadCompensationService {
public:
    virtual ~IReadCompensationService() = default;
    // The sample has a compensator (FSample::GetCompensatorID not 0).
    virtual bool HasCompensator(FSample* sample) = 0;
    // FSample::PreCompensate: fills the settings every record copies;
    // throws to switch compensation off.
    virtual void PreCompensate(FSample* sample, MP_CompData& setup, SInt32 slots) = 0;
    // Points each compensated sample parameter at the event storage of the
    // stream parameter of its name; false when one has no match (the caller
    // shows notice 181 and clears the links).
    virtual bool LinkParameters(FSample* sample, TSArray<GParameter*>& streamParms) = 0;
    virtual void ClearLinks(FSample* sample) = 0;
    virtual void ReleaseCompStructures(FSample* sample, MP_CompData& setup) = 0;
    virtual void SetCompensated(FSample* sample) = 0;
};
using ReadCompensationService = ServiceSlot<IReadCompensationService>;
