// The layout page: record, drawing, page breaks and size, persistence.
#include "Source/LayoutEditor/FLayout/FLayoutView.h"

#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"

// Connects a layout page to its editor and passes drawing, mouse, key, tool and selection events
// to SLayoutView or ObDrawView. Every constructor ends in InitLayoutView, and the destructor runs
// EditorDeleting, which clears the page and undoes the link on both sides. Two states hold back
// redrawing: fInDrawSelf, which Refresh tests, and fDrawingEnabled, which StPreventViewUpdates
// switches off for the length of a scope.
FLayoutView::FLayoutView()
{
    InitLayoutView();
}

FLayoutView::FLayoutView(LStream* stream) : SLayoutView(stream)
{
    InitLayoutView();
}

FLayoutView::FLayoutView(const SPaneInfo& pane, const SViewInfo& view) : SLayoutView(pane, view)
{
    InitLayoutView();
}

FLayoutView::~FLayoutView()
{
    // Runs while the FLayoutView part still exists, so the editor lets go of the view before the
    // base classes are destroyed.
    EditorDeleting();
}

void FLayoutView::InitLayoutView() {}

void FLayoutView::FinishCreateSelf() {}

void FLayoutView::ListenToMessage(MessageT, void*) {}

void FLayoutView::SetLayoutEditor(SLayoutEditor* editor)
{
    SLayoutView::SetLayoutEditor(editor);
}

void FLayoutView::EditorDeleting()
{
    // Makes a second call harmless: the first one ends by clearing fLayoutEditor, so the
    // destructor may follow an earlier explicit call.
    if (fLayoutEditor == nullptr) return;
    // The objects go while fLayoutEditor is still set, so code that runs during their deletion can
    // still reach the editor.
    DeleteAllDrawObjects();
    auto* editor = dynamic_cast<FLayoutEditor*>(fLayoutEditor);
    // The editor may have been given another view since; only a link that still names this view is
    // cleared.
    if (editor != nullptr && editor->GetLayoutView() == this) editor->SetLayoutView(nullptr);
    fLayoutEditor = nullptr;
}

void FLayoutView::DrawSelf()
{
    SLayoutView::DrawSelf();
}

void FLayoutView::DrawObjects() {}

void FLayoutView::EraseThenDrawObjects() {}

void FLayoutView::Refresh()
{
    // A refresh asked for during drawing is dropped, not put off; otherwise drawing could keep
    // asking for another drawing.
    if (fInDrawSelf == 0) SLayoutView::Refresh();
}

Rect FLayoutView::GetPageRect()
{
    // Rect takes top, left, bottom, right, so height comes before width: a body 700 high and 500
    // wide gives {0, 0, 700, 500}. The casts to 16 bits need sizes of at most 32767.
    return Rect{0, 0, static_cast<SInt16>(fLayoutInfo.singlePageBodyHeight),
                static_cast<SInt16>(fLayoutInfo.singlePageBodyWidth)};
}

void FLayoutView::GetScaledPageSize(float& width, float& height)
{
    width = 0;
    height = 0;
}

void FLayoutView::SetScaledPageSize(float, float) {}

Rect FLayoutView::GetImageRect()
{
    return Rect{};
}

SInt32 FLayoutView::GetAdditionalScrollSize()
{
    return ObDrawView::GetAdditionalScrollSize();
}

void FLayoutView::AdjustImageSize()
{
    ObDrawView::AdjustImageSize();
}

void FLayoutView::DrawPageBoundaries() {}

void FLayoutView::DrawPageBoundaries(float, float, bool) {}

void FLayoutView::SetPageBreaks(SInt32) {}

void FLayoutView::ScaleToPage(int) {}

void FLayoutView::ScaleToRect(int, SInt32, SInt32) {}

void FLayoutView::MoveItemsToAvoidBreaks() {}

void FLayoutView::TrackPageSize(Point) {}

void FLayoutView::PageSetup(SInt32) {}

void FLayoutView::SetPageSetupMenuValues() {}

bool FLayoutView::IsOnPageCorner(Point)
{
    return false;
}

