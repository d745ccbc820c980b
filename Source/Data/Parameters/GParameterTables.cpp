// Lookup tables of GParameter and the conversions that read them.
#include "Source/Data/Parameters/GParameter.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Parameters/ParameterPopulationWork.h"
#include "Source/Data/Parameters/ParameterSampleWork.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Converts between channels and scale values through lookup tables shared by reference count in
// gPCETables, or by formula when a parameter holds no table. CreatePCETable binds a parameter to
// an entry: one FindPCETable finds, or a new one whose values are handed in, come from a
// calibration table or a table made lately, or are computed as powers of ten. While fHasPCETable
// is set, the conversions read the entry at fPCEIndex. DeletePCETable gives the entry back, and
// its last user clears it. Entries are made on the main thread from the parameter's scale fields,
// so these must be set first; ModifyPCETable rebuilds after a change.
const char kGParameterTablesFile[] = "Source/Data/Parameters/GParameter";

// Entries of calibration tables carry this time, because FindPCETable accepts such a table only
// when both its number and its workspace time match. Without a sample the time is 0.
UInt32 WorkspaceTimeOf(FSample* sample)
{
    return sample != nullptr ? ParameterSampleWork::Get().WorkspaceTime(*sample) : 0;
}


// Plain tables made lately, by their scale: a sample read again makes the
// same tables, and their powers of ten cost more than reading a small file.
// An entry of the shared array made again from one of them reads its values
// and dither in place (nobody writes a table once made): users counts those
// entries, and a table in use is never dropped. Main thread only, as the
// tables.
struct MadeTable {
    UInt32 decades = 0;   // the bits of the float
    UInt32 range = 0;
    UInt64 offset = 0;    // the bits of the double
    SInt32 step = 0;
    std::vector<double> values, dither;
    UInt64 lastUse = 0;
    SInt32 users = 0;
    UInt64 serial = 0;   // the entries' that read its values
};
constexpr size_t kMadeTablesKept = 16;

struct MadeTables {
    std::vector<MadeTable> tables;
    UInt64 clock = 0;

    // An entry's values given back: true when they were a made table's.
    bool Release(const double* values)
    {
        // An entry is known by the address of its values. A vector keeps its block when its
        // MadeTable is moved, so the addresses held by entries survive growth and erasure in the
        // list.
        for (MadeTable& t : tables)
            if (t.users > 0 && t.values.data() == values) {
                --t.users;
                return true;
            }
        return false;
    }

    // Scales are compared by their bits, so only an identical decades and offset match. A hit
    // renews lastUse but not users, which the caller raises once its entry is really made. The
    // pointer holds until the next Keep, which may move the elements.
    MadeTable* Find(float decades, UInt32 range, double offset, SInt32 step)
    {
        for (MadeTable& t : tables)
            if (t.decades == std::bit_cast<UInt32>(decades) && t.range == range &&
                t.offset == std::bit_cast<UInt64>(offset) && t.step == step) {
                t.lastUse = ++clock;
                return &t;
            }
        return nullptr;
    }
    // Copies values and dither, so the entry that supplied them still owns its own blocks. count
    // must cover both ends of the scale, that is range / step + 1.
    void Keep(float decades, UInt32 range, double offset, SInt32 step, const double* values, SInt32 count,
              const double* dither)
    {
        if (tables.size() >= kMadeTablesKept) {
            // The least recently used of those no entry reads; when every
            // one is read, the new table is not kept.
            auto oldest = tables.end();
            for (auto t = tables.begin(); t != tables.end(); ++t)
                if (t->users == 0 && (oldest == tables.end() || t->lastUse < oldest->lastUse)) oldest = t;
            if (oldest == tables.end()) return;
            tables.erase(oldest);
        }
        tables.push_back(MadeTable{std::bit_cast<UInt32>(decades), range, std::bit_cast<UInt64>(offset), step,
                                   std::vector<double>(values, values + count),
                                   std::vector<double>(dither, dither + gRandValues), ++clock, 0, NextPCESerial()});
    }
};

MadeTables& Made()
{
    // Never destroyed: parameters that outlive it at exit still give their
    // tables back.
    static MadeTables* const sMade = new MadeTables;
    return *sMade;
}

