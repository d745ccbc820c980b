/*
 * Keeps a list of statistic commands that grows by drag and drop and has one cell at a time edited
 * in place. A drop runs from DoDragReceive to AddTree, which walks the dragged node's tree, and on
 * to AddNode, which appends the rows not listed yet. An edit is the pair editRow and editField:
 * StartEditing sets both, and FinishEditing writes the text to the cell and clears both. Clicks,
 * drops and a new edit go through FinishEditing first, so typed text is kept.
 */
#include "Source/UI/LayoutEditor/StatTables/FLEStatListView.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/UCursor.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "Source/UI/LayoutEditor/StatTables/SNodeListView.h"
#include "Source/Documents/LayoutEditor/StatTables/StatTableListCells.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"

#include <algorithm>
#include <string>

const char* const kStatListStatisticWord = "Statistic";

namespace {

// Node kinds 2 to 12 offer statistics.
constexpr FlavorType kStatListLastFlavor = 'Flv<';
constexpr SInt16 kStatListEditTraits = 129;
constexpr SInt16 kStatListEditMaxChars = 80;
constexpr SInt16 kStatListEditMaxWidth = 40;
constexpr UInt8 kStatListReturn = 0x0D;
constexpr UInt8 kStatListEnter = 0x03;
constexpr UInt8 kStatListTab = 0x09;

}  // namespace

FLEStatListView::FLEStatListView(LStream* inStream) : ListTableView(inStream) {}

FLEStatListView::FLEStatListView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : ListTableView(inPaneInfo, inViewInfo)
{
}

FLEStatListView::~FLEStatListView()
{
    // An edit still open here is dropped without its text reaching the cell; whoever needs the
    // text calls FinishEditing beforehand.
    delete editField;
    editField = nullptr;
}

Boolean FLEStatListView::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    return NodeListItemOffers(inDragRef, inItemRef, kStatListLastFlavor);
}

void FLEStatListView::DoDragReceive(DragReference inDragRef)
{
    ListTableView::DoDragReceive(inDragRef);
    // Only an item's first node flavour counts.
    ReceiveNodeListDrop(this, inDragRef, kStatListLastFlavor, true,
                        [this](const DragInfoRec& record) { AddTree(record); });
}

bool FLEStatListView::AddTree(const DragInfoRec& inRecord)
{
    FinishEditing();
    TwistListNode* top = GetDragNode(inRecord);
    if (top == nullptr)
        return false;
    bool any = false;
    TreeIterator walk(top, false, true);
    STreeNode* node = nullptr;
    while (walk.Next(node)) {
        // An alias stands for its master, so the commands are asked of the master. Nodes of other
        // classes fail the cast below and are passed over.
        STreeNode* master = node->Alias() != nullptr ? node->Alias() : node;
        if (auto* analysis = dynamic_cast<FAnalysisNode*>(master))
            any = AddNode(analysis) || any;
    }
    // Widths and row bookkeeping are brought up to date once for the whole tree.
    if (any) {
        SizeWidthsToText(0);
        RowsChanged();
    }
    return any;
}

bool FLEStatListView::AddNode(FAnalysisNode* inNode)
{
    if (inNode == nullptr)
        return false;
    SStringArray commands;
    SString path;
    inNode->GetQYMLStatCommands(commands, path);
    if (commands.GetCount() == 0)
        return false;
    const SString word(kStatListStatisticWord);
    for (SInt32 i = 0, n = commands.GetCount(); i < n; ++i) {
        const SString& command = *commands[i];
        // A duplicate is one row that matches every compared column.
        bool listed = false;
        // The row count is read afresh for each command, so rows appended earlier in this call are
        // compared too. With useExtraColumn 0 the same command from two populations is one row;
        // with 1 each path gets its own.
        for (SInt32 r = 0, rows = GetNRows(); r < rows && !listed; ++r)
            listed = StatListCell(*this, r, typeColumn).IsEqual(word) &&
                     StatListCell(*this, r, commandColumn).IsEqual(command) &&
                     (!useExtraColumn || StatListCell(*this, r, extraColumn).IsEqual(path));
        if (listed)
            continue;
        const SInt32 row = GetNRows();
        SetStatListCell(*this, row, typeColumn, word);
        SetStatListCell(*this, row, commandColumn, command);
        if (useExtraColumn)
            SetStatListCell(*this, row, extraColumn, path);
    }
    DimensionsChanged();
    return true;
}

// ---- editing the title in place ----------------------------------------------------------------

