/*
 * Fills a statistic table with one row per displayable gate population of a chart item's graph and
 * keeps it tied to that item. The tie is held twice: as a pointer while attached, and as a stream
 * identifier, which is all that a stored layout provides. After reading, AssignDependentsFrom must
 * turn the identifier into the pointer before Recreate can build rows. Moves and requests for
 * dependents are passed on to the chart item, and the destructor unhooks the table from it.
 */
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"

#include "Platform/Framework/LArray.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

namespace {

constexpr RGBColor kItemStatTableHeaderGrey{0xDDDD, 0xDDDD, 0xDDDD};

FLEStatTableColumn* NewItemStatTableColumn(UInt8 type, const char* command)
{
    auto* column = new FLEStatTableColumn;
    column->pieceType = type;
    column->command = command;
    return column;
}

}  // namespace

FLEItemStatTable::FLEItemStatTable(GenericPreferences* prefs, ObDrawView* view, Point point)
    : FLEStatTable(prefs, nullptr)
{
    // Made without a view so that no dialog opens.
    SetType(SInt32(kObItemStatTableType));
    SetDrawView(view);
    SetBounds(Rect{point.v, point.h, SInt16(point.v + 10), SInt16(point.h + 10)});
    InitItemTable();
}

// The function try block also covers the base constructor, so a read error in either part goes to
// ThrowLayoutDependentReadError. The identifier follows the base data, in the order PutSelf writes
// them.
FLEItemStatTable::FLEItemStatTable(GenericPreferences* prefs, SHandleStream& stream, ObDrawView* view) try
    : FLEStatTable(prefs, stream, view) {
    SetType(SInt32(kObItemStatTableType));
    stream.GetLong(fParentStreamID);
} catch (const LException& e) {
    ThrowLayoutDependentReadError(e);
}

FLEItemStatTable::~FLEItemStatTable()
{
    if (fParentItem != nullptr) {
        // The pointer is cleared before the parent is called, so a call back into this table finds
        // it detached. A parent that already names another table keeps that one.
        FChartItem* parent = fParentItem;
        fParentItem = nullptr;
        if (parent->GetStatTable() == this)
            parent->ClearStatTable();
    }
}

void FLEItemStatTable::InitItemTable()
{
    fParentItem = nullptr;
    fShowLayerGates = 0;
    // Titles and columns are parallel lists, so both start empty here and each title is appended
    // together with its column. Changing one list alone would put headers over the wrong columns.
    ClearRowsAndColumns();
    fStyle.headerFillColor = kItemStatTableHeaderGrey;
    *fHeaderTitles[SStringArray::NextNewElement] = SString("Gate name");
    AppendColumn(NewItemStatTableColumn(kStatTableProperty, QYMLNodeProperty_Name));
    *fHeaderTitles[SStringArray::NextNewElement] = SString("Freq. of Parent");
    AppendColumn(NewItemStatTableColumn(kStatTableStatistic, "Freq. of Parent"));
    FillStatTable(false);
}

ObDraw* FLEItemStatTable::GetDependentsController() { return fParentItem; }

void FLEItemStatTable::Move(SInt16 dh, SInt16 dv)
{
    ObDraw::Move(dh, dv);
    if (fParentItem != nullptr)
        fParentItem->StatTableMoved(dh, dv);
}

void FLEItemStatTable::AddUnselectedDependentsToList(LArray* list)
{
    if (fParentItem != nullptr)
        fParentItem->AddUnselectedDependentsToList(list);
}

void FLEItemStatTable::AssignDependentsFrom(LArray* objects)
{
    // A table whose graph item is gone or was never stored keeps its rows
    // and stays on the page by itself, naming no owner when written.
    FChartItem* parent = FindChartItemByStreamID(objects, fParentStreamID);
    if (parent == nullptr) {
        // The identifier is dropped only when no pointer is held. A table that is already attached
        // keeps its parent and goes on writing that parent's identifier.
        if (fParentItem == nullptr)
            fParentStreamID = 0;
        return;
    }
    parent->AttachStatTable(this);
    // Set only if AttachStatTable has left the pointer null, so a parent set during the attachment
    // is not overwritten.
    if (fParentItem == nullptr)
        fParentItem = parent;
    Recreate();
}

SInt32 FLEItemStatTable::OwnerStreamIdentifier()
{
    return fParentItem != nullptr ? fParentItem->GetStreamIdentifier() : fParentStreamID;
}

