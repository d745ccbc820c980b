#pragma once
// The boxes below the compensation window's rows that fill many rows at
// once: kind 1 takes a population whose one or two children are gated on a
// parameter, kind 2 takes a population of mixed single-stained controls
// apart by peak finding, kind 3 puts a common negative into every row.
#include "SClass/PanesAndViews/SDropBox.h"

class FPopulationNode;
class GParameter;

class FMultiDropBox : public SDropBox {
public:
    enum : long { kPairedPopulations = 1, kMixedControls = 2, kCommonNegative = 3 };
    FMultiDropBox(LWindow* window, const SPaneInfo& info, long kind);

    long GetKind() const { return fKind; }
    void DoDragReceive(DragReference inDragRef) override;

    virtual void AssignDropBoxes(DragInfoRec& record);
    virtual void DoPolyCompDrop(DragInfoRec& record);
    virtual void AssignNegatives(DragInfoRec& record);
    virtual FPopulationNode* CreateNewSubset(FPopulationNode* parent, GParameter* parm, long low, long high,
                                             SString name);
    virtual void ConvertGateType(FPopulationNode*& node, FPopulationNode* root, SString name);
    // Lets the person narrow the list (dialog 171); false on cancel.
    virtual bool GetCompParms(GParameter** parms, long& count);

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void DrawSelf() override;

private:
    // The row box of parameter index i of the dropped population's sample:
    // slot 1 low, 2 high; null when that parameter has no row.
    SDropBox* RowBox(SInt16 index, SInt32 slot) const;
    // A record naming node of workspace, zero elsewhere.
    static DragInfoRec RowRecord(FWorkspace* workspace, FPopulationNode* node);
    // The dropped population after alias resolution, or null.
    static FPopulationNode* DroppedPopulation(const DragInfoRec& record);

    long fKind;
};
