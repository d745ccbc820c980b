/*
 * Writes a drawn table with its cell members to XML and to a binary stream, and rebuilds it from
 * either. Both readers load the offsets first and run RepairStoredAxes, which also sets the row
 * and column counts, because each member's cell is then checked against those counts. A member
 * whose cell is out of range or already taken is refused, and a grid that needed mending has its
 * cells resized and its members placed again at the end.
 */
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTableDialogs.h"
#include "SClass/Strings/SXMLElement.h"

#include <cstdlib>
#include <string>

const char* const XMLAttr_OT_Dynamic = "dynamicSizing";
const char* const XMLAttr_OT_Resize = "forceResize";
const char* const XMLAttr_OT_RowHeader = "firstRowHeader";
const char* const XMLAttr_OT_ColumnHeader = "firstColumnHeader";
const char* const XMLAttr_OT_RowOffsets = "rowOffsets";
const char* const XMLAttr_OT_ColumnOffsets = "columnOffsets";
const char* const XMLAttr_OT_HorizJustification = "horizontalJustification";
const char* const XMLAttr_OT_VertJustification = "verticalJustification";
const char* const XMLElem_OT_Cell = "Cell";
const char* const XMLAttr_OT_CE_Row = "row";
const char* const XMLAttr_OT_CE_Column = "column";

// Counts mended grids, not single repairs: each reader adds 1 per grid, after the grid's members
// are placed.
SInt32 ObTable::sRepairedGrids = 0;

namespace {

// Commas go between entries only, so offsets 20 and 45 give "20,45", and an empty vector gives
// empty text.
std::string ObTableOffsetsText(const std::vector<SInt32>& offsets)
{
    std::string text;
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(offsets[i]);
    }
    return text;
}

