#include "Source/UI/Platforms/MultigraphOverlay/MGOSampleList.h"

MGOSampleList::MGOSampleList(LStream* inStream) : SNodeListView(inStream) { InitColumns(); }

MGOSampleList::MGOSampleList(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : SNodeListView(inPaneInfo, inViewInfo)
{
    InitColumns();
}

void MGOSampleList::InitColumns()
{
    pathColumn = kPathColumn;
    // Without a sample-name column the identity is never stored, so the
    // same population passed with its sample is listed again.
    sampleColumn = 2;
    sampleNameColumn = -1;
}

void MGOSampleList::SizeWidthsToText(UInt32 inFirstRow)
{
    SNodeListView::SizeWidthsToText(inFirstRow);
    if (CountColWidths() > kSwatchColumn) SetColWidth(kSwatchColumn, 14);
}

void MGOSampleList::DeleteRow(UInt32 row)
{
    if (GetNRows() == 1) return;
    SInt32 gone = SInt32(row);
    BroadcastMessage(msg_MGODeleteRow, &gone);
    SNodeListView::DeleteRow(row);
}

void MGOSampleList::DeleteSelectedRows()
{
    for (SInt32 r = GetNRows() - 1; r >= 0; --r)
        if (GetRowSelected(r)) DeleteRow(UInt32(r));
    RowsChanged();
    SelectionChanged();
}
