/*
 * Keeps a workspace's tables as named records whose payload is the table's XML text, and moves
 * them between a packed binary list, the workspace XML and a scrap holding one table with its
 * samples. Binary data enters through Read and SetData, which check and mend the list before the
 * base class takes it; PackRecord and UnpackRecord translate records through fRecordBuffer. XML
 * enters through StreamFromXML or AddNewTableFromXML, and both end in MakeRecordFromXML. The XML
 * exports call UpdateRecord first, so that pending edits reach the records.
 */
#include "Source/UI/Tables/FTableEditor.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SStreamBytes.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Strings/SXMLWPElement.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Tables/FTableCalculations.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Documents/Workspace/FWorkspaceXMLNames.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

const char* const XMLElem_TE_TableAsScrap = "TableAsScrap";

const char* const kTableDefaultDiscriminator = "1";
const char* const kTableDefaultSummaryText =
    "<SummaryStatistics>\r<Statistic type=\"Mean\"/>\r<Statistic type=\"StdDev\"/>\r</SummaryStatistics>\r";


namespace {

const char* const kCorruptTablesText = "This workspace had one or more corrupted Tables that were erased.";
// Usage counter of tables erased as corrupted.
constexpr SInt32 kCorruptTablesCounter = 72;
// Streams up to this version hold table records of the old column form.
constexpr SInt32 kLastOldTableRecordsVersion = 92;
// Bytes of a packed record besides its name and payload: kind, flags, tab,
// payload length.
constexpr SInt32 kPackedRecordOverhead = 9;

// Numbers in packed records are big-endian and handled byte by byte, so the form does not depend
// on the processor or on alignment.
UInt32 TeBig32(const char* p)
{
    return BigEndianBytes::Get32(reinterpret_cast<const unsigned char*>(p));
}

void TeAppendBig32(std::string& out, UInt32 v)
{
    unsigned char bytes[4];
    BigEndianBytes::Put32(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

void TeAppendBig16(std::string& out, UInt16 v)
{
    unsigned char bytes[2];
    BigEndianBytes::Put16(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), 2);
}

// Grows the handle and copies the bytes behind its old end. SetHandleSize may move the block, so
// *data is read only afterwards and the old end is kept as an offset. A failed resize throws
// before anything is copied.
void TeAppendToHandle(Handle data, const std::string& bytes)
{
    const Size at = GetHandleSize(data);
    SetHandleSize(data, at + static_cast<Size>(bytes.size()));
    ThrowIfMemError_();
    std::memcpy(*data + at, bytes.data(), bytes.size());
}

// Makes a handle with a copy of n bytes. With n at 0, bytes may be null and the result is an empty
// handle, not a null one; UnpackRecord relies on this for damaged records. A failed allocation
// throws.
Handle TeNewPayload(const char* bytes, SInt32 n)
{
    Handle h = SMemoryManager::MyNewHandle(n);
    ThrowIfNil_(h);
    if (n > 0)
        std::memcpy(*h, bytes, static_cast<size_t>(n));
    return h;
}

}  // namespace

bool FTableEditor::sTableIsBuilding = false;

// Returns the index of the column's type text in XMLAttr_TE_CO_ValueTypes, so that table and the
// kTableColumn constants must keep the same order. Case does not matter. A null column, a missing
// attribute or an unknown text gives kTableColumnKeyword.
SInt16 GetTableColumnValueType(SXMLElement* column)
{
    SString text;
    if (column == nullptr || !column->GetAttributeValue(XMLAttr_TE_CO_ValueType, text))
        return kTableColumnKeyword;
    for (SInt16 i = 0; i < kTableColumnValueTypeCount; ++i) {
        const char* name = XMLAttr_TE_CO_ValueTypes[i];
        if (SString::CaselessEqual(text.Data(), name, text.Length(), static_cast<SInt32>(std::strlen(name))))
            return i;
    }
    return kTableColumnKeyword;
}

// Returns false for null data, a length of zero or less, or text that StreamFrom rejects. The text
// is taken by its length, so the contents of a handle need no terminating zero.
bool ParseTableXMLText(SXMLElement& element, const char* data, SInt32 length)
{
    if (data == nullptr || length <= 0)
        return false;
    SString text;
    text.Assign(data, length);
    return element.StreamFrom(text);
}

bool ParseTableXMLText(SXMLElement& element, const SString& text)
{
    return ParseTableXMLText(element, text.Data(), text.Length());
}

// Reads the column's sample from an attribute or, failing that, from a child element. An attribute
// that is present decides alone: if it does not convert, the child is not tried. id is cleared
// first, so it is blank when neither form exists.
bool GetTableColumnSampleID(SXMLElement* column, SampleIDT& id)
{
    id.Clear();
    if (column == nullptr)
        return false;
    SString text;
    if (column->GetAttributeValue(XMLElem_TE_CO_Sample, text))
        return id.ConvertFromString(text);
    // Columns made from statistic nodes carry the identity as a child with
    // one attribute per number.
    if (SXMLElement* child = column->GetFirstElement(XMLElem_TE_CO_Sample)) {
        if (id.StreamFromXML(child, nullptr))
            return true;
        if (child->GetContent(text))
            return id.ConvertFromString(text);
    }
    return false;
}

// Writes the identity in the form the column already uses. A child is updated only if there is no
// attribute, because GetTableColumnSampleID reads the attribute first and would miss a change made
// behind it.
void SetTableColumnSampleID(SXMLElement* column, const SampleIDT& id)
{
    if (column == nullptr)
        return;
    SString text;
    SXMLElement* child = column->GetAttributeValue(XMLElem_TE_CO_Sample, text)
                             ? nullptr
                             : column->GetFirstElement(XMLElem_TE_CO_Sample);
    if (child != nullptr)
        id.StreamToXML(child, nullptr);
    else
        id.StreamToXML(XMLElem_TE_CO_Sample, column);
}

// ---- the document ----------------------------------------------------------------------

FTableEditor::FTableEditor(LCommander* super, FWorkspace* workspace)
    : SRecListDocument(super), fWorkspace(workspace)
{
}

// The pointers and the length are reset after disposal, so a second call on the same record finds
// nothing to free.
void FTableEditor::FreeRecordHandles(DataListElement& record)
{
    if (record.payload != nullptr)
        SMemoryManager::MyDisposeHandle(record.payload);
    if (record.milestones != nullptr)
        SMemoryManager::MyDisposeHandle(record.milestones);
    record.payload = nullptr;
    record.milestones = nullptr;
    record.payloadLength = 0;
}

// Returns -1 without an editor window, otherwise the base class's result. Dead windows are
// forgotten first because the test depends on fEditorWindow.
SInt32 FTableEditor::UpdateRecord(bool clearAfter)
{
    // Without an editor window nothing can be pending.
    ForgetDeadWindows();
    if (fEditorWindow == nullptr)
        return -1;
    return SRecListDocument::UpdateRecord(clearAfter);
}

void FTableEditor::GetDefaultRowName(SString& name)
{
    name.Assign(XMLElem_TE_Table);
}

// Counts each report, but shows the notice only while fReportedCorruption is unset. The flag is
// set before Notify, so a report arriving while the notice is up brings no second one.
void FTableEditor::ReportCorruptTables()
{
    TaskApplicationService::Get().AddUsage(kCorruptTablesCounter, 1);
    if (fReportedCorruption)
        return;
    fReportedCorruption = true;
    Notify(kCorruptTablesText);
}

// ---- packed records --------------------------------------------------------------------

void FTableEditor::PackRecord(Handle data)
{
    AssertMsg_(fRecordBuffer.payload != nullptr, "fRecordBuffer.payload");
    // The name is a Pascal string: byte 0 is its length and the characters start at 1.
    const SInt32 nameLength = fRecordBuffer.name[0];
    const SInt32 payloadLength =
        fRecordBuffer.payload != nullptr ? static_cast<SInt32>(GetHandleSize(fRecordBuffer.payload)) : 0;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(payloadLength + nameLength + kPackedRecordOverhead + 4));
    // The length word does not count itself. The name "Table" with 100 payload bytes gives 100 + 5
    // + 9 = 114, and the record takes 118 bytes in all.
    TeAppendBig32(bytes, static_cast<UInt32>(payloadLength + nameLength + kPackedRecordOverhead));
    TeAppendBig16(bytes, static_cast<UInt16>(fRecordBuffer.kind));
    TeAppendBig16(bytes, fRecordBuffer.flags);
    for (SInt32 i = 1; i <= nameLength; ++i) {
        const unsigned char c = fRecordBuffer.name[i];
        // Control characters become blanks, since a tab or zero byte within the name would end it
        // early in UnpackRecord.
        bytes += c < 32 ? ' ' : static_cast<char>(c);
    }
    bytes += '\t';
    TeAppendBig32(bytes, static_cast<UInt32>(payloadLength));
    if (payloadLength > 0)
        bytes.append(*fRecordBuffer.payload, static_cast<size_t>(payloadLength));
    TeAppendToHandle(data, bytes);
}

