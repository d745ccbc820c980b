/*
 * Keeps the columns of a table definition as list rows, each holding its column as XML text with
 * the kind and name derived from it. A change reads that text into an element, alters it and
 * writes it back through SetNthElementFromXML; ItemChanged then marks the editor dirty and
 * recomputes the tab stops, from which the title bar takes its widths. Formulas refer to columns
 * by name, so renaming and deleting first look for formulas that would be affected. While a name
 * is edited in place, fEditField and fEditedRow belong together, and the typed text reaches the
 * rows only through UpdateEditField.
 */
#include "Source/UI/Tables/FTableColumnListBox.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutOptionsDlog.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/Tables/FTableColTitleBar.h"
#include "Source/Analysis/Tables/FTableCalculations.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Analysis/Groups/SampleBatchPosition.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr PaneIDT kTitleBarPane = 'TITL';
constexpr PaneIDT kNameEditorPane = 'TEdt';
constexpr SInt16 kNameEditorMaxChars = 12000;
constexpr UInt8 kCopyNamesKey = 0x8D;
// Limits the row texts of the second column only; its heading can still make the column wider.
constexpr SInt16 kWidestValueType = 150;
constexpr SInt16 kLeastNameWidth = 160;
constexpr SInt16 kTabGap = 10;
// Answers of the message dialogs: the first button, and the second.
constexpr SInt32 kFirstButtonAnswer = 'Conf';

// Measures in the current font, so the caller sets the list's font first. The count passed to
// TextWidth is 16 bits, hence the cut at 32767 characters.
SInt16 ColumnTextWidth(const SString& text)
{
    if (text.IsEmpty()) return 0;
    const SInt16 n = static_cast<SInt16>(std::min<SInt32>(text.Length(), 32767));
    return TextWidth(text.Data(), 0, n);
}

// Pasted text keeps its line ends and tabs: each piece names one column.
EKeyStatus ColumnNameEditorPasteFilter(const EventRecord& inKeyEvent)
{
    const UInt8 c = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    if (c == '\r' || c == '\t') return keyStatus_Input;
    return UKeyFilters::PrintingCharField(inKeyEvent);
}

// The field that StartEditing lays over a row's name. The list is both its superview and its super
// commander, so keys the field passes up arrive in the list's HandleKeyPress.
class FColumnNameEditor : public SSmartEditField {
public:
    FColumnNameEditor(const SPaneInfo& inPaneInfo, ConstStr255Param inText, LCommander* inSuper)
        : SSmartEditField(inPaneInfo, inText, kNameEditorMaxChars, UKeyFilters::SelectTEKeyFilter(3), inSuper, 0)
    {
    }

    // Option-C (0x8D) is the list's: it copies the names from here down.
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override
    {
        if (static_cast<UInt8>(inKeyEvent.message & charCodeMask) == kCopyNamesKey)
            return LCommander::HandleKeyPress(inKeyEvent);
        return SSmartEditField::HandleKeyPress(inKeyEvent);
    }

    // Only a paste runs under the wider filter. The typing filter is put back on the failure path
    // too, or line ends and tabs would stay accepted as typed characters.
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override
    {
        if (inCommand != cmd_Paste) return SSmartEditField::ObeyCommand(inCommand, ioParam);
        const TEKeyFilterFunc typing = GetKeyFilter();
        SetKeyFilter(&ColumnNameEditorPasteFilter);
        Boolean done = false;
        try {
            done = SSmartEditField::ObeyCommand(inCommand, ioParam);
        } catch (...) {
            SetKeyFilter(typing);
            throw;
        }
        SetKeyFilter(typing);
        return done;
    }
};

// The name and expression of every row, read once for the reference walks.
struct ColumnRefEntry {
    SString name;
    SString expression;
};

bool ColumnArrayHas(const SStringArray& names, const SString& name)
{
    for (SInt32 i = 0, n = names.GetCount(); i < n; ++i)
        if (names[i]->IsEqual(name)) return true;
    return false;
}

}  // namespace

// ---- construction -------------------------------------------------------------------------------

FTableColumnListBox::FTableColumnListBox(LStream* inStream) : SListBox(inStream) { InitColumnList(); }

