#pragma once
// The layout statistics table a table window puts on the clipboard, in the
// layout stream's binary form of such a table (type 'StTb'): the drawing
// object's common part, the header titles, rows and columns, the table's
// default style, and the frozen texts of a static table. Sizes are left
// automatic: the layout measures the table when it first draws it.
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Analysis/Tables/FTableExportText.h"

class SHandleStream;
class SStringTable;

// Writes the table at topLeft; staticTexts (row 0 unused) makes it static,
// null leaves it live.
void WriteLayoutStatTable(SHandleStream& stream, const tableexport::LayoutTableLists& lists, Point topLeft,
                          const SStringTable* staticTexts);
