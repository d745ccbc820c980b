/*
 * Runs a window whose content pages are swapped inside one placeholder view. FinishCreateSelf
 * loads the pages from consecutive layouts, each with its own tab group as commander, and opens
 * the first; ChangeContentView closes the open page and opens another. GetSetFields runs as a page
 * opens and again as it closes, and the GetSet accessors move single values between panes and
 * variables. They find panes through the window, so a page must be inside the placeholder while
 * its fields are used.
 */
#include "SClass/PanesAndViews/SPolylog.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The commander a content view's fields hang under: Tab and Shift+Tab move
// the target among them.
class SPolylogTabGroup : public LCommander {
public:
    explicit SPolylogTabGroup(LCommander* inSuper) : LCommander(inSuper) {}
    // Tab is used up here even when no field accepts the target; other keys go on to LCommander.
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override
    {
        if ((inKeyEvent.message & charCodeMask) != '\t')
            return LCommander::HandleKeyPress(inKeyEvent);
        const auto& subs = GetSubCommanders();
        if (subs.empty())
            return true;
        const bool backward = (inKeyEvent.modifiers & shiftKey) != 0;
        SInt32 n = static_cast<SInt32>(subs.size());
        // Stays -1 when no field is on duty; Tab then starts at the first field and Shift+Tab at
        // the last.
        SInt32 at = -1;
        for (SInt32 i = 0; i < n; ++i)
            if (subs[static_cast<size_t>(i)]->IsOnDuty()) at = i;
        for (SInt32 step = 1; step <= n; ++step) {
            // Adding 2 * n keeps the sum from going negative before the remainder is taken. With
            // three fields, Tab from index 2 gives (2 + 1 + 6) % 3 = 0, and Shift+Tab from 0 gives
            // (0 - 1 + 6) % 3 = 2.
            SInt32 i = ((at < 0 ? (backward ? n : -1) : at) + (backward ? -step : step) + 2 * n) % n;
            LCommander* next = subs[static_cast<size_t>(i)];
            // A field that refuses the target is skipped and the next one in the same direction is
            // tried.
            if (next->AllowBeTarget() && LCommander::SwitchTarget(next))
                return true;
        }
        return true;
    }
};

template <class T>
T* PolylogPane(LView* inWindow, PaneIDT inID)
{
    return dynamic_cast<T*>(inWindow->FindPaneByID(inID));
}

}  // namespace

SPolylog::SPolylog() = default;

SPolylog::SPolylog(LStream* inStream) : SWindow(inStream) {}

SPolylog::~SPolylog()
{
    for (SInt16 i = 1; i <= kMAXVIEWS; ++i) {
        // Views not inside the placeholder are ours to delete.
        if (fViews[i] != nullptr && fViews[i]->GetSuperView() == nullptr)
            delete fViews[i];
        fViews[i] = nullptr;
    }
    // The groups go in a second pass, after the detached views whose fields hang under them.
    for (SInt16 i = 1; i <= kMAXVIEWS; ++i) {
        delete fTabGroups[i];
        fTabGroups[i] = nullptr;
    }
}

void SPolylog::FinishCreateSelf()
{
    SWindow::FinishCreateSelf();
    fTouched = false;
    fCurView = 1;
    fPlaceholder = dynamic_cast<LView*>(FindPaneByID(kPlaceholderID));
    ListenToControlsIn(this);
    // The page count has to be set before this point for pages to be loaded here; with 0 the
    // window works without pages.
    if (fNViews != 0) {
        ReadAllContentViews();
        OpenContentView();
    }
}

// Walks the whole tree, so controls nested in sub-views report to this window too.
void SPolylog::ListenToControlsIn(LView* inView)
{
    if (inView == nullptr)
        return;
    for (LPane* pane : inView->GetSubPanes()) {
        if (auto* control = dynamic_cast<LControl*>(pane))
            control->AddListener(this);
        if (auto* view = dynamic_cast<LView*>(pane))
            ListenToControlsIn(view);
    }
}

void SPolylog::EnablePlaceholder(bool inEnable)
{
    if (fPlaceholder == nullptr)
        return;
    inEnable ? fPlaceholder->Enable() : fPlaceholder->Disable();
}

void SPolylog::RefreshPlaceholder()
{
    if (fPlaceholder != nullptr)
        fPlaceholder->Refresh();
}

void SPolylog::SetDefaultButton(PaneIDT inPaneID)
{
    // The ID is kept even when no such control is found.
    fDefaultButton = inPaneID;
    if (auto* control = PolylogPane<LControl>(this, inPaneID))
        control->AddListener(this);
}