bool FLayoutView::IsBatchable()
{
    // Only the kLayoutBatchResult bit counts here; a page that carries it is not batchable,
    // whatever its other flags say.
    return (fLayoutInfo.layoutFlags & kLayoutBatchResult) == 0;
}

void FLayoutView::SetBatchResult(bool) {}

void FLayoutView::HiliteListButtons() {}

void FLayoutView::GetIterationAttribute(SString&) {}

void FLayoutView::GetDiscriminator(SString&) {}

void FLayoutView::GetIterationValue(SString&) {}

void FLayoutView::SetIterationAttribute(const SString&) {}

void FLayoutView::SetDiscriminator(const SString&) {}

void FLayoutView::SetIterationValue(SString&) {}

bool FLayoutView::IsIterating()
{
    return false;
}

bool FLayoutView::IsDiscriminating()
{
    return false;
}

void FLayoutView::RecordBatchIDs(const SString&) {}

void FLayoutView::AdjustMouseSelf(Point portPt, const EventRecord& event, RgnHandle region)
{
    SLayoutView::AdjustMouseSelf(portPt, event, region);
}

void FLayoutView::ClickSelf(const SMouseDownEvent& event)
{
    SLayoutView::ClickSelf(event);
}

Boolean FLayoutView::HandleKeyPress(const EventRecord& event)
{
    return SLayoutView::HandleKeyPress(event);
}

void FLayoutView::SetTool(UInt32 tool)
{
    SLayoutView::SetTool(tool);
}

void FLayoutView::SetToolCallback(SInt32 tool)
{
    // Goes straight to ObDrawView, past SLayoutView::SetTool, which the SetTool above runs.
    ObDrawView::SetTool(static_cast<UInt32>(tool));
}

void FLayoutView::SelectionChanged(bool redraw)
{
    ObDrawView::SelectionChanged(redraw);
}

void FLayoutView::SelectionChanged(SString&)
{
    // The string is not read; this form acts like SelectionChanged(true) of the base.
    ObDrawView::SelectionChanged(true);
}

void FLayoutView::DrawObjectChanged(ObDraw* object)
{
    ObDrawView::DrawObjectChanged(object);
}

void FLayoutView::StatisticChanged(FAnalysisNode*) {}

void FLayoutView::ChangePlaceholder() {}

void FLayoutView::CompensationChanged(FSample*) {}

void FLayoutView::NodesAddedToWS() {}

void FLayoutView::CancelTasks() {}

bool FLayoutView::AllObjectsValid()
{
    return true;
}

bool FLayoutView::AnyObjectsComputing()
{
    return false;
}

bool FLayoutView::GetForcePlaceholders()
{
    return false;
}

ObDraw* FLayoutView::InstantiateFromStream(SHandleStream& stream)
{
    return ObDrawView::InstantiateFromStream(stream);
}

ObDraw* FLayoutView::InstantiateFromStream(FLayoutStream&, bool)
{
    return nullptr;
}

Handle FLayoutView::GetData(Handle)
{
    return nullptr;
}

void FLayoutView::SetData(Handle) {}

void FLayoutView::DeleteOrphans(TSArray<ObDraw*>&) {}

// Saves the former state instead of assuming that drawing was on, so guards can nest: an inner one
// saves 0 and puts 0 back, and only the outermost turns drawing on again. The view is read at once
// and again at the end, so it must not be null and must outlive the guard.
StPreventViewUpdates::StPreventViewUpdates(FLayoutView* view, bool refreshAtEnd)
    : fRefreshAtEnd(refreshAtEnd ? 1 : 0), fPreviousDrawing(view->fDrawingEnabled), fView(view)
{
    fView->fDrawingEnabled = 0;
}

StPreventViewUpdates::~StPreventViewUpdates()
{
    fView->fDrawingEnabled = fPreviousDrawing;
    // The refresh follows the restore, and an inner guard skips it because drawing was already off
    // when it began. In a nest, then, the outermost guard's refreshAtEnd decides.
    if (fPreviousDrawing != 0 && fRefreshAtEnd != 0) fView->Refresh();
}