// The dither steps of a scale, by its decades and range: tables whose
// values come from a calibration table make them afresh on every read
// otherwise. Main thread only, as the tables.
struct MadeDither {
    UInt32 decades = 0;   // the bits of the float
    UInt32 range = 0;
    std::vector<double> steps;
};
constexpr size_t kMadeDitherKept = 16;

// The list drops its first element when full, and both that and growth move the others. The
// returned reference is therefore good only until the next call, and CreatePCETable copies the
// steps at once.
const std::vector<double>& DitherFor(float decades, UInt32 range)
{
    static std::vector<MadeDither> sMade;
    for (const MadeDither& d : sMade)
        if (d.decades == std::bit_cast<UInt32>(decades) && d.range == range) return d.steps;
    if (sMade.size() >= kMadeDitherKept) sMade.erase(sMade.begin());
    MadeDither made{std::bit_cast<UInt32>(decades), range, std::vector<double>(static_cast<size_t>(gRandValues))};
    for (SInt32 k = 0; k < gRandValues; ++k) {
        // Step k is the factor that moves a value k/256 of a channel up a log scale. With 4
        // decades over 1024 channels, k = 128 gives the exponent 0.00195 and a factor of about
        // 1.0045, half a channel.
        const float exponent = (1.0f / 256.0f) * static_cast<float>(k) * decades / static_cast<float>(range);
        made.steps[static_cast<size_t>(k)] = std::pow(10.0, static_cast<double>(exponent));
    }
    sMade.push_back(std::move(made));
    return sMade.back().steps;
}

// Serials of entries reading a custom expansion, by the expansion's serial,
// the range and the stride (one set of values read one way): a sample read
// again makes the same entry. 0 for values of no known serial. Main thread
// only, as the tables.
struct CustomEntrySerialKept {
    UInt64 expansion = 0;
    UInt32 range = 0;
    SInt32 stride = 0;
    UInt64 serial = 0;
};
constexpr size_t kCustomEntrySerialsKept = 16;

UInt64 CustomEntrySerial(UInt64 expansion, UInt32 range, SInt32 stride)
{
    if (expansion == 0) return 0;
    static std::vector<CustomEntrySerialKept> sKept;
    static size_t sNext = 0;
    for (const CustomEntrySerialKept& k : sKept)
        if (k.expansion == expansion && k.range == range && k.stride == stride) return k.serial;
    const CustomEntrySerialKept made{expansion, range, stride, NextPCESerial()};
    if (sKept.size() < kCustomEntrySerialsKept) {
        sKept.push_back(made);
    } else {
        // Once full, the list is overwritten in turn from its start. A combination that was
        // dropped gets a new serial when it is asked for again, so its entry no longer counts as
        // the same.
        sKept[sNext] = made;
        sNext = (sNext + 1) % kCustomEntrySerialsKept;
    }
    return made.serial;
}

}  // namespace

// ---- the shared array ----

void GParameter::InitPCETables()
{
    if (gPCEInitialized) return;
    // The entry put in here holds no values, so it counts as free and the first table made can
    // take it.
    if (gPCETables.GetCount() == 0) {
        PCEEntry empty{};
        gPCETables.InsertItem(0, empty);
    }
    gPCEInitialized = true;
}

// Returns true with the index of a matching entry, else false with the place for a new one: the
// first free entry, or the count to append. The reference count is left to the caller in both
// cases.
bool GParameter::FindPCETable(SInt16& index)
{
    SInt32 firstFree = -1;
    const UInt32 wsTime = WorkspaceTimeOf(fSample);
    PCEEntry* e = gPCETables.GetData();
    const SInt32 n = gPCETables.GetCount();
    for (SInt32 i = 0; i < n; ++i) {
        if (e[i].pceValues == nullptr) {
            if (firstFree < 0) firstFree = i;
            continue;
        }
        // A calibration table dictates the scale, so a match also binds the entry and takes
        // decades and offset from it. A plain match needs neither, since its decades, range and
        // offset already equal the parameter's.
        if (fCalibrationTable > 0) {
            if (e[i].pceCalibrationTable == fCalibrationTable && e[i].pceWorkspaceTime == wsTime) {
                index = static_cast<SInt16>(i);
                fPCEIndex = index;
                DefineValuesFromTable();
                return true;
            }
        } else if (e[i].pceCalibrationTable == 0 && e[i].pceDecades == fDecades &&
                   e[i].pceRange == fRange && e[i].pceOffset == fLogOffset) {
            index = static_cast<SInt16>(i);
            return true;
        }
    }
    index = static_cast<SInt16>(firstFree >= 0 ? firstFree : n);
    return false;
}

