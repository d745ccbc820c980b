#pragma once
// One-line captions drawn through the recording drawing layer: SCaption
// keeps its text also as a CoreFoundation string and takes numbers;
// SVarFontCaption takes its font, size, style, justification and colour
// from code.
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/PowerPlant/LStdControl.h"

class SString;

class SCaption : public LCaption {
public:
    enum { class_ID = 'SCap' };
    // Layout keys: text, traits (text-traits ID, default 0).
    explicit SCaption(LStream* inStream);
    SCaption(const SPaneInfo& inPaneInfo, ConstStr255Param inText, ResIDT inTextTraitsID);
    ~SCaption() override;

    using LCaption::GetDescriptor;
    virtual void GetDescriptor(SString& outText) const;
    virtual void SetDescriptor(const SString& inText);
    void SetDescriptor(ConstStr255Param inText) override;
    void SetValue(SInt32 inValue) override;
    virtual void SetValue(unsigned long inValue);
    virtual void SetValue(float inValue);

    ResIDT GetTextTraitsID() const { return mTextTraitsID; }
    void SetTextTraitsID(ResIDT inID) { mTextTraitsID = inID; }
    // A caption colour, when set, wins over the traits' colour and is not
    // greyed when the caption is off.
    void SetCaptionColor(const RGBColor& inColor);
    void ClearCaptionColor();
    Boolean GetCaptionColor(RGBColor& outColor) const;
    // The string that mirrors the text (null until first needed).
    CFStringRef GetCFString() const { return mCFText; }
    // The colour the text draws in now.
    RGBColor CalcTextColor() const;

protected:
    void DrawSelf() override;
    // The text in the caption's traits and colour, wrapped in inBox.
    void DrawCaptionText(const Rect& inBox);
    void EnableSelf() override;
    void DisableSelf() override;
    void ActivateSelf() override;
    void DeactivateSelf() override;
    void CreateWidgetSelf() override;
    void MakeCFText();

    ResIDT mTextTraitsID = 0;
    RGBColor mCaptionColor = {0, 0, 0};
    Boolean mHasCaptionColor = false;
    CFStringRef mCFText = nullptr;
};

class SVarFontCaption : public LCaption {
public:
    enum { class_ID = 'VFCp' };
    // Layout keys: text, framed (0 or 1).
    explicit SVarFontCaption(LStream* inStream);
    SVarFontCaption(const SPaneInfo& inPaneInfo, ConstStr255Param inText);

    void SetTextTraits(TextTraitsRecord& inTraits, bool inRefresh);
    SInt16 GetFontNumber() const { return mFontNumber; }
    SInt16 GetFontSize() const { return mSize; }
    SInt16 GetStyle() const { return mStyle; }
    SInt16 GetJustification() const { return mJustification; }
    RGBColor GetColor() const { return mColor; }
    Boolean IsFramed() const { return mFramed; }

protected:
    void DrawSelf() override;
    void CreateWidgetSelf() override;

    SInt16 mFontNumber = 0;
    SInt16 mSize = 0;
    SInt16 mStyle = 0;
    SInt16 mJustification = 1;  // centred
    RGBColor mColor = {0, 0, 0};
    Boolean mFramed = false;
};

// Draws the pane now: asks for its redraw and has its window repaint what
// waits, when it lives in one.
void SDrawPaneNow(LPane* inPane);
