/*
 * Fills and reads a two-list editor in which columns are picked from a source list into a chosen
 * list, and builds an editor for sort criteria on top of it. A column row carries a handle with
 * one big-endian SVColumn; ColumnBlock writes it and GetSVCol checks it and swaps it back.
 * FillSourceBox and FillColumnBox create the list data and have to run before rows are added.
 * SetCMgrColumns passes the chosen rows to the column bar, while RunSortEditor copies them into
 * the workspace's criteria and then sorts the samples.
 */
#include "Source/UI/Workspace/Editors/FColumnEditorDialog.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Preferences/WorkspaceColumns.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr SInt32 kColumnRecordSize = static_cast<SInt32>(sizeof(SVColumn));
constexpr SInt16 kEditorCellHeight = 14;
constexpr SInt32 kMinNewColumnWidth = 36;
constexpr UInt8 kColumnKindKeyword = 5;
constexpr UInt8 kColumnKindReagent = 6;
constexpr SInt8 kColumnLeft = 0;
constexpr SInt8 kColumnRight = 2;
// FillSourceBox puts this after a stain's name and GetSVCol cuts it off again, so the two depend
// on the same text.
constexpr const char* kReagentSuffix = " reagent";

void SetColumnHeading(SVColumn& column, const SString& text)
{
    // The heading is a Pascal string: a length byte and at most 63 bytes of text. Bytes after the
    // new text keep their old content, and the length byte decides what counts.
    const SInt32 length = std::clamp<SInt32>(text.Length(), 0, 63);
    column.heading[0] = static_cast<unsigned char>(length);
    std::memcpy(column.heading + 1, text.Data(), static_cast<size_t>(length));
}

// A row's data block: the record with its 16-bit fields big-endian.
Handle ColumnBlock(const SVColumn& record)
{
    // Swapping a copy leaves the caller's record in host order. The returned handle belongs to the
    // row it is put into; FreeColumn disposes of it there.
    SVColumn big = record;
    SwapSVColumnHostToBig(&big);
    Handle h = NewHandle(kColumnRecordSize);
    ThrowIfNil_(h);
    std::memcpy(*h, &big, sizeof big);
    return h;
}

DataListElement ColumnRow(const SString& text, SInt16 mark, Handle block)
{
    DataListElement e;
    SListData::InitRecordBuffer(e);
    SetListElementName(e, text);
    // The mark goes into the row's kind, where the sort editor keeps the direction. A null block
    // makes a row without a record, as the blank separators are.
    e.kind = mark;
    e.payload = block;
    e.payloadLength = block != nullptr ? static_cast<UInt32>(kColumnRecordSize) : 0;
    return e;
}

}  // namespace

// ---- the column editor ----------------------------------------------------------------------

FColumnEditorDialog::FColumnEditorDialog(FWorkspace* workspace, ResIDT dialog, SInt16 helpPage)
    : SDoubleListEditor(dialog, workspace, helpPage, kColumnRecordSize), fWorkspace(workspace)
{
    SetFirstRowFixed(true);
}

FColumnEditorDialog::FColumnEditorDialog(FWorkspace* workspace, LWindow* dialog, SInt16 helpPage)
    : SDoubleListEditor(dialog, workspace, helpPage, kColumnRecordSize), fWorkspace(workspace)
{
    SetFirstRowFixed(true);
}

FColumnEditorDialog::~FColumnEditorDialog()
{
    // The lists outlive their data only until the dialog goes with the base.
    if (fSourceList != nullptr) fSourceList->SetDataList(nullptr);
    if (fDestList != nullptr) fDestList->SetDataList(nullptr);
}

SVColumn** FColumnEditorDialog::MakeDefaultColumnSet() { return ::MakeDefaultColumnSet(); }