void GParameter::IncrementPCETableRefCt(SInt16 index) { ++gPCETables.GetData()[index].pceRefCount; }

// Only counts: an entry that reaches 0 here keeps its values. Freeing them is done by
// DeletePCETable.
void GParameter::DecrementPCETableRefCt(SInt16 index) { --gPCETables.GetData()[index].pceRefCount; }

// The pointer leads into the shared array and may go stale when the array grows, so it should not
// be kept across the making of a table.
PCEEntry* GParameter::GetPCETable(bool& has)
{
    has = fHasPCETable != 0;
    if (!has || fPCEIndex < 0 || fPCEIndex >= gPCETables.GetCount()) {
        has = false;
        return nullptr;
    }
    return &gPCETables.GetData()[fPCEIndex];
}

// Every early return before the entry is filled leaves fHasPCETable at 0, and the conversions then
// use the formulas. A parameter that already holds a table keeps it unchanged.
void GParameter::CreatePCETable(double* table, SInt32 stride)
{
    InitPCETables();
    if (fHasPCETable || !fLog || !gPreComputeExponential) return;
    if (table == nullptr && fRange > 65536) return;
    // The halving search in TableSearch reaches every step only when their number is a power of
    // two.
    if (fRange == 0 || !std::has_single_bit(fRange)) return;
    // Tables are shared with the workers: change them only while none runs.
    if (!PCEOnMainThread()) return;

    SInt16 index = 0;
    // A table handed in always gets an entry of its own; no matching one is looked for.
    if (table != nullptr) {
        index = -1;
        PCEEntry* e = gPCETables.GetData();
        for (SInt32 i = 0; i < gPCETables.GetCount(); ++i)
            if (e[i].pceValues == nullptr) {
                index = static_cast<SInt16>(i);
                break;
            }
        if (index < 0) index = static_cast<SInt16>(gPCETables.GetCount());
    } else if (FindPCETable(index)) {
        if (fCalibrationTable > 0) {
            // FindPCETable has bound the entry already.
            IncrementPCETableRefCt(index);
            fHasPCETable = 1;
            return;
        }
        IncrementPCETableRefCt(index);
        fPCEIndex = index;
        fHasPCETable = 1;
        return;
    }
    // fPCEIndex is an SInt16, so the last index ever used is 32766.
    if (index >= std::numeric_limits<SInt16>::max()) return;
    fPCEIndex = index;
    // A parameter read without a sample (a TEXT-only read) has no calibration
    // tables: its log scale is computed.

    double* values = nullptr;
    SInt32 step = 1;
    bool customValues = false;
    UInt64 customSerial = 0;
    MadeTable* made = nullptr;
    if (table != nullptr) {
        values = table;
        step = std::max<SInt32>(stride, 1);
    } else {
        if (fCalibrationTable > 0) {
            double* managed = nullptr;
            SInt32 managedStride = 0;
            if (fSample != nullptr &&
                ParameterSampleWork::Get().CustomTable(*fSample, static_cast<SInt32>(fRange), fCalibrationTable, managed,
                                                       managedStride, customSerial) &&
                managed != nullptr && managedStride > 0) {
                values = managed;
                step = managedStride;
                customValues = true;
            } else {
                // Without its calibration table the parameter becomes a plain one: the values are
                // computed below from its own decades and offset, and HasCustomLookup no longer
                // sees a calibration table.
                fCalibrationTable = 0;
            }
        }
        if (values == nullptr) {
            // Wide ranges are thinned to at most kPCEMaxSteps steps: a range four times that gets
            // step 4, and four neighbouring channels then share one value.
            step = fRange <= static_cast<UInt32>(kPCEMaxSteps) ? 1 : static_cast<SInt32>(fRange / kPCEMaxSteps);
            made = Made().Find(fDecades, fRange, fLogOffset, step);
            if (made != nullptr) {
                values = made->values.data();
            } else {
                // One more than the number of steps, because the value at the top of the range is
                // stored too. The conversions read it as v[n] to continue the scale upwards.
                const SInt32 count = static_cast<SInt32>(fRange / step) + 1;
                // Every step is written below: the block needs no clearing.
                values = reinterpret_cast<double*>(SMemoryManager::MyNewPtr(count * static_cast<SInt32>(sizeof(double))));
                if (values == nullptr) return;
                const float range = static_cast<float>(fRange);
                for (SInt64 c = 0; c <= static_cast<SInt64>(fRange); c += step) {
                    // With offset 1, 4 decades and range 1024, channel 512 has the exponent 2 and
                    // the value 100, and channel 1024 has 10000.
                    const float exponent = static_cast<float>(c) * fDecades / range;
                    values[c / step] = fLogOffset * std::pow(10.0, static_cast<double>(exponent));
                }
            }
        }
    }

    double* dither = nullptr;
    if (made != nullptr) {
        dither = made->dither.data();
    } else {
        dither = reinterpret_cast<double*>(SMemoryManager::MyNewPtr(gRandValues * static_cast<SInt32>(sizeof(double))));
        if (dither == nullptr) {
            // Custom values belong to their manager and must not be freed here. Others were
            // allocated above or handed in for the entry to own.
            if (!customValues) SMemoryManager::MyDisposePtr(values);
            return;
        }
        std::memcpy(dither, DitherFor(fDecades, fRange).data(), gRandValues * sizeof(double));
        if (table == nullptr && !customValues)
            Made().Keep(fDecades, fRange, fLogOffset, step, values, static_cast<SInt32>(fRange / step) + 1, dither);
    }

    // Taken only now that nothing can fail any more, so a failed allocation leaves no half-filled
    // entry. The made table's user is counted at the same point, to be matched by Release in
    // DeletePCETable.
    PCEEntry& e = gPCETables[index];   // grows the array when index is the count
    if (made != nullptr) ++made->users;
    e.pceValues = values;
    e.pceDither = dither;
    e.pceDecades = fDecades;
    e.pceRange = fRange;
    e.pceStride = step;
    e.pceOffset = fLogOffset;
    e.pceCalibrationTable = fCalibrationTable;
    e.pceWorkspaceTime = WorkspaceTimeOf(fSample);
    e.pceRefCount = 1;
    // Entries reading a made table's values share its serial.
    // Those reading a custom expansion share the serial of its values at
    // this range and stride.
    e.pceSerial = made != nullptr ? made->serial
                  : customValues  ? CustomEntrySerial(customSerial, fRange, step)
                                  : NextPCESerial();
    fHasPCETable = 1;
    if (table != nullptr || fCalibrationTable > 0) DefineValuesFromTable();
}