FTableColumnListBox::FTableColumnListBox(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : SListBox(inPaneInfo, inViewInfo)
{
    InitColumnList();
}

FTableColumnListBox::~FTableColumnListBox()
{
    // A name being edited is stored while the rows are still there; the
    // window around may be going, so nothing is redrawn.
    if (fEditField != nullptr) {
        // An exception must not leave the destructor, so a name that cannot be stored is given up.
        try {
            UpdateEditField();
        } catch (...) {
        }
        delete fEditField;
        fEditField = nullptr;
    }
    delete fInsertionLine;
    fInsertionLine = nullptr;
}

void FTableColumnListBox::InitColumnList()
{
    SetClassID(class_ID);
    fDblClickMsg = 0;
}

void FTableColumnListBox::SetParent(FTableEditor* editor) { fParent = editor; }

void FTableColumnListBox::SetAttributePopup(SPopupMenu* popup) { fAttributePopup = popup; }

SInt32 FTableColumnListBox::CountRows() const { return RowCount(); }

// ---- the definition -------------------------------------------------------------------------------

void FTableColumnListBox::SetData(SXMLElement* table)
{
    // Stores a name still being edited into the old rows; left open, the field would later write
    // its text into a row of the new table.
    FinishEditing();
    if (table == nullptr || fDataList == nullptr) return;
    fDataList->Clear();
    SXMLElement* column = nullptr;
    // Each column is written at the current row count, which SetNthElementFromXML treats as an
    // append, so the rows keep the order of the elements.
    while (table->GetNextUnreadElement(XMLElem_TE_Column, column) != nullptr)
        SetNthElementFromXML(RowCount(), column);
    AdjustImageSize();
    ItemChanged();
    Refresh();
}

// The caller owns the returned table. A name being edited is written to its row first, so the
// result includes it, while the field stays open.
void FTableColumnListBox::GetData(SXMLElement*& table)
{
    table = nullptr;
    UpdateEditField();
    if (fDataList == nullptr) AssertionFailed("fDataList", "Source/Analysis/Tables/FTableColumnListBox", __LINE__);
    auto result = std::make_unique<SXMLElement>(SString(XMLElem_TE_Table), RowCount());
    for (SInt32 row = 0, n = RowCount(); row < n; ++row) {
        SXMLElement* column = nullptr;
        // This overload supplies an element even for a row it cannot read, so the table gets one
        // column for each row.
        GetNthElementAsXML(row, column);
        result->AddElement(column);
    }
    table = result.release();
}

// The attribute decides the text and heading of the fourth column, so its width is measured again
// and the headings are redrawn.
void FTableColumnListBox::SetIterationAttribute(const SString& attribute)
{
    fIterationAttribute = attribute;
    ComputeTabStops();
    RefreshTitleBar();
}

void FTableColumnListBox::SetDiscriminator(const SString& discriminator)
{
    StoreDiscriminator(discriminator);
    ComputeTabStops();
    RefreshTitleBar();
}

// Sets both values before measuring, so the tab stops are never computed from a new attribute with
// an old discriminator.
void FTableColumnListBox::SetIterationSettings(const SString& attribute, const SString& discriminator)
{
    fIterationAttribute = attribute;
    StoreDiscriminator(discriminator);
    ComputeTabStops();
    RefreshTitleBar();
}

// Keeps the whole text and its split keywords in step: the heading and the tab stops use the text,
// ExtractIdentifiers the keywords.
void FTableColumnListBox::StoreDiscriminator(const SString& discriminator)
{
    fDiscriminator = discriminator;
    SplitDiscriminator(discriminator, fDiscriminatorKeywords);
}

// ---- rows -----------------------------------------------------------------------------------------

bool FTableColumnListBox::GetNthElementAsXML(SInt32 row, SXMLElement& out)
{
    // False for a row out of reach or without stored text; out is then left as the caller passed
    // it.
    const DataListElement* e = fDataList != nullptr ? fDataList->RowAt(row) : nullptr;
    if (e == nullptr || e->payload == nullptr) return false;
    return out.StreamFrom(e->payload);
}

// Sets out to a new element owned by the caller in either case; when the result is false it is a
// column without content.
bool FTableColumnListBox::GetNthElementAsXML(SInt32 row, SXMLElement*& out)
{
    auto column = std::make_unique<SXMLElement>(SString(XMLElem_TE_Column), 0);
    const bool found = GetNthElementAsXML(row, *column);
    out = column.release();
    return found;
}

std::unique_ptr<SXMLElement> FTableColumnListBox::ColumnElementAt(SInt32 row)
{
    SXMLElement* read = nullptr;
    std::unique_ptr<SXMLElement> column(GetNthElementAsXML(row, read) ? read : nullptr);
    // The read allocates an element even when it fails, so it has to be freed here.
    if (column == nullptr)
        delete read;
    return column;
}

// Replaces the row's stored text and what is derived from it. The old handles are disposed and the
// element passed in is changed, so a caller working on a copy has to put it back into the list.
void FTableColumnListBox::WriteRow(DataListElement& element, SXMLElement* column)
{
    if (element.payload != nullptr) SMemoryManager::MyDisposeHandle(element.payload);
    if (element.milestones != nullptr) SMemoryManager::MyDisposeHandle(element.milestones);
    element.payload = nullptr;
    element.milestones = nullptr;
    element.payloadLength = 0;
    Handle text = nullptr;
    column->StreamTo(text);
    element.payload = text;
    element.payloadLength = static_cast<UInt32>(GetHandleSize(text));
    // Indexed by the value type, so the order has to follow that enumeration.
    static constexpr SInt16 kKinds[kTableColumnValueTypeCount] = {kTableRowKeyword, kTableRowStatistic,
                                                                  kTableRowAttribute, kTableRowFormula};
    // Kind and name come from the stored text: the caller's element may
    // hold attributes it has not yet made readable.
    SXMLElement stored;
    stored.StreamFrom(text);
    element.kind = kKinds[GetTableColumnValueType(&stored)];
    SString name;
    stored.GetAttributeValue(XMLAttr_TE_CO_Name, name);
    SetListElementName(element, name);
}

// Replaces an existing row, or appends one when the index is out of range: with 3 rows, row 1 is
// replaced, while 3 or -1 adds a fourth. It neither redraws nor marks the editor dirty; callers
// finish with ItemChanged.
void FTableColumnListBox::SetNthElementFromXML(SInt32 row, SXMLElement* column)
{
    if (fDataList == nullptr || column == nullptr) return;
    if (row < 0 || row >= RowCount()) {
        row = RowCount();
        fDataList->Append(SString());
    }
    // e is a copy of the row's record. Once WriteRow has disposed its old handles, the record must
    // go back, or the list would keep pointing at them.
    DataListElement e;
    if (!fDataList->GetNthVisibleElement(row, e)) return;
    WriteRow(e, column);
    fDataList->SetNthVisibleElement(row, e);
}

// out is cleared first, so a caller that ignores the result sees an empty text for a row that
// cannot be read.
bool FTableColumnListBox::GetAttributeForNthRow(SInt32 row, const char* attributeName, SString& out)
{
    out.Clear();
    SXMLElement column;
    if (!GetNthElementAsXML(row, column)) return false;
    return column.GetAttributeValue(attributeName, out);
}

void FTableColumnListBox::SetAttributeForNthRow(SInt32 row, const char* attributeName, SString value)
{
    SXMLElement column;
    // Stopping here matters for a bad index as well: SetNthElementFromXML would take it as a
    // request to append.
    if (attributeName == nullptr || !GetNthElementAsXML(row, column)) return;
    column.GetAttributes().AddItem(SString(attributeName), value);
    SetNthElementFromXML(row, &column);
}

// Always adds at the end of the list; InsertNodeAt is the way to a given position.
void FTableColumnListBox::InsertRowXML(SXMLElement& column)
{
    SetNthElementFromXML(RowCount(), &column);
    AdjustImageSize();
    Refresh();
    ItemChanged();
}

void FTableColumnListBox::ItemChanged()
{
    if (fParent != nullptr) fParent->SetDirty(true);
    ComputeTabStops();
}

// ---- what a row shows ------------------------------------------------------------------------------

void FTableColumnListBox::ExtractIdentifiers(SXMLElement& column, SString& text1, SString& text2, SString& text3,
                                             SString& name, SString& discriminator)
{
    // The three texts belong to display columns 1 to 3, the discriminator to column 4 and the name
    // to column 5. Clearing them leaves a blank where the value type has no such attribute.
    text1.Clear();
    text2.Clear();
    text3.Clear();
    discriminator.Clear();
    column.GetAttributeValue(XMLAttr_TE_CO_Name, name);
    switch (GetTableColumnValueType(&column)) {
    case kTableColumnStatistic:
        column.GetAttributeValue(XMLAttr_TE_CO_Gate, text1);
        column.GetAttributeValue(XMLAttr_TE_CO_Statistic, text2);
        column.GetAttributeValue(XMLAttr_TE_CO_Parameter, text3);
        break;
    case kTableColumnAttribute:
        column.GetAttributeValue(XMLAttr_TE_CO_Gate, text1);
        column.GetAttributeValue(XMLAttr_TE_CO_AttributeName, text2);
        break;
    case kTableColumnFormula:
        // A formula has no population, so a fixed word stands in the first column and the
        // expression in the second.
        text1.Assign(XMLValue_TE_CO_Formula);
        column.GetAttributeValue(XMLAttr_TE_CO_FormulaExpression, text2);
        break;
    default:
        column.GetAttributeValue(XMLAttr_TE_CO_KeywordName, text1);
        break;
    }

    SampleIDT id;
    GetTableColumnSampleID(&column, id);
    if (fIterationAttribute.IsEqual(SString(kText_IterateByNth))) {
        // The batch position counts from 0 and is shown from 1: a batchID of 0 reads as 1.
        discriminator.Assign(static_cast<SInt32>(id.batchID + 1));
        return;
    }
    FWorkspace* workspace = fParent != nullptr ? fParent->GetWorkspace() : nullptr;
    FSample* sample = workspace != nullptr ? AnalysisHostOf(workspace)->SampleByID(id) : nullptr;
    // Without an editor, a workspace or the sample itself the discriminator stays empty; the other
    // texts are already set.
    if (sample == nullptr) return;
    for (SInt32 k = 0, n = fDiscriminatorKeywords.GetCount(); k < n; ++k) {
        SString value;
        sample->GetKeywordValue(*fDiscriminatorKeywords[k], value, false);
        // Values of "A1" and "Day 3" give "A1+Day 3". The plus is added for an empty value too, so
        // each value keeps its place.
        if (k > 0) discriminator.Append('+');
        discriminator.Append(value);
    }
}

SString FTableColumnListBox::GetColumnLabel(SInt16 type)
{
    switch (type) {
    case 1: return SString("Population");
    case 2: return SString("Value Type");
    case 3: return SString("Parameter");
    case 4:
        if (fIterationAttribute.IsEqual(SString(kText_IterateByNth))) return SString("Tube ID");
        // Only a discriminator of up to 15 characters is written into the heading, which keeps the
        // heading from widening the column too far.
        if (fDiscriminator.Length() > 15) return SString("Discriminator Value");
        {
            SString label("Discriminator (");
            label.Append(fDiscriminator);
            label.Append(')');
            return label;
        }
    case 5: return SString("Column name");
    default: return SString();
    }
}

// The tab stops are running totals, so a width is the difference of two neighbours: stops of 70,
// 170, 230 and 300 give widths of 70, 100, 60 and 70.
SInt16 FTableColumnListBox::GetColWidth(SInt16 type)
{
    switch (type) {
    case 1: return fTabStops[0];
    case 2: return static_cast<SInt16>(fTabStops[1] - fTabStops[0]);
    case 3: return static_cast<SInt16>(fTabStops[2] - fTabStops[1]);
    case 4: return static_cast<SInt16>(fTabStops[3] - fTabStops[2]);
    case 5: {
        SPoint32 scroll;
        GetScrollPosition(scroll);
        // The title bar shifts its cells left by the scroll, so the scroll is added here to reach
        // the right edge: a frame 500 wide with a last stop of 300 gives 200, and 240 when
        // scrolled by 40.
        return static_cast<SInt16>(std::clamp<SInt32>(mFrameSize.width + scroll.h - fTabStops[3], -32768, 32767));
    }
    default: return 0;
    }
}

// Measures every row and heading, then lays the columns side by side. It has to run after any
// change to the rows, the iteration settings or the frame, since drawing, the title bar and the
// name field rely on the stops.
void FTableColumnListBox::ComputeTabStops()
{
    SInt32 widths[5] = {0, 0, 0, 0, kLeastNameWidth};
    {
        // Measuring needs the list's own font; the inner block ends this state before the image is
        // resized and the field is moved.
        StListTextState text(fTextFont, fTextSize);
        for (SInt32 row = 0, n = RowCount(); row < n; ++row) {
            SXMLElement column;
            if (!GetNthElementAsXML(row, column)) continue;
            SString texts[5];
            // The name comes before the discriminator in the parameter list but after it on
            // screen, hence index 4 before 3.
            ExtractIdentifiers(column, texts[0], texts[1], texts[2], texts[4], texts[3]);
            for (int k = 0; k < 5; ++k) {
                SInt32 w = ColumnTextWidth(texts[k]);
                if (k == 1) w = std::min<SInt32>(w, kWidestValueType);
                widths[k] = std::max(widths[k], w);
            }
        }
        // Headings are measured after the cap on the value type, so no column is narrower than its
        // heading.
        for (SInt16 k = 0; k < 5; ++k)
            widths[k] = std::max<SInt32>(widths[k], ColumnTextWidth(GetColumnLabel(static_cast<SInt16>(k + 1))));
    }
    SInt32 tubes = 0;
    // Iterating by nth with a discriminator of 1 hides the fourth column: its width of 0 makes the
    // last two stops equal.
    if (fIterationAttribute.IsEqual(SString(kText_IterateByNth)) && fDiscriminator.CopyTo(tubes) == 1 && tubes == 1)
        widths[3] = 0;
    auto stop = [](SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, 0, 32767)); };
    // Widths of 60, 90, 50 and 60 with the gap of 10 give stops of 70, 170, 230 and 300. With the
    // fourth column hidden, the last stop stays at 230.
    fTabStops[0] = stop(widths[0] + kTabGap);
    fTabStops[1] = stop(fTabStops[0] + widths[1] + kTabGap);
    fTabStops[2] = stop(fTabStops[1] + widths[2] + kTabGap);
    fTabStops[3] = widths[3] > 0 ? stop(fTabStops[2] + widths[3] + kTabGap) : fTabStops[2];
    ResizeImageTo(fTabStops[3] + widths[4], mImageSize.height, false);
    // The field starts at the last tab stop, so an open one has to follow it.
    PositionEditField();
    if (LWindow* window = GetWindow()) window->Refresh();
}

