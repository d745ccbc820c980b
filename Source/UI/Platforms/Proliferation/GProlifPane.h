#pragma once
// GProlifPane: the histogram pane of the proliferation window. It plots the
// parent population's histogram of the node's dye parameter, draws the
// fitted generation curves, their sum and the generation numbers over it,
// and holds the node's one range marker, which tells the fit where the
// undivided peak lies.
#include "Source/UI/Platforms/DNACellCycle/CCRangePane.h"

class FProlifNode;

// The one range the pane holds.
constexpr char kProlifRangeName[] = "Undivided";
// The default object name, numbered while taken.
constexpr char kProlifDefaultObjectName[] = "Generation #";

extern template class TCCRangePane<FProlifNode>;

class GProlifPane : public TCCRangePane<FProlifNode> {
public:
    enum { class_ID = 'PfPn' };

    explicit GProlifPane(LStream* stream);

    // The base's object, always named "Undivided".
    ObDraw* CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name) override;
    // The node holds at most one range.
    SInt32 MaximumObjectCount() override { return 1; }

    // Curves and generation labels; compute fits first (pictures only).
    void DrawModels(bool compute) override;
    virtual FProlifNode* GetProlifNode();
    virtual void SetProlifNode(FProlifNode* node);
    virtual void SetModelDrawOptions(bool components, bool sum, bool fill, bool labels);
    virtual void GetModelDrawOptions(bool& components, bool& sum, bool& fill, bool& labels);

protected:
    const char* DefaultRangeName() const override { return kProlifDefaultObjectName; }
};
