// The statistics table of the cell-cycle window (the window sizes it, the
// node fills it) and the window's copies: table text, histogram text and
// the graph as a picture.
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"

#include "Platform/Framework/UScrap.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/GraphWindow/FGraphTable.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/UI/Platforms/DNACellCycle/CCWindowSupport.h"
#include "Source/UI/Platforms/DNACellCycle/GCCPane.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Documents/Workspace/VavArer.h"

#include <memory>

namespace {

constexpr SInt16 kCCTableMinColWidth = 40;
constexpr SInt16 kCCTableRowHeight = 17;
constexpr SInt16 kCCTableLabelWidth = 110;
constexpr SInt16 kCCTableColWidth = 60;

// Grows (or with a negative dv shrinks) the window at its bottom.
void CCGrowWindowBy(LWindow& window, SInt32 dv)
{
    Rect bounds;
    window.GetGlobalBounds(bounds);
    bounds.bottom = SInt16(bounds.bottom + dv);
    window.DoSetBounds(bounds);
}

// Column 1 holds the labels and is wider; columns 2 to cols share the data width. With cols below
// 2 the second call is skipped, since its range would run backwards.
void CCColumnWidths(FGraphTable& table, UInt32 cols)
{
    table.SetColWidth(kCCTableLabelWidth, 1, 1);
    if (cols >= 2) table.SetColWidth(kCCTableColWidth, 2, cols);
}

}  // namespace

// ---- the table ------------------------------------------------------------------------------

void GCCWindow::InitializeTable()
{
    fTable = nullptr;
    fTable = FindRequiredPane<FGraphTable>(this, kCCPaneTable, "fTable");
    if (fTable == nullptr) return;
    fTable->SetMinColSize(kCCTableMinColWidth);
    fTable->SetRowHeight(kCCTableRowHeight);
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    // Rows and columns count from 1 here, and the first argument is how many. The table from the
    // layout is emptied before one row and two columns go in, so the result doesn't depend on what
    // the layout held.
    if (rows > 0) fTable->RemoveRows(rows, 1);
    if (cols > 0) fTable->RemoveCols(cols, 1);
    fTable->InsertRows(1, 0);
    fTable->InsertCols(2, 0);
    CCColumnWidths(*fTable, 2);
}

// Keeps the table's row count and the window's geometry in step. Going from 3 to 5 rows of height
// 17 gives dv = 34: the window's bottom moves down 34, the scroller gets 34 taller and moves up
// 34, and the graph and 'Enc3' get -34. Fewer rows make dv negative and reverse each step.
void GCCWindow::SetRowCount(long n)
{
    if (fTable == nullptr) return;
    if (n < 0) n = 0;
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    // An unchanged count leaves before any pane or window is touched.
    if (UInt32(n) == rows) return;
    if (UInt32(n) > rows) {
        fTable->InsertRows(UInt32(n) - rows, rows);
        // The inserted rows are rows + 1 to n; they are cleared so that they start out blank.
        for (UInt32 r = rows + 1; r <= UInt32(n); ++r) fTable->ClearRow(long(r));
    } else {
        // Cuts from the end: 5 rows down to 3 removes 2 rows starting at row 4.
        fTable->RemoveRows(rows - UInt32(n), UInt32(n) + 1);
    }
    const SInt32 dv = (SInt32(n) - SInt32(rows)) * fTable->GetRowHeight();
    CCGrowWindowBy(*this, dv);
    if (LPane* scroller = FindPaneByID(kCCPaneScroller)) {
        scroller->ResizeFrameBy(0, SInt16(dv), false);
        scroller->MoveBy(0, -dv, false);
    }
    ResizeGraph(-dv);
    MoveEnclosures('Enc3', -dv);
}

// Unlike SetRowCount this leaves the window's size alone. The widths are set and the table adapted
// even when the count stays the same.
void GCCWindow::SetColumnCount(long n)
{
    if (fTable == nullptr) return;
    if (n < 0) n = 0;
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    if (UInt32(n) > cols) {
        fTable->InsertCols(UInt32(n) - cols, cols);
        for (UInt32 c = cols + 1; c <= UInt32(n); ++c) fTable->ClearCol(long(c));
    } else if (UInt32(n) < cols) {
        fTable->RemoveCols(cols - UInt32(n), UInt32(n) + 1);
    }
    CCColumnWidths(*fTable, UInt32(n));
    if (auto* table = FindRequiredPane<FGraphTable>(this, kCCPaneTable, "fTable"))
        table->AdaptToNewSurroundings(false);
}

void GCCWindow::AdjustTableToWindow()
{
    auto* table = FindRequiredPane<FGraphTable>(this, kCCPaneTable, "fTable");
    if (table == nullptr) return;
    table->AdaptToNewSurroundings(false);
    Refresh();
}

bool GCCWindow::InstallTable(PicItem*& item)
{
    // The item is set to null when there is no table, so the caller never keeps an old pointer
    // after a false result.
    item = fTable != nullptr ? fTable->GetPrintPict() : nullptr;
    return item != nullptr;
}

// ---- copies ----------------------------------------------------------------------------------

void GCCWindow::CopyTable()
{
    // A window without a table is passed over silently, while a missing node or sample is reported
    // as a failed check.
    if (fTable == nullptr) return;
    FCCNode* node = GetCCNode();
    if (node == nullptr) {
        AssertionFailed("node", __FILE__, __LINE__);
        return;
    }
    FSample* sample = fObjPane != nullptr ? fObjPane->GetSample() : nullptr;
    if (sample == nullptr) {
        AssertionFailed("sample", __FILE__, __LINE__);
        return;
    }
    CCCopyTableText(*fTable, *node, *sample, GetWorkspace(), kCCCopySound);
}

void GCCWindow::CopyText()
{
    FCCNode* node = GetCCNode();
    // Without a node a null model is passed on, and CCCopyHistogramText has to deal with it.
    CCCopyHistogramText(node != nullptr ? node->GetModelsInfo() : nullptr);
}

// The graph with the current fits, in the form the preference (or, with
// Option or the alternate command, the other one) asks for.
static Pic* CCGraphPicture(GCCWindow& window, bool alternate)
{
    FCCNode* node = window.GetCCNode();
    auto* pane = dynamic_cast<GCCPane*>(window.GetGraphPane());
    if (node == nullptr || pane == nullptr) return nullptr;
    // The inequality works as an exclusive or. With the preference on, Option makes form false and
    // asks for -1; with it off, Option asks for -2. The alternate command and Option together
    // still flip the choice just once.
    const bool form = CCWorkspaceFlag(window.GetWorkspace(), GW_IncludeGatesWhenCopy) != (alternate || OptionKeyIsDown());
    // The fits are calculated first because the picture is drawn from them.
    node->CalcModels();
    return pane->GetPicture(form ? -2 : -1);
}

void GCCWindow::DoCopy(bool alternate)
{
    std::unique_ptr<Pic> picture(CCGraphPicture(*this, alternate));
    if (picture != nullptr) picture->PutScrap(true);
    // The picture is freed before the parent's copy runs. The parent is called even when no
    // picture could be made.
    picture.reset();
    GParentGraphWindow::DoCopy(alternate);
}

void GCCWindow::CopyToVavArer(bool alternate)
{
    std::unique_ptr<Pic> picture(CCGraphPicture(*this, alternate));
    CCAddToNotebook(GetWorkspace(), picture.get(), SString(GetTitleUTF8().c_str()));
    picture.reset();
    GParentGraphWindow::CopyToVavArer(alternate);
}