void FTableColumnListBox::ConvertStatName(SString& name) { StatShortName(name, name); }

// Does nothing when the list is in no window or the window has no title bar under that ID.
void FTableColumnListBox::RefreshTitleBar()
{
    LWindow* window = GetWindow();
    if (window == nullptr) return;
    if (auto* bar = dynamic_cast<FTableColTitleBar*>(window->FindPaneByID(kTitleBarPane))) bar->Refresh();
}

// ---- inserting columns ----------------------------------------------------------------------------

void FTableColumnListBox::InsertKeyword(SString& keyword, FSample* sample)
{
    UnselectAll();
    SXMLElement column(SString(XMLElem_TE_Column), 0);
    // The keyword is stored twice: as what the column reads and as its first name. Renaming later
    // changes only the name.
    column.AddAttribute(XMLAttr_TE_CO_ValueType, SString(XMLValue_TE_CO_Keyword));
    column.AddAttribute(XMLAttr_TE_CO_KeywordName, keyword);
    column.AddAttribute(XMLAttr_TE_CO_Name, keyword);
    SetColumnSample(column, sample);
    InsertRowXML(column);
}

void FTableColumnListBox::SetColumnSample(SXMLElement& column, FSample* sample)
{
    // The column then carries no sample, and its discriminator normally stays blank.
    if (sample == nullptr) return;
    // The identity names the sample's place in the table's iteration.
    SampleIDT id = sample->GetSampleID();
    FGroup* group = nullptr;
    // Used as they are when the list has no editor: no group, and one sample per step.
    SInt32 n = 1;
    if (fParent != nullptr) fParent->GetIterationByNthInfo(group, n);
    ModifySampleIDForBatchIteration(*sample, group, n, id);
    id.StreamToXML(XMLElem_TE_CO_Sample, &column);
}

