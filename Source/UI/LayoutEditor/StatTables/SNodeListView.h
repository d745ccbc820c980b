#pragma once
// A list of populations (a path and its sample) filled by dragging nodes
// from the workspace outline: each dropped node adds itself and its whole
// subtree, one row per population not yet listed. The statistic table's
// dialog keeps its rows here; an italic row is a control row.
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Strings/SString.h"

#include <functional>

class FAnalysisNode;
class FSample;
class FWorkspace;
class STreeNode;
struct DragInfoRec;

// Node kinds travel as 'Flv' followed by '0' + the kind.
constexpr FlavorType kNodeListSampleFlavor = 'Flv2';
constexpr FlavorType kNodeListPopulationFlavor = 'Flv3';
constexpr FlavorType kNodeListLastNodeFlavor = 'Flv=';

// The record of a node drag under one flavour: exactly 40 bytes, from a
// drag this process started; false otherwise.
bool ReadNodeListDragRecord(DragReference inDragRef, ItemReference inItem, FlavorType inFlavor,
                            DragInfoRec& outRecord);

// Whether the item offers a node flavour from 'Flv2' up to inLast.
bool NodeListItemOffers(DragReference inDragRef, ItemReference inItem, FlavorType inLast);
// Hands every node record of the drop ('Flv2' up to inLast) to inAdd, item
// by item: each flavour's record, or with inFirstOnly only the first
// flavour that holds a record's size. Then the workspace lets go of the
// node lists it made for the drag, and the pane's window comes to the front.
void ReceiveNodeListDrop(LPane* inPane, DragReference inDragRef, FlavorType inLast, bool inFirstOnly,
                         const std::function<void(const DragInfoRec&)>& inAdd);

class SNodeListView : public ListTableView {
public:
    enum { class_ID = 'SNLV' };
    explicit SNodeListView(LStream* inStream);
    SNodeListView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);

    // The record's node and its subtree, depth first; true when a row was
    // added (the view then refreshes and broadcasts 'RChg').
    virtual bool AddTree(const DragInfoRec& inRecord);
    virtual void SetItalic(SInt32 inRow, bool inOn);
    // The analysis node the dragged entry stands for; false for other nodes.
    virtual bool AddPopulation(STreeNode* inNode);
    // False when refused (a population while only samples are taken) or
    // already listed.
    virtual bool AddPopulationPath(const SString& inPath, FSample* inSample);
    virtual bool IsItalicized(SInt32 inRow) const;
    // Sizes to the texts, then hides the sample ID column.
    void SizeWidthsToText(UInt32 inFirstRow) override;
    // Columns: sample ID, sample name, path.
    virtual void ShowSampleName();

    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    void DoDragReceive(DragReference inDragRef) override;

    SInt32 pathColumn = 0;
    SInt32 sampleColumn = 1;
    SInt32 sampleNameColumn = -1;
    UInt8 samplesOnly = 0;
    UInt8 acceptAllNodeKinds = 0;

protected:
    FlavorType LastAcceptedFlavor() const;
};
