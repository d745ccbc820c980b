// The stored forms of a layout statistic table: the old binary layout
// stream and the "StatisticsTable" element.
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"

#include <algorithm>
#include <memory>

namespace {

// The four type names are listed in XMLValue_QYML_Types in the order of the piece type codes, so a
// name's place there is the code: Text 0, Key 1, Statistic 2, Property 3.
const char* const kQYMLTypeText = "Text";
const char* const kQYMLTypeKey = "Key";
const char* const kQYMLTypeStatistic = "Statistic";
const char* const kQYMLTypeProperty = "Property";
// Default heads both justification lists, which puts each name one place above the value kept in
// fStyle: Default is -1, Left or Top 0, Center or Middle 1, Right or Bottom 2.
const char* const kJustDefault = "Default";
const char* const kJustLeft = "Left";
const char* const kJustCenter = "Center";
const char* const kJustRight = "Right";
const char* const kJustTop = "Top";
const char* const kJustMiddle = "Middle";
const char* const kJustBottom = "Bottom";

// XML names of the table's form.
const char* const kSTFirstRowHeight = "firstRowHeight";
// The writer and the reader share these names, so changing one makes the values in existing
// documents read as absent.
const char* const kSTFirstRowHeader = "firstRowHeader";
const char* const kSTFirstColHeader = "firstColHeader";
const char* const kSTRowsAreSamples = "rowsAreSamples";
const char* const kSTCreatedByTableEditor = "createdByTableEditor";
const char* const kSTHeaderFillColor = "headerFillColor";
const char* const kSTHeaderBorderColor = "headerBorderColor";
const char* const kSTOuterBorderColor = "outerBorderColor";
const char* const kSTGridColor = "stGridColor";
const char* const kSTFillColor = "stFillColor";
const char* const kSTHeaderBorderWidth = "headerBorderWidth";
const char* const kSTTableBorderWidth = "tableBorderWidth";
const char* const kSTTableGridWidth = "tableGridWidth";
const char* const kSTHorizontalMargin = "horizontalMargin";
const char* const kSTVerticalMargin = "verticalMargin";
const char* const kSTHorizontalJustification = "horizontalJustification";
const char* const kSTVerticalJustification = "verticalJustification";
const char* const kSTUseStaticTable = "useStaticTable";
const char* const kSTHeaderTitles = "HeaderTitles";
const char* const kSTRows = "Rows";
const char* const kSTRow = "Row";
const char* const kSTGate = "gate";
const char* const kSTControl = "control";
const char* const kSTHeight = "height";
const char* const kSTColumns = "Columns";
const char* const kSTColumn = "Column";
const char* const kSTSubsetGating = "subsetGating";
const char* const kSTType = "type";
const char* const kSTCommand = "command";
const char* const kSTWidth = "width";
const char* const kSTTableText = "TableText";
const char* const kSTHeaderText = "HeaderText";
const char* const kSTStaticTable = "StaticTable";

// Every check in the binary reader ends here; being noreturn, it lets the callers go on without an
// else branch.
[[noreturn]] void ThrowBadStatTable() { Throw_(err_BadStreamData); }

// Turns a failed string read into the bad-stream exception, so that ReadSelf never goes on from a
// wrong position.
void ReadStatTableString(LStream& in, SString& out)
{
    if (!out.StreamFrom(in))
        ThrowBadStatTable();
}

// A count read from the stream: each record takes at least minBytes.
UInt32 ReadStatTableCount(SHandleStream& stream, SInt32 minBytes)
{
    UInt32 count = 0;
    stream.GetLong(count);
    // Checking against the bytes left stops a damaged count before the loop starts. With 100 bytes
    // left and 17 per record at most 5 records fit, so a count of 6 throws.
    const SInt32 left = stream.GetLength() - stream.GetMarker();
    if (count > UInt32(left / minBytes))
        ThrowBadStatTable();
    return count;
}

void LogStatTableMilestone(SHandleStream& stream, Handle milestones, const char* label, SInt32 value)
{
    // A null handle means that no milestones are wanted; the table is written the same either way.
    if (milestones == nullptr)
        return;
    SString detail;
    detail.Assign(value);
    SCommonStreamIO::LogMilestone(stream, milestones, SString(label), detail);
}

void AddStatTableFlag(SXMLElement* e, const char* name, UInt8 on) { e->AddAttribute(name, SString(on ? "1" : "0")); }

// Only the exact text "1" counts as on. An absent attribute gives 0, which lets StreamSelfToXML
// leave out some flags that are off.
UInt8 GetStatTableFlag(SXMLElement* e, const char* name)
{
    SString text;
    if (!e->GetAttributeValue(name, text))
        return 0;
    return text.IsEqual(SString("1")) ? 1 : 0;
}

// Takes an index from 0, while the list counts its items from 1. An index outside the list gives 0
// rather than an error, so a size list shorter than the table can still be written.
SInt32 StatTableSizeAt(const SwappableSInt32Array& list, SInt32 index)
{
    SInt32 value = 0;
    if (index < 0 || !list.FetchItemAt(index + 1, &value))
        return 0;
    return value;
}

SInt16 GetStatTableShort(SXMLElement* e, const char* name)
{
    SInt32 value = 0;
    GetWholeNumber(e, name, value, 0);
    // Clamped before narrowing, so that 40000 becomes 32767 instead of wrapping to a negative
    // width or margin.
    return SInt16(std::clamp<SInt32>(value, -32768, 32767));
}

// Piece type from a name of the QYML type list, caselessly; 0 when none.
UInt8 MatchQYMLType(SXMLElement* e, const char* name)
{
    SString text;
    if (!e->GetAttributeValue(name, text))
        return kStatTableText;
    // The end of the list is found by comparing pointers with XMLTerminator, not by text. The
    // index of the match is the result, so "statistic" gives 2.
    for (SInt32 i = 0; *XMLValue_QYML_Types[i] != XMLTerminator; ++i)
        if (text.IsEqualCaseless(SString(*XMLValue_QYML_Types[i])))
            return UInt8(i);
    return kStatTableText;
}

}  // namespace

