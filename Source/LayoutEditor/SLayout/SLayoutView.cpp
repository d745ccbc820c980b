/*
 * Reaches the editor link and the workspace through a runtime cast of fLayoutEditor, so an unset
 * editor or one of another class gives null. Drawing and clicks pass straight on to ObDrawView.
 */
#include "Source/LayoutEditor/SLayout/SLayoutView.h"

#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"

ObLayoutEditorLink* SLayoutView::GetLayoutEditorLink()
{
    return dynamic_cast<FLayoutEditor*>(fLayoutEditor);
}

FWorkspace* SLayoutView::GetLayoutWorkspace()
{
    auto* editor = dynamic_cast<FLayoutEditor*>(fLayoutEditor);
    return editor != nullptr ? editor->GetWorkspace() : nullptr;
}

void SLayoutView::FocusDraw() {}

void SLayoutView::ItemChanged() {}

void SLayoutView::DrawSelf()
{
    ObDrawView::DrawSelf();
}

void SLayoutView::ApplyForeAndBackColors() {}

void SLayoutView::ClickSelf(const SMouseDownEvent& event)
{
    ObDrawView::ClickSelf(event);
}
