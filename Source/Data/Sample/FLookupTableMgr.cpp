/*
 * Keeps calibration tables by name, each a list of channel and value pairs, and expands them into
 * arrays of doubles that a parameter can index directly. Tables come from callers, the binary
 * stream, XML or a custom text file, and nearly all pass through StoreTable, which replaces a
 * table of the same name in place. GetLookupTable builds an expansion when first asked and shares
 * it afterwards. Tables are numbered from 1, and parameters keep that number, so removing tables
 * means renumbering parameters. Replaced expansions move to fRetired instead of being freed, since
 * parameters may still point into them.
 */
#include "Source/Data/Sample/FLookupTableMgr.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/PCETables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr const char* kXMLCalibrationTables = "CalibrationTables";
constexpr const char* kXMLTable = "Table";
constexpr const char* kXMLName = "name";
constexpr const char* kXMLDecades = "biexponentialDecades";
constexpr const char* kXMLNegDecades = "biexponentialNegDecades";
constexpr const char* kXMLWidth = "biexponentialWidth";
constexpr const char* kCustomLookupFile = "Qyntel CustomLookup.txt";

// Format versions that change the binary form.
constexpr SInt32 kFirstVersionWithParameters = 110;
constexpr SInt32 kLastVersionWithLogValues = 63;
constexpr SInt32 kXMLLineLength = 80;
constexpr SInt32 kXMLSignificantFigures = 8;

// Never negative, so the size checks that compare against it also hold when the marker is past the
// end.
SInt32 LookupBytesLeft(const LStream& s) { return std::max<SInt32>(0, s.GetLength() - s.GetMarker()); }

// Keeps an expansion at 8192 entries or fewer: range 4096 has stride 1 and 4097 entries, range
// 10000 has stride 2 and 5001, and range 262144 has stride 64 and again 4097.
SInt32 LookupStrideFor(SInt32 range) { return range > 4096 ? range >> 12 : 1; }

