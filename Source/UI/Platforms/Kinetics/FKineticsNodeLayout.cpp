// The kinetics node's statistics as a table beside its graph in a layout.
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include <vector>

namespace {

// Tabs and returns end cells and rows of a text table.
bool KinStatsHasTableBreak(const SString& text)
{
    for (SInt32 i = 0; i < text.Length(); ++i)
        if (text.Data()[i] == '\t' || text.Data()[i] == '\r') return true;
    return false;
}

}  // namespace

void AddKineticsLayoutTables(FKineticsNode& node, FLayoutView* view, Rect& r)
{
    if (view == nullptr) return;
    const std::vector<std::vector<SString>> cells = node.LayoutTableCells();
    // A tab or return inside a name would split its cell and the commands
    // naming it: the grid is made with blanks there and those cells get
    // their own text back afterwards.
    SString text;
    for (const std::vector<SString>& row : cells) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0) text.Append('\t');
            SString cell(row[c]);
            cell.Replace('\t', ' ');
            cell.Replace('\r', ' ');
            text.Append(cell);
        }
        text.Append('\r');
    }
    const float m = view->GetPosMagnification();
    Point where{SInt16(float(r.top) * m), SInt16(float(r.right + 10) * m)};
    view->LocalToPortPoint(where);
    view->PortToGlobalPoint(where);
    ObTable* table = ObTable::CreateTextTable(text, view, where, true, false, false);
    if (table == nullptr) return;
    bool restored = false;
    for (size_t row = 0; row < cells.size(); ++row)
        for (size_t c = 0; c < cells[row].size(); ++c) {
            const SString& cell = cells[row][c];
            if (!KinStatsHasTableBreak(cell)) continue;
            auto* box = dynamic_cast<ObTextBox*>(table->GetObjectInCell(long(row), long(c), nullptr));
            if (box == nullptr) continue;
            box->SetText(cell.Data(), cell.Length());
            restored = true;
        }
    if (restored) {
        const Rect bounds = table->GetBounds();
        table->SetCellDimensionsFromList(Point{bounds.top, bounds.left});
    }
}