// The order is part of the stored form: the writer indexes this list with pieceType and
// MatchQYMLType returns the index. A new name has to go before the terminator at the place of its
// code, and the cap of 3 in StreamSelfToXML has to grow with it.
XMLNameList XMLValue_QYML_Types = {&kQYMLTypeText, &kQYMLTypeKey, &kQYMLTypeStatistic, &kQYMLTypeProperty,
                                   &XMLTerminator};
// Both justification lists are indexed with the stored value plus one, and the reader takes the
// one off again.
XMLNameList XMLValue_JU_Horizontals = {&kJustDefault, &kJustLeft, &kJustCenter, &kJustRight, &XMLTerminator};
XMLNameList XMLValue_JU_Verticals = {&kJustDefault, &kJustTop, &kJustMiddle, &kJustBottom, &XMLTerminator};

// ---- binary form ------------------------------------------------------------------------------

void FLEStatTable::PutSelf(SHandleStream* stream, Handle milestones)
{
    if (stream == nullptr)
        return;
    LogStatTableMilestone(*stream, milestones, MilestoneLabel(), MilestoneValue());
    // The ObDraw part comes before the table's own content. ReadSelf mirrors only PutTableContent,
    // so this part must already be consumed when ReadSelf starts at the header titles.
    ObDraw::PutSelf(stream, nullptr);
    PutTableContent(*stream, milestones);
}