// A decimal number as the C library's "%lf" reads it; no number reads as 0.
double LookupParseDouble(const char* begin, const char* end)
{
    // The characters between begin and end are not followed by a zero, which strtod needs, so they
    // are copied first.
    std::string text(begin, end);
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

FLookupTableMgr::FLookupTableMgr() = default;

FLookupTableMgr::~FLookupTableMgr() = default;

// Gives the number of the first match, counted from 1, or 0 for none. Names that differ in
// capitals alone name the same table.
SInt32 FLookupTableMgr::GetCalibrationTableIndex(const SString& name) const
{
    // Compared without hashing the name: it is usually made just for this
    // look-up, and its hash would cost more than the comparisons.
    // The same bytes are told at once; only others are compared capitalised.
    const SInt32 length = name.Length();
    const char* bytes = name.Data();
    for (size_t i = 0; i < fTables.size(); ++i) {
        const SString& t = fTables[i]->name;
        if (t.Length() != length) continue;
        const char* other = t.Data();
        if (std::memcmp(other, bytes, static_cast<size_t>(std::max<SInt32>(length, 0))) == 0 ||
            SString::CaselessEqual(other, bytes, length, length))
            return static_cast<SInt32>(i + 1);
    }
    return 0;
}

void FLookupTableMgr::GetTableName(SInt32 index, SString& out) const
{
    if (index >= 1 && index <= GetCalTableCount())
        out.Assign(fTables[index - 1]->name);
    else
        out.Clear();
}

void FLookupTableMgr::SetTableName(SInt32 index, const SString& name)
{
    if (index >= 1 && index <= GetCalTableCount()) fTables[index - 1]->name.Assign(name);
}

SInt32 FLookupTableMgr::AddCalibrationTable(const SString& name, float** pairs)
{
    return AddCalibrationTable(name, pairs, Biexponential());
}

SInt32 FLookupTableMgr::AddCalibrationTable(const SString& name, float** pairs, const Biexponential& parameters)
{
    std::vector<float> floats;
    if (pairs != nullptr && *pairs != nullptr) {
        // The count comes from the handle's size in bytes: 24 bytes are 6 floats, or 3 pairs. A
        // null handle stores a table without pairs, which has a name and a number but cannot be
        // expanded.
        const size_t n = static_cast<size_t>(GetHandleSize(reinterpret_cast<Handle>(pairs))) / sizeof(float);
        floats.assign(*pairs, *pairs + n);
    }
    return StoreTable(name, std::move(floats), parameters);
}

// A table of this name keeps its number and the spelling of its name, so parameters that refer to
// it stay right; a new one goes to the end and moves no other number.
SInt32 FLookupTableMgr::StoreTable(const SString& name, std::vector<float> floats, const Biexponential& parameters)
{
    const SInt32 existing = GetCalibrationTableIndex(name);
    if (existing == 0) {
        auto table = std::make_unique<Table>();
        table->name.Assign(name);
        table->pairs = std::move(floats);
        table->parameters = parameters;
        fTables.push_back(std::move(table));
        return GetCalTableCount();
    }
    Table& t = *fTables[existing - 1];
    t.pairs = std::move(floats);
    t.parameters = parameters;
    if (t.expanded) {
        // Parameters hold the expansion: a new one of the same size is
        // copied over it; one of another size cannot be, and is dropped.
        std::unique_ptr<double[]> fresh;
        SInt32 stride = 1;
        // Entries less one is the range asked for, so 4097 entries are refilled when the new pairs
        // end at channel 4096. An expansion has at most 8192 entries, and ranges up to 8191 have
        // stride 1, so fresh has exactly as many entries as are copied.
        if (CreateExpandedTable(fresh, existing, t.expandedEntries - 1, stride)) {
            std::copy(fresh.get(), fresh.get() + t.expandedEntries, t.expanded.get());
            // Entries reading these values get new serials, so conversions
            // kept for the old values are not matched.
            t.expandedSerial = NextPCESerial();
            PCEEntry* e = gPCETables.GetData();
            for (SInt32 i = 0; i < gPCETables.GetCount(); ++i)
                if (e[i].pceValues == t.expanded.get()) e[i].pceSerial = NextPCESerial();
        } else
            RetireExpansion(t);
        CalibrationTableChanged(existing);
    }
    return existing;
}

// Here no match is -1, not the 0 of GetCalibrationTableIndex. The pointer leads into the table
// itself: it survives the adding of other tables, but its contents change when the table is stored
// again, and it dangles once the table is removed.
SInt32 FLookupTableMgr::GetCalibrationTable(const SString& name, const std::vector<float>*& floats) const
{
    const SInt32 index = GetCalibrationTableIndex(name);
    floats = index > 0 ? &fTables[static_cast<size_t>(index - 1)]->pairs : nullptr;
    return index > 0 ? index : -1;
}

void FLookupTableMgr::DuplicateTable(const SString& source, const SString& target)
{
    const SInt32 index = GetCalibrationTableIndex(source);
    Assert_(index > 0);
    if (index <= 0) return;
    const Table& from = *fTables[static_cast<size_t>(index - 1)];
    // The pairs are copied for the call, and each table is its own heap object, so from stays
    // valid while StoreTable lets fTables grow.
    StoreTable(target, from.pairs, from.parameters);
}

void FLookupTableMgr::DuplicateTablesForMatrix(const SString& matrix, const SString& newMatrix)
{
    // The added space stops M1 from also matching the tables of M10. With matrix M1 and newMatrix
    // M2, the table "M1 FL1" is copied to "M2 FL1"; capitals count here, unlike in the look-up by
    // name.
    const std::string prefix = StdOfSString(matrix) + ' ';
    // Copying at once would append to fTables during the loop over it and invalidate its
    // iterators, so the names are gathered first.
    std::vector<std::pair<SString, SString>> copies;   // only the tables there now
    for (const auto& t : fTables) {
        const std::string name = StdOfSString(t->name);
        if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string renamed = StdOfSString(newMatrix) + name.substr(matrix.Length());
        copies.emplace_back(t->name, SString(renamed.c_str()));
    }
    for (const auto& [from, to] : copies) DuplicateTable(from, to);
}

Biexponential FLookupTableMgr::GetCalibrationParameters(SInt32 index) const
{
    if (index < 1 || index > GetCalTableCount()) return Biexponential();
    return fTables[index - 1]->parameters;
}

// Null for a number outside the list; otherwise a pointer into the table, valid as long as the
// table exists.
const std::vector<float>* FLookupTableMgr::GetTableFloats(SInt32 index) const
{
    if (index < 1 || index > GetCalTableCount()) return nullptr;
    return &fTables[index - 1]->pairs;
}

void FLookupTableMgr::CalibrationTableChanged(SInt32) {}

// ---- expanding ----------------------------------------------------------------------------

void FLookupTableMgr::Expand(const std::vector<float>& pairs, SInt32 range, SInt32 stride, double* out)
{
    // Needs at least one pair, with channels in rising order. CreateExpandedTable has checked that
    // the first channel is 0 and the last one is range.
    const size_t nPairs = pairs.size() / 2;
    const float* p = pairs.data();
    // Stays at the last pair at or below the current channel and moves forward alone, so the whole
    // expansion takes one pass over the pairs.
    size_t i = 0;
    // Counted in 64 bits, because adding stride near the top of the SInt32 range would overflow
    // before the loop could end.
    for (SInt64 c = 0; c <= range; c += stride) {
        const float fc = static_cast<float>(c);
        while (i + 1 < nPairs && p[2 * (i + 1)] <= fc) ++i;
        const float xi = p[2 * i], yi = p[2 * i + 1];
        float value = yi;
        // A channel that has its own pair takes that value unchanged, and so does the end of the
        // range; the others are interpolated between their two neighbours.
        if (fc != xi && c != range && i + 1 < nPairs) {
            const float x1 = p[2 * (i + 1)], y1 = p[2 * (i + 1) + 1];
            const float t01 = x1 != xi ? (fc - xi) / (x1 - xi) : 0.0f;
            // Two positive values are joined by a straight line in the logarithm: between (0, 1)
            // and (10, 100), channel 5 gives 10 to the power 1 = 10, where a linear step would
            // give 50.5.
            if (yi > 0 && y1 > 0) {
                const float l0 = std::log10(yi), l1 = std::log10(y1);
                value = std::pow(10.0f, l0 + t01 * (l1 - l0));
            } else if (yi < 0 && y1 < 0) {
                // The same for two negative values, worked on their sizes with the sign put back:
                // between (0, -100) and (10, -1), channel 5 gives -10.
                const float l0 = std::log10(-yi), l1 = std::log10(-y1);
                value = -std::pow(10.0f, l1 + (1.0f - t01) * (l0 - l1));
            } else {
                // A zero or a change of sign has no logarithm to follow, so the step is linear:
                // halfway from -5 to 15 is 5.
                value = yi + t01 * (y1 - yi);
            }
        }
        out[c / stride] = value;
    }
}

// Fails without touching values when the table has no pair, or its pairs do not run from channel 0
// to exactly range. The stride is set even then.
bool FLookupTableMgr::CreateExpandedTable(std::unique_ptr<double[]>& values, SInt32 index, SInt32 range, SInt32& stride)
{
    stride = LookupStrideFor(range);
    if (index < 1 || index > GetCalTableCount() || range < 0) return false;
    Table& t = *fTables[static_cast<size_t>(index - 1)];
    if (t.pairs.size() < 2) return false;
    const float target = static_cast<float>(range);
    // The last but one float is the channel of the final pair. It has to equal range exactly, so
    // one table serves one range here.
    if (t.pairs[t.pairs.size() - 2] != target) {
        // Perhaps written in the other byte order: a swapped copy replaces
        // the table only when it fits.
        std::vector<float> swapped(t.pairs);
        for (float& f : swapped) {
            UInt32 bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            bits = __builtin_bswap32(bits);
            std::memcpy(&f, &bits, sizeof bits);
        }
        if (swapped[swapped.size() - 2] != target) return false;
        // The swapped pairs are kept, so the table is in native order from now on and is also
        // written that way.
        t.pairs = std::move(swapped);
    }
    // Tables come from files: one that does not start at channel 0 has no
    // expansion.
    if (t.pairs[0] != 0.0f) return false;
    values = std::make_unique<double[]>(static_cast<size_t>(range / stride) + 1);
    Expand(t.pairs, range, stride, values.get());
    return true;
}

// Moves the array to fRetired without freeing it, so pointers handed out earlier still lead to
// valid memory. With expanded empty and no entries, the next GetLookupTable builds afresh.
void FLookupTableMgr::RetireExpansion(Table& table)
{
    if (table.expanded) fRetired.push_back(std::move(table.expanded));
    table.expandedEntries = 0;
}

bool FLookupTableMgr::GetLookupTable(SInt32 range, SInt32 index, double*& values, SInt32& stride)
{
    UInt64 serial = 0;
    return GetLookupTable(range, index, values, stride, serial);
}

bool FLookupTableMgr::GetLookupTable(SInt32 range, SInt32 index, double*& values, SInt32& stride, UInt64& serial)
{
    // Set before the first check, so every failure leaves a null pointer, stride 1 and serial 0.
    serial = 0;
    values = nullptr;
    stride = 1;
    if (index < 1 || index > GetCalTableCount() || range < 0) return false;
    Table& t = *fTables[static_cast<size_t>(index - 1)];
    if (t.name.Length() == 0) return false;
    if (t.expanded && t.expandedEntries > 1) {
        // The stride that fits the existing array: with 4097 entries, range 262144 gives 64, and
        // range 1000 gives 0, raised to 1, so its first 1001 entries serve. Range 10000 gives 2,
        // but would index up to 5000, beyond the last entry 4096, so it needs an array of its own.
        const SInt32 shared = std::max<SInt32>(1, range / (t.expandedEntries - 1));
        // Readers index up to range / stride: an expansion too short for
        // that is not handed out.
        if (range / shared <= t.expandedEntries - 1) {
            values = t.expanded.get();
            stride = shared;
            serial = t.expandedSerial;
            return true;
        }
    }
    std::unique_ptr<double[]> built;
    SInt32 s = 1;
    if (!CreateExpandedTable(built, index, range, s)) return false;
    // Follows the successful build, so a range that cannot be built leaves the present expansion
    // in use.
    RetireExpansion(t);
    t.expanded = std::move(built);
    t.expandedEntries = range / s + 1;
    // A new array gets a new serial, so conversions kept under an earlier serial are not taken for
    // its own.
    t.expandedSerial = NextPCESerial();
    values = t.expanded.get();
    stride = s;
    serial = t.expandedSerial;
    return true;
}

// The pairs stay, so an expansion can be built again on the next request.
void FLookupTableMgr::DeleteExpandedTables()
{
    for (auto& t : fTables) RetireExpansion(*t);
}

void FLookupTableMgr::DeleteCalibrationTables()
{
    // Has to come before the clearing, which would otherwise free arrays that parameters still
    // point into.
    DeleteExpandedTables();
    fTables.clear();
}

// ---- binary form --------------------------------------------------------------------------

void FLookupTableMgr::WriteCalibrationTables(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("Calibration Tables."), SString());
    // The order written here, count, then name, three parameters, byte count and floats for each
    // table, is the one ReadCalibrationTables relies on; change both together.
    stream << static_cast<SInt32>(fTables.size());
    for (const auto& t : fTables) {
        stream << t->name;
        stream << t->parameters.biexponentialDecades << t->parameters.biexponentialNegDecades << t->parameters.biexponentialWidth;
        // A size in bytes, not a number of floats: 3 pairs are written as 24.
        stream << static_cast<UInt32>(t->pairs.size() * sizeof(float));
        for (float f : t->pairs) stream << f;
    }
}

