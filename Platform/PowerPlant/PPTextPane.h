#pragma once
// What edit fields and text views share: a pane that is a commander, holds
// text with a selection, and takes the keys while it is the target. A click
// into its widget makes it the target.
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/PPText.h"

class PPTextPane : public LPane, public LCommander {
public:
    void SelectAll();
    // Byte offsets into the Mac Roman text.
    void GetSelection(SInt32& outStart, SInt32& outEnd) const;
    void SetSelection(SInt32 inStart, SInt32 inEnd);

protected:
    // Under inSuper, else the default commander.
    PPTextPane(const SPaneInfo& inPaneInfo, LCommander* inSuper);
    explicit PPTextPane(LStream* inStream);

    void BeTarget() override;
    void DontBeTarget() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    // Text is pointed at with the I-beam.
    void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;
    // Shows the text and selection in the widget.
    virtual void SyncWidget() = 0;
    // The widget made by CreateWidgetSelf tells the pane when it gets the
    // focus.
    void WatchWidgetFocus();

    PPTextBuffer mBuffer;
};
