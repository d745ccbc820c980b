#pragma once
// A window with several content views, one shown at a time inside its
// placeholder (pane 4): it builds them all at creation from the layouts
// after its own (window ID + 1 ...), keeps a tab group per view, slides the
// old view out when the shown one changes, and moves values between
// variables and the panes of the shown view by pane ID.
#include "Platform/Framework/LListener.h"
#include "SClass/PanesAndViews/SWindow.h"

class LStream;

class SPolylog : public SWindow, public LListener {
public:
    static constexpr SInt16 kMAXVIEWS = 7;
    static constexpr PaneIDT kPlaceholderID = 4;

    SPolylog();
    explicit SPolylog(LStream* inStream);
    ~SPolylog() override;

    virtual void Recalculate(MessageT) {}
    virtual void EnablePlaceholder(bool inEnable);
    virtual void RefreshPlaceholder();
    virtual SInt16 GetNViews() const { return fNViews; }
    virtual LView* CurContentView() const { return fContentView; }
    virtual void SetDefaultButton(PaneIDT inPaneID);
    virtual void SetCancelButton(PaneIDT inPaneID);
    virtual void ReadAllContentViews();
    virtual void LoadContentView(SInt16 inIndex);
    virtual void ChangeContentView(SInt16 inIndex);
    virtual void OpenContentView();
    virtual void CloseContentView();
    virtual void Touch() { fTouched = true; }
    virtual void HiliteButton(bool) {}
    virtual void SetID(SInt16 inID) { fWindowID = inID; }
    virtual void SetCurView(SInt16 inIndex) { fCurView = inIndex; }
    virtual void SetNViews(SInt16 inCount) { fNViews = inCount; }
    // Moves every field of the shown view: true reads them (before the view
    // closes), false fills them (after it opens).
    virtual void GetSetFields(bool) {}
    virtual void GetSetStrField(PaneIDT inPaneID, Str255 ioText, bool inGet);
    virtual void GetSetCheckbox(PaneIDT inPaneID, bool& ioValue, bool inGet);
    virtual void GetSetCheckbox(PaneIDT inPaneID, SInt32& ioFlags, SInt32 inMask, bool inGet);
    virtual void GetSetInt16(PaneIDT inPaneID, SInt16& ioValue, bool inGet);
    virtual void GetSetInt32(PaneIDT inPaneID, SInt32& ioValue, bool inGet);
    virtual void GetSetPopMenu16(PaneIDT inPaneID, SInt16& ioValue, bool inGet);
    virtual void GetSetPopMenu(PaneIDT inPaneID, SInt32& ioValue, bool inGet);
    virtual void GetSetOSType(PaneIDT inPaneID, OSType& ioValue, bool inGet);
    virtual void EnDisableItem(PaneIDT inPaneID, bool inDisable);

    void ListenToMessage(MessageT, void*) override {}

    SInt16 GetWindowID() const { return fWindowID; }
    SInt16 GetCurView() const { return fCurView; }
    bool IsTouched() const { return fTouched; }
    LView* GetPlaceholder() const { return fPlaceholder; }
    LView* GetContentView(SInt16 inIndex) const
    {
        return inIndex >= 0 && inIndex <= kMAXVIEWS ? fViews[inIndex] : nullptr;
    }
    LCommander* GetTabGroup(SInt16 inIndex) const
    {
        return inIndex >= 0 && inIndex <= kMAXVIEWS ? fTabGroups[inIndex] : nullptr;
    }

protected:
    void FinishCreateSelf() override;
    // This window listens to every control inside inView.
    void ListenToControlsIn(LView* inView);

    PaneIDT fDefaultButton = -1;
    PaneIDT fCancelButton = -1;
    SInt16 fWindowID = 0;
    bool fTouched = false;
    SInt16 fNViews = 0;
    SInt16 fCurView = 0;
    LView* fContentView = nullptr;
    LView* fPlaceholder = nullptr;
    LView* fViews[kMAXVIEWS + 1] = {};
    LCommander* fTabGroups[kMAXVIEWS + 1] = {};
};