void FTableColumnListBox::InsertNodeAt(FAnalysisNode* node, short position)
{
    if (node == nullptr || fDataList == nullptr) return;
    // A position of -2 means the end; other negative values mean the top, and larger ones are cut
    // to the row count. With 4 rows, -2 gives 4, -1 gives 0 and 9 gives 4.
    SInt32 row = position == -2 ? RowCount() : std::max<SInt32>(position, 0);
    row = std::min(row, RowCount());
    FGroup* group = nullptr;
    SInt32 n = 1;
    if (fParent != nullptr) fParent->GetIterationByNthInfo(group, n);
    const SInt32 kind = fAttributePopup != nullptr ? fAttributePopup->GetValue() : 0;
    std::unique_ptr<SXMLElement> columns(node->GetTableColumnsXML(group, n, kind));
    if (columns) {
        SXMLElement* column = nullptr;
        while (columns->GetNextUnreadElement(XMLElem_TE_Column, column) != nullptr) {
            // An empty row is made first because SetNthElementFromXML would otherwise overwrite
            // the row already there. Advancing the row keeps the node's columns in their order.
            fDataList->Insert(SString(), row);
            SetNthElementFromXML(row, column);
            ++row;
        }
    }
    AdjustImageSize();
    Refresh();
    ItemChanged();
}

