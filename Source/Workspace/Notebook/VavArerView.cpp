/*
 * Ties a window controller to its notebook for the controller's lifetime and keeps the window's
 * title, bounds, pane size and selected row.
 */
#include "Source/Workspace/Notebook/VavArerView.h"

#include "Source/Workspace/Notebook/VavArer.h"

VavArerView::VavArerView(VavArer* notebook, FWorkspace* workspace) : fNotebook(notebook), fWorkspace(workspace)
{
    if (fNotebook != nullptr) fNotebook->SetView(this);
}

VavArerView::~VavArerView()
{
    // A notebook that already points to another controller keeps that one.
    if (fNotebook != nullptr && fNotebook->GetView() == this) fNotebook->SetView(nullptr);
}

void VavArerView::SetWindowName(const SString& name)
{
    // Placing the window beside the workspace's comes with the window.
    fPlaced = true;
    fTitle.Assign(name);
    fTitle.Append(" VavArer");
}

void VavArerView::GetWindowInfo(Rect& bounds, SInt32& paneSize) const
{
    bounds = fBounds;
    paneSize = fPaneSize;
}

void VavArerView::SetWindowInfo(Rect bounds, SInt32 paneSize)
{
    fPlaced = true;
    // A rect of no width leaves the earlier bounds; each value is judged on its own.
    if (bounds.right - bounds.left > 0) fBounds = bounds;
    if (paneSize > 0) fPaneSize = paneSize;
}

void VavArerView::BookItemAdded(SInt32 index)
{
    BookChanged();
    fSelectedRow = index;
}