// The stream carries no field names or tags, so ReadSelf has to take the same fields in the same
// order and widths. A new field needs a version test on both sides, as the static table has.
void FLEStatTable::PutTableContent(SHandleStream& stream, Handle milestones)
{
    LStream& out = stream;
    fHeaderTitles.StreamTo(out);

    LogStatTableMilestone(stream, milestones, "...Rows", CountRows());
    out << UInt32(CountRows());
    for (SInt32 i = 0, n = CountRows(); i < n; ++i) {
        const FLEStatTableRow& row = *RowAt(i);
        // The sample numbers pass through SInt32 in both directions; the casts keep their bits, so
        // large unsigned values come back unchanged.
        out << SInt32(row.sample.reservedID) << SInt32(row.sample.batchID) << SInt32(row.sample.sampleID);
        row.path.StreamTo(out);
        out << UInt8(row.control ? 1 : 0);
    }
    LogStatTableMilestone(stream, milestones, "...Columns", CountColumns());
    out << UInt32(CountColumns());
    for (SInt32 i = 0, n = CountColumns(); i < n; ++i) {
        const FLEStatTableColumn& column = *ColumnAt(i);
        column.path.StreamTo(out);
        // The type takes four bytes here although the column keeps it in one. ReadSelf counts on
        // those four bytes, both in its read and in its minimum column size of 12.
        out << SInt32(column.pieceType);
        column.command.StreamTo(out);
    }
    LogStatTableMilestone(stream, milestones, "...Other info", 0);
    out << fStyle.firstRowHeader << fStyle.firstColHeader << fStyle.rowsAreSamples << fStyle.createdByTableEditor;
    TextBoxPutTraits(out, fStyle.tableText);
    TextBoxPutTraits(out, fStyle.headerText);
    // The colours carry no names in the stream, so this order must match the loop in ReadSelf;
    // swapping two would exchange them silently.
    for (const RGBColor* c : {&fStyle.headerFillColor, &fStyle.headerBorderColor, &fStyle.outerBorderColor,
                              &fStyle.stGridColor, &fStyle.stFillColor})
        out << c->red << c->green << c->blue;
    out << fStyle.headerBorderWidth << fStyle.tableBorderWidth << fStyle.tableGridWidth << fStyle.horizontalMargin
        << fStyle.verticalMargin;
    out << fStyle.horizontalJustification << fStyle.verticalJustification;
    RowHeights().WriteSelf(stream);
    ColumnWidths().WriteSelf(stream);
    // A negative version is treated like a current one and gets the static table. ReadSelf makes
    // the same test; if the two differed, one side would write bytes the other does not expect.
    const SInt32 version = stream.GetVersion();
    if (version < 0 || version >= kStatTableStaticVersion) {
        out << fUseStaticTable;
        SString texts;
        // The whole static table is packed into one string, so the stream needs no row or cell
        // counts for it.
        fStaticTable.StreamToString(texts);
        texts.StreamTo(out);
    }
}