void FColumnEditorDialog::GetColumnSettings(FSplitViewCMgr* bar)
{
    if (bar == nullptr) return;
    FWorkspace* workspace = bar->GetWorkspace();
    GenericPreferences* prefs = PrefObj(workspace != nullptr ? workspace->WorkspacePreferences() : nullptr);
    bar->RemoveAllItemsAfter(0);
    Handle stored = prefs != nullptr ? prefs->GetPreferenceSource(WS_ColumnInformation)->WS_ColumnInformation.Get()
                                     : nullptr;
    // The stored handle stays with the preferences and is not disposed of here; the default set is
    // made for this call, so it is released once the bar has been given it.
    if (stored != nullptr) {
        bar->SetColumnInfo(reinterpret_cast<SVColumn**>(stored));
    } else {
        SVColumn** defaults = MakeDefaultColumnSet();
        bar->SetColumnInfo(defaults);
        DisposeHandle(reinterpret_cast<Handle>(defaults));
    }
    if (prefs != nullptr)
        bar->SetSizes(prefs->GetPreferenceSource(WS_GroupPaneHeight)->WS_GroupPaneHeight,
                      prefs->GetPreferenceSource(WS_SamplePaneHeight)->WS_SamplePaneHeight,
                      prefs->GetPreferenceSource(WS_WindowWidth)->WS_WindowWidth);
}

void FColumnEditorDialog::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (inMessage == 'NKey') {
        NewKeyword();
        return;
    }
    SDoubleListEditor::ListenToMessage(inMessage, ioParam);
}

SListBox* FColumnEditorDialog::SetUpList(PaneIDT pane, MessageT doubleClick, FlavorType dragFlavor,
                                         std::unique_ptr<SListData>& data)
{
    auto* list = dynamic_cast<SListBox*>(GetDialog()->FindPaneByID(pane));
    if (list == nullptr) AssertionFailed(pane == 'iCol' ? "fSrcList" : "fColList", __FILE__, __LINE__);
    list->SetDblClickMsg(doubleClick);
    list->SetDragFlavor(dragFlavor);
    // The data is made when there is none yet; a later call sets the messages and flavors again
    // but keeps the rows.
    if (!data) {
        list->InitListBox(this);
        list->SetCellHeight(kEditorCellHeight);
        data = std::make_unique<SListData>();
        list->SetDataList(data.get());
    }
    return list;
}

void FColumnEditorDialog::AddSourceKinds(const SourceKindRow* rows, size_t count)
{
    const bool showsFilename = ShowsFilename();
    for (size_t i = 0; i < count; ++i) {
        // Kind 8 is the File name row, left out when the workspace's preference already shows file
        // names.
        if (rows[i].kind == 8 && showsFilename) continue;
        AddSourceRow(SString(rows[i].text), rows[i].kind, rows[i].justification);
    }
}

bool FColumnEditorDialog::ShowsFilename() const
{
    GenericPreferences* prefs = PrefObj(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr);
    return prefs != nullptr && prefs->GetPreferenceSource(WS_ShowFilename)->WS_ShowFilename;
}

void FColumnEditorDialog::AddSourceRow(const SString& text, SInt32 kind, SInt8 justification)
{
    InsertColumn(text, kind, justification, fSourceData->CountVisibleElements());
}

void FColumnEditorDialog::FillSourceBox()
{
    if (fWorkspace == nullptr) AssertionFailed("fWorkspace", __FILE__, __LINE__);
    fSourceList = SetUpList('iCol', 'AddL', 'iCol', fSourceData);
    FKeywordList& keywords = fWorkspace->GetKeywordList();
    keywords.Sort();
    FillNonKeywords();
    // Kind -1 makes a blank separator without a record, which GetSVCol refuses as a column.
    AddSourceRow(SString(""), -1, kColumnLeft);
    SStringArray& stains = fWorkspace->GetStainChannelList();
    for (SInt32 i = 0; i < stains.GetCount(); ++i) {
        if (stains[i] == nullptr) continue;
        SString text(*stains[i]);
        text.Append(kReagentSuffix);
        AddSourceRow(text, kColumnKindReagent, kColumnLeft);
    }
    AddSourceRow(SString(""), -1, kColumnLeft);
    // Taken before the keywords go in, the count equals the zero-based row of the first keyword:
    // 14 fixed rows, a blank, 3 stains and a blank give 19.
    fSourceList->SetFirstNavigatableRow(fSourceData->CountVisibleElements());
    for (SInt32 i = 0; i < keywords.GetCount(); ++i) {
        SString name;
        unsigned char numeric = 0;
        if (!keywords.GetKeyword(i, name, numeric, nullptr)) continue;
        if (!keywords.KeyWordIsInteresting(name)) continue;
        AddSourceRow(name, kColumnKindKeyword, numeric != 0 ? kColumnRight : kColumnLeft);
    }
    fSourceList->AdjustImageSize();
}

