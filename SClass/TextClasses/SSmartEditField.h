#pragma once
// A single-line field for values that usually come from a known set: its
// editor completes what the user types when exactly one candidate begins
// with it, and can comment the value in a caption. In menu-only mode the
// text cannot be typed into.
#include "Platform/PowerPlant/LEditField.h"
#include "SClass/Strings/SString.h"

class SSmartEditor;

class SSmartEditField : public LBroadcasterEditField {
public:
    enum { class_ID = 'SSEd' };
    // Layout keys as the framework's field, and caption, alttraits, menu.
    explicit SSmartEditField(LStream* inStream);
    SSmartEditField(const SPaneInfo& inPaneInfo, ConstStr255Param inText, SInt16 inMaxChars,
                    TEKeyFilterFunc inKeyFilter, LCommander* inSuper, SInt16 inMenuID);

    void SetEditor(SSmartEditor* inEditor);
    SSmartEditor* GetEditor() const { return fEditor; }
    // Whether the pop-up triangle shows: a menu, an editor, and values.
    void CheckPopupStatus();
    bool IsPopupShown() const { return fPopupShown; }
    // CheckPopupStatus, then enabled and shown.
    void EnableShowCheck();
    void AllowDirectEdit(bool inAllow) { fDirectEdit = inAllow; }
    bool GetDirectEdit() const { return fDirectEdit; }
    void GetText(SString& outText) const;
    void GetDescriptor(SString& outText) const { GetText(outText); }
    using LEditField::GetDescriptor;
    // The text read as a number.
    double GetRealValue() const;
    // An equal text changes nothing.
    void SetDescriptor(ConstStr255Param inText) override;
    // An equal text changes nothing; another is selected whole when the
    // text may be typed into.
    void SetDescriptor(const SString& inText);
    // Saves the selection start before a key or command.
    void RecordState();
    bool IsAlternativeStyle() const { return fAlternative; }
    // The text style to draw with from now on.
    void SetTextTraits(const TextTraitsRecord& inTraits);
    bool HasOwnTraits() const { return fOwnTraitsSet; }
    // Opens the pop-up at once, as a click on the triangle would.
    void PopMenuNow();
    // Places the field so that its text starts at (inH, inV) of the super
    // view's image.
    void AlignTextToImagePosition(long inH, long inV, bool inRefresh);
    PaneIDT GetCaptionID() const { return fCaptionID; }
    SInt16 GetMenuID() const { return fMenuID; }
    SInt16 GetAlternativeTraitsID() const { return fAltTraitsID; }

    // The width of the triangle at the left edge while the pop-up shows.
    static constexpr SInt16 kTriangleZone = 11;

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                           Str255 outName) override;

protected:
    void UserChangedText() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void LeadingMarkerClicked() override { PopMenuNow(); }
    void BeTarget() override;
    // Losing the keys finishes the value: it is broadcast.
    void DontBeTarget() override;
    // The pop-up over the field; inLocal is the click in local coordinates.
    void DoMenuOperation(Point inLocal);
    void BroadcastFieldValue();

    PaneIDT fCaptionID = 0;
    SInt16 fMenuID = 0;
    SInt16 fAltTraitsID = 0;
    bool fOwnTraitsSet = false;
    TextTraitsRecord fOwnTraits{};
    SSmartEditor* fEditor = nullptr;
    bool fPopupShown = false;
    bool fDirectEdit = true;
    bool fAlternative = false;
    SInt32 fSavedSelStart = 0;
};
