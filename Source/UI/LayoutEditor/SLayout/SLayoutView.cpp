/*
 * Ties a drawing view to the layout editor that shows it and paints its white page. The editor
 * pointer is tested or cast before use, so the view also works with none set.
 */
#include "Source/UI/LayoutEditor/SLayout/SLayoutView.h"

#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/UI/LayoutEditor/SLayout/SLayoutEditor.h"

ObLayoutEditorLink* SLayoutView::GetLayoutEditorLink()
{
    // SLayoutEditor itself is no ObLayoutEditorLink, so this cast across classes succeeds just for
    // an editor that derives from both. Otherwise it gives null.
    return dynamic_cast<ObLayoutEditorLink*>(fLayoutEditor);
}

FWorkspace* SLayoutView::GetLayoutWorkspace()
{
    auto* editor = dynamic_cast<ObLayoutEditorLink*>(fLayoutEditor);
    return editor != nullptr ? editor->GetWorkspace() : nullptr;
}

void SLayoutView::FocusDraw()
{
    sPicGraph.RGBBackColor(&kWhite);
}

void SLayoutView::ItemChanged()
{
    if (fLayoutEditor != nullptr) fLayoutEditor->SetDirty(true);
}

void SLayoutView::DrawSelf()
{
    Rect frame{};
    if (!CalcLocalFrameRect(frame)) return;
    ApplyForeAndBackColors();
    sPicGraph.PaintRect(frame, kWhite);
}

void SLayoutView::ApplyForeAndBackColors()
{
    const RGBColor black{0, 0, 0};
    sPicGraph.RGBForeColor(&black);
    sPicGraph.RGBBackColor(&kWhite);
}

void SLayoutView::ClickSelf(const SMouseDownEvent& event)
{
    if (!IsTarget()) LCommander::SwitchTarget(this);
    ObDrawView::ClickSelf(event);
}