void FLEStatTable::ReadSelf(SHandleStream& stream)
{
    LStream& in = stream;
    // The loops below append, so rows and columns from an earlier read have to go first.
    ClearRowsAndColumns();
    if (!fHeaderTitles.StreamFrom(in))
        ThrowBadStatTable();

    // A row takes at least 12 + 4 + 1 bytes, a column 4 + 4 + 4.
    const UInt32 rowCount = ReadStatTableCount(stream, 17);
    for (UInt32 i = 0; i < rowCount; ++i) {
        // The pointer owns the row until AppendRow takes it over, so a path that fails to read
        // throws without leaking the half-read row. Columns are handled the same way.
        auto row = std::make_unique<FLEStatTableRow>();
        SInt32 reserved = 0, batch = 0, sample = 0;
        in >> reserved >> batch >> sample;
        row->sample.reservedID = UInt32(reserved);
        row->sample.batchID = UInt32(batch);
        row->sample.sampleID = UInt32(sample);
        ReadStatTableString(in, row->path);
        UInt8 control = 0;
        in >> control;
        // Any nonzero byte counts as a control row, although the writer puts only 0 or 1.
        row->control = control != 0;
        AppendRow(row.release());
    }
    const UInt32 columnCount = ReadStatTableCount(stream, 12);
    for (UInt32 i = 0; i < columnCount; ++i) {
        auto column = std::make_unique<FLEStatTableColumn>();
        ReadStatTableString(in, column->path);
        SInt32 kind = 0;
        in >> kind;
        column->pieceType = UInt8(kind);
        ReadStatTableString(in, column->command);
        AppendColumn(column.release());
    }
    in >> fStyle.firstRowHeader >> fStyle.firstColHeader >> fStyle.rowsAreSamples >> fStyle.createdByTableEditor;
    TextBoxGetTraits(in, fStyle.tableText);
    TextBoxGetTraits(in, fStyle.headerText);
    for (RGBColor* c : {&fStyle.headerFillColor, &fStyle.headerBorderColor, &fStyle.outerBorderColor,
                        &fStyle.stGridColor, &fStyle.stFillColor})
        in >> c->red >> c->green >> c->blue;
    in >> fStyle.headerBorderWidth >> fStyle.tableBorderWidth >> fStyle.tableGridWidth >> fStyle.horizontalMargin >>
        fStyle.verticalMargin;
    in >> fStyle.horizontalJustification >> fStyle.verticalJustification;
    // The sizes wait in local lists until the rows, columns and style are in place, and are set
    // after FillStatTable, in the same order as in the XML reader.
    SwappableSInt32Array heights, widths;
    heights.ReadSelf(stream);
    widths.ReadSelf(stream);
    // Set before the version test, because a stream older than the static table holds no flag and
    // must not keep the one from an earlier read.
    fUseStaticTable = 0;
    const SInt32 version = stream.GetVersion();
    if (version < 0 || version >= kStatTableStaticVersion) {
        UInt8 useStatic = 0;
        in >> useStatic;
        fUseStaticTable = useStatic != 0 ? 1 : 0;
        SString texts;
        ReadStatTableString(in, texts);
        fStaticTable = SStringTable();
        // An empty string stands for an empty static table and is not parsed; text that is present
        // but cannot be parsed makes the whole stream bad.
        if (!texts.IsEmpty() && !fStaticTable.StreamFromString(texts))
            ThrowBadStatTable();
    }
    FillStatTable(false);
    SetSizeLists(heights, widths);
}

// ---- XML form --------------------------------------------------------------------------------------