// ---- formula references ---------------------------------------------------------------------------

void FTableColumnListBox::ReferencedColumns(const SString& expression, SStringArray& names)
{
    // Repeats one search: the reference marker, the quoted name after it, then the closing
    // bracket. Text that breaks off ends the walk with the names found so far, and a column
    // referred to twice is listed twice.
    const char* text = expression.Data();
    const SInt32 length = expression.Length();
    SInt32 position = 0;
    for (;;) {
        const SInt32 marker = expression.Find(kFormulaColumnReference, position, false);
        if (marker < 0) return;
        const SInt32 open = expression.Find('"', marker + SInt32(std::strlen(kFormulaColumnReference)));
        if (open < 0) return;
        SString name;
        SInt32 at = open + 1;
        SInt32 close = -1;
        while (close < 0) {
            const SInt32 quote = expression.Find('"', at);
            if (quote < 0) return;
            name.Append(text + at, quote - at);
            // A doubled quote stands for one quote inside the name, a single one ends it: "CD4
            // ""hi""" is read as CD4 "hi".
            if (quote + 1 < length && text[quote + 1] == '"') {
                name.Append('"');
                at = quote + 2;
            } else {
                close = quote;
            }
        }
        *names[SStringArray::NextNewElement] = name;
        // Searched from behind the closing quote, so a bracket inside the name does not end the
        // reference.
        const SInt32 end = expression.Find('>', close + 1);
        if (end < 0) return;
        position = end + 1;
    }
}

