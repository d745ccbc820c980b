// The cell-cycle node's results in its window's table and as a table beside
// its graph in a layout.
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/GraphWindow/FGraphTable.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"

#include <algorithm>
#include <cmath>

namespace {

SInt32 CCStatsSigFigs(FWorkspace* workspace)
{
    // Without workspace preferences the figure count shared by SString applies.
    GenericPreferences* prefs = WorkspacePrefsOf(workspace);
    return prefs != nullptr ? prefs->GetSigFigs() : SString::fFloatingPointSigFigs;
}

// Columns laid out evenly may be narrower than their texts (a failed fit's
// reason): such a column grows to its widest text, in the table's fonts.
void CCWidenColumnsToText(FGraphTable& table)
{
    constexpr SInt16 kMargin = 8;
    UInt32 rows = 0, cols = 0;
    table.GetTableSize(rows, cols);
    StPicTextState keep;
    // The first column keeps its width; only columns from the second on are measured.
    for (UInt32 c = 2; c <= cols; ++c) {
        SInt32 widest = 0;
        for (UInt32 r = 1; r <= rows; ++r) {
            SString text;
            table.GetCell(STableCell{r, c}, text);
            sPicGraph.TextFont(1);
            sPicGraph.TextSize(9);
            // The header row is measured in bold, which can make it wider than the same text
            // below.
            sPicGraph.TextFace(r == 1 ? bold : normal);
            // The byte count is capped at 255, so of a longer text only the first 255 bytes count
            // towards the width.
            widest = std::max<SInt32>(widest, TextWidth(text.Data(), 0, SInt16(std::min<SInt32>(text.Length(), 255))));
        }
        // Columns grow but do not shrink: a widest text of 92 asks for 100, so a column of 80
        // becomes 100 and one of 120 stays.
        if (widest + kMargin > table.GetColWidth(c)) table.SetColWidth(SInt16(widest + kMargin), c, c);
    }
}

}  // namespace

// Header row and one row per model into a table already sized for them.
void CCStatsIntoGraphTable(FCCNode& node, FGraphTable& table, const unsigned char* flags)
{
    // Counts only the flagged attributes, and the model rows skip by the same flags. With
    // attributes 0 and 2 flagged but not 1, they land in columns 1 and 2 in the header and below
    // it.
    UInt32 column = 1;
    for (SInt16 i = 0; i < kCCAttributeCount; ++i) {
        if (flags[i] == 0) continue;
        SString name;
        GetAttributeName(i, name);
        table.SetCell(STableCell{1, column++}, name);
    }
    table.SetFirstLegendRow(2);
    // The node must have its models info by now, since it is used without a test.
    for (SInt32 m = 0; m < (*node.GetModelsInfo()).nModels; ++m) {
        CCModel* model = (*node.GetModelsInfo()).models[m];
        if (model == nullptr) continue;
        // Row 1 is the header, so model 0 goes to row 2. A null model leaves its row unfilled, and
        // later models keep their places.
        const UInt32 row = UInt32(m + 2);
        table.SetRowColor(row, model->GetModelColor());
        column = 1;
        for (SInt16 i = 0; i < kCCAttributeCount; ++i) {
            if (flags[i] == 0) continue;
            SString value;
            node.ModelAttributeValue(model, i, value);
            table.SetCell(STableCell{row, column++}, value);
        }
    }
}

void CCStatisticsIntoWindow(FCCNode& node, GCCWindow& window)
{
    // Has to be in place before the values are turned into text, and lasts until the function
    // returns.
    StQYMLSigFigs figures(CCStatsSigFigs(node.GetWorkspace()));
    if (FGraphTable* table = window.Table()) {
        // Rows are the models plus the header, so 3 models need 4. BuildAttributeList fills flags
        // and returns the column count, so both sizes are set before cells are written.
        window.SetRowCount(node.GetModelsInfo()->nModels + 1);
        unsigned char flags[kCCAttributeCount];
        window.SetColumnCount(node.BuildAttributeList(flags, false));
        CCStatsIntoGraphTable(node, *table, flags);
    }
    window.AdjustTableToWindow();
    // Comes after the adjustment to the window, which would otherwise undo the wider columns.
    if (FGraphTable* table = window.Table()) CCWidenColumnsToText(*table);
}

void AddCellCycleLayoutTables(FCCNode& node, FLayoutView* view, Rect& r)
{
    if (view == nullptr) return;
    SString text = node.LayoutTableText();
    const float m = view->GetPosMagnification();
    // The table starts level with the graph's top and 10 units to its right, scaled by the
    // magnification: top 50 and right 200 at 2 give v 100 and h 420. Point takes v first.
    Point where{SInt16(std::trunc(double(r.top) * m)), SInt16(std::trunc(double(r.right + 10) * m))};
    view->LocalToPortPoint(where);
    view->PortToGlobalPoint(where);
    if (ObTable* table = ObTable::CreateTextTable(text, view, where, true, false, false)) table->Transpose();
}
