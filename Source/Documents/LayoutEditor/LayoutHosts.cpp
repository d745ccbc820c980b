/*
 * Finds the layout page or layout editor behind a drawing view or workspace, and supplies the item
 * dialogs used by default. The lookups cast at run time and give null when the view, link or
 * editor is absent or of another kind, so callers must test the result.
 */
#include "Source/Documents/LayoutEditor/LayoutHosts.h"

#include "SClass/ObjectDrawing/ObDrawView.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"

namespace {

class HeadlessLayoutItemDialogs : public ILayoutItemDialogs {
public:
    SInt32 RunGraphItemInfo(FLayoutItem&) override { return 0; }
    SInt32 RunLegendOptions(FLegendItem&) override { return 0; }
    void RunGraphMenu(FLayoutItem&, const SMouseDownEvent&) override {}
    void RunAxisMenu(FLayoutItem&, const SMouseDownEvent&, bool) override {}
};

}  // namespace

template <>
ILayoutItemDialogs& ServiceSlot<ILayoutItemDialogs>::Default()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static HeadlessLayoutItemDialogs headless;
    return headless;
}

LayoutPageHost* LayoutPageOf(ObDrawView* view) { return dynamic_cast<LayoutPageHost*>(view); }

LayoutEditorHost* LayoutEditorOf(ObDrawView* view)
{
    ObLayoutViewLink* link = view != nullptr ? view->GetLayoutLink() : nullptr;
    return link != nullptr ? dynamic_cast<LayoutEditorHost*>(link->GetLayoutEditorLink()) : nullptr;
}

LayoutEditorHost* WorkspaceLayoutEditor(FWorkspace* workspace)
{
    return workspace != nullptr ? workspace->GetViews().LayoutHost() : nullptr;
}
