#pragma once
// The workspace's layout editor: its stored forms (SLayoutEditor) and the
// notifications the workspace sends; layouts themselves come with the
// layout editor.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/LayoutEditor/SLayout/SLayoutEditor.h"

#include <vector>

class FAnalysisNode;
class FLayoutView;
class FSample;
class FWorkspace;
class LCommander;

class FLayoutEditor : public SLayoutEditor, public ObLayoutEditorLink {
public:
    explicit FLayoutEditor(LCommander* super = nullptr, FWorkspace* workspace = nullptr)
        : fSuper(super), fWorkspace(workspace)
    {
    }
    // The layout view stops naming this editor.
    ~FLayoutEditor() override;
    FLayoutEditor(const FLayoutEditor&) = delete;
    FLayoutEditor& operator=(const FLayoutEditor&) = delete;

    FWorkspace* GetWorkspace() const override { return fWorkspace; }
    // ---- node drops on the layout ----
    // Keeps a node drop record; CheckForDrops hands it on.
    void QueueDragInfoRec(FlavorType flavor, const DragInfoRec& record) override;
    // Takes the queued records in order and gives each record that names an
    // object (object-ID field not 0) to that object of the layout view:
    // ProcessDrop(record, i), i counting the records from 1.
    virtual void CheckForDrops();
    size_t QueuedDropCount() const { return fDrops.size(); }
    // The editor's layout view (not owned; null when none). Setting it also
    // tells the view its editor.
    FLayoutView* GetLayoutView() const { return fLayoutView; }
    virtual void SetLayoutView(FLayoutView* view);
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
    std::vector<DragInfoRec> fDrops;
    FLayoutView* fLayoutView = nullptr;
};
