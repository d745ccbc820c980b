/*
 * Ties a picture pane's magnification to a menu, two step buttons and the size of the frame.
 * Button and menu messages and resizes all reach ListenToMessage, which settles the menu item,
 * shows it and hands its text to MagnificationSettings. That turns the text into a factor and sets
 * the pane's magnification and scroll position. The shared state is fMagnification: a negative
 * value means the automatic fit, and ResizeFrameBy reads it to decide whether to fit again.
 */
#include "SClass/PanesAndViews/ScaledPictureView.h"

#include "Platform/PowerPlant/LBevelButton.h"
#include "SClass/PanesAndViews/SPicture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

float ScaledPictureFit(SInt32 inFrameWidth, SInt32 inFrameHeight, const Rect& inPicture)
{
    const double pw = inPicture.right - inPicture.left, ph = inPicture.bottom - inPicture.top;
    if (pw <= 0 || ph <= 0) return 1.0f;
    double fw = inFrameWidth, fh = inFrameHeight;
    // One zero side replaces both, which gives a factor of 1 and keeps fh from being a zero
    // divisor below.
    if (fw == 0 || fh == 0) {
        fw = pw;
        fh = ph;
    }
    // The tighter side decides. In a 300 by 300 frame a 200 by 100 picture (2 against 1) takes the
    // widths, 1.5, and becomes 300 by 150; a 100 by 200 picture (0.5 against 1) takes the heights,
    // also 1.5.
    if (pw / ph <= fw / fh) return static_cast<float>(fh / ph);
    return static_cast<float>(fw / pw);
}

float ScaledPictureItemValue(const SString& inItem)
{
    const std::string text = StdOfSString(inItem);
    std::string upper;
    // toupper is undefined for negative values, so each char goes through unsigned char first.
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "AUTO") return -1.0f;
    // strtod stops at the percent sign, so "150%" gives 150 and then 1.5.
    const double value = std::strtod(text.c_str(), nullptr) * 0.01;
    // No number reads as 0, which also means the automatic fit.
    return value > 0 ? static_cast<float>(value) : -1.0f;
}

ScaledPictureView::ScaledPictureView(LStream* inStream) : LView(inStream) { mClassID = class_ID; }

ScaledPictureView::ScaledPictureView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

SPicture* ScaledPictureView::GetPicturePane() { return dynamic_cast<SPicture*>(FindPaneByID('Pict')); }

LBevelButton* ScaledPictureView::GetMagnificationMenu() { return dynamic_cast<LBevelButton*>(FindPaneByID('PMag')); }

void ScaledPictureView::FinishCreateSelf()
{
    LView::FinishCreateSelf();
    if (LBevelButton* menu = GetMagnificationMenu()) {
        menu->AddListener(this);
        menu->Enable();
        menu->Show();
        const SInt16 last = menu->CountMenuItems();
        if (last > 0) {
            // Listening is off while the item is shown, so that a message from the menu is not
            // taken for a user's choice. ListenToMessage does the same around its ShowItem calls.
            StopListening();
            ShowItem(*menu, last);
            StartListening();
        }
        menu->SetDescriptor(SString("Auto").PStr());
    }
    if (SPicture* picture = GetPicturePane()) {
        picture->InitPicture();
        picture->SetMagnification(fMagnification);
    }
    for (PaneIDT id : {PaneIDT('Grid'), PaneIDT('smlr'), PaneIDT('bigr')}) {
        // A pane that is missing or is no broadcaster gives null here and is skipped.
        if (auto* control = dynamic_cast<LBroadcaster*>(FindPaneByID(id))) control->AddListener(this);
    }
}

void ScaledPictureView::ShowItem(LBevelButton& inMenu, SInt16 inItem)
{
    inMenu.SetCurrentMenuItem(inItem);
    inMenu.SetValue(inItem);
    const std::string text = inMenu.GetMenuItemText(inItem);
    Str255 title;
    // A Pascal string holds its length in the first byte, so longer text is cut at 255 characters.
    title[0] = static_cast<UInt8>(std::min<size_t>(text.size(), 255));
    std::copy_n(text.begin(), title[0], title + 1);
    inMenu.SetDescriptor(title);
}