// Sets offset and decades from the values themselves, so that the formulas for channels beyond the
// table agree with it.
void GParameter::DefineValuesFromTable()
{
    if (fPCEIndex < 0 || fPCEIndex >= gPCETables.GetCount()) return;
    const PCEEntry& e = PCEEntryAt(fPCEIndex);
    if (e.pceValues == nullptr || e.pceStride <= 0) return;
    const SInt32 n = static_cast<SInt32>(e.pceRange / static_cast<UInt32>(e.pceStride));
    const double v0 = e.pceValues[0];
    const double vTop = e.pceValues[n > 0 ? n - 1 : 0];
    fLogOffset = v0;
    // A scale starting at 0 or below has no ratio to take, so its decades are those of the top
    // value plus one. Values from 1 to 10000 give 4 decades, values from -100 to 10000 give 5.
    fDecades = static_cast<float>(v0 > 0 ? std::log10(vTop / v0) : std::log10(vTop) + 1);
}

// With keepCustom a parameter on a calibration table keeps its binding, which is what Purge and
// FinishedStreaming want.
void GParameter::DeletePCETable(bool keepCustom)
{
    if (keepCustom && fCalibrationTable > 0) return;
    if (!fHasPCETable) return;
    fHasPCETable = 0;
    if (fPCEIndex < 0 || fPCEIndex >= gPCETables.GetCount()) return;
    PCEEntry& e = gPCETables.GetData()[fPCEIndex];
    if (--e.pceRefCount > 0) return;
    // Values and dither read in place from a made table stay with it.
    if (e.pceCalibrationTable > 0 || !Made().Release(e.pceValues)) {
        SMemoryManager::MyDisposePtr(e.pceDither);
        if (e.pceCalibrationTable <= 0)
            SMemoryManager::MyDisposePtr(e.pceValues);   // a custom table is its manager's
    }
    // The entry is emptied in place rather than removed, since other parameters hold their tables
    // by index. FindPCETable offers the empty place again.
    e = PCEEntry{};
}

