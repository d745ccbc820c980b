/*
 * Sets up and tears down a layout's statistic table and gives access to its row and column
 * records. Each constructor builds the ObDraw part first and then calls InitTable, which allocates
 * the two lists; the accessors dereference those lists without a check, so they rely on that
 * order. Drawing attributes and streaming are passed on to ObDraw.
 */
#include "Source/LayoutEditor/StatTables/FLEStatTable.h"

#include "Platform/Framework/LArray.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"

FLEStatTable::FLEStatTable(GenericPreferences* prefs, ObDrawView* view) : ObDraw(view, kObStatTableType)
{
    InitTable(prefs);
}

FLEStatTable::FLEStatTable(GenericPreferences* prefs, ObDrawView* view, LArray&, LArray&, const SStringArray&,
                           Point)
    : ObDraw(view, kObStatTableType)
{
    InitTable(prefs);
}

FLEStatTable::FLEStatTable(GenericPreferences* prefs, SHandleStream& stream, ObDrawView* view) : ObDraw(stream)
{
    // The stream constructor of ObDraw is given no view, so it is set here. Within a constructor
    // the call resolves to this class's version, even for a derived table.
    SetDrawView(view);
    InitTable(prefs);
}

FLEStatTable::FLEStatTable(GenericPreferences* prefs, const FLEStatTable& other) : ObDraw(other)
{
    InitTable(prefs);
}

FLEStatTable::~FLEStatTable()
{
    // The lists hold only pointers, so deleting them would not free the records. The records
    // therefore go first, while both lists can still be walked.
    if (fRows != nullptr && fColumns != nullptr)
        DisposeStatTableLists(*fRows, *fColumns);
    delete fRows;
    delete fColumns;
}

// Call exactly once per object, as the constructors do: a second call would overwrite fRows and
// fColumns and leak the earlier lists. A table made from another one also gets lists of its own
// here, so two destructors never release the same list.
void FLEStatTable::InitTable(GenericPreferences* prefs)
{
    SetPrefsSource(prefs);
    // The element size is that of a pointer; the list stores addresses, not the records
    // themselves.
    fRows = new LArray(sizeof(FLEStatTableRow*));
    fColumns = new LArray(sizeof(FLEStatTableColumn*));
}

void FLEStatTable::ReadSelf(SHandleStream&) {}
void FLEStatTable::RefreshTable() { Refresh(); }
void FLEStatTable::EditorClosing() {}
void FLEStatTable::UseStaticTable(const SStringTable&) {}
void FLEStatTable::BecomeLive() {}
void FLEStatTable::FillStatTable(bool) {}
void FLEStatTable::ClearRowsAndColumns() {}
SInt32 FLEStatTable::CountRows() const { return SInt32(fRows->GetCount()); }
SInt32 FLEStatTable::CountColumns() const { return SInt32(fColumns->GetCount()); }
FLEStatTableRow* FLEStatTable::RowAt(SInt32 index) const { return StatTableRowAt(*fRows, index); }
FLEStatTableColumn* FLEStatTable::ColumnAt(SInt32 index) const { return StatTableColumnAt(*fColumns, index); }
void FLEStatTable::AppendRow(FLEStatTableRow* row) { AppendStatTableRow(*fRows, row); }
void FLEStatTable::AppendColumn(FLEStatTableColumn* column) { AppendStatTableColumn(*fColumns, column); }
void FLEStatTable::InsertColumn(SInt32, FLEStatTableColumn*) {}
void FLEStatTable::DeleteAllRows() {}
void FLEStatTable::DrawSelf(RGBColor*, SInt16, SInt16, SInt16) {}
void FLEStatTable::StreamSelfToXML(SXMLElement* element) { ObDraw::StreamSelfToXML(element); }
void FLEStatTable::StreamSelfFromXML(SXMLElement* element) { ObDraw::StreamSelfFromXML(element); }
void FLEStatTable::PutSelf(SHandleStream* stream, Handle milestones) { ObDraw::PutSelf(stream, milestones); }
SInt32 FLEStatTable::DoInfoDlog(SInt32) { return 0; }
SInt32 FLEStatTable::DoDoubleClick(Point) { return 0; }
void FLEStatTable::StartEditing() {}
void FLEStatTable::StopEditing() {}
void FLEStatTable::MagnificationChanged() {}
bool FLEStatTable::InvalidateText(FAnalysisNode*) { return false; }
bool FLEStatTable::RecordBatchSampleID() { return true; }
void FLEStatTable::RemapSampleIDs(SampleIDTArray&, SampleIDTArray&) {}
bool FLEStatTable::ReplaceSample() { return false; }
void FLEStatTable::SetVertices(Point*, SInt32) {}
void FLEStatTable::SetDrawView(ObDrawView* view) { ObDraw::SetDrawView(view); }
SInt16 FLEStatTable::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    return ObDraw::GetAttribute(attribute, value, compare);
}
bool FLEStatTable::SetAttribute(ObAttribute attribute, void* value) { return ObDraw::SetAttribute(attribute, value); }

void RegisterLayoutDependentKinds() {}
