#pragma once
// The workspace's layout editor: its stored forms (SLayoutEditor) and the
// notifications the workspace sends; layouts themselves come with the
// layout editor.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"
#include "Source/LayoutEditor/SLayoutEditor.h"

class FAnalysisNode;
class FSample;
class FWorkspace;
class LCommander;

class FLayoutEditor : public SLayoutEditor, public ObLayoutEditorLink {
public:
    explicit FLayoutEditor(LCommander* super = nullptr, FWorkspace* workspace = nullptr)
        : fSuper(super), fWorkspace(workspace)
    {
    }
    ~FLayoutEditor() override = default;
    FLayoutEditor(const FLayoutEditor&) = delete;
    FLayoutEditor& operator=(const FLayoutEditor&) = delete;

    FWorkspace* GetWorkspace() const override { return fWorkspace; }
    // Queued node drops come with the layout views that take them.
    void QueueDragInfoRec(FlavorType, const DragInfoRec&) override {}
    // The editor windows come with the layout editor: nothing to build yet.
    virtual void FinishCreateSelf() {}

    // While a layout is edited, its items that show the node's statistics
    // are refreshed.
    virtual void StatisticChanged(FAnalysisNode* node);
    // While a layout is edited, what depends on the sample's compensation is
    // redrawn.
    virtual void CompensationChanged(FSample* sample);
    // The workspace's groups changed (layouts iterating over groups follow).
    virtual void GroupChanged() {}
    virtual void NodesAddedToWS() {}
    virtual void ForcePlaceHolders(bool on) { fForcePlaceHolders = on; }
    bool GetForcePlaceHolders() const { return fForcePlaceHolders; }

private:
    LCommander* fSuper;
    FWorkspace* fWorkspace;
    bool fForcePlaceHolders = false;
};