void FLookupTableMgr::ReadCalibrationTables(SCommonStreamIO& stream)
{
    // The stream's tables replace the present ones, even when its count turns out to be zero.
    DeleteCalibrationTables();
    const SInt32 version = stream.GetVersion();
    // A negative version is taken as the current form, with parameters and plain values. Version
    // 100 has neither parameters nor logarithms, and version 63 has logarithms.
    const bool hasParameters = version < 0 || version >= kFirstVersionWithParameters;
    const bool logValues = version >= 0 && version <= kLastVersionWithLogValues;
    try {
        SInt32 count = 0;
        stream >> count;
        if (count <= 0) return;
        // Each table needs at least its name's length and its byte count.
        if (count > LookupBytesLeft(stream) / 8) Throw_(err_BadStreamData);
        for (SInt32 n = 0; n < count; ++n) {
            SString name;
            stream >> name;
            Biexponential parameters;
            if (hasParameters)
                stream >> parameters.biexponentialDecades >> parameters.biexponentialNegDecades >> parameters.biexponentialWidth;
            UInt32 bytes = 0;
            stream >> bytes;
            // Checked before the vector is made, so a damaged count cannot ask for more memory
            // than the stream has bytes left.
            if (bytes % sizeof(float) != 0 || bytes > static_cast<UInt32>(LookupBytesLeft(stream)))
                Throw_(err_BadStreamData);
            std::vector<float> floats(bytes / sizeof(float));
            for (float& f : floats) stream >> f;
            // The odd places hold the values and the even ones the channels, so just the values
            // are raised: a stored 2 becomes 100.
            if (logValues)
                for (size_t k = 1; k < floats.size(); k += 2) floats[k] = std::pow(10.0f, floats[k]);
            // A name that comes twice in the stream replaces the earlier table, so fewer tables
            // than count can result.
            StoreTable(name, std::move(floats), parameters);
        }
    } catch (...) {
        // A stream that fails part way leaves no tables at all instead of the first few, and the
        // caller still gets the exception.
        DeleteCalibrationTables();
        throw;
    }
}