// The old entry is released first, as CreatePCETable does nothing while a table is held. If the
// new scale allows no table, the parameter goes on with the formulas.
void GParameter::ModifyPCETable()
{
    if (!fHasPCETable) return;
    DeletePCETable(false);
    CreatePCETable(nullptr, 1);
}

void GParameter::FinishedStreaming()
{
    if (!gUseExactLogConversions) DeletePCETable(true);
}

void GParameter::CreateDataArray(SInt32 n)
{
    SParameter::CreateDataArray(n);
    CreatePCETable(nullptr, 1);
}

void GParameter::ReuseOrCreateDataArray(SInt32 n)
{
    // The array is kept only if its handle really holds 2 bytes for each of the n events; the
    // event count alone is not enough.
    if (fData == nullptr || n < 0 || n != fNumEvents ||
        GetHandleSize(reinterpret_cast<Handle>(fData)) != 2 * static_cast<SInt64>(n)) {
        CreateDataArray(n);
        return;
    }
    // The events are about to be overwritten, so what was found about their order no longer holds.
    fMonotonicChecked = 0;
    DeletePCETable(true);
    CreatePCETable(nullptr, 1);
}

void GParameter::Purge()
{
    SParameter::Purge();
    DeletePCETable(true);
}

SInt64 GParameter::GetSize()
{
    SInt64 size = SParameter::GetSize();
    bool has = false;
    const PCEEntry* e = GetPCETable(has);
    // A table shared by several parameters is counted for none of them, as purging one would not
    // free it. A sole user at range 1024 and stride 1 adds 1025 doubles, 8200 bytes, and the
    // dither.
    if (has && e->pceRefCount == 1 && e->pceStride > 0) {
        size += (static_cast<SInt64>(e->pceRange / static_cast<UInt32>(e->pceStride)) + 1) * sizeof(double);
        size += gRandValues * sizeof(double);
    }
    return size;
}

bool GParameter::HasCustomLookup()
{
    if (fCalibrationTable > 0) return true;
    // A computed table starts at the log offset, so a first value of 0 or below marks a scale that
    // is not purely logarithmic.
    return fHasPCETable && PCEEntryAt(fPCEIndex).pceValues[0] <= 0;
}

// ---- channel to scale ----

double GParameter::TableChannelToScale(const PCEEntry& e, SInt32 ch, bool randomize, bool pin,
                                       SInt32 eventIndex) const
{
    // Values are read in double precision, as ScaleToChannel compares them, so
    // that a channel's scale value converts back to the same channel.
    const SInt32 range = static_cast<SInt32>(e.pceRange);
    const SInt32 stride = e.pceStride;
    if (pin) ch = std::clamp(ch, 0, range);
    if (ch >= 0 && ch <= range) {
        // The dither is a factor, which on a log scale equals a shift by part of a channel. The
        // division by stride lets channels 8 to 11 of a stride of 4 all read value 2.
        const double f = randomize ? e.pceDither[eventIndex & gRVMask] : 1.0;
        return f * e.pceValues[ch / stride];
    }
    // Channels per decade, used to continue the scale beyond the table. With 256 per decade,
    // channel -256 gives a tenth of a positive first value, but ten times a negative one, so that
    // the scale keeps falling in both cases.
    const double h = static_cast<double>(fRange) / fDecades;
    if (ch < 0) {
        const double v0 = e.pceValues[0];
        const double a = std::fabs(static_cast<double>(ch)) / h;
        return v0 > 0 ? v0 * std::pow(10.0, -a) : v0 * std::pow(10.0, a);
    }
    const double vTop = e.pceValues[range / stride];
    return vTop * std::pow(10.0, static_cast<double>(ch - range) / h);
}

double GParameter::ChannelToScale(SInt32 ch, bool randomize, bool pin, SInt32 eventIndex)
{
    randomize = randomize && fDither;
    // A constant factor suits only a log scale; it would push negative values down instead of up.
    // Custom scales therefore add a random part of a channel, from 0 to 4095/4096, and
    // interpolate. Neither pin nor eventIndex plays a part on this path.
    if (randomize && HasCustomLookup()) {
        const UInt32 r = NextDitherRandom();
        return ChannelToScaleF(static_cast<float>(ch) + static_cast<float>(r & 0xFFF) / 4096.0f);
    }
    if (fHasPCETable) return TableChannelToScale(PCEEntryAt(fPCEIndex), ch, randomize, pin, eventIndex);
    double x = ch;
    if (randomize) x += static_cast<double>(eventIndex & gRVMask) / 256.0;
    return FormulaChannelToScale(x);
}

