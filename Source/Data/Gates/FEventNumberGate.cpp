/*
 * Implements a gate defined by two event indices, and interprets the text in which a sample
 * records the wells its events were sorted into. The gate part only stores, compares and streams
 * its two bounds. For the wells, GetIndexSortLocations joins the sample's keywords into one text
 * and ParseIndexSortLocations turns it into bounded entries. From these, GetIndexPositionsByEvent
 * labels events with their well, while PlanIndexedGates gathers an event range per well and per
 * plate row. The two read the leading number of a three-number entry differently, so a change to
 * one must not be carried over to the other unthinkingly.
 */
#include "Source/Data/Gates/FEventNumberGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FSample.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

const char* const kIndexSortLocationsPrefix = "INDEX SORTING LOCATIONS_";
const char* const kIndexSortLocations = "INDEXSORTLOCATIONS";

namespace {

// The most keywords of the numbered series that are read.
constexpr SInt32 kMaxLocationKeywords = 10000;

// A decimal integer filling the whole token (white space around it allowed).
bool ReadInteger(const std::string& token, SInt32& out)
{
    const size_t b = token.find_first_not_of(" \t\r\n");
    const size_t e = token.find_last_not_of(" \t\r\n");
    if (b == std::string::npos)
        return false;
    const std::string t = token.substr(b, e - b + 1);
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    // The token is already trimmed, so anything left after the digits, as in "12x", makes it
    // invalid. The explicit bounds matter where long is wider than 32 bits.
    if (end == t.c_str() || *end != 0 || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<SInt32>(v);
    return true;
}

// Needs a row of 0 to 25, giving A to Z; ParseIndexSortLocations drops entries outside that range.
void RowLetter(SInt32 row, SString& out) { out.Assign(static_cast<char>('A' + row)); }

}  // namespace

FEventNumberGate::FEventNumberGate() { Init(); }

FEventNumberGate::FEventNumberGate(const FEventNumberGate& source, SInt16 gateBit,
                                   FPopulationNode* population)
    : FGate(source, gateBit, population), fFirstEvent(source.fFirstEvent), fLastEvent(source.fLastEvent)
{
    // Harmless after the bounds were copied, because Init sets only the gate type.
    Init();
}

FEventNumberGate::FEventNumberGate(UInt32, SCommonStreamIO& stream, FSample*)
{
    Init();
    stream >> fFirstEvent >> fLastEvent;
    fStainNames.Clear();
}

FEventNumberGate::~FEventNumberGate() = default;

void FEventNumberGate::Init() { fGateType = kGateTypeEventNumber; }

void FEventNumberGate::GetGateBounds(SInt32& first, SInt32& last) const
{
    first = fFirstEvent;
    last = fLastEvent;
}

void FEventNumberGate::SetGateBounds(SInt32 first, SInt32 last)
{
    // Stored as given: neither the order of the two bounds nor their range is checked here.
    fFirstEvent = first;
    fLastEvent = last;
}

void FEventNumberGate::WriteSelf(SCommonStreamIO& stream)
{
    FGate::WriteSelf(stream);
    stream.LogMilestone(SString("Event gate specifics."), SString());
    stream << fFirstEvent << fLastEvent;
}

void FEventNumberGate::StreamSelfToXML(SXMLElement* element)
{
    FGate::StreamSelfToXML(element);
    element->Add("firstEvent", fFirstEvent);
    element->Add("lastEvent", fLastEvent);
}

void FEventNumberGate::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    if (!element)
        return;
    FGate::StreamSelfFromXML(element, context);
    // Both bounds are always written: a missing one is damage, not event 0.
    GetRequiredNumber(element, "firstEvent", fFirstEvent);
    GetRequiredNumber(element, "lastEvent", fLastEvent);
}

bool FEventNumberGate::IsGateEquivalent(FGate* other)
{
    if (!FGate::IsGateEquivalent(other))
        return false;
    auto* gate = dynamic_cast<FEventNumberGate*>(other);
    AssertMsg_(gate, "comparator");
    return fFirstEvent == gate->fFirstEvent && fLastEvent == gate->fLastEvent;
}

// ---- index sorting ----------------------------------------------------------------

bool FEventNumberGate::SampleHasIndexedInfo(FSample* sample)
{
    if (!sample)
        return false;
    // Testing number 1 is enough for the numbered series, as GetIndexSortLocations stops at the
    // first gap and would read nothing without it.
    SString value, first(kIndexSortLocationsPrefix);
    first.Append(SInt32(1));
    return sample->GetKeywordValue(first, value, true) ||
           sample->GetKeywordValue(SString(kIndexSortLocations), value, true);
}

void FEventNumberGate::GetIndexSortLocations(FSample* sample, SString& text)
{
    text.Clear();
    if (!sample)
        return;
    SString value;
    for (SInt32 n = 1; n <= kMaxLocationKeywords; ++n) {
        SString name(kIndexSortLocationsPrefix);
        name.Append(n);
        if (!sample->GetKeywordValue(name, value, true))
            break;
        // The pieces are joined with nothing between them, so an entry may run across two
        // keywords: "1,2;3," and "4" give "1,2;3,4". A piece ending in a complete entry must
        // therefore bring its own ";".
        text.Append(value);
    }
    if (sample->GetKeywordValue(SString(kIndexSortLocations), value, true))
        text.Append(value);
}

