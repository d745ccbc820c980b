#pragma once
// The statistic table of one graph item ('GStT', "GateStatTable"): one row
// per population whose polygon gate shows on the graph, gate name and
// frequency of parent as its default columns. It moves with its graph item
// and finds it again by stream identifier when a layout is read.
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"

class FChartItem;

// The chart item among a page's objects (searched from the last) whose
// stream identifier is streamID; null for an identifier of 0 or below, one
// that names nothing, or an object that is not a chart item.
FChartItem* FindChartItemByStreamID(LArray* objects, SInt32 streamID);

class FLEItemStatTable : public FLEStatTable {
public:
    // A new table at point for a view (no dialog opens).
    FLEItemStatTable(GenericPreferences* prefs, ObDrawView* view, Point point);
    // The binary form, then the parent's stream identifier.
    FLEItemStatTable(GenericPreferences* prefs, SHandleStream& stream, ObDrawView* view);
    // Detaches from the parent first.
    ~FLEItemStatTable() override;

    virtual void SetShowLayerGates(bool on) { fShowLayerGates = on ? 1 : 0; }
    virtual bool GetShowLayerGates() const { return fShowLayerGates != 0; }
    // Detaching forgets the owner read: after the page is renumbered that
    // identifier may name another graph item.
    virtual void SetParentItem(FChartItem* item)
    {
        fParentItem = item;
        if (item == nullptr) fParentStreamID = 0;
    }
    virtual FChartItem* GetParentItem() const { return fParentItem; }
    virtual SInt32 GetParentStreamID() const { return fParentStreamID; }
    // Rebuilds the rows from the parent's graph; nothing without a parent.
    virtual void Recreate();

    // The default columns of a new table.
    void InitItemTable();

    bool RecordBatchSampleID() override { return true; }
    void RemapSampleIDs(SampleIDTArray&, SampleIDTArray&) override {}
    bool ReplaceSample() override { return false; }
    void Move(SInt16 dh, SInt16 dv) override;
    void AddUnselectedDependentsToList(LArray* list) override;
    // Finds the parent among the page's objects by its stream identifier;
    // a table whose parent cannot be found stays detached.
    void AssignDependentsFrom(LArray* objects) override;
    bool IsADependent() override { return true; }
    ObDraw* GetDependentsController() override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    void StartEditing() override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;

protected:
    const char* MilestoneLabel() const override { return "Layout Item Stat Table, parent item ID"; }
    // Its rows follow the gates on the graph: a graph with none drawn yet
    // keeps its table, and the columns chosen for it, when the window closes.
    bool KeepsWithoutRows() const override { return fParentItem != nullptr; }

private:
    // The identifier written: the parent's when attached, else the one read.
    SInt32 OwnerStreamIdentifier();

    FChartItem* fParentItem = nullptr;
    SInt32 fParentStreamID = 0;
    UInt8 fShowLayerGates = 0;
};