void FLEStatTable::StreamSelfToXML(SXMLElement* e)
{
    if (e == nullptr)
        return;
    ObDraw::StreamSelfToXML(e);
    // The first item of the height list has its own attribute because no Row element stands for
    // it. Heights 20, 15, 18 give firstRowHeight 20 and two rows with 15 and 18.
    e->Add(kSTFirstRowHeight, StatTableSizeAt(RowHeights(), 0));
    AddStatTableFlag(e, kSTFirstRowHeader, fStyle.firstRowHeader);
    AddStatTableFlag(e, kSTFirstColHeader, fStyle.firstColHeader);
    // This flag and the next are written only when set; the reader takes their absence as 0.
    if (fStyle.rowsAreSamples)
        AddStatTableFlag(e, kSTRowsAreSamples, 1);
    if (fStyle.createdByTableEditor)
        AddStatTableFlag(e, kSTCreatedByTableEditor, 1);
    e->Add(kSTHeaderFillColor, fStyle.headerFillColor);
    e->Add(kSTHeaderBorderColor, fStyle.headerBorderColor);
    e->Add(kSTOuterBorderColor, fStyle.outerBorderColor);
    e->Add(kSTGridColor, fStyle.stGridColor);
    e->Add(kSTFillColor, fStyle.stFillColor);
    e->Add(kSTHeaderBorderWidth, SInt32(fStyle.headerBorderWidth));
    e->Add(kSTTableBorderWidth, SInt32(fStyle.tableBorderWidth));
    e->Add(kSTTableGridWidth, SInt32(fStyle.tableGridWidth));
    e->Add(kSTHorizontalMargin, SInt32(fStyle.horizontalMargin));
    e->Add(kSTVerticalMargin, SInt32(fStyle.verticalMargin));
    // Shifts the value to its place in the name list and clamps it, so an odd value cannot index
    // past the names: -1 gives 0 (Default), 2 gives 3 (Right), and 7 also gives 3.
    const SInt32 h = std::clamp<SInt32>(fStyle.horizontalJustification + 1, 0, 3);
    const SInt32 v = std::clamp<SInt32>(fStyle.verticalJustification + 1, 0, 3);
    e->AddAttribute(kSTHorizontalJustification, SString(*XMLValue_JU_Horizontals[h]));
    e->AddAttribute(kSTVerticalJustification, SString(*XMLValue_JU_Verticals[v]));
    AddStatTableFlag(e, kSTUseStaticTable, fUseStaticTable);

    // Elements made with new in this method are handed to their parent by AddElement and are not
    // deleted here.
    auto* titles = new SXMLElement(SString(kSTHeaderTitles), 1);
    titles->AddElement(fHeaderTitles.StreamToXML());
    e->AddElement(titles);

    auto* rows = new SXMLElement(SString(kSTRows), CountRows());
    for (SInt32 i = 0, n = CountRows(); i < n; ++i) {
        const FLEStatTableRow& row = *RowAt(i);
        auto* r = new SXMLElement(SString(kSTRow), 0);
        row.sample.StreamToXML(r, nullptr);
        // An empty path is left out, and the reader fills in the empty string for a missing
        // attribute.
        if (!row.path.IsEmpty())
            r->AddAttribute(kSTGate, row.path);
        if (row.control)
            r->AddAttribute(kSTControl, SString("1"));
        // Row i has its height at index i + 1, since index 0 went into firstRowHeight.
        r->Add(kSTHeight, StatTableSizeAt(RowHeights(), i + 1));
        rows->AddElement(r);
    }
    e->AddElement(rows);

    auto* columns = new SXMLElement(SString(kSTColumns), CountColumns());
    for (SInt32 i = 0, n = CountColumns(); i < n; ++i) {
        const FLEStatTableColumn& column = *ColumnAt(i);
        auto* c = new SXMLElement(SString(kSTColumn), 0);
        if (!column.path.IsEmpty())
            c->AddAttribute(kSTSubsetGating, column.path);
        // Capped at 3, the last real name, because a larger code would reach the terminator or run
        // past the list; such a column is stored as Property.
        c->AddAttribute(kSTType, SString(*XMLValue_QYML_Types[std::min<SInt32>(column.pieceType, 3)]));
        c->AddAttribute(kSTCommand, column.command);
        // Unlike the heights, the widths have no extra first item, so column i uses index i.
        c->Add(kSTWidth, StatTableSizeAt(ColumnWidths(), i));
        columns->AddElement(c);
    }
    e->AddElement(columns);

    e->Add(kSTTableText, fStyle.tableText);
    e->Add(kSTHeaderText, fStyle.headerText);
    // Written even when useStaticTable is 0, so the texts survive while the flag is off. Unlike
    // the binary form, this does not depend on a version.
    auto* staticTable = new SXMLElement(SString(kSTStaticTable), 1);
    staticTable->AddElement(fStaticTable.StreamToXML());
    e->AddElement(staticTable);
}