void FEventNumberGate::ParseIndexSortLocations(const SString& text, std::vector<IndexSortEntry>& out)
{
    out.clear();
    const std::string s(text.Data(), static_cast<size_t>(text.Length()));
    size_t start = 0;
    // The comparison includes the end position, so an empty text or one ending in ";" yields one
    // last empty entry, which the blank test drops.
    while (start <= s.size()) {
        size_t end = s.find(';', start);
        if (end == std::string::npos)
            end = s.size();
        const std::string entry = s.substr(start, end - start);
        start = end + 1;
        if (entry.find_first_not_of(" \t\r\n") == std::string::npos)
            continue;
        std::vector<SInt32> numbers;
        bool ok = true;
        size_t from = 0;
        // Up to four numbers are read, one more than allowed, so that an entry with four is
        // rejected below instead of being cut to three. A trailing comma leaves an empty token,
        // which fails as a number.
        while (ok && from <= entry.size() && numbers.size() <= 3) {
            size_t comma = entry.find(',', from);
            if (comma == std::string::npos)
                comma = entry.size();
            SInt32 v = 0;
            ok = ReadInteger(entry.substr(from, comma - from), v);
            numbers.push_back(v);
            from = comma + 1;
        }
        if (!ok || (numbers.size() != 2 && numbers.size() != 3))
            continue;
        IndexSortEntry e;
        e.numbers = static_cast<UInt8>(numbers.size());
        // Row and column are the last two numbers: "5,2,3" has k = 1 and gives first 5, row 2,
        // column 3, while "2,3" has k = 0 and first 0.
        const size_t k = numbers.size() - 2;
        e.first = k ? numbers[0] : 0;
        e.row = numbers[k];
        e.column = numbers[k + 1];
        // PlanIndexedGates uses row and column as array indices without testing them again, so
        // this check must stay.
        if (e.row < 0 || e.row > kIndexSortMaxRow || e.column < 0 || e.column > kIndexSortMaxColumn)
            continue;
        out.push_back(e);
    }
}

void FEventNumberGate::GetIndexPositionsByEvent(FSample* sample, SStringArray& columns,
                                                SStringArray& rows)
{
    SString locations;
    GetIndexSortLocations(sample, locations);
    // A null sample gives an empty text and 0 events, and so two empty arrays.
    GetIndexPositionsByEvent(locations, sample ? sample->GetNRows() : 0, columns, rows);
}

void FEventNumberGate::GetIndexPositionsByEvent(const SString& locations, SInt32 events,
                                                SStringArray& columns, SStringArray& rows)
{
    columns.Clear();
    rows.Clear();
    std::vector<IndexSortEntry> entries;
    ParseIndexSortLocations(locations, entries);
    SInt32 position = 0;
    for (const IndexSortEntry& e : entries) {
        const SInt32 count = e.numbers == 3 ? e.first : 1;
        // With 4 events, "2,0,0;1,5" labels positions 0 and 1 with row A, column 1, and position 2
        // with row B, column 6; position 3 gets no entry. Both arrays were just cleared and grow
        // as they are indexed.
        for (SInt32 k = 0; k < count && position < events; ++k, ++position) {
            RowLetter(e.row, *rows[position]);
            columns[position]->Assign(e.column + 1);
        }
    }
}

void FEventNumberGate::WellName(SInt32 row, SInt32 column, SString& out)
{
    RowLetter(row, out);
    // Columns count from 0, so column 8 gives "09" and column 9 gives "10".
    if (column + 1 <= 9)
        out.Append('0');
    out.Append(column + 1);
}

void FEventNumberGate::PlanIndexedGates(const SString& locations, SInt32 events,
                                        IndexedGatePlan& plan)
{
    plan = IndexedGatePlan();
    std::vector<IndexSortEntry> entries;
    ParseIndexSortLocations(locations, entries);
    // Zero marks a well without events, which works because accepted event numbers start at 1.
    SInt32 first[kIndexSortMaxRow + 1][kIndexSortMaxColumn + 1] = {};
    SInt32 last[kIndexSortMaxRow + 1][kIndexSortMaxColumn + 1] = {};
    SInt32 c = 0;
    for (const IndexSortEntry& e : entries) {
        SInt32 event = 0;
        // Only two-number entries advance the running number: "0,0;7,0,1;0,2" yields events 1, 7
        // and 2.
        if (e.numbers == 2)
            event = ++c;
        else
            event = e.first;
        if (event < 1 || event > events)
            continue;
        SInt32& f = first[e.row][e.column];
        SInt32& l = last[e.row][e.column];
        if (f == 0) {
            f = l = event;
            continue;
        }
        SString name;
        WellName(e.row, e.column, name);
        // Only a step of 0 or 1 extends the range. A well seen at 4, 5 and 9 keeps 4 to 5: event 5
        // lists it as consecutive, event 9 as out of order. A well is listed again at every such
        // repeat.
        const SInt32 step = event - l;
        if (step >= 0 && step < 2) {
            l = event;
            *plan.consecutive[plan.consecutive.GetCount()] = name;
        } else {
            *plan.outOfOrder[plan.outOfOrder.GetCount()] = name;
        }
    }
    for (SInt32 r = 0; r <= kIndexSortMaxRow; ++r) {
        IndexedRow row;
        row.row = r;
        // Start value for the minimum, which holds as long as event numbers do not exceed 50000.
        // Rows without wells are dropped, so the start values do not reach the plan.
        row.firstEvent = 50000;
        row.lastEvent = -1;
        for (SInt32 col = 0; col <= kIndexSortMaxColumn; ++col) {
            if (first[r][col] == 0)
                continue;
            row.wells.push_back(IndexedWell{r, col, first[r][col], last[r][col]});
            row.firstEvent = std::min(row.firstEvent, first[r][col]);
            row.lastEvent = std::max(row.lastEvent, last[r][col]);
        }
        if (!row.wells.empty())
            plan.rows.push_back(row);
    }
}