// Reads one packed record into fRecordBuffer and returns the number of bytes it took. length
// counts what follows the 4-byte length word, so data must hold length + 4 bytes. Null data or a
// negative length returns 0 with the buffer just reset. A damaged record keeps whatever name could
// be read and gets an empty payload.
SInt32 FTableEditor::UnpackRecord(char* data, SInt32 length)
{
    InitRecord();
    // The bytes this record may use: its length field and what follows it
    // in the handle.
    if (data == nullptr || length < 0)
        return 0;
    const SInt32 available = length + 4;
    const UInt32 rest = TeBig32(data);
    // A record longer than the handle: what follows cannot be found, so
    // the rest of the handle is taken as this record.
    const bool overrun = rest > static_cast<UInt32>(length);
    const SInt32 end = overrun ? available : static_cast<SInt32>(rest) + 4;
    // Damage found further down does not alter this count, so the records behind a damaged one can
    // be reached as long as its length word fits the handle.
    const SInt32 consumed = end;

    bool corrupt = overrun;
    // With the name "Table" and 100 payload bytes, kind lies at 4, flags at 6, the name from 8,
    // the tab at 13, the payload length at 14 and the payload from 18 up to end, which is 118.
    SInt32 p = 4;
    if (p + 4 <= end) {
        const auto* u = reinterpret_cast<const unsigned char*>(data + p);
        fRecordBuffer.kind = static_cast<SInt16>(BigEndianBytes::Get16(u));
        fRecordBuffer.flags = BigEndianBytes::Get16(u + 2);
    } else {
        corrupt = true;
    }
    p += 4;
    const SInt32 nameStart = p;
    while (p < end && data[p] != '\t' && data[p] != '\0')
        ++p;
    const SInt32 nameLength = p < end ? p - nameStart : std::max<SInt32>(0, end - nameStart);
    if (nameLength > 0) {
        SString name;
        name.Assign(data + nameStart, std::min<SInt32>(nameLength, 63));
        SetListElementName(fRecordBuffer, name);
    }
    if (p >= end)
        corrupt = true;
    // Steps over the tab or zero byte that ended the name.
    ++p;

    SInt32 payloadLength = -1;
    if (!corrupt && p + 4 <= end) {
        // A stored length beyond the signed range turns negative here, hence the test for that.
        // Comparing with end - p avoids a sum that could overflow.
        payloadLength = static_cast<SInt32>(TeBig32(data + p));
        p += 4;
        // The payload must lie inside the record.
        if (payloadLength < 0 || payloadLength > end - p)
            corrupt = true;
    } else {
        corrupt = true;
    }

    if (corrupt) {
        // The payload is empty rather than absent. GetRecordAsXML turns it into an empty table
        // with the record's name.
        fRecordBuffer.payload = TeNewPayload(nullptr, 0);
        fRecordBuffer.payloadLength = 0;
        ReportCorruptTables();
    } else {
        fRecordBuffer.payload = TeNewPayload(data + p, payloadLength);
        fRecordBuffer.payloadLength = static_cast<UInt32>(payloadLength);
    }
    fRecordBuffer.milestones = nullptr;
    return consumed;
}

