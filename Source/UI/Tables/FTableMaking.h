#pragma once
// What the table editor makes of a table definition before it hands it to a
// table window: the table text of QYML cells, one row per iteration value,
// with the per-column formats, settings and formulas.
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Analysis/Tables/FTableFormats.h"

#include <functional>
#include <vector>

class FSample;
class FTableEditor;
class FWorkspace;
class SXMLElement;

// Everything a table window is made from.
struct FTableMade {
    SString text;   // title line, then one line per row; CR ends every line
    TSArray<FTableColumnFormatSet> formats;
    TSArray<bool> hidden;
    SString name;
    SString groupName;
    SStringTable formulas;   // column number (1-based), expression, "Y"/"N"
    TSArray<bool> isStatistic;
    TSArray<long> significantFigures;
    SString summary;
    TSArray<long> valueTypes;
    SString iterator;
    SString discriminator;
    SInt32 rows = 0;
};

enum class ETableMakeOutcome : SInt32 {
    kMade,
    kNoColumns,
    kGroupMissing,        // the iteration group does not exist
    kCurrentGroupEmpty,   // no iteration group given, and the current group is empty
    kGroupEmpty,
    kCancelled,
};

// Resolves a "Table" element (attributes decoded) against the editor's
// workspace. The element may gain default formatting.
ETableMakeOutcome BuildTableFromDefinition(FTableEditor& editor, SXMLElement* table,
                                           FTableMade& out);

// One row of cells at a time, for MakeTable and for worker function 12.
class FTableRowBuilder {
public:
    FTableRowBuilder(FTableEditor& editor, SXMLElement* const* columns, SInt32 count,
                     const SString& group, const SString& discriminator, const SString& iterator);

    // Appends the row of one iteration value (its label, then every cell).
    // The first row also lists the formula columns. stop is asked before
    // each cell; false when it asked to stop.
    bool AppendRow(const SString& value, SString& out, SStringTable* formulas, bool firstRow,
                   const std::function<bool()>& stop, SInt32 row = -1);

    // Finds the samples of all rows (one per value) ahead of AppendRow with
    // their row number, on the worker pool when there is one and the table
    // has at least sPoolRowThreshold rows; columns the pool cannot answer
    // are left to AppendRow. cursor (may be null) shows progress and allows
    // a cancel: false when cancelled.
    bool ResolveRows(const SStringArray& values, class SAnimationCursor* cursor);
    // Whether the last ResolveRows used the pool.
    bool ResolvedOnPool() const { return fResolvedOnPool; }
    static SInt32 sPoolRowThreshold;

private:
    struct Column {
        SInt16 valueType = 0;
        SampleIDT sample;
        bool control = false;
        SString subset;
        SString parameter;        // as given
        SString matchParameter;   // what sample matching uses
        SString statistic;
        SString keyword;
        SString attribute;
        SString attributePath;
        SString expression;
        bool blankIsError = true;
    };
    // The sample a column takes in the row being made.
    FSample* RowSample(size_t column, SString& value, SInt32 row);
    // Columns whose samples are the same in every row.
    bool SameRowSample(const Column& a, const Column& b) const;

    FTableEditor& fEditor;
    std::vector<Column> fColumns;
    std::vector<bool> fRowLookedUp;
    std::vector<FSample*> fRowSamples;
    // From ResolveRows: per column whether it is resolved, and the samples
    // row by row (row * columns + column).
    std::vector<bool> fColumnResolved;
    std::vector<FSample*> fResolved;
    SInt32 fResolvedRows = 0;
    bool fResolvedOnPool = false;
    SString fGroup;
    SString fDiscriminator;
    SString fIterator;
};
