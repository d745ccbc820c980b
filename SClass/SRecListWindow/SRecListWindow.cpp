/*
 * Runs a record list's window from creation to closing and turns its panes' messages into actions
 * or calls on the document. CreateWindow builds the window from its layout, and Init must then
 * attach the document and the list pane before the other methods have anything to work on.
 * Messages go through ListenToMessage to ObeyCommand, which handles a few commands here and
 * forwards the others to the document. A change of record type runs from SetContentType through
 * ChangeRecordIdx to ChangeContentView, which also points the list at the name field of the new
 * view.
 */
#include "SClass/SRecListWindow/SRecListWindow.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SEditField.h"
#include "SClass/SRecListWindow/SEditListView.h"
#include "SClass/SRecListWindow/SRecListDocument.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>

namespace {

// What CreateWindow hands to the window being built from its layout.
SInt16 sRecListPendingViews = 0;
SInt16 sRecListPendingID = 0;

bool RecListLiveDrags() { return PreferencesService::Get().UseLiveWindowDrags(); }

}  // namespace

// The stream is the only argument, so the view count and window ID come from the two pending
// statics. A window built outside CreateWindow normally finds 0 in both.
SRecListWindow::SRecListWindow(LStream* inStream) : SPolylog(inStream)
{
    SetClassID(class_ID);
    fNViews = sRecListPendingViews;
    fWindowID = sRecListPendingID;
}

SRecListWindow::~SRecListWindow() = default;

SRecListWindow* SRecListWindow::CreateWindow(SInt16 inWindowID, SInt16 inNViews, LCommander* inSuper)
{
    // The old values are put back on success and on an exception, so a CreateWindow call nested
    // inside another leaves the outer call's numbers intact.
    const SInt16 oldViews = sRecListPendingViews, oldID = sRecListPendingID;
    sRecListPendingViews = inNViews;
    sRecListPendingID = inWindowID;
    LWindow* window = nullptr;
    try {
        window = LWindow::CreateWindow(inWindowID, inSuper);
    } catch (...) {
        sRecListPendingViews = oldViews;
        sRecListPendingID = oldID;
        throw;
    }
    sRecListPendingViews = oldViews;
    sRecListPendingID = oldID;
    // The cast gives null both for a null window and for a window of another class. Both end in
    // the throw, and deleting a null pointer does nothing.
    auto* recList = dynamic_cast<SRecListWindow*>(window);
    if (recList == nullptr) {
        delete window;
        Throw_('nilP');
    }
    return recList;
}

void SRecListWindow::FinishCreateSelf()
{
    SPolylog::FinishCreateSelf();
}

void SRecListWindow::GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const
{
    if (outFore != nullptr)
        *outFore = kBlack;
    if (outBack != nullptr)
        *outBack = kGray1;
}

void SRecListWindow::Init(SRecListDocument* inDocument, SInt16 inID)
{
    fWindowID = inID;
    // The base must be set before SetCurIdx, which adds the index to it: with inID 1000 the
    // current type becomes 1001.
    fBaseType = inID;
    fDocument = inDocument;
    SetCurIdx(1);
    fEditList = dynamic_cast<SEditListView*>(FindPaneByID(kListPaneID));
    if (fEditList != nullptr) {
        fEditList->Enable();
        fEditList->Show();
        fEditList->SetParentObjects(inDocument, this);
        fEditList->HiliteListButtons();
    }
    // ChangeMode would return at once in a new window, because fEditMode starts out false.
    SetBrowseMode();
    ClearFields();
    EnablePlaceholder(false);
}

void SRecListWindow::Close()
{
    if (fDocument != nullptr)
        fDocument->UpdateRecord(false);
    Hide();
}

void SRecListWindow::ClearFields()
{
    if (fDocument != nullptr)
        fDocument->ClearFields();
    Refresh();
}

void SRecListWindow::GetNameFromListBox(SString& outName)
{
    // Clearing first gives the caller an empty string, not its old text, when there is no list.
    outName.Clear();
    if (fEditList != nullptr)
        fEditList->GetDescriptor(outName);
}

// ---- commands --------------------------------------------------------------------------

Boolean SRecListWindow::ObeyCommand(CommandT inCommand, void* ioParam)
{
    // Each branch returns true, so a command counts as handled here whatever the document's own
    // ObeyCommand answers.
    switch (inCommand) {
    case cmd_ToggleMode:
        ToggleMode();
        return true;
    case cmd_ModalRecordDialog:
        if (fDocument != nullptr)
            fDocument->DoModalDlog(static_cast<SInt16>(cmd_ModalRecordDialog));
        return true;
    case SRecListDocument::cmd_DoIt:
        if (fDocument != nullptr)
            fDocument->DoIt();
        return true;
    case cmd_Close:
        Close();
        return true;
    // Stopped here so that the default branch doesn't pass it to the document.
    case msg_ListDragReceived:
        return true;
    default:
        if (fDocument != nullptr)
            fDocument->ObeyCommand(inCommand, ioParam);
        return true;
    }
}