// ---- XML form -----------------------------------------------------------------------------

SXMLElement* FLookupTableMgr::SaveCalibrationTablesToXML() const
{
    // No tables means no element, so the result can be null.
    if (fTables.empty()) return nullptr;
    // The number of figures is a setting shared by all of SString, so the destructor puts the old
    // one back on every way out, exceptions included.
    struct StSigFigs {
        SInt32 saved = SString::fFloatingPointSigFigs;
        StSigFigs() { SString::fFloatingPointSigFigs = kXMLSignificantFigures; }
        ~StSigFigs() { SString::fFloatingPointSigFigs = saved; }
    } figures;
    // Owned here until the release at the end, so an exception on the way does not leak it.
    auto element = std::make_unique<SXMLElement>(SString(kXMLCalibrationTables), GetCalTableCount());
    for (const auto& t : fTables) {
        auto* child = new SXMLElement(SString(kXMLTable), 0);
        element->AddElement(child);
        child->AddAttribute(kXMLName, t->name);
        child->AddAttribute(kXMLDecades, SString().Assign(t->parameters.biexponentialDecades, 0));
        child->AddAttribute(kXMLNegDecades, SString().Assign(t->parameters.biexponentialNegDecades, 0));
        child->AddAttribute(kXMLWidth, SString().Assign(t->parameters.biexponentialWidth, 0));
        SString content;
        SInt32 lineStart = 0;
        for (size_t k = 0; k < t->pairs.size(); ++k) {
            if (k > 0) content.Append(',');
            content.Append(t->pairs[k], 0);
            // The break comes after a number and before its comma, once a line has passed 80
            // characters. On reading it is the tail of that number's field, where strtod stops, so
            // it does not alter the value.
            if (content.Length() - lineStart > kXMLLineLength) {
                content.Append('\r');
                lineStart = content.Length();
            }
        }
        child->SetContent(content);
    }
    return element.release();
}