// The word holds the size without its own 4 bytes: a handle of 122 bytes gets 118. The handle must
// have at least 4 bytes.
void FTableEditor::StoreListLengthWord(Handle list)
{
    BigEndianBytes::Put32(reinterpret_cast<unsigned char*>(*list), static_cast<UInt32>(GetHandleSize(list) - 4));
}

// Checks the list's length word against the handle before the base class reads it. A null or empty
// handle changes nothing. The handle stays the caller's, as Read disposes it after the call, and a
// wrong length word is corrected in a private copy.
void FTableEditor::SetData(Handle data)
{
    if (data == nullptr || *data == nullptr || GetHandleSize(data) == 0)
        return;
    const Size size = GetHandleSize(data);
    // The unsigned sum may wrap, but only to a value from 0 to 3. Sizes below 4 are ruled out
    // first, so a wrapped word cannot match.
    if (size >= 4 && TeBig32(*data) + 4 == static_cast<UInt32>(size)) {
        SRecListDocument::SetData(data);
        return;
    }
    // A list whose length word disagrees with its size: the records it
    // holds are read as far as the handle goes.
    ReportCorruptTables();
    if (size < 4)
        return;
    Handle fixed = NewHandle(size);
    ThrowIfMemFail_(fixed);
    std::memcpy(*fixed, *data, static_cast<size_t>(size));
    StoreListLengthWord(fixed);
    try {
        SRecListDocument::SetData(fixed);
    } catch (...) {
        DisposeHandle(fixed);
        throw;
    }
    DisposeHandle(fixed);
}