void SPolylog::SetCancelButton(PaneIDT inPaneID)
{
    fCancelButton = inPaneID;
    if (auto* control = PolylogPane<LControl>(this, inPaneID))
        control->AddListener(this);
}

void SPolylog::ReadAllContentViews()
{
    // Pages are numbered from 1, and slot 0 stays null.
    fViews[0] = nullptr;
    // The check is strict, so at most kMAXVIEWS - 1 pages pass it.
    AssertMsg_(fNViews < kMAXVIEWS, "fNViews < kMAXVIEWS");
    for (SInt16 i = 1; i <= fNViews; ++i) {
        LoadContentView(i);
        if (fViews[i] != nullptr)
            fViews[i]->Hide();
    }
}

void SPolylog::LoadContentView(SInt16 inIndex)
{
    if (inIndex < 1 || inIndex > fNViews)
        return;
    // An existing tab group marks the page as already read, so opening it again does not build a
    // second copy.
    if (fTabGroups[inIndex] == nullptr) {
        AssertMsg_(fViews[inIndex] == nullptr, "fViews[curView] == nil");
        fTabGroups[inIndex] = new SPolylogTabGroup(this);
        LCommander* oldCommander = LCommander::GetDefaultCommander();
        LView* oldView = LPane::GetDefaultView();
        // Objects read from a layout attach themselves to the default commander and view. Pointing
        // these at the tab group and the placeholder puts the fields into the Tab order and the
        // page into place.
        LCommander::SetDefaultCommander(fTabGroups[inIndex]);
        LPane::SetDefaultView(fPlaceholder);
        try {
            // Layouts are numbered after the window: with window ID 1000, page 2 is read from
            // 1002.
            fViews[inIndex] = dynamic_cast<LView*>(
                UReanimator::ReadObjects('PPob', static_cast<ResIDT>(fWindowID + inIndex)));
        } catch (...) {
            // The defaults are shared by all object creation, so they are put back on failure as
            // well, before the exception goes on.
            LCommander::SetDefaultCommander(oldCommander);
            LPane::SetDefaultView(oldView);
            throw;
        }
        LCommander::SetDefaultCommander(oldCommander);
        LPane::SetDefaultView(oldView);
        if (fViews[inIndex] == nullptr)
            Throw_('nilP');
    }
    ListenToControlsIn(fViews[inIndex]);
}

void SPolylog::OpenContentView()
{
    if (fNViews == 0)
        return;
    AssertMsg_(fCurView >= 1 && fCurView <= fNViews, "INRANGE(fCurView, 1, fNViews)");
    LoadContentView(fCurView);
    fContentView = fViews[fCurView];
    AssertMsg_(fContentView != nullptr, "fContentView");
    HiliteButton(true);
    if (fPlaceholder != nullptr) {
        // CloseContentView takes a page out of the placeholder, so a reopened page has to be put
        // back before GetSetFields looks for its fields.
        if (fContentView->GetSuperView() != fPlaceholder)
            fContentView->PutInside(fPlaceholder, false);
        fContentView->PlaceInSuperFrameAt(0, 0, false);
    }
    GetSetFields(false);
    // Makes this page's tab group the latent one, so that the keyboard target follows the page
    // being shown.
    SetLatentSub(fTabGroups[fCurView]);
    fContentView->Show();
    fContentView->Enable();
    Refresh();
}

void SPolylog::CloseContentView()
{
    // Must run before the page is detached below, since the accessors search this window for their
    // panes.
    GetSetFields(true);
    HiliteButton(false);
    if (fContentView == nullptr)
        return;
    fContentView->Disable();
    // The picture slides down out of the frame in sixteen steps.
    SDimension16 size;
    fContentView->GetFrameSize(size);
    // A sixteenth of the height, rounded down: 200 gives 12, so the slide covers 192. A page lower
    // than 16 gives 0 and does not slide.
    const SInt32 step = size.height >> 4;
    for (int i = 0; i < 16 && step > 0; ++i)
        fContentView->ScrollImageBy(0, -step, false);
    // Scrolls back by the full distance, so the page is in its normal position when it is opened
    // again.
    fContentView->ScrollImageBy(0, 16 * step, false);
    fContentView->Hide();
    if (fPlaceholder != nullptr)
        fContentView->PutInside(nullptr);
    fContentView = nullptr;
    RefreshPlaceholder();
}