// Adds to the present tables and replaces those of the same name; unlike the binary reader, it
// does not clear the list first.
void FLookupTableMgr::GetCalibrationTablesFromXML(SXMLElement* element)
{
    if (element == nullptr) return;
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(child) != nullptr) {
        SString name;
        child->GetAttributeValue(kXMLName, name);
        Biexponential parameters;
        child->Get(kXMLDecades, parameters.biexponentialDecades, 0.0);
        child->Get(kXMLNegDecades, parameters.biexponentialNegDecades, 0.0);
        child->Get(kXMLWidth, parameters.biexponentialWidth, 0.0);
        SString content;
        child->GetContent(content);
        std::vector<float> floats;
        const char* p = content.Data();
        const char* end = p + content.Length();
        // The test includes end so that a field after a final comma counts: "1,2," gives 1, 2 and
        // 0. After the last field p is end + 1 and the loop stops; empty content gives no floats.
        while (p <= end && content.Length() > 0) {
            const char* comma = std::find(p, end, ',');
            const char* a = p;
            const char* b = comma;
            while (a < b && (*a == ' ' || *a == '\t')) ++a;
            while (b > a && (b[-1] == ' ' || b[-1] == '\t')) --b;
            floats.push_back(static_cast<float>(LookupParseDouble(a, b)));
            p = comma + 1;
        }
        StoreTable(name, std::move(floats), parameters);
    }
}

// ---- unused tables ------------------------------------------------------------------------