void FLEStatTable::StreamSelfFromXML(SXMLElement* e, const SXMLReadContext& context)
{
    // Comes before the null test, so a null element still leaves a table without rows and columns.
    ClearRowsAndColumns();
    if (e == nullptr)
        return;
    ObDraw::StreamSelfFromXML(e, context);
    if (SXMLElement* titles = e->GetFirstElement(kSTHeaderTitles))
        fHeaderTitles.StreamFromXML(titles->GetFirstElement(XMLElem_StringArray));

    SwappableSInt32Array heights, widths;
    SInt32 size = 0;
    GetWholeNumber(e, kSTFirstRowHeight, size, 0);
    // The first row's height must enter the list before those of the rows, to give the layout the
    // writer expects: index 0 for it, index i + 1 for row i.
    heights.AddItem(&size, sizeof size);
    if (SXMLElement* rows = e->GetFirstElement(kSTRows)) {
        // The cursor keeps the place between calls and starts at null for each parent, so the rows
        // and the columns each need their own.
        SXMLElement* cursor = nullptr;
        while (SXMLElement* r = rows->GetNextUnreadElement(kSTRow, cursor)) {
            auto row = std::make_unique<FLEStatTableRow>();
            row->sample.StreamFromXML(r, nullptr);
            r->GetAttributeValue(kSTGate, row->path, "");
            SString control;
            // More lenient than GetStatTableFlag: any value except "0" makes a control row, so
            // control="true" counts while firstRowHeader="true" reads as off.
            row->control = r->GetAttributeValue(kSTControl, control) && !control.IsEqual(SString("0"));
            size = 0;
            GetWholeNumber(r, kSTHeight, size, 0);
            // Exactly one height is added per row, zero when the attribute is missing, so the list
            // stays in step with the rows.
            heights.AddItem(&size, sizeof size);
            AppendRow(row.release());
        }
    }
    if (SXMLElement* columns = e->GetFirstElement(kSTColumns)) {
        SXMLElement* cursor = nullptr;
        while (SXMLElement* c = columns->GetNextUnreadElement(kSTColumn, cursor)) {
            auto column = std::make_unique<FLEStatTableColumn>();
            c->GetAttributeValue(kSTSubsetGating, column->path, "");
            // A missing or unknown type becomes a text column, so the column is kept and the
            // widths still line up.
            column->pieceType = MatchQYMLType(c, kSTType);
            c->GetAttributeValue(kSTCommand, column->command, "");
            size = 0;
            GetWholeNumber(c, kSTWidth, size, 0);
            widths.AddItem(&size, sizeof size);
            AppendColumn(column.release());
        }
    }
    fStyle.firstRowHeader = GetStatTableFlag(e, kSTFirstRowHeader);
    fStyle.firstColHeader = GetStatTableFlag(e, kSTFirstColHeader);
    fStyle.rowsAreSamples = GetStatTableFlag(e, kSTRowsAreSamples);
    fStyle.createdByTableEditor = GetStatTableFlag(e, kSTCreatedByTableEditor);
    e->Get(kSTTableText, fStyle.tableText);
    e->Get(kSTHeaderText, fStyle.headerText);
    // Black stands in for a colour missing from the element, so the result does not depend on what
    // fStyle held before.
    const RGBColor black{0, 0, 0};
    e->Get(kSTHeaderFillColor, fStyle.headerFillColor, black);
    e->Get(kSTHeaderBorderColor, fStyle.headerBorderColor, black);
    e->Get(kSTOuterBorderColor, fStyle.outerBorderColor, black);
    e->Get(kSTGridColor, fStyle.stGridColor, black);
    e->Get(kSTFillColor, fStyle.stFillColor, black);
    fStyle.headerBorderWidth = GetStatTableShort(e, kSTHeaderBorderWidth);
    fStyle.tableBorderWidth = GetStatTableShort(e, kSTTableBorderWidth);
    fStyle.tableGridWidth = GetStatTableShort(e, kSTTableGridWidth);
    fStyle.horizontalMargin = GetStatTableShort(e, kSTHorizontalMargin);
    fStyle.verticalMargin = GetStatTableShort(e, kSTVerticalMargin);
    // Absent or unknown: 0 (the list index 1).
    fStyle.horizontalJustification =
        SInt8(e->MatchAttributeValueFromList(kSTHorizontalJustification, XMLValue_JU_Horizontals, 1) - 1);
    // Same shift as for the horizontal value: "Bottom" is at index 3 and gives 2, and "Default"
    // gives -1.
    fStyle.verticalJustification =
        SInt8(e->MatchAttributeValueFromList(kSTVerticalJustification, XMLValue_JU_Verticals, 1) - 1);
    fUseStaticTable = GetStatTableFlag(e, kSTUseStaticTable);
    if (SXMLElement* staticTable = e->GetFirstElement(kSTStaticTable)) {
        // The old table is dropped only when the element is present; without it the static texts
        // stay as they were, while the flag above is still reset.
        fStaticTable = SStringTable();
        fStaticTable.StreamFromXML(staticTable->GetFirstElement(XMLElem_StringTable));
    }
    FillStatTable(false);
    // Without a header row the list holds one height more than there are
    // rows; the render table ignores it.
    SetSizeLists(heights, widths);
}