void FLEItemStatTable::PutSelf(SHandleStream* stream, Handle milestones)
{
    if (stream == nullptr)
        return;
    FLEStatTable::PutSelf(stream, milestones);
    stream->PutLong(OwnerStreamIdentifier());
}

void FLEItemStatTable::StreamSelfToXML(SXMLElement* element)
{
    FLEStatTable::StreamSelfToXML(element);
    if (element != nullptr)
        element->Add(XMLAttr_OD_ParentIdentifier, OwnerStreamIdentifier());
}

void FLEItemStatTable::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    FLEStatTable::StreamSelfFromXML(element, context);
    // Cleared first so that a missing element leaves 0, which FindChartItemByStreamID treats as no
    // owner.
    fParentStreamID = 0;
    if (element != nullptr)
        GetWholeNumber(element, XMLAttr_OD_ParentIdentifier, fParentStreamID, 0);
}

void FLEItemStatTable::StartEditing()
{
    // Noted before the base call, so the gate table setup runs only for a dialog that this call
    // opened and not for one already on screen.
    const bool open = GetInfoDialog() != nullptr;
    FLEStatTable::StartEditing();
    if (!open && GetInfoDialog() != nullptr)
        StatTableDialogService::Get().SetGateTable(GetInfoDialog());
}

void FLEItemStatTable::Recreate()
{
    if (fParentItem == nullptr)
        return;
    DeleteAllRows();

    // Rows of different samples need the sample named.
    if (!fParentItem->IsHomosampular()) {
        // Recreate can run many times on the same columns, so the sample column is looked for
        // before it is inserted at index 0, with its title at the same index.
        bool hasSampleColumn = false;
        for (SInt32 c = 0, n = CountColumns(); c < n && !hasSampleColumn; ++c) {
            const FLEStatTableColumn& column = *ColumnAt(c);
            hasSampleColumn = column.pieceType == kStatTableProperty &&
                              column.command.IsEqual(SString(QYMLNodeProperty_SampleName));
        }
        if (!hasSampleColumn) {
            InsertColumn(0, NewItemStatTableColumn(kStatTableProperty, QYMLNodeProperty_SampleName));
            fHeaderTitles.InsertItemAt(0, SString("Sample"));
        }
    }

    const SInt32 last = fParentItem->GetLegendCount();
    // Layers count from 1 and the last is the newest. With three layers the loop visits 1 to 3
    // when layer gates are shown, otherwise only layer 3.
    const SInt32 first = fShowLayerGates ? 1 : last;
    GraphSpec* spec = fParentItem->GetGraphSpec();
    for (SInt32 layer = first; layer <= last; ++layer) {
        FGraphNode* graphNode = fParentItem->CurrentGraphNode(layer);
        if (graphNode == nullptr)
            continue;
        for (STreeNode* child = graphNode->Child(); child != nullptr; child = child->Next()) {
            auto* population = dynamic_cast<FPopulationNode*>(child);
            if (population == nullptr)
                continue;
            FSample* sample = population->ParentSample();
            if (sample == nullptr || sample->GetGateMgr() == nullptr)
                continue;
            auto* gate = dynamic_cast<FPolygonGate*>(sample->GetGateMgr()->GetGate(population->GetMaskBit()));
            if (gate == nullptr || gate->GetPolygon() == nullptr || !gate->GetPolygon()->Displayable(spec))
                continue;
            auto* row = new FLEStatTableRow;
            row->sample = sample->GetSampleID();
            row->control = false;
            population->PopulationPath(row->path);
            AppendRow(row);
        }
    }
    FillStatTable(false);
}

FChartItem* FindChartItemByStreamID(LArray* objects, SInt32 streamID)
{
    if (objects == nullptr || streamID <= 0)
        return nullptr;
    for (SInt32 i = SInt32(objects->GetCount()); i >= 1; --i) {
        ObDraw* object = nullptr;
        if (!objects->FetchItemAt(i, &object) || object == nullptr)
            continue;
        ObDrawContainer* found = object->FindByStreamIdentifier(streamID);
        // The first match ends the search even if it is not a chart item; objects nearer the front
        // with the same identifier are not tried.
        if (found != nullptr)
            return dynamic_cast<FChartItem*>(found);
    }
    return nullptr;
}