void FColumnEditorDialog::FillNonKeywords()
{
    // The numbers become the record's columnType. Keywords use 5 and reagents 6, so neither may be
    // used here.
    static const SourceKindRow kinds[] = {
        {"Name", 1, kColumnLeft},
        {"File name", 8, kColumnLeft},
        {"Collection Time", 9, kColumnLeft},
        {"Statistic", 2, kColumnRight},
        {"#Cells", 3, kColumnRight},
        {"Annotation", 10, kColumnLeft},
        {"Compensation matrix", 7, kColumnLeft},
        {"Data Filename on Disk", 15, kColumnLeft},
        {"FCS Version", 17, kColumnLeft},
        {"Gating Parameters", 11, kColumnLeft},
        {"Gate Coordinates", 12, kColumnLeft},
        {"Gate QYML", 19, kColumnLeft},
        {"Gate Center & Area", 18, kColumnLeft},
        {"Gate Offset Vector", 13, kColumnLeft},
    };
    AddSourceKinds(kinds, std::size(kinds));
}

void FColumnEditorDialog::FillColumnBox()
{
    fDestList = SetUpList('oCol', 'Remv', 'oCol', fColumnData);
    fDestList->RetainFirst(true);
    fDestList->SetDropFlavor('iCol');
    fDestList->SetDropFlavorS('iCol', 'oCol');
    if (fColumnMgr == nullptr) AssertionFailed("fColumnMgr", __FILE__, __LINE__);
    for (SInt32 i = 1; i <= fColumnMgr->GetColumnCount(); ++i) {
        SVColumn c{};
        fColumnMgr->GetColumn(i, c);
        if (c.heading[0] != 0) ColumnInfoIntoList(c, fColumnData.get());
    }
    fDestList->AdjustImageSize();
}

void FColumnEditorDialog::InsertColumn(const SString& text, SInt32 kind, SInt8 justification, SInt32 index)
{
    if (fSourceData == nullptr) AssertionFailed("fSrcList", __FILE__, __LINE__);
    SString heading(text);
    // Cut here so that the row's text and the record's heading agree.
    if (heading.Length() > 63) heading.Truncate(63);
    Handle block = nullptr;
    if (kind != -1) {
        SVColumn c{};
        c.justification = justification;
        c.columnType = static_cast<UInt8>(kind);
        SetColumnHeading(c, heading);
        block = ColumnBlock(c);
    }
    DataListElement e = ColumnRow(heading, 0, block);
    // The index is zero-based and the insert position one-based: index 0 goes in at 1, and an
    // index past the end goes after the last row.
    const SInt32 at = std::clamp<SInt32>(index, 0, fSourceData->CountVisibleElements());
    fSourceData->InsertItemsAt(1, at + 1, &e);
}

void FColumnEditorDialog::FreeColumn(SListData* listData, SInt32 row)
{
    if (listData == nullptr) return;
    DataListElement e;
    if (!listData->GetNthVisibleElement(row, e)) return;
    if (e.payload != nullptr) DisposeHandle(e.payload);
    if (e.milestones != nullptr) DisposeHandle(e.milestones);
    // The element read above is a local copy, so the cleared pointers have to be written back;
    // otherwise the row would keep disposed handles. The row itself stays in the list.
    e.payload = nullptr;
    e.milestones = nullptr;
    e.payloadLength = 0;
    listData->SetNthVisibleElement(row, e);
}

void FColumnEditorDialog::ColumnInfoIntoList(const SVColumn& record, SListData* list)
{
    if (list == nullptr) return;
    DataListElement e = ColumnRow(SString(record.heading), 0, ColumnBlock(record));
    list->InsertItemsAt(1, LArray::index_Last, &e);
}

// Reads row i back into a host-order record. False means no such row, no record of the right size,
// or a record without type or heading; the callers that loop stop at that point, so rows after it
// are not reached. On a late refusal out has already been overwritten.
bool FColumnEditorDialog::GetSVCol(SInt32 i, SVColumn& out)
{
    SListData* list = GetColumnListData();
    DataListElement e;
    if (list == nullptr || !list->GetNthVisibleElement(i, e)) return false;
    if (e.payload == nullptr || GetHandleSize(e.payload) != kColumnRecordSize) return false;
    std::memcpy(&out, *e.payload, sizeof out);
    SwapSVColumnBigToHost(&out);
    if (out.columnType == 0 || out.heading[0] == 0) return false;
    if (out.columnType == kColumnKindReagent) {
        // The stain name without the text the source row added.
        SString heading(out.heading);
        const SInt32 suffix = static_cast<SInt32>(std::strlen(kReagentSuffix));
        // For "CD4 reagent" the length is 11 and the suffix 8, so the 3 bytes of "CD4" remain. A
        // heading without the suffix passes unchanged.
        if (heading.Length() >= suffix &&
            std::memcmp(heading.Data() + heading.Length() - suffix, kReagentSuffix, static_cast<size_t>(suffix)) == 0) {
            heading.Truncate(heading.Length() - suffix);
            SetColumnHeading(out, heading);
        }
    }
    return true;
}

