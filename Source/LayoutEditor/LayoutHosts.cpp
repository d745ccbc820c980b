/*
 * Finds the layout interfaces behind a drawing view by runtime casts; a null view or a missing
 * link gives null.
 */
#include "Source/LayoutEditor/LayoutHosts.h"

#include "SClass/ObjectDrawing/ObDrawView.h"

LayoutPageHost* LayoutPageOf(ObDrawView* view) { return dynamic_cast<LayoutPageHost*>(view); }

LayoutEditorHost* LayoutEditorOf(ObDrawView* view)
{
    ObLayoutViewLink* link = view != nullptr ? view->GetLayoutLink() : nullptr;
    return link != nullptr ? dynamic_cast<LayoutEditorHost*>(link->GetLayoutEditorLink()) : nullptr;
}