// ---- the binary workspace record -------------------------------------------------------

void FTableEditor::Write(SCommonStreamIO& stream)
{
    WriteRecordBlock(stream, "Table Editor.");
}

void FTableEditor::Read(SCommonStreamIO& stream)
{
    SAnimationCursor progress(0, 0, 0, kReadingTableDefinitionsTitle);
    Handle data = nullptr;
    stream.ReadHandle(data);
    // A stream of unknown version (-1) is of the current one.
    const SInt32 version = stream.GetVersion();
    try {
        // Conversion comes before SetData because UnpackRecord reads the current form. Version 92
        // is converted, 93 and -1 are not. Null data is passed on, and SetData ignores it.
        if (data != nullptr && version >= 0 && version <= kLastOldTableRecordsVersion)
            ConvertOldRecord(data);
        SetData(data);
    } catch (...) {
        if (data != nullptr)
            DisposeHandle(data);
        throw;
    }
    if (data != nullptr)
        DisposeHandle(data);
}

// ---- the workspace XML -----------------------------------------------------------------

SXMLElement* FTableEditor::StreamToXML()
{
    auto element = std::make_unique<SXMLElement>(SStringSt(XMLElem_WS_TableEditor), 1 + GetNRecords());
    StCurRecordSaver saver(this);
    // Pending edits are stored before the rows are counted and read, or the XML would show the
    // older state.
    UpdateRecord(false);
    element->AddElement(new SXMLWPElement(this));
    for (SInt32 row = 0, n = CountVisibleElements(); row < n; ++row) {
        SXMLElement* table = GetRecordAsXML(row, false, true);
        // The row's flags (its selection) are the record's, not the payload's:
        // without them the editor reopens with no table chosen.
        DataListElement record;
        InitRecordBuffer(record);
        if (table != nullptr && GetNthVisibleElement(row, record)) {
            table->ConvertAttributes();
            const SString flagsName(XMLAttr_TE_Flags);
            // Zero flags are written as no attribute. The payload may still carry one from an
            // earlier import, and unless it is deleted MakeRecordFromXML would read the old value
            // back.
            if (record.flags != 0)
                table->GetAttributes().AddItem(flagsName, SString(std::to_string(record.flags).c_str()));
            else
                table->GetAttributes().DeleteItem(flagsName);
        }
        element->AddElement(table);
    }
    return element.release();
}