SInt32 FColumnEditorDialog::GetNSelected()
{
    SInt32 n = 0;
    SVColumn c{};
    while (GetSVCol(n, c)) ++n;
    return n;
}

void FColumnEditorDialog::SetCMgrColumns(SInt32 frameWidth)
{
    SListData* list = GetColumnListData();
    if (list == nullptr) AssertionFailed("fColList", __FILE__, __LINE__);
    if (fColumnMgr == nullptr) AssertionFailed("fColumnMgr", __FILE__, __LINE__);
    const SInt32 n = list->CountVisibleElements();
    // The bar is emptied before the list is checked, so with no usable first row no columns are
    // put in.
    fColumnMgr->RemoveAllItemsAfter(0);
    SVColumn first{};
    if (n == 0 || !GetSVCol(0, first)) return;
    const SInt32 left = first.tabPosition;
    // The width for columns that have none: with a frame of 600, a first tab of 20, a first width
    // of 180 and 4 rows, 400 / 4 = 100. A frame of 300 gives 100 / 4 = 25, raised to 36.
    const SInt32 defaultWidth = std::max(kMinNewColumnWidth, (frameWidth - left - first.columnWidth) / n);
    SInt32 at = left;
    for (SInt32 i = 0; i < n; ++i) {
        SVColumn c{};
        // The reading ends at the first row that is no record.
        if (!GetSVCol(i, c)) break;
        // Columns are laid edge to edge: with the widths above, tabs fall at 20, 200 and 300.
        // Stored tabs are ignored after the first.
        c.tabPosition = static_cast<SInt16>(at);
        if (c.columnWidth == 0) c.columnWidth = static_cast<SInt16>(defaultWidth);
        fColumnMgr->InsertItemsAt(1, i + 1, &c);
        at += c.columnWidth;
    }
}

void FColumnEditorDialog::DefaultColumns()
{
    RemoveAll(true);
    SVColumn** defaults = MakeDefaultColumnSet();
    // The handle holds packed records, so its size gives their number. Each row gets its own copy
    // from ColumnBlock, which is why the set can be released after the loop.
    const Size count = GetHandleSize(reinterpret_cast<Handle>(defaults)) / kColumnRecordSize;
    for (Size i = 0; i < count; ++i) ColumnInfoIntoList((*defaults)[i], GetColumnListData());
    DisposeHandle(reinterpret_cast<Handle>(defaults));
    RefreshDestination();
}

bool FColumnEditorDialog::KeywordExists(const SString& name)
{
    SString copy(name);
    return fWorkspace->GetKeywordList().KeywordExists(copy);
}

void FColumnEditorDialog::NewKeyword()
{
    if (fWorkspace == nullptr) AssertionFailed("fWorkspace", __FILE__, __LINE__);
    FKeywordList& keywords = fWorkspace->GetKeywordList();
    // Names the prompt is to refuse, whatever their case: Sample and the keywords already there.
    SStringArray forbidden;
    forbidden.SetCaseSensitive(false);
    forbidden.InsertItemAt(forbidden.GetCount(), SString("Sample"));
    for (SInt32 i = 0; i < keywords.GetCount(); ++i) {
        SString name;
        unsigned char numeric = 0;
        if (keywords.GetKeyword(i, name, numeric, nullptr)) forbidden.InsertItemAt(forbidden.GetCount(), name);
    }
    SString answer("UserKey");
    while (KeywordExists(answer)) answer.IncrementName();
    if (!AskLimited(SString(kNewKeywordPrompt), answer, forbidden, kNewKeywordTaken, false)) return;
    // Trimming may turn an accepted name into one that exists, so the name is tested again below
    // before it is added.
    answer.Trim(3, " \t");
    if (answer.IsEmpty()) return;
    while (KeywordExists(answer)) answer.IncrementName();
    fWorkspace->AddKeyword(answer, SString(""));

    AddSourceRow(answer, kColumnKindKeyword, kColumnRight);
    DataListElement added;
    SListData* chosen = GetColumnListData();
    // AddSourceRow appended the new row, so it is the last one. Its record is swapped back to host
    // order because ColumnInfoIntoList swaps again and makes a separate block for the chosen list.
    if (chosen != nullptr && fSourceData->GetNthVisibleElement(fSourceData->CountVisibleElements() - 1, added)) {
        SVColumn c{};
        std::memcpy(&c, *added.payload, sizeof c);
        SwapSVColumnBigToHost(&c);
        ColumnInfoIntoList(c, chosen);
        chosen->SelectNone();
    }
    RefreshDestination();
    if (fSourceList != nullptr) fSourceList->AdjustImageSize();
}