void SPolylog::ChangeContentView(SInt16 inIndex)
{
    if (fNViews == 0)
        return;
    // Nothing happens unless a page is open and another one is asked for. The range of inIndex is
    // checked only by the assertion in OpenContentView.
    if (fContentView != nullptr && fNViews > 1 && inIndex != fCurView) {
        CloseContentView();
        // Changed between the two calls, so that closing still works with the old page number and
        // opening with the new one.
        fCurView = inIndex;
        OpenContentView();
    }
}

// ---- field accessors ---------------------------------------------------------------------

void SPolylog::GetSetStrField(PaneIDT inPaneID, Str255 ioText, bool inGet)
{
    auto* field = PolylogPane<LEditField>(this, inPaneID);
    if (field == nullptr)
        return;
    if (inGet)
        field->GetDescriptor(ioText);
    else
        field->SetDescriptor(ioText);
}

void SPolylog::GetSetInt32(PaneIDT inPaneID, SInt32& ioValue, bool inGet)
{
    auto* field = PolylogPane<LEditField>(this, inPaneID);
    if (field == nullptr)
        return;
    if (inGet)
        ioValue = field->GetValue();
    else
        field->SetValue(ioValue);
}

void SPolylog::GetSetInt16(PaneIDT inPaneID, SInt16& ioValue, bool inGet)
{
    SInt32 value = ioValue;
    GetSetInt32(inPaneID, value, inGet);
    // The pane is looked up again so that ioValue stays untouched when it is missing. The cast
    // keeps the low 16 bits: 70000 becomes 4464.
    if (inGet && PolylogPane<LEditField>(this, inPaneID) != nullptr)
        ioValue = static_cast<SInt16>(value);
}

void SPolylog::GetSetCheckbox(PaneIDT inPaneID, bool& ioValue, bool inGet)
{
    auto* control = PolylogPane<LControl>(this, inPaneID);
    if (control == nullptr)
        return;
    if (inGet)
        ioValue = control->GetValue() != 0;
    else
        control->SetValue(ioValue ? 1 : 0);
}

void SPolylog::GetSetCheckbox(PaneIDT inPaneID, SInt32& ioFlags, SInt32 inMask, bool inGet)
{
    auto* control = PolylogPane<LControl>(this, inPaneID);
    if (control == nullptr)
        return;
    if (inGet) {
        // Only the bits of inMask change: flags 5 with mask 4 become 1 when the box is off and
        // stay 5 when it is on.
        if (control->GetValue() != 0)
            ioFlags |= inMask;
        else
            ioFlags &= ~inMask;
    } else {
        control->SetValue((ioFlags & inMask) != 0 ? 1 : 0);
    }
}

void SPolylog::GetSetPopMenu(PaneIDT inPaneID, SInt32& ioValue, bool inGet)
{
    auto* control = PolylogPane<LControl>(this, inPaneID);
    if (control == nullptr)
        return;
    if (inGet)
        ioValue = control->GetValue();
    else
        control->SetValue(ioValue);
}

void SPolylog::GetSetPopMenu16(PaneIDT inPaneID, SInt16& ioValue, bool inGet)
{
    auto* control = PolylogPane<LControl>(this, inPaneID);
    if (control == nullptr)
        return;
    if (inGet)
        ioValue = static_cast<SInt16>(control->GetValue());
    else
        control->SetValue(ioValue);
}

void SPolylog::GetSetOSType(PaneIDT inPaneID, OSType& ioValue, bool inGet)
{
    auto* control = PolylogPane<LControl>(this, inPaneID);
    if (control == nullptr)
        return;
    if (inGet) {
        Str255 text;
        control->GetDescriptor(text);
        // Shorter text is filled up with zero bytes on the right, and characters after the fourth
        // are ignored: "AB" gives 0x41420000.
        unsigned char code[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 && i < text[0]; ++i)
            code[i] = text[i + 1];
        ioValue = (OSType(code[0]) << 24) | (OSType(code[1]) << 16) | (OSType(code[2]) << 8) | OSType(code[3]);
    } else {
        Str255 text;
        // The length byte is a fixed 4, so zero bytes in the code are written as characters too.
        text[0] = 4;
        text[1] = static_cast<unsigned char>(ioValue >> 24);
        text[2] = static_cast<unsigned char>(ioValue >> 16);
        text[3] = static_cast<unsigned char>(ioValue >> 8);
        text[4] = static_cast<unsigned char>(ioValue);
        control->SetDescriptor(text);
    }
}

// True disables here, the reverse of the flag that EnDisable takes.
void SPolylog::EnDisableItem(PaneIDT inPaneID, bool inDisable)
{
    LPane* pane = FindPaneByID(inPaneID);
    if (pane == nullptr)
        return;
    inDisable ? pane->Disable() : pane->Enable();
}