// Comma-separated decimals; a token that is not a number reads 0.
std::vector<SInt32> ObTableOffsetsFromText(const std::string& text)
{
    std::vector<SInt32> out;
    // Without this test, empty text would still go once round the loop and come back as a single
    // offset of 0.
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string token = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // A trailing comma leaves one more, empty token: "20,45," reads as 20, 45, 0, and
        // RepairStoredAxes then lifts the 0 above 45.
        out.push_back(static_cast<SInt32>(std::strtol(token.c_str(), nullptr, 10)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Only the exact value "1" is on; a missing attribute, "true" and "01" read as off.
bool ObTableFlag(SXMLElement* element, const char* name)
{
    SString value;
    return element->GetAttributeValue(name, value) && value.Length() == 1 && value.Data()[0] == '1';
}

void ObTableAddFlag(SXMLElement* element, const char* name, UInt8 on)
{
    element->AddAttribute(name, SString(on ? "1" : "0"));
}

std::string ObTableAttributeText(SXMLElement* element, const char* name)
{
    SString value;
    if (!element->GetAttributeValue(name, value)) return std::string();
    return std::string(reinterpret_cast<const char*>(value.Data()), static_cast<size_t>(value.Length()));
}

}  // namespace

// The row and column counts are not written, because the reader takes them from the lengths of the
// two offset lists.
void ObTable::StreamSelfToXML(SXMLElement* element)
{
    ObDraw::StreamSelfToXML(element);
    ObTableAddFlag(element, XMLAttr_OT_Dynamic, fDynamicSizing);
    ObTableAddFlag(element, XMLAttr_OT_Resize, fForceResize);
    ObTableAddFlag(element, XMLAttr_OT_RowHeader, fFirstRowHeader);
    ObTableAddFlag(element, XMLAttr_OT_ColumnHeader, fFirstColumnHeader);
    element->AddAttribute(XMLAttr_OT_RowOffsets, SString(ObTableOffsetsText(fRowOffsets).c_str()));
    element->AddAttribute(XMLAttr_OT_ColumnOffsets, SString(ObTableOffsetsText(fColumnOffsets).c_str()));
    // Centred, the default, is left out so older readers see nothing new.
    if (fHorizJustification != kJustifyCenter) {
        const SInt32 h = fHorizJustification;
        element->Add(XMLAttr_OT_HorizJustification, h);
    }
    if (fVertJustification != kObJustVCentre) {
        const SInt32 v = fVertJustification;
        element->Add(XMLAttr_OT_VertJustification, v);
    }
    // The loop runs over a copy, so a change to fTableCells while a member streams itself cannot
    // upset the iteration.
    for (const ObTableCell& cell : std::vector<ObTableCell>(fTableCells)) {
        if (cell.fObject == nullptr) continue;
        auto* child = new SXMLElement(SString(XMLElem_OT_Cell), 0);
        const SInt32 row = cell.fRow, column = cell.fCol;
        child->Add(XMLAttr_OT_CE_Row, row);
        child->Add(XMLAttr_OT_CE_Column, column);
        child->AddElement(ObDrawFoundry::StreamToXML(cell.fObject));
        element->AddElement(child);
    }
}

// Leaves both axes with at least one offset, the first above 0 and each later one greater than the
// one before. The result says whether an offset was changed; the counts are set from the arrays in
// either case.
bool ObTable::RepairStoredAxes()
{
    bool repaired = false;
    // A mended offset lands this far past the one before it. With a pen width of 1 the step is 10.
    const SInt32 step = PenWidth() + 4 + 5;
    for (std::vector<SInt32>* offsets : {&fRowOffsets, &fColumnOffsets}) {
        if (offsets->empty()) {
            offsets->push_back(step);
            repaired = true;
        }
        SInt32 previous = 0;
        for (SInt32& at : *offsets) {
            if (at <= previous) {
                at = previous + step;
                repaired = true;
            }
            // The mended value becomes the floor for the next entry, so one bad offset can push
            // later ones along: with a step of 10, offsets 30, 20, 35 end as 30, 40, 50.
            previous = at;
        }
    }
    fNRows = static_cast<SInt32>(fRowOffsets.size());
    fNCols = static_cast<SInt32>(fColumnOffsets.size());
    return repaired;
}

void ObTable::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    // Grids nested in this one are mended under the same notice.
    StObTableRepairNotice notice;
    ObDraw::StreamSelfFromXML(element, context);
    fDynamicSizing = ObTableFlag(element, XMLAttr_OT_Dynamic);
    fForceResize = ObTableFlag(element, XMLAttr_OT_Resize);
    fFirstRowHeader = ObTableFlag(element, XMLAttr_OT_RowHeader);
    fFirstColumnHeader = ObTableFlag(element, XMLAttr_OT_ColumnHeader);
    SInt32 h = kJustifyCenter, v = kObJustVCentre;
    element->Get(XMLAttr_OT_HorizJustification, h, static_cast<SInt32>(kJustifyCenter));
    element->Get(XMLAttr_OT_VertJustification, v, static_cast<SInt32>(kObJustVCentre));
    // The range is tested on the plain integer before the cast, so an unknown number becomes
    // centred and not an enum value without a name.
    fHorizJustification = h >= kJustifyLeft && h <= kJustifyRight ? static_cast<EJustificationT>(h) : kJustifyCenter;
    fVertJustification =
        v >= kObJustTop && v <= kObJustBottom ? static_cast<EVertJustificationT>(v) : kObJustVCentre;
    fRowOffsets = ObTableOffsetsFromText(ObTableAttributeText(element, XMLAttr_OT_RowOffsets));
    fColumnOffsets = ObTableOffsetsFromText(ObTableAttributeText(element, XMLAttr_OT_ColumnOffsets));
    // This has to run before the cells are read, as it sets the fNRows and fNCols that the range
    // test below uses.
    bool repaired = RepairStoredAxes();

    ObDrawView* view = GetDrawView();
    LArray read(sizeof(ObDraw*));
    SXMLElement* cellElement = nullptr;
    while (element->GetNextUnreadElement(XMLElem_OT_Cell, cellElement) != nullptr) {
        // A missing row or column reads as 0, so such a member goes to the first row or column if
        // that cell is still free.
        SInt32 row = 0, column = 0;
        cellElement->Get(XMLAttr_OT_CE_Row, row, 0);
        cellElement->Get(XMLAttr_OT_CE_Column, column, 0);
        SXMLElement* memberElement = nullptr;
        // A Cell with no member inside, or with one the foundry cannot make, is passed over
        // without marking the grid as repaired.
        if (cellElement->GetNextUnreadElement(XMLElem_OD_Objects, memberElement) == nullptr) continue;
        ObDraw* member = ObDrawFoundry::StreamFromXML(memberElement, view, context);
        if (member == nullptr) continue;
        member->SetDrawView(view);
        member->SetPrefsSource(view != nullptr ? view->GetPreferences() : nullptr);
        member->AdjustForGrid();
        ObTableCell taken{};
        // The first member read keeps the cell. The range tests stand before GetTableCell so that
        // it is not asked about a cell outside the grid; with 2 rows, a stored row of 2 is already
        // outside.
        if (row < 0 || row >= fNRows || column < 0 || column >= fNCols || GetTableCell(row, column, taken)) {
            repaired = true;
            // Without a view to take it, the member is deleted here.
            if (view != nullptr) read.AddItem(&member);
            FreeMember(member);
            continue;
        }
        read.AddItem(&member);
        ObTableCell cell{row, column, member};
        AddItem(cell);
    }
    ObDrawView::AssignDependents(&read);
    if (repaired) {
        // Mended cells: the bounds and members follow the offsets again.
        CellsResized();
        RepositionCellItems();
        ++sRepairedGrids;
        StObTableRepairNotice::GridRepaired();
    }
}

namespace {

// Header flags are in streams above this version.
constexpr SInt32 kObTableHeaderStreamVersion = 34;

// The binary form has no field for the justifications, and a field added
// among the grid's own would break every reader that does not expect it.
// They ride in the low byte of the stored flags word instead, which no
// drawing object uses and every reader keeps whole: bit 7 says they are
// there, bits 0-1 hold the horizontal and bits 2-3 the vertical one. Centred
// both ways (what grids without it read as) leaves the byte 0.
constexpr UInt32 kObTableJustStored = 0x80;
constexpr UInt32 kObTableJustByte = 0xFF;

// Take h = 2 and v = 1 as a pair that is not centred both ways: 0x80 | 2 | (1 << 2) is 0x86, from
// which the reader gets 0x86 & 3 = 2 and (0x86 >> 2) & 3 = 1. Bit 7 tells a stored pair of zeros
// from a word with nothing stored.
UInt32 ObTableJustificationBits(EJustificationT h, EVertJustificationT v)
{
    if (h == kJustifyCenter && v == kObJustVCentre) return 0;
    return kObTableJustStored | (static_cast<UInt32>(h) & 3u) | ((static_cast<UInt32>(v) & 3u) << 2);
}

// A count of 4-byte items that the rest of the stream can hold.
SInt32 ObTableStreamCount(SHandleStream& stream, SInt32 itemBytes)
{
    SInt32 n = 0;
    stream.GetLong(n);
    // The product is taken in 64 bits so that a large count cannot wrap round and pass. With 40
    // bytes left and 4-byte items, 10 is accepted and 11 throws, before an array is sized from it.
    if (n < 0 || static_cast<SInt64>(n) * itemBytes > stream.GetLength() - stream.GetMarker())
        Throw_(err_BadStreamData);
    return n;
}

}  // namespace

// The reads follow the order in which PutSelf writes, starting with the inherited part. If reading
// fails inside the try block, the members made so far are deleted and the exception goes on to the
// caller.
ObTable::ObTable(SHandleStream& stream, ObDrawView* view) : ObDraw(stream)
{
    SetPrefsSource(view != nullptr ? view->GetPreferences() : nullptr);
    const RGBColor fill = fFillColor, line = fLineColor;
    Initialize();
    // The stored colours win over the defaults.
    fFillColor = fill;
    fLineColor = line;
    SetDrawView(view);
    const UInt32 flags = static_cast<UInt32>(GetAttributes());
    // Without the marker bit the low byte is not decoded, and the justifications stay as
    // Initialize left them.
    if (flags & kObTableJustStored) {
        const UInt32 h = flags & 3u, v = (flags >> 2) & 3u;
        fHorizJustification = h <= kJustifyRight ? static_cast<EJustificationT>(h) : kJustifyCenter;
        fVertJustification = v <= kObJustBottom ? static_cast<EVertJustificationT>(v) : kObJustVCentre;
    }
    // The live attributes do not keep the packed byte; PutSelf puts it back only while the base
    // class writes.
    SetAttributes(static_cast<SInt32>(flags & ~kObTableJustByte));
    StObTableRepairNotice notice;
    try {
        UInt8 b = 0;
        stream.GetByte(b);
        fDynamicSizing = b;
        stream.GetByte(b);
        fForceResize = b;
        // Older streams go straight from the sizing flags to the counts, so reading header bytes
        // from them would shift the later fields by two bytes.
        if (stream.GetVersion() > kObTableHeaderStreamVersion) {
            stream.GetByte(b);
            fFirstRowHeader = b;
            stream.GetByte(b);
            fFirstColumnHeader = b;
        }
        fNRows = ObTableStreamCount(stream, 4);
        fNCols = ObTableStreamCount(stream, 4);
        // GetLongArray writes straight into the vectors' storage, so they must have their full
        // length before the two reads below.
        CreateTableArrays();
        if (fNRows > 0) stream.GetLongArray(fRowOffsets.data(), fNRows);
        if (fNCols > 0) stream.GetLongArray(fColumnOffsets.data(), fNCols);
        // Row and column take 8 bytes, the least a record can need; the member after them has no
        // fixed size, so this is a lower bound.
        const SInt32 records = ObTableStreamCount(stream, 8);
        bool repaired = RepairStoredAxes();
        for (SInt32 i = 0; i < records; ++i) {
            SInt32 row = 0, column = 0;
            stream.GetLong(row);
            stream.GetLong(column);
            ObDraw* member = view != nullptr ? view->InstantiateFromStream(stream)
                                             : ObDrawFoundry::InstantiateFromStream(stream, nullptr);
            // The records carry no length, so there is no way to step over a member that cannot be
            // made. The XML reader can skip one; here the whole grid is given up.
            if (member == nullptr) Throw_(err_BadStreamData);
            member->SetDrawView(view);
            member->SetPrefsSource(view != nullptr ? view->GetPreferences() : nullptr);
            member->AdjustForGrid();
            ObTableCell taken{};
            if (row < 0 || row >= fNRows || column < 0 || column >= fNCols || GetTableCell(row, column, taken)) {
                repaired = true;
                // The member is refused only after it has been read in full, since that is what
                // moves the stream on to the next record.
                FreeMember(member);
                continue;
            }
            ObTableCell cell{row, column, member};
            AddItem(cell);
        }
        if (repaired) {
            CellsResized();
            RepositionCellItems();
            ++sRepairedGrids;
        StObTableRepairNotice::GridRepaired();
        }
    } catch (...) {
        // No grid is made: the members read so far go with it.
        std::vector<ObTableCell> cells;
        // A constructor that throws does not get its own destructor run, so the members have to be
        // deleted here. The swap empties the grid's list before the first of them goes.
        cells.swap(fTableCells);
        for (ObTableCell& cell : cells) {
            cell.fObject->Decontainerize();
            delete cell.fObject;
        }
        throw;
    }
}

// The field order is the format, with no tags between fields: a change here needs a matching
// change, tested by version, in the stream constructor.
void ObTable::PutSelf(SHandleStream* stream, Handle milestones)
{
    if (stream == nullptr) return;
    LogDrawMilestone(stream, milestones, "LE Table, item ID", this);
    {
        const SInt32 flags = GetAttributes();
        // The justification bits are lent to the attributes just for the base class's write. Both
        // ways out restore the old word, so a failed write leaves the object's flags unchanged.
        SetAttributes(static_cast<SInt32>(static_cast<UInt32>(flags) |
                                          ObTableJustificationBits(fHorizJustification, fVertJustification)));
        try {
            ObDraw::PutSelf(stream, nullptr);
        } catch (...) {
            SetAttributes(flags);
            throw;
        }
        SetAttributes(flags);
    }
    stream->PutByte(fDynamicSizing);
    stream->PutByte(fForceResize);
    stream->PutByte(fFirstRowHeader);
    stream->PutByte(fFirstColumnHeader);
    stream->PutLong(fNRows);
    stream->PutLong(fNCols);
    if (fNRows > 0) stream->PutLongArray(fRowOffsets.data(), fNRows);
    if (fNCols > 0) stream->PutLongArray(fColumnOffsets.data(), fNCols);
    stream->PutLong(static_cast<UInt32>(fTableCells.size()));
    for (const ObTableCell& cell : std::vector<ObTableCell>(fTableCells)) {
        stream->PutLong(cell.fRow);
        stream->PutLong(cell.fCol);
        cell.fObject->PutSelf(stream, milestones);
    }
    LogDrawMilestone(stream, milestones, "End of LE Table, item ID", this);
}