void SRecListWindow::ListenToMessage(MessageT inMessage, void* ioParam)
{
    // These two messages would otherwise reach ObeyCommand's default branch and be sent to the
    // document as commands.
    if (inMessage == msg_ListSelectionChanged || inMessage == 202)
        return;
    ObeyCommand(static_cast<CommandT>(inMessage), ioParam);
}

Boolean SRecListWindow::HandleKeyPress(const EventRecord& inKeyEvent)
{
    // The qualified call goes straight to LCommander and bypasses any override in the window
    // classes between.
    return LCommander::HandleKeyPress(inKeyEvent);
}

// ---- content types ---------------------------------------------------------------------

void SRecListWindow::SetContentType(SInt16 inType)
{
    // Types are numbered upwards from the window ID: in window 1000, type 1002 gives index 2. A
    // type outside the range 1 to 5 above the ID is ignored.
    const SInt32 index = inType - fWindowID;
    if (index >= 1 && index <= 5)
        ChangeRecordIdx(static_cast<SInt16>(index));
}

void SRecListWindow::ChangeRecordIdx(SInt16 inIndex)
{
    if (fNViews < 2)
        return;
    // An index of 0 asks for the current view to be set up again, so it must pass this test. A
    // nonzero index that is already current needs no work.
    if (inIndex != 0 && inIndex == GetCurIdx())
        return;
    if (inIndex == 0)
        inIndex = GetCurIdx();
    ChangeContentView(inIndex);
}

void SRecListWindow::ChangeContentView(SInt16 inIndex)
{
    if (fNViews <= 1)
        return;
    AssertMsg_(inIndex >= 1 && inIndex <= fNViews, "INRANGE(paneIdx, 1, fNViews)");
    // The base class switches first; fViews and fTabGroups are read for the new index only
    // afterwards.
    SPolylog::ChangeContentView(inIndex);
    SetCurIdx(inIndex);
    LView* view = fViews[inIndex];
    // The name field's pane ID is the index times 100, so view 3 must hold an SEditField with ID
    // 300. A missing view, a missing pane or another pane class leaves alias null.
    auto* alias = view != nullptr ? dynamic_cast<SEditField*>(view->FindPaneByID(inIndex * 100)) : nullptr;
    AssertMsg_(alias != nullptr, "aliasFld");
    if (fEditList != nullptr) {
        fEditList->SetAlias(alias);
        fEditList->SetSuperCommander(fTabGroups[inIndex]);
        fEditList->HiliteListButtons();
    }
    Refresh();
}

// ---- modes -----------------------------------------------------------------------------

void SRecListWindow::SetEditMode()
{
    // Without content views the window stays in the mode it has.
    if (fNViews == 0)
        return;
    if (!fEditMode) {
        fEditMode = true;
        // The name field of the shown view is the list's, whatever the type.
        const SInt16 index = GetCurIdx();
        // The view is switched only if the current index isn't the one shown. A window with one
        // view takes the second branch, since ChangeContentView returns early for it, and so gets
        // its alias set directly.
        if (fNViews > 1 && index >= 1 && index <= fNViews && index != fCurView)
            ChangeContentView(index);
        else if (fEditList != nullptr && index >= 1 && index <= fNViews && fViews[index] != nullptr) {
            if (auto* alias = dynamic_cast<SEditField*>(fViews[index]->FindPaneByID(index * 100)))
                fEditList->SetAlias(alias);
        }
        // Linking comes after the view switch and happens only on entering edit mode, not on
        // repeated calls.
        if (fDocument != nullptr)
            fDocument->LinkTextFieldsToEditList(fEditList);
    }
    if (fEditList != nullptr)
        fEditList->HiliteListButtons();
}

void SRecListWindow::SetBrowseMode()
{
    fEditMode = false;
    if (fEditList != nullptr)
        fEditList->HiliteListButtons();
}

void SRecListWindow::ChangeMode(bool inEdit)
{
    if (inEdit == fEditMode)
        return;
    inEdit ? SetEditMode() : SetBrowseMode();
}

void SRecListWindow::ToggleMode()
{
    ChangeMode(!fEditMode);
}

// ---- the divider -----------------------------------------------------------------------