// ---- the sort editor ------------------------------------------------------------------------

FSortEditorDialog::FSortEditorDialog(FWorkspace* workspace, ResIDT dialog, SInt16 helpPage)
    : FColumnEditorDialog(workspace, dialog, helpPage)
{
    InitSortEditor();
}

FSortEditorDialog::FSortEditorDialog(FWorkspace* workspace, LWindow* dialog, SInt16 helpPage)
    : FColumnEditorDialog(workspace, dialog, helpPage)
{
    InitSortEditor();
}

void FSortEditorDialog::InitSortEditor()
{
    // Undoes what the base constructor set, so this has to run after it.
    SetFirstRowFixed(false);
    SetRowKind(kIncreasingMark);
}

void FSortEditorDialog::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (inMessage == 'Incr') {
        ToggleIncreasing();
        return;
    }
    FColumnEditorDialog::ListenToMessage(inMessage, ioParam);
}

void FSortEditorDialog::FillNonKeywords()
{
    // A smaller choice than the column editor's, without statistics or gates. A kind's number has
    // to match the one there, as both tables feed the same record field.
    static const SourceKindRow kinds[] = {
        {"Name", 1, kColumnLeft},
        {"File name", 8, kColumnLeft},
        {"Collection Time", 9, kColumnLeft},
        {"#Cells", 3, kColumnRight},
        {"Annotation", 10, kColumnLeft},
        {"Compensation matrix", 7, kColumnLeft},
        {"Data Filename on Disk", 15, kColumnLeft},
    };
    AddSourceKinds(kinds, std::size(kinds));
}

void FSortEditorDialog::FillColumnBox()
{
    fDestList = SetUpList('oCol', 'Remv', 'oCol', fColumnData);
    fDestList->RetainFirst(false);
    fDestList->SetDropFlavor('iCol');
    fDestList->SetDropFlavorS('iCol', 'oCol');
    if (fWorkspace == nullptr) AssertionFailed("fWorkspace", __FILE__, __LINE__);
    TSArray<SVColumn>* criteria = nullptr;
    // The chosen list starts from the workspace's sort criteria, not from a column bar; a null
    // result adds no rows.
    fWorkspace->GetSampleComparisonCriteria(criteria, false);
    if (criteria != nullptr)
        for (SInt32 i = 0; i < criteria->GetCount(); ++i)
            if ((*criteria)[i].heading[0] != 0) ColumnInfoIntoList((*criteria)[i], fColumnData.get());
    fDestList->AdjustImageSize();
    if (auto* toggle = dynamic_cast<LControl*>(GetDialog()->FindPaneByID('Incr'))) toggle->AddListener(this);
}

void FSortEditorDialog::ColumnInfoIntoList(const SVColumn& record, SListData* list)
{
    if (list == nullptr) return;
    // In a sort criterion tabPosition holds the direction rather than a place: 0 is increasing and
    // anything else decreasing.
    const SInt16 mark = record.tabPosition != 0 ? kDecreasingMark : kIncreasingMark;
    DataListElement e = ColumnRow(SString(record.heading), mark, ColumnBlock(record));
    list->InsertItemsAt(1, LArray::index_Last, &e);
}

void FSortEditorDialog::DefaultColumns()
{
    RemoveAll(true);
    TSArray<SVColumn> defaults;
    if (GenericPreferences* prefs = PrefObj(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr))
        prefs->GetSampleSortCriteria(defaults);
    for (SInt32 i = 0; i < defaults.GetCount(); ++i) ColumnInfoIntoList(defaults[i], GetColumnListData());
    RefreshDestination();
}