void FLEStatListView::StartEditing(SInt32 inRow)
{
    // The old edit is committed even when inRow is out of range; such a call then only ends
    // editing.
    FinishEditing();
    if (inRow < 0 || inRow >= GetNRows())
        return;
    editRow = inRow;
    SPaneInfo info;
    info.paneID = kEditFieldID;
    info.width = 40;
    info.height = 16;
    info.superView = this;
    Str255 empty = {0};
    editField = new LEditField(info, empty, kStatListEditMaxChars, &UKeyFilters::PrintingCharField, this);
    const SString text = StatListCell(*this, inRow, editColumn);
    editField->SetText(std::string(text.Data(), size_t(text.Length())));
    // Placing needs both editRow and editField, so it follows their setting, and the field is
    // shown only once it has its place.
    PositionEditField();
    editField->Show();
    editField->Enable();
    LCommander::SwitchTarget(editField);
    Refresh();
}

void FLEStatListView::PositionEditField()
{
    if (editField == nullptr || editRow < 0)
        return;
    Rect cell = GetCellRect(editRow, editColumn);
    SInt32 width = std::min<SInt32>(cell.right - cell.left, kStatListEditMaxWidth);
    SDimension16 frame{};
    GetFrameSize(frame);
    SPoint32 scroll{};
    GetScrollPosition(scroll);
    // In the last column the field reaches to the right edge of the frame. With cell.left 100, a
    // cell 60 wide, scroll.h 0 and a frame 300 wide, the width is first 40, then max(40, 0 + 300 -
    // 100) = 200.
    if (editColumn >= GetNCols() - 1)
        width = std::max<SInt32>(width, scroll.h + frame.width - cell.left);
    const SInt32 height = std::max<SInt32>(cell.bottom - cell.top, 12);
    editField->ResizeFrameTo(SInt16(std::max<SInt32>(width, 8)), SInt16(height), false);
    editField->PlaceInSuperImageAt(cell.left - 6, cell.top + 1, false);
    // Out of sight: scroll it to the middle of the frame.
    SInt32 dh = 0, dv = 0;
    // With scroll.v 0, a frame 100 high and a cell from 240 to 252, dv is 240 - 50 = 190, which
    // brings the cell's top to 50.
    if (cell.top < scroll.v || cell.bottom > scroll.v + frame.height)
        dv = cell.top - (scroll.v + frame.height / 2);
    // Sideways only the left edge is tested, so a cell cut off on the right is not scrolled.
    if (cell.left < scroll.h || cell.left > scroll.h + frame.width)
        dh = cell.left - (scroll.h + frame.width / 2);
    if (dh != 0 || dv != 0)
        ScrollPinnedImageBy(dh, dv, true);
}

// Copies the field's text into the cell and leaves the edit open.
void FLEStatListView::UpdateEditField()
{
    if (editField == nullptr || editRow < 0)
        return;
    const std::string text = editField->GetText();
    SetStatListCell(*this, editRow, editColumn, SString(text.data(), SInt32(text.size())));
    SizeWidthsToText(0);
    Refresh();
}

void FLEStatListView::FinishEditing()
{
    if (editField == nullptr || editRow < 0)
        return;
    InitCursor();
    editField->Hide();
    // Has to run while editField and editRow are still set; it returns early otherwise and the
    // typed text would be lost.
    UpdateEditField();
    // The list becomes the target before the field is deleted, so the command chain does not keep
    // a freed object.
    LCommander::SwitchTarget(this);
    delete editField;
    editField = nullptr;
    editRow = -1;
    Refresh();
}

void FLEStatListView::DoubleClick(SInt32 inRow, SInt32 inColumn)
{
    StartEditing(inRow);
    ListTableView::DoubleClick(inRow, inColumn);
}

void FLEStatListView::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    FinishEditing();
    ListTableView::ClickSelf(inMouseDown);
}

Boolean FLEStatListView::HandleKeyPress(const EventRecord& inKeyEvent)
{
    const UInt8 key = UInt8(inKeyEvent.message & charCodeMask);
    if (editRow >= 0 && (key == kStatListReturn || key == kStatListEnter || key == kStatListTab)) {
        const SInt32 rows = GetNRows();
        if (rows <= 0) {
            FinishEditing();
            return true;
        }
        const bool back = (inKeyEvent.modifiers & shiftKey) != 0;
        // The step wraps at both ends: with three rows, Return on row 2 goes to row 0, and
        // Shift-Tab on row 0 goes to row 2. StartEditing then commits the row being left.
        const SInt32 next = back ? (editRow == 0 ? rows - 1 : editRow - 1) : (editRow + 1 >= rows ? 0 : editRow + 1);
        StartEditing(next);
        return true;
    }
    return ListTableView::HandleKeyPress(inKeyEvent);
}