SInt32 FTableEditor::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr)
        return 0;
    Rect editorWindow{0, 0, 0, 0};
    bool open = false;
    // The position is read here but applied after the tables are in, so that the records are there
    // by the time the window is placed or opened.
    const bool placed = ReadXMLWindowPosition(element, editorWindow, open);
    SXMLElement* table = nullptr;
    // MakeRecordFromXML marks each table it stores as read, which keeps this search from returning
    // it again.
    while (element->GetNextUnreadElement(XMLElem_TE_Table, table) != nullptr) {
        try {
            MakeRecordFromXML(table);
        } catch (const LException& e) {
            // One damaged table goes; the others stay.
            if (!MayDropAsDamaged(e))
                throw;
            DropDamagedElement(*table, XMLAttr_TE_Name, SString());
        }
    }
    if (placed)
        ApplyXMLWindowPosition(editorWindow, open);
    return 1;
}

// ---- tables as XML ---------------------------------------------------------------------

SXMLElement* FTableEditor::GetRecordAsXML(DataListElement& record, bool convert)
{
    // The result belongs to the caller. A payload counts only if it parses and its root is a table
    // element; valid XML with another root is treated as unreadable too.
    auto table = std::make_unique<SXMLElement>();
    const bool parsed = record.payload != nullptr && GetHandleSize(record.payload) > 0 &&
                        ParseTableXMLText(*table, *record.payload, static_cast<SInt32>(GetHandleSize(record.payload))) &&
                        table->GetName().IsEqual(SStringSt(XMLElem_TE_Table));
    if (!parsed) {
        // An empty or unreadable definition is an empty table of that name.
        table = std::make_unique<SXMLElement>(SStringSt(XMLElem_TE_Table), 0);
        table->AddAttribute(XMLAttr_TE_Name, SString(record.name));
    }
    if (convert)
        table->ConvertAttributes();
    return table.release();
}

// With update set, pending edits are stored before the record is fetched; without it the record is
// read as it stands. A row that does not exist gives null, otherwise the caller owns the result.
SXMLElement* FTableEditor::GetRecordAsXML(SInt32 index, bool convert, bool update)
{
    if (update)
        UpdateRecord(false);
    DataListElement record;
    InitRecordBuffer(record);
    if (!GetNthVisibleElement(index, record))
        return nullptr;
    return GetRecordAsXML(record, convert);
}

// Collects the table's direct column children in document order and returns their number, 0 for a
// null table. The pointers still belong to the table and are valid only while it lives unchanged.
SInt32 FTableEditor::GetPointersToColumns(SXMLElement* table, TSArray<SXMLElement*>& columns)
{
    columns.Clear();
    if (table == nullptr)
        return 0;
    const SStringSt name(XMLElem_TE_Column);
    for (SInt32 i = 0, n = table->GetElementCount(); i < n; ++i) {
        SXMLElement* child = table->GetElementAt(i);
        if (child != nullptr && child->GetName().IsEqual(name))
            columns.InsertItem(SArray::NextNewElement, child);
    }
    return columns.GetCount();
}

// Changes name in place to one of at most 63 characters, starting from the default name if it is
// empty. The row that Find returns for the finished name is where MakeRecordFromXML inserts the
// record.
SInt32 FTableEditor::MakeUniqueRecordName(SString& name)
{
    if (name.IsEmpty())
        GetDefaultRowName(name);
    if (name.Length() > 63)
        name.Truncate(63);
    EnsureUnique(name, true);
    // A unique name cut to the record's 63 characters may meet another
    // record's name again.
    while (name.Length() > 63) {
        name.Truncate(63);
        if (!NameExists(name))
            break;
        name.IncrementName();
    }
    bool found = false;
    return Find(name, found);
}