double GParameter::ChannelToScaleF(float x)
{
    if (!fHasPCETable) return FormulaChannelToScale(x);
    if (std::isnan(x)) return x;
    const PCEEntry& e = PCEEntryAt(fPCEIndex);
    // The upper limit leaves room for i + 1, which becomes 2147483647 at most and does not
    // overflow. NaN has already returned, since it has no integer to convert to.
    const double clamped = std::clamp(static_cast<double>(x), -2147483647.0, 2147483646.0);
    const SInt32 i = static_cast<SInt32>(std::trunc(clamped));
    const double a = TableChannelToScale(e, i, false, false, 0);
    const double b = TableChannelToScale(e, i + 1, false, false, 0);
    return a + (b - a) * (static_cast<double>(x) - i);
}

// ---- scale to channel ----

SInt32 GParameter::TableSearch(const PCEEntry& e, double x) const
{
    const SInt32 n = static_cast<SInt32>(e.pceRange / static_cast<UInt32>(e.pceStride));
    // Starts in the middle and halves the step, then corrects by one. With 8 steps and x between
    // v[5] and v[6], p goes 4, 6, 5 and the result is 5. The result runs from 0 to n - 1, so the
    // value at n is not compared.
    SInt32 p = n / 2;
    SInt32 step = p / 2;
    while (step > 0) {
        p += x >= e.pceValues[p] ? step : -step;
        step /= 2;
    }
    return x >= e.pceValues[p] ? p : p - 1;
}

SInt32 GParameter::ScaleToChannel(double x, bool pin)
{
    // A table narrower than the range is rebuilt on the main thread. Elsewhere it must stay as it
    // is, and the formula below is used instead.
    if (fHasPCETable && PCEEntryAt(fPCEIndex).pceRange < fRange && PCEOnMainThread()) ModifyPCETable();
    if (fHasPCETable && PCEEntryAt(fPCEIndex).pceRange >= fRange) {
        const PCEEntry& e = PCEEntryAt(fPCEIndex);
        const SInt32 n = static_cast<SInt32>(e.pceRange / static_cast<UInt32>(e.pceStride));
        const double* v = e.pceValues;
        if (!pin && (x < v[0] || x > v[n > 0 ? n - 1 : 0])) {
            // Unpinned values outside the table continue its scale. At range 1024 and 4 decades,
            // ten times v[n] gives channel 1280 and a tenth of a positive v[0] gives -256. From 0
            // down, a positive scale has no channel, hence minus infinity.
            const double perDecade = static_cast<double>(fRange) / fDecades;
            double c;
            if (x > v[n > 0 ? n - 1 : 0])
                c = fRange + perDecade * std::log10(x / v[n]);
            else if (v[0] > 0)
                c = x > 0 ? -perDecade * std::log10(v[0] / x) : -std::numeric_limits<double>::infinity();
            else
                c = -perDecade * std::log10(x / v[0]);
            return RoundChannel(c, false);
        }
        // Covers pinned values below the table too. The search needs x to be at least v[1], and it
        // keeps values above the top at step n - 1.
        if (n < 1 || x < v[1]) return 0;
        return e.pceStride * TableSearch(e, x);
    }
    double c;
    if (fLog)
        c = x > 0 ? std::log10(x / fLogOffset) * static_cast<float>(fRange) / fDecades : 0.0;
    else
        c = static_cast<double>(fGain) * x;
    return RoundChannel(c, pin);
}

// With a table the result is the start of a table step, without a fraction, and values outside the
// table stay at its ends. ScaleToDoubleChannel interpolates and extends instead.
float GParameter::ScaleToFloatChannel(double x)
{
    if (fHasPCETable) {
        const PCEEntry& e = PCEEntryAt(fPCEIndex);
        if (e.pceRange / static_cast<UInt32>(e.pceStride) < 1 || x < e.pceValues[1]) return 0.0f;
        return static_cast<float>(e.pceStride * TableSearch(e, x));
    }
    if (fLog && !(x > 0)) return 0.0f;   // no logarithm to take
    return static_cast<float>(FormulaScaleToChannel(x));
}

