#pragma once
// A window that shows one picture in its pane 'Pict', with a magnification
// pop-up 'PMag' ("400%" ... "100%" ... "25%", "Auto" last), the zoom
// buttons 'bigr' and 'smlr', and Save As, Print and Copy for the picture.
// It is listed in the Window menu while it exists.
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LWindow.h"

class LStdPopupMenu;
class PicItem;
class SPicture;

// The window layout of a plain picture window.
constexpr ResIDT kPictureWindowID = 554;

class SPictureWindow : public LWindow, public LListener {
public:
    enum { class_ID = 'PWnd' };
    explicit SPictureWindow(LStream* inStream);
    ~SPictureWindow() override;

    // A window of layout inWindowID under the top commander, titled
    // inTitle (length-prefixed, Mac Roman), shown and in front; the pane
    // takes the picture over.
    static SPictureWindow* MakePictWindow(PicItem* inPicture, ResIDT inWindowID, ConstStr255Param inTitle);

    SPicture* GetPicture();

    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    // Moves the pop-up's choice by inDelta items (never onto "Auto" by
    // going smaller), then applies it.
    virtual void ChangeMagnification(SInt32 inDelta);
    // Applies the pop-up's chosen item to the pane, keeping the scrolled-to
    // point of the picture in place.
    virtual void SetMagnification();

protected:
    void FinishCreateSelf() override;
    LStdPopupMenu* GetMagnificationPopup();
};
