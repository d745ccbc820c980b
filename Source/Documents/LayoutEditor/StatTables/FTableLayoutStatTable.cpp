#include "Source/Documents/LayoutEditor/StatTables/FTableLayoutStatTable.h"

#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

void WriteLayoutStatTable(SHandleStream& stream, const tableexport::LayoutTableLists& lists, Point topLeft,
                          const SStringTable* staticTexts)
{
    // A layout stream carries its view's preferences.
    FLEStatTable table(dynamic_cast<GenericPreferences*>(&stream), nullptr);
    for (const SString& t : lists.titles)
        *table.HeaderTitles()[SStringArray::NextNewElement] = t;
    for (const tableexport::LayoutTableRow& r : lists.rows) {
        auto* row = new FLEStatTableRow;
        row->sample = r.sample;
        row->path = r.path;
        row->control = r.control;
        table.AppendRow(row);
    }
    for (const tableexport::LayoutTableColumn& c : lists.columns) {
        auto* column = new FLEStatTableColumn;
        column->path = c.path;
        column->pieceType = UInt8(c.type);
        column->command = c.command;
        table.AppendColumn(column);
    }
    // Header row formatted, no header column; rows are samples and the
    // table came from the table editor's kind of lists. Sizes stay automatic.
    FLEStatTable::Style& style = table.GetStyle();
    style.headerFillColor = RGBColor{0xDDDD, 0xDDDD, 0xDDDD};
    style.rowsAreSamples = 1;
    style.createdByTableEditor = 1;
    if (staticTexts != nullptr)
        table.UseStaticTable(*staticTexts);
    // The size lists belong to the render table and must keep one entry per
    // rendered row and column: emptying the whole render table leaves no
    // sizes (all automatic) without a grid longer than its lists.
    table.GetRenderTable().Clear();
    table.SetBounds(Rect{topLeft.v, topLeft.h, topLeft.v, topLeft.h});
    table.PutSelf(&stream, nullptr);
}
