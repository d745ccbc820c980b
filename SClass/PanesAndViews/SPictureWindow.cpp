/*
 * Runs a window around one SPicture: menu commands, the magnification pop-up and the zoom buttons
 * all end in ObeyCommand, because ListenToMessage passes control messages on as commands. The
 * pop-up's current item is the source of the zoom. ChangeMagnification moves that item and
 * SetMagnification turns it into a factor, resizes the image and scales the scroll position to
 * match.
 */
#include "SClass/PanesAndViews/SPictureWindow.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/ScaledPictureView.h"
#include "SClass/Utilities/Pic.h"

SPictureWindow::SPictureWindow(LStream* inStream) : LWindow(inStream)
{
    mClassID = class_ID;
    // Paired with RemoveWindow in the destructor, so the usher's list does not keep a window that
    // is gone.
    UWindowsUsher::AddWindow(this);
}

SPictureWindow::~SPictureWindow() { UWindowsUsher::RemoveWindow(this); }

SPictureWindow* SPictureWindow::MakePictWindow(PicItem* inPicture, ResIDT inWindowID, ConstStr255Param inTitle)
{
    auto* window = dynamic_cast<SPictureWindow*>(LWindow::CreateWindow(inWindowID, LCommander::GetTopCommander()));
    if (window == nullptr) {
        // The picture belongs to this function from the call on: it is deleted when no window or
        // no pane can take it, so the caller must not delete it after a null result.
        delete inPicture;
        return nullptr;
    }
    if (inTitle != nullptr) window->SetDescriptor(inTitle);
    if (SPicture* pane = window->GetPicture())
        pane->SetPicture(inPicture, true);
    else
        delete inPicture;
    window->Show();
    window->Select();
    return window;
}

SPicture* SPictureWindow::GetPicture() { return dynamic_cast<SPicture*>(FindPaneByID('Pict')); }

LStdPopupMenu* SPictureWindow::GetMagnificationPopup() { return dynamic_cast<LStdPopupMenu*>(FindPaneByID('PMag')); }

void SPictureWindow::FinishCreateSelf()
{
    LWindow::FinishCreateSelf();
    if (LStdPopupMenu* popup = GetMagnificationPopup()) {
        // The 100% item is chosen before the window starts listening, so this first SetValue does
        // not reach SetMagnification.
        for (SInt16 item = 1; item <= popup->CountMenuItems(); ++item) {
            if (popup->GetMenuItemText(item) == "100%") popup->SetValue(item);
        }
        popup->AddListener(this);
    }
    if (SPicture* pane = GetPicture()) {
        pane->InitPicture();
        // A newly built pane has no picture, so InitPicture returned early. Setting 1 here means
        // the later SetPicture finds a positive magnification and does not look for a 'Tile' view.
        pane->SetMagnification(1.0f);
    }
    for (PaneIDT id : {PaneIDT('bigr'), PaneIDT('smlr')}) {
        if (auto* control = dynamic_cast<LBroadcaster*>(FindPaneByID(id))) control->AddListener(this);
    }
}

void SPictureWindow::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                       Str255 outName)
{
    switch (inCommand) {
        case cmd_SaveAs:
        case cmd_Print:
        case cmd_Copy:
            // These are enabled even without a picture; ObeyCommand then does nothing and still
            // answers true.
            outEnabled = true;
            break;
        default:
            LWindow::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
            break;
    }
}

Boolean SPictureWindow::ObeyCommand(CommandT inCommand, void* ioParam)
{
    SPicture* pane = GetPicture();
    PicItem* picture = pane != nullptr ? pane->GetPic() : nullptr;
    switch (inCommand) {
        case cmd_SaveAs:
            if (picture != nullptr) {
                SString name;
                picture->SaveToFile(name, 'PICT', false, 0);
            }
            return true;
        case cmd_Print:
            if (pane != nullptr) pane->Print();
            return true;
        case cmd_Copy:
            if (picture != nullptr) picture->PutScrap(true);
            return true;
        case 'PMag':
            SetMagnification();
            return true;
        case 'bigr':
            // The menu runs from the largest factor to the smallest, so zooming in means one item
            // up.
            ChangeMagnification(-1);
            return true;
        case 'smlr':
            ChangeMagnification(1);
            return true;
        default:
            return LWindow::ObeyCommand(inCommand, ioParam);
    }
}

void SPictureWindow::ListenToMessage(MessageT inMessage, void* ioParam) { ObeyCommand(inMessage, ioParam); }

void SPictureWindow::ChangeMagnification(SInt32 inDelta)
{
    LStdPopupMenu* popup = GetMagnificationPopup();
    if (popup == nullptr) return;
    const SInt32 count = popup->CountMenuItems();
    SInt32 item = popup->GetCurrentMenuItem();
    // A negative value for the last item marks it as the automatic fit, which the steps must not
    // land on.
    const bool autoLast = count > 0 && ScaledPictureItemValue(SString(popup->GetMenuItemText(count).c_str())) < 0;
    // From the automatic fit the steps count from 100%.
    if (autoLast && item == count) item = std::min<SInt32>(kScaledPicture100Item, count);
    // With 6 items and the automatic one last, the range is 1 to 5: a step of 1 from item 5 stays
    // at 5.
    SInt32 next = std::clamp<SInt32>(item + inDelta, 1, autoLast ? count - 1 : count);
    if (next < 1) return;
    // Listening is off around SetValue so that its broadcast does not apply the magnification a
    // second time; the call below does it once.
    StopListening();
    popup->SetValue(next);
    StartListening();
    SetMagnification();
}

void SPictureWindow::SetMagnification()
{
    SPicture* pane = GetPicture();
    LStdPopupMenu* popup = GetMagnificationPopup();
    if (pane == nullptr || popup == nullptr) return;
    const SInt16 item = popup->GetCurrentMenuItem();
    if (item < 1) return;
    float m = ScaledPictureItemValue(SString(popup->GetMenuItemText(item).c_str()));
    if (m <= 0) {
        // "Auto": the whole picture in the pane.
        SDimension16 frame{};
        pane->GetFrameSize(frame);
        m = ScaledPictureFit(frame.width, frame.height, pane->GetPicBounds());
    }
    // The old magnification and scroll position must be read before the pane is changed, since the
    // ratio needs both states.
    const float old = pane->GetMagnification();
    SPoint32 scroll{};
    pane->GetScrollPosition(scroll);
    pane->SetMagnification(m);
    pane->InitPicture();
    // Going from 1 to 2 gives a ratio of 2, so a scroll position of 30 becomes 60. Without a
    // positive old value the position is kept.
    const float ratio = old > 0 ? m / old : 1.0f;
    pane->ScrollPinnedImageTo(static_cast<SInt32>(scroll.h * ratio), static_cast<SInt32>(ratio * scroll.v), false);
    Refresh();
}
