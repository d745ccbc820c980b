#pragma once
// The gate of the events whose index in the data file lies between a first
// and a last index (0-based, inclusive). Also the index-sort keywords, by
// which a cell sorter records which event went into which well of a plate.
#include "Source/Data/Gates/FGate.h"

#include <vector>

// Keywords of index-sorted samples.
extern const char* const kIndexSortLocationsPrefix;  // "INDEX SORTING LOCATIONS_"
extern const char* const kIndexSortLocations;        // "INDEXSORTLOCATIONS"

// Bounds of a plate: rows A..Z, columns 1..48.
constexpr SInt32 kIndexSortMaxRow = 25;
constexpr SInt32 kIndexSortMaxColumn = 47;
// Samples with more events get no well gates.
constexpr SInt32 kIndexSortMaxEvents = 384;

// One entry of the locations text: two numbers (row, column), or three
// (first, row, column), the first read as a count for export and as an
// event number for gates.
struct IndexSortEntry {
    SInt32 first = 0;
    SInt32 row = 0;
    SInt32 column = 0;
    UInt8 numbers = 2;
};

// One well with cells, for the gates.
struct IndexedWell {
    SInt32 row = 0;
    SInt32 column = 0;
    SInt32 firstEvent = 0;  // event numbers from 1
    SInt32 lastEvent = 0;
};

// One plate row with wells, for the gates.
struct IndexedRow {
    SInt32 row = 0;
    SInt32 firstEvent = 0;  // smallest first event number of its wells
    SInt32 lastEvent = 0;   // largest last event number
    std::vector<IndexedWell> wells;  // in column order
};

// What CreateIndexedGates makes: rows from row 0 up, and the wells named
// by the notices about several cells in one well.
struct IndexedGatePlan {
    std::vector<IndexedRow> rows;
    SStringArray outOfOrder;   // notice 200
    SStringArray consecutive;  // notice 201
};

class FEventNumberGate : public FGate {
public:
    FEventNumberGate();
    FEventNumberGate(const FEventNumberGate& source, SInt16 gateBit, FPopulationNode* population);
    FEventNumberGate(UInt32 code, SCommonStreamIO& stream, FSample* sample);
    ~FEventNumberGate() override;

    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    bool IsGateEquivalent(FGate* other) override;
    bool IsEventGate() override { return true; }
    // Bounds are 0-based event indices. -1 is what the dialog stored for a
    // field left at 0 or empty before it kept typed numbers at 1 or more;
    // it reads as the first event, as it always did. Anything lower is
    // damage (a bound of -2^31 is no event).
    bool HasValuesInRange() const override { return fFirstEvent >= -1 && fLastEvent >= -1; }
    void WriteSelf(SCommonStreamIO& stream) override;
    void InitStainNames(FSample*) override { fStainNames.Clear(); }
    void GetParmNames(SStringArray& names) override { names.Clear(); }

    virtual void GetGateBounds(SInt32& first, SInt32& last) const;
    virtual void SetGateBounds(SInt32 first, SInt32 last);
    virtual void Init();

    // True when the sample has either index-sort keyword; false for none.
    static bool SampleHasIndexedInfo(FSample* sample);
    // The locations text: "INDEX SORTING LOCATIONS_1", _2, ... up to the
    // first missing one, then "INDEXSORTLOCATIONS".
    static void GetIndexSortLocations(FSample* sample, SString& text);
    // Entries of two or three decimal numbers, split at ";" and ","; rows
    // outside 0..25, columns outside 0..47 and malformed entries skipped.
    static void ParseIndexSortLocations(const SString& text, std::vector<IndexSortEntry>& out);
    // For each event in keyword order its well: column number as text, row
    // letter. Three-number entries are (count, row, column); counts below 1
    // and positions beyond the sample's events are skipped.
    static void GetIndexPositionsByEvent(FSample* sample, SStringArray& columns,
                                         SStringArray& rows);
    static void GetIndexPositionsByEvent(const SString& locations, SInt32 events,
                                         SStringArray& columns, SStringArray& rows);
    // The wells and rows of the gates; three-number entries are (event,
    // row, column). Event numbers outside 1..events are skipped.
    static void PlanIndexedGates(const SString& locations, SInt32 events, IndexedGatePlan& plan);
    // "A01", "P24": row letter, "0" below column number 10, column number.
    static void WellName(SInt32 row, SInt32 column, SString& out);
    // Makes a gate and population per well with cells under node (a sample
    // or population node), or under one population per plate row
    // ("Row A"...) when organizeByRow is set. Samples of more than 384
    // events get a notice and no gates.
    static void CreateIndexedGates(FAnalysisNode* node, bool organizeByRow);
    // The event-number gate dialog: a new gate under node, or, with edit and
    // an event-number gate's population, its bounds and name edited. The
    // well gates of an index-sorted sample are made from it too.
    static void CreateEditNewEventGate(FAnalysisNode* node, bool edit);

private:
    SInt32 fFirstEvent = 0;
    SInt32 fLastEvent = 0;
};