void FLookupTableMgr::RemoveUnusedTables(FSampleMgr* samples)
{
    if (samples == nullptr) return;
    const SInt32 count = GetCalTableCount();
    std::vector<bool> used(static_cast<size_t>(count) + 1, false);
    // Run twice over the same parameters, first to mark the tables in use and then to renumber.
    // Samples count from 1, parameters from 0.
    auto forEachParameter = [samples](auto&& visit) {
        for (SInt32 s = 1; s <= samples->SampleCount(); ++s) {
            FSample* sample = samples->GetSample(s);
            if (sample == nullptr) continue;
            for (SInt16 i = 0; i < sample->GetNParms(); ++i)
                if (GParameter* p = sample->GetParmNoLoad(i)) visit(p);
        }
    };
    forEachParameter([&](GParameter* p) {
        const SInt32 k = p->GetCalibrationTable();
        if (k > 0 && k <= count) used[static_cast<size_t>(k)] = true;
    });
    // Maps each old number to its new one, -1 for a table to be removed: with 1, 3 and 4 in use
    // out of four, 3 becomes 2 and 4 becomes 3.
    std::vector<SInt32> map(static_cast<size_t>(count) + 1, -1);
    SInt32 next = 0;
    for (SInt32 k = 1; k <= count; ++k)
        if (used[static_cast<size_t>(k)]) map[static_cast<size_t>(k)] = ++next;
    if (next == count) return;
    // Goes from the last table down, so erasing one does not shift those still to be looked at.
    for (SInt32 k = count; k >= 1; --k) {
        if (used[static_cast<size_t>(k)]) continue;
        RetireExpansion(*fTables[static_cast<size_t>(k - 1)]);
        fTables.erase(fTables.begin() + (k - 1));
    }
    forEachParameter([&](GParameter* p) {
        const SInt32 k = p->GetCalibrationTable();
        // A parameter whose table keeps its number is left alone. The new number cannot be -1
        // here, since the first pass marked every table a parameter refers to.
        if (k <= 0 || k > count || map[static_cast<size_t>(k)] == k) return;
        Assert_(map[static_cast<size_t>(k)] <= GetCalTableCount());
        p->SetCalibrationTable(map[static_cast<size_t>(k)], static_cast<float>(p->GetLogOffset()), p->GetDecades());
    });
}

// ---- custom lookup tables -----------------------------------------------------------------

void FLookupTableMgr::ReplaceCustomTable(const SString& name, const double* values, SInt32 count)
{
    if (values == nullptr || count <= 0) return;
    // The position in the list becomes the channel: values 5 and 7 are stored as the pairs (0, 5)
    // and (1, 7).
    std::vector<float> floats(static_cast<size_t>(count) * 2);
    for (SInt32 i = 0; i < count; ++i) {
        floats[2 * static_cast<size_t>(i)] = static_cast<float>(i);
        floats[2 * static_cast<size_t>(i) + 1] = static_cast<float>(values[i]);
    }
    const SInt32 existing = GetCalibrationTableIndex(name);
    if (existing == 0) {
        const SInt32 k = StoreTable(name, std::move(floats), Biexponential());
        Table& t = *fTables[static_cast<size_t>(k - 1)];
        // The values are the expansion for the range count - 1, stride 1.
        if (count > 1 && LookupStrideFor(count - 1) == 1) {
            // Taking the values as they are saves a build on first use and keeps them in double
            // precision, which the pairs do not. A single value, or so many that the stride
            // exceeds 1, waits for GetLookupTable.
            t.expanded = std::make_unique<double[]>(static_cast<size_t>(count));
            std::copy(values, values + count, t.expanded.get());
            t.expandedEntries = count;
            t.expandedSerial = NextPCESerial();
        }
        return;
    }
    // The parameters of the table stay. The old expansion is retired, not overwritten as in
    // StoreTable, so pointers handed out before still show the old values.
    Table& t = *fTables[static_cast<size_t>(existing - 1)];
    t.pairs = std::move(floats);
    RetireExpansion(t);
    CalibrationTableChanged(existing);
}