float ScaledPictureView::ComputeMagnification(const Rect& inPictureBounds)
{
    SDimension16 frame{0, 0};
    // Without a picture pane the frame stays 0 by 0, and the fit answers 1.
    if (SPicture* picture = GetPicturePane()) picture->GetFrameSize(frame);
    return ScaledPictureFit(frame.width, frame.height, inPictureBounds);
}

void ScaledPictureView::MagnificationSettings(const SString& inItem, SPicture* inPicture, bool inForce)
{
    float m = ScaledPictureItemValue(inItem);
    // The automatic fit is stored as -1 whatever factor it yields, so after a resize the values
    // are equal and only inForce gets the fit computed again.
    if (m == fMagnification && !inForce) return;
    // From the automatic fit the pane's own magnification is the base, so
    // that the scroll position never turns negative.
    const float base = fMagnification > 0 ? fMagnification : (inPicture != nullptr ? inPicture->GetMagnification() : 0);
    // The scroll position grows with the image: from 100% to 200% the ratio is 2, and a scroll of
    // 50 becomes 100.
    float ratio = base > 0 ? m / base : 1.0f;
    fMagnification = m;
    if (inPicture == nullptr) return;
    // fMagnification keeps -1 here while the pane gets the computed factor, or 0 when the
    // picture's bounds are empty. The scroll position is passed on unscaled.
    if (m <= 0) {
        ratio = 1.0f;
        m = 0;
        const Rect bounds = inPicture->GetPicBounds();
        if (bounds.right > bounds.left && bounds.bottom > bounds.top) m = ComputeMagnification(bounds);
    }
    SPoint32 scroll{};
    inPicture->GetScrollPosition(scroll);
    inPicture->SetMagnification(m);
    inPicture->InitPicture();
    inPicture->ScrollPinnedImageTo(static_cast<SInt32>(scroll.h * ratio), static_cast<SInt32>(scroll.v * ratio), false);
    Refresh();
}

void ScaledPictureView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    LView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    // This follows the base class call because the fit is computed from the frame after the
    // change.
    if (fMagnification < 0) ListenToMessage(msg_ScaledPictureResized, nullptr);
}

void ScaledPictureView::ListenToMessage(MessageT inMessage, void* /*ioParam*/)
{
    SPicture* picture = GetPicturePane();
    LBevelButton* menu = GetMagnificationMenu();
    if (picture == nullptr || menu == nullptr) return;
    const SInt16 count = menu->CountMenuItems();
    switch (inMessage) {
        case 'PMag':
        case msg_ScaledPictureResized: {
            const SInt16 item = menu->GetCurrentMenuItem();
            if (item < 1) return;
            StopListening();
            ShowItem(*menu, item);
            StartListening();
            MagnificationSettings(SString(menu->GetMenuItemText(item).c_str()), picture,
                                  inMessage == msg_ScaledPictureResized);
            break;
        }
        case 'bigr':
        case 'smlr': {
            SInt16 item = menu->GetCurrentMenuItem();
            // The last item is "Auto" and has no place in the size order. With 9 items and item 9
            // chosen, 'bigr' goes to item 4 and 'smlr' to item 6.
            if (item < 1 || item >= count) item = kScaledPicture100Item;
            SInt16 next = item;
            if (inMessage == 'bigr' && item > 1) next = static_cast<SInt16>(item - 1);
            // The test against count keeps 'smlr' from stepping onto "Auto": with 9 items, item 8
            // stays where it is and the method returns below.
            if (inMessage == 'smlr' && item + 1 < count) next = static_cast<SInt16>(item + 1);
            if (next == menu->GetCurrentMenuItem()) return;
            StopListening();
            ShowItem(*menu, next);
            StartListening();
            MagnificationSettings(SString(menu->GetMenuItemText(next).c_str()), picture, false);
            break;
        }
        default:
            break;
    }
}
