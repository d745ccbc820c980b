#pragma once
// The program's movie pane: its controller bar is detached from the movie
// and kept clear of the window's grow box, it sets looping, never offers
// Paste, and knows its movie window.
#include "Platform/QuickTime/LMoovController.h"

class SMovieWindow;

class SMoovCommander : public LMoovCommander {
public:
    enum { class_ID = 'SMvC' };

    SMoovCommander(const SPaneInfo& inPaneInfo, Boolean inAllowEditing, Boolean inKeysEnabled);
    explicit SMoovCommander(LStream* inStream);

    virtual void Attach();
    virtual void Detach();
    virtual void PositionController(Rect& ioMovieRect, Rect& ioControllerRect, SInt32 inFlags);
    virtual void InsetController(SInt16 inLeft, SInt16 inRight);
    virtual void SetLoopingOptions(Boolean inLoop, Boolean inPalindrome);
    virtual void SetMovieWindow(SMovieWindow* inWindow) { mMovieWindow = inWindow; }
    virtual SMovieWindow* GetMovieWindow() const { return mMovieWindow; }

    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
    void SetControllerBoxFromPane() override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;

private:
    SMovieWindow* mMovieWindow = nullptr;
};