namespace {
// Entry k belongs to row k; a row that cannot be read keeps an empty entry, so the positions still
// match.
std::vector<ColumnRefEntry> ReadColumnRefEntries(FTableColumnListBox& list)
{
    std::vector<ColumnRefEntry> entries(static_cast<size_t>(std::max<SInt32>(list.CountRows(), 0)));
    for (SInt32 row = 0, n = list.CountRows(); row < n; ++row) {
        SXMLElement column;
        if (!list.GetNthElementAsXML(row, column)) continue;
        column.GetAttributeValue(XMLAttr_TE_CO_Name, entries[size_t(row)].name);
        column.GetAttributeValue(XMLAttr_TE_CO_FormulaExpression, entries[size_t(row)].expression);
    }
    return entries;
}

// Collects name itself, the columns its formula reads, the columns those read, and so on; columns
// that read name are not looked for. Each pass covers only the names added by the pass before. If
// A reads B and B reads A and C, the list grows from A to A, B and then to A, B, C; the next pass
// adds nothing and ends the walk. Since known names are not added again, a loop of references ends
// too.
void ColumnDependentsOf(const std::vector<ColumnRefEntry>& entries, const SString& name, SStringArray& out)
{
    out.Clear();
    if (name.IsEmpty()) return;
    *out[SStringArray::NextNewElement] = name;
    SInt32 passStart = 0;
    for (;;) {
        const SInt32 passEnd = out.GetCount();
        for (SInt32 i = passStart; i < passEnd; ++i) {
            // A copy, because out grows while this name is in use.
            const SString current(*out[i]);
            auto found = std::find_if(entries.begin(), entries.end(),
                                      [&](const ColumnRefEntry& e) { return e.name.IsEqual(current); });
            // A reference to a name no row has stays in the list but leads no further. Where
            // several rows share a name, the first one counts.
            if (found == entries.end()) continue;
            SStringArray refs;
            FTableColumnListBox::ReferencedColumns(found->expression, refs);
            for (SInt32 r = 0, n = refs.GetCount(); r < n; ++r)
                if (!ColumnArrayHas(out, *refs[r])) *out[SStringArray::NextNewElement] = *refs[r];
        }
        if (out.GetCount() == passEnd) return;
        passStart = passEnd;
    }
}
}  // namespace

// Finds direct references only, in the opposite direction to AllDependents: the columns whose own
// expression names this one, each listed once.
void FTableColumnListBox::ColumnsReferringTo(SString& name, SStringArray& out)
{
    out.Clear();
    for (const ColumnRefEntry& entry : ReadColumnRefEntries(*this)) {
        SStringArray refs;
        ReferencedColumns(entry.expression, refs);
        if (ColumnArrayHas(refs, name) && !ColumnArrayHas(out, entry.name))
            *out[SStringArray::NextNewElement] = entry.name;
    }
}

void FTableColumnListBox::AllDependents(SStringArray& out, SString& name)
{
    ColumnDependentsOf(ReadColumnRefEntries(*this), name, out);
}

// Lists the columns a formula called name can refer to without a loop. If B already reads A, B is
// left out for A, since A reading B would close a circle. Empty names and names shared by several
// rows are left out because a reference by name could not tell them apart.
void FTableColumnListBox::UniqueUnreferencedColumnNames(SStringArray& out, SString& name)
{
    out.Clear();
    const std::vector<ColumnRefEntry> entries = ReadColumnRefEntries(*this);
    for (const ColumnRefEntry& entry : entries) {
        if (entry.name.IsEmpty() || entry.name.IsEqual(name)) continue;
        const auto same = std::count_if(entries.begin(), entries.end(),
                                        [&](const ColumnRefEntry& e) { return e.name.IsEqual(entry.name); });
        if (same != 1) continue;
        SStringArray dependents;
        ColumnDependentsOf(entries, entry.name, dependents);
        if (!ColumnArrayHas(dependents, name)) *out[SStringArray::NextNewElement] = entry.name;
    }
}