// Stores a table element as a new record and returns its row, or -1 for null. The name, made
// unique, is written back to the element before it is streamed, so that the name within the
// payload agrees with the record's. The element remains the caller's.
SInt32 FTableEditor::MakeRecordFromXML(SXMLElement* table)
{
    if (table == nullptr)
        return -1;
    table->ConvertAttributes();
    SString name;
    table->GetAttributeValue(XMLAttr_TE_Name, name);
    if (name.Length() > 255)
        name.Truncate(255);
    SInt32 kind = kTableRecordKind;
    SInt32 flags = 0;
    GetWholeNumber(table, XMLAttr_TE_Type, kind, kTableRecordKind);
    GetWholeNumber(table, XMLAttr_TE_Flags, flags, 0);

    const SInt32 row = MakeUniqueRecordName(name);
    table->AddAttribute(XMLAttr_TE_Name, name);

    DataListElement record;
    InitRecordBuffer(record);
    record.kind = static_cast<SInt16>(kind);
    record.flags = static_cast<UInt16>(flags);
    SetListElementName(record, name);
    table->StreamTo(record.payload);
    record.payloadLength = static_cast<UInt32>(GetHandleSize(record.payload));
    table->SetAllRead();
    InsertRecord(row, record);
    return row;
}

// Builds a scrap that the caller owns: the table, followed by the list of samples its columns
// refer to. AddNewTableFromXML needs that list to connect the columns to samples in the receiving
// workspace. A missing row gives null.
SXMLElement* FTableEditor::GetTableAsXML(SInt16 index)
{
    UpdateRecord(false);
    GetRecord(index);
    SXMLElement* table = GetRecordAsXML(index, false, true);
    if (table == nullptr)
        return nullptr;
    auto scrap = std::make_unique<SXMLElement>(SStringSt(XMLElem_TE_TableAsScrap), 2);
    scrap->AddElement(table);
    SampleIDTArray ids;
    AddReferencedSamples(index, ids);
    if (FSampleMgr* samples = fWorkspace != nullptr ? AnalysisHostOf(fWorkspace)->SampleManager() : nullptr)
        scrap->AddElement(samples->GetListAsXML(ids));
    scrap->ConvertAttributes();
    return scrap.release();
}

// Adds the table of a scrap and selects it. Samples go in first, because adding them yields the
// pairs of old and new identities by which the columns are rewritten before the table becomes a
// record. A scrap without a table adds nothing, though the selection is already cleared by then.
void FTableEditor::AddNewTableFromXML(SXMLElement* scrap)
{
    if (scrap == nullptr)
        return;
    FinishColumnEditing();
    SelectNone();
    SXMLElement* table = scrap->GetFirstElement(XMLElem_TE_Table);
    if (table == nullptr)
        return;
    table->ConvertAttributes();
    SampleIDTArray oldIDs;
    SampleIDTArray newIDs;
    if (SXMLElement* list = scrap->GetFirstElement(XMLElem_WS_SampleList);
        list != nullptr && fWorkspace != nullptr && AnalysisHostOf(fWorkspace)->SampleManager() != nullptr)
        AnalysisHostOf(fWorkspace)->SampleManager()->AddXMLList(list, oldIDs, newIDs);
    TSArray<SXMLElement*> columns;
    const SInt32 pairs = std::min(oldIDs.GetCount(), newIDs.GetCount());
    for (SInt32 c = 0, n = GetPointersToColumns(table, columns); c < n; ++c) {
        SampleIDT id;
        GetTableColumnSampleID(columns[c], id);
        for (SInt32 k = 0; k < pairs; ++k) {
            // The search uses the identity read before it and stops at the first match, so an
            // identity is replaced once. With pairs 3 to 7 and 7 to 9, a column of sample 3 ends
            // at 7, not at 9.
            if (oldIDs[k].sampleID == id.sampleID) {
                SString text;
                columns[c]->AddAttribute(XMLElem_TE_CO_Sample, newIDs[k].ConvertToString(text));
                break;
            }
        }
    }
    const SInt32 row = MakeRecordFromXML(table);
    if (row < 0)
        return;
    SetSelected(row);
    GetRecord(row);
    RecordBatchIDs(row);
}