void SRecListWindow::SetListWidth(SInt16 inWidth)
{
    const SInt16 width = std::clamp<SInt16>(inWidth, kListWidthMin, kListWidthMax);
    LPane* separator = FindPaneByID(kSeparatorID);
    AssertMsg_(separator != nullptr && fEditList != nullptr, "sepLine");
    // If the list sits inside another view, that view is resized in its place.
    LView* enclosing = fEditList->GetSuperView();
    LPane* listPane = enclosing == this ? static_cast<LPane*>(fEditList) : enclosing;
    SDimension16 size;
    listPane->GetFrameSize(size);
    // All panes move by this one difference. Going from 200 to 250 gives d = 50: the list grows by
    // 50, while the placeholder moves right by 50 and narrows by 50, which keeps its right edge in
    // place.
    const SInt16 d = static_cast<SInt16>(width - size.width);
    listPane->ResizeFrameBy(d, 0, false);
    if (fPlaceholder != nullptr) {
        fPlaceholder->MoveBy(d, 0, false);
        fPlaceholder->ResizeFrameBy(static_cast<SInt16>(-d), 0, false);
    }
    separator->MoveBy(d, 0, false);
    for (PaneIDT id : {PaneIDT('Mode'), PaneIDT('Remv')}) {
        LPane* button = FindPaneByID(id);
        if (button == nullptr)
            continue;
        SPoint32 where;
        SDimension16 buttonSize;
        button->GetFrameLocation(where);
        button->GetFrameSize(buttonSize);
        // A button that would reach past the list's new width is hidden, and shown again once it
        // fits. One at 100 that is 60 wide needs a width of 160.
        if (width < where.h + buttonSize.width)
            button->Hide();
        else
            button->Show();
    }
    Refresh();
}

void SRecListWindow::DragResizer()
{
    // The mouse is read in global coordinates and must be converted to the port's before it is
    // limited. The limits 40 and 400 less the 5 subtracted below give widths of 35 to 395, inside
    // the range SetListWidth accepts.
    auto limited = [this]() {
        Point mouse = EventPumpService::Get().GlobalMouse();
        GlobalToPortPoint(mouse);
        return std::clamp<SInt16>(mouse.h, kDividerMin, kDividerMax);
    };
    SInt16 last = limited();
    if (RecListLiveDrags()) {
        while (StillDown()) {
            SInt16 h = limited();
            // Only a horizontal change causes a resize. UpdatePort then redraws at once, because
            // Refresh merely marks the area for a later update while this loop holds control.
            if (h != last) {
                last = h;
                SetListWidth(static_cast<SInt16>(h - 5));
                UpdatePort();
            }
        }
        return;
    }
    // Without live drags the width follows on release; Option cancels.
    while (StillDown())
        last = limited();
    if (!OptionKeyIsDown())
        SetListWidth(static_cast<SInt16>(last - 5));
}

// ---- size limits -----------------------------------------------------------------------

void SRecListWindow::SetConstrainedWidth(bool inOn)
{
    fConstrainedWidth = inOn;
    Rect minMax;
    if (inOn) {
        SDimension16 size;
        GetFrameSize(size);
        // The Rect holds limits, not a position: top and bottom are the least and greatest height,
        // left and right the least and greatest width. Equal left and right values fix the width
        // at its present size.
        minMax = {100, size.width, 2000, size.width};
    } else {
        minMax = {100, 100, 2000, 2000};
    }
    SetMinMaxSize(minMax);
}

void SRecListWindow::CalcStandardBounds(Rect& ioStdBounds) const
{
    Rect minMax;
    GetMinMaxSize(minMax);
    // With limits of 100 and 2000, bounds 2500 wide starting at 10 end at 2010. The sums are done
    // in 32 bits and narrowed when stored.
    const SInt32 width = std::clamp<SInt32>(ioStdBounds.right - ioStdBounds.left, minMax.left, minMax.right);
    const SInt32 height = std::clamp<SInt32>(ioStdBounds.bottom - ioStdBounds.top, minMax.top, minMax.bottom);
    ioStdBounds.right = static_cast<SInt16>(ioStdBounds.left + width);
    ioStdBounds.bottom = static_cast<SInt16>(ioStdBounds.top + height);
}

void SRecListWindow::CalcStandardBoundsForScreen(const Rect&, Rect& ioStdBounds) const
{
    // The screen's bounds play no part in the result.
    CalcStandardBounds(ioStdBounds);
}

// ---- the wheel -------------------------------------------------------------------------

bool SRecListWindow::HandleMouseWheel(SInt16 inAxis, SInt32 inDelta)
{
    if ((inAxis != 0 && inAxis != 1) || fDocument == nullptr)
        return false;
    LView* view = fDocument->GetScrollView();
    if (view == nullptr)
        return false;
    // Only the sign of the delta counts: 3 and 30 both scroll by -18. Pinned scrolling stops at
    // the edges of the image.
    const SInt32 by = inDelta <= 0 ? kWheelStep : -kWheelStep;
    if (inAxis == 0)
        view->ScrollPinnedImageBy(by, 0, true);
    else
        view->ScrollPinnedImageBy(0, by, true);
    return false;
}
