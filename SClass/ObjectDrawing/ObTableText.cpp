// Grids of text boxes made from tab- and return-separated text.
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>

namespace {

// These two must agree with kObTextTableDelimiters: GetToken splits on that string, while the
// counting pass and the row test compare with these characters.
constexpr char kObTextTableRowEnd = 13;
constexpr char kObTextTableCellEnd = 9;
constexpr const char* kObTextTableDelimiters = "\r\t";
constexpr SInt16 kObTextTableTaskTitle = 68;   // "Creating table definition"

// A text box for one token, sized to its text on one line.
ObTextBox* ObTextTableBox(ObDrawView* view, const SString& token, bool bold)
{
    ObTextBox* box = nullptr;
    if (view != nullptr) {
        ObDraw* made = view->InstantiateDrawObject(kObTextType);
        box = dynamic_cast<ObTextBox*>(made);
        // The view may return another kind of object; that one is disposed of and a plain text box
        // is made instead.
        if (box == nullptr && made != nullptr) made->DeleteExec();
    }
    if (box == nullptr) box = new ObTextBox(view);
    box->SetText(token.Data(), token.Length());
    if (bold) {
        TextTraitsRecord traits = box->GetTextTraits();
        traits.style = 1;   // bold, replacing the style
        box->SetTextTraits(traits);
    }
    // SizeToText measures with the wrapping in force, so turning it off keeps a long token from
    // being folded. The finished box wraps again.
    box->SetWrapping(0);
    box->SizeToText();
    box->SetWrapping(1);
    return box;
}

}  // namespace

ObTable* ObTable::CreateTextTable(SString& text, ObDrawView* view, Point where, unsigned char boldFirstRow,
                                  unsigned char boldFirstColumn, unsigned char whereIsLocal)
{
    // A global point becomes the view's model point.
    if (view != nullptr && !whereIsLocal) {
        view->GlobalToPortPoint(where);
        view->PortToLocalPoint(where);
        // Dividing by the magnification takes the zoom out: at 2.0 a local 100 becomes 50.
        const float m = view->GetPosMagnification();
        where.h = static_cast<SInt16>(where.h / m);
        where.v = static_cast<SInt16>(where.v / m);
    }

    // Rows are counted by their returns, so a last line without one would be missed. The return is
    // added to the caller's own string.
    if (text.Length() == 0 || text.Data()[text.Length() - 1] != kObTextTableRowEnd) text.Append(kObTextTableRowEnd);
    // Taken after the Append, which may move the characters.
    const char* chars = reinterpret_cast<const char*>(text.Data());
    long rows = 0, cols = 1, tabs = 0;
    for (SInt32 i = 0; i < text.Length(); ++i) {
        if (chars[i] == kObTextTableCellEnd) {
            ++tabs;
        } else if (chars[i] == kObTextTableRowEnd) {
            ++rows;
            // A row has one cell more than it has tabs, and the widest row sets the grid:
            // "a\tb\tc\rd\r" gives 2 rows and 3 columns.
            cols = std::max(cols, tabs + 1);
            tabs = 0;
        }
    }

    auto* table = new ObTable(view, where, rows, cols, false);
    // The cells are sized from all the boxes at the end; growing them box
    // by box on the way would re-place every box each time (quadratic) for
    // the same result.
    table->SetTableAttributes(false, false, kJustifyCenter, kObJustVCentre);
    try {
        SAnimationCursor cursor(321, 16, 10, kObTextTableTaskTitle, false);
        const float cells = static_cast<float>(rows) * static_cast<float>(cols);
        SInt32 position = 0;
        long row = 0, col = 0, k = 0;
        SString token;
        while (position >= 0 && position < text.Length()) {
            char delimiter = 0;
            text.GetToken(token, kObTextTableDelimiters, delimiter, position);
            cursor.DoTick(static_cast<float>(k) / cells, 1.0f / cells);
            ++k;
            // An empty token makes no box but still moves the column on, so in "a\t\tb" the b
            // lands in column 2.
            if (token.Length() > 0) {
                const bool bold = (row == 0 && boldFirstRow) || (col == 0 && boldFirstColumn);
                ObTextBox* box = ObTextTableBox(view, token, bold);
                if (table->AssignItemToTable(box, row, col) != 0) {
                    box->DeleteExec();
                    AssertionFailed("table->AssignItemToTable(newTextBox, curRow, curCol) == 0",
                                    "SClass/ObjectDrawing/ObTable.cpp", __LINE__);
                }
            }
            if (delimiter == kObTextTableRowEnd) {
                ++row;
                col = 0;
            } else {
                ++col;
            }
        }
    } catch (...) {
        // The table has not been added to the view yet, so it is disposed of here.
        table->DeleteExec();
        throw;
    }

    table->SetTableAttributes(false, false, kJustifyCenter, kObJustVCentre);
    table->SetCellDimensionsFromList(where);
    table->Select(true);
    if (view != nullptr) {
        // The old selection is cleared before the table is added, so the table, selected just
        // above, keeps its own selection.
        view->UnselectAll();
        view->AddDrawObject(table);
    }
    return table;
}