void FLookupTableMgr::ReadCustomLookupText(const SString& text)
{
    // CR, LF and CR LF each end a line.
    std::vector<std::pair<const char*, const char*>> lines;
    // The lines are pointers into text, not copies, so text must stay unchanged until the end of
    // this method.
    const char* p = text.Data();
    const char* end = p + text.Length();
    const char* start = p;
    for (; p < end; ++p)
        if (*p == '\r' || *p == '\n') {
            lines.emplace_back(start, p);
            // Steps over the LF of a CR LF pair, which would otherwise count as an extra empty
            // line and shift the blocks.
            if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
            start = p + 1;
        }
    // A last line without a line end counts too, whereas a line end at the very end adds no empty
    // line.
    if (start < end) lines.emplace_back(start, end);

    // Each block is a name line, a count line and that many value lines: Lut, 2, 1.5, 3 gives the
    // table Lut with 1.5 at channel 0 and 3 at channel 1.
    size_t i = 0;
    while (i + 1 < lines.size()) {
        SString name;
        name.Assign(lines[i].first, static_cast<SInt32>(lines[i].second - lines[i].first));
        const long n = std::strtol(std::string(lines[i + 1].first, lines[i + 1].second).c_str(), nullptr, 10);
        i += 2;
        // A count that is no number reads as 0, so the block is passed over and the next line is
        // taken as a name.
        if (n <= 0) continue;
        // A block running past the end of the file ends the reading.
        if (static_cast<size_t>(n) > lines.size() - i) return;
        std::vector<double> values(static_cast<size_t>(n));
        for (long k = 0; k < n; ++k, ++i) values[static_cast<size_t>(k)] = LookupParseDouble(lines[i].first, lines[i].second);
        ReplaceCustomTable(name, values.data(), static_cast<SInt32>(n));
    }
}

OSErr FLookupTableMgr::ReadCustomLookupTables()
{
    SInt16 vRef = 0;
    SInt32 dirID = 0;
    if (FindFolder(kUserDomain, kPreferencesFolderType, true, &vRef, &dirID) != noErr) return dirNFErr;
    const std::string folder = FSDirectoryPath(dirID);
    if (folder.empty()) return dirNFErr;
    // Opened as binary so that the line ends arrive unchanged; the text reader handles all three
    // kinds itself.
    std::ifstream in(folder + "/" + kCustomLookupFile, std::ios::binary);
    if (!in) return noErr;   // no file, or one that cannot be read
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SString text;
    text.Assign(bytes.data(), static_cast<SInt32>(bytes.size()));
    ReadCustomLookupText(text);
    return noErr;
}

bool FLookupTableMgr::AssignCustomLookup(GParameter*, GParameter* parameter, const SString& prefix)
{
    if (parameter == nullptr) return false;
    GenericPreferences* prefs = PrefObj(nullptr);
    if (prefs == nullptr || !prefs->GetPreferenceSource(DT_UseCustomTransform)->DT_UseCustomTransform) return false;
    const std::string name = StdOfSString(parameter->Name());
    const std::string head = StdOfSString(prefix);
    auto tableName = [this](size_t k) { return StdOfSString(fTables[k]->name); };
    // Three passes go from the closest match to the most general, each taking the first fitting
    // table in list order and running just when those before found none.
    SInt32 found = 0;
    for (size_t k = 0; k < fTables.size() && found == 0; ++k) {
        const std::string t = tableName(k);
        // The first pass wants a name that begins with the prefix and ends with the parameter's
        // name, as "Lin FL1-H" does for prefix "Lin" and parameter "FL1-H". The lengths are
        // checked first, since compare throws for a start beyond the end.
        if (t.size() >= head.size() && t.size() >= name.size() && t.compare(0, head.size(), head) == 0 &&
            t.compare(t.size() - name.size(), name.size(), name) == 0)
            found = static_cast<SInt32>(k + 1);
    }
    for (size_t k = 0; k < fTables.size() && found == 0; ++k) {
        const std::string t = tableName(k);
        // The second pass looks for the parameter among the words after the first: "Generic FL1
        // FL2" serves both FL1 and FL2. A parameter name that contains a space cannot match here,
        // as words are split at spaces.
        if (t.compare(0, 7, "Generic") != 0) continue;
        std::istringstream words(t);
        std::string word;
        words >> word;   // the first word never matches
        while (words >> word)
            if (word == name) {
                found = static_cast<SInt32>(k + 1);
                break;
            }
    }
    // The last resort is a table called exactly "Generic", which serves any parameter.
    for (size_t k = 0; k < fTables.size() && found == 0; ++k)
        if (tableName(k) == "Generic") found = static_cast<SInt32>(k + 1);
    if (found == 0) return false;
    double* values = nullptr;
    SInt32 stride = 1;
    const SInt32 range = static_cast<SInt32>(parameter->GetDataRange(true));
    // Finding a name is not enough: the table must also have an expansion for this parameter's
    // range, or the parameter is left unchanged.
    if (!GetLookupTable(range, found, values, stride) || values == nullptr) return false;
    // The value at the top of the range sets the decades: 10000 there gives log10 = 4.
    const double last = values[range / stride];
    parameter->SetCalibrationTable(found, 1.0f, static_cast<float>(std::log10(last)));
    return true;
}