double GParameter::ScaleToDoubleChannel(double x)
{
    if (!fHasPCETable) {
        if (fLog && !(x > 0)) return 0.0;
        return FormulaScaleToChannel(x);
    }
    const PCEEntry& e = PCEEntryAt(fPCEIndex);
    const SInt32 stride = e.pceStride;
    const SInt32 n = static_cast<SInt32>(e.pceRange / static_cast<UInt32>(stride));
    const double* v = e.pceValues;
    const double perDecade = static_cast<double>(fRange) / fDecades;
    if (x > v[n > 0 ? n - 1 : 0]) return fRange + perDecade * std::log10(x / v[n]);
    if (x < v[0]) {
        if (v[0] > 0)
            return x > 0 ? -perDecade * std::log10(v[0] / x) : -std::numeric_limits<double>::infinity();
        return -perDecade * std::log10(x / v[0]);
    }
    if (n < 1 || x < v[1]) return 0.0;
    // The same halving as in TableSearch, written out because the final comparison also decides
    // which two neighbours to interpolate between.
    SInt32 p = n / 2;
    SInt32 step = p / 2;
    while (step > 0) {
        p += x >= v[p] ? step : -step;
        step /= 2;
    }
    if (x >= v[p]) {
        if (static_cast<UInt32>(p + 1) == fRange) return p;
        // The fraction is taken within a table step and then scaled: with stride 4 and x halfway
        // between v[10] and v[11] the channel is 42. Equal neighbours give the fraction 0 instead
        // of a division by zero.
        const double dv = v[p + 1] - v[p];
        return (p + (dv != 0 ? (x - v[p]) / dv : 0.0)) * stride;
    }
    const double dv = v[p] - v[p - 1];
    return (p - 1 + (dv != 0 ? (x - v[p - 1]) / dv : 0.0)) * stride;
}

// ---- grid lines ----

void GParameter::GetGridValues(float* values, SInt32 capacity, SInt32& count)
{
    // Lines are returned as fractions of the range, 0.5 being its middle, and count does not
    // exceed capacity.
    count = 0;
    if (capacity <= 0 || fRange == 0) return;
    const SInt32 range = static_cast<SInt32>(std::min<UInt32>(fRange, 0x7FFFFFFF));
    const double top = ChannelToScale(range, false, true);
    const double bottom = ChannelToScale(0, false, true);
    const float frange = static_cast<float>(fRange);
    // Custom scales get a line at zero if they reach below it, then powers of ten from the top
    // down. A top of 262144 starts at 100000. The lines end once one is no more than 0.02 of the
    // range above the first, where they would crowd together.
    if (HasCustomLookup()) {
        float first = 0.0f;
        if (bottom < 0) {
            first = static_cast<float>(ScaleToChannel(0.0, true)) / frange;
            values[count++] = first;
        }
        if (top > 0) {
            for (SInt32 p = static_cast<SInt32>(std::trunc(std::log10(top))); count < capacity; --p) {
                const float line = static_cast<float>(ScaleToChannel(std::pow(10.0, p), true)) / frange;
                if (!(line > first + 0.02f)) break;
                values[count++] = line;
            }
        }
        return;
    }
    if (fLog) {
        if (!(bottom > 0) || !(top > bottom)) return;
        double d = std::log10(top / bottom);
        double g = 1.0;
        // Brings the number of lines to between 2 and 6, with g as the decades from one to the
        // next: 8 decades give 4 lines two decades apart, 1 decade gives 2 lines half a decade
        // apart.
        while (d > 6) {
            d /= 2;
            g *= 2;
        }
        while (d < 2) {
            d *= 2;
            g /= 2;
        }
        count = std::min<SInt32>(capacity, static_cast<SInt32>(std::trunc(d)));
        const double lb = std::log10(bottom);
        // Truncation rounds towards zero, so negative logarithms are lowered by one first. The
        // loop adds g before each line: from 1 to 10000 the lines are at 10, 100, 1000 and 10000.
        double p = lb < 0 ? std::trunc((lb - 1) * g) / g : std::trunc(lb * g) / g;
        for (SInt32 i = 0; i < count; ++i) {
            p += g;
            values[i] = static_cast<float>(ScaleToChannel(std::pow(10.0, p), true)) / frange;
        }
        return;
    }
    ParameterPopulationWork::Get().LinearGridValues(bottom, top, values, capacity, count);
}