void FTableEditor::AddReferencedSamples(SampleIDTArray& ids)
{
    for (SInt32 row = 0, n = CountVisibleElements(); row < n; ++row)
        AddReferencedSamples(static_cast<SInt16>(row), ids);
}

// Adds the samples of one table to ids. Columns without a sample number are skipped, and a missing
// row adds nothing because GetPointersToColumns accepts null.
void FTableEditor::AddReferencedSamples(SInt16 index, SampleIDTArray& ids)
{
    std::unique_ptr<SXMLElement> table(GetRecordAsXML(index, true, false));
    TSArray<SXMLElement*> columns;
    for (SInt32 c = 0, n = GetPointersToColumns(table.get(), columns); c < n; ++c) {
        SampleIDT id;
        GetTableColumnSampleID(columns[c], id);
        if (id.sampleID == 0)
            continue;
        bool present = false;
        // Samples are compared by sampleID alone. ids may already hold those of earlier tables, so
        // one used by several tables is added once.
        for (SInt32 k = 0; k < ids.GetCount() && !present; ++k)
            present = ids[k].sampleID == id.sampleID;
        if (!present)
            ids.InsertItem(SArray::NextNewElement, id);
    }
}

// ---- default formatting ----------------------------------------------------------------

void FTableEditor::FactoryDefaultFormatting(SString& text)
{
    SXMLElement formatting(SStringSt(XMLElem_TE_CO_Formatting), 2);
    // Each bound becomes a symmetric pair: the first rule gets -2 and 2, the second -1 and 1. Both
    // are bold; only the first is also italic and red.
    const struct {
        double bound;
        bool italic;
    } conditions[] = {{2, true}, {1, false}};
    for (const auto& c : conditions) {
        auto spec = std::make_unique<SXMLElement>(SStringSt(XMLElem_TE_CF_Specification), 0);
        spec->AddAttribute(XMLAttr_TE_CF_BasisType, SStringSt(XMLValue_TE_CF_BasisTScore));
        spec->AddAttribute(XMLAttr_TE_CF_Comparator, SStringSt(XMLValue_TE_CF_Comparators[7]));
        spec->Add(XMLAttr_TE_CF_FirstValue, -c.bound);
        spec->Add(XMLAttr_TE_CF_SecondValue, c.bound);
        spec->Add(XMLAttr_TE_CF_Bold, true);
        if (c.italic) {
            spec->Add(XMLAttr_TE_CF_Italic, true);
            spec->Add(XMLAttr_TE_CF_TextColor, RGBColor{65535, 0, 0});
        }
        formatting.AddElement(spec.release());
    }
    formatting.StreamTo(text);
}

// Gives a column the formatting from the preferences. A null editor is allowed and means the
// preferences are looked up without a workspace.
void FTableEditor::AddDefaultColumnFormatting(SXMLElement* column, FTableEditor* editor)
{
    if (column == nullptr)
        return;
    FWorkspace* workspace = editor != nullptr ? editor->GetWorkspace() : nullptr;
    SString text(PreferenceOrFactory(WorkspacePrefsOf(workspace),
                                     TE_DefaultColumnFormatting)
                     .TE_DefaultColumnFormatting);
    auto formatting = std::make_unique<SXMLElement>();
    // Blank or unreadable preference text leaves an empty formatting element, so the column gets
    // one in either case.
    if (text.IsBlank() || !ParseTableXMLText(*formatting, text))
        formatting = std::make_unique<SXMLElement>(SStringSt(XMLElem_TE_CO_Formatting), 0);
    // The root of the preference text may have another name, so it is set to the one a column's
    // formatting must have.
    formatting->SetName(SStringSt(XMLElem_TE_CO_Formatting));
    column->AddElement(formatting.release());
    column->ConvertAttributes();
}