// ---- deleting -----------------------------------------------------------------------------------

void FTableColumnListBox::DeleteSelection()
{
    if (fDataList == nullptr) return;
    for (SInt32 row = FirstSelectedRow(); row >= 0; row = NextSelectedRow(row)) {
        SString name;
        GetAttributeForNthRow(row, XMLAttr_TE_CO_Name, name);
        SStringArray referring;
        ColumnsReferringTo(name, referring);
        if (referring.GetCount() == 0) continue;
        // Asked once, at the first selected row a formula refers to; the answer covers the whole
        // selection. A true answer is Cancel, and as no row has been deleted yet, the list is
        // unchanged.
        if (ConfirmButtonNames(kFormulaRefersConfirmation, "Cancel", "Delete", kFirstButtonAnswer)) return;
        break;
    }
    // Starts again from the first selected row each time, since a deletion moves the rows below it
    // up.
    for (SInt32 row = FirstSelectedRow(); row >= 0; row = FirstSelectedRow()) fDataList->DeleteRecord(row);
    CleanInsertionLine();
    AdjustImageSize();
    Refresh();
    ItemChanged();
}

// ---- renaming in place ------------------------------------------------------------------------------

void FTableColumnListBox::StartEditing(SInt32 row)
{
    // Ending the edit before stores its name, so the search for references below sees the current
    // names. A row out of range therefore only closes the field.
    FinishEditing();
    if (row < 0 || row >= RowCount()) return;
    SString name;
    GetAttributeForNthRow(row, XMLAttr_TE_CO_Name, name);
    SStringArray referring;
    ColumnsReferringTo(name, referring);
    if (referring.GetCount() > 0 &&
        ConfirmButtonNames(kFormulaRefersConfirmation, "Cancel", "Edit Name", kFirstButtonAnswer))
        return;

    SPaneInfo info;
    info.paneID = kNameEditorPane;
    info.width = 10;
    info.height = 10;
    // Hidden, disabled and with a token size until PositionEditField has given it its real place,
    // so it does not flash in the corner.
    info.visible = false;
    info.enabled = false;
    info.bindings = {true, false, true, false};
    info.superView = this;
    Str255 initial = {0};
    auto* editor = new FColumnNameEditor(info, initial, this);
    editor->AllowDirectEdit(true);
    editor->SetText(StdOfSString(name));
    // Field and row are set together before the placing, as PositionEditField returns at once when
    // either is missing.
    fEditField = editor;
    fEditedRow = row;
    PositionEditField();
    fEditField->Show();
    fEditField->Enable();
    LCommander::SwitchTarget(fEditField);
    Refresh();
}

// Scrolls the edited row's name into view, then fits the field over it. It also runs whenever the
// tab stops change, which is why it does nothing without an open edit.
void FTableColumnListBox::PositionEditField()
{
    if (fEditField == nullptr || fEditedRow < 0) return;
    // Image coordinates of the row's text area.
    const SInt32 textLeft = 2 + fCellHeight + 4;
    // The field in row 0 starts one pixel lower. With cells 18 high, row 3 spans 54 to 72.
    const SInt32 top = fEditedRow * fCellHeight + (fEditedRow == 0 ? 1 : 0);
    const SInt32 bottom = fEditedRow * fCellHeight + fCellHeight;
    const SInt32 nameLeft = textLeft + fTabStops[3];
    SPoint32 scroll;
    GetScrollPosition(scroll);
    SInt32 dv = 0, dh = 0;
    // Scrolls no further than needed: for a row from 54 to 72 in a view 60 high, dv is the smaller
    // of 54 and 12. Taking the smaller value keeps the row's top visible when the view is lower
    // than the row.
    if (top < scroll.v) dv = top - scroll.v;
    else if (bottom > scroll.v + mFrameSize.height) dv = std::min(top - scroll.v, bottom - scroll.v - mFrameSize.height);
    // The same sideways: with nameLeft at 324 in a view 400 wide, the name's least width ends at
    // 484, so dh is the smaller of 321 and 84.
    if (nameLeft - 3 < scroll.h) dh = nameLeft - 3 - scroll.h;
    else if (nameLeft + kLeastNameWidth > scroll.h + mFrameSize.width)
        dh = std::min(nameLeft - 3 - scroll.h, nameLeft + kLeastNameWidth - scroll.h - mFrameSize.width);
    if (dv != 0 || dh != 0) ScrollPinnedImageBy(dh, dv, true);
    // As wide as the name's area: from its place to the visible right edge.
    GetScrollPosition(scroll);
    // Uses the position read again after scrolling, which can differ from the one asked for.
    // Scrolled by 84 in a view 400 wide, a nameLeft of 324 gives 484 - 321 - 1 = 162.
    const SInt16 width =
        static_cast<SInt16>(std::clamp<SInt32>(scroll.h + mFrameSize.width - (nameLeft - 3) - 1, 10, 32767));
    fEditField->ResizeFrameTo(width, static_cast<SInt16>(bottom - top), false);
    fEditField->PlaceInSuperImageAt(nameLeft - 3, top + 2, false);
    Refresh();
}