bool FSortEditorDialog::CopyToPreferences()
{
    LPane* box = GetDialog()->FindPaneByID('Pref');
    return box != nullptr && box->GetValue() != 0;
}

void FSortEditorDialog::ToggleIncreasing()
{
    SListData* list = GetColumnListData();
    if (list == nullptr) return;
    // Each selected row is flipped by itself, so a mixed selection stays mixed. Rows without a
    // full record are skipped.
    for (SInt32 row = list->FirstSelectedRow(); row >= 0; row = list->NextSelectedRow(row)) {
        DataListElement e;
        if (!list->GetNthVisibleElement(row, e) || e.payload == nullptr ||
            GetHandleSize(e.payload) != kColumnRecordSize)
            continue;
        SVColumn c{};
        std::memcpy(&c, *e.payload, sizeof c);
        SwapSVColumnBigToHost(&c);
        // A row added from the source has no mark yet: increasing.
        const bool decreasing = e.kind != kDecreasingMark;
        // Mark and record change together: the mark is the row's own, while GetSVCol reads the
        // direction from the record. The record has to be swapped back before it is written, since
        // readers expect big-endian.
        e.kind = decreasing ? kDecreasingMark : kIncreasingMark;
        c.tabPosition = decreasing ? 1 : 0;
        SwapSVColumnHostToBig(&c);
        std::memcpy(*e.payload, &c, sizeof c);
        list->SetNthVisibleElement(row, e);
    }
    if (LWindow* dialog = GetDialog()) dialog->Refresh();
}

void FSortCriteriaListBox::PlotRowIcon(SInt16 inIconID, const Rect& inSquare)
{
    if (inIconID != FSortEditorDialog::kIncreasingMark && inIconID != FSortEditorDialog::kDecreasingMark) return;
    const bool up = inIconID == FSortEditorDialog::kIncreasingMark;
    const SInt16 side = static_cast<SInt16>(std::min(inSquare.right - inSquare.left, inSquare.bottom - inSquare.top));
    // A square of 14 gives half = 7 - 2 = 5: six lines, from 1 to 11 pixels wide. Small squares
    // still get half = 2, which is three lines.
    const SInt16 half = static_cast<SInt16>(std::max(2, side / 2 - 2));
    const SInt16 centre = static_cast<SInt16>((inSquare.left + inSquare.right) / 2);
    // Starts half the height above the middle: with a middle of 7 and half = 5, the lines run from
    // 5 to 10. Decreasing draws from 10 upward, which turns the tip down.
    const SInt16 top = static_cast<SInt16>((inSquare.top + inSquare.bottom) / 2 - half / 2);
    sPicGraph.PenNormal();
    for (SInt16 i = 0; i <= half; ++i) {
        // Row i from the tip: 2i + 1 pixels wide.
        const SInt16 v = static_cast<SInt16>(up ? top + i : top + half - i);
        sPicGraph.MoveTo(static_cast<SInt16>(centre - i), v);
        sPicGraph.LineTo(static_cast<SInt16>(centre + i), v);
    }
}

void RunSortEditor(FWorkspace* workspace)
{
    if (workspace == nullptr) return;
    FSortEditorDialog editor(workspace, FSortEditorDialog::kSortEditorDialog, FSortEditorDialog::kSortEditorHelpPage);
    // A false result leaves the sort criteria and the order of the samples as they were, but
    // keywords added in the dialog have already gone into the workspace.
    if (!editor.DlogLoop()) return;
    TSArray<SVColumn>* criteria = nullptr;
    workspace->GetSampleComparisonCriteria(criteria, false);
    if (criteria == nullptr) return;
    TSArray<SVColumn> chosen;
    SVColumn c{};
    // Reading ends at the first refused row, and an empty list gives empty criteria.
    for (SInt32 i = 0; editor.GetSVCol(i, c); ++i) chosen.InsertItem(chosen.GetCount(), c);
    *criteria = chosen;
    // An empty choice clears the workspace's criteria but is not saved as the preference.
    if (editor.CopyToPreferences() && chosen.GetCount() > 0)
        if (GenericPreferences* prefs = PrefObj(nullptr)) prefs->SetSampleSortCriteria(chosen);
    workspace->SortSamples(false, nullptr);
}