// Writes the field's text into the rows but leaves the field open and does not call ItemChanged;
// that is up to the caller.
void FTableColumnListBox::UpdateEditField()
{
    if (fEditField == nullptr || fEditedRow < 0) return;
    SString edited;
    fEditField->GetText(edited);
    // Starting with one piece means an empty field stores an empty name. Two separators in a row
    // give an empty name for the row between them.
    std::vector<std::string> pieces(1);
    for (char c : StdOfSString(edited)) {
        if (c == '\r' || c == '\t') pieces.emplace_back();
        else pieces.back() += c;
    }
    // The pieces go to the edited row and those below it; what passes the last row is dropped.
    // With 5 rows, four pieces starting at row 3 fill rows 3 and 4.
    for (size_t k = 0; k < pieces.size() && fEditedRow + SInt32(k) < RowCount(); ++k) {
        SString name(pieces[k].data(), static_cast<SInt32>(pieces[k].size()));
        SetAttributeForNthRow(fEditedRow + SInt32(k), XMLAttr_TE_CO_Name, name);
    }
}

// Stores the name, closes the field and brings the list up to date. The order matters: the text is
// read while field and row are still set, and the row is reset before ItemChanged recomputes the
// layout.
void FTableColumnListBox::FinishEditing()
{
    if (fEditField == nullptr) return;
    UCursor::SetArrow();
    fEditField->Hide();
    UpdateEditField();
    // The keyboard target moves to the list before the field is deleted, or later keys would go to
    // a deleted commander.
    if (LCommander::GetTarget() == fEditField) LCommander::SwitchTarget(this);
    delete fEditField;
    fEditField = nullptr;
    fEditedRow = -1;
    AdjustImageSize();
    Refresh();
    ItemChanged();
}

// ---- keys -----------------------------------------------------------------------------------------

Boolean FTableColumnListBox::HandleKeyPress(const EventRecord& inKeyEvent)
{
    const UInt8 c = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    // Forward delete and backspace act on the selected rows when the key reaches the list itself.
    if (c == 0x7F || c == 0x08) {
        DeleteSelection();
        return true;
    }
    if (fEditField != nullptr && fEditedRow >= 0) {
        if (c == kCopyNamesKey) {
            SString names;
            // Copies the stored names, not text still being typed. They are joined by line ends
            // with none after the last, the form UpdateEditField splits again on a paste.
            for (SInt32 row = fEditedRow, n = RowCount(); row < n; ++row) {
                SString name;
                GetAttributeForNthRow(row, XMLAttr_TE_CO_Name, name);
                names.Append(name);
                if (row + 1 < n) names.Append('\r');
            }
            names.PutOnClipboard();
            return true;
        }
        if (c == 0x0D || c == 0x03 || c == 0x09) {
            const SInt32 rows = RowCount();
            // Return, Enter and Tab go down a row, with Shift up, and wrap at the ends: with 4
            // rows, row 3 leads to 0, and Shift on row 0 gives -1 and so 3. StartEditing stores
            // the current name on the way.
            SInt32 next = (inKeyEvent.modifiers & shiftKey) != 0 ? fEditedRow - 1 : fEditedRow + 1;
            if (next >= rows) next = 0;
            if (next < 0) next = rows - 1;
            StartEditing(next);
            return true;
        }
    }
    return SListBox::HandleKeyPress(inKeyEvent);
}

// Left empty so that typing letters selects no row.
void FTableColumnListBox::DoTypeSelection(const EventRecord&) {}

// ---- pane overrides ----------------------------------------------------------------------------

void FTableColumnListBox::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    SListBox::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    // The image is laid out again, and an open name field is refitted to the new visible width.
    if (inWidthDelta != 0 || inHeightDelta != 0) ComputeTabStops();
}

void FTableColumnListBox::ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh)
{
    SListBox::ScrollImageBy(inLeftDelta, inTopDelta, inRefresh);
    // The headings are placed from the list's scroll position, so they have to be redrawn after it
    // changes.
    if (inRefresh) RefreshTitleBar();
}

